// The window comes up once, at the size and place it keeps, with the devices
// found at start already attached: nothing moves or resizes it after the map.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../support/e2e.h"

// After the test framework: its names meet the X headers' macros.
#include <X11/Xlib.h>

namespace {

struct DeviceSet {
  const char* name;
  std::vector<std::string> devices;
};

void PrintTo(const DeviceSet& d, std::ostream* os) { *os << d.name; }

class FirstShow : public e2e::EndToEnd, public testing::WithParamInterface<DeviceSet> {
 public:
  // A screen where the window takes its large size, unlike the one it is made at.
  FirstShow() { screen_ = "1920x1080x24"; }
};

TEST_P(FirstShow, TheWindowIsMappedOnceWhereItStaysWithItsDevices) {
  ASSERT_TRUE(StartDevsim(GetParam().devices));
  Display* x = XOpenDisplay(display().c_str());
  ASSERT_NE(x, nullptr);
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);
  ASSERT_TRUE(StartProgram());
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  // The pages' first reads come with their link timers, well after the fit
  // timer: whatever that timer changes has been changed by then.
  ASSERT_TRUE(WaitFor([&] { return LogCount("out") > 0; })) << DevsimLog();
  e2e::Rect last;
  ASSERT_TRUE(Geometry(window, &last));
  EXPECT_EQ(last.width, 1500);
  EXPECT_EQ(last.height, 960);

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
