/*
 * Turns capture events into the records and messages of the hook interface. InstallHook puts a
 * forwarding function into the process's mouse capture and starts the desktop button watch for
 * modes that have a message; UnInstallHook undoes both, but only for the window remembered in
 * g_target.
 */
#include "platform/hook/capture.h"
#include "platform/hook/desktop.h"
#include "platform/msg/window.h"

namespace {

HWND g_target = nullptr;

UINT MessageOfMode(int mode) {
  switch (mode) {
    case 4:
      return RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACRO_MSG");
    case 8:
      return RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG");
    case 16:
      return RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACROLATER_MSG");
    case 32:
      return RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACROSINGLE_MSG");
    default:
      // Zero stands for "send nothing" in InstallHook.
      return 0;
  }
}

bool IsButton(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case 0x020B:
    case 0x020C:  // WM_XBUTTONDOWN, WM_XBUTTONUP
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace platform::hook {

// Releasing an extended key with WM_SYSKEYUP gives 0x01 | 0x80 | 0x20 = 0xA1.
KBDLLHOOKSTRUCT ToHookStruct(const KeyEvent& e) {
  DWORD flags = (e.extended ? LLKHF_EXTENDED : 0) | (e.down ? 0 : LLKHF_UP);
  if (e.message == WM_SYSKEYDOWN || e.message == WM_SYSKEYUP) flags |= LLKHF_ALTDOWN;
  return KBDLLHOOKSTRUCT{e.vk, e.scan, flags, e.time, 0};
}

MOUSEHOOKSTRUCTEX ToHookStruct(const MouseEvent& e, HWND hwnd) {
  MOUSEHOOKSTRUCTEX s{};
  s.pt = e.point;
  s.hwnd = hwnd;
  s.wHitTestCode = 1;  // HTCLIENT
  // X button 2 becomes 0x00020000; other buttons leave 0.
  s.mouseData = static_cast<DWORD>(e.xbutton) << 16;
  return s;
}

}  // namespace platform::hook

int InstallHook(HWND hwnd, int mode) {
  UINT msg = MessageOfMode(mode);
  g_target = hwnd;
  platform::hook::SetMouseCapture([hwnd, msg](const platform::hook::MouseEvent& e) {
    // The window may be destroyed while the hook is still installed, so it is checked at each
    // event.
    if (msg && IsButton(e.message) && IsWindow(hwnd)) {
      MOUSEHOOKSTRUCTEX s = platform::hook::ToHookStruct(e, hwnd);
      // s is on the stack, which suffices because SendMessageW returns only after the message is
      // handled.
      SendMessageW(hwnd, msg, e.message, reinterpret_cast<LPARAM>(&s));
    }
    return false;
  });
  if (msg) {
    // The result is ignored: if the desktop cannot be watched, events of the program's own windows
    // still reach the capture.
    platform::hook::WatchDesktopButtons();
  } else {
    platform::hook::StopDesktopButtons();
  }
  return 1;
}

int UnInstallHook(HWND hwnd) {
  if (!g_target || hwnd != g_target) return 0;
  g_target = nullptr;
  platform::hook::StopDesktopButtons();
  platform::hook::SetMouseCapture(nullptr);
  return 1;
}
