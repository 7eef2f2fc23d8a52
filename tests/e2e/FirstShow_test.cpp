// The window comes up once, at the size and place it keeps, with the devices
// found at start already attached: nothing moves or resizes it after the map.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <csignal>

#include "../support/e2e.h"

// After the test framework: its names meet the X headers' macros.
#include <X11/Xlib.h>

namespace {

struct DeviceSet {
  const char* name;
  std::vector<std::string> devices;
};

void PrintTo(const DeviceSet& d, std::ostream* os) { *os << d.name; }

// A screen where the window takes its large size, unlike the one it is made at.
class LargeScreen : public e2e::EndToEnd {
 public:
  LargeScreen() { screen_ = "1920x1080x24"; }

  // The device strip under the title (the tabs of the devices found) at the
  // window's 1.5 scale.
  static constexpr e2e::Rect kDeviceStrip{0, 75, 1200, 135};

  // Pixels of the strip that differ between the two pictures, as a share.
  static double StripChange(const e2e::Image& a, const e2e::Image& b) {
    int differ = 0, all = 0;
    for (int y = kDeviceStrip.y; y < kDeviceStrip.y + kDeviceStrip.height; ++y) {
      for (int x = kDeviceStrip.x; x < kDeviceStrip.x + kDeviceStrip.width; ++x) {
        ++all;
        differ += a.Pixel(x, y) != b.Pixel(x, y);
      }
    }
    return static_cast<double>(differ) / all;
  }

  // The strip of the first picture holds the devices as the settled one does.
  static void ExpectSameDeviceStrip(const e2e::Image& first, const e2e::Image& settled) {
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(settled.empty());
    EXPECT_GT(settled.Ink(kDeviceStrip), 0.01) << "no device tabs to compare";
    EXPECT_LT(StripChange(first, settled), 0.02) << "the window was shown before the devices were in it";
  }
};

class FirstShow : public LargeScreen, public testing::WithParamInterface<DeviceSet> {};

// A first scan pass that does not end (a simulator that answers nothing,
// as a device that hangs its probe) still lets the window come, within a
// second; the devices join it once they answer.
TEST_F(LargeScreen, AFirstScanPassThatHangsStillShowsTheWindow) {
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  ASSERT_TRUE(SignalDevsim(SIGSTOP));
  ASSERT_TRUE(StartProgram()) << Output();
  EXPECT_NE(Output().find("the first device scan has not ended: showing the window"), std::string::npos) << Output();
  const e2e::Image held = Screenshot("held");
  ASSERT_FALSE(held.empty());
  // Drawn: the title bar's name and buttons are there.
  EXPECT_GT(held.Ink({0, 0, 1500, 70}), 0.005);
  ASSERT_TRUE(SignalDevsim(SIGCONT));
  ASSERT_TRUE(WaitFor([&] { return HandleHeld() && LogCount("out") > 0; })) << DevsimLog();
  EXPECT_TRUE(WaitFor([&] { return Screenshot("joined").Ink(kDeviceStrip) > 0.01; }))
      << "the device never joined the window";
  EXPECT_NE(MainWindow(), 0u);
}

TEST_P(FirstShow, TheWindowIsMappedOnceWhereItStaysWithItsDevices) {
  ASSERT_TRUE(StartDevsim(GetParam().devices));
  Display* x = XOpenDisplay(display().c_str());
  ASSERT_NE(x, nullptr);
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);
  ASSERT_TRUE(StartProgram());
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  // Drawn first, the window shows the devices the first scan pass found.
  const e2e::Image first = Screenshot("first");
  // The pages' first reads come with their link timers, well after the fit
  // timer: whatever that timer changes has been changed by then.
  ASSERT_TRUE(WaitFor([&] { return LogCount("out") > 0; })) << DevsimLog();
  e2e::Rect last;
  ASSERT_TRUE(Geometry(window, &last));
  EXPECT_EQ(last.width, 1500);
  EXPECT_EQ(last.height, 960);
  ExpectSameDeviceStrip(first, Screenshot("settled"));

  // The window's place as the server saw it when it was mapped, and every
  // change after that.
  e2e::Rect now, mapped;
  int maps = 0, moves = 0;
  XEvent e;
  XSync(x, False);
  while (XPending(x)) {
    XNextEvent(x, &e);
    if (e.type == CreateNotify && e.xcreatewindow.window == window) {
      now = {e.xcreatewindow.x, e.xcreatewindow.y, e.xcreatewindow.width, e.xcreatewindow.height};
    } else if (e.type == ConfigureNotify && e.xconfigure.window == window) {
      const e2e::Rect r{e.xconfigure.x, e.xconfigure.y, e.xconfigure.width, e.xconfigure.height};
      if (maps > 0 && (r.x != now.x || r.y != now.y || r.width != now.width || r.height != now.height)) ++moves;
      now = r;
    } else if (e.type == MapNotify && e.xmap.window == window) {
      if (maps++ == 0) mapped = now;
    }
  }
  XCloseDisplay(x);
  EXPECT_EQ(maps, 1);
  EXPECT_EQ(moves, 0) << "the window moved or changed its size after it was mapped";
  EXPECT_EQ(mapped.width, last.width);
  EXPECT_EQ(mapped.height, last.height);
  EXPECT_EQ(mapped.x, last.x);
  EXPECT_EQ(mapped.y, last.y);
}

INSTANTIATE_TEST_SUITE_P(Devices, FirstShow,
                         testing::Values(DeviceSet{"keyboard", {"keyboard"}},
                                         DeviceSet{"four", {"keyboard", "mouse", "mousepad", "headset"}}),
                         [](const testing::TestParamInfo<DeviceSet>& info) { return std::string(info.param.name); });

}  // namespace
