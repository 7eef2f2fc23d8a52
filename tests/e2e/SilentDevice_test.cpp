// The real program against a device of zelmora-devsim that falls silent:
// the window keeps answering while the keyboard's light is changed, the
// last change reaches the keyboard once it answers again with every
// session it began ended; and a mouse that refused its key table while it
// attached is read again once it takes it.
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/e2e.h"

namespace {

class SilentDevice : public e2e::EndToEnd {
 protected:
  // A point of the main window's 1000 x 640 layout.
  bool ClickAt(int x, int y) {
    e2e::Rect r;
    if (!Geometry(MainWindow(), &r)) return false;
    const double scale = r.width / 1000.0;
    return Click(static_cast<int>(x * scale), static_cast<int>(y * scale));
  }
  // The log lines of requests of a command the device took.
  std::vector<std::string> Requests(const std::string& device, const char* command) const {
    std::istringstream lines(DevsimLog());
    std::vector<std::string> out;
    const std::string marker = " " + device + " out 04 ";
    for (std::string line; std::getline(lines, line);) {
      const auto at = line.find(marker);
      if (at != std::string::npos && line.compare(at + marker.size() + 6, 2, command) == 0)
        out.push_back(line.substr(at + marker.size() - 3));
    }
    return out;
  }
  // Every session the device took was ended, none inside another.
  bool SessionsEnded(const std::string& device) const {
    std::istringstream lines(DevsimLog());
    int open = 0;
    const std::string marker = " " + device + " out 04 ";
    for (std::string line; std::getline(lines, line);) {
      const auto at = line.find(marker);
      if (at == std::string::npos) continue;
      const std::string command = line.substr(at + marker.size() + 6, 2);
      if (command == "01" && ++open > 1) return false;
      if (command == "02") open = 0;
    }
    return open == 0;
  }
  // The light colour the keyboard's profile holds, as the block carries it.
  std::string ProfileColour() const {
    std::string found;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(file("data") + "/ZELMORA/keyboard", ec)) {
      if (!f.path().string().ends_with(".Json")) continue;
      std::ifstream in(f.path());
      Json::Value doc;
      Json::CharReaderBuilder builder;
      std::string errors;
      if (!Json::parseFromStream(builder, in, &doc, &errors)) continue;
      const Json::Value& light = doc["Device"][0]["LightInfo"];
      if (!light.isObject()) continue;
      char hex[16];
      std::snprintf(hex, sizeof hex, "%02x %02x %02x", light["Red"].asInt(), light["Green"].asInt(),
                    light["Blue"].asInt());
      found = hex;
    }
    return found;
  }
  int WorstPing(int pings) {
    int worst = 0;
    for (int i = 0; i < pings; ++i) {
      const int ms = PingMs(MainWindow(), 3000);
      worst = std::max(worst, ms < 0 ? 3000 : ms);
    }
    return worst;
  }
};

TEST_F(SilentDevice, AStalledKeyboardNeverHoldsTheWindowAndGetsTheLastColourOnceItAnswers) {
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  ASSERT_TRUE(StartProgram());
  // Attached and read: the light block has come.
  ASSERT_TRUE(WaitFor([&] { return !Requests("keyboard", "05").empty(); })) << DevsimLog();
  ASSERT_GE(PingMs(MainWindow(), 2000), 0) << "the window does not answer pings at all";

  ASSERT_EQ(Devsim("stall keyboard on").rfind("ok", 0), 0u);
  int worst = 0;
  // Orange, yellow and green of the light panel's palette, a tab and back.
  for (int x : {766, 791, 815}) {
    ASSERT_TRUE(ClickAt(x, 507));
    worst = std::max(worst, WorstPing(3));
  }
  ASSERT_TRUE(ClickAt(739, 168));
  worst = std::max(worst, WorstPing(3));
  ASSERT_TRUE(ClickAt(641, 168));
  worst = std::max(worst, WorstPing(6));
  EXPECT_LT(worst, 500) << "the window waited for the silent keyboard";
  Screenshot("not_answering");
  const std::string colour = ProfileColour();
  ASSERT_FALSE(colour.empty());

  ASSERT_EQ(Devsim("stall keyboard off").rfind("ok", 0), 0u);
  // The light block that goes out last carries the colour chosen last.
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::vector<std::string> blocks = Requests("keyboard", "06");
        return !blocks.empty() && blocks.back().find(colour) != std::string::npos;
      },
      std::chrono::seconds(20)))
      << "the last colour " << colour << " did not reach the keyboard";
  // The session of the last write ends a moment after the write itself.
  EXPECT_TRUE(WaitFor([&] { return SessionsEnded("keyboard"); }, std::chrono::seconds(10))) << DevsimLog();
}

TEST_F(SilentDevice, AMouseThatRefusedItsKeyTableAtAttachIsReadAgainOnceItTakesIt) {
  ASSERT_TRUE(StartDevsim({"mouse"}));
  ASSERT_EQ(Devsim("fault mouse status-ff 0x07").rfind("ok", 0), 0u);
  ASSERT_TRUE(StartProgram());
  // Refused at the attach and again at a retry.
  ASSERT_TRUE(WaitFor([&] { return Requests("mouse", "07").size() >= 2; })) << DevsimLog();
  ASSERT_EQ(Devsim("fault mouse none").rfind("ok", 0), 0u);
  const std::size_t before = Requests("mouse", "07").size();
  EXPECT_TRUE(WaitFor(
      [&] {
        // The key table's reply with status 0 (byte 7 of the report).
        std::istringstream lines(DevsimLog());
        int taken = 0;
        for (std::string line; std::getline(lines, line);)
          if (line.find(" mouse in 04 ") != std::string::npos && line.find(" 07 21 00 00 00 ") != std::string::npos)
            ++taken;
        return taken > 0 && Requests("mouse", "07").size() > before;
      },
      std::chrono::seconds(15)))
      << "the mouse was not read again";
  EXPECT_TRUE(WaitFor([&] { return SessionsEnded("mouse"); }, std::chrono::seconds(10))) << DevsimLog();
}

}  // namespace
