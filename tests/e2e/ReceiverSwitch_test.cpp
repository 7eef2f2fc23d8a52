// The real program with zelmora-devsim: a cable plugged into and pulled from
// a mouse and a keyboard that their receivers serve moves each page between
// its transports, and every configuration session the program begins on the
// way is ended, as the simulator's log shows.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "../support/e2e.h"

namespace {

// Per device, its session commands in order: "(" begin, ")" end.
std::map<std::string, std::string> Sessions(const std::string& log) {
  std::map<std::string, std::string> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string date, time, device, what, id, sum1, sum2, command;
    if (!(words >> date >> time >> device >> what >> id >> sum1 >> sum2 >> command)) continue;
    if (what != "out" || id != "04") continue;
    if (command == "01") out[device] += '(';
    if (command == "02") out[device] += ')';
  }
  return out;
}

// The program holds one of the device's interfaces open.
bool Held(const std::string& log, const std::string& device) {
  int held = 0;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string date, time, name, what;
    if (!(words >> date >> time >> name >> what) || name != device) continue;
    if (what == "open") ++held;
    if (what == "close") --held;
  }
  return held > 0;
}

using EndToEnd = e2e::EndToEnd;

TEST_F(EndToEnd, EverySessionBegunOnAReceiverSwitchIsEnded) {
  ASSERT_TRUE(StartDevsim({"mouse-receiver", "keyboard-receiver", "mouse", "keyboard"}));
  ASSERT_EQ(Devsim("unplug mouse").rfind("ok", 0), 0u);
  ASSERT_EQ(Devsim("unplug keyboard").rfind("ok", 0), 0u);
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return LogCount("open") > 0; })) << DevsimLog();

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Devsim("plug mouse").rfind("ok", 0), 0u);
    ASSERT_EQ(Devsim("plug keyboard").rfind("ok", 0), 0u);
    // Both cables are held: the pages went wired.
    ASSERT_TRUE(WaitFor([&] { return Held(DevsimLog(), "mouse") && Held(DevsimLog(), "keyboard"); })) << DevsimLog();
    ASSERT_EQ(Devsim("unplug mouse").rfind("ok", 0), 0u);
    ASSERT_EQ(Devsim("unplug keyboard").rfind("ok", 0), 0u);
    // Back on the receivers: each greets its receiver with a session.
    ASSERT_TRUE(WaitFor([&] {
      auto s = Sessions(DevsimLog());
      return s["mouse-receiver"].size() == 2u * round && s["keyboard-receiver"].size() == 2u * round;
    })) << DevsimLog();
  }
  const auto sessions = Sessions(DevsimLog());
  for (const char* device : {"mouse-receiver", "keyboard-receiver", "mouse", "keyboard"}) {
    const auto it = sessions.find(device);
    const std::string s = it == sessions.end() ? "" : it->second;
    SCOPED_TRACE(device);
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], i % 2 ? ')' : '(') << s;
    EXPECT_EQ(s.size() % 2, 0u) << s;
  }
  EXPECT_EQ(sessions.at("mouse-receiver"), "()()");
  EXPECT_EQ(sessions.at("keyboard-receiver"), "()()");
}

}  // namespace
