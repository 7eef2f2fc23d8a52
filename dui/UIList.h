// Lists: the list itself (a scrolling vertical layout of rows), the row
// interfaces and the label, text and container rows.
#pragma once

#include "dui/UIContainer.h"

namespace DuiLib {

#define UILIST_MAX_COLUMNS 32

// The look a list shares with its rows, kept once instead of in each row. Colours carry alpha in
// the top byte: 0xFF000000 is opaque black, while a plain 0 is fully transparent.
struct TListInfoUI {
  int nColumns = 0;
  // Fixed storage, so nColumns has to stay within 0 to UILIST_MAX_COLUMNS. Entries from nColumns
  // on are zeroed by the initialiser and stand for no column.
  RECT rcColumn[UILIST_MAX_COLUMNS]{};
  int nFont = -1;
  // DT_VCENTER works only together with DT_SINGLELINE, so a style that drops the second also loses
  // the vertical centring.
  UINT uTextStyle = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
  RECT rcTextPadding{0, 0, 0, 0};
  DWORD dwTextColor = 0xFF000000;
  DWORD dwBkColor = 0;
  CDuiString sBkImage;
  bool bAlternateBk = false;
  DWORD dwSelectedTextColor = 0xFF000000;
  DWORD dwSelectedBkColor = 0xFFC1E3FF;
  CDuiString sSelectedImage;
  DWORD dwHotTextColor = 0xFF000000;
  DWORD dwHotBkColor = 0xFFE9F5FF;
  CDuiString sHotImage;
  DWORD dwDisabledTextColor = 0xFFCCCCCC;
  DWORD dwDisabledBkColor = 0xFFFFFFFF;
  CDuiString sDisabledImage;
  DWORD dwLineColor = 0;
  bool bShowRowLine = false;
  bool bShowColumnLine = false;
  bool bShowHtml = false;
  bool bMultiExpandable = false;
};

// What a row may ask of the control that holds it. Rows keep this interface rather than a CListUI
// pointer, so another kind of control can own rows by implementing it.
class IListOwnerUI {
 public:
  virtual ~IListOwnerUI() = default;
  virtual TListInfoUI* GetListInfo() = 0;
  virtual int GetCurSel() const = 0;
  // Default arguments come from the static type of the call, not from the override that runs.
  // Overrides repeat the same defaults, or a call through the list and one through this interface
  // would pass different values.
  virtual bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) = 0;
  virtual bool SelectMultiItem(int iIndex, bool bTakeFocus = false) = 0;
  virtual bool UnSelectItem(int iIndex, bool bOthers = false) = 0;
  virtual void DoEvent(TEventUI& event) = 0;
};

// The row side of the contract. It does not derive from CControlUI, so one pointer type can serve
// both row families, the leaf rows and the container rows, although their control bases differ.
class IListItemUI {
 public:
  virtual ~IListItemUI() = default;
  virtual int GetIndex() const = 0;
  // A row stores its own position, so whatever changes the order of rows has to hand out new
  // indices afterwards.
  virtual void SetIndex(int iIndex) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  // Takes a control while GetOwner returns the interface. The two types are unrelated, so an
  // implementation has to convert between them.
  virtual void SetOwner(CControlUI* pOwner) = 0;
  virtual bool IsSelected() const = 0;
  virtual bool Select(bool bSelect = true, bool bTriggerEvent = true) = 0;
  virtual bool SelectMulti(bool bSelect = true) = 0;
  virtual bool IsExpanded() const = 0;
  virtual bool Expand(bool bExpand = true) = 0;
  virtual void DrawItemText(HDC hDC, const RECT& rcItem) = 0;
};

// Parses the list's item attributes ("itemfont", "itemtextcolor" ...) into info.
bool SetListInfoAttribute(TListInfoUI& info, LPCTSTR pstrName, LPCTSTR pstrValue);

// A vertical layout and a row owner in one object. Its selection is kept as row positions, which
// ties the selection to the order of the children.
class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
 public:
  CListUI();

  LPCTSTR GetClass() const override;
  UINT GetControlFlags() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  bool GetScrollSelect();
  void SetScrollSelect(bool bScrollSelect);
  int GetCurSel() const override;
  bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
  // Selects with focus and scrolls the row into view.
  bool SelectItemActivate(int iIndex);
  bool SelectMultiItem(int iIndex, bool bTakeFocus = false) override;
  void SetMultiSelect(bool bMultiSel);
  bool IsMultiSelect() const;
  bool UnSelectItem(int iIndex, bool bOthers = false) override;
  void SelectAllItems();
  void UnSelectAllItems();
  int GetSelectItemCount() const;
  int GetNextSelItem(int nItem) const;

  // The methods that change the order of children are overridden together, because positions go
  // stale when rows move. With row 3 selected, removing row 1 leaves the same row at position 2.
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;

  virtual void EnsureVisible(int iIndex);
  void Scroll(int dx, int dy);

  TListInfoUI* GetListInfo() override;
  void SetItemFont(int index);
  void SetItemTextStyle(UINT uStyle);
  void SetItemTextPadding(RECT rc);
  void SetItemTextColor(DWORD dwTextColor);
  void SetItemBkColor(DWORD dwBkColor);
  void SetSelectedItemTextColor(DWORD dwTextColor);
  void SetSelectedItemBkColor(DWORD dwBkColor);
  void SetHotItemTextColor(DWORD dwTextColor);
  void SetHotItemBkColor(DWORD dwBkColor);
  void SetItemLineColor(DWORD dwLineColor);

  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 protected:
  // An insertion or removal at position 5 leaves rows 0 to 4 in place, so renumbering can begin at
  // the changed position.
  void Reindex(int iFrom);
  IListItemUI* ItemAt(int iIndex) const;

  bool m_bScrollSelect = false;
  bool m_bMultiSel = false;
  // Starts at -1, which is no valid row position.
  int m_iCurSel = -1;
  // Positions rather than pointers, held beside m_iCurSel because that can name only one row.
  std::vector<int> m_aSelItems;
  // Held by value, so a pointer to it must not outlive the list.
  TListInfoUI m_ListInfo;
};

// The list the macro panel uses; it has no in-place editors to prepare.
class CListExUI : public CListUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void InitListCtrl() {}
};

// Base for rows without child controls. It leaves DrawItemText unimplemented and is therefore
// abstract; a derived row has to supply the text drawing.
class CListElementUI : public CControlUI, public IListItemUI {
 public:
  LPCTSTR GetClass() const override;
  UINT GetControlFlags() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void SetEnabled(bool bEnable = true) override;
  int GetIndex() const override;
  void SetIndex(int iIndex) override;
  IListOwnerUI* GetOwner() override;
  void SetOwner(CControlUI* pOwner) override;
  void SetVisible(bool bVisible = true) override;
  bool IsSelected() const override;
  bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
  bool SelectMulti(bool bSelect = true) override;
  bool IsExpanded() const override;
  bool Expand(bool bExpand = true) override;
  void Invalidate();
  bool Activate() override;

  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  virtual void DrawItemBk(HDC hDC, const RECT& rcItem);

 protected:
  int m_iIndex = -1;
  // The row's own copy of its selection state; it has to agree with the positions the list keeps.
  bool m_bSelected = false;
  // State bits of the kind TrackRowHover changes through its reference and DrawListItemBk receives
  // as uState.
  UINT m_uButtonState = 0;
  // Null until an owner is set.
  IListOwnerUI* m_pOwner = nullptr;
};

// The first row of this family that can be created, since it supplies DrawItemText.
class CListLabelElementUI : public CListElementUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoEvent(TEventUI& event) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
  void DrawItemText(HDC hDC, const RECT& rcItem) override;
};

// A row with one text per column (column 0 when the list has no columns).
class CListTextElementUI : public CListLabelElementUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;
  // The overloads without an index are declared again below because a method declared here hides
  // those of the same name in the base.
  LPCTSTR GetText(int iIndex) const;
  void SetText(int iIndex, LPCTSTR pstrText);
  CDuiString GetText() const override;
  void SetText(LPCTSTR pstrText) override;
  void DrawItemText(HDC hDC, const RECT& rcItem) override;

 protected:
  // Indexed by column. It starts empty whatever nColumns says, so the two sizes may differ.
  std::vector<CDuiString> m_aTexts;
};

// A row that holds child controls. Its base is a layout, so it cannot inherit from CListElementUI
// and declares the same row methods and state again; a change to row behaviour usually concerns
// both classes. The free functions below carry what they share.
class CListContainerElementUI : public CHorizontalLayoutUI, public IListItemUI {
 public:
  LPCTSTR GetClass() const override;
  UINT GetControlFlags() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  int GetIndex() const override;
  void SetIndex(int iIndex) override;
  IListOwnerUI* GetOwner() override;
  void SetOwner(CControlUI* pOwner) override;
  void SetVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  bool IsSelected() const override;
  bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
  bool SelectMulti(bool bSelect = true) override;
  bool IsExpanded() const override;
  bool Expand(bool bExpand = true) override;
  void Invalidate();
  bool Activate() override;

  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
  void DrawItemText(HDC hDC, const RECT& rcItem) override;
  virtual void DrawItemBk(HDC hDC, const RECT& rcItem);

 protected:
  int m_iIndex = -1;
  bool m_bSelected = false;
  UINT m_uButtonState = 0;
  IListOwnerUI* m_pOwner = nullptr;
};

// Draws a row background from the owner's list information (shared by rows).
void DrawListItemBk(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint, TListInfoUI* pInfo,
                    int iIndex, bool bSelected, UINT uState, bool bEnabled);
// A row's hover (shared by rows): the pointer entering an enabled row makes
// it hot, leaving makes it cold again, each with a repaint. True when the
// event was one of the two.
bool TrackRowHover(CControlUI& row, UINT& uState, const TEventUI& event);

}  // namespace DuiLib
