/*
 * Runs CBasicProfiledata against JSON files in scratch folders, from seeding a profile to saving
 * it, and checks the typed reads that turn loose JSON into fixed records. The usual path is to
 * write user.Json, call LoadSection, read or change the section through getters and setters, then
 * Save and parse the file again from disk. A section is the entry of the file's Device array that
 * the device index selects, and a change made by a setter stays in memory until Save merges it
 * into the file. Macro steps and custom light effects are tested in the same way, with small
 * tables or files as input. The last test shares one object between two threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "ProfileTestFiles.h"
#include "core/BasicProfiledata.h"
#include "platform/shell/folders.h"
#include "platform/shell/writer.h"
#include "tests/support/temp_dir.h"

using namespace proftest;

namespace {

// The two entries differ in SelectItem, 3 against 7, so a test can tell which one was used for
// seeding. Light and KeyList are in the first entry alone.
const char* kDefault = R"({"Device": [
  {"LightInfo": {"SelectItem": 3, "Light": 10}, "KeyList": [{"Assignment": 1, "DefaultAssignment": 1}]},
  {"LightInfo": {"SelectItem": 7}}]})";

// The constructor writes the default file but no user.Json, so a test that goes straight to Load
// takes the seeding path. A test that wants an existing profile must write it before calling Load.
struct Fixture {
  ScratchDir dir;
  CBasicProfiledata data;
  Fixture() {
    WriteText(dir.Native("default.Json"), kDefault);
    // Both paths must be set before a load or save: the first names the source of the seed, the
    // second the file that Save writes.
    data.SetDefaultProfilePath(dir.File("default.Json"));
    data.SetProfilePath(dir.File("user.Json"));
  }
  Json::Value Load() { return data.LoadSection(dir.File("user.Json")); }
  // Parses the file afresh, so what it returns is what reached the disk and not what the object
  // holds in memory.
  Json::Value UserFile() { return ReadJson(dir.Native("user.Json")); }
};

TEST(ProfileSeeding, MissingFileIsSeededFromTheDefaultEntry) {
  Fixture f;
  const Json::Value section = f.Load();
  EXPECT_EQ(section["LightInfo"]["SelectItem"].asInt(), 3);
  const Json::Value user = f.UserFile();
  ASSERT_TRUE(user["Device"].isArray());
  // The default file has two entries, but only the one for device index 0 is copied, hence a size
  // of 1.
  EXPECT_EQ(user["Device"].size(), 1u);
  EXPECT_EQ(user["Device"][0], section);
  EXPECT_EQ(f.data.GetLightInfo().brightness, 10);
}

// A null slot counts as not yet filled, so it gets the default entry in place. The load has to
// write the file for that, and this write must carry over the top-level members and the
// neighbouring slot.
TEST(ProfileSeeding, NullEntryIsSeededAndOtherMembersSurvive) {
  Fixture f;
  WriteText(f.dir.Native("user.Json"),
            R"({"profilename": "Mine", "profileUUID": "2026_01_02_03_04_05_006", "Device": [null, {"x": 1}]})");
  f.Load();
  const Json::Value user = f.UserFile();
  EXPECT_EQ(user["profilename"].asString(), "Mine");
  EXPECT_EQ(user["profileUUID"].asString(), "2026_01_02_03_04_05_006");
  EXPECT_EQ(user["Device"][0]["LightInfo"]["SelectItem"].asInt(), 3);
  EXPECT_EQ(user["Device"][1]["x"].asInt(), 1);
  // The file parsed and had the expected shape, so there was nothing to set aside.
  EXPECT_FALSE(fs::exists(f.dir.Native("user.Json.bak")));
}

TEST(ProfileSeeding, UnreadableFileIsKeptAsBakBeforeSeeding) {
  // The first body is cut off in the middle of the text. The other three are valid JSON of the
  // wrong shape: an array root, a string root, and a Device that is an object where an array is
  // needed. All four are handled as damaged.
  const char* bodies[] = {"{ \"Device\": [ {\"LightInfo\": ", "[1, 2, 3]", "\"text\"", R"({"Device": {"a": 1}})"};
  for (const char* body : bodies) {
    // A new folder for each body, otherwise the .bak of the previous round would push this one to
    // .bak2.
    Fixture f;
    WriteText(f.dir.Native("user.Json"), body);
    f.Load();
    // The copy is compared as raw text, so it must hold the damaged content unchanged and not a
    // parsed and rewritten form of it.
    EXPECT_EQ(ReadText(f.dir.Native("user.Json.bak")), body);
    EXPECT_EQ(f.UserFile()["Device"][0]["LightInfo"]["SelectItem"].asInt(), 3) << body;
    // A second damaged file does not overwrite the first copy.
    WriteText(f.dir.Native("user.Json"), "garbage");
    f.Load();
    EXPECT_EQ(ReadText(f.dir.Native("user.Json.bak")), body);
    EXPECT_EQ(ReadText(f.dir.Native("user.Json.bak2")), "garbage");
  }
}

// A file with a usable entry is taken as it stands, even when parts such as KeyList are absent:
// the default entry does not fill the gaps.
TEST(ProfileSeeding, ReadableFileIsLoadedAsItIs) {
  Fixture f;
  WriteText(f.dir.Native("user.Json"), R"({"Device": [{"LightInfo": {"SelectItem": 9}}]})");
  const std::string before = ReadText(f.dir.Native("user.Json"));
  f.Load();
  EXPECT_EQ(f.data.GetLightInfo().mode, 9);
  // Comparing the text and not the parsed values also catches a load that merely reformats the
  // file.
  EXPECT_EQ(ReadText(f.dir.Native("user.Json")), before);
}

// The object holds two sections at once. The second has its own load, getter, setter and save, and
// a change to it must not reach the first section or the user file.
TEST(ProfileSeeding, SecondSectionIsIndependent) {
  Fixture f;
  WriteText(f.dir.Native("other.Json"), R"({"Device": [{"KeyList": [{"Assignment": 5, "DefaultAssignment": 6}]}]})");
  f.Load();
  f.data.LoadSecondSection(f.dir.File("other.Json"));
  ASSERT_EQ(f.data.GetSecondKeyList().size(), 1u);
  // A key code packs type, code1 and code2 into one number, with code2 in the low byte, so the
  // stored 5 appears as code2.
  EXPECT_EQ(f.data.GetSecondKeyList()[0].assignment.code2, 5);
  EXPECT_EQ(f.data.GetKeyList()[0].assignment.code2, 1);
  std::vector<KeyAssignPair> keys = f.data.GetSecondKeyList();
  keys[0].assignment.code2 = 9;
  f.data.SetSecondKeyList(keys);
  // The target is passed in, because the profile path still belongs to the first section.
  EXPECT_TRUE(f.data.SaveSecondTo(f.dir.File("other.Json")));
  EXPECT_EQ(ReadJson(f.dir.Native("other.Json"))["Device"][0]["KeyList"][0]["Assignment"].asInt(), 9);
  // SetSecondKeyList writes the assignment only, so the default stays at 6.
  EXPECT_EQ(ReadJson(f.dir.Native("other.Json"))["Device"][0]["KeyList"][0]["DefaultAssignment"].asInt(), 6);
  EXPECT_EQ(f.UserFile()["Device"][0]["KeyList"][0]["Assignment"].asInt(), 1);
}

// Save swaps in Device[0] and leaves the rest of the document alone. Custom lies inside the
// replaced section and survives because the loaded section keeps members that no typed getter
// knows.
TEST(ProfileSave, OneSectionIsReplacedAndEverythingElseKept) {
  Fixture f;
  WriteText(f.dir.Native("user.Json"), R"({"profilename": "A", "extra": [1, 2],
      "Device": [{"LightInfo": {"SelectItem": 1}, "KeyList": [], "Custom": {"k": "v"}}, {"second": true}]})");
  f.Load();
  LightInfo li = f.data.GetLightInfo();
  li.mode = 4;
  f.data.SetLightInfo(li);
  ASSERT_TRUE(f.data.Save());
  const Json::Value user = f.UserFile();
  EXPECT_EQ(user["profilename"].asString(), "A");
  EXPECT_EQ(user["extra"].size(), 2u);
  EXPECT_EQ(user["Device"][0]["LightInfo"]["SelectItem"].asInt(), 4);
  EXPECT_EQ(user["Device"][0]["Custom"]["k"].asString(), "v");
  EXPECT_TRUE(user["Device"][1]["second"].asBool());
}

// A save writes what the file held last, also when another writer (an
// import, another page's rewrite) changed it after the load.
TEST(ProfileSave, WhatAnotherWriterChangedSinceTheLoadIsKept) {
  Fixture f;
  WriteText(f.dir.Native("user.Json"), R"({"Device": [{"LightInfo": {"SelectItem": 1}}]})");
  f.Load();
  // After this save the object has both loaded and written the file. The next save must still read
  // the disk again and not rely on what it saw here.
  ASSERT_TRUE(f.data.Save());
  ASSERT_TRUE(platform::WriteFileAtomic(f.dir.Native("user.Json"),
                                        R"({"profilename": "B", "Device": [{"LightInfo": {}}, {"second": 2}]})"));
  LightInfo li = f.data.GetLightInfo();
  li.mode = 5;
  f.data.SetLightInfo(li);
  ASSERT_TRUE(f.data.Save());
  const Json::Value user = f.UserFile();
  EXPECT_EQ(user["profilename"].asString(), "B");
  EXPECT_EQ(user["Device"][1]["second"].asInt(), 2);
  // For the object's own entry the section in memory wins: mode 5 replaces the empty LightInfo
  // that the other writer stored.
  EXPECT_EQ(user["Device"][0]["LightInfo"]["SelectItem"].asInt(), 5);
}

// The damage happens after a good load, so this time it is the save that finds it. The broken text
// goes to .bak first, then the section in memory is written as a new document.
TEST(ProfileSave, DamagedFileIsKeptBeforeTheSaveReplacesIt) {
  Fixture f;
  f.Load();
  WriteText(f.dir.Native("user.Json"), "{ broken");
  f.data.SetLightInfo(LightInfo{});
  ASSERT_TRUE(f.data.Save());
  EXPECT_EQ(ReadText(f.dir.Native("user.Json.bak")), "{ broken");
  EXPECT_EQ(f.UserFile()["Device"][0]["LightInfo"]["SelectItem"].asInt(), 0);
}

// Nothing is loaded, so the section is still null when the setter runs. The setter creates the
// object with its own member, and the save adds nothing from the default file.
TEST(ProfileSave, SetterOnNullSectionSavesOnlyWhatWasSet) {
  Fixture f;
  f.data.SetAudioLightInfo(AudioLightSettings{2, 1, 2, 3, 4, 5, 6, 1, 0});
  ASSERT_TRUE(f.data.Save());
  const Json::Value entry = f.UserFile()["Device"][0];
  EXPECT_EQ(entry.getMemberNames(), std::vector<std::string>{"AudioLightInfo"});
  EXPECT_EQ(entry["AudioLightInfo"]["FgColorB"].asInt(), 6);
}

// A save is handed to the writer; one with no file to go to is refused, and
// one that changes nothing writes nothing.
TEST(ProfileSave, ASaveWithoutAFileIsRefusedAndOneThatChangesNothingWritesNothing) {
  Fixture f;
  // In the program's own folder: a refused write stays due.
  ScopedEnv data{"XDG_DATA_HOME", f.dir.path()};
  // It never received a profile path, so Save has no target and returns false.
  CBasicProfiledata empty;
  EXPECT_FALSE(empty.Save());
  f.Load();
  ASSERT_TRUE(f.data.Save());
  const std::string path = platform::NativePath(f.data.GetProfilePath());
  platform::FileStamp before;
  ASSERT_TRUE(platform::StampFile(path, &before));
  // From here on a write below this folder fails with EROFS. A save that tries to write would
  // leave its file among the due files, which makes an empty list proof that no write was
  // attempted.
  platform::testing::SetWriteFault(f.dir.path(), EROFS);
  EXPECT_TRUE(f.data.Save()) << "the file holds the section already";
  EXPECT_TRUE(platform::DueFiles().empty());
  LightInfo light = f.data.GetLightInfo();
  // One changed byte makes the section differ from the file. Save still returns true because the
  // data was handed over, and the failed write shows up only in DueFiles.
  ++light.red;
  f.data.SetLightInfo(light);
  EXPECT_TRUE(f.data.Save());
  EXPECT_EQ(platform::DueFiles(), std::vector<std::string>{path});
  // The fault is set through a free function and does not belong to the fixture, so the test has
  // to clear it.
  platform::testing::SetWriteFault("", 0);
}

TEST(ProfileSave, DeviceIndexSelectsTheEntry) {
  Fixture f;
  // The index must be set before the load, because it picks the entry both in the default file and
  // in the user file.
  f.data.SetDeviceIndex(1);
  f.Load();
  EXPECT_EQ(f.data.GetLightInfo().mode, 7);
  const Json::Value user = f.UserFile();
  // Index 1 needs a slot 0 before it in the array, and that slot is filled with null.
  EXPECT_TRUE(user["Device"][0].isNull());
  // A negative index is ignored and the previous one stays in force.
  f.data.SetDeviceIndex(-3);
  EXPECT_EQ(f.data.GetDeviceIndex(), 1);
}

// The typed reads of the light records: flags, low bytes, clamps and wrong types.
TEST(ProfileTypedReads, LightInfoTable) {
  struct Case {
    const char* json;
    // The complete record is compared, so a case also checks that the fields it leaves out keep
    // their initial values.
    LightInfo want;
  };
  // Builds a record from values in the order of the pointer table below; fields past the end of
  // the list keep their initial value. For example {0, 0, 0, 2, 1} sets direction to 2 and
  // multiColor to 1. At most eleven values fit.
  auto li = [](std::initializer_list<int> v) {
    LightInfo r;
    std::uint8_t* f[] = {&r.mode,  &r.brightness, &r.speed,       &r.direction,   &r.multiColor, &r.red,
                         &r.green, &r.blue,       &r.zzccLedMode, &r.customGroup, &r.oldMode};
    int i = 0;
    for (int x : v) *f[i++] = static_cast<std::uint8_t>(x);
    return r;
  };
  // Numbers keep their low byte, so 300 becomes 44 (300 - 256) and -1 becomes 255. Light and Speed
  // are clamped instead, 40 to 13 and 9 to 4. MultiColor is a flag, so 2 reads as 1. Fractions are
  // cut, 2.9 to 2, and true counts as 1. Strings, arrays, objects and null read as 0, also when
  // the whole LightInfo is of the wrong type.
  const Case cases[] = {
      {R"({"MultiColor": 2, "Fx": 2})", li({0, 0, 0, 2, 1})},
      {R"({"SelectItem": 300})", li({44})},
      {R"({"SelectItem": 5, "Light": 13, "Speed": 4, "Red": 1, "Green": 2, "Blue": 3, "ZZCCLedMode": 4,
           "CustomGroup": 5, "OldLedmode": 6})",
       li({5, 13, 4, 0, 0, 1, 2, 3, 4, 5, 6})},
      {R"({"Light": 40, "Speed": 9})", li({0, 13, 4})},
      {R"({"MultiColor": true, "Red": true, "Green": 2.9, "Blue": -1})", li({0, 0, 0, 0, 1, 1, 2, 255})},
      {R"({"SelectItem": "7", "Light": [1], "Speed": {"a": 1}, "MultiColor": "yes", "Red": null})", li({})},
      {R"([1, 2, 3])", li({})},
      {R"("LightInfo")", li({})},
  };
  for (const Case& c : cases) {
    Fixture f;
    Json::Value doc;
    doc["Device"][0]["LightInfo"] = Parse(c.json);
    WriteJson(f.dir.Native("user.Json"), doc);
    f.Load();
    const LightInfo got = f.data.GetLightInfo();
    // The comparison covers all bytes of the record, including those the table does not name. It
    // relies on LightInfo having no padding, whose bytes could differ between equal records.
    EXPECT_EQ(std::memcmp(&got, &c.want, sizeof got), 0) << c.json;
  }
}

TEST(ProfileTypedReads, AudioLightAndLightList) {
  Fixture f;
  WriteText(f.dir.Native("user.Json"), R"({"Device": [{
      "AudioLightInfo": {"AudioMode": 258, "BkColorR": 9, "FgColorB": 7, "7ColorFlags": 5, "ColorTypeFlags": true},
      "LightList": [null, {"LEDREGMode": 3, "red": 255}, {"LEDDirection": 2, "LEDMultiColor": 3, "LEDBrightness": 99},
                    7, "x"]}]})");
  f.Load();
  const AudioLightSettings a = f.data.GetAudioLightInfo();
  // AudioMode 258 is 0x102, and its low byte is 2.
  EXPECT_EQ(a.mode, 2);
  EXPECT_EQ(a.bkRed, 9);
  EXPECT_EQ(a.fgBlue, 7);
  EXPECT_EQ(a.sevenColor, 1);
  EXPECT_EQ(a.colorType, 1);
  const std::vector<LightInfo> list = f.data.GetLightList();
  // Entries that are not objects keep their place with present set to 0, so the index of a light
  // still matches its position in the file.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].present, 0);
  EXPECT_EQ(list[1].present, 1);
  EXPECT_EQ(list[1].mode, 3);
  EXPECT_EQ(list[1].red, 255);
  EXPECT_EQ(list[1].green, 0);
  // Direction in a list entry is a flag, so 2 reads as 1. In LightInfo the same field comes from
  // Fx and keeps the value 2.
  EXPECT_EQ(list[2].direction, 1);
  EXPECT_EQ(list[2].multiColor, 1);
  EXPECT_EQ(list[2].brightness, 13);
  EXPECT_EQ(list[3].present, 0);
  EXPECT_EQ(list[4].present, 0);

  // ReadLightListArray keeps fields 8-13 of a record it clears and never runs past the list.
  std::vector<LightInfo> records(2);
  records[0].zzccLedMode = 9;
  records[0].mode = 4;
  // The count of 5 is larger than both the three JSON entries and the two records. Reading stops
  // at the second record, and the call still returns true.
  EXPECT_TRUE(ReadLightListArray(Parse("[null, {}, {}]"), records, 5));
  EXPECT_EQ(records[0].mode, 0);
  EXPECT_EQ(records[0].zzccLedMode, 9);
  EXPECT_EQ(records[1].present, 1);
  EXPECT_TRUE(ReadLightListArray(Parse("{}"), records, -1));
}

TEST(ProfileKeyList, ReadsCodesAndRewritesOnlyAssignments) {
  Fixture f;
  // Gives 0x200404: type 0x20 in bits 16 to 23, code1 in bits 8 to 15 and code2 in the low byte.
  const int k = 0x20 << 16 | 4 << 8 | 4;
  WriteText(f.dir.Native("user.Json"), R"({"Device": [{"KeyList": [
      {"Assignment": )" + std::to_string(k) +
                                           R"(, "DefaultAssignment": 1},
      {"Assignment": 2}, {"Assignment": 3, "DefaultAssignment": 30}, {"Assignment": 4, "DefaultAssignment": 40},
      {"Assignment": 5, "DefaultAssignment": 50}]}]})");
  f.Load();
  std::vector<KeyAssignPair> keys = f.data.GetKeyList();
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].assignment.type, 0x20);
  EXPECT_EQ(keys[0].assignment.code1, 4);
  EXPECT_EQ(keys[0].assignment.code2, 4);
  EXPECT_EQ(keys[0].defaultAssignment.code2, 1);
  EXPECT_EQ(keys[1].defaultAssignment.type, 0);
  // The id is the position in the list and is not read from the file; both halves of a pair get
  // the same one.
  EXPECT_EQ(keys[3].assignment.id, 3);
  EXPECT_EQ(keys[3].defaultAssignment.id, 3);

  // A list shorter than the stored one must not cut the file: entries 3 and 4 stay as they were,
  // and the saved list still has five.
  keys.resize(3);
  // All three get id 0, yet each lands in its own entry, so the setter goes by position and not by
  // id.
  for (auto& key : keys) key.assignment = UnpackKeyCode(0x300102, 0);
  // This change must not be saved. The setter writes assignments only, and the stored default
  // stays at 1.
  keys[0].defaultAssignment = UnpackKeyCode(0x999999, 0);
  f.data.SetKeyList(keys);
  ASSERT_TRUE(f.data.Save());
  const Json::Value list = f.UserFile()["Device"][0]["KeyList"];
  ASSERT_EQ(list.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list[i]["Assignment"].asInt(), 0x300102) << i;
  EXPECT_EQ(list[3]["Assignment"].asInt(), 4);
  EXPECT_EQ(list[4]["Assignment"].asInt(), 5);
  EXPECT_EQ(list[0]["DefaultAssignment"].asInt(), 1);
  // Looked up by the read and not found: kept as null.
  EXPECT_TRUE(list[1].isMember("DefaultAssignment"));
  EXPECT_TRUE(list[1]["DefaultAssignment"].isNull());
  EXPECT_EQ(list[2]["DefaultAssignment"].asInt(), 30);
}

// Works in memory without any path or load. With no entry to update, the setter creates one, and
// the default code 0x100200 is dropped since it writes the assignment alone.
TEST(ProfileKeyList, MissingListIsCreatedWithAssignmentsOnly) {
  CBasicProfiledata data;
  data.SetKeyList({KeyAssignPair{UnpackKeyCode(0x100100, 0), UnpackKeyCode(0x100200, 0)}});
  const Json::Value list = data.Section()["KeyList"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].getMemberNames(), std::vector<std::string>{"Assignment"});
  EXPECT_EQ(list[0]["Assignment"].asInt(), 0x100100);
}

TEST(ParseMacroStep, EventTable) {
  struct Case {
    const char* json;
    // In the order delay low byte, delay high byte, type, button.
    std::uint8_t bytes[4];
  };
  // 1500 is 0x05DC, so the delay bytes are DC and 05. The exact word down adds 0x80 to the type,
  // turning 0x0A into 0x8A, while Down does not. Button 260 keeps its low byte, 4. A text delay is
  // read up to the first character that is no digit, so "  +20ms" gives 20. The number 99999999999
  // is cut to its low bits, E7FF, while a text too long for any integer saturates and ends in
  // FFFF.
  const Case cases[] = {
      {R"({"Action": "down", "Button": 4, "Delay": "1500", "Type": 10})", {0xDC, 0x05, 0x8A, 0x04}},
      {R"({"Action": "down", "Button": 4, "Delay": 1500, "Type": 10})", {0xDC, 0x05, 0x8A, 0x04}},
      {R"({"Action": "Down", "Button": 4, "Delay": "1500", "Type": 10})", {0xDC, 0x05, 0x0A, 0x04}},
      {R"({"Action": "up", "Button": 260, "Delay": "  +20ms", "Type": 1})", {20, 0, 0x01, 0x04}},
      // The device takes the delay's low 16 bits.
      {R"({"Action": "down", "Delay": "70000", "Type": 9})", {0x70, 0x11, 0x89, 0}},
      {R"({"Delay": 70000})", {0x70, 0x11, 0, 0}},
      {R"({"Delay": 99999999999})", {0xFF, 0xE7, 0, 0}},
      {R"({"Delay": "-5"})", {0xFB, 0xFF, 0, 0}},
      {R"({"Delay": -5})", {0xFB, 0xFF, 0, 0}},
      {R"({"Delay": "abc"})", {0, 0, 0, 0}},
      {R"({"Delay": "99999999999999999999999"})", {0xFF, 0xFF, 0, 0}},
      {R"({"Delay": 12.9, "Action": ["down"], "Type": "10", "Button": {}})", {12, 0, 0, 0}},
      {R"([1, 2])", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The step starts with nonzero bytes, so a field the parser failed to write would show up in
    // the cases that expect 0.
    MacroStep s{1, 2, 3, 4};
    EXPECT_TRUE(ParseMacroStep(Parse(c.json), s));
    EXPECT_EQ(s.delayLow, c.bytes[0]) << c.json;
    EXPECT_EQ(s.delayHigh, c.bytes[1]) << c.json;
    EXPECT_EQ(s.type, c.bytes[2]) << c.json;
    EXPECT_EQ(s.button, c.bytes[3]) << c.json;
  }
}

// The light mode is an index into the library's list, the Guid found there names a .light file,
// and that file is looked up in the folder set through SetLightLibraryPath.
struct EffectFixture {
  ScratchDir user;
  CBasicProfiledata data;
  // Takes the JSON text of one or more entries and wraps it as the first group of LightInfo. The
  // file must be written before it is loaded, and setting the path is a separate step from
  // loading.
  void Library(const std::string& guids) {
    WriteText(user.Native("drumo_light.config"), R"({"LightInfo": [[)" + guids + "]]}");
    data.SetLightLibraryPath(user.File("drumo_light.config"));
    data.LoadLightLibrary(data.GetLightLibraryPath());
  }
  void Mode(int m) {
    LightInfo li;
    li.mode = static_cast<std::uint8_t>(m);
    data.SetLightInfo(li);
  }
};

TEST(ProfileCustomEffect, StepsComeFromTheUserFolderByMode) {
  EffectFixture f;
  WriteText(f.user.Native("fx-1.light"), R"({"LEDEffectList": [
      {"LEDREGMode": 2, "LEDBrightness": 20, "LEDSpeed": 3, "LEDDirection": 1, "LEDMultiColor": 1,
       "red": 10, "green": 20, "blue": 30, "Time": 500, "Cyle": 3},
      {"Time": 9999999999}]})");
  WriteText(f.user.Native("fx_2.light"), R"({"LEDEffectList": [{"LEDREGMode": 4}]})");
  f.Library(R"({"Guid": "fx-1", "LightName": "a"}, {"Guid": "fx_2", "LightName": "b"})");
  // An object with neither a library nor a light record returns an empty list.
  EXPECT_TRUE(CBasicProfiledata().GetCustomEffectSteps().empty());
  f.Mode(0);
  std::vector<LightEffectStep> steps = f.data.GetCustomEffectSteps();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].light.mode, 2);
  EXPECT_EQ(steps[0].light.brightness, 13);
  EXPECT_EQ(steps[0].light.speed, 3);
  EXPECT_EQ(steps[0].light.blue, 30);
  EXPECT_EQ(steps[0].timeMs, 500);
  EXPECT_EQ(steps[0].cycles, 3);
  // A time of 9999999999 does not fit an int and is held at the largest one; it does not wrap
  // round.
  EXPECT_EQ(steps[1].timeMs, 2147483647);
  f.Mode(1);
  steps = f.data.GetCustomEffectSteps();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].light.mode, 4);
  // The library has two entries, so index 2 is past the end and gives no steps.
  f.Mode(2);
  EXPECT_TRUE(f.data.GetCustomEffectSteps().empty());
}

TEST(ProfileCustomEffect, OnlyPlainGuidsNameFiles) {
  EffectFixture f;
  ScratchDir outside;
  // This file and the .light file below really exist and hold a valid step. A Guid that was
  // wrongly accepted could therefore return a step, and the test would not pass merely because the
  // file is absent.
  WriteText(outside.Native("evil.light"), R"({"LEDEffectList": [{"LEDREGMode": 1}]})");
  WriteText(f.user.Native(".light"), R"({"LEDEffectList": [{"LEDREGMode": 1}]})");
  const std::string escape = "../" + fs::path(outside.path()).filename().string() + "/evil";
  // Covers path separators of both kinds, an absolute path, a space, the empty name and a dot. The
  // backslashes are doubled once for C++ and once for JSON, so the parsed Guid holds a single one.
  const std::string guids[] = {escape, "..\\\\evil", "/etc/passwd", "a b", "", "fx.1"};
  for (const std::string& g : guids) {
    f.Library(R"({"Guid": ")" + g + R"("})");
    f.Mode(0);
    EXPECT_TRUE(f.data.GetCustomEffectSteps().empty()) << g;
  }
  // Digits, letters, underscore and hyphen are accepted. Length counts too: 200 valid letters are
  // refused.
  EXPECT_TRUE(IsValidEffectGuid("2026_01_02-AbZ9"));
  EXPECT_FALSE(IsValidEffectGuid("a/b"));
  EXPECT_FALSE(IsValidEffectGuid(std::string(200, 'a')));
}

TEST(ProfileCustomEffect, CurrentFolderIsNeverSearched) {
  ScratchDir cwd;
  const fs::path old = fs::current_path();
  // The working folder belongs to the whole process, so it is put back at the end of the test.
  fs::current_path(cwd.path());
  WriteText(cwd.Native("here.light"), R"({"LEDEffectList": [{"LEDREGMode": 1}]})");
  CBasicProfiledata noFolder;
  WriteText(cwd.Native("lib.config"), R"({"LightInfo": [[{"Guid": "here"}]]})");
  // The library is loaded from an explicit path, but SetLightLibraryPath is not called. The Guid
  // is valid and here.light lies in the working folder, yet without a library folder there is
  // nowhere to look.
  noFolder.LoadLightLibrary(cwd.File("lib.config"));
  noFolder.SetLightInfo(LightInfo{});
  EXPECT_TRUE(noFolder.GetCustomEffectSteps().empty());
  fs::current_path(old);
}

}  // namespace

namespace {

// The keyboard's light thread reads the light record while the UI thread edits
// and saves the section; the object's lock keeps the two apart.
TEST(ProfileConcurrency, LightReadsWhileTheSectionIsEdited) {
  Fixture f;
  f.Load();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      // A brightness above the limit would mean that the reader saw a value the other thread never
      // stored.
      const LightInfo li = f.data.GetLightInfo();
      EXPECT_LE(li.brightness, kMaxLightBrightness);
    }
  });
  for (int i = 0; i < 200; ++i) {
    LightInfo li;
    li.mode = static_cast<std::uint8_t>(i);
    // Runs from 0 to 13, so every stored value is within the limit that the reader checks.
    li.brightness = static_cast<std::uint8_t>(i % 14);
    f.data.SetLightInfo(li);
    f.data.SetKeyList(f.data.GetKeyList());
    // Saves at 0, 50, 100 and 150, which mixes file writes into the edits without dominating the
    // run.
    if (i % 50 == 0) f.data.Save();
  }
  // Must come before join, or the reader would loop for ever and join would not return.
  done = true;
  reader.join();
  EXPECT_EQ(f.data.GetLightInfo().mode, 199);
}

}  // namespace
