// The udev rule: one line per distinct id, in the form sysfs compares, and
// made only from a device id file the program reads whole.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "packaging/UdevRule.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> RuleLines(const std::string& rule) {
  std::vector<std::string> lines;
  std::istringstream in(rule);
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l[0] != '#') lines.push_back(l);
  return lines;
}

std::string Line(const char* vendor, const char* product) {
  return std::string("SUBSYSTEM==\"hidraw\", KERNEL==\"hidraw*\", ATTRS{idVendor}==\"") + vendor +
         "\", ATTRS{idProduct}==\"" + product + "\", TAG+=\"uaccess\"";
}

TEST(UdevRule, OneLowerCaseLinePerDistinctId) {
  DeviceIdConfig shared = PlaceholderDeviceIds();
  shared.mouse = shared.keyboard;  // one product for two kinds
  DeviceIdConfig odd = PlaceholderDeviceIds();
  odd.headset = {0xABCD, 0x00EF};
  struct Case {
    const char* name;
    DeviceIdConfig ids;
    std::vector<std::string> lines;
  } cases[] = {
      {"placeholders",
       PlaceholderDeviceIds(),
       {Line("1209", "0001"), Line("1209", "0002"), Line("1209", "0003"), Line("1209", "0004"), Line("1209", "0005"),
        Line("1209", "0006")}},
      {"shared id",
       shared,
       {Line("1209", "0001"), Line("1209", "0002"), Line("1209", "0004"), Line("1209", "0005"), Line("1209", "0006")}},
      {"hex digits",
       odd,
       {Line("1209", "0001"), Line("1209", "0002"), Line("1209", "0003"), Line("1209", "0004"), Line("1209", "0005"),
        Line("abcd", "00ef")}},
  };
  for (const Case& c : cases) EXPECT_EQ(RuleLines(UdevRuleText(c.ids)), c.lines) << c.name;
}

TEST(UdevRule, IsMadeOnlyFromAFileTheProgramReadsWhole) {
  const std::string good = R"({"keyboard": {"vendorId": "0x1A2B", "productId": 7},
    "keyboard_receiver": {"vendorId": "0x1a2b", "productId": "0x0008"},
    "mouse": {"vendorId": "4617", "productId": "0x0003"}, "mouse_receiver": {"vendorId": "0x1209", "productId": "0x0004"},
    "mousepad": {"vendorId": "0x1209", "productId": "0x0005"}, "headset": {"vendorId": "0x1209", "productId": "0x0006"}})";
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    bool made;
    const char* complaint;  // a piece of the error
  } cases[] = {
      {"good", good.c_str(), true, ""},
      {"no file", nullptr, false, "missing"},
      {"not json", "{\"keyboard\": ", false, "not a JSON object"},
      {"bad digit", R"({"keyboard": {"vendorId": "0x12G9", "productId": "0x0001"}})", false, "\"keyboard\""},
      {"entry left out", R"({"keyboard": {"vendorId": "0x1209", "productId": "0x0001"}})", false, "\"headset\""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.text) std::ofstream(dir.file("device_ids.json")) << c.text;
    std::string rule;
    std::wstring error;
    EXPECT_EQ(UdevRuleForFile(dir.wfile("device_ids.json"), &rule, &error), c.made) << c.name;
    EXPECT_NE(platform::ToUtf8(error).find(c.complaint), std::string::npos)
        << c.name << ": " << platform::ToUtf8(error);
    if (c.made) {
      const std::vector<std::string> lines = RuleLines(rule);
      ASSERT_EQ(lines.size(), 6u) << c.name;
      EXPECT_EQ(lines[0], Line("1a2b", "0007"));
      EXPECT_EQ(lines[1], Line("1a2b", "0008"));
      EXPECT_EQ(lines[2], Line("1209", "0003"));
    }
  }
}

TEST(UdevRule, TheAdministratorsEntriesTakeThePlaceOfTheShippedOnes) {
  struct Case {
    const char* name;
    const char* admin;  // nullptr: no file in /etc
    bool made;
    const char* mouse;  // the mouse's line's vendor and product, when made
    const char* complaint;
  } cases[] = {
      {"no file", nullptr, true, "1209 0003", ""},
      {"mouse only", R"({"mouse": {"vendorId": "0x1A2B", "productId": "0x00C4"}})", true, "1a2b 00c4", ""},
      {"every entry", R"({"keyboard": {"vendorId": 1, "productId": 1}, "mouse": {"vendorId": 2, "productId": 2}})",
       true, "0002 0002", ""},
      {"bad entry", R"({"mouse": {"vendorId": "0x1A2B"}})", false, "", "\"mouse\""},
      {"not json", "{ \"mouse\": ", false, "", "not a JSON object"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::ofstream(dir.file("shipped.json")) << R"({"keyboard": {"vendorId": "0x1209", "productId": "0x0001"},
      "keyboard_receiver": {"vendorId": "0x1209", "productId": "0x0002"},
      "mouse": {"vendorId": "0x1209", "productId": "0x0003"}, "mouse_receiver": {"vendorId": "0x1209", "productId": "0x0004"},
      "mousepad": {"vendorId": "0x1209", "productId": "0x0005"}, "headset": {"vendorId": "0x1209", "productId": "0x0006"}})";
    if (c.admin) std::ofstream(dir.file("admin.json")) << c.admin;
    std::string rule;
    std::wstring error;
    EXPECT_EQ(UdevRuleForProgram(dir.wfile("shipped.json"), dir.wfile("admin.json"), &rule, &error), c.made) << c.name;
    EXPECT_NE(platform::ToUtf8(error).find(c.complaint), std::string::npos)
        << c.name << ": " << platform::ToUtf8(error);
    if (!c.made) continue;
    const std::vector<std::string> lines = RuleLines(rule);
    ASSERT_GE(lines.size(), 3u) << c.name;
    const std::string mouse(c.mouse);
    EXPECT_NE(std::find(lines.begin(), lines.end(), Line(mouse.substr(0, 4).c_str(), mouse.substr(5).c_str())),
              lines.end())
        << c.name << ":\n"
        << rule;
    // The headset is not named by any administrator's file here.
    EXPECT_EQ(lines.back(), Line("1209", "0006")) << c.name;
  }
}

// zelmora-udev-rule as an administrator runs it, writing to a scratch file in
// place of /etc/udev/rules.d (udev is then not asked to apply it).
TEST(UdevRule, TheCommandWritesTheRuleOfTheIdsTheProgramReads) {
  TempDir etc, out;
  std::ofstream(etc.file("device_ids.json")) << R"({"headset": {"vendorId": "0xBEEF", "productId": "0x0042"}})";
  const char* bin = std::getenv("ZELMORA_PROGRAM_DIR");
  ASSERT_NE(bin, nullptr);
  auto run = [&](const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("ZELMORA_SYSCONF_DIR", etc.path().c_str(), 1);
      if (!freopen(out.file("stdout").c_str(), "w", stdout) || !freopen(out.file("stderr").c_str(), "w", stderr))
        _exit(126);
      const std::string program = std::string(bin) + "/zelmora-udev-rule";
      std::vector<char*> argv = {const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  ASSERT_EQ(run({"--output", out.file("70-zelmora.rules")}), 0) << read(out.file("stderr"));
  const std::vector<std::string> lines = RuleLines(read(out.file("70-zelmora.rules")));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], Line("1209", "0001"));
  EXPECT_EQ(lines[5], Line("beef", "0042"));
  EXPECT_EQ(run({"--print"}), 0);
  EXPECT_EQ(RuleLines(read(out.file("stdout"))), lines);

  EXPECT_EQ(run({"--print", "--output", out.file("x")}), 2);
  EXPECT_EQ(run({"--bogus"}), 2);
  EXPECT_NE(read(out.file("stderr")).find("usage: zelmora-udev-rule"), std::string::npos);
  std::ofstream(etc.file("device_ids.json")) << R"({"headset": {"vendorId": "beef"}})";
  EXPECT_EQ(run({"--output", out.file("broken.rules")}), 1);
  EXPECT_NE(read(out.file("stderr")).find("\"headset\""), std::string::npos) << read(out.file("stderr"));
  EXPECT_FALSE(std::filesystem::exists(out.file("broken.rules")));
}

}  // namespace
