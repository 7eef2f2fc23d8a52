// Value controls: the progress bar and the slider.
#pragma once

#include "dui/UILabel.h"

namespace DuiLib {

// A label that shows a value as a filled bar. The range counts as usable only while m_nMax is
// above m_nMin; otherwise the bar paints no fill.
class CProgressUI : public CLabelUI {
 public:
  CProgressUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  bool IsShowText();
  void SetShowText(bool bShowText = true);
  bool IsHorizontal();
  void SetHorizontal(bool bHorizontal = true);
  bool IsStretchForeImage();
  void SetStretchForeImage(bool bStretchForeImage = true);
  // Drawn instead of the fore image while the control is disabled.
  void SetForeDisabledImage(LPCTSTR pStrImage);
  int GetMinValue() const;
  void SetMinValue(int nMin);
  int GetMaxValue() const;
  void SetMaxValue(int nMax);
  int GetValue() const;
  void SetValue(int nValue);

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintForeColor(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;
  // Called after the value changes and when the text is switched on or off. An override can write
  // something other than the bare number, and should respect m_bShowText as this one does.
  virtual void UpdateText();

 protected:
  // The filled part of the bar for the current value.
  RECT ValueRect() const;

  bool m_bShowText = false;
  bool m_bHorizontal = true;
  // When set, the image is squeezed into the filled part; when clear, it keeps the size of the
  // whole item and is uncovered as the value grows.
  bool m_bStretchForeImage = true;
  CDuiString m_sForeDisabledImage;
  int m_nMax = 100;
  int m_nMin = 0;
  int m_nValue = 0;
};

// Adds a thumb and mouse input to the progress bar, while the range and value stay in the base
// class.
class CSliderUI : public CProgressUI {
 public:
  CSliderUI();

  LPCTSTR GetClass() const override;
  UINT GetControlFlags() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void SetEnabled(bool bEnable = true) override;
  int GetChangeStep();
  void SetChangeStep(int step);
  void SetThumbSize(SIZE szXY);
  RECT GetThumbRect() const;
  LPCTSTR GetThumbImage() const;
  void SetThumbImage(LPCTSTR pStrImage);
  LPCTSTR GetThumbHotImage() const;
  void SetThumbHotImage(LPCTSTR pStrImage);
  LPCTSTR GetThumbPushedImage() const;
  void SetThumbPushedImage(LPCTSTR pStrImage);
  void SetThumbDisabledImage(LPCTSTR pStrImage);
  void SetCanSendMove(bool bCanSend);
  bool GetCanSendMove() const;

  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  // The thumb goes over the filled part of the bar.
  void PaintForeImage(HDC hDC) override;

 protected:
  int ValueAt(POINT pt) const;

  // Unscaled size; GetThumbRect and ValueAt each pass it through Scale before use.
  SIZE m_szThumb{10, 10};
  // Holds the UISTATE_HOT and UISTATE_CAPTURED bits, which DoEvent sets and PaintForeImage reads
  // to pick the thumb image.
  UINT m_uButtonState = 0;
  // Added or subtracted per wheel event; dragging does not use it.
  int m_nStep = 1;
  bool m_bSendMove = false;
  CDuiString m_sThumbImage;
  CDuiString m_sThumbHotImage;
  CDuiString m_sThumbPushedImage;
  CDuiString m_sThumbDisabledImage;
};

}  // namespace DuiLib
