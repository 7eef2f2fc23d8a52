// The horizontal, vertical and tab layouts.
#include <algorithm>
#include <cwchar>

#include "dui/UIContainer.h"
#include "dui/UILabel.h"
#include "dui/UIManager.h"
#include "dui/UIScrollBar.h"

namespace DuiLib {
namespace {

// If the limits contradict each other the lower one wins: Clamp(20, 10, 3) gives 10.
LONG Clamp(LONG v, LONG lo, LONG hi) { return std::max(lo, std::min(v, std::max(lo, hi))); }

// Lays children out along one axis: fixed sizes first, the rest of the room
// shared by the children without a size (the last one takes the round-off).
void LayoutBox(const std::vector<CControlUI*>& items, RECT rc, bool vertical, int childPadding, UINT align, UINT valign,
               CScrollBarUI* vbar, CScrollBarUI* hbar, int* needed) {
  // These helpers let one algorithm serve both directions: "main" is the axis the children are
  // lined up on, "cross" the other. A first pass adds up the sizes, a second one places the
  // children.
  auto MainMin = [&](CControlUI* c) { return vertical ? c->GetMinHeight() : c->GetMinWidth(); };
  auto MainMax = [&](CControlUI* c) { return vertical ? c->GetMaxHeight() : c->GetMaxWidth(); };
  auto CrossMin = [&](CControlUI* c) { return vertical ? c->GetMinWidth() : c->GetMinHeight(); };
  auto CrossMax = [&](CControlUI* c) { return vertical ? c->GetMaxWidth() : c->GetMaxHeight(); };
  auto CrossFixed = [&](CControlUI* c) { return vertical ? c->GetFixedWidth() : c->GetFixedHeight(); };
  auto MainOf = [&](SIZE s) { return vertical ? s.cy : s.cx; };
  auto PadBefore = [&](const RECT& p) { return vertical ? p.top : p.left; };
  auto PadAfter = [&](const RECT& p) { return vertical ? p.bottom : p.right; };
  auto CrossPadBefore = [&](const RECT& p) { return vertical ? p.left : p.top; };
  auto CrossPadAfter = [&](const RECT& p) { return vertical ? p.right : p.bottom; };

  SIZE avail{rc.right - rc.left, rc.bottom - rc.top};
  LONG mainAvail = vertical ? avail.cy : avail.cx;
  LONG crossAvail = vertical ? avail.cx : avail.cy;
  int adjustables = 0;
  LONG fixed = 0;
  int count = 0;
  for (CControlUI* c : items) {
    if (!c->IsVisible() || c->IsFloat()) continue;
    LONG m = MainOf(c->EstimateSize(avail));
    // A size of 0 marks a stretching child. It adds just its padding to the fixed sum, while the
    // others count with their limited size.
    if (m == 0) {
      ++adjustables;
    } else {
      m = Clamp(m, MainMin(c), MainMax(c));
    }
    RECT pad = c->GetPadding();
    fixed += m + PadBefore(pad) + PadAfter(pad);
    ++count;
  }
  // Gaps lie between children, so three children have two.
  if (count > 1) fixed += (count - 1) * childPadding;

  // Each stretching child's share, rounded down, and never below 0 when the fixed parts already
  // overflow the room.
  LONG expand = adjustables > 0 ? std::max<LONG>(0, (mainAvail - fixed) / adjustables) : 0;
  LONG pos = vertical ? rc.top : rc.left;
  LONG cross0 = vertical ? rc.left : rc.top;
  // Scrolling moves the children back by the bar's position; a hidden bar has no influence.
  if (vertical && vbar && vbar->IsVisible()) pos -= vbar->GetScrollPos();
  if (!vertical && hbar && hbar->IsVisible()) pos -= hbar->GetScrollPos();
  if (vertical && hbar && hbar->IsVisible()) cross0 -= hbar->GetScrollPos();
  if (!vertical && vbar && vbar->IsVisible()) cross0 -= vbar->GetScrollPos();
  // With nothing to stretch the children can be aligned along the main axis.
  if (adjustables == 0 && fixed < mainAvail) {
    // The alignment is compared as a whole value, so it must be exactly one DT_ flag and not a
    // combination.
    UINT a = vertical ? valign : align;
    if (a == (vertical ? UINT(DT_VCENTER) : UINT(DT_CENTER))) pos += (mainAvail - fixed) / 2;
    if (a == (vertical ? UINT(DT_BOTTOM) : UINT(DT_RIGHT))) pos += mainAvail - fixed;
  }

  LONG remaining = mainAvail;
  // Room the children after the current one still need (sizes and gaps), so
  // the last stretching child fills the container exactly.
  LONG fixedRemaining = fixed;
  int adjusted = 0;
  int placed = 0;
  LONG total = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    CControlUI* c = items[i];
    // Must skip the same children as the first pass, or the counters for the last stretching child
    // and the gaps would not match.
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) continue;
    RECT pad = c->GetPadding();
    remaining -= PadBefore(pad);
    SIZE room = vertical ? SIZE{avail.cx, remaining} : SIZE{remaining, avail.cy};
    LONG m = MainOf(c->EstimateSize(room));
    if (m == 0) {
      ++adjusted;
      m = expand;
      // The last stretching child takes what is left over. For room 100 and three unsized children
      // without gaps or padding, the share is 33, and the third gets 100 - 66 = 34.
      if (adjusted == adjustables) m = std::max<LONG>(0, remaining - PadAfter(pad) - fixedRemaining);
      m = Clamp(m, MainMin(c), MainMax(c));
    } else {
      m = Clamp(m, MainMin(c), MainMax(c));
      fixedRemaining -= m + PadBefore(pad) + PadAfter(pad);
    }
    LONG x = CrossFixed(c);
    LONG crossRoom = crossAvail - CrossPadBefore(pad) - CrossPadAfter(pad);
    // Without a fixed cross size the child fills the cross room; its minimum and maximum still
    // apply afterwards.
    if (x == 0) x = crossRoom;
    if (x < 0) x = 0;
    x = Clamp(x, CrossMin(c), CrossMax(c));
    LONG crossPos = cross0 + CrossPadBefore(pad);
    UINT ca = vertical ? align : valign;
    if (ca == (vertical ? UINT(DT_CENTER) : UINT(DT_VCENTER))) crossPos += (crossRoom - x) / 2;
    if (ca == (vertical ? UINT(DT_RIGHT) : UINT(DT_BOTTOM))) crossPos += crossRoom - x;
    LONG start = pos + PadBefore(pad);
    RECT child =
        vertical ? RECT{crossPos, start, crossPos + x, start + m} : RECT{start, crossPos, start + m, crossPos + x};
    c->SetPos(child, false);
    // No gap follows the last child, so none is taken off for it.
    if (++placed < count) fixedRemaining -= childPadding;
    pos += m + childPadding + PadBefore(pad) + PadAfter(pad);
    total += m + PadBefore(pad) + PadAfter(pad);
    remaining -= m + childPadding + PadAfter(pad);
  }
  if (count > 1) total += (count - 1) * childPadding;
  *needed = total;
}

}  // namespace

LPCTSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"VerticalLayout") == 0) return static_cast<CVerticalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

// A layout asks for neither a tab stop nor cursor events.
UINT CVerticalLayoutUI::GetControlFlags() const { return 0; }

// Lays out the children first and the floating ones apart from them, then gives ProcessScrollBar
// the height that was needed. The children are thus placed with the scroll position from before
// that call.
void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  rc = ContentRect(m_rcItem);
  int needed = 0;
  LayoutBox(m_items, rc, true, GetChildPadding(), m_iChildAlign, m_iChildVAlign, m_pVerticalScrollBar,
            m_pHorizontalScrollBar, &needed);
  for (int i = 0; i < GetCount(); ++i) SetFloatPos(i);
  ProcessScrollBar(rc, 0, needed);
}

LPCTSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"HorizontalLayout") == 0) return static_cast<CHorizontalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

UINT CHorizontalLayoutUI::GetControlFlags() const { return 0; }

// The same steps as the vertical layout along the other axis; the needed size is passed as a
// width.
void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  rc = ContentRect(m_rcItem);
  int needed = 0;
  LayoutBox(m_items, rc, false, GetChildPadding(), m_iChildAlign, m_iChildVAlign, m_pVerticalScrollBar,
            m_pHorizontalScrollBar, &needed);
  for (int i = 0; i < GetCount(); ++i) SetFloatPos(i);
  ProcessScrollBar(rc, needed, 0);
}

LPCTSTR CTabLayoutUI::GetClass() const { return L"TabLayoutUI"; }

LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"TabLayout") == 0) return static_cast<CTabLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

// The first visible page added becomes the current one; pages added after it are hidden, so one
// page shows at a time.
bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CContainerUI::AddAt(pControl, iIndex)) return false;
  if (m_iCurSel == -1 && pControl->IsVisible()) {
    m_iCurSel = GetItemIndex(pControl);
  } else {
    // A page inserted at or before the current one pushes it back by one: with page 1 current, an
    // insert at 0 makes it 2.
    if (m_iCurSel >= iIndex && m_iCurSel != -1 && GetItemIndex(pControl) <= m_iCurSel) ++m_iCurSel;
    pControl->SetVisible(false);
  }
  return true;
}

// The index is read before the removal, as the control can no longer be found afterwards.
bool CTabLayoutUI::Remove(CControlUI* pControl) {
  int index = GetItemIndex(pControl);
  if (index < 0) return false;
  if (!CContainerUI::Remove(pControl)) return false;
  if (m_iCurSel == index) {
    // Without this reset, SelectItem would see the same index and return before showing the page
    // that moved up. Removing the current page 1 of three selects the new page 1; removing the
    // last selects the one before it. No event is sent.
    m_iCurSel = -1;
    if (GetCount() > 0) SelectItem(std::min(index, GetCount() - 1), false);
  } else if (m_iCurSel > index) {
    // A page before the current one went away, so the same page now has an index one lower.
    --m_iCurSel;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

int CTabLayoutUI::GetCurSel() const { return m_iCurSel; }

// Shows one page and hides the others. Returns false for an index out of range and true, without
// an event, when the page is already current.
bool CTabLayoutUI::SelectItem(int iIndex, bool bTriggerEvent) {
  if (iIndex < 0 || iIndex >= GetCount()) return false;
  if (iIndex == m_iCurSel) return true;
  int old = m_iCurSel;
  m_iCurSel = iIndex;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (i == iIndex) {
      c->SetVisible(true);
    } else {
      // A page that goes away must not keep the focus.
      CControlUI* focus = m_pManager ? m_pManager->GetFocus() : nullptr;
      // Walks up from the focused control, so focus deep inside the page is found as well. It is
      // cleared before the page is hidden.
      for (CControlUI* p = focus; p; p = p->GetParent()) {
        if (p == c) {
          m_pManager->SetFocus(nullptr);
          break;
        }
      }
      c->SetVisible(false);
    }
  }
  NeedParentUpdate();
  // Sends the new index first and the previous one second; the latter is -1 when no page was
  // current.
  if (m_pManager && bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_TABSELECT, m_iCurSel, old);
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl, bool bTriggerEvent) {
  int index = GetItemIndex(pControl);
  return index >= 0 && SelectItem(index, bTriggerEvent);
}

// Gives just the current page the content area less its padding. A visible floating page is
// positioned by SetFloatPos instead.
void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  rc = ContentRect(m_rcItem);
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    if (i != m_iCurSel) continue;
    RECT pad = c->GetPadding();
    RECT child{rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
    c->SetPos(child, false);
  }
}

void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"selectedid")) {
    // Has an effect only when the page already exists, since SelectItem refuses an index beyond
    // the current count.
    SelectItem(ParseInt(pstrValue), false);
  } else {
    CContainerUI::SetAttribute(pstrName, pstrValue);
  }
}

}  // namespace DuiLib
