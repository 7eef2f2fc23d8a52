#include "dui/UITray.h"

// GtkStatusIcon is the tray protocol that X11 desktops still speak; GTK marks
// it deprecated without a replacement inside GTK 3.
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "dui/UIMenu.h"
#include "dui/UIWindowGtk.h"
#include "platform/msg/window.h"
#include "platform/shell/folders.h"
#include "platform/text.h"
#include "platform/tray/status_notifier.h"

namespace DuiLib {
namespace {

gboolean OnTrayButton(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
  auto* tray = static_cast<CTrayIcon*>(data);
  // Serves both the press and the release signal, so the event type tells them apart. A
  // double-click sets both flags.
  tray->OnButton(static_cast<int>(e->button), e->type != GDK_BUTTON_RELEASE, e->type == GDK_2BUTTON_PRESS);
  return TRUE;
}

void OnTrayEmbedded(GObject*, GParamSpec*, gpointer data) { static_cast<CTrayIcon*>(data)->OnEmbeddedChanged(); }

}  // namespace

// m_pSelf is a shared cell holding this pointer. Deferred callbacks keep only a weak reference to
// it, and the destructor clears it, so they can tell that the object is gone.
CTrayIcon::CTrayIcon()
    : m_pSelf(std::make_shared<CTrayIcon*>(this)), m_pItem(std::make_unique<platform::tray::StatusNotifierItem>()) {}

CTrayIcon::~CTrayIcon() {
  *m_pSelf = nullptr;
  DeleteTrayIcon();
}

void CTrayIcon::CreateTrayIcon(HWND hRecvWnd, UINT uIconIDResource, LPCTSTR pstrToolTipText, UINT uMessage) {
  // Comes before the GTK check, so a second call removes the old icon even when no new one can be
  // made.
  DeleteTrayIcon();
  if (!gtkhost::EnsureStarted()) return;
  m_hRecvWnd = hRecvWnd;
  m_uId = uIconIDResource;
  m_uMessage = uMessage ? uMessage : UIMSG_TRAYICON;
  m_bShow = true;
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  const char* name = theme && gtk_icon_theme_has_icon(theme, "zelmora") ? "zelmora" : "input-gaming";
  m_bCreated = true;
  m_sIconName = name;
  m_sIconFile.clear();
  const std::string tip = platform::ToUtf8(pstrToolTipText ? pstrToolTipText : L"");
  m_sTip = tip;
#ifdef GDK_WINDOWING_X11
  // XEmbed trays exist only on X11. The icon waits until the session bus has
  // answered: a desktop that shows the item (and perhaps XEmbed icons as
  // items too) would show it twice.
  m_bX11 = GDK_IS_X11_DISPLAY(gdk_display_get_default());
#endif

  platform::tray::ItemCallbacks callbacks;
  // The callbacks hold a bare this; the item belongs to this object and is stopped in
  // DeleteTrayIcon.
  callbacks.activate = [this] {
    if (m_hRecvWnd) ::PostMessageW(m_hRecvWnd, m_uMessage, m_uId, static_cast<LPARAM>(NIN_SELECT));
  };
  callbacks.context_menu = [this](int, int) {
    if (m_hRecvWnd) ::PostMessageW(m_hRecvWnd, m_uMessage, m_uId, static_cast<LPARAM>(WM_RBUTTONUP));
  };
  // Reads the XML at each request, so a later SetMenu is picked up. The labels keep the order of
  // the entries because OnMenuEntry looks its index up in the same list.
  callbacks.menu = [this] {
    std::vector<std::string> labels;
    if (m_sMenu.empty()) return labels;
    for (const MenuCmd& entry : ReadMenuEntries(m_sMenu.c_str())) labels.push_back(platform::ToUtf8(entry.szText));
    return labels;
  };
  callbacks.menu_entry = [this](size_t index) { OnMenuEntry(index); };
  callbacks.shown = [this](bool shown) { OnItemShown(shown); };
  const std::string app = platform::ToUtf8(pstrToolTipText && *pstrToolTipText ? pstrToolTipText : L"ZELMORA");
  if (!m_pItem->Start({"zelmora", app, name, "", tip}, std::move(callbacks))) ShowFallback();
}

void CTrayIcon::DeleteTrayIcon() {
  m_pItem->Stop();
  m_bItemShown = false;
  m_bCreated = false;
  if (!m_pIcon) return;
  // Disconnected before hiding, or a change of "embedded" during the teardown could reach
  // OnEmbeddedChanged and be reported as a lost host.
  g_signal_handlers_disconnect_by_data(m_pIcon, this);
  gtk_status_icon_set_visible(m_pIcon, FALSE);
  g_object_unref(m_pIcon);
  m_pIcon = nullptr;
  m_bEmbedded = false;
}

void CTrayIcon::OnItemShown(bool shown) {
  const bool lost = m_bItemShown && !shown;
  m_bItemShown = shown;
  ShowFallback();
  if (lost && m_bShow && !m_bEmbedded) TellHostGone();
}

void CTrayIcon::OnEmbeddedChanged() {
  const bool embedded = m_pIcon && gtk_status_icon_is_embedded(m_pIcon);
  const bool lost = m_bEmbedded && !embedded;
  m_bEmbedded = embedded;
  if (lost && m_bShow && !m_bItemShown) TellHostGone();
}

void CTrayIcon::TellHostGone() {
  if (m_hRecvWnd) ::PostMessageW(m_hRecvWnd, m_uMessage, m_uId, static_cast<LPARAM>(UITRAY_HOSTGONE));
}

void CTrayIcon::ShowFallback() {
  const bool show = m_bShow && !m_bItemShown;
  // Made only when it is first to be shown: one made shown and hidden again
  // before a tray embedded it would have GDK thaw a window it never froze
  // (a Gdk-CRITICAL at every start where an X11 tray takes it).
  if (!m_pIcon && show && m_bCreated && m_bX11) {
    if (!m_bFallbackAllowed) {
      // Asks once only. The callback calls ShowFallback again, which judges the flags anew, so no
      // GTK icon is made if the item has been shown meanwhile. Once allowed, later icons are made
      // directly.
      if (!m_bFallbackAsked) {
        m_bFallbackAsked = true;
        gtkhost::AfterFirstFrame([self = std::weak_ptr<CTrayIcon*>(m_pSelf)] {
          const std::shared_ptr<CTrayIcon*> held = self.lock();
          if (!held || !*held) return;
          (*held)->m_bFallbackAllowed = true;
          (*held)->ShowFallback();
        });
      }
      return;
    }
    m_pIcon = m_sIconFile.empty() ? gtk_status_icon_new_from_icon_name(m_sIconName.c_str())
                                  : gtk_status_icon_new_from_file(m_sIconFile.c_str());
    g_signal_connect(m_pIcon, "button-press-event", G_CALLBACK(OnTrayButton), this);
    g_signal_connect(m_pIcon, "button-release-event", G_CALLBACK(OnTrayButton), this);
    g_signal_connect(m_pIcon, "notify::embedded", G_CALLBACK(OnTrayEmbedded), this);
    if (!m_sTip.empty()) gtk_status_icon_set_tooltip_text(m_pIcon, m_sTip.c_str());
    // A new GtkStatusIcon is visible from the start, so it needs no set_visible.
    return;
  }
  if (m_pIcon) gtk_status_icon_set_visible(m_pIcon, show);
}

void CTrayIcon::SetMenu(LPCTSTR pstrMenuXml) { m_sMenu = pstrMenuXml ? pstrMenuXml : L""; }

void CTrayIcon::OnMenuEntry(size_t index) {
  if (!m_hRecvWnd || m_sMenu.empty()) return;
  const std::vector<MenuCmd> entries = ReadMenuEntries(m_sMenu.c_str());
  // SetMenu may have installed a shorter menu since the labels were handed out.
  if (index >= entries.size()) return;
  // As a click in the menu reports it; the receiver may delete this icon.
  MenuCmd cmd = entries[index];
  const HWND owner = m_hRecvWnd;
  // Sent, not posted: cmd lives on this stack frame, so the receiver has to copy what it wants to
  // keep before returning.
  if (IsWindow(owner)) ::SendMessageW(owner, WM_MENUCLICK, reinterpret_cast<WPARAM>(&cmd), 0);
}

bool CTrayIcon::SetTooltipText(LPCTSTR pstrToolTipText) {
  if (!m_bCreated) return false;
  const std::string tip = platform::ToUtf8(pstrToolTipText ? pstrToolTipText : L"");
  m_sTip = tip;
  if (m_pIcon) gtk_status_icon_set_tooltip_text(m_pIcon, tip.c_str());
  m_pItem->SetTooltip(tip);
  return true;
}

// A missing file leaves the current icon in place. CreateTrayIcon clears the stored file, so this
// has to be called again after it.
bool CTrayIcon::SetIcon(LPCTSTR pstrIconFile) {
  if (!m_bCreated || !pstrIconFile || !platform::FileExists(pstrIconFile)) return false;
  const std::string path = platform::NativePath(pstrIconFile);
  m_sIconFile = path;
  if (m_pIcon) gtk_status_icon_set_from_file(m_pIcon, path.c_str());
  m_pItem->SetIconFile(path);
  return true;
}

void CTrayIcon::SetShowIcon() {
  m_bShow = true;
  m_pItem->SetVisible(true);
  ShowFallback();
}

void CTrayIcon::SetHideIcon() {
  // Cleared first, so that a "not shown" report following from SetVisible is not taken for a lost
  // host.
  m_bShow = false;
  m_pItem->SetVisible(false);
  ShowFallback();
}

bool CTrayIcon::IsVisible() const {
  if (!m_bCreated) return false;
  // True only when a host has really taken the icon; having called SetShowIcon is not enough.
  return m_bItemShown || (m_pIcon && gtk_status_icon_is_embedded(m_pIcon));
}

void CTrayIcon::OnButton(int button, bool press, bool double_click) {
  if (!m_hRecvWnd) return;
  UINT mouse = 0;
  // The double-click is tested first because it also counts as a press. Buttons other than 1 and 3
  // leave mouse at 0 and post nothing.
  if (button == 1) mouse = double_click ? WM_LBUTTONDBLCLK : press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
  else if (button == 3) mouse = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
  if (mouse) ::PostMessageW(m_hRecvWnd, m_uMessage, m_uId, static_cast<LPARAM>(mouse));
}

}  // namespace DuiLib
