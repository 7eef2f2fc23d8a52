// Popup menus built from menu XML in the toolkit's usual form:
//   <Window>
//     <Menu width="180" bkcolor="#FF202020">
//       <MenuElement name="about_menu" text="About" height="30"/>
//       <MenuElement name="record" text="Record">       (a submenu)
//         <MenuElement name="record_before" text="Before"/>
//       </MenuElement>
//     </Menu>
//   </Window>
// A MenuElement takes the attributes of a button (text, textcolor, font,
// hotbkcolor ...) plus "userdata" and "checked". A click on an item without
// a submenu closes the menu and sends WM_MENUCLICK to the window of the
// paint manager given to Init, with wParam pointing to a MenuCmd that is
// valid only while the message is handled: the receiver copies what it
// needs and frees nothing. A click elsewhere or Escape closes the menu.
//
// The creator owns a CMenuWnd: a closed menu stays until it is deleted, and
// deleting an open menu closes it.
#pragma once

#include <memory>
#include <vector>

#include "dui/UILabel.h"
#include "dui/UIWindow.h"

namespace DuiLib {

enum MenuAlignment {
  eMenuAlignment_Left = 1 << 1,    // the menu's left edge at the point
  eMenuAlignment_Top = 1 << 2,     // its top edge at the point
  eMenuAlignment_Right = 1 << 3,   // its right edge at the point
  eMenuAlignment_Bottom = 1 << 4,  // its bottom edge at the point
};

#define WM_MENUCLICK (WM_USER + 121)

struct MenuCmd {
  TCHAR szName[256];
  TCHAR szUserData[1024];
  TCHAR szText[1024];
  BOOL bChecked;
};

struct MenuItemSpec;

// The items of a menu's first level as clicks report them (texts resolved),
// for showing the same menu elsewhere; empty when the XML cannot be read.
std::vector<MenuCmd> ReadMenuEntries(STRINGorID xml);

class CMenuElementUI : public CButtonUI {
 public:
  LPCTSTR GetClass() const override { return L"MenuElementUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void DoEvent(TEventUI& event) override;
  bool IsChecked() const { return m_bChecked; }
  int GetMenuIndex() const { return m_nIndex; }

 private:
  bool m_bChecked = false;
  int m_nIndex = -1;  // position in its menu
};

class CMenuWnd : public WindowImplBase {
 public:
  CMenuWnd();
  ~CMenuWnd() override;

  // Opens the menu; xml is a file under the skin folder, a resource id or XML
  // text. The point is in screen coordinates; the menu stays on its monitor.
  void Init(CMenuElementUI* pOwner, STRINGorID xml, POINT point, CPaintManagerUI* pMainPaintManager,
            void* pMenuCheckInfo = nullptr, DWORD dwAlignment = eMenuAlignment_Left | eMenuAlignment_Top);
  // A menu on the heap, opened at once; the caller deletes it.
  static CMenuWnd* CreateMenu(CMenuElementUI* pOwner, STRINGorID xml, POINT point, CPaintManagerUI* pMainPaintManager,
                              void* pMenuCheckInfo = nullptr,
                              DWORD dwAlignment = eMenuAlignment_Left | eMenuAlignment_Top);
  // Closes this menu and its submenus (the whole chain from the root).
  void CloseMenu();
  bool IsOpen() const;

  void Notify(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  CControlUI* CreateControl(LPCTSTR pstrClass) override;

  // Opens the submenu of the item at that position (hover or click).
  void OpenSubMenu(int index);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"DuiMenuWnd"; }
  CDuiString GetSkinFile() override { return m_sSkin; }
  void OnFinalMessage(HWND hWnd) override;

 private:
  void Open(std::shared_ptr<const MenuItemSpec> level, POINT point, DWORD alignment, HWND owner, CMenuWnd* root,
            CMenuWnd* parent);
  void Report(CMenuElementUI* item);
  CMenuWnd* Root() { return m_pRoot ? m_pRoot : this; }

  std::shared_ptr<const MenuItemSpec> m_level;  // the items this window shows
  CDuiString m_sSkin;
  HWND m_hOwner = nullptr;
  CMenuWnd* m_pRoot = nullptr;    // null for the root menu
  CMenuWnd* m_pParent = nullptr;  // the menu this one is a submenu of
  std::unique_ptr<CMenuWnd> m_pSub;
  int m_nSubIndex = -1;
  MenuCmd m_cmd{};
};

}  // namespace DuiLib
