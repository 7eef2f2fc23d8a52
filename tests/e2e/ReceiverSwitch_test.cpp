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

// Per device, its session commands in order: "(" begin, ")" end, and "r"
// for the block reads a keyboard or mouse page makes once its attach session
// is over.
std::map<std::string, std::string> SwitchSessions(const std::string& log, bool reads = false) {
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
    if (reads && command == "05" && (out[device].empty() || out[device].back() != 'r')) out[device] += 'r';
  }
  return out;
}

// The page has read its device after its latest switch: its own session is
// over and the block reads followed.
bool PageSettled(const std::string& log, const std::string& device, std::size_t sessions) {
  const std::string s = SwitchSessions(log, true)[device];
  std::size_t n = 0;
  for (char c : s) n += c != 'r';
  return n >= sessions && !s.empty() && s.back() == 'r';
}

// Opens and closes of the device's interfaces in the log.
struct Handles {
  int opens = 0, closes = 0;
  bool Held() const { return opens > closes; }
};
Handles HandlesOf(const std::string& log, const std::string& device) {
  Handles h;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string date, time, name, what;
    if (!(words >> date >> time >> name >> what) || name != device) continue;
    if (what == "open") ++h.opens;
    if (what == "close") ++h.closes;
  }
  return h;
}

// The page holds the cable: the scan has probed (and closed again) both of
// its collections since `before`, and a handle stays open.
bool Attached(const std::string& log, const std::string& device, const Handles& before) {
  const Handles now = HandlesOf(log, device);
  return now.closes >= before.closes + 2 && now.Held();
}

using EndToEnd = e2e::EndToEnd;

TEST_F(EndToEnd, EverySessionBegunOnAReceiverSwitchIsEnded) {
  ASSERT_TRUE(StartDevsim({"mouse-receiver", "keyboard-receiver", "mouse", "keyboard"}));
  ASSERT_EQ(Devsim("unplug mouse").rfind("ok", 0), 0u);
  ASSERT_EQ(Devsim("unplug keyboard").rfind("ok", 0), 0u);
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return LogCount("open") > 0; })) << DevsimLog();
  // The window comes up with the receivers attached, before their pages read
  // their devices: a cable that comes during such a read leaves its session
  // unended, as one pulled during it does.
  ASSERT_TRUE(WaitFor([&] {
    const std::string log = DevsimLog();
    return PageSettled(log, "mouse-receiver", 1) && PageSettled(log, "keyboard-receiver", 1);
  })) << DevsimLog();

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const Handles mouse = HandlesOf(DevsimLog(), "mouse"), keyboard = HandlesOf(DevsimLog(), "keyboard");
    std::map<std::string, std::string> wiredBefore = SwitchSessions(DevsimLog());
    ASSERT_EQ(Devsim("plug mouse").rfind("ok", 0), 0u);
    ASSERT_EQ(Devsim("plug keyboard").rfind("ok", 0), 0u);
    // Both cables are held: the pages went wired.
    ASSERT_TRUE(WaitFor([&] {
      const std::string log = DevsimLog();
      return Attached(log, "mouse", mouse) && Attached(log, "keyboard", keyboard);
    })) << DevsimLog();
    // And each has read its device (its link check comes half a second after
    // the open): a cable pulled during that read leaves a session no one can end.
    ASSERT_TRUE(WaitFor([&] {
      const std::string log = DevsimLog();
      return PageSettled(log, "mouse", wiredBefore["mouse"].size() + 2) &&
             PageSettled(log, "keyboard", wiredBefore["keyboard"].size() + 2);
    })) << DevsimLog();
    ASSERT_EQ(Devsim("unplug mouse").rfind("ok", 0), 0u);
    ASSERT_EQ(Devsim("unplug keyboard").rfind("ok", 0), 0u);
    // Back on the receivers: each greets its receiver with a session; the
    // page then reads its device in a session of its own.
    ASSERT_TRUE(WaitFor([&] {
      const std::string log = DevsimLog();
      return PageSettled(log, "mouse-receiver", 4u * round) && PageSettled(log, "keyboard-receiver", 4u * round);
    })) << DevsimLog();
  }
  // A page may begin one more read just after it settled: every session is
  // ended once the log has none open.
  std::map<std::string, std::string> sessions;
  EXPECT_TRUE(WaitFor([&] {
    sessions = SwitchSessions(DevsimLog());
    for (const auto& [device, s] : sessions)
      if (s.size() % 2) return false;
    return true;
  })) << DevsimLog();
  for (const char* device : {"mouse-receiver", "keyboard-receiver", "mouse", "keyboard"}) {
    const auto it = sessions.find(device);
    const std::string s = it == sessions.end() ? "" : it->second;
    SCOPED_TRACE(device);
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], i % 2 ? ')' : '(') << s;
    EXPECT_EQ(s.size() % 2, 0u) << s;
  }
  EXPECT_GE(sessions.at("mouse-receiver").size(), 8u);
  EXPECT_GE(sessions.at("keyboard-receiver").size(), 8u);
}

}  // namespace
