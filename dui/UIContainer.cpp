/*
 * Keeps an ordered list of child controls and carries layout, painting, events, searches and
 * scrolling from a parent control down to them. The order of m_items is also the stacking order:
 * painting runs forward through it, hit tests run backward. The two optional scroll bars are held
 * outside that list, so each walk over the children has to deal with them separately. ContentRect
 * gives layout, clipping, hit testing and paging the same area to work in. A scroll request goes
 * to the bars first, and only a position that really changed leads to a new SetPos and a
 * notification.
 */
#include "dui/UIContainer.h"

#include <cairo.h>

#include <algorithm>
#include <cwchar>

#include "dui/UIManager.h"
#include "dui/UIScrollBar.h"

namespace DuiLib {

CContainerUI::CContainerUI() = default;

// Virtual calls made from here resolve to this class, so RemoveAll runs in the version below even
// when a derived class overrides it.
CContainerUI::~CContainerUI() {
  // Children go with the container now, not after the current message.
  m_bDelayedDestroy = false;
  RemoveAll();
  // The bars are not in m_items, so RemoveAll does not reach them. They are deleted whatever
  // m_bAutoDestroy says.
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->Delete();
  if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->Delete();
}

LPCTSTR CContainerUI::GetClass() const { return L"ContainerUI"; }

// The result travels as an untyped pointer, so the cast to the named base has to happen here: with
// several bases the address can differ between them. A caller must cast the result back to exactly
// the type it asked for. Names are compared exactly, case included.
LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"IContainer") == 0) return static_cast<IContainerUI*>(this);
  if (std::wcscmp(pstrName, L"Container") == 0) return static_cast<CContainerUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

// An index outside the list gives nullptr, which RemoveAt and SetFloatPos rely on instead of
// checking the range themselves.
CControlUI* CContainerUI::GetItemAt(int iIndex) const {
  if (iIndex < 0 || iIndex >= GetCount()) return nullptr;
  return m_items[static_cast<size_t>(iIndex)];
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const {
  auto it = std::find(m_items.begin(), m_items.end(), pControl);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// iIndex is the child's position after the move, not a gap in the old order: with A B C D, moving
// A to 2 gives B C A D. The count itself is not a valid target, because erasing first leaves one
// item fewer. The child stays attached throughout, so nothing is deleted or initialised again.
bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  int from = GetItemIndex(pControl);
  if (from < 0 || iIndex < 0 || iIndex >= GetCount()) return false;
  m_items.erase(m_items.begin() + from);
  m_items.insert(m_items.begin() + iIndex, pControl);
  NeedUpdate();
  return true;
}

int CContainerUI::GetCount() const { return static_cast<int>(m_items.size()); }

bool CContainerUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

// An index equal to the count appends, which is how Add uses it. On false the control was not
// taken and remains the caller's. After success, m_bAutoDestroy decides whether the container
// deletes it on removal.
bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!pControl || iIndex < 0 || iIndex > GetCount()) return false;
  m_items.insert(m_items.begin() + iIndex, pControl);
  if (m_pManager) {
    m_pManager->InitControls(pControl, this);
  } else {
    // Without a manager the child only learns its parent. SetManager passes the manager down once
    // the container gets one itself.
    pControl->SetManager(nullptr, this, false);
  }
  // A hidden container takes the child without asking for a layout.
  if (IsVisible()) NeedUpdate();
  return true;
}

// Goes through RemoveAt so that the rules for deleting or releasing a child are kept in one place.
bool CContainerUI::Remove(CControlUI* pControl) {
  int index = GetItemIndex(pControl);
  if (index < 0) return false;
  return RemoveAt(index);
}

// A control removed while it handles its own event (a list row deleting itself
// from its click) must outlive that event: with delayed destroy the manager
// deletes it after the current message. Without auto-destroy the caller keeps
// the control, and only the manager's references to it are dropped.
bool CContainerUI::RemoveAt(int iIndex) {
  CControlUI* pControl = GetItemAt(iIndex);
  if (!pControl) return false;
  // The pointer leaves the list before the control is deleted, so nothing that runs during the
  // deletion can find it among the children.
  m_items.erase(m_items.begin() + iIndex);
  NeedUpdate();
  if (m_bAutoDestroy) {
    if (m_bDelayedDestroy && m_pManager) {
      m_pManager->AddDelayedCleanup(pControl);
    } else {
      pControl->Delete();
    }
  } else if (m_pManager) {
    m_pManager->ReapObjects(pControl);
  }
  return true;
}

void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> items;
  // Emptying m_items first means that code run by a child's deletion sees a container without
  // children, and cannot disturb the loop, which walks the local copy.
  items.swap(m_items);
  for (CControlUI* pControl : items) {
    if (m_bAutoDestroy) {
      if (m_bDelayedDestroy && m_pManager) {
        m_pManager->AddDelayedCleanup(pControl);
      } else {
        pControl->Delete();
      }
    } else if (m_pManager) {
      m_pManager->ReapObjects(pControl);
    }
  }
  NeedUpdate();
}

// Mouse events strictly between the two range markers go to the parent when this container ignores
// the mouse. Focus changes only set the flag and stop here. Scrolling comes next, and whatever is
// left reaches the base class.
void CContainerUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) {
      m_pParent->DoEvent(event);
    } else {
      CControlUI::DoEvent(event);
    }
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    return;
  }
  // The vertical bar has first claim on the wheel; the horizontal one gets it only when no
  // vertical bar is visible and enabled. Keys scroll vertically only. A key or wheel code not
  // listed falls through to the base class.
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() && m_pVerticalScrollBar->IsEnabled()) {
    if (event.Type == UIEVENT_KEYDOWN) {
      switch (event.chKey) {
        case VK_DOWN:
          LineDown();
          return;
        case VK_UP:
          LineUp();
          return;
        case VK_NEXT:
          PageDown();
          return;
        case VK_PRIOR:
          PageUp();
          return;
        case VK_HOME:
          HomeUp();
          return;
        case VK_END:
          EndDown();
          return;
      }
    } else if (event.Type == UIEVENT_SCROLLWHEEL) {
      switch (LOWORD(event.wParam)) {
        case SB_LINEUP:
          LineUp();
          return;
        case SB_LINEDOWN:
          LineDown();
          return;
      }
    }
  }
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() && m_pHorizontalScrollBar->IsEnabled() &&
      event.Type == UIEVENT_SCROLLWHEEL) {
    switch (LOWORD(event.wParam)) {
      case SB_LINEUP:
        LineLeft();
        return;
      case SB_LINEDOWN:
        LineRight();
        return;
    }
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  CControlUI::SetVisible(bVisible);
  // The children get IsVisible() rather than bVisible, so they follow the container's resulting
  // state and not just the flag set by this call.
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  if (m_items.empty()) return;
  // Children follow the container's own visibility.
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

// The bars have to be told here because they are not children. The children's own mouse flags are
// left alone; SetMouseChildEnabled is the switch that hides them from hit tests.
void CContainerUI::SetMouseEnabled(bool bEnable) {
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetMouseEnabled(bEnable);
  if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetMouseEnabled(bEnable);
  CControlUI::SetMouseEnabled(bEnable);
}

// The stored inset is unscaled and is scaled on each read, so the setter expects unscaled values.
// Passing the getter's result back would scale it twice. The child padding works the same way.
RECT CContainerUI::GetInset() const { return Scale(m_rcInset); }
void CContainerUI::SetInset(RECT rcInset) {
  m_rcInset = rcInset;
  NeedUpdate();
}
int CContainerUI::GetChildPadding() const { return Scale(m_iChildPadding); }
void CContainerUI::SetChildPadding(int iPadding) {
  m_iChildPadding = iPadding;
  NeedUpdate();
}
UINT CContainerUI::GetChildAlign() const { return m_iChildAlign; }
void CContainerUI::SetChildAlign(UINT iAlign) {
  m_iChildAlign = iAlign;
  NeedUpdate();
}
UINT CContainerUI::GetChildVAlign() const { return m_iChildVAlign; }
void CContainerUI::SetChildVAlign(UINT iVAlign) {
  m_iChildVAlign = iVAlign;
  NeedUpdate();
}
bool CContainerUI::IsAutoDestroy() const { return m_bAutoDestroy; }
// This flag and the delayed one are read when a child is removed, not when it is added, so a
// change also applies to children already in the list.
void CContainerUI::SetAutoDestroy(bool bAuto) { m_bAutoDestroy = bAuto; }
bool CContainerUI::IsDelayedDestroy() const { return m_bDelayedDestroy; }
void CContainerUI::SetDelayedDestroy(bool bDelayed) { m_bDelayedDestroy = bDelayed; }
bool CContainerUI::IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
void CContainerUI::SetMouseChildEnabled(bool bEnable) { m_bMouseChildEnabled = bEnable; }

// Looks from iIndex to the end of the list in the wanted direction, then back the other way from
// the neighbour of iIndex. With five children, 3 and forward, the order is 3, 4, 2, 1, 0. An index
// out of range is clamped first, so 9 starts at 4. The result is -1 when no child is a visible,
// enabled list item.
int CContainerUI::FindSelectable(int iIndex, bool bForward) const {
  if (GetCount() == 0) return -1;
  iIndex = std::clamp(iIndex, 0, GetCount() - 1);
  int step = bForward ? 1 : -1;
  for (int i = iIndex; i >= 0 && i < GetCount(); i += step) {
    CControlUI* c = GetItemAt(i);
    if (c->GetInterface(L"ListItem") && c->IsVisible() && c->IsEnabled()) return i;
  }
  for (int i = iIndex - step; i >= 0 && i < GetCount(); i -= step) {
    CControlUI* c = GetItemAt(i);
    if (c->GetInterface(L"ListItem") && c->IsVisible() && c->IsEnabled()) return i;
  }
  return -1;
}

// Takes off the scaled inset and the room of the visible bars. For 0,0,200,100 with an inset of 5
// on each side and a vertical bar 10 wide, the result is 5,5,185,95. The result depends on which
// bars show at that moment, so it has to be computed again after one appears or goes away.
RECT CContainerUI::ContentRect(RECT rc) const {
  RECT inset = GetInset();
  rc.left += inset.left;
  rc.top += inset.top;
  rc.right -= inset.right;
  rc.bottom -= inset.bottom;
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
    rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
  return rc;
}

RECT CContainerUI::GetClientPos() const { return ContentRect(m_rcItem); }

// The plain container stacks its children on the whole content rectangle (the
// tab layout shows one of them); the horizontal and vertical layouts
// (UILayout.cpp) share the space out instead.
void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The base call has to come first, since the content rectangle and the float positions below are
  // worked out from m_rcItem.
  CControlUI::SetPos(rc, bNeedInvalidate);
  if (m_items.empty()) return;
  rc = ContentRect(m_rcItem);
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    // A hidden child keeps the rectangle it had before.
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    RECT pad = c->GetPadding();
    SIZE sz{rc.right - rc.left - pad.left - pad.right, rc.bottom - rc.top - pad.top - pad.bottom};
    // std::clamp needs a lower limit no greater than the upper one, so the minimum wins when the
    // two conflict: a minimum of 50 and a maximum of 30 give 50. A child held to less than the
    // space stays at the top left: in 300 units with a padding of 10 on both sides, a maximum of
    // 200 places it from 10 to 210.
    sz.cx = std::clamp<LONG>(sz.cx, c->GetMinWidth(), std::max(c->GetMinWidth(), c->GetMaxWidth()));
    sz.cy = std::clamp<LONG>(sz.cy, c->GetMinHeight(), std::max(c->GetMinHeight(), c->GetMaxHeight()));
    RECT child{rc.left + pad.left, rc.top + pad.top, rc.left + pad.left + sz.cx, rc.top + pad.top + sz.cy};
    c->SetPos(child, false);
  }
}

// Shifts the rectangles by the same offset without a new layout. Hidden children are not shifted,
// so theirs are out of date until a layout places them again.
void CContainerUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  CControlUI::Move(szOffset, bNeedInvalidate);
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->Move(szOffset, false);
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) m_pHorizontalScrollBar->Move(szOffset, false);
  for (CControlUI* c : m_items) {
    if (c->IsVisible()) c->Move(szOffset, false);
  }
}

// A float child is placed by the skin's own coordinates (pos="x,y,..." or the
// float percentages) instead of the layout, which is how the device pictures
// put buttons on exact pixels of an image.
void CContainerUI::SetFloatPos(int iIndex) {
  CControlUI* c = GetItemAt(iIndex);
  if (!c || !c->IsVisible() || !c->IsFloat()) return;
  SIZE xy = c->GetFixedXY();
  SIZE sz{c->GetFixedWidth(), c->GetFixedHeight()};
  TPercentInfo pct = c->GetFloatPercent();
  LONG width = m_rcItem.right - m_rcItem.left;
  LONG height = m_rcItem.bottom - m_rcItem.top;
  RECT rc;
  // All four percentages at zero mean placement by pixel offset and fixed size. With a right edge
  // at 400, an x of -30 and a width of 20, the child runs from 350 to 370. An offset of 0 counts
  // from the left or top.
  if (pct.left == 0 && pct.top == 0 && pct.right == 0 && pct.bottom == 0) {
    // Negative offsets count from the right or bottom edge.
    if (xy.cx >= 0) {
      rc.left = m_rcItem.left + xy.cx;
      rc.right = rc.left + sz.cx;
    } else {
      rc.right = m_rcItem.right + xy.cx;
      rc.left = rc.right - sz.cx;
    }
    if (xy.cy >= 0) {
      rc.top = m_rcItem.top + xy.cy;
      rc.bottom = rc.top + sz.cy;
    } else {
      rc.bottom = m_rcItem.bottom + xy.cy;
      rc.top = rc.bottom - sz.cy;
    }
  } else {
    // The percentages are fractions of the container's size; the offset shifts both edges and the
    // fixed size is added to the far one. In a width of 200, left and right at 0.5, an x of -20
    // and a width of 40 give 80 to 120, which is centred. A negative offset is a plain shift here
    // and does not change the edge it counts from.
    rc.left = m_rcItem.left + static_cast<LONG>(width * pct.left) + xy.cx;
    rc.top = m_rcItem.top + static_cast<LONG>(height * pct.top) + xy.cy;
    rc.right = m_rcItem.left + static_cast<LONG>(width * pct.right) + xy.cx + sz.cx;
    rc.bottom = m_rcItem.top + static_cast<LONG>(height * pct.bottom) + xy.cy + sz.cy;
  }
  c->SetPos(rc, false);
}

// Takes the rectangle left for the content and the size the content needs. Content that fits
// exactly needs no bar.
void CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired) {
  // Set when a bar's visibility flips. The SetPos at the end may lead back here in a derived
  // layout; a pass in which both bars already match the need does not start another.
  bool relayout = false;
  if (m_pVerticalScrollBar) {
    int view = rc.bottom - rc.top;
    bool need = cyRequired > view;
    if (need != m_pVerticalScrollBar->IsVisible()) {
      m_pVerticalScrollBar->SetVisible(need);
      relayout = true;
    }
    // The range is the part that does not fit: 500 needed in a view of 300 gives 200, and at
    // position 200 the last 300 show.
    m_pVerticalScrollBar->SetScrollRange(need ? cyRequired - view : 0);
    if (need) {
      // The bar goes just outside rc, on the strip that ContentRect leaves free for a visible bar.
      RECT bar{rc.right, rc.top, rc.right + m_pVerticalScrollBar->GetFixedWidth(), rc.bottom};
      m_pVerticalScrollBar->SetPos(bar, false);
    } else {
      // Content that fits again must not stay shifted by an old position.
      m_pVerticalScrollBar->SetScrollPos(0);
    }
  }
  if (m_pHorizontalScrollBar) {
    int view = rc.right - rc.left;
    bool need = cxRequired > view;
    if (need != m_pHorizontalScrollBar->IsVisible()) {
      m_pHorizontalScrollBar->SetVisible(need);
      relayout = true;
    }
    m_pHorizontalScrollBar->SetScrollRange(need ? cxRequired - view : 0);
    if (need) {
      RECT bar{rc.left, rc.bottom, rc.right, rc.bottom + m_pHorizontalScrollBar->GetFixedHeight()};
      m_pHorizontalScrollBar->SetPos(bar, false);
    } else {
      m_pHorizontalScrollBar->SetScrollPos(0);
    }
  }
  // A bar that appeared or went away changes the room for the children.
  if (relayout) SetPos(m_rcItem, false);
}

// Children in the flow are clipped to the content rectangle (inside the inset
// and the scroll bars) so scrolled rows never paint over the frame; floats may
// use the inset. Scroll bars paint last, above the rows.
bool CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  // The result tells the caller whether to go on: false means pStopControl was reached, and each
  // level passes it up so that nothing above that control is painted. Having nothing to paint
  // counts as true.
  RECT tmp;
  if (!IntersectRect(&tmp, &rcPaint, &m_rcItem)) return true;
  CControlUI::DoPaint(hDC, rcPaint, pStopControl);
  if (!m_items.empty()) {
    RECT content = ContentRect(m_rcItem);
    RECT clip;
    // With no overlap between the dirty area and the content, children in the flow are skipped,
    // but floats are still tried because they may lie over the inset.
    bool has_content = IntersectRect(&clip, &rcPaint, &content);
    for (CControlUI* c : m_items) {
      // Tested before visibility, so a hidden stop control ends the painting too.
      if (c == pStopControl) return false;
      if (!c->IsVisible()) continue;
      if (!IntersectRect(&tmp, &rcPaint, &c->GetPos())) continue;
      if (c->IsFloat()) {
        if (!IntersectRect(&tmp, &m_rcItem, &c->GetPos())) continue;
        if (!c->Paint(hDC, rcPaint, pStopControl)) return false;
      } else {
        if (!has_content || !IntersectRect(&tmp, &content, &c->GetPos())) continue;
        // A cairo clip can only be narrowed, so save and restore are needed to undo it for the
        // next child. The restore has to come before the early return, or the caller would be left
        // with this clip.
        cairo_save(hDC);
        cairo_rectangle(hDC, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
        cairo_clip(hDC);
        bool go_on = c->Paint(hDC, clip, pStopControl);
        cairo_restore(hDC);
        if (!go_on) return false;
      }
    }
  }
  for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (!bar || !bar->IsVisible()) continue;
    if (bar == pStopControl) return false;
    if (IntersectRect(&tmp, &rcPaint, &bar->GetPos()) && !bar->Paint(hDC, rcPaint, pStopControl)) return false;
  }
  return true;
}

// Names not handled here go to the base class. An alignment value that matches none of the listed
// words leaves the setting as it was.
void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"inset")) {
    SetInset(ParseRect(pstrValue));
  } else if (IsName(pstrName, L"mousechild")) {
    SetMouseChildEnabled(ParseBool(pstrValue));
  } else if (IsName(pstrName, L"vscrollbar")) {
    // EnableScrollBar takes the wanted state of both bars, so the other one is passed as it stands
    // now to keep it.
    EnableScrollBar(ParseBool(pstrValue), GetHorizontalScrollBar() != nullptr);
  } else if (IsName(pstrName, L"vscrollbarstyle")) {
    // A style creates the bar if there is none yet, so there is something to apply the attributes
    // to.
    EnableScrollBar(true, GetHorizontalScrollBar() != nullptr);
    if (m_pVerticalScrollBar) {
      // The value may be the name of a style known to the manager; if none is found, or there is
      // no manager yet, it is applied as an attribute list itself.
      LPCTSTR style = m_pManager ? m_pManager->GetStyle(pstrValue) : nullptr;
      m_pVerticalScrollBar->ApplyAttributeList(style ? style : pstrValue);
    }
  } else if (IsName(pstrName, L"hscrollbar")) {
    EnableScrollBar(GetVerticalScrollBar() != nullptr, ParseBool(pstrValue));
  } else if (IsName(pstrName, L"hscrollbarstyle")) {
    EnableScrollBar(GetVerticalScrollBar() != nullptr, true);
    if (m_pHorizontalScrollBar) {
      LPCTSTR style = m_pManager ? m_pManager->GetStyle(pstrValue) : nullptr;
      m_pHorizontalScrollBar->ApplyAttributeList(style ? style : pstrValue);
    }
  } else if (IsName(pstrName, L"childpadding")) {
    SetChildPadding(ParseInt(pstrValue));
  } else if (IsName(pstrName, L"childalign")) {
    if (IsName(pstrValue, L"left")) SetChildAlign(DT_LEFT);
    else if (IsName(pstrValue, L"center")) SetChildAlign(DT_CENTER);
    else if (IsName(pstrValue, L"right")) SetChildAlign(DT_RIGHT);
  } else if (IsName(pstrName, L"childvalign")) {
    if (IsName(pstrValue, L"top")) SetChildVAlign(DT_TOP);
    else if (IsName(pstrValue, L"vcenter") || IsName(pstrValue, L"center")) SetChildVAlign(DT_VCENTER);
    else if (IsName(pstrValue, L"bottom")) SetChildVAlign(DT_BOTTOM);
  } else if (IsName(pstrName, L"scrollstepsize")) {
    SetScrollStepSize(ParseInt(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

// Children and bars get this container as their parent, while pParent is meant only for the
// container itself.
void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  for (CControlUI* c : m_items) c->SetManager(pManager, this, bInit);
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(pManager, this, bInit);
  if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetManager(pManager, this, bInit);
  CControlUI::SetManager(pManager, pParent, bInit);
}

// Runs the checks a search makes on the container before looking inside. True means the search is
// over and *found is its result, which is null when the container is ruled out. With
// UIFIND_UPDATETEST a match from Proc means the opposite of a find: the container and all below it
// are skipped.
bool CContainerUI::FindEndsAtSelf(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags, CControlUI** found) {
  *found = nullptr;
  if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return true;
  if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return true;
  if ((uFlags & UIFIND_HITTEST) && !PtInRect(&m_rcItem, *static_cast<POINT*>(pData))) return true;
  if ((uFlags & UIFIND_UPDATETEST) && Proc(this, pData)) return true;
  if ((uFlags & UIFIND_ME_FIRST) && (!(uFlags & UIFIND_HITTEST) || IsMouseEnabled())) *found = Proc(this, pData);
  return *found != nullptr;
}

// Hit tests walk the children from the last (drawn on top) to the first, and
// look at the container itself only after them (unless ME_FIRST): the deepest,
// topmost control under the point takes the press. mouse="false" on the
// container lets presses through to its parent; mousechild="false" hides its
// children from the pointer.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  CControlUI* result = nullptr;
  if (FindEndsAtSelf(Proc, pData, uFlags, &result)) return result;
  // The bars are asked before the children and outside the mousechild test, so they can still be
  // hit when the children are hidden from the pointer.
  for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (!bar) continue;
    result = bar->FindControl(Proc, pData, uFlags);
    if (result) return result;
  }
  if ((uFlags & UIFIND_HITTEST) == 0 || IsMouseChildEnabled()) {
    if (uFlags & UIFIND_HITTEST) {
      // A row scrolled partly out of view has a rectangle reaching past the content. Testing the
      // point against the content keeps its clipped part from taking a press.
      RECT content = ContentRect(m_rcItem);
      POINT pt = *static_cast<POINT*>(pData);
      // Floats may lie over the inset; everything else only inside the content.
      for (int i = GetCount() - 1; i >= 0; --i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsFloat() && !PtInRect(&content, pt)) continue;
        result = c->FindControl(Proc, pData, uFlags);
        if (result) return result;
      }
    } else if (uFlags & UIFIND_TOP_FIRST) {
      for (int i = GetCount() - 1; i >= 0; --i) {
        result = GetItemAt(i)->FindControl(Proc, pData, uFlags);
        if (result) return result;
      }
    } else {
      for (CControlUI* c : m_items) {
        result = c->FindControl(Proc, pData, uFlags);
        if (result) return result;
      }
    }
  }
  // With UIFIND_ME_FIRST the container was already tried in FindEndsAtSelf. Each match inside has
  // returned by now, so result is still null when this test is skipped.
  if (!(uFlags & UIFIND_ME_FIRST) && (!(uFlags & UIFIND_HITTEST) || IsMouseEnabled())) result = Proc(this, pData);
  return result;
}

// The lookup belongs to the manager, so before the container is attached to one it finds nothing
// and the setters below return false.
CControlUI* CContainerUI::FindSubControl(LPCTSTR pstrSubControlName) {
  return m_pManager ? m_pManager->FindSubControlByName(this, pstrSubControlName) : nullptr;
}

bool CContainerUI::SetSubControlText(LPCTSTR name, LPCTSTR text) {
  CControlUI* c = FindSubControl(name);
  if (!c) return false;
  c->SetText(text);
  return true;
}
bool CContainerUI::SetSubControlFixedHeight(LPCTSTR name, int cy) {
  CControlUI* c = FindSubControl(name);
  if (!c) return false;
  c->SetFixedHeight(cy);
  return true;
}
bool CContainerUI::SetSubControlFixedWdith(LPCTSTR name, int cx) {
  CControlUI* c = FindSubControl(name);
  if (!c) return false;
  c->SetFixedWidth(cx);
  return true;
}
bool CContainerUI::SetSubControlUserData(LPCTSTR name, LPCTSTR text) {
  CControlUI* c = FindSubControl(name);
  if (!c) return false;
  c->SetUserData(text);
  return true;
}
// A missing control and one with empty text give the same empty string.
CDuiString CContainerUI::GetSubControlText(LPCTSTR name) {
  CControlUI* c = FindSubControl(name);
  return c ? c->GetText() : CDuiString();
}

// A hidden or absent bar counts as position 0, so unscrolled content needs no special case.
SIZE CContainerUI::GetScrollPos() const {
  SIZE sz{0, 0};
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) sz.cy = m_pVerticalScrollBar->GetScrollPos();
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) sz.cx = m_pHorizontalScrollBar->GetScrollPos();
  return sz;
}

SIZE CContainerUI::GetScrollRange() const {
  SIZE sz{0, 0};
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) sz.cy = m_pVerticalScrollBar->GetScrollRange();
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) sz.cx = m_pHorizontalScrollBar->GetScrollRange();
  return sz;
}

// The positions are read back from the bars, not taken from szPos, so a request that leaves the
// bars where they were causes no layout, repaint or notification. When something moved, the
// virtual SetPos places the children again before the notification is sent.
void CContainerUI::SetScrollPos(SIZE szPos, bool bMsg) {
  SIZE before = GetScrollPos();
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->SetScrollPos(szPos.cy);
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) m_pHorizontalScrollBar->SetScrollPos(szPos.cx);
  SIZE after = GetScrollPos();
  if (before.cx == after.cx && before.cy == after.cy) return;
  SetPos(m_rcItem, false);
  Invalidate();
  if (bMsg && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_SCROLL, after.cx, after.cy);
}

// Zero or a negative size is stored as 0, which makes the getter use its default of 20. Scaling
// happens on reading, as with the inset.
void CContainerUI::SetScrollStepSize(int nSize) { m_nScrollStepSize = nSize > 0 ? nSize : 0; }
int CContainerUI::GetScrollStepSize() const { return m_nScrollStepSize ? Scale(m_nScrollStepSize) : Scale(20); }

// The stepping methods read both axes, change one and write both back, so the other axis stays
// put. They do not limit the result themselves; a value below zero or past the range is handed to
// the bar as it is.
void CContainerUI::LineUp() {
  SIZE sz = GetScrollPos();
  sz.cy -= GetScrollStepSize();
  SetScrollPos(sz);
}
void CContainerUI::LineDown() {
  SIZE sz = GetScrollPos();
  sz.cy += GetScrollStepSize();
  SetScrollPos(sz);
}
void CContainerUI::PageUp() {
  SIZE sz = GetScrollPos();
  // A page is the visible height less one step, so a strip of the old view stays in sight: 300
  // high with a step of 20 moves 280. The lower limit of 1 keeps the direction right when the view
  // is smaller than a step.
  sz.cy -= std::max<LONG>(ContentRect(m_rcItem).bottom - ContentRect(m_rcItem).top - GetScrollStepSize(), 1);
  SetScrollPos(sz);
}
void CContainerUI::PageDown() {
  SIZE sz = GetScrollPos();
  sz.cy += std::max<LONG>(ContentRect(m_rcItem).bottom - ContentRect(m_rcItem).top - GetScrollStepSize(), 1);
  SetScrollPos(sz);
}
void CContainerUI::HomeUp() {
  SIZE sz = GetScrollPos();
  sz.cy = 0;
  SetScrollPos(sz);
}
void CContainerUI::EndDown() {
  SIZE sz = GetScrollPos();
  // The range is the content size less the view, so this position brings the last of the content
  // to the bottom edge.
  sz.cy = GetScrollRange().cy;
  SetScrollPos(sz);
}
void CContainerUI::LineLeft() {
  SIZE sz = GetScrollPos();
  sz.cx -= GetScrollStepSize();
  SetScrollPos(sz);
}
void CContainerUI::LineRight() {
  SIZE sz = GetScrollPos();
  sz.cx += GetScrollStepSize();
  SetScrollPos(sz);
}
// Pages by the content width, with the same overlap of one step and the same lower limit as the
// vertical pair.
void CContainerUI::PageLeft() {
  SIZE sz = GetScrollPos();
  sz.cx -= std::max<LONG>(ContentRect(m_rcItem).right - ContentRect(m_rcItem).left - GetScrollStepSize(), 1);
  SetScrollPos(sz);
}
void CContainerUI::PageRight() {
  SIZE sz = GetScrollPos();
  sz.cx += std::max<LONG>(ContentRect(m_rcItem).right - ContentRect(m_rcItem).left - GetScrollStepSize(), 1);
  SetScrollPos(sz);
}
void CContainerUI::HomeLeft() {
  SIZE sz = GetScrollPos();
  sz.cx = 0;
  SetScrollPos(sz);
}
void CContainerUI::EndRight() {
  SIZE sz = GetScrollPos();
  sz.cx = GetScrollRange().cx;
  SetScrollPos(sz);
}

// Both arguments state the wanted result, not a change: a bar that already exists and is still
// wanted is kept with its settings, and one no longer wanted is deleted.
void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
  if (bEnableVertical && !m_pVerticalScrollBar) {
    m_pVerticalScrollBar = new CScrollBarUI;
    m_pVerticalScrollBar->SetOwner(this);
    m_pVerticalScrollBar->SetManager(m_pManager, this, false);
    // A new bar starts hidden and takes no room until ProcessScrollBar finds content that does not
    // fit.
    m_pVerticalScrollBar->SetVisible(false);
  } else if (!bEnableVertical && m_pVerticalScrollBar) {
    m_pVerticalScrollBar->Delete();
    // The pointer has to be cleared, because the rest of the class takes a non-null pointer to
    // mean that there is a bar.
    m_pVerticalScrollBar = nullptr;
  }
  if (bEnableHorizontal && !m_pHorizontalScrollBar) {
    m_pHorizontalScrollBar = new CScrollBarUI;
    m_pHorizontalScrollBar->SetHorizontal(true);
    m_pHorizontalScrollBar->SetOwner(this);
    m_pHorizontalScrollBar->SetManager(m_pManager, this, false);
    m_pHorizontalScrollBar->SetVisible(false);
  } else if (!bEnableHorizontal && m_pHorizontalScrollBar) {
    m_pHorizontalScrollBar->Delete();
    m_pHorizontalScrollBar = nullptr;
  }
  NeedUpdate();
}

CScrollBarUI* CContainerUI::GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
CScrollBarUI* CContainerUI::GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }

}  // namespace DuiLib
