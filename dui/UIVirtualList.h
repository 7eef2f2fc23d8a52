// A list whose rows are data: controls exist only for the rows in view (and
// a few more that code asked for by index), filled from the data as rows
// scroll in and reused as they scroll out; the scroll bar is sized by the
// row count. Rows are all one height, that of the first row control made.
#pragma once

#include <deque>

#include "dui/UIList.h"

namespace DuiLib {

// What the list asks of the data behind it. The data changes first; then
// the list is told (ResetRows, InsertRows, DeleteRows, RefreshRow).
class IVirtualListSource {
 public:
  virtual ~IVirtualListSource() = default;
  // A new, empty row control (a list item); the list owns and reuses it.
  virtual CControlUI* CreateRow() = 0;
  // Shows row index of the data on the control.
  virtual void ShowRow(CControlUI* row, int index) = 0;
  // Takes back what the user changed on the control, which shows row index,
  // before it shows another row.
  virtual void KeepRow(CControlUI* row, int index) = 0;
};

class CVirtualListUI : public CListUI {
 public:
  // Out-of-view rows handed out by GetItemAt that stay bound at once.
  static constexpr int kSpareRows = 8;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void SetSource(IVirtualListSource* source) { m_pSource = source; }
  // The data now has count rows; no row is selected.
  void ResetRows(int count);
  // count rows were inserted at index (or deleted from it); selections and
  // shown rows after them move along.
  void InsertRows(int index, int count = 1);
  void DeleteRows(int index, int count = 1);
  // Shows the row again from the data, where a control shows it.
  void RefreshRow(int index);
  void RefreshRows();
  // Every control's changes back into the data.
  void KeepRows();
  // The index a control shows; -1 when it shows none.
  int RowOf(CControlUI* pControl) const;
  // Controls made so far (the ones in view and the spares).
  int GetControlCount() const { return static_cast<int>(m_items.size()); }

  // Rows by index: the control showing the row, bound on demand. It shows
  // that row until the next layout or the next request for a row out of view.
  int GetCount() const override;
  CControlUI* GetItemAt(int iIndex) const override;
  int GetItemIndex(CControlUI* pControl) const override;
  // Controls come from the source only.
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;

  bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
  bool SelectMultiItem(int iIndex, bool bTakeFocus = false) override;
  bool UnSelectItem(int iIndex, bool bOthers = false) override;
  int FindSelectable(int iIndex, bool bForward = true) const override;
  void EnsureVisible(int iIndex) override;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;

 private:
  int RowHeight() const;
  RECT RowRect(int index) const;
  CControlUI* Shown(int index) const;
  CControlUI* Materialise(int index);
  // A control to bind: a free one, the oldest spare, or a new one.
  CControlUI* TakeControl();
  void Bind(CControlUI* c, int index);
  void Unbind(CControlUI* c, bool keep);
  void DropSpare(CControlUI* c);
  bool HoldsFocus(CControlUI* c) const;
  bool IsRowSelected(int index) const;

  IVirtualListSource* m_pSource = nullptr;
  int m_nRows = 0;
  int m_nRowHeight = 0;
  // The rows in view at the last layout.
  int m_nFirst = 0;
  int m_nLast = -1;
  // Rows bound out of view by GetItemAt, oldest first.
  std::deque<CControlUI*> m_spares;
};

}  // namespace DuiLib
