// Text controls: the label and the buttons and options built on it.
#pragma once

#include "dui/UIControl.h"

namespace DuiLib {

// A control that shows one text with a style, font, colour and padding. The derived controls reuse
// DrawLabelText and these fields, and override what depends on their state.
class CLabelUI : public CControlUI {
 public:
  CLabelUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  // Takes DT_ flags as used by the Win32 DrawText function.
  void SetTextStyle(UINT uStyle);
  UINT GetTextStyle() const;
  void SetTextColor(DWORD dwTextColor);
  DWORD GetTextColor() const;
  void SetDisabledTextColor(DWORD dwTextColor);
  DWORD GetDisabledTextColor() const;
  void SetFont(int index);
  int GetFont() const;
  // In scaled units, ready to be subtracted from the control's rectangle.
  RECT GetTextPadding() const;
  void SetTextPadding(RECT rc);
  bool IsShowHtml();
  void SetShowHtml(bool bShowHtml = true);
  // Automatic width makes EstimateSize report the text's width, so a horizontal layout gives the
  // label the room it needs and not a share of what is left.
  virtual bool GetAutoCalcWidth() const;
  virtual void SetAutoCalcWidth(bool bAutoCalcWidth);
  void SetText(LPCTSTR pstrText) override;

  SIZE EstimateSize(SIZE szAvailable) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintText(HDC hDC) override;

 protected:
  // Draws the text in rc (padding already applied) in the given colour.
  void DrawLabelText(HDC hDC, RECT rc, DWORD color);

  // For both colours 0 means unset, to be replaced by the manager's default when painting. An
  // explicit 0 can therefore not be told apart from the default.
  DWORD m_dwTextColor = 0;
  DWORD m_dwDisabledTextColor = 0;
  int m_iFont = -1;
  // Wrapping needs DT_SINGLELINE removed, and DT_VCENTER has an effect in DrawText just for
  // single-line text.
  UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
  // Unscaled; read it through GetTextPadding when working in window coordinates.
  RECT m_rcTextPadding{0, 0, 0, 0};
  bool m_bShowHtml = false;
  bool m_bAutoCalcWidth = false;
};

// A label that wraps by default.
class CTextUI : public CLabelUI {
 public:
  CTextUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
};

// A label that can be pressed by mouse or keyboard. It draws a background colour, status image,
// foreground image and text colour according to its state bits.
class CButtonUI : public CLabelUI {
 public:
  CButtonUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  // The place to add behaviour to a click. Call the base first and stop when it returns false.
  bool Activate() override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(TEventUI& event) override;

  virtual LPCTSTR GetNormalImage();
  virtual void SetNormalImage(LPCTSTR pStrImage);
  virtual LPCTSTR GetHotImage();
  virtual void SetHotImage(LPCTSTR pStrImage);
  virtual LPCTSTR GetPushedImage();
  virtual void SetPushedImage(LPCTSTR pStrImage);
  virtual LPCTSTR GetFocusedImage();
  virtual void SetFocusedImage(LPCTSTR pStrImage);
  virtual LPCTSTR GetDisabledImage();
  virtual void SetDisabledImage(LPCTSTR pStrImage);
  virtual LPCTSTR GetHotForeImage();
  virtual void SetHotForeImage(LPCTSTR pStrImage);
  virtual LPCTSTR GetPushedForeImage();
  virtual void SetPushedForeImage(LPCTSTR pStrImage);

  // For the state colours 0 means none, which lets another colour or the base painting show.
  void SetHotBkColor(DWORD dwColor);
  DWORD GetHotBkColor() const;
  void SetPushedBkColor(DWORD dwColor);
  DWORD GetPushedBkColor() const;
  void SetDisabledBkColor(DWORD dwColor);
  DWORD GetDisabledBkColor() const;
  void SetHotTextColor(DWORD dwColor);
  DWORD GetHotTextColor() const;
  void SetPushedTextColor(DWORD dwColor);
  DWORD GetPushedTextColor() const;
  void SetFocusedTextColor(DWORD dwColor);
  DWORD GetFocusedTextColor() const;

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintText(HDC hDC) override;
  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;

 protected:
  // UISTATE_ bits. Events maintain hot, pushed and captured; painting refreshes focused and
  // disabled; COptionUI adds selected.
  UINT m_uButtonState = 0;
  DWORD m_dwHotBkColor = 0;
  DWORD m_dwPushedBkColor = 0;
  DWORD m_dwDisabledBkColor = 0;
  DWORD m_dwHotTextColor = 0;
  DWORD m_dwPushedTextColor = 0;
  DWORD m_dwFocusedTextColor = 0;
  // An empty image string means the state has no picture of its own.
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sHotForeImage;
  CDuiString m_sPushedImage;
  CDuiString m_sPushedForeImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
};

// A button that stays selected; options of one group exclude each other, and
// a selected option may show a page of a tab layout bound to it by name.
class COptionUI : public CButtonUI {
 public:
  COptionUI();
  ~COptionUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  // Joins the group when bInit is true and a group name was set earlier.
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  bool Activate() override;
  void SetEnabled(bool bEnable = true) override;

  LPCTSTR GetSelectedImage();
  void SetSelectedImage(LPCTSTR pStrImage);
  LPCTSTR GetSelectedHotImage();
  void SetSelectedHotImage(LPCTSTR pStrImage);
  LPCTSTR GetSelectedForedImage();
  void SetSelectedForedImage(LPCTSTR pStrImage);
  // Drawn instead of the selected image while the option is disabled.
  LPCTSTR GetSelectedDisabledImage();
  void SetSelectedDisabledImage(LPCTSTR pStrImage);
  void SetSelectedTextColor(DWORD dwTextColor);
  DWORD GetSelectedTextColor();
  void SetSelectedBkColor(DWORD dwBkColor);
  DWORD GetSelectBkColor();

  LPCTSTR GetGroup() const;
  // Options sharing a name under the same manager exclude each other; an empty name ends the
  // grouping.
  void SetGroup(LPCTSTR pStrGroupName = nullptr);
  bool IsSelected() const;
  // Sends "selectchanged" only with bTriggerEvent.
  virtual void Selected(bool bSelected, bool bTriggerEvent = true);

  // The layout is looked up by this name at each selection, so it may be created after the option.
  void SetBindTabLayoutName(LPCTSTR pTabLayoutName);
  LPCTSTR GetBindTabLayoutName();
  void SetBindTabLayoutIndex(int iLayoutIndex);
  int GetBindTabLayoutIndex();

  SIZE EstimateSize(SIZE szAvailable) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  // Called on selection, not on deselection.
  void SelectBoundTab();

  // Kept in step with UISTATE_SELECTED by Selected(); writing it directly would skip the group,
  // the bound tab and the repaint.
  bool m_bSelected = false;
  // Names the manager's list this option is filed in, so it must not change without removing the
  // old entry first.
  CDuiString m_sGroupName;
  DWORD m_dwSelectedBkColor = 0;
  DWORD m_dwSelectedTextColor = 0;
  CDuiString m_sSelectedImage;
  CDuiString m_sSelectedHotImage;
  CDuiString m_sSelectedForeImage;
  CDuiString m_sSelectedDisabledImage;
  CDuiString m_sBindTabLayoutName;
  // A negative index means no page is bound.
  int m_nBindTabIndex = -1;
};

// An option under another name: without a group each activation toggles it.
class CCheckBoxUI : public COptionUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  // Like Selected(), does nothing when the state is already the wanted one.
  void SetCheck(bool bCheck, bool bTriggerEvent = true);
  bool GetCheck() const;
};

}  // namespace DuiLib
