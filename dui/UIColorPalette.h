// A colour chooser: a hue and saturation field over a brightness bar.
// Reports "colorchanged" while the user picks.
#pragma once

#include "dui/UIControl.h"

namespace DuiLib {

class CColorPaletteUI : public CControlUI {
 public:
  CColorPaletteUI();
  ~CColorPaletteUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  DWORD GetSelectColor();
  void SetSelectColor(DWORD dwColor);
  void SetPalletHeight(int nHeight);
  int GetPalletHeight() const;
  void SetBarHeight(int nHeight);
  int GetBarHeight() const;
  void SetThumbImage(LPCTSTR pszImage);
  LPCTSTR GetThumbImage() const;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintBkColor(HDC hDC) override;

 protected:
  void PickAt(POINT pt, bool bFromPallet);
  RECT PalletRect() const;
  RECT BarRect() const;

  // The colour last given by SetSelectColor, returned as it was until the user
  // picks another (the hue field's steps would round it).
  DWORD m_dwExactColor = 0;
  bool m_bExactColor = false;
  int m_nCurH = 180;  // 0..359
  int m_nCurS = 200;  // 0..200
  int m_nCurB = 100;  // 0..200, 100 is the pure colour
  int m_nPalletHeight = 200;
  int m_nBarHeight = 10;
  UINT m_uButtonState = 0;
  bool m_bInBar = false;
  CDuiString m_strThumbImage;
  cairo_surface_t* m_pPallet = nullptr;  // cached hue field of the current size
};

}  // namespace DuiLib
