/*
 * Checks how keyboard profile data reads and writes its JSON section: light colour groups, the
 * active group index and the system settings. Reads can add to the section and writes replace only
 * the entries they are given, so the tests look at the section itself as well as at the returned
 * values. One test goes through a file: set the path, load, edit, save. The last one covers two
 * free helpers, StepWrap and ZeroBytes.
 */
#include <gtest/gtest.h>

#include "ProfileTestFiles.h"
#include "core/KeyboardProfiledata.h"

using namespace proftest;

namespace {

bool IsZero(const CustomKeyColor& c) { return c.red == 0 && c.green == 0 && c.blue == 0 && c.alpha == 0; }

TEST(KeyboardProfile, MissingGroupReadsAsZerosAndIsCreated) {
  CKeyboardProfiledata data;
  const auto colors = data.GetCustomLightColors(2, 5);
  ASSERT_EQ(colors.size(), 5u);
  for (const auto& c : colors) EXPECT_TRUE(IsZero(c));
  // Looked at after the read, which stored five zero colours in group 2 and left null in slots 0
  // and 1 before it.
  const Json::Value groups = data.Section()["CustomLightMode"]["LightColorInfo"];
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_TRUE(groups[0u].isNull());
  EXPECT_TRUE(groups[1u].isNull());
  ASSERT_EQ(groups[2u].size(), 5u);
  EXPECT_EQ(groups[2u][4u]["Alpha"].asInt(), 0);
}

TEST(KeyboardProfile, GroupsGrowOnReadAndKeepTailOnWrite) {
  CKeyboardProfiledata data;
  data.SetCustomLightColors({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, 0);
  auto colors = data.GetCustomLightColors(0, 5);
  ASSERT_EQ(colors.size(), 5u);
  EXPECT_EQ(colors[2].blue, 11);
  EXPECT_TRUE(IsZero(colors[3]));
  EXPECT_EQ(data.Section()["CustomLightMode"]["LightColorInfo"][0u].size(), 5u);

  // Two colours replace entries 0 and 1 only, so entry 2 still holds the 9 from the first write.
  data.SetCustomLightColors({{200, 201, 202, 203}, {210, 211, 212, 213}}, 0);
  colors = data.GetCustomLightColors(0, 5);
  EXPECT_EQ(colors[0].red, 200);
  EXPECT_EQ(colors[1].alpha, 213);
  EXPECT_EQ(colors[2].red, 9);
}

TEST(KeyboardProfile, GroupIndexAndBadGroups) {
  CKeyboardProfiledata data;
  EXPECT_EQ(data.GetCustomLightGroupIndex(), 0);
  data.SetCustomLightGroupIndex(3);
  EXPECT_EQ(data.GetCustomLightGroupIndex(), 3);
  data.SetCustomLightGroupIndex(-4);
  EXPECT_EQ(data.GetCustomLightGroupIndex(), 0);
  data.SetCustomLightGroupIndex(1 << 30);
  EXPECT_EQ(data.GetCustomLightGroupIndex(), 0);

  // Taken before the out-of-range calls, which must leave no trace. The reads of group 0 come
  // after the comparison, since a read in range grows the stored group.
  const Json::Value before = data.Section();
  EXPECT_EQ(data.GetCustomLightColors(-1, 4).size(), 4u);
  EXPECT_EQ(data.GetCustomLightColors(1 << 30, 4).size(), 4u);
  data.SetCustomLightColors({{1, 1, 1, 1}}, -2);
  data.SetCustomLightColors({{1, 1, 1, 1}}, 1 << 30);
  EXPECT_EQ(data.Section(), before);
  EXPECT_EQ(data.GetCustomLightColors(0, 100000).size(), 170u);
  EXPECT_TRUE(data.GetCustomLightColors(0, -3).empty());
}

TEST(KeyboardProfile, SystemSettingsLowSixteenBitsAndKeptMembers) {
  ScratchDir dir;
  WriteText(dir.Native("kb.Json"),
            R"({"Device": [{"SystemStages": {"Repeat": 70000, "WinFlag": true, "PollingRate": "2", "Mine": 1}}]})");
  CKeyboardProfiledata data;
  data.SetProfilePath(dir.File("kb.Json"));
  data.LoadSection(dir.File("kb.Json"));
  KeyboardSystemSettings s = data.GetSystemSettings();
  // 70000 - 65536 = 4464. The polling rate is stored as a string and reads as 0, not as 2.
  EXPECT_EQ(s.repeat, 4464);
  EXPECT_EQ(s.winFlag, 1);
  EXPECT_EQ(s.pollingRate, 0);
  s.pollingRate = 3;
  data.SetSystemSettings(s);
  ASSERT_TRUE(data.Save());
  const Json::Value stages = ReadJson(dir.Native("kb.Json"))["Device"][0]["SystemStages"];
  EXPECT_EQ(stages["PollingRate"].asInt(), 3);
  EXPECT_EQ(stages["Mine"].asInt(), 1);
  EXPECT_EQ(CKeyboardProfiledata().GetSystemSettings().repeat, 0);
}

TEST(StepWrap, Table) {
  struct Case {
    bool up;
    int limit, value, step, want;
  };
  // Going up, 250 + 10 passes 255 and wraps to 4, while 95 + 5 lands on the limit itself and gives
  // 0. Going down past zero restarts from the limit: 3 - 5 under a limit of 100 gives 100 - 5 =
  // 95, not 98.
  const Case cases[] = {
      {true, 255, 250, 10, 4}, {true, 100, 95, 5, 0},  {true, 100, 10, 5, 15},
      {false, 100, 3, 5, 95},  {false, 100, 10, 5, 5}, {false, 192, 0, 1, 191},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StepWrap(c.up, c.limit, c.value, c.step), c.want) << c.up << " " << c.limit << " " << c.value;
  std::uint8_t buf[4] = {1, 2, 3, 4};
  // Clears three of the four bytes, so the last one would show an overrun.
  ZeroBytes(buf, 3);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[3], 4);
}

}  // namespace
