/*
 * Checks mouse profile data against small JSON files: DPI stages, the active stage, system
 * settings and correction entries. A load supplies the section, and the getters turn it into
 * values, narrowing numbers that are too large for their fields. The stage list is state that
 * carries over from one load to the next on the same object. Setters change the section in memory,
 * and Save then writes it to the path set beforehand.
 */
#include <gtest/gtest.h>

#include "ProfileTestFiles.h"
#include "core/MouseProfiledata.h"

using namespace proftest;

namespace {

// Builds a profile whose StageDPIX values count up from base, so that a value tells which file and
// position it came from: base 10 gives 10, 11, 12. StageDPIY and StageColorR are too large for
// their fields and serve the narrowing checks.
std::string Stages(int count, int active, int base) {
  std::string s = R"({"Device": [{"DPIStages": {"StageActive": )" + std::to_string(active) + R"(, "StageDPIs": [)";
  for (int i = 0; i < count; ++i)
    s += (i ? "," : "") + std::string(R"({"StageActive": 1, "StageDPIX": )") + std::to_string(base + i) +
         R"(, "StageDPIY": 70000, "StageColorR": 300})";
  return s + "]}}]}";
}

// The stage list outlives profile switches: a read replaces the stages it
// finds and never shortens the list; a file without stages changes nothing.
TEST(MouseProfile, LoadingMergesStagesIntoTheList) {
  ScratchDir dir;
  WriteText(dir.Native("five.Json"), Stages(5, 4, 10));
  WriteText(dir.Native("three.Json"), Stages(3, 1, 20));
  WriteText(dir.Native("none.Json"), R"({"Device": [{"LightInfo": {}}]})");
  CMouseProfiledata data;
  EXPECT_EQ(data.GetActiveStage(), 0);
  data.LoadSection(dir.File("five.Json"));
  // The stages are fetched after each load and before the active stage is checked, because this
  // getter is what merges the loaded stages into the list.
  auto stages = data.GetDpiStages();
  ASSERT_EQ(stages.size(), 5u);
  EXPECT_EQ(data.GetActiveStage(), 4);
  // A stage is packed: its fields are compared as values (+), since a
  // reference to one may be misaligned.
  EXPECT_EQ(+stages[4].dpiX, 14);
  // 70000 - 65536 = 4464 in sixteen bits; the colour on the next line keeps eight, so 300 - 256 =
  // 44.
  EXPECT_EQ(+stages[0].dpiY, 4464);
  EXPECT_EQ(stages[0].red, 44);

  data.LoadSection(dir.File("three.Json"));
  stages = data.GetDpiStages();
  ASSERT_EQ(stages.size(), 5u);
  // Stages 0 to 2 become 20, 21 and 22 from the second file, while 3 and 4 keep 13 and 14 from the
  // first.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(+stages[i].dpiX, i < 3 ? 20 + i : 10 + i) << i;
  EXPECT_EQ(data.GetActiveStage(), 1);

  data.LoadSection(dir.File("none.Json"));
  EXPECT_EQ(data.GetDpiStages().size(), 5u);
  EXPECT_EQ(data.GetActiveStage(), 1);
}

// The active stage is a number the data keeps as given; whoever indexes a
// stage list with it bounds it there.
TEST(MouseProfile, ActiveStageIsKeptAsGiven) {
  ScratchDir dir;
  for (int active : {9, -3, 2}) {
    WriteText(dir.Native("m.Json"), Stages(3, active, 1));
    CMouseProfiledata data;
    data.LoadSection(dir.File("m.Json"));
    // Called for its effect, not its result: it looks up StageActive along with the stages.
    data.GetDpiStages();
    EXPECT_EQ(data.GetActiveStage(), active);
    data.SetActiveStage(50);
    EXPECT_EQ(data.GetActiveStage(), 50);
    EXPECT_EQ(data.Section()["DPIStages"]["StageActive"].asInt(), 50);
  }
}

TEST(MouseProfile, FewerStagesKeepTheStoredOnesPastTheirEnd) {
  ScratchDir dir;
  WriteText(dir.Native("m.Json"), Stages(5, 0, 10));
  CMouseProfiledata data;
  data.SetProfilePath(dir.File("m.Json"));
  data.LoadSection(dir.File("m.Json"));
  auto stages = data.GetDpiStages();
  // Shortens the local copy only; the stored stages 3 and 4 must survive the write with 13 and 14.
  stages.resize(3);
  // The largest sixteen-bit value has to be saved as 65535, not as a negative number.
  stages[2].dpiX = 65535;
  stages[2].xy = 1;
  data.SetDpiStages(stages);
  data.SetActiveStage(2);
  ASSERT_TRUE(data.Save());
  const Json::Value dpi = ReadJson(dir.Native("m.Json"))["Device"][0]["DPIStages"];
  ASSERT_EQ(dpi["StageDPIs"].size(), 5u);
  EXPECT_EQ(dpi["StageDPIs"][2]["StageDPIX"].asInt(), 65535);
  EXPECT_EQ(dpi["StageDPIs"][2]["StageXY"].asInt(), 1);
  EXPECT_EQ(dpi["StageDPIs"][3]["StageDPIX"].asInt(), 13);
  EXPECT_EQ(dpi["StageDPIs"][4]["StageDPIX"].asInt(), 14);
  EXPECT_EQ(dpi["StageActive"].asInt(), 2);
  EXPECT_EQ(data.GetDpiStages().size(), 5u);  // a read merges the stored stages back in
}

TEST(MouseProfile, SystemSettingsAndReportRate) {
  ScratchDir dir;
  // Holds a report rate but no SystemStages group. Reading the settings stops at that absent
  // group, so the rate comes back as 0 although 3 is stored.
  WriteText(dir.Native("a.Json"), R"({"Device": [{"ReportStages": {"StageActive": 3}}]})");
  WriteText(dir.Native("b.Json"), R"({"Device": [{"SystemStages": {"MouseSpeed": 70000}}]})");
  CMouseProfiledata data;
  data.LoadSection(dir.File("a.Json"));
  MouseSystemSettings s = data.GetSystemSettings();
  EXPECT_EQ(s.reportRate, 0);
  data.LoadSection(dir.File("b.Json"));
  s = data.GetSystemSettings();
  EXPECT_EQ(s.mouseSpeed, 4464);
  EXPECT_EQ(s.reportRate, 0);
  // Filled in member order: the first value is the double-click time, the fifth the wheel lines
  // and the last the report rate, which goes to a group of its own.
  s = {500, 10, 1, 0, 3, 2};
  data.SetSystemSettings(s);
  const MouseSystemSettings r = data.GetSystemSettings();
  EXPECT_EQ(r.doubleClickTime, 500);
  EXPECT_EQ(r.wheelScrollLines, 3);
  EXPECT_EQ(r.reportRate, 2);
  EXPECT_EQ(data.Section()["ReportStages"]["StageActive"].asInt(), 2);
  // The key has to match the stored spelling letter for letter; any other would read as null and
  // so as 0.
  EXPECT_EQ(data.Section()["SystemStages"]["WheelScorlllinse"].asInt(), 3);
}

TEST(MouseProfile, CorrectionEntries) {
  ScratchDir dir;
  // A raw string passes the escapes in the name through, so the JSON reader decodes them; in the
  // expected wide literal below the compiler does.
  WriteText(dir.Native("m.Json"), R"({"Device": [{"CorrectInfo": [
      {"CorrectPixThresh": 8, "CorrectMinSq": 260, "CorrectSelect": 1, "CorrectName": "Gl\u00e4tten \u5e73\u6ed1"},
      "bad", {"CorrectName": 7}]}]})");
  CMouseProfiledata data;
  data.LoadSection(dir.File("m.Json"));
  const auto list = data.GetCorrectInfoList();
  // Malformed entries still count, which keeps list positions equal to those in the file.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].pixThresh, 8);
  EXPECT_EQ(list[0].minSq, 4);
  EXPECT_EQ(list[0].select, 1);
  EXPECT_EQ(list[0].name, L"Gl\u00e4tten \u5e73\u6ed1");
  EXPECT_TRUE(list[1].name.IsEmpty());
  EXPECT_TRUE(list[2].name.IsEmpty());
}

}  // namespace
