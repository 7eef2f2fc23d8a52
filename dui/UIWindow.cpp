/*
 * Joins window objects of the message layer to their GTK windows and to the skins shown in them.
 * CWindowWnd::Create makes the message object, links it to the C++ object through its user data,
 * then makes the native window and sends WM_CREATE. WndProc follows that link to HandleMessage,
 * where WindowImplBase tries its own handlers, HandleCustomMessage, the paint manager and at last
 * DefWindowProcW. DestroyWindow ends a window: WM_NCDESTROY cuts the link, finishes a modal loop
 * and calls OnFinalMessage, after which the C++ object may be gone.
 */
#include "dui/UIWindow.h"

#include <algorithm>
#include <set>

#include "dui/UIWindowGtk.h"
#include "platform/debug.h"
#include "platform/msg/bus.h"

namespace DuiLib {

namespace {

// One text shared by all windows, which each call of Create overwrites or clears.
std::string& CreateFailureText() {
  static std::string text;
  return text;
}

}  // namespace

CWindowWnd::CWindowWnd() = default;

// The reference shows whatever a later Create writes; copy the string to keep it.
const std::string& CWindowWnd::LastCreateFailure() { return CreateFailureText(); }

CWindowWnd::~CWindowWnd() {
  // A window object that goes away first takes its window with it, without
  // calling back into the half-destroyed object.
  if (m_hWnd && IsWindow(m_hWnd)) {
    // Without user data, WndProc passes the closing messages to DefWindowProcW.
    platform::msg::SetUserData(m_hWnd, nullptr);
    DestroyWindow(m_hWnd);
  }
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc, HMENU hMenu) {
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                hMenu);
}

HWND CWindowWnd::CreateDuiWindow(HWND hwndParent, LPCTSTR pstrWindowName, DWORD dwStyle, DWORD dwExStyle) {
  // The zero size becomes 1 by 1 in Create; a skin with an initial size enlarges it while
  // WM_CREATE is handled.
  return Create(hwndParent, pstrWindowName, dwStyle, dwExStyle, 0, 0, 0, 0, nullptr);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy,
                        HMENU) {
  if (m_hWnd) {
    CreateFailureText() = "the window is made already";
    return nullptr;
  }
  if (!gtkhost::EnsureStarted()) {
    OutputDebugStringW(L"window: no display to show windows on\n");
    CreateFailureText() = gtkhost::StartFailure();
    return nullptr;
  }
  CreateFailureText().clear();
  m_dwStyle = dwStyle;
  m_dwExStyle = dwExStyle;
  std::wstring title = pstrName ? pstrName : L"";
  std::wstring cls = GetWindowClassName() ? GetWindowClassName() : L"";
  HWND hwnd = platform::msg::CreateWindowObject(cls, title, &CWindowWnd::WndProc);
  // Set before the native window is made and WM_CREATE is sent, since WndProc finds the object
  // only through it.
  platform::msg::SetUserData(hwnd, this);
  if (hwndParent) platform::msg::SetParent(hwnd, hwndParent);
  // Needed before WM_CREATE, whose handler passes m_hWnd to the paint manager.
  m_hWnd = hwnd;

  // CW_USEDEFAULT gives 640 by 480; any other size of zero or less becomes 1.
  if (cx == CW_USEDEFAULT || cx <= 0) cx = cx == CW_USEDEFAULT ? 640 : 1;
  if (cy == CW_USEDEFAULT || cy <= 0) cy = cy == CW_USEDEFAULT ? 480 : 1;
  // One default coordinate is enough to ignore both. The window starts at 0, 0 and is centred
  // after WM_CREATE, when a skin may have changed its size.
  bool place_default = x == CW_USEDEFAULT || y == CW_USEDEFAULT;
  gtkhost::CreateParams params;
  params.parent = hwndParent;
  params.popup = m_bPopupHost;
  params.tool_window = (dwExStyle & WS_EX_TOOLWINDOW) != 0;
  params.bounds =
      RECT{place_default ? 0 : x, place_default ? 0 : y, (place_default ? 0 : x) + cx, (place_default ? 0 : y) + cy};
  params.title = title;
  gtkhost::CreateNative(hwnd, params, &CWindowWnd::PaintThunk);
  if (!hwndParent) platform::bus::Announce(hwnd, cls, title);

  ::SendMessageW(hwnd, WM_CREATE, 0, 0);
  // A WM_CREATE handler may destroy the window, and OnFinalMessage may then have deleted this
  // object, so no member is touched on this path.
  if (!IsWindow(hwnd)) {
    CreateFailureText() = "the window was destroyed while it was being made";
    return nullptr;
  }
  if (place_default) CenterWindow();
  if (dwExStyle & WS_EX_TOPMOST) ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (dwStyle & WS_VISIBLE) ::ShowWindow(hwnd, SW_SHOWNORMAL);
  return hwnd;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (!m_hWnd) return;
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// Runs a nested loop until WM_NCDESTROY marks the state done, and returns the wParam of the
// WM_CLOSE that closed the window: Close(5) makes it return 5. Without a window it returns -1 cast
// to UINT.
UINT CWindowWnd::ShowModal() {
  HWND hwnd = m_hWnd;
  if (!hwnd || !IsWindow(hwnd)) return static_cast<UINT>(-1);
  HWND parent = platform::msg::GetParent(hwnd);
  ModalState state;
  m_pModal = &state;
  // The parent takes no input while the loop runs; each way out of the loop enables it again
  // below.
  if (parent && IsWindow(parent)) ::EnableWindow(parent, FALSE);
  gtkhost::SetModal(hwnd, true);
  ::ShowWindow(hwnd, SW_SHOWNORMAL);
  ::SetFocus(hwnd);
  // This object may delete itself when its window goes (OnFinalMessage):
  // after the loop only the state on this stack is used.
  gtkhost::RunUntil([&state] { return state.done; });
  // m_pModal must not be left pointing at this stack frame. When the window has gone, WndProc has
  // cleared it already.
  if (!state.done) {
    // WM_QUIT ended the loop; the window outlives it.
    m_pModal = nullptr;
    gtkhost::SetModal(hwnd, false);
  }
  // Tested again, as the parent may have been destroyed during the loop.
  if (parent && IsWindow(parent)) {
    ::EnableWindow(parent, TRUE);
    ::SetForegroundWindow(parent);
  }
  return state.result;
}

void CWindowWnd::Close(UINT nRet) {
  // Posted, not sent, so the caller finishes its own work before the window goes. nRet travels in
  // wParam and becomes the result of ShowModal.
  if (m_hWnd) ::PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nRet), 0);
}

void CWindowWnd::CenterWindow() {
  if (!m_hWnd) return;
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  RECT area{};
  HWND parent = platform::msg::GetParent(m_hWnd);
  MONITORINFO info{sizeof info, {}, {}, 0};
  ::GetMonitorInfoW(
      ::MonitorFromWindow(parent && ::IsWindowVisible(parent) ? parent : m_hWnd, MONITOR_DEFAULTTONEAREST), &info);
  area = info.rcWork;
  // A visible parent that is not minimized is the area to centre on; otherwise it is the monitor's
  // work area. A window 640 wide on an area from 0 to 1920 gets x = 640.
  if (parent && ::IsWindowVisible(parent) && !::IsIconic(parent)) ::GetWindowRect(parent, &area);
  int x = area.left + (area.right - area.left - w) / 2;
  int y = area.top + (area.bottom - area.top - h) / 2;
  // Stay on the monitor.
  if (!IsRectEmpty(&info.rcWork)) {
    // The maximum is taken last, so a window larger than the work area lines up with its left and
    // top edges: 1200 wide on 0 to 1000 gives min(-100, -200) = -200, then 0.
    x = std::max<int>(info.rcWork.left, std::min<int>(x, info.rcWork.right - w));
    y = std::max<int>(info.rcWork.top, std::min<int>(y, info.rcWork.bottom - h));
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessageW(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessageW(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT rc{};
  if (!::GetClientRect(m_hWnd, &rc)) return;
  // A negative value keeps that dimension: (300, -1) changes the width only.
  if (cx >= 0) rc.right = cx;
  if (cy >= 0) rc.bottom = cy;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CWindowWnd*>(platform::msg::GetUserData(hwnd));
  if (!self) return DefWindowProcW(hwnd, uMsg, wParam, lParam);
  // Stored before the message is handled, because handling it can destroy the window and end the
  // modal loop at once.
  if (uMsg == WM_CLOSE && self->m_pModal) self->m_pModal->result = static_cast<UINT>(wParam);
  LRESULT r = self->HandleMessage(uMsg, wParam, lParam);
  // Done after HandleMessage, so the handlers still see a valid m_hWnd. OnFinalMessage comes last,
  // since nothing may touch self after it; r is a local copy.
  if (uMsg == WM_NCDESTROY) {
    platform::msg::SetUserData(hwnd, nullptr);
    self->m_hWnd = nullptr;
    if (self->m_pModal) {
      // The state belongs to ShowModal's stack: it is marked done and then let go.
      self->m_pModal->done = true;
      self->m_pModal = nullptr;
    }
    self->OnFinalMessage(hwnd);  // may delete the object
  }
  return r;
}

void CWindowWnd::PaintThunk(HWND hwnd, cairo_t* cr, const RECT& rc) {
  if (auto* self = static_cast<CWindowWnd*>(platform::msg::GetUserData(hwnd))) self->PaintWindow(cr, rc);
}

}  // namespace DuiLib

BOOL DestroyWindow(HWND hwnd) {
  // Handles being destroyed. A handler of WM_DESTROY that calls DestroyWindow on the same window
  // gets FALSE instead of starting over.
  static std::set<HWND> going;
  if (!IsWindow(hwnd) || going.count(hwnd)) return FALSE;
  going.insert(hwnd);
  // Owned windows go first, as on Windows.
  for (HWND h : platform::msg::EnumWindows()) {
    if (h != hwnd && platform::msg::GetParent(h) == hwnd) DestroyWindow(h);
  }
  if (!IsWindow(hwnd)) return TRUE;
  // A window made by CreateHeadless has nothing on the screen to hide.
  if (DuiLib::gtkhost::HasNative(hwnd)) ::ShowWindow(hwnd, SW_HIDE);
  ::SendMessageW(hwnd, WM_DESTROY, 0, 0);
  ::SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  // The native window and the message object outlive both messages, so handlers can still use the
  // handle. From here only the handle is used, as the C++ object may be deleted.
  DuiLib::gtkhost::DestroyNative(hwnd);
  platform::bus::Withdraw(hwnd);
  platform::msg::DestroyWindowObject(hwnd);
  going.erase(hwnd);
  return TRUE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_CLOSE:
      // Closing destroys by default; a window that wants to stay open has to handle WM_CLOSE
      // itself.
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are for the system's own use and are masked off: 0xF012
      // counts as SC_MOVE, 0xF010.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ::ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ::ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ::ShowWindow(hwnd, SW_RESTORE);
          break;
        case SC_MOVE:
          DuiLib::gtkhost::BeginMoveDrag(hwnd);
          break;
        default:
          break;
      }
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    default:
      return 0;
  }
}

namespace DuiLib {

DUI_BEGIN_MESSAGE_MAP(WindowImplBase, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, WindowImplBase::OnClick)
DUI_END_MESSAGE_MAP()

WindowImplBase::WindowImplBase() = default;
// The derived part is gone by now, so virtual handlers called during this close are those of
// WindowImplBase.
WindowImplBase::~WindowImplBase() {
  // Closed while the paint manager still exists.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

// Undoes what OnCreate registered with the paint manager and hands it the control tree to release.
// An override that deletes the object should call this first.
void WindowImplBase::OnFinalMessage(HWND hWnd) {
  m_pm.RemovePreMessageFilter(this);
  m_pm.RemoveNotifier(this);
  m_pm.ReapObjects(m_pm.GetRoot());
}

void WindowImplBase::Notify(TNotifyUI& msg) { CNotifyPump::NotifyPump(msg); }

void WindowImplBase::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  CDuiString name = msg.pSender->GetName();
  if (name.CompareNoCase(L"closebtn") == 0) {
    Close();
  } else if (name.CompareNoCase(L"minbtn") == 0) {
    // Sent as a system command so that it passes through OnSysCommand, which swaps the maximize
    // and restore buttons.
    SendMessageW(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name.CompareNoCase(L"maxbtn") == 0) {
    SendMessageW(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name.CompareNoCase(L"restorebtn") == 0) {
    SendMessageW(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

// FALSE if the control or any of its parents is one of the listed kinds, so a label inside a list
// does not drag the window. A null control gives TRUE.
BOOL WindowImplBase::IsInStaticControl(CControlUI* pControl) {
  static const wchar_t* const kInteractive[] = {L"Button", L"Option", L"Edit", L"RichEdit",
                                                L"Slider", L"Combo",  L"List", L"ScrollBar"};
  for (CControlUI* c = pControl; c; c = c->GetParent()) {
    for (const wchar_t* name : kInteractive) {
      if (c->GetInterface(name)) return FALSE;
    }
  }
  return TRUE;
}

// FALSE leaves the key unhandled; an override that returns anything else consumes it in
// MessageHandler.
LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) { return FALSE; }

void WindowImplBase::PaintWindow(cairo_t* cr, const RECT& rc) { m_pm.Paint(cr, rc); }

// Called as a message filter, which OnCreate registers. bHandled is left as it came for everything
// but Return and Escape.
LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    LRESULT r = ResponseDefaultKeyEvent(wParam);
    bHandled = r != FALSE;
    return r;
  }
  return FALSE;
}

// HandleMessage starts with bHandled TRUE, so an override consumes the message unless it says
// otherwise. Setting FALSE, as here and in the similar handlers below, passes it on; for WM_CLOSE
// that ends in DefWindowProcW destroying the window.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ::ScreenToClient(m_hWnd, &pt);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  RECT caption = m_pm.GetDPIObj()->Scale(m_pm.GetCaptionRect());
  // A caption with a negative bottom reaches to the bottom of the window.
  LONG bottom = caption.bottom < 0 ? client.bottom + caption.bottom : caption.bottom;
  // The left and right of the caption are insets from the client edges, while top and bottom are
  // positions. A caption of 10, 0, 10, 32 in a client 400 wide covers x 10 to 389 and y 0 to 31; a
  // bottom of -20 in a client 600 high ends at 580.
  if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
      pt.y < bottom) {
    // Buttons and other interactive controls inside the caption stay clickable; only the rest
    // drags the window.
    CControlUI* control = m_pm.FindControl(pt);
    if (!control || IsInStaticControl(control)) return HTCAPTION;
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    // A close by the window manager closes this window only, with result 0.
    SendMessageW(WM_CLOSE, 0, 0);
    return 0;
  }
  // The state is compared before and after the command, so the buttons change only when the window
  // really was maximized or restored. A skin may lack either button.
  BOOL zoomed = ::IsZoomed(m_hWnd);
  LRESULT r = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  if (::IsZoomed(m_hWnd) != zoomed) {
    bool now = ::IsZoomed(m_hWnd) != FALSE;
    if (CControlUI* max = m_pm.FindControl(L"maxbtn")) max->SetVisible(!now);
    if (CControlUI* restore = m_pm.FindControl(L"restorebtn")) restore->SetVisible(now);
  }
  return r;
}

// Makes a window without a native one: messages go straight to HandleMessage, past WndProc and the
// user data. A second call returns the existing handle.
HWND WindowImplBase::CreateHeadless(LPCTSTR title) {
  if (m_hWnd) return m_hWnd;
  m_hWnd = platform::msg::CreateWindowObject(
      GetWindowClassName(), title, [this](HWND, UINT m, WPARAM w, LPARAM l) { return HandleMessage(m, w, l); });
  BOOL handled = TRUE;
  // WM_CREATE's work is called directly; if it fails, the object is removed and the result is
  // null.
  if (OnCreate(WM_CREATE, 0, 0, handled) != 0) {
    platform::msg::DestroyWindowObject(m_hWnd);
    m_hWnd = nullptr;
  }
  return m_hWnd;
}

// The low word of wParam is the new DPI, and lParam may point to the window rectangle to take. The
// DPI is set before the resize, so the layout that follows uses the new scale.
void WindowImplBase::ApplyDpiChange(WPARAM wParam, LPARAM lParam) {
  m_pm.SetDPI(LOWORD(wParam));
  m_pm.ResetDPIAssets();
  if (const auto* rc = reinterpret_cast<const RECT*>(lParam)) {
    ::SetWindowPos(m_hWnd, nullptr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (CControlUI* root = m_pm.GetRoot()) root->NeedUpdate();
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Comes before the skin is built, because the builder works with this paint manager.
  m_pm.Init(m_hWnd, GetManagerName(), &m_host);
  m_pm.AddPreMessageFilter(this);
  CDialogBuilder builder;
  CDuiString skin = GetSkinFile();
  CControlUI* root = builder.Create(STRINGorID(skin.GetData()), nullptr, this, &m_pm);
  if (!root) {
    CDuiString text = L"cannot build the skin ";
    text += skin;
    text += L": ";
    text += builder.GetLastErrorMessage();
    text += L"\n";
    OutputDebugStringW(text.GetData());
    return -1;
  }
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  // Known only once the skin is built. A width or height of zero leaves the window at its size.
  SIZE init = m_pm.GetInitSize();
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  if (init.cx > 0 && init.cy > 0 && (init.cx != client.right || init.cy != client.bottom)) {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, init.cx, init.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    ::GetClientRect(m_hWnd, &client);
  }
  // The size is read back after the resize instead of assumed. InitWindow runs last, so an
  // override finds the control tree attached and the client size set.
  m_pm.SetClientSize(client.right, client.bottom);
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LONG WindowImplBase::GetStyle() { return static_cast<LONG>(m_dwStyle); }

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

// Each step runs only if the one before left the message unhandled. A message without a case goes
// straight to HandleCustomMessage.
LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  BOOL handled = TRUE;
  switch (uMsg) {
    case WM_CREATE:
      r = OnCreate(uMsg, wParam, lParam, handled);
      break;
    case WM_CLOSE:
      r = OnClose(uMsg, wParam, lParam, handled);
      break;
    case WM_DESTROY:
      r = OnDestroy(uMsg, wParam, lParam, handled);
      break;
    case WM_NCHITTEST:
      r = OnNcHitTest(uMsg, wParam, lParam, handled);
      break;
    case WM_GETMINMAXINFO:
      r = OnGetMinMaxInfo(uMsg, wParam, lParam, handled);
      break;
    case WM_MOUSEWHEEL:
      r = OnMouseWheel(uMsg, wParam, lParam, handled);
      break;
    case WM_SIZE:
      r = OnSize(uMsg, wParam, lParam, handled);
      break;
    case WM_CHAR:
      r = OnChar(uMsg, wParam, lParam, handled);
      break;
    case WM_SYSCOMMAND:
      r = OnSysCommand(uMsg, wParam, lParam, handled);
      break;
    case WM_KEYDOWN:
      r = OnKeyDown(uMsg, wParam, lParam, handled);
      break;
    case WM_KILLFOCUS:
      r = OnKillFocus(uMsg, wParam, lParam, handled);
      break;
    case WM_SETFOCUS:
      r = OnSetFocus(uMsg, wParam, lParam, handled);
      break;
    case WM_LBUTTONUP:
      r = OnLButtonUp(uMsg, wParam, lParam, handled);
      break;
    case WM_LBUTTONDOWN:
      r = OnLButtonDown(uMsg, wParam, lParam, handled);
      break;
    case WM_MOUSEMOVE:
      r = OnMouseMove(uMsg, wParam, lParam, handled);
      break;
    case WM_MOUSEHOVER:
      r = OnMouseHover(uMsg, wParam, lParam, handled);
      break;
    default:
      handled = FALSE;
      break;
  }
  if (handled) return r;
  r = HandleCustomMessage(uMsg, wParam, lParam, handled);
  if (handled) return r;
  // The paint manager says whether it took the message and puts its answer in r.
  if (m_pm.MessageHandler(uMsg, wParam, lParam, r)) return r;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// The paint manager reaches its window through this host, given to it in OnCreate. The handle is
// read from the owner at each call, so it follows m_hWnd.
void WindowImplBase::Host::InvalidateRect(const RECT& rc) { ::InvalidateRect(owner_->m_hWnd, &rc, FALSE); }
void WindowImplBase::Host::SetCapture() { ::SetCapture(owner_->m_hWnd); }
void WindowImplBase::Host::ReleaseCapture() { ::ReleaseCapture(); }
void WindowImplBase::Host::SetCursor(int cursor) { gtkhost::SetCursor(owner_->m_hWnd, cursor); }
void WindowImplBase::Host::SetTextInput(bool active, const RECT& caret) {
  gtkhost::SetTextInput(owner_->m_hWnd, active, caret);
}
// Only the text is passed on; the title and the rectangle are ignored.
void WindowImplBase::Host::ShowToolTip(const CDuiString& text, const CDuiString& title, const RECT&) {
  gtkhost::SetToolTip(owner_->m_hWnd, text.GetData());
}
void WindowImplBase::Host::ResizeClient(int cx, int cy) { owner_->ResizeClient(cx, cy); }
void WindowImplBase::Host::SetMinClientSize(int cx, int cy) { gtkhost::SetMinSize(owner_->m_hWnd, cx, cy); }

}  // namespace DuiLib
