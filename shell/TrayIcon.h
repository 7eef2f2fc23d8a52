// The tray icon of the main window and the menu it opens.
#pragma once

#include <memory>

#include "dui/UIlib.h"

class CShellTray {
 public:
  // Mouse messages of the icon reach the window as message 0x0401, lParam
  // the mouse message.
  CShellTray(HWND owner, LPCTSTR toolTip);
  ~CShellTray();
  void RemoveIcon();
  // Opens "menu.xml" with the corner given by align at the point (screen
  // coordinates); an open menu is closed first. Clicks arrive as 0x0479.
  void ShowMenu(POINT point, DWORD align, DuiLib::CPaintManagerUI* manager);
  void CloseMenu();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};
