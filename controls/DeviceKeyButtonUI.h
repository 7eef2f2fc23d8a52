// The key or LED button placed over a device picture, and the rubber-band
// panel that holds them.
#pragma once

#include <cstdint>
#include <utility>

#include "dui/UIContainer.h"
#include "dui/UILabel.h"

namespace DuiLib {

class CDeviceKeyButtonUI : public CButtonUI {
 public:
  LPCTSTR GetClass() const override;
  void DoInit() override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
  // The key cap under the light; the light, the marks and the caption over it.
  void PaintUnderOverlay(HDC hDC) override;
  void PaintOverlay(HDC hDC) override;
  // The light's tint, which alone changes between light frames.
  bool GetOverlayTint(DWORD& color, int& value) const override;

  void SetLightImage(LPCTSTR image);
  void SetKeySetImage(LPCTSTR image);
  void SetKeyUnsetImage(LPCTSTR image);
  LPCTSTR GetLightImage() const { return m_sLightImage; }
  LPCTSTR GetKeySetImage() const { return m_sKeySetImage; }
  LPCTSTR GetKeyUnsetImage() const { return m_sKeyUnsetImage; }

  // Stored only: the owner repaints what changed once per light frame
  // (InvalidateChangedTints), the light alone over the kept key cap.
  void SetLightColor(DWORD color, int value, bool shown);
  // True once after the tint changed.
  bool TakeTintChange() { return std::exchange(m_bTintChanged, false); }
  DWORD GetLightColor() const { return m_dwLightColor; }
  int GetLightValue() const { return m_nLightValue; }
  bool IsLightShown() const { return m_bLightShown; }

  void SetKeySetImageHidden(int hidden);
  int GetKeySetImageHidden() const { return m_nKeySetHidden; }
  void SetKeyUnsetImageHidden(int hidden);
  int GetKeyUnsetImageHidden() const { return m_nKeyUnsetHidden; }
  void SetCustomAssigned(int assigned);
  int GetCustomAssigned() const { return m_nCustomAssigned; }
  void SetRangeSelected(int selected);
  bool IsRangeSelected() const { return m_nRangeSelected != 0; }

  void PaintLightImage(HDC hDC);

  // The button's first state flag is its enabled state: a key the page
  // switched off has no row in the mouse page's key list.
  std::uint8_t GetStateFlag() const { return IsEnabled() ? 1 : 0; }
  void SetStateFlag(std::uint8_t on) { SetEnabled(on != 0); }

 private:
  CDuiString m_sLightImage;
  CDuiString m_sKeySetImage;
  CDuiString m_sKeyUnsetImage;
  int m_nKeySetHidden = 1;
  int m_nKeyUnsetHidden = 1;
  int m_nCustomAssigned = 0;
  bool m_bLightShown = false;
  DWORD m_dwLightColor = 255;
  int m_nLightValue = 200;
  int m_nRangeSelected = 0;
  bool m_bTintChanged = false;
};

// Invalidates every key button below root whose tint changed since the last
// call; returns how many.
int InvalidateChangedTints(CControlUI* root);

class CSelectPanelUI : public CVerticalLayoutUI {
 public:
  LPCTSTR GetClass() const override;
  void DoEvent(TEventUI& event) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;

  const RECT& GetSelectionRect() const { return m_rcSelect; }

 private:
  void FinishSelection();

  POINT m_ptStart{};
  POINT m_ptCurrent{};
  bool m_bDragging = false;
  int m_nArmed = 0;
  RECT m_rcSelect{};
};

CControlUI* CreateDeviceKeyButtonUI();
CControlUI* CreateSelectPanelUI();

}  // namespace DuiLib
