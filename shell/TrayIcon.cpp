/*
 * Keeps the tray icon and the pop-up menu in one private Impl: the icon lives from the constructor
 * until RemoveIcon, while each ShowMenu makes a new menu window.
 */
#include "shell/TrayIcon.h"

#include "dui/UIMenu.h"
#include "dui/UITray.h"
#include "shell/ShellMessages.h"

using namespace DuiLib;

struct CShellTray::Impl {
  CTrayIcon icon;
  std::unique_ptr<CMenuWnd> menu;
};

CShellTray::CShellTray(HWND owner, LPCTSTR toolTip) : m_pImpl(std::make_unique<Impl>()) {
  m_pImpl->icon.CreateTrayIcon(owner, 107, toolTip, kMsgTray);
  const CDuiString image = CPaintManagerUI::GetResourcePath() + L"common\\main\\tray.png";
  m_pImpl->icon.SetIcon(image.GetData());
  m_pImpl->icon.SetMenu(L"menu.xml");
}

// Defined here because unique_ptr needs the complete Impl to delete it.
CShellTray::~CShellTray() {
  CloseMenu();
  RemoveIcon();
}

void CShellTray::RemoveIcon() { m_pImpl->icon.DeleteTrayIcon(); }

bool CShellTray::Shown() const { return m_pImpl->icon.IsVisible(); }

void CShellTray::ShowMenu(POINT point, DWORD align, CPaintManagerUI* manager) {
  // The assignment destroys any earlier menu before the new one is initialised.
  m_pImpl->menu = std::make_unique<CMenuWnd>();
  m_pImpl->menu->Init(nullptr, STRINGorID(L"menu.xml"), point, manager, nullptr, align);
}

void CShellTray::CloseMenu() { m_pImpl->menu.reset(); }
