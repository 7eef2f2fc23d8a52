// A second start with the instance lock's place broken: it still ends and
// leaves the devices to the copy that runs, and wakes that copy where the
// bus can reach it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>

#include "../support/e2e.h"

namespace {

using e2e::Rect;

struct Breakage {
  const char* name;
  // Done to the run folder (the bus) and the config folder before the first start.
  std::function<void(const std::string& run, const std::string& config)> apply;
  bool bus_reaches;  // the second copy can reach the first over the bus
};

void PrintTo(const Breakage& b, std::ostream* os) { *os << b.name; }

void LockIsAFolder(const std::string& run, const std::string&) {
  mkdir((run + "/zelmora").c_str(), 0700);
  mkdir((run + "/zelmora/Gaming device.lock").c_str(), 0700);
}

const Breakage kBreakages[] = {
    {"LockPathIsAFolder", LockIsAFolder, true},
    {"LockPathIsADanglingLink",
     [](const std::string& run, const std::string&) {
       mkdir((run + "/zelmora").c_str(), 0700);
       ASSERT_EQ(symlink((run + "/nowhere").c_str(), (run + "/zelmora/Gaming device.lock").c_str()), 0);
     },
     true},
    {"BusFolderIsAFile",
     [](const std::string& run, const std::string&) {
       close(open((run + "/zelmora").c_str(), O_CREAT | O_WRONLY, 0600));
     },
     false},
    {"NoPlaceCanHoldTheLock",
     [](const std::string& run, const std::string& config) {
       LockIsAFolder(run, config);
       mkdir((config + "/ZELMORA").c_str(), 0700);
       mkdir((config + "/ZELMORA/Gaming device.lock").c_str(), 0700);
     },
     true},
};

class BrokenInstanceLock : public e2e::EndToEnd, public testing::WithParamInterface<Breakage> {};

TEST_P(BrokenInstanceLock, ASecondStartEndsAndLeavesTheDevicesToTheFirst) {
  GetParam().apply(file("run"), file("config"));
  // With a tray the close button hides the window, so the wake-up shows.
  if (GetParam().bus_reaches) {
    ASSERT_NE(StartTray(), nullptr);
  }
  ASSERT_TRUE(StartProgram());
  Rect g;
  ASSERT_TRUE(Geometry(MainWindow(), &g));
  if (GetParam().bus_reaches) {
    const int scale100 = g.width * 100 / 1000;
    ASSERT_TRUE(Click(g.width - 26 * scale100 / 100, 24 * scale100 / 100));
    ASSERT_TRUE(WaitFor([&] { return MainWindow() == 0; })) << "the window did not hide";
  }

  e2e::Process& second = Launch({}, "second");
  ASSERT_TRUE(WaitFor([&] { return Exited(second); })) << "the second start did not end";
  EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << Output("second");
  EXPECT_TRUE(Windows(second).empty());
  EXPECT_FALSE(Exited(program()));
  if (GetParam().bus_reaches) {
    EXPECT_TRUE(WaitFor([&] { return MainWindow() != 0; })) << "the first window did not come back";
  }
}

INSTANTIATE_TEST_SUITE_P(Places, BrokenInstanceLock, testing::ValuesIn(kBreakages),
                         [](const testing::TestParamInfo<Breakage>& i) { return std::string(i.param.name); });

}  // namespace
