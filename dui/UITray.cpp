#include "dui/UITray.h"

// GtkStatusIcon is the tray protocol that X11 desktops still speak; GTK marks
// it deprecated without a replacement inside GTK 3.
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include <gtk/gtk.h>

#include "dui/UIWindowGtk.h"
#include "platform/msg/window.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

namespace DuiLib {
namespace {

gboolean OnTrayButton(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
  auto* tray = static_cast<CTrayIcon*>(data);
  tray->OnButton(static_cast<int>(e->button), e->type != GDK_BUTTON_RELEASE, e->type == GDK_2BUTTON_PRESS);
  return TRUE;
}

}  // namespace

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon() { DeleteTrayIcon(); }

void CTrayIcon::CreateTrayIcon(HWND hRecvWnd, UINT uIconIDResource, LPCTSTR pstrToolTipText, UINT uMessage) {
  DeleteTrayIcon();
  if (!gtkhost::EnsureStarted()) return;
  m_hRecvWnd = hRecvWnd;
  m_uId = uIconIDResource;
  m_uMessage = uMessage ? uMessage : UIMSG_TRAYICON;
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  const char* name = theme && gtk_icon_theme_has_icon(theme, "zelmora") ? "zelmora" : "input-gaming";
  m_pIcon = gtk_status_icon_new_from_icon_name(name);
  g_signal_connect(m_pIcon, "button-press-event", G_CALLBACK(OnTrayButton), this);
  g_signal_connect(m_pIcon, "button-release-event", G_CALLBACK(OnTrayButton), this);
  if (pstrToolTipText) SetTooltipText(pstrToolTipText);
  gtk_status_icon_set_visible(m_pIcon, TRUE);
}

void CTrayIcon::DeleteTrayIcon() {
  if (!m_pIcon) return;
  g_signal_handlers_disconnect_by_data(m_pIcon, this);
  gtk_status_icon_set_visible(m_pIcon, FALSE);
  g_object_unref(m_pIcon);
  m_pIcon = nullptr;
}

bool CTrayIcon::SetTooltipText(LPCTSTR pstrToolTipText) {
  if (!m_pIcon) return false;
  gtk_status_icon_set_tooltip_text(m_pIcon, platform::ToUtf8(pstrToolTipText ? pstrToolTipText : L"").c_str());
  return true;
}

bool CTrayIcon::SetIcon(LPCTSTR pstrIconFile) {
  if (!m_pIcon || !pstrIconFile || !platform::FileExists(pstrIconFile)) return false;
  gtk_status_icon_set_from_file(m_pIcon, platform::NativePath(pstrIconFile).c_str());
  return true;
}

void CTrayIcon::SetShowIcon() {
  if (m_pIcon) gtk_status_icon_set_visible(m_pIcon, TRUE);
}

void CTrayIcon::SetHideIcon() {
  if (m_pIcon) gtk_status_icon_set_visible(m_pIcon, FALSE);
}

bool CTrayIcon::IsVisible() const { return m_pIcon && gtk_status_icon_is_embedded(m_pIcon); }

void CTrayIcon::OnButton(int button, bool press, bool double_click) {
  if (!m_hRecvWnd) return;
  UINT mouse = 0;
  if (button == 1) mouse = double_click ? WM_LBUTTONDBLCLK : press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
  else if (button == 3) mouse = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
  if (mouse) ::PostMessageW(m_hRecvWnd, m_uMessage, m_uId, static_cast<LPARAM>(mouse));
}

}  // namespace DuiLib
