/*
 * Shows one chosen row as a closed box and, when activated, a drop list drawn over the window. The
 * rows are child items laid out and painted only as part of that list, so painting, hit tests and
 * SetPos bypass the container's handling. Activate opens or closes the list; while it is open,
 * DoEvent hands mouse events to DropListEvent. DropRect and m_iDropScroll together fix the rows'
 * places, so a change of scroll must be followed by LayoutDropList. Choices end in SelectItem,
 * which keeps m_iCurSel and sends the notification.
 */
#include "dui/UICombo.h"

#include <algorithm>
#include <cwchar>

#include "dui/UIManager.h"
#include "dui/UIRender.h"

namespace DuiLib {

CComboUI::CComboUI() {
  m_ListInfo.uTextStyle = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
  m_ListInfo.rcTextPadding = RECT{4, 0, 4, 0};
}

CComboUI::~CComboUI() {
  // The manager was given this combo's pointer when the list opened; it is withdrawn so that none
  // outlives the object.
  if (m_pManager && m_pManager->GetPopupControl() == this) m_pManager->SetPopupControl(nullptr);
  if (m_pManager) m_pManager->RemovePostPaint(this);
}

LPCTSTR CComboUI::GetClass() const { return L"ComboUI"; }

LPVOID CComboUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"Combo") == 0) return static_cast<CComboUI*>(this);
  // Cast to the base before it becomes an untyped pointer, since the base may lie at another
  // address; the caller must cast back to that same type.
  if (std::wcscmp(pstrName, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

UINT CComboUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0; }

void CComboUI::DoInit() {}

CDuiString CComboUI::GetText() const {
  CControlUI* item = GetItemAt(m_iCurSel);
  return item ? item->GetText() : CDuiString();
}

void CComboUI::SetEnabled(bool bEnable) {
  CContainerUI::SetEnabled(bEnable);
  // The resulting state counts, not bEnable; a combo that ends up disabled forgets any press or
  // hover and closes its list.
  if (!IsEnabled()) {
    m_uButtonState = 0;
    CloseDropList();
  }
}

CDuiString CComboUI::GetDropBoxAttributeList() { return m_sDropBoxAttributes; }
void CComboUI::SetDropBoxAttributeList(LPCTSTR pstrList) { m_sDropBoxAttributes = pstrList; }
SIZE CComboUI::GetDropBoxSize() const { return m_szDropBox; }
void CComboUI::SetDropBoxSize(SIZE szDropBox) { m_szDropBox = szDropBox; }

int CComboUI::GetCurSel() const { return m_iCurSel; }

// Asking for the row already chosen succeeds without any event. Otherwise the old row is let go
// before the new one is checked, so a negative, absent or disabled index leaves nothing chosen and
// returns false.
bool CComboUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
  if (iIndex == m_iCurSel) return true;
  int old = m_iCurSel;
  if (IListItemUI* item =
          GetItemAt(m_iCurSel) ? static_cast<IListItemUI*>(GetItemAt(m_iCurSel)->GetInterface(L"ListItem")) : nullptr) {
    item->Select(false, bTriggerEvent);
  }
  m_iCurSel = -1;
  Invalidate();
  if (iIndex < 0) return false;
  CControlUI* c = GetItemAt(iIndex);
  auto* item = c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr;
  if (!item || !c->IsEnabled()) return false;
  m_iCurSel = iIndex;
  item->Select(true, bTriggerEvent);
  if (bTakeFocus) SetFocus();
  // Carries the new index and the previous one, which is -1 when nothing was chosen; m_iCurSel is
  // already updated when this is sent.
  if (m_pManager && bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
  return true;
}

bool CComboUI::SelectMultiItem(int iIndex, bool bTakeFocus) { return SelectItem(iIndex, bTakeFocus); }

bool CComboUI::UnSelectItem(int iIndex, bool) {
  if (iIndex != m_iCurSel) return false;
  SelectItem(-1, false, false);
  return true;
}

void CComboUI::Reindex(int iFrom) {
  // Rows are told their own index, so those from the first shifted one to the end need their new
  // place; a negative start counts as 0.
  for (int i = std::max(iFrom, 0); i < GetCount(); ++i) {
    if (auto* item = static_cast<IListItemUI*>(GetItemAt(i)->GetInterface(L"ListItem"))) item->SetIndex(i);
  }
}

bool CComboUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  int old = GetItemIndex(pControl);
  if (!CContainerUI::SetItemIndex(pControl, iIndex)) return false;
  // Moving row 5 to 2 or row 2 to 5 shifts nothing before row 2, so renumbering starts at the
  // lower position.
  Reindex(std::min(old, iIndex));
  return true;
}

bool CComboUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CContainerUI::AddAt(pControl, iIndex)) return false;
  if (auto* item = static_cast<IListItemUI*>(pControl->GetInterface(L"ListItem"))) {
    item->SetOwner(this);
    item->SetIndex(iIndex);
  }
  Reindex(iIndex);
  // The choice follows its row: with row 3 chosen, an insertion at 3 or before makes it 4.
  if (m_iCurSel >= iIndex) ++m_iCurSel;
  return true;
}

bool CComboUI::Remove(CControlUI* pControl) {
  int index = GetItemIndex(pControl);
  return index >= 0 && RemoveAt(index);
}

bool CComboUI::RemoveAt(int iIndex) {
  if (!CContainerUI::RemoveAt(iIndex)) return false;
  Reindex(iIndex);
  // Removing the chosen row leaves nothing chosen, with no notification sent here; with row 3
  // chosen, removing row 1 makes it 2.
  if (m_iCurSel == iIndex) m_iCurSel = -1;
  else if (m_iCurSel > iIndex) --m_iCurSel;
  return true;
}

void CComboUI::RemoveAll() {
  // Reset before the rows go, so neither index refers to a removed row.
  m_iCurSel = -1;
  m_iHotItem = -1;
  CContainerUI::RemoveAll();
}

CControlUI* CComboUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  // A scrolled list leaves rows laid out above and below its box, over other
  // controls and over the combo itself.
  if (uFlags & UIFIND_HITTEST) return CControlUI::FindControl(Proc, pData, uFlags);
  return CContainerUI::FindControl(Proc, pData, uFlags);
}

// Works as a switch: a call while the list is open closes it. False means that the base refused or
// no manager is set.
bool CComboUI::Activate() {
  if (!CControlUI::Activate() || !m_pManager) return false;
  if (m_bDropped) {
    CloseDropList();
    return true;
  }
  m_bDropped = true;
  m_iDropScroll = 0;
  m_iHotItem = m_iCurSel;
  // The list opens with the chosen row in view, at its bottom when it lies below.
  if (m_iCurSel >= 0 && m_iCurSel < GetCount() && GetItemAt(m_iCurSel)->IsVisible()) {
    // Rows without a fixed height count as 24 scaled units, as in DropRect and LayoutDropList.
    // With rows of 24, a view of 120 and row 7 chosen, top is 168 and bottom 192, so the list
    // opens scrolled by 72.
    const RECT drop = DropRect();
    const int view = drop.bottom - drop.top - 2;
    int top = 0;
    for (int i = 0; i < m_iCurSel; ++i) {
      CControlUI* c = GetItemAt(i);
      if (c->IsVisible()) top += c->GetFixedHeight() ? c->GetFixedHeight() : Scale(24);
    }
    CControlUI* chosen = GetItemAt(m_iCurSel);
    const int bottom = top + (chosen->GetFixedHeight() ? chosen->GetFixedHeight() : Scale(24));
    if (bottom > view) m_iDropScroll = bottom - view;
  }
  LayoutDropList();
  m_pManager->AddPostPaint(this);
  m_pManager->SetPopupControl(this);
  RECT drop = DropRect();
  m_pManager->Invalidate(drop);
  m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  return true;
}

void CComboUI::CloseDropList() {
  // Closing a closed list does nothing, so focus loss, disabling and outside presses need not
  // check first.
  if (!m_bDropped) return;
  m_bDropped = false;
  m_iThumbGrab = -1;
  if (m_pManager) {
    RECT drop = DropRect();
    m_pManager->RemovePostPaint(this);
    if (m_pManager->GetPopupControl() == this) m_pManager->SetPopupControl(nullptr);
    m_pManager->Invalidate(drop);
  }
  Invalidate();
}

// A width of 0 in m_szDropBox means the combo's own width, a height of 0 no limit. The 2 added
// pixels hold the border: ten rows of 24 with a limit of 120 give 122, three rows give 74.
RECT CComboUI::DropRect() const {
  SIZE box = Scale(m_szDropBox);
  int width = box.cx > 0 ? box.cx : m_rcItem.right - m_rcItem.left;
  int content = 0;
  for (CControlUI* c : m_items) {
    if (c->IsVisible()) content += c->GetFixedHeight() ? c->GetFixedHeight() : Scale(24);
  }
  int height = std::min<int>(content, box.cy > 0 ? box.cy : content) + 2;
  RECT rc{m_rcItem.left, m_rcItem.bottom, m_rcItem.left + width, m_rcItem.bottom + height};
  // Open upward when the window has no room below.
  if (m_pManager && rc.bottom > m_pManager->GetClientSize().cy && m_rcItem.top - height >= 0) {
    rc.top = m_rcItem.top - height;
    rc.bottom = m_rcItem.top;
  }
  return rc;
}

// The full height of the visible rows, without the limit that DropRect applies; both must count
// rows alike, or the scroll range would not match the layout.
int CComboUI::DropContentHeight() const {
  int content = 0;
  for (CControlUI* c : m_items) {
    if (c->IsVisible()) content += c->GetFixedHeight() ? c->GetFixedHeight() : Scale(24);
  }
  return content;
}

int CComboUI::DropViewHeight() const {
  const RECT drop = DropRect();
  return drop.bottom - drop.top - 2;
}

// An empty rectangle means that all rows fit; layout, hit test and painting take it as no scroll
// bar.
RECT CComboUI::DropRailRect() const {
  const RECT drop = DropRect();
  if (DropContentHeight() <= DropViewHeight()) return RECT{0, 0, 0, 0};
  return RECT{drop.right - 1 - Scale(8), drop.top + 1, drop.right - 1, drop.bottom - 1};
}

RECT CComboUI::DropThumbRect() const {
  RECT rail = DropRailRect();
  if (IsRectEmpty(&rail)) return rail;
  const int content = DropContentHeight(), view = DropViewHeight();
  const int railH = rail.bottom - rail.top;
  // Sized by the visible share, but at least 16 scaled units so that it can still be grabbed. With
  // content 240, view 120 and a rail of 120, the thumb is 60 high, and a scroll of 60 puts it 30
  // down.
  const int thumbH = std::max<int>(Scale(16), railH * view / content);
  const int top = rail.top + (railH - thumbH) * m_iDropScroll / std::max(1, content - view);
  return RECT{rail.left + Scale(2), top, rail.right - Scale(2), top + thumbH};
}

void CComboUI::ScrollDropTo(int pos) {
  pos = std::clamp(pos, 0, std::max(0, DropContentHeight() - DropViewHeight()));
  if (pos == m_iDropScroll) return;
  m_iDropScroll = pos;
  LayoutDropList();
  RECT drop = DropRect();
  if (m_pManager) m_pManager->Invalidate(drop);
}

void CComboUI::LayoutDropList() {
  RECT drop = DropRect();
  RECT rail = DropRailRect();
  // Rows leave the scroll bar its room.
  const int right = IsRectEmpty(&rail) ? drop.right - 1 : rail.left;
  // Scrolling moves the rows themselves, some of them out of the box, so painting and picking must
  // test against the box as well.
  int y = drop.top + 1 - m_iDropScroll;
  for (CControlUI* c : m_items) {
    if (!c->IsVisible()) continue;
    int h = c->GetFixedHeight() ? c->GetFixedHeight() : Scale(24);
    // Rows are placed without a redraw of their own; Activate and ScrollDropTo invalidate the
    // whole box.
    c->SetPos(RECT{drop.left + 1, y, right, y + h}, false);
    y += h;
  }
}

void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The items are laid out only in the drop list.
  CControlUI::SetPos(rc, bNeedInvalidate);
  if (m_bDropped) LayoutDropList();
}

// Handles the mouse for the open list: a press on the bar scrolls, a press outside closes, and a
// row is chosen on release, not on press.
void CComboUI::DropListEvent(TEventUI& event) {
  RECT drop = DropRect();
  bool inside = PtInRect(&drop, event.ptMouse);
  RECT rail = DropRailRect();
  const bool onBar = PtInRect(&rail, event.ptMouse);
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
    case UIEVENT_RBUTTONDOWN:
      if (onBar && event.Type != UIEVENT_RBUTTONDOWN) {
        // The thumb follows the pointer; a press beside it moves a page.
        const RECT thumb = DropThumbRect();
        if (event.ptMouse.y >= thumb.top && event.ptMouse.y < thumb.bottom) {
          // The distance from the thumb's top is kept, so the thumb does not jump under the
          // pointer.
          m_iThumbGrab = event.ptMouse.y - thumb.top;
        } else {
          const int page = DropViewHeight();
          ScrollDropTo(m_iDropScroll + (event.ptMouse.y < thumb.top ? -page : page));
        }
        return;
      }
      if (!inside) {
        // A press outside closes the list; one on the combo must not reopen it.
        CloseDropList();
        if (PtInRect(&m_rcItem, event.ptMouse)) m_uButtonState |= UISTATE_CAPTURED;
      }
      return;
    case UIEVENT_BUTTONUP:
      // The press that opened the list is still captured; its release ends here and does not
      // choose a row.
      if (m_uButtonState & UISTATE_CAPTURED) {
        m_uButtonState &= ~UISTATE_CAPTURED;
        return;
      }
      // Ending a drag chooses nothing, even when the pointer has left the bar and is over a row.
      if (m_iThumbGrab >= 0 || onBar) {
        m_iThumbGrab = -1;
        return;
      }
      if (inside) {
        for (int i = 0; i < GetCount(); ++i) {
          CControlUI* c = GetItemAt(i);
          if (c->IsVisible() && PtInRect(&c->GetPos(), event.ptMouse)) {
            // Closed first, so the selection event is sent with the list already shut.
            CloseDropList();
            SelectItem(i, false, true);
            return;
          }
        }
      }
      return;
    case UIEVENT_MOUSEMOVE: {
      if (m_iThumbGrab >= 0) {
        const RECT thumb = DropThumbRect();
        const int travel = (rail.bottom - rail.top) - (thumb.bottom - thumb.top);
        const int range = DropContentHeight() - DropViewHeight();
        // The reverse of DropThumbRect: with a travel of 60 and a range of 120, 10 pixels of
        // pointer move the rows by 20. A thumb that fills the rail has no travel to divide by.
        if (travel > 0) ScrollDropTo((event.ptMouse.y - m_iThumbGrab - rail.top) * range / travel);
        return;
      }
      int hot = -1;
      for (int i = 0; inside && i < GetCount(); ++i) {
        if (GetItemAt(i)->IsVisible() && PtInRect(&GetItemAt(i)->GetPos(), event.ptMouse)) hot = i;
      }
      if (hot != m_iHotItem) {
        m_iHotItem = hot;
        if (m_pManager) m_pManager->Invalidate(drop);
      }
      return;
    }
    case UIEVENT_SCROLLWHEEL: {
      int step = Scale(24);
      ScrollDropTo(m_iDropScroll + (LOWORD(event.wParam) == SB_LINEUP ? -step : step));
      return;
    }
  }
}

void CComboUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) {
      m_pParent->DoEvent(event);
    } else {
      CContainerUI::DoEvent(event);
    }
    return;
  }
  // Enter and leave stay with the code below, so the combo's hover state is kept up while the list
  // is open.
  if (m_bDropped && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND &&
      event.Type != UIEVENT_MOUSEENTER && event.Type != UIEVENT_MOUSELEAVE) {
    DropListEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      if (event.Type == UIEVENT_KILLFOCUS) CloseDropList();
      Invalidate();
      return;
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        Activate();
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
      }
      return;
    case UIEVENT_BUTTONUP:
      m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
      Invalidate();
      return;
    case UIEVENT_MOUSEMOVE:
      return;
    case UIEVENT_KEYDOWN:
      switch (event.chKey) {
        case VK_F4:
          Activate();
          return;
        case VK_UP:
          SelectItem(FindSelectable(m_iCurSel - 1, false));
          return;
        case VK_DOWN:
          SelectItem(FindSelectable(m_iCurSel + 1, true));
          return;
        case VK_PRIOR:
          SelectItem(FindSelectable(m_iCurSel - 1, false));
          return;
        case VK_NEXT:
          SelectItem(FindSelectable(m_iCurSel + 1, true));
          return;
        case VK_HOME:
          SelectItem(FindSelectable(0, false));
          return;
        case VK_END:
          SelectItem(FindSelectable(GetCount() - 1, true));
          return;
      }
      break;
    case UIEVENT_SCROLLWHEEL: {
      bool down = LOWORD(event.wParam) == SB_LINEDOWN;
      // Reached only with the list closed, since an open one takes the wheel for scrolling; here
      // the wheel changes the choice itself.
      SelectItem(FindSelectable(m_iCurSel + (down ? 1 : -1), down));
      return;
    }
    case UIEVENT_CONTEXTMENU:
      return;
    case UIEVENT_MOUSEENTER:
      if (PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if (m_uButtonState & UISTATE_HOT) {
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
  }
  CControlUI::DoEvent(event);
}

RECT CComboUI::GetTextPadding() const { return Scale(m_rcTextPadding); }
void CComboUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}

#define COMBO_IMAGE(Name, member)                        \
  LPCTSTR CComboUI::Get##Name() const { return member; } \
  void CComboUI::Set##Name(LPCTSTR p) {                  \
    member = p;                                          \
    Invalidate();                                        \
  }
COMBO_IMAGE(NormalImage, m_sNormalImage)
COMBO_IMAGE(HotImage, m_sHotImage)
COMBO_IMAGE(PushedImage, m_sPushedImage)
COMBO_IMAGE(FocusedImage, m_sFocusedImage)
COMBO_IMAGE(DisabledImage, m_sDisabledImage)
#undef COMBO_IMAGE

TListInfoUI* CComboUI::GetListInfo() { return &m_ListInfo; }

// The combo's own names come first, then those of the list settings, then the container's. The
// drop list colours are stored without asking for a redraw, so they show at the next paint.
void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"textpadding")) SetTextPadding(ParseRect(pstrValue));
  else if (IsName(pstrName, L"normalimage")) SetNormalImage(pstrValue);
  else if (IsName(pstrName, L"hotimage")) SetHotImage(pstrValue);
  else if (IsName(pstrName, L"pushedimage")) SetPushedImage(pstrValue);
  else if (IsName(pstrName, L"focusedimage")) SetFocusedImage(pstrValue);
  else if (IsName(pstrName, L"disabledimage")) SetDisabledImage(pstrValue);
  else if (IsName(pstrName, L"dropbox")) SetDropBoxAttributeList(pstrValue);
  else if (IsName(pstrName, L"dropboxsize")) SetDropBoxSize(ParseSize(pstrValue));
  else if (IsName(pstrName, L"dropbkcolor")) m_dwDropBkColor = ParseColor(pstrValue);
  else if (IsName(pstrName, L"dropbordercolor")) m_dwDropBorderColor = ParseColor(pstrValue);
  else if (IsName(pstrName, L"dropthumbcolor")) m_dwDropThumbColor = ParseColor(pstrValue);
  else if (IsName(pstrName, L"droprailcolor")) m_dwDropRailColor = ParseColor(pstrValue);
  else if (!SetListInfoAttribute(m_ListInfo, pstrName, pstrValue)) CContainerUI::SetAttribute(pstrName, pstrValue);
}

bool CComboUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  // The items are drawn by the drop list, not inside the combo.
  return CControlUI::DoPaint(hDC, rcPaint, pStopControl);
}

void CComboUI::PaintStatusImage(HDC hDC) {
  if (IsFocused()) m_uButtonState |= UISTATE_FOCUSED;
  else m_uButtonState &= ~UISTATE_FOCUSED;
  // A state without an image, or whose image is not drawn, falls through to the next: disabled,
  // pushed, hot, focused, normal. A combo both hot and focused with only a focused image shows
  // that one.
  if (!IsEnabled() && !m_sDisabledImage.IsEmpty() && DrawImage(hDC, m_sDisabledImage)) return;
  if ((m_uButtonState & UISTATE_PUSHED) && !m_sPushedImage.IsEmpty() && DrawImage(hDC, m_sPushedImage)) return;
  if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.IsEmpty() && DrawImage(hDC, m_sHotImage)) return;
  if ((m_uButtonState & UISTATE_FOCUSED) && !m_sFocusedImage.IsEmpty() && DrawImage(hDC, m_sFocusedImage)) return;
  if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

void CComboUI::PaintText(HDC hDC) {
  CControlUI* item = GetItemAt(m_iCurSel);
  if (!item || !m_pManager) {
    SetCutText(false, CDuiString());
    return;
  }
  RECT pad = GetTextPadding();
  RECT rc{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right, m_rcItem.bottom - pad.bottom};
  DWORD color = IsEnabled() ? m_ListInfo.dwTextColor : m_ListInfo.dwDisabledTextColor;
  const CDuiString text = item->GetText();
  SetCutText(CRenderEngine::DrawTextW(hDC, m_pManager, rc, text, color, m_ListInfo.nFont,
                                      DT_SINGLELINE | m_ListInfo.uTextStyle),
             text);
}

void CComboUI::DoPostPaint(HDC hDC, const RECT& rcPaint) {
  if (!m_bDropped) return;
  RECT drop = DropRect();
  RECT clip;
  if (!IntersectRect(&clip, &drop, &rcPaint)) return;
  // Painted from back to front: background, rows, scroll bar, and the border last so that nothing
  // covers it.
  CRenderEngine::DrawColor(hDC, drop, m_dwDropBkColor);
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible()) continue;
    RECT inner{drop.left + 1, drop.top + 1, drop.right - 1, drop.bottom - 1};
    RECT inItem, itemClip;
    // Cut to the inside of the border first, then to the repaint area, so half-scrolled rows stay
    // in the box.
    if (!IntersectRect(&inItem, &inner, &c->GetPos()) || !IntersectRect(&itemClip, &inItem, &clip)) continue;
    if (i == m_iHotItem && i != m_iCurSel) CRenderEngine::DrawColor(hDC, itemClip, m_ListInfo.dwHotBkColor);
    c->Paint(hDC, itemClip, nullptr);
  }
  RECT rail = DropRailRect();
  if (!IsRectEmpty(&rail)) {
    CRenderEngine::DrawColor(hDC, rail, m_dwDropRailColor);
    RECT thumb = DropThumbRect();
    CRenderEngine::DrawColor(hDC, thumb, m_dwDropThumbColor);
  }
  CRenderEngine::DrawRect(hDC, drop, 1, m_dwDropBorderColor);
}

}  // namespace DuiLib
