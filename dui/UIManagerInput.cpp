// Window messages turned into control events: mouse, keys, focus, timers.
//
// Coordinates: mouse messages carry client coordinates in lParam, also
// WM_MOUSEWHEEL and WM_CONTEXTMENU (the host converts). A right button release
// is followed by a context-menu event for the control under the mouse.
#include <algorithm>

#include "dui/UIManager.h"
#include "platform/msg/window.h"
#include "platform/sync/sync.h"

namespace DuiLib {
namespace {

// WM_APP + 1 lies in the message range Windows leaves to applications. Its arrival makes
// MessageHandler empty the delayed-cleanup and async-notify queues.
constexpr UINT kMsgAsync = WM_APP + 1;

// GetKeyState returns a negative value while a key is down, because the high bit is the down flag.
// The low bit is only the toggle state, so a test for non-zero would be wrong here.
WORD KeyState() {
  WORD state = 0;
  if (GetKeyState(VK_CONTROL) < 0) state |= MK_CONTROL;
  if (GetKeyState(VK_SHIFT) < 0) state |= MK_SHIFT;
  if (GetKeyState(VK_MENU) < 0) state |= MK_ALT;
  if (GetKeyState(VK_LBUTTON) < 0) state |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) state |= MK_RBUTTON;
  return state;
}

// Callers run this before they build an event or ask for a modifier. For the four key messages
// wParam is the virtual key and the message itself tells down from up. A mouse wParam has no bit
// for Alt, so VK_MENU is left as the last key message set it.
void TrackModifiers(UINT msg, WPARAM wParam) {
  bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
  if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) {
    platform::msg::SetKeyState(static_cast<int>(wParam), down);
    return;
  }
  // Mouse messages carry the button and modifier state.
  platform::msg::SetKeyState(VK_CONTROL, (wParam & MK_CONTROL) != 0);
  platform::msg::SetKeyState(VK_SHIFT, (wParam & MK_SHIFT) != 0);
  platform::msg::SetKeyState(VK_LBUTTON, (wParam & MK_LBUTTON) != 0);
  platform::msg::SetKeyState(VK_RBUTTON, (wParam & MK_RBUTTON) != 0);
}

// The GET_X/Y macros sign-extend each 16-bit half, which matters when a captured mouse goes left
// of or above the window: a low word of 0xFFFB gives -5, where LOWORD would give 65531.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// An event for a control, stamped now.
TEventUI ControlEvent(int type, CControlUI* sender, POINT pt = {0, 0}) {
  TEventUI event;
  event.Type = type;
  event.pSender = sender;
  event.ptMouse = pt;
  event.dwTimestamp = GetTickCount();
  return event;
}

// An event made of an input message: its parameters and the modifier keys
// and buttons held go with it.
TEventUI InputEvent(int type, CControlUI* sender, POINT pt, WPARAM wParam, LPARAM lParam) {
  TEventUI event = ControlEvent(type, sender, pt);
  event.wParam = wParam;
  event.lParam = lParam;
  event.wKeyState = KeyState();
  return event;
}

// A key's event: an input event whose character is the message's wParam.
TEventUI KeyEvent(int type, CControlUI* sender, POINT pt, WPARAM wParam, LPARAM lParam) {
  TEventUI event = InputEvent(type, sender, pt, wParam, lParam);
  event.chKey = static_cast<TCHAR>(wParam);
  return event;
}

}  // namespace

CControlUI* CPaintManagerUI::GetFocus() const { return m_pFocus; }

// The old control loses focus completely, event and notification, before the new one is looked at.
// A control that is hidden, disabled or owned by another manager is refused, and the focus then
// stays null rather than returning to the old control.
void CPaintManagerUI::SetFocus(CControlUI* pControl) {
  if (pControl == m_pFocus) return;
  if (m_pFocus) {
    TEventUI event = ControlEvent(UIEVENT_KILLFOCUS, pControl);
    CControlUI* old = m_pFocus;
    // Cleared before the event goes out, so a handler that asks for the focus finds none, and a
    // nested SetFocus(nullptr) returns at once instead of sending a second kill-focus.
    m_pFocus = nullptr;
    old->Event(event);
    SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
  }
  if (pControl && pControl->GetManager() == this && pControl->IsVisible() && pControl->IsEnabled()) {
    m_pFocus = pControl;
    TEventUI event = ControlEvent(UIEVENT_SETFOCUS, pControl);
    m_pFocus->Event(event);
    SendNotify(m_pFocus, DUI_MSGTYPE_SETFOCUS);
  }
}

// Passing null drops the focus and leaves m_bFocusNeeded set; passing a control clears the flag
// and focuses it. SetNextTabControl clears the flag too.
void CPaintManagerUI::SetFocusNeeded(CControlUI* pControl) {
  if (m_pFocus) SetFocus(nullptr);
  m_bFocusNeeded = pControl == nullptr;
  if (pControl) SetFocus(pControl);
}

// Used as a FindControl callback that gathers instead of searching: it returns null even for a tab
// stop, so no control counts as the match that ends the walk.
static CControlUI* CollectTabStops(CControlUI* pThis, LPVOID pData) {
  if (pThis->GetControlFlags() & UIFLAG_TABSTOP) static_cast<std::vector<CControlUI*>*>(pData)->push_back(pThis);
  return nullptr;
}

// Tab order is the order in which FindControl visits the tree. The result is false only when there
// is no root; a window without tab stops still returns true.
bool CPaintManagerUI::SetNextTabControl(bool bForward) {
  m_bFocusNeeded = false;
  if (!m_pRoot) return false;
  std::vector<CControlUI*> stops;
  m_pRoot->FindControl(CollectTabStops, &stops, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
  if (stops.empty()) return true;
  auto it = std::find(stops.begin(), stops.end(), m_pFocus);
  size_t n = stops.size();
  size_t next;
  // No focus, or a focused control that is not among the visible, enabled tab stops, starts from
  // the first stop going forward and from the last going back.
  if (it == stops.end()) {
    next = bForward ? 0 : n - 1;
  } else {
    size_t at = static_cast<size_t>(it - stops.begin());
    // Both directions wrap. With three stops, forward from 2 gives (2 + 1) % 3 = 0 and back from 0
    // gives (0 + 3 - 1) % 3 = 2. Adding n first keeps the unsigned value from going below zero.
    next = bForward ? (at + 1) % n : (at + n - 1) % n;
  }
  SetFocus(stops[next]);
  return true;
}

// The flag is kept apart from the host's own capture, so IsCaptured answers from it even when
// there is no host.
void CPaintManagerUI::SetCapture() {
  m_bMouseCapture = true;
  if (m_pHost) m_pHost->SetCapture();
}

void CPaintManagerUI::ReleaseCapture() {
  m_bMouseCapture = false;
  if (m_pHost) m_pHost->ReleaseCapture();
}

bool CPaintManagerUI::IsCaptured() { return m_bMouseCapture; }

namespace {

CDuiString ToolTipTextOf(CControlUI* pControl) {
  CDuiString own = pControl->GetUserToolText().IsEmpty() ? pControl->GetToolTip() : pControl->GetUserToolText();
  // A text cut short shows whole, above what the control says of itself.
  const CDuiString& cut = pControl->GetCutText();
  // The equality test keeps the same text from showing twice. A cut text "Long name" with a tip
  // "Help" gives two lines, "Long name" and then "Help".
  if (cut.IsEmpty() || cut == own) return own;
  return own.IsEmpty() ? cut : cut + L"\n" + own;
}

}  // namespace

// Called on every handled mouse move, so the test against m_pLastToolTip is what keeps the host
// from being asked again for the same control. The position and text stored here are what
// RefreshToolTip later compares with.
void CPaintManagerUI::ShowToolTipFor(CControlUI* pControl) {
  if (!m_pHost) return;
  // An open drop list is never covered by a tooltip.
  if (m_pPopup) pControl = nullptr;
  if (pControl == m_pLastToolTip) return;
  if (!pControl) {
    HideToolTip();
    return;
  }
  // The control is remembered even when its text is empty, so RefreshToolTip can show a text that
  // it gains later while it is still the current one.
  m_pLastToolTip = pControl;
  m_rcToolTip = pControl->GetPos();
  m_sToolTipText = ToolTipTextOf(pControl);
  m_pHost->ShowToolTip(m_sToolTipText, pControl->GetUserToolTitle(), m_rcToolTip);
}

void CPaintManagerUI::HideToolTip() {
  // Read before the pointer is cleared; the host gets the empty text that hides the tip only if a
  // control was current.
  const bool shown = m_pLastToolTip != nullptr;
  m_pLastToolTip = nullptr;
  m_sToolTipText.Empty();
  if (m_pHost && shown) m_pHost->ShowToolTip(CDuiString(), CDuiString(), RECT{0, 0, 0, 0});
}

// Brings the current tip up to date without a mouse message: it hides when the control moved, was
// hidden or a drop list opened, and the host is called again only when the text differs.
void CPaintManagerUI::RefreshToolTip() {
  CControlUI* c = m_pLastToolTip;
  if (!c || !m_pHost) return;
  const RECT& pos = c->GetPos();
  const bool moved = pos.left != m_rcToolTip.left || pos.top != m_rcToolTip.top || pos.right != m_rcToolTip.right ||
                     pos.bottom != m_rcToolTip.bottom;
  if (m_pPopup || moved || !c->IsVisible()) {
    HideToolTip();
    return;
  }
  CDuiString text = ToolTipTextOf(c);
  if (text == m_sToolTipText) return;
  m_sToolTipText = text;
  m_pHost->ShowToolTip(m_sToolTipText, c->GetUserToolTitle(), m_rcToolTip);
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // Remembered so that MessageHandler can tell that the filters have already seen this message and
  // does not run them twice.
  m_lastPreMessage = MSG{m_hWndPaint, uMsg, wParam, lParam, 0, POINT{0, 0}};
  // The first filter that reports the message handled ends the loop, and lRes is written only
  // then. The size is read anew on each pass because a filter may change the list.
  for (size_t i = 0; i < m_aPreMessageFilters.size(); ++i) {
    bool handled = false;
    LRESULT r = m_aPreMessageFilters[i]->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = r;
      return true;
    }
  }
  return false;
}

// Leaves handled untouched when no control of this manager is under the mouse or the pressed
// control is gone after the focus change; MessageHandler then reports the message as unhandled.
void CPaintManagerUI::DispatchMouse(int type, WPARAM wParam, LPARAM lParam, bool& handled) {
  POINT pt = PointOf(lParam);
  m_ptLastMousePos = pt;
  TEventUI event = InputEvent(type, nullptr, pt, wParam, lParam);
  // An open drop list takes every press until it closes.
  if (m_pPopup && (type == UIEVENT_BUTTONDOWN || type == UIEVENT_DBLCLICK || type == UIEVENT_BUTTONUP ||
                   type == UIEVENT_RBUTTONDOWN)) {
    // The drop list gets the press without becoming m_pEventClick and without capture, so a right
    // release that follows finds no pressed control and opens no context menu.
    event.pSender = m_pPopup;
    m_pPopup->Event(event);
    handled = true;
    return;
  }
  CControlUI* pControl = FindControl(pt);
  if (!pControl || pControl->GetManager() != this) return;
  event.pSender = pControl;
  if (type == UIEVENT_BUTTONDOWN || type == UIEVENT_DBLCLICK || type == UIEVENT_RBUTTONDOWN) {
    // Set before SetFocus, since it also serves as the mark that the check below reads after the
    // focus handlers have run.
    m_pEventClick = pControl;
    pControl->SetFocus();
    SetCapture();
    // Focus handlers may have removed the control.
    if (m_pEventClick != pControl) return;
  }
  pControl->Event(event);
  handled = true;
}

// Filters come first, then the switch. True means the message is finished and lRes holds any
// result; a case that breaks out returns false, which leaves the message to the caller.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (!m_hWndPaint) return false;
  // Keys pass the pre-message filters (default keys of a window) unless the
  // host already ran them for this message.
  bool key = uMsg == WM_KEYDOWN || uMsg == WM_KEYUP || uMsg == WM_CHAR || uMsg == WM_SYSKEYDOWN;
  bool prefiltered =
      m_lastPreMessage.message == uMsg && m_lastPreMessage.wParam == wParam && m_lastPreMessage.lParam == lParam;
  // The record counts for one message only. Key repeats can carry identical parameters, and a
  // stale record would let the next one skip the filters.
  m_lastPreMessage = MSG{};
  if (key && !prefiltered) {
    LRESULT r = 0;
    if (PreMessageHandler(uMsg, wParam, lParam, r)) {
      // PreMessageHandler has just recorded this message again, so the record is cleared on both
      // ways out.
      m_lastPreMessage = MSG{};
      lRes = r;
      return true;
    }
    m_lastPreMessage = MSG{};
  }
  for (size_t i = 0; i < m_aMessageFilters.size(); ++i) {
    bool handled = false;
    LRESULT r = m_aMessageFilters[i]->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = r;
      return true;
    }
  }
  switch (uMsg) {
    case kMsgAsync: {
      std::vector<CControlUI*> cleanup;
      // Both queues are swapped into locals before they are walked. Whatever Delete or a notifier
      // queues meanwhile goes into the emptied member and waits for the next kMsgAsync, and the
      // loops never walk a vector that is growing.
      cleanup.swap(m_aDelayedCleanup);
      for (CControlUI* c : cleanup) c->Delete();
      std::vector<TNotifyUI> notes;
      notes.swap(m_aAsyncNotify);
      for (TNotifyUI& msg : notes) {
        for (size_t i = 0; i < m_aNotifiers.size(); ++i) m_aNotifiers[i]->Notify(msg);
      }
      return true;
    }
    case WM_CLOSE: {
      // Closing ends the interactions still open: the hovered control gets its leave, the pressed
      // one a button-up, and the focus is dropped. Each pointer is cleared before its event is
      // sent, so a handler does not find itself still hovered or pressed. The break lets the close
      // itself go on.
      TEventUI event = ControlEvent(UIEVENT_MOUSELEAVE, nullptr, m_ptLastMousePos);
      if (m_pEventHover) {
        event.pSender = m_pEventHover;
        CControlUI* hover = m_pEventHover;
        m_pEventHover = nullptr;
        hover->Event(event);
      }
      if (m_pEventClick) {
        event.Type = UIEVENT_BUTTONUP;
        event.pSender = m_pEventClick;
        CControlUI* click = m_pEventClick;
        m_pEventClick = nullptr;
        click->Event(event);
      }
      SetFocus(nullptr);
      break;
    }
    case WM_ERASEBKGND:
      // A result of 1 tells Windows that the background is dealt with, so it does not erase it
      // before painting.
      lRes = 1;
      return true;
    case WM_SIZE: {
      if (m_pFocus) {
        TEventUI event = ControlEvent(UIEVENT_WINDOWSIZE, m_pFocus);
        m_pFocus->Event(event);
      }
      // A minimized window reports no useful client size, so the last one is kept and the layout
      // is not squeezed to nothing.
      if (wParam != SIZE_MINIMIZED) SetClientSize(LOWORD(lParam), HIWORD(lParam));
      Invalidate();
      return true;
    }
    case WM_TIMER: {
      for (const TimerInfo& t : m_aTimers) {
        if (t.uWinTimer == wParam) {
          SendTimerEvent(wParam);
          // Returns straight after the event, since a timer handler may add or remove timers and
          // so invalidate the loop over m_aTimers.
          return true;
        }
      }
      break;
    }
    case WM_MOUSEHOVER: {
      if (m_pEventHover) {
        TEventUI event = ControlEvent(UIEVENT_MOUSEHOVER, m_pEventHover, PointOf(lParam));
        m_pEventHover->Event(event);
      }
      return true;
    }
    case WM_MOUSELEAVE: {
      ShowToolTipFor(nullptr);
      // While a button is held the pressed control still receives the moves, so the hover is kept
      // until the release and later moves settle it.
      if (m_pEventHover && !m_pEventClick) {
        TEventUI event = ControlEvent(UIEVENT_MOUSELEAVE, m_pEventHover, m_ptLastMousePos);
        CControlUI* hover = m_pEventHover;
        m_pEventHover = nullptr;
        hover->Event(event);
      }
      return true;
    }
    case WM_MOUSEMOVE: {
      TrackModifiers(uMsg, wParam);
      POINT pt = PointOf(lParam);
      m_ptLastMousePos = pt;
      CControlUI* hover = FindControl(pt);
      // Leaves before any hover state changes, so the old hover stays when the point belongs to
      // another manager's control.
      if (hover && hover->GetManager() != this) break;
      TEventUI event = InputEvent(UIEVENT_MOUSEMOVE, nullptr, pt, wParam, lParam);
      if (hover != m_pEventHover) {
        if (m_pEventHover) {
          event.Type = UIEVENT_MOUSELEAVE;
          event.pSender = m_pEventHover;
          CControlUI* old = m_pEventHover;
          m_pEventHover = nullptr;
          old->Event(event);
        }
        ShowToolTipFor(hover);
        if (hover) {
          m_pEventHover = hover;
          event.Type = UIEVENT_MOUSEENTER;
          event.pSender = hover;
          hover->Event(event);
          // The enter handler may have changed the hover, so the pointer is compared before the
          // control is touched again for its cursor.
          if (m_pEventHover == hover && (hover->GetControlFlags() & UIFLAG_SETCURSOR)) {
            event.Type = UIEVENT_SETCURSOR;
            hover->Event(event);
          } else if (m_pHost) {
            m_pHost->SetCursor(IDC_ARROW);
          }
        }
      } else {
        // A tooltip hidden because its control moved comes back once the pointer moves over it.
        ShowToolTipFor(hover);
      }
      // One event object serves leave, enter, cursor and move, so type and sender are set again
      // here. The move goes to a single receiver: the open drop list, else the pressed control,
      // which keeps a drag going outside its bounds, else the hovered one.
      event.Type = UIEVENT_MOUSEMOVE;
      if (m_pPopup) {
        event.pSender = m_pPopup;
        m_pPopup->Event(event);
      } else if (m_pEventClick) {
        event.pSender = m_pEventClick;
        m_pEventClick->Event(event);
      } else if (m_pEventHover) {
        event.pSender = m_pEventHover;
        m_pEventHover->Event(event);
      }
      return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      TrackModifiers(uMsg, wParam);
      bool handled = false;
      int type = uMsg == WM_LBUTTONDOWN   ? UIEVENT_BUTTONDOWN
                 : uMsg == WM_RBUTTONDOWN ? UIEVENT_RBUTTONDOWN
                                          : UIEVENT_DBLCLICK;
      DispatchMouse(type, wParam, lParam, handled);
      if (handled) return true;
      break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      TrackModifiers(uMsg, wParam);
      POINT pt = PointOf(lParam);
      m_ptLastMousePos = pt;
      TEventUI event =
          InputEvent(uMsg == WM_LBUTTONUP ? UIEVENT_BUTTONUP : UIEVENT_RBUTTONUP, nullptr, pt, wParam, lParam);
      // The pressed control is taken and the capture released before any event, so handlers
      // already see the mouse as free and may start a new capture.
      CControlUI* click = m_pEventClick;
      m_pEventClick = nullptr;
      ReleaseCapture();
      if (m_pPopup && uMsg == WM_LBUTTONUP) {
        event.pSender = m_pPopup;
        m_pPopup->Event(event);
        return true;
      }
      if (!click) break;
      event.pSender = click;
      click->Event(event);
      if (uMsg == WM_RBUTTONUP) {
        // Nothing else turns the release into a context menu here.
        CControlUI* target = FindControl(pt);
        if (target && target->GetManager() == this) {
          event.Type = UIEVENT_CONTEXTMENU;
          event.pSender = target;
          // For a context-menu event wParam holds the control under the mouse instead of key
          // flags; the WM_CONTEXTMENU case fills it the same way.
          event.wParam = reinterpret_cast<WPARAM>(target);
          target->Event(event);
        }
      }
      return true;
    }
    case WM_CONTEXTMENU: {
      POINT pt = PointOf(lParam);
      m_ptLastMousePos = pt;
      CControlUI* target = FindControl(pt);
      if (!target || target->GetManager() != this) break;
      TEventUI event = InputEvent(UIEVENT_CONTEXTMENU, target, pt, reinterpret_cast<WPARAM>(target), lParam);
      target->Event(event);
      return true;
    }
    case WM_MOUSEWHEEL: {
      POINT pt = PointOf(lParam);
      m_ptLastMousePos = pt;
      CControlUI* target = m_pPopup ? m_pPopup : FindControl(pt);
      if (!target || target->GetManager() != this) break;
      // Only the sign of the delta is used: -120 and -240 both send one SB_LINEDOWN, a positive
      // delta one SB_LINEUP.
      int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      TEventUI event =
          InputEvent(UIEVENT_SCROLLWHEEL, target, pt, MAKEWPARAM(delta < 0 ? SB_LINEDOWN : SB_LINEUP, 0), lParam);
      target->Event(event);
      // The content moved under the mouse: hover follows it.
      LRESULT ignored = 0;
      // The nested move passes the message filters like a real one. Its result is dropped, so lRes
      // is left alone.
      MessageHandler(WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y), ignored);
      return true;
    }
    case WM_CHAR:
    case WM_IME_CHAR: {
      if (!m_pFocus) break;
      TEventUI event = KeyEvent(UIEVENT_CHAR, m_pFocus, m_ptLastMousePos, wParam, lParam);
      m_pFocus->Event(event);
      return true;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      TrackModifiers(uMsg, wParam);
      if (wParam == VK_TAB && uMsg == WM_KEYDOWN) {
        bool wants =
            m_pFocus && m_pFocus->GetInterface(L"RichEdit") && (m_pFocus->GetControlFlags() & UIFLAG_WANTRETURN);
        if (!wants) {
          // Shift not held means forward. TrackModifiers has run by now, and a rich edit that has
          // UIFLAG_WANTRETURN keeps the Tab for itself.
          SetNextTabControl(GetKeyState(VK_SHIFT) >= 0);
          return true;
        }
      }
      if (!m_pFocus) break;
      TEventUI event =
          KeyEvent(uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN : UIEVENT_SYSKEY, m_pFocus, m_ptLastMousePos, wParam, lParam);
      // Remembered before the event, so the key-up goes to the control that got the key-down even
      // if its handler moves the focus. The first release uses it up.
      m_pEventKey = m_pFocus;
      m_pFocus->Event(event);
      return true;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      TrackModifiers(uMsg, wParam);
      if (!m_pEventKey) break;
      TEventUI event = KeyEvent(UIEVENT_KEYUP, m_pEventKey, m_ptLastMousePos, wParam, lParam);
      CControlUI* key = m_pEventKey;
      m_pEventKey = nullptr;
      key->Event(event);
      return true;
    }
    case WM_KILLFOCUS:
      // The capture is given up with the window's focus, and the message is still returned as
      // unhandled.
      if (IsCaptured()) ReleaseCapture();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace DuiLib
