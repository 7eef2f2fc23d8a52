// Hostile profile files: every loader and getter must survive them, and
// nothing but the profile itself (and its .bak copy) may change on disk.
#include <gtest/gtest.h>

#include "ProfileTestFiles.h"
#include "core/Hs6533Profiledata.h"
#include "core/KeyboardProfiledata.h"
#include "core/MouseProfiledata.h"
#include "core/ProfiledataLightDefaults.h"

using namespace proftest;

namespace {

// Builds a JSON array of n copies as text. The comma goes before each item but the first, and n of
// 0 gives an empty array.
std::string Repeat(const std::string& item, int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) {
    if (i) s += ',';
    s += item;
  }
  return s + "]";
}

// Brackets nested to the given depth: Nested(2) is [[]].
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A section in which every key the loaders read has a wrong type.
const char* kWrongTypes = R"({"Device": [{
  "LightInfo": [1, 2], "AudioLightInfo": "x", "LightList": {"0": {}}, "KeyList": [1, "a", [], {"Assignment": "5"}],
  "SystemSetStages": [], "EQHzValueInfo": {"1": []}, "CustomEQNameInfo": "names", "CustomEQHzValueInfo": 7,
  "SystemStages": "fast", "CustomLightMode": {"LightColorInfo": "none", "CustomLightModeGroupIndex": "2"},
  "DPIStages": {"StageActive": {}, "StageDPIs": {"0": 1}}, "ReportStages": [], "CorrectInfo": {"a": 1}}]})";

// Covers wrong types at several levels, text that is no JSON, numbers beyond the integer range,
// and lists of 10000 entries that exceed the limits on keys, lights, stages and corrections. The
// nesting depth of 900 is below JsonCpp's usual limit of 1000, and 100000 is far above it, so both
// sides of that limit are tried.
std::vector<std::string> HostileBodies() {
  std::vector<std::string> bodies = {
      kWrongTypes,
      R"({"Device": "all"})",
      R"({"Device": [5, 6]})",
      std::string("[") + kWrongTypes + "]",
      "null",
      "\x01\x02\xff\xfe",
      R"({"Device": [{"LightInfo": {"SelectItem": 1e308, "Light": -1e308, "Speed": 18446744073709551615}}]})",
      R"({"Device": [{"KeyList": )" + Repeat(R"({"Assignment": 2097152})", 10000) + R"(,
          "LightList": )" +
          Repeat(R"({"LEDREGMode": 1})", 10000) + R"(,
          "DPIStages": {"StageActive": 99999, "StageDPIs": )" +
          Repeat("{}", 10000) + R"(},
          "CorrectInfo": )" +
          Repeat("{}", 10000) + R"(,
          "CustomEQNameInfo": )" +
          Repeat(R"({"Name": "n"})", 10000) + R"(,
          "CustomLightMode": {"CustomLightModeGroupIndex": 2147483647, "LightColorInfo": [)" +
          Repeat("{}", 10000) + R"(]}}]})",
      R"({"Device": [{"LightInfo": )" + Nested(900) + "}]}",
      R"({"Device": [)" + Nested(100000) + "]}",
  };
  return bodies;
}

// Declared without a body on purpose of specialisation: each profile class needs its own version
// below, and a class without one fails to link.
template <typename Data>
void Exercise(Data& data);

// Reads the common parts, checks the limits and stores the values again. The setters thus run on
// the same malformed section as the getters and have to replace members of the wrong type.
void ExerciseBase(CBasicProfiledata& data) {
  LightInfo li = data.GetLightInfo();
  EXPECT_LE(li.brightness, kMaxLightBrightness);
  EXPECT_LE(li.speed, kMaxLightSpeed);
  data.GetAudioLightInfo();
  EXPECT_LE(data.GetLightList().size(), kMaxProfileLeds);
  std::vector<KeyAssignPair> keys = data.GetKeyList();
  EXPECT_LE(keys.size(), kMaxProfileKeys);
  data.SetKeyList(keys);
  data.SetLightInfo(li);
  data.GetCustomEffectSteps();
}

// The indexes include both ends of the range and values outside it. Type 13 returns an empty list,
// so its setter is also called with no bands.
template <>
void Exercise(CHs6533Profiledata& d) {
  ExerciseBase(d);
  d.SetHeadsetSettings(d.GetHeadsetSettings());
  for (int t : {-1, 0, 5, 13, 99}) d.SetEqBandValues(t, d.GetEqBandValues(t));
  d.SetCustomEqNames(d.GetCustomEqNames());
  for (int i : {-1, 0, 3, 1 << 30}) d.SetCustomEqBandValues(i, d.GetCustomEqBandValues(i));
}

// The group index comes from the file, where it may be 2147483647 or a text, and is then used to
// read and write colours. It must at least not be negative.
template <>
void Exercise(CKeyboardProfiledata& d) {
  ExerciseBase(d);
  d.SetSystemSettings(d.GetSystemSettings());
  const int g = d.GetCustomLightGroupIndex();
  EXPECT_GE(g, 0);
  d.SetCustomLightColors(d.GetCustomLightColors(g, 170), g);
}

// The stage list is cut to its limit, while the stored active stage may be far larger, such as
// 99999. It is written back before the stages.
template <>
void Exercise(CMouseProfiledata& d) {
  ExerciseBase(d);
  const auto stages = d.GetDpiStages();
  EXPECT_LE(stages.size(), kMaxDpiStages);
  d.SetActiveStage(d.GetActiveStage());
  d.SetDpiStages(stages);
  d.SetSystemSettings(d.GetSystemSettings());
  EXPECT_LE(d.GetCorrectInfoList().size(), kMaxCorrectInfo);
}

template <>
void Exercise(CBasicProfiledata& d) {
  ExerciseBase(d);
}

// Runs one class through the whole cycle for each body: load, read and write, save, then the same
// with the second section. The folder also holds files that the class knows or might touch, and
// their content must be the same afterwards.
template <typename Data>
void RunHostile(const char* kind) {
  int n = 0;
  for (const std::string& body : HostileBodies()) {
    ScratchDir dir;
    WriteText(dir.Native("default.Json"), R"({"Device": [{"LightInfo": {"SelectItem": 2}}]})");
    WriteText(dir.Native("other.Json"), R"({"Device": [{"KeyList": [{"Assignment": 1}]}]})");
    WriteText(dir.Native("macro.config"), R"({"MacroInfo": []})");
    // The light library gets the same body as the profile, so its loader is tested with it too.
    WriteText(dir.Native("drumo_light.config"), body);
    WriteText(dir.Native("user.Json"), body);
    // Taken after the input files are written and before the object exists. The profile is left
    // out because it is meant to change.
    auto before = Snapshot(dir.path());
    before.erase("user.Json");

    Data data;
    data.SetDefaultProfilePath(dir.File("default.Json"));
    data.SetProfilePath(dir.File("user.Json"));
    data.SetLightLibraryPath(dir.File("drumo_light.config"));
    data.LoadSection(dir.File("user.Json"));
    data.LoadLightLibrary(data.GetLightLibraryPath());
    Exercise(data);
    data.Save();
    // Loads what Save has just written, so the second section starts from the repaired file.
    data.LoadSecondSection(dir.File("user.Json"));
    data.SetSecondKeyList(data.GetSecondKeyList());
    data.SaveSecondTo(dir.File("user.Json"));

    auto after = Snapshot(dir.path());
    after.erase("user.Json");
    // Up to two backup copies are allowed for. A third, or a temporary file left behind, would
    // make the snapshots differ.
    for (const char* kept : {"user.Json.bak", "user.Json.bak2"}) after.erase(kept);
    EXPECT_EQ(after, before) << kind << " body " << n;
    // What was saved is a readable profile again.
    EXPECT_TRUE(ReadJson(dir.Native("user.Json"))["Device"].isArray()) << kind << " body " << n;
    // Only numbers the body in the failure messages, as the text itself can be very long.
    ++n;
  }
}

TEST(ProfileHostileFiles, HeadsetSurvives) { RunHostile<CHs6533Profiledata>("headset"); }
TEST(ProfileHostileFiles, KeyboardSurvives) { RunHostile<CKeyboardProfiledata>("keyboard"); }
TEST(ProfileHostileFiles, MouseSurvives) { RunHostile<CMouseProfiledata>("mouse"); }
TEST(ProfileHostileFiles, PadSurvives) { RunHostile<CBasicProfiledata>("pad"); }

// Both readers fill the same lists, one after the other, so the limit of 256 names holds for their
// combined result. The device indexes include a negative one and one far past the end.
TEST(ProfileHostileFiles, LightNameListsSurvive) {
  for (const std::string& body : HostileBodies()) {
    const Json::Value doc = proftest::Parse(body);
    for (int d : {-1, 0, 3, 1 << 30}) {
      LightNameLists lists;
      ReadDefaultLightLists(doc, d, lists);
      ReadSavedLightNames(doc, d, lists);
      EXPECT_LE(lists.effectNames.size(), 256u);
    }
  }
}

}  // namespace
