// The udev rule: one line per distinct id, in the form sysfs compares, and
// made only from a device id file the program reads whole.
#include <gtest/gtest.h>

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

}  // namespace
