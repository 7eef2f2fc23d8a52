// The real program against damaged files in the user's folders: a named pipe
// in place of the keyboard's profile list and a 100 MB mouse profile never
// stop the window answering nor the program ending on SIGTERM; damaged lists
// list every profile and macro file again; a damaged recoil pattern is kept; the
// temporary file of a save cut short by a kill is gone after a start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/e2e.h"

namespace {

namespace fs = std::filesystem;
using e2e::ReadText;
using Clock = std::chrono::steady_clock;

class UserFilesEndToEnd : public e2e::EndToEnd {
 protected:
  fs::path Folder(const std::string& device) {
    const fs::path folder = fs::path(file("data")) / "ZELMORA" / device;
    fs::create_directories(folder);
    return folder;
  }
  // Profile files of the keyboard named by id, from the shipped template.
  std::vector<std::string> WriteKeyboardProfiles(const std::vector<std::string>& names) {
    const std::string templ = ReadText("DefaultData/keyboard.Json");
    EXPECT_FALSE(templ.empty());
    std::vector<std::string> ids;
    std::string list = R"({"profileselect": 0, "profilelist": [)";
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string id = "2024_06_01_10_00_00_00" + std::to_string(i);
      std::string doc = templ;
      doc.insert(doc.find('{') + 1, "\"profilename\": \"" + names[i] + "\", \"profileUUID\": \"" + id + "\",");
      std::ofstream(Folder("keyboard") / (id + ".Json")) << doc;
      list += std::string(i ? "," : "") + R"({"profilename": ")" + names[i] + R"(", "profileUUID": ")" + id +
              R"(", "profileislink": 0, "profilelinkmame": ""})";
      ids.push_back(id);
    }
    std::ofstream(Folder("keyboard") / "ProfileList.ini") << list << "]}";
    return ids;
  }
  std::vector<std::string> ListedIds(const fs::path& list) {
    std::vector<std::string> ids;
    const std::string text = ReadText(list);
    for (size_t at = text.find("\"profileUUID\""); at != std::string::npos; at = text.find("\"profileUUID\"", at + 1)) {
      const size_t open = text.find('"', text.find(':', at) + 1);
      ids.push_back(text.substr(open + 1, text.find('"', open + 1) - open - 1));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Configuration sessions the program began (0x01) and ended (0x02), with
  // one device or with all, from the simulator's log lines
  // "... <device> out 04 <checksum low> <checksum high> <command> ...".
  std::pair<int, int> Sessions(const std::string& device = "") {
    std::istringstream lines(DevsimLog());
    std::string line;
    int begun = 0, ended = 0;
    while (std::getline(lines, line)) {
      const auto at = line.find(" out 04 ");
      if (at == std::string::npos || line.size() < at + 16) continue;
      if (!device.empty() && line.find(" " + device + " out 04 ") != at - device.size() - 1) continue;
      const std::string command = line.substr(at + 14, 2);
      begun += command == "01" ? 1 : 0;
      ended += command == "02" ? 1 : 0;
    }
    return {begun, ended};
  }
  // The reads a page makes once its link check has found the device (half a
  // second after the open) are over on both devices.
  bool AttachReadsDone() {
    for (const char* device : {"keyboard", "mouse"}) {
      const auto [begun, ended] = Sessions(device);
      if (begun == 0 || begun != ended) return false;
    }
    return true;
  }
  // Every configuration session begun was ended.
  void ExpectSessionsEnded() {
    const auto [begun, ended] = Sessions();
    EXPECT_GT(begun, 0);
    EXPECT_EQ(begun, ended);
  }
};

TEST_F(UserFilesEndToEnd, APipeAndAHugeProfileNeitherHangTheWindowNorStopSigterm) {
  const fs::path pipe = Folder("keyboard") / "ProfileList.ini";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The mouse's list names a profile of 100 MB.
  const std::string id = "2024_06_01_10_00_00_009";
  std::ofstream(Folder("mouse") / "ProfileList.ini")
      << R"({"profileselect": 0, "profilelist": [{"profilename": "Big", "profileUUID": ")" << id
      << R"(", "profileislink": 0, "profilelinkmame": ""}]})";
  const fs::path big = Folder("mouse") / (id + ".Json");
  {
    std::ofstream out(big, std::ios::binary);
    const std::string chunk(1 << 20, ' ');
    out << "{\"Device\": [";
    for (int i = 0; i < 100; ++i) out << chunk;
    out << "]}";
  }
  const auto bigSize = fs::file_size(big);

  ASSERT_TRUE(StartDevsim({"keyboard", "mouse"}));
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return LogCount("open") - LogCount("close") >= 2; })) << DevsimLog();
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  for (int i = 0; i < 3; ++i) {
    const int took = PingMs(window, 5000);
    EXPECT_GE(took, 0) << "the window did not answer";
    EXPECT_LT(took, 500) << "ping " << i;
  }
  // Both pages read their device all the same, and the window still answers.
  ASSERT_TRUE(WaitFor([&] { return AttachReadsDone(); })) << DevsimLog();
  const int after = PingMs(window, 5000);
  EXPECT_GE(after, 0) << "the window did not answer after the reads";
  EXPECT_LT(after, 500);
  Screenshot("pipe_and_big_profile");

  const auto start = Clock::now();
  kill(program().pid, SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return Exited(program()); }, std::chrono::seconds(5)));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(fs::is_fifo(pipe));
  // The big file is where it was, or kept aside whole.
  const fs::path kept = big.string() + ".bak";
  EXPECT_TRUE((fs::exists(big) && fs::file_size(big) == bigSize) ||
              (fs::exists(kept) && fs::file_size(kept) == bigSize));
  // Nothing was made beside the pipe but the keyboard's key layout, which
  // is the device's, not a profile's.
  for (const auto& e : fs::directory_iterator(Folder("keyboard")))
    EXPECT_TRUE(e.path().filename() == "ProfileList.ini" || e.path().filename() == "KeyLayout.json")
        << "made: " << e.path();
  ExpectSessionsEnded();
}

TEST_F(UserFilesEndToEnd, DamagedFilesAreRebuiltOrKeptAndStaleTemporariesGo) {
  const std::vector<std::string> ids = WriteKeyboardProfiles({"Game", "Work", "Night"});
  const fs::path keyboardList = Folder("keyboard") / "ProfileList.ini";
  const std::string whole = ReadText(keyboardList);
  std::ofstream(keyboardList, std::ios::trunc) << whole.substr(0, whole.size() / 2);
  // The mouse's list is garbage; its two profile files stay in the folder.
  const std::string templ = ReadText("DefaultData/mouse.Json");
  std::vector<std::string> mouseIds = {"2024_06_02_10_00_00_001", "2024_06_02_10_00_00_002"};
  for (const std::string& m : mouseIds) {
    std::string doc = templ;
    doc.insert(doc.find('{') + 1,
               "\"profilename\": \"m" + m.substr(m.size() - 1) + "\", \"profileUUID\": \"" + m + "\",");
    std::ofstream(Folder("mouse") / (m + ".Json")) << doc;
  }
  std::ofstream(Folder("mouse") / "ProfileList.ini") << "\x01\x7f garbage ]]{{";
  // The keyboard's macro list is cut short; its two macro files stay.
  for (const char* guid : {"2024_06_03_10_00_00_001", "2024_06_03_10_00_00_002"}) {
    std::ofstream(Folder("keyboard") / (std::string(guid) + ".mac"))
        << R"({"Events": [{"Action": "down", "Button": 4, "Delay": "9", "Type": 10}], "Guid": ")" << guid
        << R"(", "MacroName": "mine", "Version": 64})";
  }
  const std::string cutMacros = R"({"MacroInfo": [{"Guid": "2024_06_03_10_00_00_001", "MacroName": "first"}, {"Gu)";
  std::ofstream(Folder("keyboard") / "macro.config") << cutMacros;
  const std::string garbage = "not a pattern \x01\x02 {[";
  std::ofstream(Folder("mouse") / "ShootData_1.Shoot") << garbage;
  // A save of a process that has ended, cut short between write and rename.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const fs::path stale = Folder("keyboard") / (ids[0] + ".Json.tmp-" + std::to_string(child));
  std::ofstream(stale) << "half";

  ASSERT_TRUE(StartDevsim({"keyboard", "mouse"}));
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return LogCount("open") - LogCount("close") >= 2; })) << DevsimLog();
  ASSERT_TRUE(WaitFor([&] { return ListedIds(keyboardList).size() == 3; })) << ReadText(keyboardList);
  EXPECT_EQ(ListedIds(keyboardList), (std::vector<std::string>{ids[0], ids[1], ids[2]}));
  const fs::path mouseList = Folder("mouse") / "ProfileList.ini";
  ASSERT_TRUE(WaitFor([&] { return ListedIds(mouseList).size() == 2; })) << ReadText(mouseList);
  EXPECT_EQ(ListedIds(mouseList), mouseIds);
  EXPECT_EQ(ReadText(mouseList.string() + ".bak"), "\x01\x7f garbage ]]{{");
  const fs::path macroList = Folder("keyboard") / "macro.config";
  ASSERT_TRUE(WaitFor([&] { return ReadText(macroList).find("10_00_00_002") != std::string::npos; }))
      << ReadText(macroList);
  EXPECT_NE(ReadText(macroList).find("\"first\""), std::string::npos) << ReadText(macroList);
  EXPECT_NE(ReadText(macroList).find("\"mine\""), std::string::npos) << ReadText(macroList);
  EXPECT_EQ(ReadText(macroList.string() + ".bak"), cutMacros);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Folder("mouse") / "ShootData_1.Shoot.bak"); }));
  EXPECT_EQ(ReadText(Folder("mouse") / "ShootData_1.Shoot.bak"), garbage);
  EXPECT_EQ(ReadText(Folder("mouse") / "ShootData_1.Shoot"), ReadText("DefaultData/ShootData_1.Shoot"));
  EXPECT_FALSE(fs::exists(stale));
  // No new default profile beside the user's.
  int keyboardProfiles = 0;
  for (const auto& e : fs::directory_iterator(Folder("keyboard")))
    keyboardProfiles += e.path().extension() == ".Json" ? 1 : 0;
  EXPECT_EQ(keyboardProfiles, 3);
  ASSERT_TRUE(WaitFor([&] { return AttachReadsDone(); })) << DevsimLog();
  Screenshot("rebuilt_lists");
  Stop(program());
  ExpectSessionsEnded();
}

// A run ended before the disk took a change the mouse had taken: the next
// start lands what that run kept before the first attach, so the mouse is
// met with the file it holds and gets nothing old written back.
TEST_F(UserFilesEndToEnd, WhatALastRunKeptLandsBeforeTheFirstAttachAndTheDeviceGetsNothingOld) {
  ASSERT_TRUE(StartDevsim({"mouse"}));
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] {
    const auto [begun, ended] = Sessions("mouse");
    return begun > 0 && begun == ended;
  })) << DevsimLog();
  Stop(program());
  std::string profile;
  for (const auto& e : fs::directory_iterator(Folder("mouse"))) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".Json") && name[0] >= '0' && name[0] <= '9') profile = e.path().string();
  }
  ASSERT_FALSE(profile.empty());
  // What the mouse holds, as the journal keeps it; the file on the disk an
  // older one, with another report rate.
  const std::string held = ReadText(profile);
  const size_t at = held.find("\"StageActive\"", held.find("\"ReportStages\""));
  ASSERT_NE(at, std::string::npos) << held;
  const size_t digit = held.find_first_of("0123456789", at);
  std::string old = held;
  old[digit] = held[digit] == '1' ? '2' : '1';
  { std::ofstream(profile, std::ios::trunc | std::ios::binary) << old; }
  const fs::path journal = fs::path(file("state")) / "ZELMORA" / "pending-saves";
  fs::create_directories(journal.parent_path());
  std::ofstream(journal, std::ios::binary)
      << "zelmora pending saves 1\nw " << profile.size() << " " << held.size() << "\n"
      << profile << held << "\n";
  const size_t before = DevsimLog().size();

  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] {
    const auto [begun, ended] = Sessions("mouse");
    return begun > 0 && begun == ended && DevsimLog().size() > before &&
           DevsimLog().find(" mouse out 04 ", before) != std::string::npos;
  })) << DevsimLog();
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(journal); }, std::chrono::seconds(5))) << "it goes once it landed";
  EXPECT_EQ(ReadText(profile), held) << "the file takes what the mouse holds";
  Stop(program());
  // Only reads went to the mouse: no profile block (0x06) with the old rate.
  std::istringstream lines(DevsimLog().substr(before));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t out = line.find(" mouse out 04 ");
    if (out == std::string::npos || line.size() < out + 22) continue;
    EXPECT_NE(line.substr(out + 20, 2), "06") << line;
  }
  ExpectSessionsEnded();
}

}  // namespace
