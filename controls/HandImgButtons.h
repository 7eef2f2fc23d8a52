// Picture buttons that draw their picture with their own description
// handling: a clickable picture and a picture view panned by dragging.
#pragma once

#include "controls/ImageString.h"
#include "dui/UILabel.h"

namespace DuiLib {

class CHandImgButtonUI : public CButtonUI {
 public:
  LPCTSTR GetClass() const override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;

  void SetHandImage(LPCTSTR image);
  LPCTSTR GetHandImage() const { return m_sHandImage; }
  // Kept for skins that name them; no badge is shown.
  void SetDeleteNormalImage(LPCTSTR image) { m_sDeleteNormalImage = image ? image : _T(""); }
  void SetDeleteHotImage(LPCTSTR image) { m_sDeleteHotImage = image ? image : _T(""); }
  LPCTSTR GetDeleteNormalImage() const { return m_sDeleteNormalImage; }
  LPCTSTR GetDeleteHotImage() const { return m_sDeleteHotImage; }

  static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                              LPCTSTR pStrImage, LPCTSTR pStrModify);
  // True when the name is a file below the resource folder (never for a path
  // with a drive colon).
  static bool IsResourceFile(LPCTSTR name);
  static bool DrawImage(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                        const ImageDrawRecord& record, const RECT& rcDest);

 private:
  CDuiString m_sHandImage;
  CDuiString m_sDeleteNormalImage;
  CDuiString m_sDeleteHotImage;
};

class CHandImgSelectButtonUI : public CButtonUI {
 public:
  LPCTSTR GetClass() const override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;

  void SetHandImage(LPCTSTR file);
  LPCTSTR GetHandImage() const { return m_sHandImage; }
  LPCTSTR GetCurrentImage() const { return m_sCurrentImage; }
  const RECT& GetSourceWindow() const { return m_rcSource; }

  bool DrawImageString(HDC hDC, const RECT& rcItem, const RECT& rcPaint, LPCTSTR pStrImage, LPCTSTR pStrModify);

 private:
  void FitImage();
  void PanImage(POINT pt);

  CDuiString m_sHandImage;
  CDuiString m_sCurrentImage;
  RECT m_rcSource{};
  int m_nPictureHeight = 0;
  int m_nPictureWidth = 0;
  bool m_bDragging = false;
  POINT m_ptLast{};
};

CControlUI* CreateHandImgButtonUI();
CControlUI* CreateHandImgSelectButtonUI();

}  // namespace DuiLib
