/*
 * Implements five controls by overriding painting, positioning and event steps of their base
 * classes. The numeric rules (ring sweep, bar count and offset, next pulse state) come from helper
 * functions, and these methods turn the results into rectangles and draw calls. The window host is
 * the exception: it draws nothing and instead pushes its rectangle and visibility to a native
 * window after each change. The pulsing button works through a timer that rewrites its normal
 * image, and the chart picks a drawing method from its view attribute.
 */
#include "controls/DrawnControls.h"

#include <algorithm>
#include <cwchar>
#include <new>

#include "controls/ControlRules.h"
#include "dui/UIManager.h"
#include "dui/UIRender.h"
#include "dui/UIWindow.h"
#include "platform/text.h"

namespace DuiLib {

// --- progress ring ---------------------------------------------------------------

LPCTSTR CCircleProgressUI::GetClass() const { return _T("CircleProgress"); }

void CCircleProgressUI::PaintBkColor(HDC hDC) { CRenderEngine::FillEllipse(hDC, m_rcItem, m_dwBackColor); }

// Draws the pie first and a white disc over it, which leaves a ring 10 pixels thick. An item of
// 100 by 100 gets an 80 by 80 disc; at 20 by 20 or less the disc is empty and the pie stays whole.
void CCircleProgressUI::PaintForeColor(HDC hDC) {
  // Without a sweep value the pie is skipped, but the disc still covers the middle of the
  // background ellipse.
  if (std::optional<int> sweep = RingSweepDegrees(m_nValue, m_nMin, m_nMax)) {
    if (*sweep > 0) CRenderEngine::FillPie(hDC, m_rcItem, 90.0f, static_cast<float>(*sweep), m_dwForeColor);
  }
  RECT centre = m_rcItem;
  ::InflateRect(&centre, -10, -10);
  if (!::IsRectEmpty(&centre)) CRenderEngine::FillEllipse(hDC, centre, 0xFFFFFFFF);
}

void CCircleProgressUI::PaintForeImage(HDC) {}

// --- native window host ----------------------------------------------------------

LPCTSTR CWndUI::GetClass() const { return _T("Wnd"); }

// The base call has to come first, because UpdateHostedWindow reads the rectangle it stores.
void CWndUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  UpdateHostedWindow();
}

void CWndUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  UpdateHostedWindow();
}

// Visibility inherited from a parent arrives here rather than in SetVisible, so both must pass it
// on; a native window does not follow the control tree by itself.
void CWndUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  UpdateHostedWindow();
}

// Only the handle is stored. A window attached earlier is neither hidden nor destroyed, and null
// simply ends the updates.
void CWndUI::Attach(HWND hWnd) {
  m_hWnd = hWnd;
  UpdateHostedWindow();
}

void CWndUI::UpdateHostedWindow() {
  // The hosted window can be destroyed independently of this control, so the handle is tested on
  // each update.
  if (!m_hWnd || !::IsWindow(m_hWnd)) return;
  if (m_pManager) {
    RECT rc = m_rcItem;
    HWND host = m_pManager->GetPaintWindow();
    // A child of the paint window is placed in the host's own coordinates, any other window in
    // screen coordinates. With the host at (200,100), an item at (10,20) then goes to (210,120).
    if (platform::msg::GetParent(m_hWnd) != host) {
      RECT wr{};
      if (::GetWindowRect(host, &wr)) ::OffsetRect(&rc, wr.left, wr.top);
    }
    ::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOACTIVATE | SWP_NOZORDER);
  }
  ::ShowWindow(m_hWnd, IsVisible() ? SW_SHOWNORMAL : SW_HIDE);
}

// --- level bars ------------------------------------------------------------------

CAudioRecordUI::CAudioRecordUI() : m_samples(kLevelSampleCount, 0) {
  // Fills the first 256 samples with a rising ramp, so the vector must hold at least that many.
  for (int i = 0; i < 256; ++i) m_samples[static_cast<size_t>(i)] = i;
}

LPCTSTR CAudioRecordUI::GetClass() const { return _T("AudioRecord"); }

void CAudioRecordUI::PaintBkColor(HDC hDC) {
  CRenderEngine::DrawColor(hDC, m_rcItem, GetAdjustColor(0xFFFFFFFF));
  const int height = m_rcItem.bottom - m_rcItem.top;
  const DWORD bar = GetAdjustColor(0xFF000000);
  // The count also bounds the index into m_samples, so it must not exceed the vector's size.
  const int count = LevelBarCount(m_rcItem.right - m_rcItem.left);
  for (int i = 0; i < count; ++i) {
    // Bars are one pixel wide with a one-pixel gap: with the left edge at 10, bar 3 covers x 16 to
    // 17.
    const int x = m_rcItem.left + 2 * i;
    RECT rc{x, m_rcItem.top + LevelBarOffset(m_samples[static_cast<size_t>(i)], height), x + 1, m_rcItem.bottom - 1};
    if (!::IsRectEmpty(&rc)) CRenderEngine::DrawColor(hDC, rc, bar);
  }
}

void CAudioRecordUI::PaintForeImage(HDC) {}

// --- pulsing button --------------------------------------------------------------

LPCTSTR CRedioMacroButtonUI::GetClass() const { return _T("RedioMacroButton"); }

void CRedioMacroButtonUI::DoInit() {}

void CRedioMacroButtonUI::DoEvent(TEventUI& event) {
  // The tick is handled here and still passed to the base class afterwards.
  if (event.Type == UIEVENT_TIMER && event.wParam == kPulseTimerId) OnPulseTimer();
  CButtonUI::DoEvent(event);
}

void CRedioMacroButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, _T("redioimage"))) {
    m_sRedioImage = pstrValue ? pstrValue : _T("");
  } else {
    CButtonUI::SetAttribute(pstrName, pstrValue);
  }
}

void CRedioMacroButtonUI::PaintStatusImage(HDC hDC) { CButtonUI::PaintStatusImage(hDC); }

// Works as a chain of single shots: the timer is killed first and set again for 50 ms only while
// m_nPulseRunning is non-zero.
void CRedioMacroButtonUI::OnPulseTimer() {
  if (m_pManager) m_pManager->KillTimer(this, kPulseTimerId);
  if (!m_sRedioImage.IsEmpty()) {
    PulseState next = NextPulse(PulseState{m_nFade, m_nDirection});
    m_nFade = next.fade;
    m_nDirection = next.direction;
    CDuiString image;
    // The trailing space separates the two pairs. For a.png at fade 120 the result is "res='a.png'
    // fade='120'".
    image.Format(_T("res='%s' "), m_sRedioImage.GetData());
    CDuiString fade;
    fade.Format(_T("fade='%d'"), m_nFade);
    SetNormalImage(image + fade);
  }
  if (m_nPulseRunning && m_pManager) m_pManager->SetTimer(this, kPulseTimerId, 50);
}

// --- chart -----------------------------------------------------------------------

void CChartViewUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  // The base class sees every attribute first, including those handled below.
  CControlUI::SetAttribute(pstrName, pstrValue);
  if (!pstrName || !pstrValue) return;
  const CDuiString name(pstrName);
  if (name == _T("view")) {
    if (std::wcscmp(pstrValue, _T("pie")) == 0) m_nView = 0;
    else if (std::wcscmp(pstrValue, _T("histpgram")) == 0) m_nView = 1;
  } else if (name == _T("shadowimage")) {
    m_sShadowImage = pstrValue;
  } else if (name == _T("shadowimageheight")) {
    m_nShadowImageHeight = platform::WideToInt(pstrValue);
  } else if (name == _T("pillarimage")) {
    m_sPillarImage = pstrValue;
  } else if (name == _T("pillarimagewidth")) {
    m_nPillarImageWidth = platform::WideToInt(pstrValue);
  } else if (name == _T("showhtml")) {
    m_bShowHtml = std::wcscmp(pstrValue, _T("true")) == 0;
  } else if (name == _T("showtext")) {
    m_bShowText = std::wcscmp(pstrValue, _T("true")) == 0;
  } else if (name == _T("font")) {
    m_nFont = platform::WideToInt(pstrValue);
  }
}

bool CChartViewUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  RECT meet{};
  // Returns true when nothing overlaps, as this is not a reason to stop painting; a false from the
  // base class is passed up before the chart is drawn.
  if (!::IntersectRect(&meet, &rcPaint, &m_rcItem)) return true;
  if (!CControlUI::DoPaint(hDC, rcPaint, pStopControl)) return false;
  m_rcPaint = meet;
  if (m_nView == 0) DoPaintPie(hDC, meet);
  else if (m_nView == 1) DoPaintHistogram(hDC, meet);
  return true;
}

// Nothing in the program adds chart items, so a pie has nothing to draw.
void CChartViewUI::DoPaintPie(HDC, const RECT&) {}

void CChartViewUI::DoPaintHistogram(HDC hDC, const RECT& rcPaint) {
  const int band = m_bShowText ? 25 : 0;
  if (m_sShadowImage.IsEmpty()) return;
  // The strip sits above the text band. With the bottom at 200, text shown and a height of 30, it
  // runs from 145 to 175.
  RECT rc{m_rcItem.left, m_rcItem.bottom - band - m_nShadowImageHeight, m_rcItem.right, m_rcItem.bottom - band};
  // A shadow that cannot be drawn is not tried again.
  if (!CRenderEngine::DrawImageString(hDC, m_pManager, rc, rcPaint, m_sShadowImage)) m_sShadowImage.Empty();
}

// These factories return null when memory runs out instead of throwing, so callers must check the
// result.
CControlUI* CreateCircleProgressUI() { return new (std::nothrow) CCircleProgressUI(); }
CControlUI* CreateWndUI() { return new (std::nothrow) CWndUI(); }
CControlUI* CreateAudioRecordUI() { return new (std::nothrow) CAudioRecordUI(); }
CControlUI* CreateRedioMacroButtonUI() { return new (std::nothrow) CRedioMacroButtonUI(); }
CControlUI* CreateChartViewUI() { return new (std::nothrow) CChartViewUI(); }

}  // namespace DuiLib
