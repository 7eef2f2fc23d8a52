/*
 * Gives each GUI test an X display and a runtime folder, and drives the program's windows with
 * real input. SetUp makes the folder and then calls HaveDisplay, which starts Xvfb once per
 * process and puts its number in DISPLAY before GTK opens it. Input goes out through xdotool as a
 * separate client, so its effect arrives later as X events; tests therefore follow Xdo or ClickAt
 * with PumpUntil, which runs GTK's loop until a condition holds.
 */
#include "tests/gui/gui_support.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "dui/UIWindow.h"
#include "dui/UIWindowGtk.h"

namespace guitest {
namespace {

// Tests run side by side, and the pointer and keyboard focus of an X server
// are shared: every test process gets an X server of its own. It ends with
// the process (its last client leaves, or the process dies).
bool StartPrivateServer() {
  static int state = 0;  // 1 running, -1 not available
  if (state) return state > 0;
  // Set before anything can fail, so an early return is remembered and later calls do not try
  // again.
  state = -1;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(fds[1], 3);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-terminate",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // Xvfb writes its display number and a newline once it is ready, for example "7\n" for DISPLAY
    // ":7". The loop gives up after 10 seconds without a byte, or at end of file, which comes when
    // the child exits because Xvfb could not be run; the parent closed its own write end for that.
    if (pid < 0 || ::poll(&p, 1, 10000) <= 0 || ::read(fds[0], &c, 1) != 1) break;
    if (c == '\n') {
      state = number.empty() ? -1 : 1;
      break;
    }
    number += c;
  }
  ::close(fds[0]);
  if (state > 0) ::setenv("DISPLAY", (":" + number).c_str(), 1);
  return state > 0;
}

}  // namespace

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

bool HaveDisplay() {
  // Without Xvfb the display given, if any, is used.
  StartPrivateServer();
  return std::getenv("DISPLAY") && DuiLib::gtkhost::EnsureStarted();
}

bool PumpUntil(const std::function<bool()>& pred, int timeout_ms) {
  bool timed_out = false;
  guint source = g_timeout_add(
      static_cast<guint>(timeout_ms),
      [](gpointer p) -> gboolean {
        *static_cast<bool*>(p) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  DuiLib::gtkhost::RunUntil([&] { return timed_out || pred(); });
  // A timer that fired has already removed itself, so its id must not be removed again. One still
  // pending has to go, because it points at the local timed_out.
  if (!timed_out) g_source_remove(source);
  return pred();
}

void PumpPending() {
  while (g_main_context_iteration(nullptr, FALSE)) {}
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
