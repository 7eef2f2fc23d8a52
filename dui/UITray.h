// The notification-area icon. Today's desktops show it as a
// StatusNotifierItem on the session bus; where none of their hosts runs but
// an X11 tray does, it is an XEmbed icon there. Its clicks reach the
// receiving window as the tray message (wParam = the icon id, lParam =
// WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
// WM_LBUTTONDBLCLK, or NIN_SELECT when a host activates the item, or
// UITRAY_HOSTGONE when the last tray that showed the icon went away); the
// entries of the menu set with SetMenu, where the host shows them itself,
// reach it as WM_MENUCLICK like a click in that menu. A desktop without a
// tray is not an error: the icon then simply is not shown.
#pragma once

#include <memory>
#include <string>

#include "dui/UIDefine.h"

typedef struct _GtkStatusIcon GtkStatusIcon;

namespace platform::tray {
class StatusNotifierItem;
}

#define UIMSG_TRAYICON (WM_USER + 1)
#ifndef NIN_SELECT
#define NIN_SELECT (WM_USER + 0)
#endif
// The tray that showed the icon ended (a bar restarted or crashed): nothing
// shows it until one comes back.
#define UITRAY_HOSTGONE (WM_USER + 0x10)

namespace DuiLib {

class CTrayIcon {
 public:
  CTrayIcon();
  ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // The icon is the program's own ("zelmora" in the icon theme, else a
  // generic one) until SetIcon names an image file.
  void CreateTrayIcon(HWND hRecvWnd, UINT uIconIDResource, LPCTSTR pstrToolTipText = nullptr,
                      UINT uMessage = UIMSG_TRAYICON);
  void DeleteTrayIcon();
  bool SetTooltipText(LPCTSTR pstrToolTipText);
  bool SetIcon(LPCTSTR pstrIconFile);
  void SetShowIcon();
  void SetHideIcon();
  // The menu (a menu XML of the skin) a host offers with the icon.
  void SetMenu(LPCTSTR pstrMenuXml);
  // Created (whether or not a tray shows it).
  bool Enabled() const { return m_bCreated; }
  // Shown in a tray of the desktop.
  bool IsVisible() const;

  // The messages a click makes (what the tray's own signals call).
  void OnButton(int button, bool press, bool double_click);
  // An X11 tray took the icon or let it go.
  void OnEmbeddedChanged();

 private:
  void OnItemShown(bool shown);
  void TellHostGone();
  void OnMenuEntry(size_t index);
  void ShowFallback();

  bool m_bCreated = false;
  bool m_bX11 = false;  // an XEmbed tray may take the icon
  // The XEmbed icon is made once a window is on the screen (its widget and
  // theme cost that first frame): asked for, and allowed.
  bool m_bFallbackAsked = false;
  bool m_bFallbackAllowed = false;
  std::shared_ptr<CTrayIcon*> m_pSelf;  // what a waiting callback finds
  GtkStatusIcon* m_pIcon = nullptr;     // the XEmbed icon, made once first shown
  bool m_bEmbedded = false;             // an X11 tray holds it
  std::string m_sIconName;              // of the icon theme, or
  std::string m_sIconFile;              // an image file (SetIcon)
  std::string m_sTip;
  std::unique_ptr<platform::tray::StatusNotifierItem> m_pItem;
  bool m_bItemShown = false;
  bool m_bShow = true;  // shown unless SetHideIcon
  std::wstring m_sMenu;
  HWND m_hRecvWnd = nullptr;
  UINT m_uId = 0;
  UINT m_uMessage = UIMSG_TRAYICON;
};

}  // namespace DuiLib
