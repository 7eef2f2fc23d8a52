#include "dui/UIWindow.h"

#include <algorithm>
#include <set>

#include "dui/UIWindowGtk.h"
#include "platform/msg/bus.h"

namespace DuiLib {

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
  // A window object that goes away first takes its window with it, without
  // calling back into the half-destroyed object.
  if (m_hWnd && IsWindow(m_hWnd)) {
    platform::msg::SetUserData(m_hWnd, nullptr);
    DestroyWindow(m_hWnd);
  }
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                        HMENU hMenu) {
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                hMenu);
}

HWND CWindowWnd::CreateDuiWindow(HWND hwndParent, LPCTSTR pstrWindowName, DWORD dwStyle, DWORD dwExStyle) {
  return Create(hwndParent, pstrWindowName, dwStyle, dwExStyle, 0, 0, 0, 0, nullptr);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx,
                        int cy, HMENU) {
  if (m_hWnd || !gtkhost::EnsureStarted()) return nullptr;
  m_dwStyle = dwStyle;
  m_dwExStyle = dwExStyle;
  std::wstring title = pstrName ? pstrName : L"";
  std::wstring cls = GetWindowClassName() ? GetWindowClassName() : L"";
  HWND hwnd = platform::msg::CreateWindowObject(cls, title, &CWindowWnd::WndProc);
  platform::msg::SetUserData(hwnd, this);
  if (hwndParent) platform::msg::SetParent(hwnd, hwndParent);
  m_hWnd = hwnd;

  if (cx == CW_USEDEFAULT || cx <= 0) cx = cx == CW_USEDEFAULT ? 640 : 1;
  if (cy == CW_USEDEFAULT || cy <= 0) cy = cy == CW_USEDEFAULT ? 480 : 1;
  bool place_default = x == CW_USEDEFAULT || y == CW_USEDEFAULT;
  gtkhost::CreateParams params;
  params.parent = hwndParent;
  params.popup = m_bPopupHost;
  params.tool_window = (dwExStyle & WS_EX_TOOLWINDOW) != 0;
  params.bounds = RECT{place_default ? 0 : x, place_default ? 0 : y, (place_default ? 0 : x) + cx,
                       (place_default ? 0 : y) + cy};
  params.title = title;
  gtkhost::CreateNative(hwnd, params, &CWindowWnd::PaintThunk);
  if (!hwndParent) platform::bus::Announce(hwnd, cls, title);

  ::SendMessageW(hwnd, WM_CREATE, 0, 0);
  if (!IsWindow(hwnd)) return nullptr;  // destroyed while being created
  if (place_default) CenterWindow();
  if (dwExStyle & WS_EX_TOPMOST) ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (dwStyle & WS_VISIBLE) ::ShowWindow(hwnd, SW_SHOWNORMAL);
  return hwnd;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (!m_hWnd) return;
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
  HWND hwnd = m_hWnd;
  if (!hwnd || !IsWindow(hwnd)) return static_cast<UINT>(-1);
  HWND parent = platform::msg::GetParent(hwnd);
  ModalState state;
  m_pModal = &state;
  if (parent && IsWindow(parent)) ::EnableWindow(parent, FALSE);
  gtkhost::SetModal(hwnd, true);
  ::ShowWindow(hwnd, SW_SHOWNORMAL);
  ::SetFocus(hwnd);
  // This object may delete itself when its window goes (OnFinalMessage):
  // after the loop only the state on this stack is used.
  gtkhost::RunUntil([&state] { return state.done; });
  if (!state.done) {
    // WM_QUIT ended the loop; the window outlives it.
    m_pModal = nullptr;
    gtkhost::SetModal(hwnd, false);
  }
  if (parent && IsWindow(parent)) {
    ::EnableWindow(parent, TRUE);
    ::SetForegroundWindow(parent);
  }
  return state.result;
}

void CWindowWnd::Close(UINT nRet) {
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
  ::GetMonitorInfoW(::MonitorFromWindow(parent && ::IsWindowVisible(parent) ? parent : m_hWnd,
                                        MONITOR_DEFAULTTONEAREST),
                    &info);
  area = info.rcWork;
  if (parent && ::IsWindowVisible(parent) && !::IsIconic(parent)) ::GetWindowRect(parent, &area);
  int x = area.left + (area.right - area.left - w) / 2;
  int y = area.top + (area.bottom - area.top - h) / 2;
  // Stay on the monitor.
  if (!IsRectEmpty(&info.rcWork)) {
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
  if (uMsg == WM_CLOSE && self->m_pModal) self->m_pModal->result = static_cast<UINT>(wParam);
  LRESULT r = self->HandleMessage(uMsg, wParam, lParam);
  if (uMsg == WM_NCDESTROY) {
    platform::msg::SetUserData(hwnd, nullptr);
    self->m_hWnd = nullptr;
    if (self->m_pModal) {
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
  static std::set<HWND> going;
  if (!IsWindow(hwnd) || going.count(hwnd)) return FALSE;
  going.insert(hwnd);
  // Owned windows go first, as on Windows.
  for (HWND h : platform::msg::EnumWindows()) {
    if (h != hwnd && platform::msg::GetParent(h) == hwnd) DestroyWindow(h);
  }
  if (!IsWindow(hwnd)) return TRUE;
  if (DuiLib::gtkhost::HasNative(hwnd)) ::ShowWindow(hwnd, SW_HIDE);
  ::SendMessageW(hwnd, WM_DESTROY, 0, 0);
  ::SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  DuiLib::gtkhost::DestroyNative(hwnd);
  platform::bus::Withdraw(hwnd);
  platform::msg::DestroyWindowObject(hwnd);
  going.erase(hwnd);
  return TRUE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (wparam & 0xFFF0) {
        case SC_CLOSE: ::SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ::ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ::ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ::ShowWindow(hwnd, SW_RESTORE); break;
        case SC_MOVE: DuiLib::gtkhost::BeginMoveDrag(hwnd); break;
        default: break;
      }
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    default:
      return 0;
  }
}
