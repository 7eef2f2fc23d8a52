// A scroll bar owned by a container (or a list): a track and a thumb, drawn
// with colours or the skin's images.
#pragma once

#include "dui/UIControl.h"

namespace DuiLib {

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  CScrollBarUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  CContainerUI* GetOwner() const;
  void SetOwner(CContainerUI* pOwner);

  bool IsHorizontal();
  void SetHorizontal(bool bHorizontal = true);
  int GetScrollRange() const;
  void SetScrollRange(int nRange);
  int GetScrollPos() const;
  void SetScrollPos(int nPos);
  int GetLineSize() const;
  void SetLineSize(int nSize);

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;

  const RECT& GetThumbRect() const { return m_rcThumb; }

 protected:
  // Scrolls the owner (or this bar alone) to nPos.
  void ScrollTo(int nPos);
  void PaintPart(HDC hDC, const RECT& rc, DWORD color, const CDuiString& image, const CDuiString& hotImage, UINT state);

  bool m_bHorizontal = false;
  int m_nRange = 100;
  int m_nScrollPos = 0;
  int m_nLineSize = 8;
  CContainerUI* m_pOwner = nullptr;
  POINT ptLastMouse{0, 0};
  int m_nLastScrollPos = 0;
  RECT m_rcThumb{0, 0, 0, 0};
  UINT m_uThumbState = 0;
  DWORD m_dwThumbColor = 0xFF9A9A9A;
  DWORD m_dwRailColor = 0x20000000;
  CDuiString m_sBkNormalImage;
  CDuiString m_sThumbNormalImage;
  CDuiString m_sThumbHotImage;
};

}  // namespace DuiLib
