/*
 * Records what reaches a test window and answers the few messages the tests use to drive it. Each
 * message is logged first, then either answered with bHandled TRUE and an early return, or passed
 * on with bHandled FALSE. Tests read the recorded fields afterwards.
 */
#include "tests/gui/test_windows.h"

#include "dui/UIMenu.h"
#include "platform/hook/capture.h"
#include "platform/msg/bus.h"

namespace guitest {

LRESULT TestWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  messages.push_back(uMsg);
  last_external = platform::msg::IsExternalMessage();
  if (uMsg >= 0xC000) registered.push_back({uMsg, wParam, lParam, last_external});
  if (uMsg == WM_KEYDOWN || uMsg == WM_KEYUP) keys.emplace_back(uMsg, wParam);
  if (uMsg == WM_MENUCLICK && wParam) {
    const auto* cmd = reinterpret_cast<const DuiLib::MenuCmd*>(wParam);
    menu_items.push_back(cmd->szName);
    menu_userdata.push_back(cmd->szUserData);
    bHandled = TRUE;
    return 0;
  }
  if (uMsg == RegisterWindowMessageW(L"ZelTestPing")) {
    bHandled = TRUE;
    // wParam 4 and lParam 5 give 45, while swapped arguments would give 54.
    return static_cast<LRESULT>(wParam * 10) + lParam;
  }
  if (uMsg == RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACRO_MSG") && lParam) {
    hook_points.push_back(reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(lParam)->pt);
  }
  if (uMsg == WM_COPYDATA && lParam) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const auto* bytes = static_cast<const unsigned char*>(cds->lpData);
    copied.assign(bytes, bytes + cds->cbData);
    copied_kind = cds->dwData;
    int sum = 0;
    // The sum lets the sender check the bytes from its own side: 1 to 12 gives 78.
    for (unsigned char b : copied) sum += b;
    bHandled = TRUE;
    return sum;
  }
  if (uMsg == WM_DPICHANGED && lParam) dpi_changes.emplace_back(wParam, *reinterpret_cast<const RECT*>(lParam));
  if (uMsg == WM_USER + 1) {  // the tray message
    tray_id = wParam;
    tray_mouse = lParam;
  }
  if (uMsg == WM_USER + 50) {
    Close(static_cast<UINT>(wParam));
    bHandled = TRUE;
    return 0;
  }
  // bHandled stays FALSE here, so the base class still gets the destruction; 3 becomes the message
  // loop's exit code.
  if (uMsg == WM_DESTROY && quits_) PostQuitMessage(3);
  bHandled = FALSE;
  return 0;
}

}  // namespace guitest
