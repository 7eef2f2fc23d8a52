/*
 * Forwards suspend, resume and display changes to one window as posted messages. The constructor
 * subscribes to logind's signal on the system bus and to the signals of the default GDK display
 * and its screen; the callbacks turn each one into a PostMessageW to the target. One
 * heap-allocated Impl holds the target, the sources and the subscription ids, and the destructor
 * uses those ids to detach everything again.
 */
#include "shell/SystemEvents.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "core/TextHelpers.h"
#include "platform/msg/window.h"
#include "shell/ShellMessages.h"

// The address of this struct is the user data of each callback, so it must stay valid until the
// last of them is detached. An id of 0 means not connected.
struct CSystemEvents::Impl {
  HWND target = nullptr;
  GDBusConnection* bus = nullptr;
  guint sleepSubscription = 0;
  GdkDisplay* display = nullptr;
  GdkScreen* screen = nullptr;
  gulong displaySignals[2] = {0, 0};
  gulong screenSignals[2] = {0, 0};
};

namespace {

void OnPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                       gpointer user) {
  auto* impl = static_cast<CSystemEvents::Impl*>(user);
  // g_variant_get needs a matching type, so a signal with any other signature is dropped before
  // its value is read.
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) return;
  gboolean starts = FALSE;
  g_variant_get(params, "(b)", &starts);
  ::PostMessageW(impl->target, WM_POWERBROADCAST, CSystemEvents::PowerEventFor(starts != FALSE), 0);
}

void PostDisplayChange(CSystemEvents::Impl* impl) { ::PostMessageW(impl->target, WM_DISPLAYCHANGE, 0, 0); }

void OnMonitorChanged(GdkDisplay*, GdkMonitor*, gpointer user) {
  PostDisplayChange(static_cast<CSystemEvents::Impl*>(user));
}

void OnScreenChanged(GdkScreen*, gpointer user) { PostDisplayChange(static_cast<CSystemEvents::Impl*>(user)); }

}  // namespace

WPARAM CSystemEvents::PowerEventFor(bool sleepStarts) { return sleepStarts ? kPbtSuspend : kPbtResumeAutomatic; }

CSystemEvents::CSystemEvents(HWND target) : m_pImpl(new Impl) {
  m_pImpl->target = target;
  GError* error = nullptr;
  m_pImpl->bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (m_pImpl->bus) {
    // Signals are delivered in the main context that is the thread's default at this call, so
    // nothing arrives unless a loop runs it.
    m_pImpl->sleepSubscription = g_dbus_connection_signal_subscribe(
        m_pImpl->bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnPrepareForSleep, m_pImpl, nullptr);
  } else {
    DebugOutput(L"no system bus: suspend and resume are not followed");
    if (error) g_error_free(error);
  }
  m_pImpl->display = gdk_display_get_default();
  if (m_pImpl->display) {
    m_pImpl->displaySignals[0] =
        g_signal_connect(m_pImpl->display, "monitor-added", G_CALLBACK(OnMonitorChanged), m_pImpl);
    m_pImpl->displaySignals[1] =
        g_signal_connect(m_pImpl->display, "monitor-removed", G_CALLBACK(OnMonitorChanged), m_pImpl);
    m_pImpl->screen = gdk_display_get_default_screen(m_pImpl->display);
    if (m_pImpl->screen) {
      m_pImpl->screenSignals[0] =
          g_signal_connect(m_pImpl->screen, "size-changed", G_CALLBACK(OnScreenChanged), m_pImpl);
      m_pImpl->screenSignals[1] =
          g_signal_connect(m_pImpl->screen, "monitors-changed", G_CALLBACK(OnScreenChanged), m_pImpl);
    }
  }
}

CSystemEvents::~CSystemEvents() {
  if (m_pImpl->bus) {
    if (m_pImpl->sleepSubscription) g_dbus_connection_signal_unsubscribe(m_pImpl->bus, m_pImpl->sleepSubscription);
    g_object_unref(m_pImpl->bus);
  }
  // Handlers go before the Impl they point to is deleted. The display and screen are borrowed from
  // GDK and get no unref, unlike the bus connection, whose reference is owned.
  for (gulong id : m_pImpl->displaySignals) {
    if (id) g_signal_handler_disconnect(m_pImpl->display, id);
  }
  for (gulong id : m_pImpl->screenSignals) {
    if (id) g_signal_handler_disconnect(m_pImpl->screen, id);
  }
  delete m_pImpl;
}

bool CSystemEvents::WatchesSleep() const { return m_pImpl->sleepSubscription != 0; }
