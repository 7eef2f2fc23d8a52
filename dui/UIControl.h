// The control base: state, attributes, layout hooks, events and painting.
#pragma once

#include "dui/UIDefine.h"

namespace DuiLib {

using FINDCONTROLPROC = CControlUI* (*)(CControlUI*, LPVOID);

struct TPercentInfo {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  virtual void Delete();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  virtual CDuiString GetName() const;
  virtual void SetName(LPCTSTR pstrName);
  virtual LPCTSTR GetClass() const;
  virtual LPVOID GetInterface(LPCTSTR pstrName);
  virtual UINT GetControlFlags() const;

  virtual bool Activate();
  virtual CPaintManagerUI* GetManager() const;
  virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
  virtual CControlUI* GetParent() const;
  HWND GetNativeWindow() const;

  // Text; with the resource-text flag the text is a language key.
  virtual CDuiString GetText() const;
  virtual void SetText(LPCTSTR pstrText);
  virtual bool IsResourceText() const;
  virtual void SetResourceText(bool bResource);
  // The stored text, without the language lookup.
  const CDuiString& GetTextRaw() const { return m_sText; }

  // Colours and images
  DWORD GetBkColor() const;
  void SetBkColor(DWORD dwBackColor);
  DWORD GetBkColor2() const;
  void SetBkColor2(DWORD dwBackColor);
  DWORD GetBkColor3() const;
  void SetBkColor3(DWORD dwBackColor);
  DWORD GetForeColor() const;
  void SetForeColor(DWORD dwForeColor);
  LPCTSTR GetBkImage();
  void SetBkImage(LPCTSTR pStrImage);
  LPCTSTR GetForeImage() const;
  void SetForeImage(LPCTSTR pStrImage);
  DWORD GetBorderColor() const;
  void SetBorderColor(DWORD dwBorderColor);
  DWORD GetFocusBorderColor() const;
  void SetFocusBorderColor(DWORD dwBorderColor);
  bool IsColorHSL() const;
  void SetColorHSL(bool bColorHSL);
  int GetBorderSize() const;
  void SetBorderSize(int nSize);
  void SetBorderSize(RECT rc);
  SIZE GetBorderRound() const;
  void SetBorderRound(SIZE cxyRound);
  bool DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);

  // Position
  virtual const RECT& GetPos() const;
  virtual RECT GetRelativePos() const;
  virtual RECT GetClientPos() const;
  virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
  virtual void Move(SIZE szOffset, bool bNeedInvalidate = true);
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual int GetX() const;
  virtual int GetY() const;
  virtual RECT GetPadding() const;
  virtual void SetPadding(RECT rcPadding);
  virtual SIZE GetFixedXY() const;
  virtual void SetFixedXY(SIZE szXY);
  virtual TPercentInfo GetFloatPercent() const;
  virtual void SetFloatPercent(TPercentInfo piFloatPercent);
  virtual int GetFixedWidth() const;
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const;
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const;
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const;
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const;
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const;
  virtual void SetMaxHeight(int cy);

  // Tooltip and user data
  virtual CDuiString GetToolTip() const;
  virtual void SetToolTip(LPCTSTR pstrText);
  virtual void SetToolTipWidth(int nWidth);
  virtual int GetToolTipWidth();
  virtual CDuiString GetUserToolTitle() const;
  virtual void SetUserToolTitle(LPCTSTR pstrText);
  virtual CDuiString GetUserToolText() const;
  virtual void SetUserToolText(LPCTSTR pstrText);
  // The whole text when the last painting had to cut it (empty when it was
  // shown whole): the tooltip shows it.
  const CDuiString& GetCutText() const { return m_sCutText; }
  virtual WORD GetCursor();
  virtual void SetCursor(WORD wCursor);
  virtual TCHAR GetShortcut() const;
  virtual void SetShortcut(TCHAR ch);
  virtual bool IsContextMenuUsed() const;
  virtual void SetContextMenuUsed(bool bMenuUsed);
  virtual const CDuiString& GetUserData();
  virtual void SetUserData(LPCTSTR pstrText);
  virtual UINT_PTR GetTag() const;
  virtual void SetTag(UINT_PTR pTag);
  // A byte of state kept for the program; the toolkit does not read it.
  BYTE GetStateFlag() const { return m_uStateFlag; }
  void SetStateFlag(BYTE flag) { m_uStateFlag = flag; }

  // State
  virtual bool IsVisible() const;
  virtual void SetVisible(bool bVisible = true);
  virtual void SetInternVisible(bool bVisible = true);
  virtual bool IsEnabled() const;
  virtual void SetEnabled(bool bEnable = true);
  virtual bool IsMouseEnabled() const;
  virtual void SetMouseEnabled(bool bEnable = true);
  virtual bool IsKeyboardEnabled() const;
  virtual void SetKeyboardEnabled(bool bEnable = true);
  virtual bool IsFocused() const;
  virtual void SetFocus();
  virtual bool IsFloat() const;
  virtual void SetFloat(bool bFloat = true);

  virtual CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags);

  void Invalidate();
  bool IsUpdateNeeded() const;
  void NeedUpdate();
  void NeedParentUpdate();
  DWORD GetAdjustColor(DWORD dwColor);

  virtual void Init();
  virtual void DoInit();

  virtual void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);

  virtual CDuiString GetAttribute(LPCTSTR pstrName);
  virtual void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
  CControlUI* ApplyAttributeList(LPCTSTR pstrList);

  virtual SIZE EstimateSize(SIZE szAvailable);

  // Paints the control when it meets rcPaint. False stops the painting of the
  // window (pStopControl reached).
  virtual bool Paint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl = nullptr);
  virtual bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl);
  virtual void PaintBkColor(HDC hDC);
  virtual void PaintBkImage(HDC hDC);
  virtual void PaintStatusImage(HDC hDC);
  virtual void PaintForeColor(HDC hDC);
  virtual void PaintForeImage(HDC hDC);
  virtual void PaintText(HDC hDC);
  virtual void PaintBorder(HDC hDC);
  virtual void DoPostPaint(HDC hDC, const RECT& rcPaint);
  // Where DoPostPaint draws; it may reach past the control (a drop list).
  virtual RECT GetPostPaintPos() const { return m_rcItem; }

  // A control whose top layer alone changes often (a light overlay at the
  // LED rate) paints in two parts, PaintUnderOverlay and then PaintOverlay
  // (its DoPaint calls both). After InvalidateOverlay the paint manager
  // repaints the second part only, over a kept picture of what the window
  // shows under it; it assumes nothing painted after the control covers it,
  // and paints the usual way where something does.
  void InvalidateOverlay();
  virtual void PaintUnderOverlay(HDC hDC);
  virtual void PaintOverlay(HDC hDC);
  // One of the two parts inside rcPaint, clipped to it.
  void PaintPart(HDC hDC, const RECT& rcPaint, bool overlay);
  // A control whose overlay repaints differ by the tint of its tinted image
  // alone tells the tint (CRenderEngine::DrawImageInfo's arguments): the
  // manager then draws the masks of the overlay's last repaint again, in
  // the new tint, where they are all the overlay drew.
  virtual bool GetOverlayTint(DWORD& color, int& value) const {
    (void)color;
    (void)value;
    return false;
  }

  void SetVirtualWnd(LPCTSTR pstrValue);
  CDuiString GetVirtualWnd() const;

 protected:
  // Scales a skin size by the window's DPI.
  int Scale(int value) const;
  RECT Scale(RECT rc) const;
  SIZE Scale(SIZE sz) const;
  // What a painting of the control's text found: cut (its whole text kept
  // for the tooltip) or shown whole.
  void SetCutText(bool cut, const CDuiString& text);

  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  CDuiString m_sVirtualWnd;
  CDuiString m_sName;
  bool m_bUpdateNeeded = true;
  bool m_bMenuUsed = false;
  RECT m_rcItem{0, 0, 0, 0};
  RECT m_rcPadding{0, 0, 0, 0};
  SIZE m_cXY{0, 0};
  SIZE m_cxyFixed{0, 0};
  SIZE m_cxyMin{0, 0};
  SIZE m_cxyMax{9999, 9999};
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  bool m_bKeyboardEnabled = true;
  bool m_bFocused = false;
  bool m_bFloat = false;
  TPercentInfo m_piFloatPercent;
  bool m_bSetPos = false;
  bool m_bResourceText = false;

  CDuiString m_sText;
  CDuiString m_sToolTip;
  CDuiString m_sUserToolTitle;
  CDuiString m_sUserToolText;
  CDuiString m_sCutText;
  TCHAR m_chShortcut = 0;
  CDuiString m_sUserData;
  UINT_PTR m_pTag = 0;
  BYTE m_uStateFlag = 0;

  DWORD m_dwBackColor = 0;
  DWORD m_dwBackColor2 = 0;
  DWORD m_dwBackColor3 = 0;
  DWORD m_dwForeColor = 0;
  CDuiString m_sBkImage;
  CDuiString m_sForeImage;
  DWORD m_dwBorderColor = 0;
  DWORD m_dwFocusBorderColor = 0;
  bool m_bColorHSL = false;
  int m_nBorderSize = 0;
  RECT m_rcBorderSize{0, 0, 0, 0};
  SIZE m_cxyBorderRound{0, 0};
  int m_nTooltipWidth = 300;
  WORD m_wCursor = 0;
  RECT m_rcPaint{0, 0, 0, 0};
};

// Parses the skins' value forms.
DWORD ParseColor(LPCTSTR value);  // "#AARRGGBB", "#RRGGBB" (opaque), "0x..." or a skin colour "$name"
RECT ParseRect(LPCTSTR value);    // "l,t,r,b"; missing numbers are 0
SIZE ParseSize(LPCTSTR value);    // "cx,cy"
bool ParseBool(LPCTSTR value);    // "true" without regard to case
int ParseInt(LPCTSTR value);
bool IsName(LPCTSTR a, LPCTSTR b);  // attribute names compare without case

}  // namespace DuiLib
