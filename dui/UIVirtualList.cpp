/*
 * Shows m_nRows rows of data through a small pool of row controls, m_items, rebound as the view
 * moves. Layout (SetPos) works out the indexes in view, frees controls that left it and binds free
 * ones to the newcomers; GetItemAt can bind further rows out of view, queued in m_spares. The
 * index held by a control's list item links it to its row, and -1 marks it free. Selection is kept
 * by index, so it lasts while no control shows the row. Edits go back to the source when a control
 * gives up its row.
 */
#include "dui/UIVirtualList.h"

#include <algorithm>
#include <cwchar>

#include "dui/UIManager.h"
#include "dui/UIScrollBar.h"

namespace DuiLib {
namespace {

// Accepts null, so the result of Shown can be passed in directly.
IListItemUI* ItemOf(CControlUI* c) { return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr; }

// Gives -1 both for a free control and for one that is not a list item.
int IndexOf(CControlUI* c) {
  IListItemUI* item = ItemOf(c);
  return item ? item->GetIndex() : -1;
}

}  // namespace

LPCTSTR CVirtualListUI::GetClass() const { return L"VirtualListUI"; }

LPVOID CVirtualListUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"VirtualList") == 0) return static_cast<CVirtualListUI*>(this);
  return CListUI::GetInterface(pstrName);
}

int CVirtualListUI::GetCount() const { return m_nRows; }

// At least 1 even before a control has been measured, because SetPos divides by it.
int CVirtualListUI::RowHeight() const { return m_nRowHeight > 0 ? m_nRowHeight : 1; }

RECT CVirtualListUI::RowRect(int index) const {
  const RECT content = ContentRect(m_rcItem);
  const int scroll =
      m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() ? m_pVerticalScrollBar->GetScrollPos() : 0;
  // With content.top 10, scroll 50 and rows 20 high, row 3 gets top 10 - 50 + 60 = 20 and bottom
  // 40.
  const LONG top = content.top - scroll + static_cast<LONG>(index) * RowHeight();
  return RECT{content.left, top, content.right, top + RowHeight()};
}

// Searches the pool, not the data, so the cost follows the number of controls. An index of -1
// would match a free control, which is why Materialise checks the range first.
CControlUI* CVirtualListUI::Shown(int index) const {
  for (CControlUI* c : m_items) {
    if (IndexOf(c) == index) return c;
  }
  return nullptr;
}

int CVirtualListUI::RowOf(CControlUI* pControl) const {
  // Membership is tested by pointer before the control is touched, so a control of another list
  // gives -1.
  return std::find(m_items.begin(), m_items.end(), pControl) == m_items.end() ? -1 : IndexOf(pControl);
}

int CVirtualListUI::GetItemIndex(CControlUI* pControl) const { return RowOf(pControl); }

bool CVirtualListUI::IsRowSelected(int index) const {
  return std::find(m_aSelItems.begin(), m_aSelItems.end(), index) != m_aSelItems.end();
}

bool CVirtualListUI::HoldsFocus(CControlUI* c) const {
  // A row being typed into keeps its control, in view or not.
  for (CControlUI* f = m_pManager ? m_pManager->GetFocus() : nullptr; f; f = f->GetParent()) {
    if (f == c) return true;
  }
  return false;
}

void CVirtualListUI::DropSpare(CControlUI* c) {
  auto it = std::find(m_spares.begin(), m_spares.end(), c);
  if (it != m_spares.end()) m_spares.erase(it);
}

// Frees a control for reuse. Pass keep as false when its index no longer matches the data, as
// after a reset or a deletion; the edits on it are then dropped.
void CVirtualListUI::Unbind(CControlUI* c, bool keep) {
  IListItemUI* item = ItemOf(c);
  if (!item || item->GetIndex() < 0) return;
  // Must come before the index is cleared, since the source needs to know which row the edits
  // belong to.
  if (keep && m_pSource && item->GetIndex() < m_nRows) m_pSource->KeepRow(c, item->GetIndex());
  item->SetIndex(-1);
  item->SelectMulti(false);
  DropSpare(c);
  c->SetPos(RECT{0, 0, 0, 0}, false);
}

void CVirtualListUI::Bind(CControlUI* c, int index) {
  IListItemUI* item = ItemOf(c);
  if (!item) return;
  item->SetIndex(index);
  // A reused control carries no selection of its own; the mark is set again from the index list.
  item->SelectMulti(IsRowSelected(index));
  if (m_pSource) m_pSource->ShowRow(c, index);
  c->SetPos(RowRect(index), false);
}

// Prefers a free control, then the oldest spare without the focus, and makes a new one last. The
// result is unbound in each case, and null when the source gives no usable row.
CControlUI* CVirtualListUI::TakeControl() {
  for (CControlUI* c : m_items) {
    if (IndexOf(c) < 0) return c;
  }
  // With rows 0 to 9 in view this is 10, so spares are recycled once 18 controls exist. An empty
  // view (0 to -1) gives 0.
  const int inView = std::max(0, m_nLast - m_nFirst + 1);
  if (static_cast<int>(m_items.size()) >= inView + kSpareRows) {
    // Walks a copy, because Unbind erases the control from m_spares.
    for (CControlUI* c : std::deque<CControlUI*>(m_spares)) {
      if (HoldsFocus(c)) continue;
      Unbind(c, true);
      return c;
    }
  }
  CControlUI* c = m_pSource ? m_pSource->CreateRow() : nullptr;
  IListItemUI* item = ItemOf(c);
  if (!item) {
    delete c;
    return nullptr;
  }
  item->SetIndex(-1);
  // The container's own add: the list's renumbers every row and moves the selection.
  if (!CVerticalLayoutUI::AddAt(c, static_cast<int>(m_items.size()))) {  // NOLINT(bugprone-parent-virtual-call)
    delete c;
    return nullptr;
  }
  item->SetOwner(this);
  if (m_nRowHeight <= 0) m_nRowHeight = std::max<LONG>(c->GetFixedHeight(), 1);
  return c;
}

CControlUI* CVirtualListUI::Materialise(int index) {
  if (index < 0 || index >= m_nRows) return nullptr;
  if (CControlUI* c = Shown(index)) return c;
  CControlUI* c = TakeControl();
  if (!c) return nullptr;
  Bind(c, index);
  // Only rows outside the last layout's view count as spares. A spare asked for again returns
  // early above and keeps its place in the queue.
  if (index < m_nFirst || index > m_nLast) m_spares.push_back(c);
  return c;
}

CControlUI* CVirtualListUI::GetItemAt(int iIndex) const {
  // Handing out a row binds a control to it: the list's state, not its data.
  return const_cast<CVirtualListUI*>(this)->Materialise(iIndex);
}

void CVirtualListUI::ResetRows(int count) {
  // Nothing is kept: the old indexes say nothing about the new data.
  for (CControlUI* c : m_items) Unbind(c, false);
  m_spares.clear();
  m_nRows = std::max(count, 0);
  m_iCurSel = -1;
  m_aSelItems.clear();
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetScrollPos(0);
  // An empty view: until the next layout, a row handed out by GetItemAt counts as out of view.
  m_nFirst = 0;
  m_nLast = -1;
  NeedUpdate();
}

// An index equal to the row count appends. Inserting 2 rows at 3 moves row 3 to 5 and leaves row
// 2; the controls go on showing the same data, so ShowRow is not called.
void CVirtualListUI::InsertRows(int index, int count) {
  if (count <= 0 || index < 0 || index > m_nRows) return;
  m_nRows += count;
  for (CControlUI* c : m_items) {
    IListItemUI* item = ItemOf(c);
    if (item && item->GetIndex() >= index) item->SetIndex(item->GetIndex() + count);
  }
  for (int& sel : m_aSelItems) {
    if (sel >= index) sel += count;
  }
  if (m_iCurSel >= index) m_iCurSel += count;
  NeedUpdate();
}

void CVirtualListUI::DeleteRows(int index, int count) {
  if (index < 0 || index >= m_nRows) return;
  // Clamped to the rows that exist: deleting 5 at row 8 of 10 deletes 2.
  count = std::min(count, m_nRows - index);
  if (count <= 0) return;
  for (CControlUI* c : m_items) {
    IListItemUI* item = ItemOf(c);
    if (!item || item->GetIndex() < index) continue;
    if (item->GetIndex() < index + count) {
      Unbind(c, false);
    } else {
      item->SetIndex(item->GetIndex() - count);
    }
  }
  m_nRows -= count;
  // Deleting 2 rows at 3 turns the selection {1, 4, 7} into {1, 5}.
  std::vector<int> kept;
  for (int sel : m_aSelItems) {
    if (sel < index) kept.push_back(sel);
    else if (sel >= index + count) kept.push_back(sel - count);
  }
  m_aSelItems = kept;
  if (m_iCurSel >= index && m_iCurSel < index + count) m_iCurSel = -1;
  else if (m_iCurSel >= index + count) m_iCurSel -= count;
  NeedUpdate();
}

void CVirtualListUI::RefreshRow(int index) {
  // A row without a control needs nothing, as Bind reads the data afresh when it is next shown.
  CControlUI* c = Shown(index);
  if (c && m_pSource) {
    m_pSource->ShowRow(c, index);
    c->Invalidate();
  }
}

void CVirtualListUI::RefreshRows() {
  for (CControlUI* c : m_items) {
    if (IndexOf(c) >= 0 && m_pSource) m_pSource->ShowRow(c, IndexOf(c));
  }
  Invalidate();
}

void CVirtualListUI::KeepRows() {
  if (!m_pSource) return;
  for (CControlUI* c : m_items) {
    const int index = IndexOf(c);
    if (index >= 0 && index < m_nRows) m_pSource->KeepRow(c, index);
  }
}

bool CVirtualListUI::SetItemIndex(CControlUI*, int) { return false; }
bool CVirtualListUI::Add(CControlUI*) { return false; }
bool CVirtualListUI::AddAt(CControlUI*, int) { return false; }
bool CVirtualListUI::Remove(CControlUI*) { return false; }
bool CVirtualListUI::RemoveAt(int) { return false; }
// Drops the rows but not the controls, which stay in the pool for reuse.
void CVirtualListUI::RemoveAll() { ResetRows(0); }

// One row selected at most, as the plain list, but by index: only the
// controls that show the old and the new selection change.
bool CVirtualListUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
  if (iIndex == m_iCurSel && m_iCurSel >= 0) {
    if (bTakeFocus) {
      if (CControlUI* c = GetItemAt(iIndex)) c->SetFocus();
    }
    return true;
  }
  if (iIndex < 0 && m_iCurSel < 0) return true;
  const int old = m_iCurSel;
  for (int sel : m_aSelItems) {
    if (IListItemUI* item = ItemOf(Shown(sel))) item->SelectMulti(false);
  }
  m_aSelItems.clear();
  m_iCurSel = -1;
  // An index out of range has cleared the selection by now, and no notification is sent for it.
  if (iIndex < 0 || iIndex >= m_nRows) return false;
  m_iCurSel = iIndex;
  m_aSelItems.push_back(iIndex);
  if (IListItemUI* item = ItemOf(Shown(iIndex))) item->SelectMulti(true);
  EnsureVisible(iIndex);
  if (bTakeFocus) {
    if (CControlUI* c = GetItemAt(iIndex)) c->SetFocus();
  }
  if (m_pManager && bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
  return true;
}

bool CVirtualListUI::SelectMultiItem(int iIndex, bool bTakeFocus) { return SelectItem(iIndex, bTakeFocus); }

bool CVirtualListUI::UnSelectItem(int iIndex, bool bOthers) {
  // Clears the selection and puts iIndex back if it was selected, without notifications.
  if (bOthers) {
    const bool kept = IsRowSelected(iIndex);
    SelectItem(-1, false, false);
    if (kept) SelectItem(iIndex, false, false);
    return true;
  }
  if (!IsRowSelected(iIndex)) return false;
  SelectItem(-1, false, false);
  return true;
}

int CVirtualListUI::FindSelectable(int iIndex, bool) const {
  // Every row can be selected, so the direction does not matter: with 5 rows, 9 gives 4 and -3
  // gives 0.
  return m_nRows == 0 ? -1 : std::clamp(iIndex, 0, m_nRows - 1);
}

void CVirtualListUI::EnsureVisible(int iIndex) {
  if (iIndex < 0 || iIndex >= m_nRows || !m_pVerticalScrollBar) return;
  // The scroll range follows the row count at the next layout.
  if (m_pManager && IsUpdateNeeded()) SetPos(m_rcItem, false);
  const RECT view = ContentRect(m_rcItem);
  const RECT item = RowRect(iIndex);
  // The shortest scroll that brings the row in: a row from 90 to 110 in a view from 0 to 100 gives
  // 10.
  int dy = 0;
  if (item.top < view.top) dy = item.top - view.top;
  if (item.bottom > view.bottom) dy = item.bottom - view.bottom;
  if (dy) Scroll(0, dy);
}

// Binds the rows in view to controls and places them; rows that left the
// view give their control back, unless it holds the focus.
void CVirtualListUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The control's own place only: the layout's would lay every control out as a stack.
  CControlUI::SetPos(rc, bNeedInvalidate);  // NOLINT(bugprone-parent-virtual-call)
  // The height of the row controls, which follows the window's scale.
  if (m_items.empty() && m_nRows > 0) {
    // There is nothing to measure yet, so one control is made and left free for the binding loop
    // below.
    if (CControlUI* c = TakeControl()) Unbind(c, false);
  }
  if (!m_items.empty()) m_nRowHeight = std::max<LONG>(m_items.front()->GetFixedHeight(), 1);
  RECT content = ContentRect(m_rcItem);
  ProcessScrollBar(content, 0, m_nRows * RowHeight());
  // Read again, since processing the scroll bar can change the room left for rows.
  content = ContentRect(m_rcItem);
  const int scroll =
      m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() ? m_pVerticalScrollBar->GetScrollPos() : 0;
  const int view = std::max<LONG>(content.bottom - content.top, 0);
  // Scroll 50, view 100 and rows of 20 give rows 2 to 7. The -1 below leaves out a row that starts
  // exactly at the bottom edge: scroll 0 gives 99 / 20 = 4 as the last.
  m_nFirst = std::min(scroll / RowHeight(), m_nRows);
  m_nLast = std::min((scroll + view - 1) / RowHeight(), m_nRows - 1);
  // Controls are released before any are bound, so the rows scrolling in can reuse them. m_spares
  // is empty afterwards, which also keeps a focused row out of TakeControl's reach.
  for (CControlUI* c : m_items) {
    const int index = IndexOf(c);
    if (index < 0) continue;
    if (index >= m_nRows || ((index < m_nFirst || index > m_nLast) && !HoldsFocus(c))) {
      Unbind(c, index < m_nRows);
    } else {
      DropSpare(c);
    }
  }
  for (int i = m_nFirst; i <= m_nLast; ++i) {
    if (Shown(i)) continue;
    CControlUI* c = TakeControl();
    if (!c) break;
    Bind(c, i);
  }
  // Rows that stayed bound need new places too, because the scroll position may have moved.
  for (CControlUI* c : m_items) {
    const int index = IndexOf(c);
    if (index >= 0) c->SetPos(RowRect(index), false);
  }
}

// Hit tests and searches see the controls that show rows, never the data.
CControlUI* CVirtualListUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  CControlUI* result = nullptr;
  if (FindEndsAtSelf(Proc, pData, uFlags, &result)) return result;
  if (m_pVerticalScrollBar) {
    result = m_pVerticalScrollBar->FindControl(Proc, pData, uFlags);
    if (result) return result;
  }
  if ((uFlags & UIFIND_HITTEST) == 0 || IsMouseChildEnabled()) {
    const RECT content = ContentRect(m_rcItem);
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
      CControlUI* c = *it;
      if (uFlags & UIFIND_HITTEST) {
        // Free controls and points outside the content area are skipped, so a row cut off by the
        // edge is not hit beyond it. pData is read as a point for hit tests only.
        if (IndexOf(c) < 0 || !PtInRect(&content, *static_cast<POINT*>(pData))) continue;
      }
      result = c->FindControl(Proc, pData, uFlags);
      if (result) return result;
    }
  }
  if (!(uFlags & UIFIND_ME_FIRST) && (!(uFlags & UIFIND_HITTEST) || IsMouseEnabled())) result = Proc(this, pData);
  return result;
}

}  // namespace DuiLib
