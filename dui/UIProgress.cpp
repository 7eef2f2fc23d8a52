/*
 * Keeps an integer value within a range and paints it as a partly filled bar, then builds on that
 * a slider whose thumb the mouse can drag. Changing the value stores it and asks for a repaint,
 * and painting turns the value into a rectangle. Slider events run the other way: a mouse point
 * becomes a value, goes through the shared value setter and is then reported to the window's
 * manager. A press sets the captured bit on which the later moves and the release depend.
 * Attribute and interface names a control does not know go to its base class.
 */
#include "dui/UIProgress.h"

#include <algorithm>
#include <cwchar>

#include "dui/UIManager.h"
#include "dui/UIRender.h"

namespace DuiLib {

// ---- CProgressUI ----

CProgressUI::CProgressUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER | DT_VCENTER; }

LPCTSTR CProgressUI::GetClass() const { return L"ProgressUI"; }

LPVOID CProgressUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"Progress") == 0) return static_cast<CProgressUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

bool CProgressUI::IsShowText() { return m_bShowText; }
// Turning the text off also empties the label, because UpdateText returns early in that state and
// would leave the old number in place.
void CProgressUI::SetShowText(bool bShowText) {
  if (m_bShowText == bShowText) return;
  m_bShowText = bShowText;
  if (!m_bShowText) SetText(L"");
  UpdateText();
}
bool CProgressUI::IsHorizontal() { return m_bHorizontal; }
void CProgressUI::SetHorizontal(bool bHorizontal) {
  if (m_bHorizontal == bHorizontal) return;
  m_bHorizontal = bHorizontal;
  Invalidate();
}
bool CProgressUI::IsStretchForeImage() { return m_bStretchForeImage; }
void CProgressUI::SetStretchForeImage(bool b) {
  if (m_bStretchForeImage == b) return;
  m_bStretchForeImage = b;
  Invalidate();
}
int CProgressUI::GetMinValue() const { return m_nMin; }
void CProgressUI::SetMinValue(int nMin) {
  m_nMin = nMin;
  Invalidate();
}
int CProgressUI::GetMaxValue() const { return m_nMax; }
void CProgressUI::SetMaxValue(int nMax) {
  m_nMax = nMax;
  Invalidate();
}
int CProgressUI::GetValue() const { return m_nValue; }

// Clamps before comparing, so with 0 to 100 and 100 stored, 150 becomes 100 and returns early
// without a repaint. Unless the maximum is above the minimum the value is stored as given, since
// std::clamp must not get reversed bounds.
void CProgressUI::SetValue(int nValue) {
  if (m_nMax > m_nMin) nValue = std::clamp(nValue, m_nMin, m_nMax);
  if (nValue == m_nValue) return;
  m_nValue = nValue;
  Invalidate();
  UpdateText();
}

void CProgressUI::UpdateText() {
  if (!m_bShowText) return;
  SetText(std::to_wstring(m_nValue).c_str());
}

// Attributes take effect in the order they arrive, which matters for the range: value 300 given
// before max 500 is clamped to the default maximum of 100, while the other order keeps 300.
void CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"hor")) SetHorizontal(ParseBool(pstrValue));
  else if (IsName(pstrName, L"min")) SetMinValue(ParseInt(pstrValue));
  else if (IsName(pstrName, L"max")) SetMaxValue(ParseInt(pstrValue));
  else if (IsName(pstrName, L"value")) SetValue(ParseInt(pstrValue));
  else if (IsName(pstrName, L"isstretchfore")) SetStretchForeImage(ParseBool(pstrValue));
  else if (IsName(pstrName, L"foredisabledimage")) SetForeDisabledImage(pstrValue);
  else if (IsName(pstrName, L"showtext")) SetShowText(ParseBool(pstrValue));
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

RECT CProgressUI::ValueRect() const {
  RECT rc = m_rcItem;
  // An empty or reversed range gives an empty rectangle, which PaintForeImage tests for, and keeps
  // the division below from dividing by zero.
  if (m_nMax <= m_nMin) return RECT{rc.left, rc.top, rc.left, rc.top};
  // Clamped again because the bounds can change after the value was set. With a range of 50 to 150
  // and a value of 75 the share is 0.25, so a bar 200 wide fills 50 pixels.
  double share = double(std::clamp(m_nValue, m_nMin, m_nMax) - m_nMin) / (m_nMax - m_nMin);
  if (m_bHorizontal) {
    rc.right = rc.left + static_cast<LONG>((rc.right - rc.left) * share);
  } else {
    // A vertical bar fills upward: the bottom edge stays and the top edge is worked out from the
    // share.
    rc.top = rc.bottom - static_cast<LONG>((rc.bottom - rc.top) * share);
  }
  return rc;
}

void CProgressUI::PaintForeColor(HDC hDC) {
  if (m_dwForeColor) CRenderEngine::DrawColor(hDC, ValueRect(), GetAdjustColor(m_dwForeColor));
}

void CProgressUI::SetForeDisabledImage(LPCTSTR pStrImage) {
  m_sForeDisabledImage = pStrImage;
  Invalidate();
}

void CProgressUI::PaintForeImage(HDC hDC) {
  const CDuiString& image = !IsEnabled() && !m_sForeDisabledImage.IsEmpty() ? m_sForeDisabledImage : m_sForeImage;
  if (image.IsEmpty()) return;
  RECT part = ValueRect();
  if (IsRectEmpty(&part)) return;
  RECT clip;
  // A stretched image fills the value part; otherwise the full image is cut.
  if (m_bStretchForeImage) {
    // The paint rectangle narrows only the clip, not the destination, so a partial repaint keeps
    // the image at the same scale and position.
    if (IntersectRect(&clip, &m_rcPaint, &part)) {
      CRenderEngine::DrawImageString(hDC, m_pManager, part, clip, image);
    }
  } else if (IntersectRect(&clip, &m_rcPaint, &part)) {
    CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, clip, image);
  }
}

// ---- CSliderUI ----

CSliderUI::CSliderUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER; }

LPCTSTR CSliderUI::GetClass() const { return L"SliderUI"; }

UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

LPVOID CSliderUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"Slider") == 0) return static_cast<CSliderUI*>(this);
  return CProgressUI::GetInterface(pstrName);
}

// Clearing the bits ends a drag in progress: later moves and the release find no capture and
// change nothing. The leave event ignores a disabled slider, so a hot bit kept here could outlast
// the mouse.
void CSliderUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}

int CSliderUI::GetChangeStep() { return m_nStep; }
void CSliderUI::SetChangeStep(int step) { m_nStep = step; }
void CSliderUI::SetThumbSize(SIZE szXY) { m_szThumb = szXY; }

RECT CSliderUI::GetThumbRect() const {
  SIZE thumb = Scale(m_szThumb);
  // The thumb travels over the item's length less its own. With an item 200 wide and a scaled
  // thumb of 10 the travel is 190, and a share of 0.5 puts its left edge 95 from the item's left.
  // ValueAt is the inverse and must use the same scaled size.
  double share = m_nMax > m_nMin ? double(m_nValue - m_nMin) / (m_nMax - m_nMin) : 0;
  if (m_bHorizontal) {
    int left = m_rcItem.left + static_cast<int>((m_rcItem.right - m_rcItem.left - thumb.cx) * share);
    int top = (m_rcItem.bottom + m_rcItem.top - thumb.cy) / 2;
    return RECT{left, top, left + thumb.cx, top + thumb.cy};
  }
  int top = m_rcItem.bottom - thumb.cy - static_cast<int>((m_rcItem.bottom - m_rcItem.top - thumb.cy) * share);
  int left = (m_rcItem.right + m_rcItem.left - thumb.cx) / 2;
  return RECT{left, top, left + thumb.cx, top + thumb.cy};
}

LPCTSTR CSliderUI::GetThumbImage() const { return m_sThumbImage; }
void CSliderUI::SetThumbImage(LPCTSTR p) {
  m_sThumbImage = p;
  Invalidate();
}
LPCTSTR CSliderUI::GetThumbHotImage() const { return m_sThumbHotImage; }
void CSliderUI::SetThumbHotImage(LPCTSTR p) {
  m_sThumbHotImage = p;
  Invalidate();
}
LPCTSTR CSliderUI::GetThumbPushedImage() const { return m_sThumbPushedImage; }
void CSliderUI::SetThumbPushedImage(LPCTSTR p) {
  m_sThumbPushedImage = p;
  Invalidate();
}
void CSliderUI::SetThumbDisabledImage(LPCTSTR p) {
  m_sThumbDisabledImage = p;
  Invalidate();
}
void CSliderUI::SetCanSendMove(bool bCanSend) { m_bSendMove = bCanSend; }
bool CSliderUI::GetCanSendMove() const { return m_bSendMove; }

int CSliderUI::ValueAt(POINT pt) const {
  SIZE thumb = Scale(m_szThumb);
  double share;
  if (m_bHorizontal) {
    // The point counts as the thumb's centre, hence the half thumb taken off: 100 pixels into a
    // 200 wide item with a 10 wide thumb gives (100 - 5) / 190 = 0.5. An item no longer than its
    // thumb has no track and yields the minimum.
    double track = m_rcItem.right - m_rcItem.left - thumb.cx;
    share = track > 0 ? (pt.x - m_rcItem.left - thumb.cx / 2.0) / track : 0;
  } else {
    double track = m_rcItem.bottom - m_rcItem.top - thumb.cy;
    share = track > 0 ? (m_rcItem.bottom - pt.y - thumb.cy / 2.0) / track : 0;
  }
  share = std::clamp(share, 0.0, 1.0);
  // Adding 0.5 rounds to the nearest value: 0.126 of a range of 100 is 12.6 and gives 13, not 12.
  return m_nMin + static_cast<int>(share * (m_nMax - m_nMin) + 0.5);
}

void CSliderUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) {
      m_pParent->DoEvent(event);
    } else {
      CProgressUI::DoEvent(event);
    }
    return;
  }
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_CAPTURED;
        int value = ValueAt(event.ptMouse);
        if (value != m_nValue) {
          SetValue(value);
          // Changes during a press or drag are announced only when move notifications are switched
          // on; the release below reports the final value in either case.
          if (m_bSendMove && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MOVEVALUECHANGED);
        }
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        m_uButtonState &= ~UISTATE_CAPTURED;
        SetValue(ValueAt(event.ptMouse));
        // Sent for each release that ends a capture, even with the value unchanged, so a listener
        // learns that the drag is over.
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_uButtonState & UISTATE_CAPTURED) {
        int value = ValueAt(event.ptMouse);
        if (value != m_nValue) {
          SetValue(value);
          if (m_bSendMove && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MOVEVALUECHANGED);
        }
        Invalidate();
      }
      return;
    case UIEVENT_SCROLLWHEEL:
      if (IsEnabled()) {
        int before = m_nValue;
        SetValue(m_nValue + (LOWORD(event.wParam) == SB_LINEUP ? m_nStep : -m_nStep));
        // SetValue clamps, so a wheel turn at the end of the range leaves the value alone and
        // sends nothing.
        if (before != m_nValue && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
      }
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if (IsEnabled()) {
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_SETCURSOR:
      if (m_pManager && m_pManager->GetHost()) m_pManager->GetHost()->SetCursor(m_wCursor ? m_wCursor : IDC_HAND);
      return;
  }
  CProgressUI::DoEvent(event);
}

void CSliderUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"thumbimage")) SetThumbImage(pstrValue);
  else if (IsName(pstrName, L"thumbhotimage")) SetThumbHotImage(pstrValue);
  else if (IsName(pstrName, L"thumbpushedimage")) SetThumbPushedImage(pstrValue);
  else if (IsName(pstrName, L"thumbdisabledimage")) SetThumbDisabledImage(pstrValue);
  else if (IsName(pstrName, L"thumbsize")) SetThumbSize(ParseSize(pstrValue));
  else if (IsName(pstrName, L"step")) SetChangeStep(ParseInt(pstrValue));
  else if (IsName(pstrName, L"sendmove")) SetCanSendMove(ParseBool(pstrValue));
  else CProgressUI::SetAttribute(pstrName, pstrValue);
}

// Goes from the most specific thumb image to the plain one, and a draw that returns false falls
// through to the plain image. A pressed thumb without a pushed image may still use the hot one,
// because the emptiness test is part of the first condition.
void CSliderUI::PaintForeImage(HDC hDC) {
  CProgressUI::PaintForeImage(hDC);
  RECT thumb = GetThumbRect();
  if (!IsEnabled() && !m_sThumbDisabledImage.IsEmpty()) {
    if (CRenderEngine::DrawImageString(hDC, m_pManager, thumb, m_rcPaint, m_sThumbDisabledImage)) return;
  }
  if ((m_uButtonState & UISTATE_CAPTURED) && !m_sThumbPushedImage.IsEmpty()) {
    if (CRenderEngine::DrawImageString(hDC, m_pManager, thumb, m_rcPaint, m_sThumbPushedImage)) return;
  } else if ((m_uButtonState & UISTATE_HOT) && !m_sThumbHotImage.IsEmpty()) {
    if (CRenderEngine::DrawImageString(hDC, m_pManager, thumb, m_rcPaint, m_sThumbHotImage)) return;
  }
  if (!m_sThumbImage.IsEmpty()) CRenderEngine::DrawImageString(hDC, m_pManager, thumb, m_rcPaint, m_sThumbImage);
}

}  // namespace DuiLib
