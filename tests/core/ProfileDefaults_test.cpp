// The default data shipped beside the program seeds every page kind.
#include <gtest/gtest.h>

#include "ProfileTestFiles.h"
#include "core/DeviceTables.h"
#include "core/Hs6533Profiledata.h"
#include "core/JsonFileHelper.h"
#include "core/KeyboardProfiledata.h"
#include "core/MouseProfiledata.h"
#include "core/ProfiledataLightDefaults.h"
#include "platform/shell/folders.h"

using namespace proftest;

namespace {

// Joins with backslashes, the form in which profile paths are passed to the data classes.
std::wstring DefaultData(const std::wstring& name) { return platform::ProgramFolder() + L"\\DefaultData\\" + name; }

// Loads a profile that does not exist yet, which forces LoadSection to copy the shipped default
// for this model. The counts are then checked against DevicePageTable, so default file and table
// must be changed together. The model is the row index in both tables.
template <typename Data>
void Seed(Data& data, ScratchDir& dir, int model) {
  const DeviceOptionRow& row = DeviceOptionTable()[model];
  data.SetDefaultProfilePath(DefaultData(row.kindName.str() + L".Json"));
  data.SetProfilePath(dir.File("p.Json"));
  // Must exist before the load, since it checks the messages logged while seeding. A profile:
  // message fails the test even if the section looks right.
  DebugCapture log;
  const Json::Value section = data.LoadSection(dir.File("p.Json"));
  EXPECT_TRUE(section.isObject()) << WideToUtf8(row.kindName.str());
  EXPECT_FALSE(log.Contains(L"profile:")) << "seeding reported a problem";
  for (const char* key : {"LightInfo", "AudioLightInfo", "LightList", "KeyList"})
    EXPECT_TRUE(section.isMember(key)) << key;
  EXPECT_EQ(data.GetLightList().size(), static_cast<size_t>(DevicePageTable()[model].ledCount));
  EXPECT_EQ(data.GetKeyList().size(), static_cast<size_t>(DevicePageTable()[model].keyCount));
  // In a new profile each key still does what its default says.
  for (const KeyAssignPair& k : data.GetKeyList()) EXPECT_TRUE(k.assignment.KeyAssignmentEquals(k.defaultAssignment));
}

TEST(DefaultData, KeyboardProfileSeeds) {
  ScratchDir dir;
  CKeyboardProfiledata data;
  Seed(data, dir, kModelKeyboard);
  const auto keys = data.GetKeyList();
  EXPECT_EQ(keys[0].assignment.code2, 0x29);   // Esc
  EXPECT_EQ(keys[110].assignment.type, 0xA0);  // Fn
  EXPECT_EQ(keys[124].assignment.code2, 5);    // M5
  EXPECT_LE(data.GetSystemSettings().pollingRate, 3);
  // Uses the group index stored in the profile, so the seeded index must lead to a group with
  // readable colours.
  EXPECT_EQ(data.GetCustomLightColors(data.GetCustomLightGroupIndex(), 170)[0].alpha, 255);
}

TEST(DefaultData, MouseProfileSeeds) {
  ScratchDir dir;
  CMouseProfiledata data;
  Seed(data, dir, kModelMouse);
  EXPECT_EQ(data.GetDpiStages().size(), 5u);
  // The active stage is an index into the five stages checked above, so 4 is the highest valid
  // value.
  EXPECT_LT(data.GetActiveStage(), 5);
  EXPECT_LE(data.GetSystemSettings().reportRate, 4);
  EXPECT_FALSE(data.GetCorrectInfoList().empty());
  EXPECT_EQ(data.GetKeyList()[10].assignment.type, 0x14);
}

TEST(DefaultData, PadAndHeadsetProfilesSeed) {
  ScratchDir dir;
  CBasicProfiledata pad;
  Seed(pad, dir, kModelMousePad);
  // Seed uses the name p.Json each time. In a shared folder the headset would find the pad's
  // profile and load it without being seeded.
  ScratchDir dir2;
  CHs6533Profiledata hd;
  Seed(hd, dir2, kModelHeadset);
  // These rows pin the shipped preset values for two equaliser types; a change to the default data
  // has to be repeated here.
  EXPECT_EQ(hd.GetEqBandValues(1), (std::vector<int>{7, 11, 2, -3, -1, 4, 9, 12, 9, 5}));
  EXPECT_EQ(hd.GetEqBandValues(12), (std::vector<int>{2, 1, -2, -4, -8, 4, 12, 16, 18, 15}));
  EXPECT_TRUE(hd.GetCustomEqNames().empty());
  const HeadsetSettings s = hd.GetHeadsetSettings();
  EXPECT_GE(s.eqType, 0);
  EXPECT_LE(s.eqType, 13);
}

TEST(DefaultData, LightModesPerKind) {
  CJsonFileHelper json;
  const Json::Value doc = json.LoadJsonFile(DefaultData(L"default_light.json"));
  ASSERT_TRUE(doc.isObject());
  // Mode counts follow each kind's light engine: keyboard 0-30, mouse 0-11, pad and headset 0-8.
  const size_t counts[4] = {31, 12, 9, 9};
  for (int d = 0; d < 4; ++d) {
    LightNameLists lists;
    // The three effect lists are parallel: one index gives the name, code and visibility of the
    // same effect, so their sizes must agree.
    ReadDefaultLightLists(doc, d, lists);
    ASSERT_EQ(lists.effectNames.size(), counts[d]) << d;
    EXPECT_EQ(lists.effectCodes.size(), counts[d]);
    EXPECT_EQ(lists.effectVisible.size(), counts[d]);
    EXPECT_FALSE(lists.zoneNames.empty()) << d;
    for (size_t i = 0; i < counts[d]; ++i) {
      EXPECT_FALSE(lists.effectNames[i].IsEmpty());
      // The first position of a code is its mode, so every code is unique.
      EXPECT_EQ(std::count(lists.effectCodes.begin(), lists.effectCodes.end(), lists.effectCodes[i]), 1);
    }
    // An index outside the list, below or above, gives -1 and not an access out of bounds.
    EXPECT_EQ(EffectCode(lists, -1), -1);
    EXPECT_EQ(EffectCode(lists, static_cast<int>(counts[d])), -1);
  }
  LightNameLists lists;
  lists.zoneNames = {L"kept"};
  // Index 7 is beyond the four kinds. The lists are left as they were and not emptied, so the
  // earlier zone name is still there.
  ReadDefaultLightLists(doc, 7, lists);
  EXPECT_EQ(lists.zoneNames.size(), 1u);
}

}  // namespace
