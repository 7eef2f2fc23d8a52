// The notification-area icon. Where the desktop has a tray the icon shows
// there, and its clicks reach the receiving window as the tray message
// (wParam = the icon id, lParam = WM_LBUTTONDOWN, WM_LBUTTONUP,
// WM_RBUTTONDOWN, WM_RBUTTONUP or WM_LBUTTONDBLCLK). A desktop without a
// tray is not an error: the icon then simply is not shown.
#pragma once

#include <string>

#include "dui/UIDefine.h"

typedef struct _GtkStatusIcon GtkStatusIcon;

#define UIMSG_TRAYICON (WM_USER + 1)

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
  // Created (whether or not a tray shows it).
  bool Enabled() const { return m_pIcon != nullptr; }
  // Shown in a tray of the desktop.
  bool IsVisible() const;

  // The messages a click makes (what the tray's own signals call).
  void OnButton(int button, bool press, bool double_click);

 private:
  GtkStatusIcon* m_pIcon = nullptr;
  HWND m_hRecvWnd = nullptr;
  UINT m_uId = 0;
  UINT m_uMessage = UIMSG_TRAYICON;
};

}  // namespace DuiLib
