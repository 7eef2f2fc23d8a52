#include "tests/gui/gui_support.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdlib>

#include "dui/UIWindow.h"
#include "dui/UIWindowGtk.h"

namespace guitest {

void GuiTest::SetUp() {
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  saved_runtime_ = base ? base : "";
  std::string templ = std::string(base && *base ? base : "/tmp") + "/gui.XXXXXX";
  ASSERT_NE(::mkdtemp(templ.data()), nullptr);
  runtime_dir_ = templ;
  ::setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
}

void GuiTest::TearDown() { ::setenv("XDG_RUNTIME_DIR", saved_runtime_.c_str(), 1); }

bool HaveDisplay() { return std::getenv("DISPLAY") && DuiLib::gtkhost::EnsureStarted(); }

bool PumpUntil(const std::function<bool()>& pred, int timeout_ms) {
  bool timed_out = false;
  guint source = g_timeout_add(static_cast<guint>(timeout_ms), [](gpointer p) -> gboolean {
    *static_cast<bool*>(p) = true;
    return G_SOURCE_REMOVE;
  }, &timed_out);
  DuiLib::gtkhost::RunUntil([&] { return timed_out || pred(); });
  if (!timed_out) g_source_remove(source);
  return pred();
}

void PumpPending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

bool Xdo(const std::string& args) {
  PumpPending();
  gdk_display_flush(gdk_display_get_default());
  return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

bool ClickAt(POINT screen) {
  return Xdo("mousemove --sync " + std::to_string(screen.x) + " " + std::to_string(screen.y) + " click 1");
}

unsigned long XidOf(HWND hwnd) {
  GtkWindow* w = DuiLib::gtkhost::NativeWindowOf(hwnd);
  if (!w) return 0;
  GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
  return g && GDK_IS_X11_WINDOW(g) ? gdk_x11_window_get_xid(g) : 0;
}

bool WaitShown(HWND hwnd) {
  GtkWindow* w = DuiLib::gtkhost::NativeWindowOf(hwnd);
  if (!w) return false;
  return PumpUntil([&] {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
    if (!g || !gdk_window_is_viewable(g)) return false;
    int x = 0, y = 0;
    gdk_window_get_origin(g, &x, &y);
    RECT r{};
    GetWindowRect(hwnd, &r);
    return x == r.left && y == r.top;
  });
}

}  // namespace guitest
