/*
 * Turns mouse input into a scroll position and draws a rail with a proportional thumb. SetPos
 * derives the thumb from the item rectangle, range and position, so the setters of range and
 * position end by calling it. Input goes through ScrollTo, which asks the owner to scroll if there
 * is one and otherwise moves the bar itself; with an owner, the bar's own position changes only
 * once SetScrollPos is called on it. Positions run from 0 to the range, both included.
 */
#include "dui/UIScrollBar.h"

#include <algorithm>
#include <cwchar>

#include "dui/UIContainer.h"
#include "dui/UIManager.h"
#include "dui/UIRender.h"

namespace DuiLib {

// A new bar is vertical, so its thickness of 8 lies in cx.
CScrollBarUI::CScrollBarUI() {
  m_cxyFixed.cx = 8;
  m_cxyFixed.cy = 0;
}

LPCTSTR CScrollBarUI::GetClass() const { return L"ScrollBarUI"; }

LPVOID CScrollBarUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"ScrollBar") == 0) return static_cast<CScrollBarUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

CContainerUI* CScrollBarUI::GetOwner() const { return m_pOwner; }
void CScrollBarUI::SetOwner(CContainerUI* pOwner) { m_pOwner = pOwner; }

bool CScrollBarUI::IsHorizontal() { return m_bHorizontal; }

void CScrollBarUI::SetHorizontal(bool bHorizontal) {
  if (m_bHorizontal == bHorizontal) return;
  m_bHorizontal = bHorizontal;
  // Carries the thickness to the other axis: 8 by 0 becomes 0 by 8. The early return above keeps a
  // repeated call from swapping it back.
  std::swap(m_cxyFixed.cx, m_cxyFixed.cy);
  if (m_pOwner) m_pOwner->NeedUpdate();
}

int CScrollBarUI::GetScrollRange() const { return m_nRange; }

void CScrollBarUI::SetScrollRange(int nRange) {
  if (m_nRange == nRange) return;
  m_nRange = std::max(nRange, 0);
  // A smaller range pulls the position along, or the thumb would leave the track: at position 70,
  // a new range of 40 gives position 40. The owner is not told.
  m_nScrollPos = std::clamp(m_nScrollPos, 0, m_nRange);
  SetPos(m_rcItem, true);
}

int CScrollBarUI::GetScrollPos() const { return m_nScrollPos; }

void CScrollBarUI::SetScrollPos(int nPos) {
  // Clamped before the comparison, so asking for more than the end while already there costs no
  // new layout.
  nPos = std::clamp(nPos, 0, m_nRange);
  if (m_nScrollPos == nPos) return;
  m_nScrollPos = nPos;
  SetPos(m_rcItem, true);
}

// The step is kept as set and scaled at each read.
int CScrollBarUI::GetLineSize() const { return Scale(m_nLineSize); }
void CScrollBarUI::SetLineSize(int nSize) { m_nLineSize = std::max(nSize, 1); }

void CScrollBarUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  rc = m_rcItem;
  // The thumb is as long as the visible share of the content, at least a square.
  if (m_bHorizontal) {
    // The range is the hidden part, so the whole content is len + range. With len 200, range 300
    // and position 150, the thumb is 200 * 200 / 500 = 80 long and starts at (200 - 80) * 150 /
    // 300 = 60. At position 300 it starts at 120 and ends exactly at 200.
    int len = rc.right - rc.left;
    int thumb = m_nRange > 0 ? std::max<int>(len * len / (len + m_nRange), rc.bottom - rc.top) : len;
    // On a bar shorter than it is thick, the square minimum would exceed the track and make the
    // offset negative.
    thumb = std::min(thumb, len);
    int offset = m_nRange > 0 ? (len - thumb) * m_nScrollPos / m_nRange : 0;
    m_rcThumb = RECT{rc.left + offset, rc.top, rc.left + offset + thumb, rc.bottom};
  } else {
    int len = rc.bottom - rc.top;
    int thumb = m_nRange > 0 ? std::max<int>(len * len / (len + m_nRange), rc.right - rc.left) : len;
    thumb = std::min(thumb, len);
    int offset = m_nRange > 0 ? (len - thumb) * m_nScrollPos / m_nRange : 0;
    m_rcThumb = RECT{rc.left, rc.top + offset, rc.right, rc.top + offset + thumb};
  }
}

void CScrollBarUI::ScrollTo(int nPos) {
  nPos = std::clamp(nPos, 0, m_nRange);
  if (m_pOwner) {
    // Starts from the owner's present position so that the other axis keeps its value.
    SIZE sz = m_pOwner->GetScrollPos();
    if (m_bHorizontal) {
      sz.cx = nPos;
    } else {
      sz.cy = nPos;
    }
    m_pOwner->SetScrollPos(sz);
  } else {
    SetScrollPos(nPos);
  }
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pOwner) {
      m_pOwner->DoEvent(event);
    } else {
      CControlUI::DoEvent(event);
    }
    return;
  }
  // A double-click counts as another press, so quick clicks on the track keep paging.
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
    if (!IsEnabled()) return;
    if (PtInRect(&m_rcThumb, event.ptMouse)) {
      m_uThumbState |= UISTATE_CAPTURED | UISTATE_PUSHED;
      // Anchors the drag. Moves are measured from the press and not from the previous move, so
      // rounding does not add up.
      ptLastMouse = event.ptMouse;
      m_nLastScrollPos = m_nScrollPos;
    } else {
      // A press on the track moves one page toward the press.
      int page = m_bHorizontal ? m_rcItem.right - m_rcItem.left : m_rcItem.bottom - m_rcItem.top;
      bool before = m_bHorizontal ? event.ptMouse.x < m_rcThumb.left : event.ptMouse.y < m_rcThumb.top;
      // ScrollTo clamps the result: with range 300 and page 200, a press after the thumb at
      // position 150 asks for 350 and gets 300.
      ScrollTo(m_nScrollPos + (before ? -page : page));
    }
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP) {
    m_uThumbState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_MOUSEMOVE) {
    if (m_uThumbState & UISTATE_CAPTURED) {
      int track = m_bHorizontal ? (m_rcItem.right - m_rcItem.left) - (m_rcThumb.right - m_rcThumb.left)
                                : (m_rcItem.bottom - m_rcItem.top) - (m_rcThumb.bottom - m_rcThumb.top);
      int moved = m_bHorizontal ? event.ptMouse.x - ptLastMouse.x : event.ptMouse.y - ptLastMouse.y;
      // Scales pixels of free track to the range: with 120 free pixels and range 300, moving 40
      // pixels adds 100. A thumb that fills the bar leaves no free track, and the test avoids
      // dividing by zero.
      if (track > 0) ScrollTo(m_nLastScrollPos + moved * m_nRange / track);
    }
    return;
  }
  if (event.Type == UIEVENT_MOUSEENTER) {
    m_uThumbState |= UISTATE_HOT;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    m_uThumbState &= ~UISTATE_HOT;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    // The owner decides what the wheel does; a bar without one ignores it.
    if (m_pOwner) {
      m_pOwner->DoEvent(event);
    }
    return;
  }
  CControlUI::DoEvent(event);
}

void CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"thumbcolor")) {
    m_dwThumbColor = ParseColor(pstrValue);
  } else if (IsName(pstrName, L"railcolor") || IsName(pstrName, L"bkcolor")) {
    m_dwRailColor = ParseColor(pstrValue);
  } else if (IsName(pstrName, L"bknormalimage")) {
    m_sBkNormalImage = pstrValue;
  } else if (IsName(pstrName, L"thumbnormalimage")) {
    m_sThumbNormalImage = pstrValue;
  } else if (IsName(pstrName, L"thumbhotimage")) {
    m_sThumbHotImage = pstrValue;
  } else if (IsName(pstrName, L"linesize")) {
    SetLineSize(ParseInt(pstrValue));
  } else if (IsName(pstrName, L"range")) {
    SetScrollRange(ParseInt(pstrValue));
  } else if (IsName(pstrName, L"value")) {
    // Clamped to the range in force now, so "range" has to come before "value": with the default
    // range of 100, a value of 150 becomes 100.
    SetScrollPos(ParseInt(pstrValue));
  } else if (IsName(pstrName, L"hor")) {
    SetHorizontal(ParseBool(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
  Invalidate();
}

void CScrollBarUI::PaintPart(HDC hDC, const RECT& rc, DWORD color, const CDuiString& image, const CDuiString& hotImage,
                             UINT state) {
  // The hot image falls back to the normal one, and the colour is used when there is no image or
  // it could not be drawn. Colour 0 draws nothing.
  const CDuiString& img = (state & UISTATE_HOT) && !hotImage.IsEmpty() ? hotImage : image;
  if (!img.IsEmpty() && CRenderEngine::DrawImageString(hDC, m_pManager, rc, m_rcPaint, img)) return;
  if (color) CRenderEngine::DrawColor(hDC, rc, color);
}

bool CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI*) {
  // The rail goes first because the thumb lies over it. It gets no hot image and no state, so
  // hovering changes the thumb alone.
  PaintPart(hDC, m_rcItem, m_dwRailColor, m_sBkNormalImage, CDuiString(), 0);
  PaintPart(hDC, m_rcThumb, m_dwThumbColor, m_sThumbNormalImage, m_sThumbHotImage, m_uThumbState);
  return true;
}

}  // namespace DuiLib
