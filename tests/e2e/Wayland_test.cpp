// The program on a Wayland desktop: started under a headless compositor with
// an X server beside it, it opens its window on the compositor and drives
// the devices as on X11.
#include <sys/wait.h>

#include <algorithm>
#include <string>

#include "tests/support/e2e.h"

namespace {

class Wayland : public e2e::EndToEnd {
 protected:
  struct Sessions {
    int begun = 0, ended = 0;
  };
  // Configuration sessions begun (0x01) and ended (0x02) in the simulator's
  // log, whose lines read "... out 04 <checksum low> <checksum high> <command> ...".
  Sessions CountSessions() const {
    const std::string log = DevsimLog();
    Sessions s;
    for (std::size_t at = 0; (at = log.find(" out 04 ", at)) != std::string::npos; ++at) {
      const std::string command = log.substr(at + 14, 2);
      s.begun += command == "01";
      s.ended += command == "02";
    }
    return s;
  }

  // Where the screen is not the desktop's background: the one window on it,
  // drawn (not one plain colour). False while there is none.
  static bool WindowOn(const e2e::Image& shot, e2e::Rect* window) {
    int x0 = shot.width(), y0 = shot.height(), x1 = -1, y1 = -1;
    bool drawn = false;
    uint32_t first = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const uint32_t p = shot.Pixel(x, y);
        if (p == kWaylandBackground) continue;
        if (x1 < 0) first = p;
        drawn = drawn || p != first;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    if (x1 < 0 || !drawn) return false;
    *window = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return true;
  }
};

TEST_F(Wayland, TheProgramRunsNativelyItsWindowAppearsAndItsSessionsEnd) {
  for (const char* tool : {"weston", "weston-screenshooter"})
    if (!Installed(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/setup installs weston)";
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  ASSERT_TRUE(StartWayland());
  e2e::Process& zelmora = Launch({}, "zelmora");

  // The main window (1000 x 640) shows on the compositor's screen.
  e2e::Rect window;
  e2e::Image first;
  ASSERT_TRUE(WaitFor([&] {
    first = ScreenshotWayland("window");
    return (WindowOn(first, &window) && window.width >= 1000 && window.height >= 640) || Exited(zelmora);
  })) << "no main window on the compositor (see window.png), last seen "
      << window.width << " x " << window.height << "; the program's output:\n"
      << Output();
  ASSERT_FALSE(Exited(zelmora)) << Output();
  // Not on the X server that DISPLAY names as well.
  EXPECT_TRUE(Windows(zelmora).empty()) << "the program opened its window on X11";

  // It reads the keyboard through a whole configuration session.
  ASSERT_TRUE(WaitFor([&] { return HandleHeld() && CountSessions().ended > 0; })) << DevsimLog();
  // Later frames reach the screen too, not only the first: the page redraws
  // once the keyboard's settings are read and as its light preview moves.
  EXPECT_TRUE(WaitFor([&] {
    const e2e::Image now = ScreenshotWayland("later");
    for (int y = window.y; y < window.y + window.height; y += 2)
      for (int x = window.x; x < window.x + window.width; x += 2)
        if (now.Pixel(x, y) != first.Pixel(x, y)) return true;
    return false;
  })) << "the window never changed after its first frame (see window.png and later.png)";
  // The XEmbed tray icon, X11's alone, is not made here (GTK would complain).
  EXPECT_EQ(Output().find("Gtk-CRITICAL"), std::string::npos) << Output();

  Stop(zelmora);
  EXPECT_TRUE(WIFEXITED(zelmora.status) && WEXITSTATUS(zelmora.status) == 0) << Output();
  const Sessions s = CountSessions();
  EXPECT_GT(s.begun, 0) << DevsimLog();
  EXPECT_EQ(s.begun, s.ended) << DevsimLog();
}

}  // namespace
