// Drawing over cairo and Pango: colours, rectangles, images described by the
// skins' image descriptions, plain and marked-up text. Colours are 0xAARRGGBB.
#pragma once

#include "dui/UIDefine.h"

namespace DuiLib {

struct TImageInfo {
  HBITMAP hBitmap = nullptr;  // premultiplied ARGB32
  int nX = 0;
  int nY = 0;
  bool bAlpha = false;
  bool bUseHSL = false;
  CDuiString sResType;
  DWORD dwMask = 0;
};

// One parsed image description: "a.png" or "file='a.png' source='0,0,10,10'
// corner='2,2,2,2' dest='..' mask='#FF00FF' fade='128' hole='true'
// xtiled='true' ytiled='true' restype='..' hsl='true'".
struct TDrawInfo {
  TDrawInfo() { Clear(); }
  void Parse(LPCTSTR pStrImage, LPCTSTR pStrModify, CPaintManagerUI* pManager);
  void Clear();

  CDuiString sDrawString;
  CDuiString sDrawModify;
  CDuiString sImageName;
  CDuiString sResType;
  RECT rcDest;
  RECT rcSource;
  RECT rcCorner;
  DWORD dwMask;
  BYTE uFade;
  bool bHole;
  bool bTiledX;
  bool bTiledY;
  bool bHSL;
};

struct TFontInfo {
  HFONT hFont = nullptr;
  CDuiString sFontName;
  int iSize = 12;  // pixels at 96 DPI
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
};

// Pen styles of DrawRect and DrawLine
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2

class CRenderEngine {
 public:
  static DWORD AdjustColor(DWORD dwColor, short H, short S, short L);
  // Loads a PNG (or other image cairo reads) from a path, a file under the
  // resource path, or a resource id of the resource manager; pixels of the
  // mask colour become transparent. Null when it cannot be read.
  static TImageInfo* LoadImage(STRINGorID bitmap, LPCTSTR type = nullptr, DWORD mask = 0, HINSTANCE instance = nullptr);
  static void FreeImage(TImageInfo* bitmap, bool bDelete = true);

  // Draws rcBmpPart of the bitmap into rc (clipped to rcPaint), with the
  // corners kept unstretched, faded, without its centre (hole) or tiled.
  static void DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                        const RECT& rcCorners, bool bAlpha, BYTE uFade = 255, bool hole = false, bool xtiled = false,
                        bool ytiled = false);
  // The tint arguments: with bTint the image's shape is filled with the colour
  // packed as red | blue << 8 | green << 16 at intensity tintValue (0..255).
  static bool DrawImageInfo(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                            const TDrawInfo* pDrawInfo, HINSTANCE instance = nullptr, DWORD tintColor = 0,
                            int tintValue = 0, bool bTint = false);
  static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                              LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr, HINSTANCE instance = nullptr,
                              DWORD tintColor = 0, int tintValue = 0, bool bTint = false);
  // The premultiplied pixel an image's shape is filled with for the tint, the
  // image's own alpha (its fade) being alpha.
  static DWORD TintPixel(DWORD tintColor, int tintValue, double alpha);

  static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
  static void DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical, int nSteps);
  static void DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = PS_SOLID);
  static void DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = PS_SOLID);
  static void DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize, DWORD dwPenColor,
                            int nStyle = PS_SOLID);
  // Filled shapes in the bounding rectangle; angles in degrees, clockwise from
  // the positive x axis (as GDI+ FillPie).
  static void FillEllipse(HDC hDC, const RECT& rc, DWORD color);
  static void FillPie(HDC hDC, const RECT& rc, float startAngle, float sweepAngle, DWORD color);

  // Text in the paint manager's font iFont (-1: default) with DT_* styles. With
  // DT_CALCRECT nothing is drawn and rc is set to the text's extent. A line
  // wider than rc is cut, and with DT_END_ELLIPSIS ends with an ellipsis; a
  // line that fits is placed by the style. True when the text was cut.
  static bool DrawTextW(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor, int iFont,
                        UINT uStyle);
  // Changes whenever text drawn into hDC would be drawn otherwise than
  // before (other font options), all else being the same.
  static unsigned TextStamp(HDC hDC);
  static bool DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor, int iFont,
                       UINT uStyle) {
    return DrawTextW(hDC, pManager, rc, pstrText, dwTextColor, iFont, uStyle);
  }
  // Markup: <b> <i> <u> <s> <c #RRGGBB> <f id> <a> <n> (line break) and the
  // same in braces; links are drawn underlined and reported in pLinks/sLinks.
  static bool DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                           RECT* pLinks, CDuiString* sLinks, int& nLinkRects, int iFont, UINT uStyle);
  static SIZE GetTextSize(HDC hDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle);
};

}  // namespace DuiLib
