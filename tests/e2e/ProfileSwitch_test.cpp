// The real program with zelmora-devsim's keyboard: choosing another profile
// in the keyboard page's profile list sends that profile to the keyboard, its
// profile block, its macro image and its key table, in sessions that end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "../support/e2e.h"

namespace {

namespace fs = std::filesystem;
using e2e::ReadText;

// The commands the program wrote, in order, from the simulator's log lines
// "... out 04 <checksum low> <checksum high> <command> ...".
std::vector<std::string> Commands(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    const auto at = line.find(" out 04 ");
    if (at != std::string::npos && line.size() >= at + 16) out.push_back(line.substr(at + 14, 2));
  }
  return out;
}

class ProfileSwitchEndToEnd : public e2e::EndToEnd {
 protected:
  // Two profiles, "Game" (the defaults) and "Work", whose key 5 plays a macro.
  void WriteProfiles() {
    const fs::path folder = fs::path(file("data")) / "ZELMORA" / "keyboard";
    fs::create_directories(folder);
    std::string templ = ReadText("DefaultData/keyboard.Json");
    ASSERT_FALSE(templ.empty());
    auto named = [&](const std::string& name, const std::string& id, bool macro) {
      std::string doc = templ;
      const auto open = doc.find('{');
      doc.insert(open + 1, "\"profilename\": \"" + name + "\", \"profileUUID\": \"" + id + "\",");
      if (macro) {
        // The first key of the list plays macro 0.
        const auto key = doc.find("\"Assignment\"", doc.find("\"KeyList\""));
        const auto end = doc.find_first_of(",}", key);
        doc.replace(key, end - key, "\"Assignment\" : " + std::to_string(0x70 << 16));
      }
      std::ofstream(folder / (id + ".Json")) << doc;
    };
    named("Game", "2024_05_01_10_00_00_001", false);
    named("Work", "2024_05_01_10_00_00_002", true);
    std::ofstream(folder / "ProfileList.ini") << R"({"profileselect": 0, "profilelist": [
             {"profilename": "Game", "profileUUID": "2024_05_01_10_00_00_001", "profileislink": 0, "profilelinkmame": ""},
             {"profilename": "Work", "profileUUID": "2024_05_01_10_00_00_002", "profileislink": 0, "profilelinkmame": ""}]})";
    std::ofstream(folder / "macro.config") << R"({"MacroInfo": [{"Guid": "m1", "MacroName": "macro_1"}]})";
    std::ofstream(folder / "m1.mac") << R"({"Guid": "m1", "MacroName": "macro_1", "Version": 64, "Events": [
        {"Action": "down", "Button": 4, "Delay": "20", "Type": 10},
        {"Action": "up", "Button": 4, "Delay": "20", "Type": 10}]})";
  }
};

TEST_F(ProfileSwitchEndToEnd, ChoosingAProfileWritesItsBlockMacrosAndKeyTable) {
  WriteProfiles();
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(); })) << DevsimLog();
  // The page has read the keyboard: its light block came back.
  ASSERT_TRUE(WaitFor([&] {
    const auto c = Commands(DevsimLog());
    return std::count(c.begin(), c.end(), "02") >= 1;
  }));
  Screenshot("profile_before");
  const size_t before = Commands(DevsimLog()).size();

  // The combo of the profile panel, then "Work" in its list. The list opens
  // inside the window, over the keyboard: its second row is drawn.
  const int rowY = 168 + 16 + 30 + 22;
  auto row = [&](const e2e::Image& shot) {
    std::vector<uint32_t> pixels;
    for (int x = 90; x < 130 && !shot.empty(); ++x) pixels.push_back(shot.Pixel(x, rowY));
    return pixels;
  };
  const auto closed = row(Screenshot("profile_list_closed"));
  ASSERT_TRUE(Click(150, 168));
  ASSERT_TRUE(WaitFor([&] { return row(Screenshot("profile_list_open")) != closed; }))
      << "the profile list did not open";
  ASSERT_TRUE(Click(150, rowY));

  // Block (06), macros (15), key table (09), in this order, each in a session that ends.
  std::vector<std::string> sent;
  ASSERT_TRUE(WaitFor([&] {
    const auto all = Commands(DevsimLog());
    sent.assign(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
    return std::find(sent.begin(), sent.end(), "09") != sent.end() && !sent.empty() && sent.back() == "02";
  })) << DevsimLog();
  const auto block = std::find(sent.begin(), sent.end(), "06");
  const auto macros = std::find(sent.begin(), sent.end(), "15");
  const auto keys = std::find(sent.begin(), sent.end(), "09");
  ASSERT_NE(block, sent.end());
  ASSERT_NE(macros, sent.end());
  EXPECT_LT(block, macros);
  EXPECT_LT(macros, keys);
  int open = 0;
  for (const std::string& c : Commands(DevsimLog())) open += c == "01" ? 1 : c == "02" ? -1 : 0;
  EXPECT_EQ(open, 0) << "a session was begun and not ended";
  EXPECT_EQ(ReadText(fs::path(file("devsim.out"))).find("problem"), std::string::npos);
  Screenshot("profile_after");
  const std::string list = ReadText(fs::path(file("data")) / "ZELMORA" / "keyboard" / "ProfileList.ini");
  EXPECT_NE(list.find("\"profileselect\" : 1"), std::string::npos) << list;
}

}  // namespace
