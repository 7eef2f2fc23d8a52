/*
 * Checks the headset's part of a profile: equaliser rows, custom equaliser names and the settings
 * block. Values go through typed setters into the JSON section and come back through the getters,
 * in some tests by way of Save and a second object that loads the file. Equaliser rows always read
 * as ten bands, with zeros for what is absent or has a wrong type, except for preset type 13,
 * which gives an empty list.
 */
#include <gtest/gtest.h>

#include "ProfileTestFiles.h"
#include "core/Hs6533Profiledata.h"

using namespace proftest;

namespace {

// Ten consecutive values, one for each band, so a band stored in the wrong place is noticed:
// Bands(100) is 100 to 109.
std::vector<int> Bands(int base) {
  std::vector<int> v;
  for (int b = 0; b < 10; ++b) v.push_back(base + b);
  return v;
}

TEST(HeadsetProfile, EqualiserTypeSelectsThePresetRow) {
  CHs6533Profiledata data;
  data.SetEqBandValues(0, Bands(100));
  EXPECT_EQ(data.GetEqBandValues(0), Bands(100));
  // Types 0, 1, 14 and -7 all lead to row 1, so what was written for type 0 is read back through
  // the others. Type 12 has a row of its own.
  EXPECT_EQ(data.GetEqBandValues(1), Bands(100));
  EXPECT_EQ(data.GetEqBandValues(14), Bands(100));
  EXPECT_EQ(data.GetEqBandValues(-7), Bands(100));
  data.SetEqBandValues(12, Bands(-5));
  EXPECT_EQ(data.GetEqBandValues(12), Bands(-5));
  // Band 9 of row 1 is still 100 + 9, so writing type 12 did not touch it.
  EXPECT_EQ(data.Section()["EQHzValueInfo"][1u][9u]["value"].asInt(), 109);

  const Json::Value before = data.Section();
  // Type 13 has no preset row: the setter leaves the section unchanged and the getter returns an
  // empty list.
  data.SetEqBandValues(13, Bands(1));
  EXPECT_TRUE(data.GetEqBandValues(13).empty());
  EXPECT_EQ(data.Section(), before);
}

TEST(HeadsetProfile, MissingRowReadsAsZerosAndStoresBandZero) {
  ScratchDir dir;
  CHs6533Profiledata data;
  data.SetProfilePath(dir.File("hd.Json"));
  // This read also changes the section. It creates row 5 with a first band of 0, and the array
  // grows to six rows, with null in rows 0 to 4, which the save then writes.
  EXPECT_EQ(data.GetEqBandValues(5), std::vector<int>(10, 0));
  ASSERT_TRUE(data.Save());
  const Json::Value rows = ReadJson(dir.Native("hd.Json"))["Device"][0]["EQHzValueInfo"];
  ASSERT_EQ(rows.size(), 6u);
  for (Json::ArrayIndex r = 0; r < 5; ++r) EXPECT_TRUE(rows[r].isNull()) << r;
  ASSERT_EQ(rows[5].size(), 1u);
  EXPECT_EQ(rows[5][0u]["value"].asInt(), 0);
}

TEST(HeadsetProfile, ShortListsAndWrongTypesAreSafe) {
  CHs6533Profiledata data;
  // Two values are given for ten bands; the remaining ones read as 0.
  data.SetEqBandValues(2, {7, 8});
  const std::vector<int> got = data.GetEqBandValues(2);
  EXPECT_EQ(got[0], 7);
  EXPECT_EQ(got[1], 8);
  EXPECT_EQ(got[2], 0);
  ScratchDir dir;
  WriteText(dir.Native("hd.Json"), R"({"Device": [{"EQHzValueInfo": [null, "x", [{"value": "3"}, 4, {"value": 2.5}]],
      "CustomEQHzValueInfo": {"0": 1}, "CustomEQNameInfo": [{"Name": 5}, "y", {"Name": "ok"}],
      "SystemSetStages": {"MagicEnable": "1", "EqType": 99999999999, "MicInValue": 75, "Other": 1}}]})");
  data.LoadSection(dir.File("hd.Json"));
  // The text "3" and the bare 4 both read as 0, since a band must be an object with a numeric
  // value. 2.5 is cut to 2.
  EXPECT_EQ(data.GetEqBandValues(2), (std::vector<int>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(data.GetEqBandValues(1), std::vector<int>(10, 0));
  EXPECT_EQ(data.GetCustomEqBandValues(0), std::vector<int>(10, 0));
  EXPECT_EQ(data.GetCustomEqBandValues(-1), std::vector<int>(10, 0));
  EXPECT_EQ(data.GetCustomEqBandValues(1 << 30), std::vector<int>(10, 0));
  data.SetCustomEqBandValues(-1, Bands(1));
  // Storing at this index would make the array grow to about a billion entries, so the setter must
  // refuse it. The size check below confirms that.
  data.SetCustomEqBandValues(1 << 30, Bands(1));
  EXPECT_LE(data.Section()["CustomEQHzValueInfo"].size(), 1u);
  const std::vector<DuiLib::CDuiString> names = data.GetCustomEqNames();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_TRUE(names[0].IsEmpty());
  EXPECT_EQ(names[2], L"ok");
  const HeadsetSettings s = data.GetHeadsetSettings();
  EXPECT_EQ(s.magicEnable, 0);
  // Too large for an int, so it is held at the maximum.
  EXPECT_EQ(s.eqType, 2147483647);
  EXPECT_EQ(s.micInValue, 75);
}

TEST(HeadsetProfile, SettingsNamesAndCustomRowsRoundTrip) {
  ScratchDir dir;
  WriteText(dir.Native("hd.Json"), R"({"Device": [{"SystemSetStages": {"Kept": 7}}]})");
  CHs6533Profiledata data;
  data.SetProfilePath(dir.File("hd.Json"));
  data.LoadSection(dir.File("hd.Json"));
  // The values follow the member order: the third, 13, is the equaliser type, the sixth, 75, the
  // microphone input, and the last, 40, the monitor level.
  HeadsetSettings s{1, 2, 13, 1, 1, 75, 0, 40};
  data.SetHeadsetSettings(s);
  data.SetCustomEqNames({L"Bass", L"Stimme \u00e4\u6c34"});
  data.SetCustomEqBandValues(1, Bands(-9));
  ASSERT_TRUE(data.Save());

  // A second object has nothing in memory, so its values can only come from the saved file.
  CHs6533Profiledata again;
  again.LoadSection(dir.File("hd.Json"));
  const HeadsetSettings r = again.GetHeadsetSettings();
  EXPECT_EQ(r.micInValue, 75);
  EXPECT_EQ(r.eqType, 13);
  EXPECT_EQ(r.micMonitorValue, 40);
  // The settings are written into the existing object member by member, which keeps members the
  // class does not know.
  EXPECT_EQ(again.Section()["SystemSetStages"]["Kept"].asInt(), 7);
  const auto names = again.GetCustomEqNames();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], L"Stimme \u00e4\u6c34");
  EXPECT_EQ(again.GetCustomEqBandValues(1), Bands(-9));
  EXPECT_EQ(again.GetCustomEqBandValues(7), std::vector<int>(10, 0));

  // An empty list is stored as null and reads back as no names.
  again.SetCustomEqNames({});
  EXPECT_TRUE(again.Section()["CustomEQNameInfo"].isNull());
  EXPECT_TRUE(again.GetCustomEqNames().empty());
}

}  // namespace
