// The tray icon of the main window and the menu it opens.
#pragma once

#include <memory>

#include "dui/UIlib.h"

class CShellTray {
 public:
  // Mouse messages of the icon reach the window as message 0x0401, lParam
  // the mouse message (NIN_SELECT when a desktop's host activates it); the
  // entries of "menu.xml" that such a host shows itself arrive as 0x0479.
  CShellTray(HWND owner, LPCTSTR toolTip);
  ~CShellTray();
  void RemoveIcon();
  // A tray of the desktop shows the icon.
  bool Shown() const;
  // Opens "menu.xml" with the corner given by align at the point (screen
  // coordinates); an open menu is closed first. Clicks arrive as 0x0479.
  void ShowMenu(POINT point, DWORD align, DuiLib::CPaintManagerUI* manager);
  void CloseMenu();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};
