// A device behind its receiver with zelmora-devsim: its tab comes with the
// receiver and goes with it for good, and every configuration session the
// program begins on the way is ended.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "../support/e2e.h"

namespace {

using e2e::Image;

// Share of lit pixels in the device list below the caption bar.
double DeviceListInk(const Image& shot) {
  const int scale = shot.width() >= 1400 ? 3 : 2;  // 144 or 96 DPI layouts
  return shot.Ink({40 * scale / 2, 48 * scale / 2, shot.width() * 6 / 10, 96 * scale / 2});
}

// Begun (0x01) and ended (0x02) sessions of each device in the simulator's log.
struct TabSessions {
  int begun = 0, ended = 0;
};
TabSessions SessionsIn(const std::string& log, const std::string& device = "") {
  TabSessions s;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (!device.empty() && line.find(" " + device + " out ") == std::string::npos) continue;
    const size_t out = line.find(" out 04 ");
    if (out == std::string::npos) continue;
    const std::string command = line.substr(out + 14, 2);  // byte 3 of the report
    s.begun += command == "01";
    s.ended += command == "02";
  }
  return s;
}

// Lines of the simulator's log with this text.
int Count(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

struct Pair {
  const char* receiver;
  const char* cable;
};

class ReceiverTab : public e2e::EndToEnd, public testing::WithParamInterface<Pair> {};

TEST_P(ReceiverTab, UnpluggingTheReceiverRemovesItsTabForGood) {
  const std::string receiver = GetParam().receiver, cable = GetParam().cable;
  ASSERT_TRUE(StartDevsim({receiver, cable}));
  ASSERT_EQ(Devsim("unplug " + receiver).rfind("ok", 0), 0u);
  ASSERT_EQ(Devsim("unplug " + cable).rfind("ok", 0), 0u);
  ASSERT_TRUE(StartProgram());
  Image before;
  ASSERT_TRUE(WaitFor([&] { return !(before = Screenshot("absent")).empty(); }));

  ASSERT_EQ(Devsim("plug " + receiver).rfind("ok", 0), 0u);
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(); })) << DevsimLog();
  Image shown;
  ASSERT_TRUE(WaitFor([&] { return DeviceListInk(shown = Screenshot("shown")) > DeviceListInk(before) + 0.002; }))
      << "the tab did not come once the link timer found the device";

  // The cable in and out again: the page goes wired and back to the receiver.
  // The cable is the page's once the scan has probed both its collections
  // (two closes) and a handle stays open.
  ASSERT_EQ(Devsim("plug " + cable).rfind("ok", 0), 0u);
  ASSERT_TRUE(WaitFor([&] {
    const std::string log = DevsimLog();
    const int opens = Count(log, cable + " open "), closes = Count(log, cable + " close ");
    return closes >= 2 && opens > closes;
  })) << DevsimLog();
  // Back on the receiver, the switch ends the session it begins there; the
  // page then reads its device in a session of its own.
  const int endedBefore = SessionsIn(DevsimLog(), receiver).ended;
  const int sessionsBack = 2;
  ASSERT_EQ(Devsim("unplug " + cable).rfind("ok", 0), 0u);
  ASSERT_TRUE(WaitFor([&] { return SessionsIn(DevsimLog(), receiver).ended >= endedBefore + sessionsBack; }))
      << DevsimLog();

  ASSERT_EQ(Devsim("unplug " + receiver).rfind("ok", 0), 0u);
  ASSERT_TRUE(WaitFor([&] { return !HandleHeld(); })) << DevsimLog();
  ASSERT_TRUE(WaitFor([&] { return DeviceListInk(Screenshot("unplugged")) < DeviceListInk(shown) - 0.002; }));
  // The link watch that was due finds the receiver gone; after it the tab
  // must still be hidden.
  ASSERT_TRUE(WaitFor([&] { return Output().find("link watch: the receiver has gone") != std::string::npos; }))
      << Output();
  EXPECT_LT(DeviceListInk(Screenshot("after_watch")), DeviceListInk(shown) - 0.002) << "the tab came back";

  const TabSessions s = SessionsIn(DevsimLog());
  EXPECT_EQ(s.begun, s.ended) << DevsimLog();
}

void PrintTo(const Pair& p, std::ostream* os) { *os << p.receiver; }

INSTANTIATE_TEST_SUITE_P(Receivers, ReceiverTab,
                         testing::Values(Pair{"keyboard-receiver", "keyboard"}, Pair{"mouse-receiver", "mouse"}),
                         [](const testing::TestParamInfo<Pair>& i) { return std::string(i.param.cable); });

}  // namespace
