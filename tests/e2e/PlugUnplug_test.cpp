// The real program with zelmora-devsim: a keyboard plugged in shows its tab,
// unplugged hides it; a second start brings back the hidden window. The
// simulator's log shows the program opening and closing the keyboard's
// interfaces; screenshots show the tab.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>

#include "../support/e2e.h"

namespace {

using e2e::Image;
using e2e::Rect;

// Share of lit pixels in the device list below the caption bar: icons and
// captions of shown tabs on the bar's dark background.
double DeviceListInk(const Image& shot) {
  const int scale = shot.width() >= 1400 ? 3 : 2;  // 144 or 96 DPI layouts
  return shot.Ink({40 * scale / 2, 48 * scale / 2, shot.width() * 6 / 10, 96 * scale / 2});
}

using EndToEnd = e2e::EndToEnd;

TEST_F(EndToEnd, KeyboardTabFollowsPlugAndUnplug) {
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  // Start with the keyboard out, so the program sees it arrive.
  ASSERT_EQ(Devsim("unplug keyboard").rfind("ok", 0), 0u);
  ASSERT_TRUE(StartProgram());
  Image before;
  ASSERT_TRUE(WaitFor([&] { return !(before = Screenshot("keyboard_absent")).empty(); }));

  ASSERT_EQ(Devsim("plug keyboard").rfind("ok", 0), 0u);
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(); })) << DevsimLog();
  Image plugged;
  ASSERT_TRUE(WaitFor([&] {
    plugged = Screenshot("keyboard_plugged");
    return DeviceListInk(plugged) > DeviceListInk(before) + 0.002;
  })) << "keyboard tab not shown";

  ASSERT_EQ(Devsim("unplug keyboard").rfind("ok", 0), 0u);
  ASSERT_TRUE(WaitFor([&] { return LogCount("open") > 0 && !HandleHeld(); })) << DevsimLog();
  ASSERT_TRUE(WaitFor([&] { return DeviceListInk(Screenshot("keyboard_unplugged")) < DeviceListInk(plugged) - 0.002; }))
      << "keyboard tab still shown";
}

TEST_F(EndToEnd, ASecondStartBringsBackTheHiddenWindowAndEnds) {
  // A tray shows the icon: the close button only hides the window.
  ASSERT_NE(StartTray(), nullptr);
  ASSERT_TRUE(StartProgram());

  // The instance lock belongs to this user alone.
  struct stat st {};
  ASSERT_EQ(stat(file("run/zelmora/Gaming device.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A click that comes while the
  // window is still settling its size can miss the button: it is given again.
  ASSERT_TRUE(WaitFor([&] {
    Rect g;
    if (!Geometry(MainWindow(), &g)) return MainWindow() == 0;
    const int scale100 = g.width * 100 / 1000;
    Click(g.width - 26 * scale100 / 100, 24 * scale100 / 100);
    return WaitFor([&] { return MainWindow() == 0; }, std::chrono::seconds(3));
  })) << "the window did not hide";
  EXPECT_FALSE(Exited(program()));

  e2e::Process& second = Launch({}, "second");
  ASSERT_TRUE(WaitFor([&] { return Exited(second); })) << "the second start did not end";
  EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << Output("second");
  EXPECT_TRUE(WaitFor([&] { return MainWindow() != 0; })) << "the first window did not come back";
}

// Every pixel is drawn with cairo; GTK's probe of OpenGL on a new display
// would map the whole GL stack into the program.
TEST_F(EndToEnd, TheProgramNeverLoadsOpenGl) {
  ASSERT_TRUE(StartProgram());
  std::ifstream maps("/proc/" + std::to_string(program().pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) EXPECT_EQ(line.find("libGL"), std::string::npos) << line;
}

}  // namespace
