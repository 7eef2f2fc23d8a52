#include "tests/gui/test_windows.h"

#include "dui/UIMenu.h"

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
  if (uMsg == WM_USER + 1) {  // the tray message
    tray_id = wParam;
    tray_mouse = lParam;
  }
  if (uMsg == WM_USER + 50) {
    Close(static_cast<UINT>(wParam));
    bHandled = TRUE;
    return 0;
  }
  if (uMsg == WM_DESTROY && quits_) PostQuitMessage(3);
  bHandled = FALSE;
  return 0;
}

}  // namespace guitest
