/*
 * Implements a vertical list control, the row types it holds, and the drawing and attribute
 * helpers they share. The list keeps one style record, which rows read through their owner pointer
 * when they measure or paint, and it hands rows their owner and index on insertion. A press on a
 * row sends a click notice and then selects the row, which calls the list; the list clears the old
 * selection, records the new row, scrolls to it and notifies. Selection is stored on both sides,
 * so list and rows must change together. Keys and wheel events a row does not use go up to the
 * list.
 */
#include "dui/UIList.h"

#include <algorithm>
#include <cwchar>

#include "dui/UIManager.h"
#include "dui/UIRender.h"
#include "dui/UIScrollBar.h"

namespace DuiLib {

// Returns false for a name that is not a row style, which lets CListUI::SetAttribute pass that
// name on to the base layout.
bool SetListInfoAttribute(TListInfoUI& info, LPCTSTR n, LPCTSTR v) {
  if (IsName(n, L"itemfont")) info.nFont = ParseInt(v);
  else if (IsName(n, L"itemalign")) {
    // The flags are separate bits, so the old alignment is cleared first; going from right to
    // center without this would leave both set. DT_LEFT is 0, so "left" or an unknown word ends up
    // left-aligned.
    info.uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
    if (IsName(v, L"center")) info.uTextStyle |= DT_CENTER;
    if (IsName(v, L"right")) info.uTextStyle |= DT_RIGHT;
  } else if (IsName(n, L"itemendellipsis")) {
    // Touches just the ellipsis bit, so the alignment survives whichever attribute comes first.
    info.uTextStyle = ParseBool(v) ? info.uTextStyle | DT_END_ELLIPSIS : info.uTextStyle & ~DT_END_ELLIPSIS;
  } else if (IsName(n, L"itemtextpadding")) info.rcTextPadding = ParseRect(v);
  else if (IsName(n, L"itemtextcolor")) info.dwTextColor = ParseColor(v);
  else if (IsName(n, L"itembkcolor")) info.dwBkColor = ParseColor(v);
  else if (IsName(n, L"itembkimage")) info.sBkImage = v;
  else if (IsName(n, L"itemaltbk")) info.bAlternateBk = ParseBool(v);
  else if (IsName(n, L"itemselectedtextcolor")) info.dwSelectedTextColor = ParseColor(v);
  else if (IsName(n, L"itemselectedbkcolor")) info.dwSelectedBkColor = ParseColor(v);
  else if (IsName(n, L"itemselectedimage")) info.sSelectedImage = v;
  else if (IsName(n, L"itemhottextcolor")) info.dwHotTextColor = ParseColor(v);
  else if (IsName(n, L"itemhotbkcolor")) info.dwHotBkColor = ParseColor(v);
  else if (IsName(n, L"itemhotimage")) info.sHotImage = v;
  else if (IsName(n, L"itemdisabledtextcolor")) info.dwDisabledTextColor = ParseColor(v);
  else if (IsName(n, L"itemdisabledbkcolor")) info.dwDisabledBkColor = ParseColor(v);
  else if (IsName(n, L"itemdisabledimage")) info.sDisabledImage = v;
  else if (IsName(n, L"itemlinecolor")) info.dwLineColor = ParseColor(v);
  else if (IsName(n, L"itemshowrowline")) info.bShowRowLine = ParseBool(v);
  else if (IsName(n, L"itemshowhtml")) info.bShowHtml = ParseBool(v);
  else return false;
  return true;
}

// Picks one color and image pair by state, in the order disabled, selected, hot, alternate,
// normal; the first match wins, so a selected row does not change under the mouse. The text
// drawing methods use the same order for their colors, and the two should stay in step.
void DrawListItemBk(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint, TListInfoUI* info,
                    int iIndex, bool bSelected, UINT uState, bool bEnabled) {
  // A row without a list owner has no style record, so it gets no background.
  if (!info) return;
  DWORD color = info->dwBkColor;
  const CDuiString* image = &info->sBkImage;
  if (!bEnabled) {
    color = info->dwDisabledBkColor;
    image = &info->sDisabledImage;
  } else if (bSelected) {
    color = info->dwSelectedBkColor;
    image = &info->sSelectedImage;
  } else if (uState & UISTATE_HOT) {
    color = info->dwHotBkColor;
    image = &info->sHotImage;
  } else if (info->bAlternateBk && iIndex % 2 == 1) {
    // Odd rows keep the color but have their alpha set to 0x80: 0xFFEEEEEE becomes 0x80EEEEEE. A
    // color of 0 means no fill and has to stay 0, or the added alpha would paint black. The image
    // stays the normal one.
    color = info->dwBkColor ? (info->dwBkColor & 0x00FFFFFF) | 0x80000000 : 0;
  }
  // Painting goes from back to front: the fill, then the image over it, then the row line on top.
  if (color) CRenderEngine::DrawColor(hDC, rcItem, color);
  if (!image->IsEmpty()) CRenderEngine::DrawImageString(hDC, pManager, rcItem, rcPaint, *image);
  if (info->bShowRowLine && info->dwLineColor) {
    // The bottom edge lies just outside the rectangle, so the line sits one pixel higher: a row
    // from 0 to 24 gets it at y = 23.
    RECT line{rcItem.left, rcItem.bottom - 1, rcItem.right, rcItem.bottom - 1};
    CRenderEngine::DrawLine(hDC, line, 1, info->dwLineColor);
  }
}

// Keeps the hot bit for label and container rows and repaints on a change. Returns true when the
// event was an enter or leave, even if nothing changed, so the caller stops there and does not
// forward it to the list.
bool TrackRowHover(CControlUI& row, UINT& uState, const TEventUI& event) {
  if (event.Type == UIEVENT_MOUSEENTER) {
    if (row.IsEnabled()) {
      uState |= UISTATE_HOT;
      row.Invalidate();
    }
    return true;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    // Leaving is not tied to the enabled state, so a hot bit that is still set gets cleared here
    // in any case.
    if (uState & UISTATE_HOT) {
      uState &= ~UISTATE_HOT;
      row.Invalidate();
    }
    return true;
  }
  return false;
}

// ---- CListUI ----

CListUI::CListUI() { EnableScrollBar(true, false); }

LPCTSTR CListUI::GetClass() const { return L"ListUI"; }

UINT CListUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

// The result is a void pointer, so each branch first casts to the exact type the caller will cast
// back to. With several base classes the IListOwnerUI part can sit at another address than the
// object itself, and a plain "this" would then be misread.
LPVOID CListUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"List") == 0) return static_cast<CListUI*>(this);
  if (std::wcscmp(pstrName, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(pstrName);
}

bool CListUI::GetScrollSelect() { return m_bScrollSelect; }
void CListUI::SetScrollSelect(bool b) { m_bScrollSelect = b; }
int CListUI::GetCurSel() const { return m_iCurSel; }

// Null means either no control at that index or a child that does not answer to "ListItem";
// callers have to check for both.
IListItemUI* CListUI::ItemAt(int iIndex) const {
  CControlUI* c = GetItemAt(iIndex);
  return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr;
}

// Rows know their own index (a click reports it through the owner), so every
// insert or removal renumbers the rows after it.
void CListUI::Reindex(int iFrom) {
  for (int i = std::max(iFrom, 0); i < GetCount(); ++i) {
    if (IListItemUI* item = ItemAt(i)) item->SetIndex(i);
  }
}

// The list and its rows each hold the selection (m_iCurSel and the rows'
// m_bSelected); a row's Select calls back here, so this returns early when the
// two already agree to end the round trip. bTriggerEvent false selects without
// "itemselect", for code that restores a selection and must not look like a user.
bool CListUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
  // Example of the round trip: SelectItem(3) sets m_iCurSel to 3 and calls the row's Select, which
  // sets its flag and calls SelectItem(3) again; both sides now agree and the inner call ends
  // here. Asking for -1 when nothing is selected also counts as agreement.
  if (iIndex == m_iCurSel && (m_iCurSel < 0 || (ItemAt(m_iCurSel) && ItemAt(m_iCurSel)->IsSelected()))) {
    if (bTakeFocus && GetItemAt(iIndex)) GetItemAt(iIndex)->SetFocus();
    return true;
  }
  int old = m_iCurSel;
  // Only one row stays selected.
  for (int sel : std::vector<int>(m_aSelItems)) {
    if (IListItemUI* item = ItemAt(sel)) item->Select(false, bTriggerEvent);
  }
  m_aSelItems.clear();
  m_iCurSel = -1;
  // A negative index is the way to clear the selection. It returns false although the clearing has
  // been done.
  if (iIndex < 0) return false;
  CControlUI* c = GetItemAt(iIndex);
  IListItemUI* item = ItemAt(iIndex);
  // The old selection is already gone at this point, so a hidden or disabled target leaves the
  // list with nothing selected.
  if (!c || !item || !c->IsVisible() || !c->IsEnabled()) return false;
  // Has to be set before the row's Select call. Otherwise the callback would not find the two in
  // agreement, would run the whole selection again and send a second "itemselect".
  m_iCurSel = iIndex;
  m_aSelItems.push_back(iIndex);
  // A row can refuse, for instance while disabled; the index recorded just above is then taken
  // back.
  if (!item->Select(true, bTriggerEvent)) {
    m_iCurSel = -1;
    m_aSelItems.clear();
    return false;
  }
  EnsureVisible(iIndex);
  if (bTakeFocus) c->SetFocus();
  // Carries the new index and then the previous one, which is -1 if there was none.
  if (m_pManager && bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
  return true;
}

// Selects the row, focuses it and brings it into view; it does not call the row's Activate.
bool CListUI::SelectItemActivate(int iIndex) {
  if (!SelectItem(iIndex, true)) return false;
  // Needed for a row that was already selected: SelectItem then returns early without scrolling.
  EnsureVisible(iIndex);
  return true;
}

// Adds a row to the selection and keeps the others. Without multi-select it falls back to
// SelectItem, which replaces the selection. A row that is already selected gives false and sends
// no notice.
bool CListUI::SelectMultiItem(int iIndex, bool bTakeFocus) {
  if (!m_bMultiSel) return SelectItem(iIndex, bTakeFocus);
  if (iIndex < 0) return false;
  CControlUI* c = GetItemAt(iIndex);
  IListItemUI* item = ItemAt(iIndex);
  if (!c || !item || !c->IsVisible() || !c->IsEnabled()) return false;
  if (std::find(m_aSelItems.begin(), m_aSelItems.end(), iIndex) != m_aSelItems.end()) return false;
  // SelectMulti sets just the row's flag. Select would call back into SelectItem, which would
  // clear the other selected rows.
  if (!item->SelectMulti(true)) return false;
  int old = m_iCurSel;
  m_aSelItems.push_back(iIndex);
  // The row added last becomes the current one, from which the arrow keys continue.
  m_iCurSel = iIndex;
  EnsureVisible(iIndex);
  if (bTakeFocus) c->SetFocus();
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, iIndex, old);
  return true;
}

void CListUI::SetMultiSelect(bool b) {
  m_bMultiSel = b;
  // More than one row may be selected at this point, so leaving multi-select drops the whole
  // selection.
  if (!b) UnSelectAllItems();
}

bool CListUI::IsMultiSelect() const { return m_bMultiSel; }

// With bOthers the meaning turns around: iIndex keeps its state and the rest are cleared. From {2,
// 5, 7}, UnSelectItem(5, true) leaves {5} with 5 as current; if iIndex was not selected, nothing
// remains and the current index is -1.
bool CListUI::UnSelectItem(int iIndex, bool bOthers) {
  if (bOthers) {
    for (int sel : std::vector<int>(m_aSelItems)) {
      if (sel == iIndex) continue;
      if (IListItemUI* item = ItemAt(sel)) item->SelectMulti(false);
    }
    bool kept = std::find(m_aSelItems.begin(), m_aSelItems.end(), iIndex) != m_aSelItems.end();
    m_aSelItems.clear();
    if (kept) m_aSelItems.push_back(iIndex);
    m_iCurSel = kept ? iIndex : -1;
    return true;
  }
  auto it = std::find(m_aSelItems.begin(), m_aSelItems.end(), iIndex);
  if (it == m_aSelItems.end()) return false;
  if (IListItemUI* item = ItemAt(iIndex)) item->SelectMulti(false);
  m_aSelItems.erase(it);
  // The current index falls back to the row added last among those left: with rows selected in the
  // order 2, 5, 7, dropping 7 makes 5 current. Dropping a row that is not current leaves the
  // current index alone.
  if (m_iCurSel == iIndex) m_iCurSel = m_aSelItems.empty() ? -1 : m_aSelItems.back();
  return true;
}

// In multi-select mode, hidden, disabled and already selected rows are passed over, and each newly
// added row sends its own "itemselect".
void CListUI::SelectAllItems() {
  for (int i = 0; i < GetCount(); ++i) SelectMultiItem(i);
}

// Clears the row flags through SelectMulti, which does not call back into the list, and sends no
// "itemselect".
void CListUI::UnSelectAllItems() {
  for (int sel : std::vector<int>(m_aSelItems)) {
    if (IListItemUI* item = ItemAt(sel)) item->SelectMulti(false);
  }
  m_aSelItems.clear();
  m_iCurSel = -1;
}

int CListUI::GetSelectItemCount() const { return static_cast<int>(m_aSelItems.size()); }

// Returns the lowest selected index above nItem, or -1 at the end; start with -1 to walk them all.
// m_aSelItems is in order of selection, so a sorted copy is searched: with {7, 2, 5} the calls
// give 2, 5, 7 and then -1.
int CListUI::GetNextSelItem(int nItem) const {
  std::vector<int> sorted(m_aSelItems);
  std::sort(sorted.begin(), sorted.end());
  for (int s : sorted) {
    if (s > nItem) return s;
  }
  return -1;
}

bool CListUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  int old = GetItemIndex(pControl);
  if (old < 0 || !CVerticalLayoutUI::SetItemIndex(pControl, iIndex)) return false;
  // A move shifts the rows between both positions, so renumbering starts at the lower one: 5 to 2
  // and 2 to 5 both start at 2.
  Reindex(std::min(old, iIndex));
  UnSelectAllItems();
  return true;
}

bool CListUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
  // The base insertion comes first; if it fails, no owner, index or selection has been touched.
  if (!CVerticalLayoutUI::AddAt(pControl, iIndex)) return false;
  if (IListItemUI* item = static_cast<IListItemUI*>(pControl->GetInterface(L"ListItem"))) {
    // The owner gives the row access to the shared style and a target for its selection calls and
    // unused events.
    item->SetOwner(this);
    item->SetIndex(iIndex);
  }
  Reindex(iIndex);
  // Selections at or after the insertion move down one row.
  for (int& sel : m_aSelItems) {
    // With rows 1 and 4 selected, an insertion at 3 gives 1 and 5. The rows' own flags move with
    // them, so just the stored indexes need fixing.
    if (sel >= iIndex) ++sel;
  }
  if (m_iCurSel >= iIndex) ++m_iCurSel;
  return true;
}

// Goes through RemoveAt, so the indexes and the selection are adjusted there for both ways of
// removing.
bool CListUI::Remove(CControlUI* pControl) {
  int index = GetItemIndex(pControl);
  return index >= 0 && RemoveAt(index);
}

bool CListUI::RemoveAt(int iIndex) {
  if (!CVerticalLayoutUI::RemoveAt(iIndex)) return false;
  Reindex(iIndex);
  // The removed row drops out and later ones move up by one: {1, 3, 6} without row 3 becomes {1,
  // 5}.
  std::vector<int> kept;
  for (int sel : m_aSelItems) {
    if (sel < iIndex) kept.push_back(sel);
    else if (sel > iIndex) kept.push_back(sel - 1);
  }
  m_aSelItems = kept;
  // Losing the current row leaves no current index; nothing here picks a neighbor in its place.
  if (m_iCurSel == iIndex) m_iCurSel = -1;
  else if (m_iCurSel > iIndex) --m_iCurSel;
  return true;
}

void CListUI::RemoveAll() {
  // Reset before the rows go, so no stored index refers to a row that is being removed.
  m_iCurSel = -1;
  m_aSelItems.clear();
  CVerticalLayoutUI::RemoveAll();
}

// Scrolls by the smallest amount that brings the row into view, and does nothing if it is already
// fully visible or the list has no vertical scroll bar.
void CListUI::EnsureVisible(int iIndex) {
  CControlUI* c = GetItemAt(iIndex);
  if (!c || !m_pVerticalScrollBar) return;
  // Positions are only known after a layout.
  if (m_pManager && (IsUpdateNeeded() || c->IsUpdateNeeded())) SetPos(m_rcItem, false);
  RECT view = ContentRect(m_rcItem);
  RECT item = c->GetPos();
  int dy = 0;
  // With a view from 0 to 100, a row at -30 to -10 gives dy = -30 and one at 120 to 140 gives dy =
  // 40. If a row sticks out at both ends, the second test wins and its bottom edge is aligned.
  if (item.top < view.top) dy = item.top - view.top;
  if (item.bottom > view.bottom) dy = item.bottom - view.bottom;
  if (dy) Scroll(0, dy);
}

// Moves relative to the current position, whereas SetScrollPos takes an absolute one.
void CListUI::Scroll(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  SIZE sz = GetScrollPos();
  SetScrollPos(SIZE{sz.cx + dx, sz.cy + dy});
}

// Hands out the list's own record, not a copy, so a change made through the pointer reaches every
// row that uses this owner at its next paint.
TListInfoUI* CListUI::GetListInfo() { return &m_ListInfo; }
// Font and padding feed the row height in CListLabelElementUI::EstimateSize, so these setters ask
// for a new layout; the color setters below need just a repaint.
void CListUI::SetItemFont(int index) {
  m_ListInfo.nFont = index;
  NeedUpdate();
}
void CListUI::SetItemTextStyle(UINT uStyle) {
  m_ListInfo.uTextStyle = uStyle;
  NeedUpdate();
}
void CListUI::SetItemTextPadding(RECT rc) {
  m_ListInfo.rcTextPadding = rc;
  NeedUpdate();
}
void CListUI::SetItemTextColor(DWORD c) {
  m_ListInfo.dwTextColor = c;
  Invalidate();
}
void CListUI::SetItemBkColor(DWORD c) {
  m_ListInfo.dwBkColor = c;
  Invalidate();
}
void CListUI::SetSelectedItemTextColor(DWORD c) {
  m_ListInfo.dwSelectedTextColor = c;
  Invalidate();
}
void CListUI::SetSelectedItemBkColor(DWORD c) {
  m_ListInfo.dwSelectedBkColor = c;
  Invalidate();
}
void CListUI::SetHotItemTextColor(DWORD c) {
  m_ListInfo.dwHotTextColor = c;
  Invalidate();
}
void CListUI::SetHotItemBkColor(DWORD c) {
  m_ListInfo.dwHotBkColor = c;
  Invalidate();
}
void CListUI::SetItemLineColor(DWORD c) {
  m_ListInfo.dwLineColor = c;
  Invalidate();
}

void CListUI::DoEvent(TEventUI& event) {
  // With the mouse disabled, mouse events go to the parent as if the list were not there; other
  // events still continue below.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) {
      m_pParent->DoEvent(event);
    } else {
      CVerticalLayoutUI::DoEvent(event);
    }
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      return;
    case UIEVENT_KEYDOWN:
      switch (event.chKey) {
        case VK_UP:
          // The flag passed to FindSelectable gives the direction, false for up and true for down.
          // With nothing selected m_iCurSel is -1, so the down key starts its search at row 0.
          SelectItem(FindSelectable(m_iCurSel - 1, false), true);
          return;
        case VK_DOWN:
          SelectItem(FindSelectable(m_iCurSel + 1, true), true);
          return;
        case VK_PRIOR:
          PageUp();
          return;
        case VK_NEXT:
          PageDown();
          return;
        case VK_HOME:
          SelectItem(FindSelectable(0, false), true);
          return;
        case VK_END:
          SelectItem(FindSelectable(GetCount() - 1, true), true);
          return;
        case VK_RETURN:
          // Reached when the list itself has the focus; an enabled row that receives Return
          // activates itself and does not forward the key. The test covers the case of no current
          // row.
          if (GetItemAt(m_iCurSel)) GetItemAt(m_iCurSel)->Activate();
          return;
      }
      break;
    case UIEVENT_SCROLLWHEEL:
      // With scroll-select on, a wheel step moves the selection like the arrow keys and the view
      // follows through EnsureVisible. Otherwise the base layout gets the event.
      if (m_bScrollSelect) {
        bool up = LOWORD(event.wParam) == SB_LINEUP;
        SelectItem(FindSelectable(m_iCurSel + (up ? -1 : 1), !up), true);
        return;
      }
      break;
  }
  CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  // Names are tried from the most specific to the most general: the list's own, then the shared
  // row styles, then the base layout.
  if (IsName(pstrName, L"scrollselect")) SetScrollSelect(ParseBool(pstrValue));
  else if (IsName(pstrName, L"multiselect")) SetMultiSelect(ParseBool(pstrValue));
  else if (!SetListInfoAttribute(m_ListInfo, pstrName, pstrValue)) CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
}

LPCTSTR CListExUI::GetClass() const { return L"ListExUI"; }

// Falls back to CListUI, so this control also answers to "List" and "IListOwner" and its rows can
// take it as their owner.
LPVOID CListExUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"ListEx") == 0) return static_cast<CListExUI*>(this);
  return CListUI::GetInterface(pstrName);
}

// ---- CListElementUI ----

LPCTSTR CListElementUI::GetClass() const { return L"ListElementUI"; }
UINT CListElementUI::GetControlFlags() const { return UIFLAG_WANTRETURN; }

LPVOID CListElementUI::GetInterface(LPCTSTR pstrName) {
  // CListUI::ItemAt asks for this name; without it the list would give the control no index and
  // could not select it.
  if (std::wcscmp(pstrName, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
  if (std::wcscmp(pstrName, L"ListElement") == 0) return static_cast<CListElementUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

void CListElementUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Tests the resulting state rather than the argument. Clearing the bits keeps a row from coming
  // back highlighted when it is enabled again.
  if (!IsEnabled()) m_uButtonState = 0;
}

int CListElementUI::GetIndex() const { return m_iIndex; }
void CListElementUI::SetIndex(int iIndex) { m_iIndex = iIndex; }
IListOwnerUI* CListElementUI::GetOwner() { return m_pOwner; }
void CListElementUI::SetOwner(CControlUI* pOwner) {
  // Stores the owner interface, not the control. It is null for a null owner or one that is not a
  // list, which is why each use of m_pOwner is checked first.
  m_pOwner = pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(L"IListOwner")) : nullptr;
}

// A hidden row cannot stay the selection: the list would point at a row the
// user cannot see.
void CListElementUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  if (!IsVisible() && m_bSelected) {
    // Cleared before the list is called, so the list's Select(false) on this row finds nothing to
    // change. SelectItem(-1) drops the whole selection, including other rows selected in
    // multi-select mode.
    m_bSelected = false;
    if (m_pOwner) m_pOwner->SelectItem(-1);
  }
}

bool CListElementUI::IsSelected() const { return m_bSelected; }

// False means the row refused, which SelectItem uses to undo its own record; true also covers a
// row already in the wanted state. Selecting reports to the list, while deselecting changes the
// row alone, since the list does its own clearing.
bool CListElementUI::Select(bool bSelect, bool bTriggerEvent) {
  if (!IsEnabled()) return false;
  if (bSelect == m_bSelected) return true;
  // Set before the call to the list, which calls Select(true) on this row again; that inner call
  // then returns true at once and the recursion ends.
  m_bSelected = bSelect;
  if (bSelect && m_pOwner) m_pOwner->SelectItem(m_iIndex, false, bTriggerEvent);
  Invalidate();
  return true;
}

// Changes the flag without telling the list, so the caller has to keep m_aSelItems and m_iCurSel
// in step, as SelectMultiItem and UnSelectItem do.
bool CListElementUI::SelectMulti(bool bSelect) {
  if (!IsEnabled()) return false;
  if (bSelect == m_bSelected) return true;
  m_bSelected = bSelect;
  Invalidate();
  return true;
}

// This row type has nothing to open, so it reports false for both the state and the request.
bool CListElementUI::IsExpanded() const { return false; }
bool CListElementUI::Expand(bool) { return false; }
void CListElementUI::Invalidate() { CControlUI::Invalidate(); }

bool CListElementUI::Activate() {
  // If the base refuses the activation, no "itemactivate" is sent.
  if (!CControlUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

void CListElementUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pOwner) {
      m_pOwner->DoEvent(event);
    } else {
      CControlUI::DoEvent(event);
    }
    return;
  }
  // A double click ends here even on a disabled row, where it has no effect. Return on a disabled
  // row is instead forwarded like other keys.
  if (event.Type == UIEVENT_DBLCLICK) {
    if (IsEnabled()) {
      Activate();
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN && IsEnabled() && event.chKey == VK_RETURN) {
    Activate();
    Invalidate();
    return;
  }
  // Everything else is the owner's (keys, wheel).
  if (m_pOwner) {
    m_pOwner->DoEvent(event);
  } else {
    CControlUI::DoEvent(event);
  }
}

void CListElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"selected")) Select(ParseBool(pstrValue));
  else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CListElementUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  DrawListItemBk(hDC, m_pManager, rcItem, m_rcPaint, m_pOwner ? m_pOwner->GetListInfo() : nullptr, m_iIndex,
                 m_bSelected, m_uButtonState, IsEnabled());
}

// ---- CListLabelElementUI ----

LPCTSTR CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }

LPVOID CListLabelElementUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"ListLabelElement") == 0) return static_cast<CListLabelElementUI*>(this);
  return CListElementUI::GetInterface(pstrName);
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    CListElementUI::DoEvent(event);
    return;
  }
  // Hover comes before the switch and ends the event, so the list does not see enter and leave
  // events meant for its rows.
  if (TrackRowHover(*this, m_uButtonState, event)) return;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    // Either mouse button selects here. The click notice goes out before Select, so a handler
    // still finds the previous selection in place.
    case UIEVENT_RBUTTONDOWN:
      if (IsEnabled()) {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
        Select();
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
    // Swallowed so that moves and releases over a row do not reach the list.
    case UIEVENT_BUTTONUP:
      return;
  }
  CListElementUI::DoEvent(event);
}

SIZE CListLabelElementUI::EstimateSize(SIZE szAvailable) {
  SIZE sz = CControlUI::EstimateSize(szAvailable);
  // Computes a height just for rows whose base size leaves it at 0. The sample "Ag" has a tall
  // letter and a descender, so the height does not depend on the row's own text and empty rows
  // match the others. A 16 pixel text with scaled padding of 2 above and below gives 16 + 8 + 2 +
  // 2 = 28.
  if (sz.cy == 0 && m_pManager) {
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    SIZE text = CRenderEngine::GetTextSize(nullptr, m_pManager, L"Ag", info ? info->nFont : -1, DT_SINGLELINE);
    RECT pad = info ? Scale(info->rcTextPadding) : RECT{0, 0, 0, 0};
    sz.cy = text.cy + 8 + pad.top + pad.bottom;
  }
  return sz;
}

bool CListLabelElementUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  // The background has to come first, or its fill would cover the text.
  DrawItemBk(hDC, m_rcItem);
  DrawItemText(hDC, m_rcItem);
  return true;
}

void CListLabelElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
  CDuiString text = GetText();
  if (text.IsEmpty() || !m_pManager) return;
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  // Stands in for the list's record when the row has no owner. It is shared by all such rows and
  // must be treated as read-only.
  static TListInfoUI defaults;
  if (!info) info = &defaults;
  DWORD color = info->dwTextColor;
  if (!IsEnabled()) color = info->dwDisabledTextColor;
  else if (m_bSelected) color = info->dwSelectedTextColor;
  else if (m_uButtonState & UISTATE_HOT) color = info->dwHotTextColor;
  RECT pad = Scale(info->rcTextPadding);
  RECT rc{rcItem.left + pad.left, rcItem.top + pad.top, rcItem.right - pad.right, rcItem.bottom - pad.bottom};
  int links = 0;
  const bool cut = info->bShowHtml ? CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, text, color, nullptr, nullptr,
                                                                 links, info->nFont, DT_SINGLELINE | info->uTextStyle)
                                   : CRenderEngine::DrawTextW(hDC, m_pManager, rc, text, color, info->nFont,
                                                              DT_SINGLELINE | info->uTextStyle);
  // Records whether the text was cut, together with the full text, so the tooltip can show what
  // did not fit.
  SetCutText(cut, text);
}

// ---- CListTextElementUI ----

LPCTSTR CListTextElementUI::GetClass() const { return L"ListTextElementUI"; }
UINT CListTextElementUI::GetControlFlags() const { return UIFLAG_WANTRETURN; }

LPVOID CListTextElementUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"ListTextElement") == 0) return static_cast<CListTextElementUI*>(this);
  return CListLabelElementUI::GetInterface(pstrName);
}

// A column that was never set reads as empty text rather than an error. The pointer refers to the
// stored string, so use it before the next SetText, which may replace or move that string.
LPCTSTR CListTextElementUI::GetText(int iIndex) const {
  if (iIndex < 0 || iIndex >= static_cast<int>(m_aTexts.size())) return L"";
  return m_aTexts[static_cast<size_t>(iIndex)];
}

void CListTextElementUI::SetText(int iIndex, LPCTSTR pstrText) {
  if (iIndex < 0 || iIndex >= UILIST_MAX_COLUMNS) return;
  // Grows the vector up to the wanted column and fills the gap with empty strings: setting column
  // 3 on a new row creates four entries. An index outside the allowed range was dropped above.
  if (static_cast<int>(m_aTexts.size()) <= iIndex) m_aTexts.resize(static_cast<size_t>(iIndex) + 1);
  m_aTexts[static_cast<size_t>(iIndex)] = pstrText;
  Invalidate();
}

// The one-text form maps to column 0, so code that treats the row as a plain label still works.
CDuiString CListTextElementUI::GetText() const { return GetText(0); }
void CListTextElementUI::SetText(LPCTSTR pstrText) { SetText(0, pstrText); }

// Called from the inherited DoPaint in place of the label version, and draws one text per column.
void CListTextElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
  if (!m_pManager) return;
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  static TListInfoUI defaults;
  if (!info) info = &defaults;
  DWORD color = !IsEnabled()                     ? info->dwDisabledTextColor
                : m_bSelected                    ? info->dwSelectedTextColor
                : (m_uButtonState & UISTATE_HOT) ? info->dwHotTextColor
                                                 : info->dwTextColor;
  RECT pad = Scale(info->rcTextPadding);
  // A list without columns still gets one pass, in which the whole row is the cell for text 0.
  int columns = std::max(info->nColumns, 1);
  // The tooltip shows the first column that is cut.
  const CDuiString* cut = nullptr;
  // Stops at the shorter of the two: with three columns and two texts the third cell stays blank,
  // and texts beyond the last column are not drawn.
  for (int i = 0; i < columns && i < static_cast<int>(m_aTexts.size()); ++i) {
    // Left and right come from the column and top and bottom from the row, so the texts line up
    // with the columns in every row.
    RECT cell =
        info->nColumns > 0 ? RECT{info->rcColumn[i].left, rcItem.top, info->rcColumn[i].right, rcItem.bottom} : rcItem;
    RECT rc{cell.left + pad.left, cell.top + pad.top, cell.right - pad.right, cell.bottom - pad.bottom};
    const CDuiString& text = m_aTexts[static_cast<size_t>(i)];
    // The draw call has to stay on the left of the &&. With !cut first, the columns after the
    // first cut one would no longer be drawn.
    if (CRenderEngine::DrawTextW(hDC, m_pManager, rc, text, color, info->nFont, DT_SINGLELINE | info->uTextStyle) &&
        !cut)
      cut = &text;
  }
  SetCutText(cut != nullptr, cut ? *cut : CDuiString());
}

// ---- CListContainerElementUI ----

LPCTSTR CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }
UINT CListContainerElementUI::GetControlFlags() const { return UIFLAG_WANTRETURN; }

LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
  // This class does not derive from CListElementUI, so it offers the row interface itself and
  // repeats the selection logic; a change to one should be matched in the other.
  if (std::wcscmp(pstrName, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
  if (std::wcscmp(pstrName, L"ListContainerElement") == 0) return static_cast<CListContainerElementUI*>(this);
  return CHorizontalLayoutUI::GetInterface(pstrName);
}

int CListContainerElementUI::GetIndex() const { return m_iIndex; }
void CListContainerElementUI::SetIndex(int iIndex) { m_iIndex = iIndex; }
IListOwnerUI* CListContainerElementUI::GetOwner() { return m_pOwner; }
void CListContainerElementUI::SetOwner(CControlUI* pOwner) {
  m_pOwner = pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(L"IListOwner")) : nullptr;
}

void CListContainerElementUI::SetVisible(bool bVisible) {
  CContainerUI::SetVisible(bVisible);
  if (!IsVisible() && m_bSelected) {
    // As in CListElementUI, the flag goes first so the list's own clearing finds this row already
    // deselected.
    m_bSelected = false;
    if (m_pOwner) m_pOwner->SelectItem(-1);
  }
}

void CListContainerElementUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}

bool CListContainerElementUI::IsSelected() const { return m_bSelected; }

bool CListContainerElementUI::Select(bool bSelect, bool bTriggerEvent) {
  if (!IsEnabled()) return false;
  if (bSelect == m_bSelected) return true;
  m_bSelected = bSelect;
  // The flag is already set, so the list's call back into Select returns true at once.
  if (bSelect && m_pOwner) m_pOwner->SelectItem(m_iIndex, false, bTriggerEvent);
  Invalidate();
  return true;
}

bool CListContainerElementUI::SelectMulti(bool bSelect) {
  if (!IsEnabled()) return false;
  if (bSelect == m_bSelected) return true;
  m_bSelected = bSelect;
  Invalidate();
  return true;
}

bool CListContainerElementUI::IsExpanded() const { return false; }
bool CListContainerElementUI::Expand(bool) { return false; }
void CListContainerElementUI::Invalidate() { CControlUI::Invalidate(); }

bool CListContainerElementUI::Activate() {
  if (!CContainerUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

// A row selects on the press (not the release, unlike a button), sending
// "itemclick" first so a handler sees the row before the selection moves; rows
// pass keys and the wheel to the list, which scrolls and moves the selection.
void CListContainerElementUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pOwner) {
      m_pOwner->DoEvent(event);
    } else {
      CContainerUI::DoEvent(event);
    }
    return;
  }
  if (TrackRowHover(*this, m_uButtonState, event)) return;
  switch (event.Type) {
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        Activate();
        Invalidate();
      }
      return;
    case UIEVENT_KEYDOWN:
      // If keyboard use is off or the row is disabled, Return goes to the owner like any other
      // key.
      if (IsKeyboardEnabled() && IsEnabled() && event.chKey == VK_RETURN) {
        Activate();
        Invalidate();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
        Select();
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
      return;
    case UIEVENT_TIMER:
      // Timer events are reported in the row's name with their parameters unchanged, and do not go
      // on to the list.
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
      return;
    case UIEVENT_CONTEXTMENU:
      // Taken here just when the row uses context menus and has a manager; otherwise the list gets
      // the event.
      if (IsContextMenuUsed() && m_pManager) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
        return;
      }
      break;
  }
  if (m_pOwner) {
    m_pOwner->DoEvent(event);
  } else {
    CControlUI::DoEvent(event);
  }
}

void CListContainerElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"selected")) Select(ParseBool(pstrValue));
  else CHorizontalLayoutUI::SetAttribute(pstrName, pstrValue);
}

bool CListContainerElementUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  // Painted before the base call, so the child controls appear on top of the row background.
  DrawItemBk(hDC, m_rcItem);
  return CHorizontalLayoutUI::DoPaint(hDC, rcPaint, pStopControl);
}

// The child controls show the row's content, so there is no row text to draw.
void CListContainerElementUI::DrawItemText(HDC, const RECT&) {}

// Uses the same helper as CListElementUI, so both kinds of row look alike within one list; the
// index decides the alternate shade.
void CListContainerElementUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  DrawListItemBk(hDC, m_pManager, rcItem, m_rcPaint, m_pOwner ? m_pOwner->GetListInfo() : nullptr, m_iIndex,
                 m_bSelected, m_uButtonState, IsEnabled());
}

}  // namespace DuiLib
