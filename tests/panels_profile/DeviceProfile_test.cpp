// The profile panel against its files: first start, naming, rename, delete,
// the 50-profile limit, reset, import and export, and hostile list files.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>

#include "tests/panels_profile/ProfileFixture.h"

#include "platform/sync/clock.h"

namespace proftest {
namespace {

// Runs the profile panel against a device folder in a scratch directory and compares what the disk
// holds with what the window shows. A test writes profiles or raw bytes into the folder, opens a
// panel, gives it commands, then reads back the list file, the profile files and the combo, which
// have to agree. Tests that loop over a table share one fixture, so each round closes the window
// before it empties the folder, and no panel outlives its files. Refusals are checked by comparing
// snapshots of the folder from before and after.
TEST_F(ProfilePanel, FirstStartSeedsProfile1FromTheTemplate) {
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  const Json::Value list = List();
  ASSERT_EQ(list["profilelist"].size(), 1u);
  EXPECT_EQ(list["profilelist"][0]["profilename"], "Profile1");
  EXPECT_EQ(list["profilelist"][0]["profileislink"], 0);
  EXPECT_EQ(list["profilelist"][0]["profilelinkmame"], "");
  EXPECT_EQ(list["profileselect"], 0);
  const std::string id = ListId(0);
  EXPECT_TRUE(profiles::IsProfileId(id)) << id;
  // Widening the id character by character is enough because ids are plain ASCII, such as
  // 2020_01_01_00_00_00_001.
  EXPECT_EQ(panel->GetCurrentProfileId().str(), std::wstring(id.begin(), id.end()));
  Json::Value expected = KeyboardTemplate();
  expected["profilename"] = "Profile1";
  expected["profileUUID"] = id;
  // The whole document is compared, so a template field lost or added on the way fails as well.
  EXPECT_EQ(Profile(id), expected);
  EXPECT_EQ(ComboNames(), std::vector<std::wstring>{L"Profile1"});
  EXPECT_EQ(panel->GetSelectedIndex(), 0);
  EXPECT_EQ(panel->GetNameEditText().str(), L"Profile1");
}

TEST_F(ProfilePanel, AddCopyAndImportNameTheNewProfileAndKeepTheSelection) {
  // select is the profile that is selected when the command runs; expected is the name the new
  // last entry gets.
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int select;
    std::wstring expected;
  };
  // Names are compared without regard to case. Add takes the lowest free number: with PROFILE1, a
  // and Profile3 it is profile2, not profile4. Copy appends " copy" until the name is free. Import
  // starts from the file's name and appends a counter to the last name tried: x is taken, x(1) is
  // taken, so x(1)(2).
  const Case cases[] = {
      {"add", {"Profile1"}, 0, L"profile2"},
      {"add", {"Profile1", "profile2"}, 1, L"profile3"},
      {"add", {"PROFILE1", "a", "Profile3"}, 2, L"profile2"},
      {"copy", {"A", "A copy"}, 0, L"A copy copy"},
      {"copy", {"b", "B COPY"}, 0, L"b copy copy"},
      {"import", {"x", "x(1)"}, 1, L"x(1)(2)"},
      {"import", {"q"}, 0, L"x"},
  };
  const fs::path source = fs::path(scratch.path()) / "x.Json";
  Json::Value imported = KeyboardTemplate();
  // The name and id inside the file must both be replaced on import, while a field the panel does
  // not know, extra, must survive.
  imported["profilename"] = "someone else's name";
  imported["profileUUID"] = "9_9";
  imported["extra"] = "kept";
  WriteBytes(source, Text(imported));
  const std::string sourceBytes = ReadBytes(source);

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " after " + std::to_string(c.names.size()));
    window.reset();
    fs::remove_all(users);
    fs::create_directories(users);
    WriteProfiles(c.names, c.select);
    CDeviceProfileUI* panel = Open();
    ASSERT_NE(panel, nullptr);
    // Taken before the command, so that the check afterwards compares with the profile that was
    // selected at the start.
    const std::string selectedId = ListId(c.select);
    const std::string what = c.what;
    if (what == "add") panel->AddProfile();
    if (what == "copy") panel->CopyProfile();
    if (what == "import") {
      EXPECT_TRUE(panel->ImportProfile(source.wstring().c_str()));
    }

    const std::vector<std::wstring> combo = ComboNames();
    ASSERT_EQ(combo.size(), c.names.size() + 1);
    EXPECT_EQ(combo.back(), c.expected);
    const std::vector<std::string> listed = ListNames();
    ASSERT_EQ(listed.size(), combo.size());
    // New profiles go to the end of the list, so the old count is the new one's index.
    const std::string newId = ListId(static_cast<int>(c.names.size()));
    EXPECT_TRUE(profiles::IsProfileId(newId));
    const Json::Value doc = Profile(newId);
    EXPECT_EQ(doc["profileUUID"].asString(), newId);
    EXPECT_EQ(doc["profilename"].asString(), listed.back());
    // The window and the saved list stay on the profile the device runs.
    EXPECT_EQ(List()["profileselect"].asInt(), c.select);
    EXPECT_EQ(panel->GetSelectedIndex(), c.select);
    EXPECT_EQ(WideToUtf8(panel->GetCurrentProfileId().str()), selectedId);
    // WriteProfiles puts each profile's index into marker. An added profile comes from the
    // template and has none; a copy carries the index of the profile it was made from.
    if (what == "add") {
      EXPECT_FALSE(doc.isMember("marker"));
    } else if (what == "copy") {
      EXPECT_EQ(doc["marker"], c.select);
    } else {
      EXPECT_EQ(doc["extra"], "kept");
    }
  }
  // The imported file is only read; the new name and id go into the panel's own copy.
  EXPECT_EQ(ReadBytes(source), sourceBytes);
}

// 1 means the name was stored, 2 that it was blank, 0 that another profile has it. The cases run
// in order on one panel, so stored also shows that a refused name leaves the earlier one standing.
TEST_F(ProfilePanel, RenameAnswersOneTwoOrZero) {
  WriteProfiles({"First", "Second"}, 1);
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  struct Case {
    std::wstring name;
    int result;
    std::string stored;  // the selected profile's name afterwards
  };
  // The profile's own name is no clash. FIRST clashes with First because case is ignored, but
  // "first " does not: names are compared and stored with their spaces, and only a name made of
  // nothing but spaces counts as blank.
  const Case cases[] = {
      {L"Second", 1, "Second"}, {L"   ", 2, "Second"},        {L"", 2, "Second"},
      {L"FIRST", 0, "Second"},  {L"Zweite ✓", 1, "Zweite ✓"}, {L"first ", 1, "first "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(panel->RenameProfile(c.name.c_str()), c.result);
    // A name lives in the list, in the profile's file and in the combo, and a rename has to change
    // all three together.
    EXPECT_EQ(ListNames()[1], c.stored);
    EXPECT_EQ(Profile(ListId(1))["profilename"].asString(), c.stored);
    EXPECT_EQ(WideToUtf8(ComboNames()[1]), c.stored);
    EXPECT_EQ(ListNames()[0], "First");
  }
  EXPECT_EQ(Profile(ListId(1))["marker"], 1);  // only the name changed
}

TEST_F(ProfilePanel, DeleteSelectsTheProfileThatTakesItsPlace) {
  struct Case {
    int selected;
    int next;
  };
  // The selection moves to the entry before the deleted one, or stays at 0 when the first goes: 2
  // gives 1, 1 gives 0, 0 gives 0.
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}}) {
    SCOPED_TRACE(c.selected);
    window.reset();
    fs::remove_all(users);
    fs::create_directories(users);
    WriteProfiles({"a", "b", "c"}, c.selected);
    CDeviceProfileUI* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The ids are read before the delete, since ListId afterwards sees only the shortened list.
    const std::string gone = ListId(c.selected);
    std::vector<std::string> ids = {ListId(0), ListId(1), ListId(2)};
    ids.erase(ids.begin() + c.selected);

    panel->DeleteProfile();
    EXPECT_FALSE(fs::exists(users / (gone + ".Json")));
    ASSERT_EQ(List()["profilelist"].size(), 2u);
    EXPECT_EQ(ListId(0), ids[0]);
    EXPECT_EQ(ListId(1), ids[1]);
    EXPECT_EQ(List()["profileselect"].asInt(), c.next);
    EXPECT_EQ(ComboNames().size(), 2u);
    // The page is pointed at the profile now selected, never at the deleted file.
    EXPECT_EQ(panel->GetSelectedIndex(), c.next);
    EXPECT_EQ(WideToUtf8(panel->GetCurrentProfileId().str()), ids[static_cast<size_t>(c.next)]);
    EXPECT_TRUE(fs::exists(users / (ids[0] + ".Json")));
    EXPECT_TRUE(fs::exists(users / (ids[1] + ".Json")));
  }
  // The last profile stays.
  window.reset();
  fs::remove_all(users);
  fs::create_directories(users);
  WriteProfiles({"only"});
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  // With one profile left, a delete must leave the folder exactly as it was, so there is always
  // something to select.
  const auto before = Snapshot(users);
  panel->DeleteProfile();
  EXPECT_EQ(Snapshot(users), before);
  EXPECT_EQ(ComboNames().size(), 1u);
}

TEST_F(ProfilePanel, TheFiftyFirstProfileIsRefusedForAddCopyAndImport) {
  std::vector<std::string> names;
  for (int i = 0; i < profiles::kMaxProfiles; ++i) names.push_back(std::string("p").append(std::to_string(i)));
  WriteProfiles(names);
  const fs::path source = fs::path(scratch.path()) / "in.Json";
  // The file is a complete profile, so the import can only be refused for the number of profiles.
  Json::Value doc = KeyboardTemplate();
  doc["profilename"] = "n";
  doc["profileUUID"] = "1_1";
  WriteBytes(source, Text(doc));
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  const auto before = Snapshot(users);
  panel->AddProfile();
  panel->CopyProfile();
  EXPECT_FALSE(panel->ImportProfile(source.wstring().c_str()));
  EXPECT_EQ(Snapshot(users), before);
  // The plain 50 pins the limit itself; a changed kMaxProfiles would fail here.
  EXPECT_EQ(ComboNames().size(), 50u);
  // Each of the three refused commands shows one message box, and all three use the same text.
  ASSERT_EQ(boxes.size(), 3u);
  for (const MessageBoxRequest& r : boxes) {
    EXPECT_EQ(r.parent, nullptr);
    EXPECT_EQ(r.title, L"");
    EXPECT_EQ(r.text, L"message_text_30");
    EXPECT_EQ(r.dpi, 96);
    EXPECT_TRUE(r.html);
    EXPECT_EQ(r.mode, 0);
  }
}

TEST_F(ProfilePanel, ResetKeepsNameIdAndOnTheHeadsetItsCustomEqualiser) {
  struct Case {
    int kind;
    bool keepsEq;
  };
  // Both kinds run on the headset's template, so the equaliser fields exist each time and only the
  // kind decides whether they survive.
  for (const Case& c : {Case{7, true}, Case{1, false}}) {
    SCOPED_TRACE(c.kind);
    window.reset();
    fs::remove_all(users);
    fs::create_directories(users);
    WriteBytes(templatePath, Text(HeadsetTemplate()));
    WriteProfiles({"mine"});
    Json::Value current = Profile(ListId(0));
    // Three changes to the stored profile: two custom equaliser fields, which kind 7 keeps, and a
    // light setting, which a reset has to undo on both kinds.
    current["Device"][0]["CustomEQNameInfo"] = Parse(R"(["Club"])");
    current["Device"][0]["CustomEQHzValueInfo"] = Parse(R"([[1, 2, 3]])");
    current["Device"][0]["LightInfo"]["SelectItem"] = 9;
    WriteBytes(users / (ListId(0) + ".Json"), Text(current));
    CDeviceProfileUI* panel = Open(c.kind);
    ASSERT_NE(panel, nullptr);
    const std::string listBytes = ReadBytes(users / "ProfileList.ini");

    panel->ResetProfile();
    // The expected result is the template with the old name and id put back, plus the two
    // equaliser fields on kind 7. The light setting of 9 is gone.
    Json::Value expected = HeadsetTemplate();
    expected["profilename"] = "mine";
    expected["profileUUID"] = ListId(0);
    if (c.keepsEq) {
      expected["Device"][0]["CustomEQNameInfo"] = current["Device"][0]["CustomEQNameInfo"];
      expected["Device"][0]["CustomEQHzValueInfo"] = current["Device"][0]["CustomEQHzValueInfo"];
    }
    EXPECT_EQ(Profile(ListId(0)), expected);
    // Name and id stay the same, so the list file has no reason to change, not even in its
    // formatting.
    EXPECT_EQ(ReadBytes(users / "ProfileList.ini"), listBytes);
  }
}

// Each document fails in one respect and is otherwise as complete as possible, so that a missing
// check shows up as an accepted import.
TEST_F(ProfilePanel, AnImportThatIsNoProfileOfThisDeviceChangesNothing) {
  WriteProfiles({"a", "b"});
  Json::Value wrongKind = KeyboardTemplate();
  wrongKind["profilename"] = "m";
  wrongKind["profileUUID"] = "1_1";
  // The number of keys tells one device kind from another, so a file with the right structure but
  // a wrong count is refused.
  wrongKind["Device"][0]["KeyList"].resize(11);  // a mouse's key count
  Json::Value noUuid = KeyboardTemplate();
  noUuid["profilename"] = "n";
  Json::Value noDevice = Parse(R"({"profilename": "a", "profileUUID": "1_1"})");
  Json::Value listAsKeys = KeyboardTemplate();
  listAsKeys["profilename"] = "k";
  listAsKeys["profileUUID"] = "1_1";
  // An object can also have a size, so the type of the key list has to be checked and not only its
  // count.
  listAsKeys["Device"][0]["KeyList"] = Json::Value(Json::objectValue);
  // Nesting this deep must end as an ordinary refusal, not as an exhausted stack or an exception
  // that leaves the panel.
  std::string deep(20000, '[');
  deep += std::string(20000, ']');
  // Over the size a profile can have, though otherwise a profile.
  Json::Value big = KeyboardTemplate();
  big["profilename"] = "big";
  big["profileUUID"] = "1_1";
  // 50 << 20 is 52,428,800 characters, so the padding alone takes the file past the limit.
  big["padding"] = std::string(50u << 20, 'x');

  struct Case {
    const char* what;
    std::string bytes;
  };
  // The binary case gives its length of 12 because it contains zero bytes; without it the string
  // would end after the eighth byte.
  const Case cases[] = {
      {"an array", "[1, 2, 3]"},
      {"no profileUUID", Text(noUuid)},
      {"no Device", Text(noDevice)},
      {"another kind's key count", Text(wrongKind)},
      {"a key list of the wrong type", Text(listAsKeys)},
      {"20000 levels deep", deep},
      {"50 MB", Text(big)},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12)},
      {"empty", ""},
  };
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  const fs::path source = fs::path(scratch.path()) / "in.Json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(source, c.bytes);
    // Taken again for each case, so a stray file is blamed on the import that left it.
    const auto before = Snapshot(users);
    EXPECT_FALSE(panel->ImportProfile(source.wstring().c_str()));
    EXPECT_EQ(Snapshot(users), before);
    EXPECT_EQ(ComboNames().size(), 2u);
  }
  EXPECT_FALSE(panel->ImportProfile((scratch.wpath() + L"/missing.Json").c_str()));
  // A file that cannot be used is answered by the return value alone; the limit on the number of
  // profiles is what brings up a box.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ProfilePanel, ExportWritesTheSelectedProfile) {
  WriteProfiles({"a", "b"}, 1);
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  const fs::path target = fs::path(scratch.path()) / "out.json";
  EXPECT_TRUE(panel->ExportProfile(target.wstring().c_str()));
  // The documents are compared as parsed JSON, so the export may be formatted differently from the
  // stored file.
  EXPECT_EQ(ReadJson(target), Profile(ListId(1)));
  EXPECT_FALSE(panel->ExportProfile(L""));
  // A profile whose file is gone exports nothing.
  fs::remove(users / (ListId(1) + ".Json"));
  // Removes the first export, so that a file at this path afterwards could only come from the
  // failed one.
  fs::remove(target);
  EXPECT_FALSE(panel->ExportProfile(target.wstring().c_str()));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(ProfilePanel, ProfilesMadeInOneMillisecondGetTheirOwnIds) {
  platform::FakeClock clock;
  // Set before Open, because the first start already makes an id for Profile1. The clock stands
  // still, so the time alone cannot tell the ids apart.
  platform::SetClock(&clock);
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  panel->AddProfile();
  panel->AddProfile();
  panel->CopyProfile();
  platform::SetClock(nullptr);
  std::set<std::string> ids;
  // Four profiles: the one made at first start, two added and one copied. Each id must still have
  // the valid form after being made distinct.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(profiles::IsProfileId(ListId(i))) << ListId(i);
    ids.insert(ListId(i));
    EXPECT_EQ(Profile(ListId(i))["profileUUID"].asString(), ListId(i));
  }
  EXPECT_EQ(ids.size(), 4u);
}

TEST_F(ProfilePanel, AListFileOfTheWrongShapeKeepsWhatCanBeReadAndIsKept) {
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::wstring> shown;
    int selected;
    bool kept;  // the old list is kept beside the new one
  };
  const std::string a = R"({"profilename": "a", "profileUUID": "2020_01_01_00_00_00_001"})";
  const std::string b = R"({"profilename": "b", "profileUUID": "2020_01_01_00_00_00_002"})";
  // Entries that can be read are kept and the others dropped; with none left the panel starts over
  // with Profile1. A bare array is accepted as the list itself. The old file is kept as .bak when
  // its structure or an entry was wrong. A bad selection alone, whether 9, -1 or the text "1",
  // simply becomes 0 without a backup.
  const Case cases[] = {
      {"unparsable", "{\"profilelist\": [", {L"Profile1"}, 0, true},
      {"an array", "[" + a + "]", {L"a"}, 0, true},
      {"a number for the list", R"({"profilelist": 5})", {L"Profile1"}, 0, true},
      {"a traversal id",
       "{\"profilelist\": [" + a + R"(, {"profilename": "evil", "profileUUID": "../victim"}]})",
       {L"a"},
       0,
       true},
      {"an id of the wrong type",
       "{\"profilelist\": [" + a + R"(, {"profilename": "n", "profileUUID": 7}, 3]})",
       {L"a"},
       0,
       true},
      {"the same id twice", "{\"profilelist\": [" + a + "," + a + "," + b + "]}", {L"a", L"b"}, 0, true},
      {"selection out of range",
       "{\"profileselect\": 9, \"profilelist\": [" + a + "," + b + "]}",
       {L"a", L"b"},
       0,
       false},
      {"selection below zero",
       "{\"profileselect\": -1, \"profilelist\": [" + a + "," + b + "]}",
       {L"a", L"b"},
       0,
       false},
      {"selection as text",
       "{\"profileselect\": \"1\", \"profilelist\": [" + a + "," + b + "]}",
       {L"a", L"b"},
       0,
       false},
      {"selection in range", "{\"profileselect\": 1, \"profilelist\": [" + a + "," + b + "]}", {L"a", L"b"}, 1, false},
  };
  // With .Json appended, the id ../victim would lead out of the device folder, so such an entry
  // must never become a path.
  const fs::path victim = fs::path(scratch.path()) / "victim.Json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.reset();
    fs::remove_all(users);
    fs::create_directories(users);
    WriteBytes(victim, "precious");
    // Only the list is written, without profile files for a and b. The entries are still shown, so
    // a missing file does not remove a profile from the list.
    WriteBytes(users / "ProfileList.ini", c.list);
    CDeviceProfileUI* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(ComboNames(), c.shown);
    EXPECT_EQ(panel->GetSelectedIndex(), c.selected);
    // The corrected selection is also written to the disk, not only used in the window.
    EXPECT_EQ(List()["profileselect"].asInt(), c.selected);
    EXPECT_EQ(fs::exists(users / "ProfileList.ini.bak"), c.kept);
    if (c.kept) {
      EXPECT_EQ(ReadBytes(users / "ProfileList.ini.bak"), c.list);
    }
    // Nothing reaches outside the device folder.
    panel->RenameProfile(L"renamed");
    panel->CopyProfile();
    panel->ResetProfile();
    panel->SelectProfile(0, false);
    // Comes after the copy, so at least two profiles exist and the delete is not refused as one of
    // the last profile.
    panel->DeleteProfile();
    EXPECT_EQ(ReadBytes(victim), "precious");
  }
}

// The list is rebuilt from what is left of it and from the profile files of
// the folder: no profile the user made vanishes from the combo.
TEST_F(ProfilePanel, ADamagedListIsRebuiltWithEveryProfileFileOfTheFolder) {
  const std::vector<std::string> names = {"alpha", "beta", "gamma", "delta"};
  struct Case {
    const char* what;
    // Takes the bytes of a good list and returns what is written in its place.
    std::function<std::string(const std::string& whole)> damage;
  };
  // Where the entries' names are numbers, the right names can only come from the profile files.
  // The last case holds good entries, but in an object instead of an array.
  const Case cases[] = {
      {"cut in half", [](const std::string& w) { return w.substr(0, w.size() / 2); }},
      {"cut just before its end", [](const std::string& w) { return w.substr(0, w.size() - 3); }},
      {"garbage", [](const std::string&) { return std::string("\x01\xff garbage {{{ \"x"); }},
      {"empty", [](const std::string&) { return std::string(); }},
      {"wrong types",
       [](const std::string&) { return std::string(R"({"profilelist": "none", "profileselect": []})"); }},
      {"names of the wrong type",
       [](const std::string& w) {
         Json::Value v = Parse(w);
         for (Json::Value& e : v["profilelist"]) e["profilename"] = 12;
         return Text(v);
       }},
      {"deeply nested", [](const std::string&) { return std::string(5000, '[') + std::string(5000, ']'); }},
      {"a list of its entries by name",
       [](const std::string& w) {
         Json::Value v = Parse(w);
         Json::Value byName(Json::objectValue);
         for (const Json::Value& e : v["profilelist"]) byName[e["profilename"].asString()] = e;
         v["profilelist"] = byName;
         return Text(v);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.reset();
    fs::remove_all(users);
    fs::create_directories(users);
    // The third profile is selected, yet each damaged list must open on index 0. Two of the cases
    // still contain the selection, but its position need not mean the same profile in a rebuilt
    // list.
    WriteProfiles(names, 2);
    const std::string whole = ReadBytes(users / "ProfileList.ini");
    const std::string damaged = c.damage(whole);
    WriteBytes(users / "ProfileList.ini", damaged);
    CDeviceProfileUI* panel = Open();
    ASSERT_NE(panel, nullptr);
    std::vector<std::wstring> shown = ComboNames();
    // Sorted because these cases promise that every profile is there, not in which order.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"alpha", L"beta", L"delta", L"gamma"}));
    EXPECT_EQ(ListNames().size(), 4u);
    EXPECT_EQ(panel->GetSelectedIndex(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(fs::exists(users / (ListId(i) + ".Json"))) << i;
    // No new default profile beside them, and what the list held is kept.
    EXPECT_EQ(std::distance(fs::directory_iterator(users), {}), damaged.empty() ? 5 : 6);
    if (!damaged.empty()) {
      EXPECT_EQ(ReadBytes(users / "ProfileList.ini.bak"), damaged);
    }
  }
  // Entries still whole in a cut list keep their order; files no entry names follow.
  window.reset();
  fs::remove_all(users);
  fs::create_directories(users);
  WriteProfiles(names);
  const std::string whole = ReadBytes(users / "ProfileList.ini");
  // The cut falls inside gamma's entry, so alpha and beta are whole. The other two come back from
  // their files, gamma ahead of delta, so they are not sorted by name.
  const std::string cut = whole.substr(0, whole.find("gamma"));
  WriteBytes(users / "ProfileList.ini", cut);
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(ComboNames(), (std::vector<std::wstring>{L"alpha", L"beta", L"gamma", L"delta"}));
}

TEST_F(ProfilePanel, AListThatCannotBeReadMakesNoProfile) {
  struct Case {
    const char* what;
    // Returns nothing because ASSERT_EQ, used in one of the lambdas, works only in a void
    // function.
    std::function<void(const fs::path& list)> make;
  };
  // Neither can be read as a file. Opening a pipe that has no writer would also block, so the
  // panel must notice what it is before it waits for data.
  const Case cases[] = {
      {"a folder", [](const fs::path& list) { fs::create_directories(list); }},
      {"a named pipe", [](const fs::path& list) { ASSERT_EQ(mkfifo(list.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool withProfiles : {false, true}) {
      window.reset();
      fs::remove_all(users);
      fs::create_directories(users);
      if (withProfiles) WriteProfiles({"mine"});
      // WriteProfiles also wrote a list, which must go so that the folder or pipe can take its
      // name.
      fs::remove(users / "ProfileList.ini");
      c.make(users / "ProfileList.ini");
      const auto before = Snapshot(users);
      // Started three times, because a panel that took the unreadable list for a first start would
      // add one more profile at each start.
      for (int start = 0; start < 3; ++start) {
        window.reset();
        CDeviceProfileUI* panel = Open();
        ASSERT_NE(panel, nullptr);
        // Profiles found in the folder are still shown; without any, the combo stays empty rather
        // than getting a Profile1 that could not be listed.
        EXPECT_EQ(ComboNames(), withProfiles ? std::vector<std::wstring>{L"mine"} : std::vector<std::wstring>{});
        EXPECT_EQ(panel->GetCurrentProfileId().IsEmpty(), !withProfiles);
        panel->AddProfile();
        panel->CopyProfile();
        // 0 is also the answer when the list cannot be saved, even though the name is free.
        EXPECT_EQ(panel->RenameProfile(L"other"), 0);
      }
      EXPECT_EQ(Snapshot(users), before);
      EXPECT_EQ(std::distance(fs::directory_iterator(users), {}), withProfiles ? 2 : 1);
      EXPECT_EQ(fs::is_directory(users / "ProfileList.ini"), std::string(c.what) == "a folder");
    }
  }
}

TEST_F(ProfilePanel, AListTooLargeToBeOneIsSetAsideAndRebuilt) {
  WriteProfiles({"one", "two"});
  // Only blanks, exactly as long as the limit, so no entry can be recovered and the names have to
  // come from the profile files.
  const std::string big(profiles::kMaxImportBytes, ' ');
  WriteBytes(users / "ProfileList.ini", big);
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(ComboNames(), (std::vector<std::wstring>{L"one", L"two"}));
  // The full length shows that the old file was set aside whole and not cut at the limit.
  EXPECT_EQ(fs::file_size(users / "ProfileList.ini.bak"), big.size());
}

TEST_F(ProfilePanel, FeatureTabsByKindAndSelection) {
  struct Case {
    int kind;
    std::vector<const wchar_t*> hidden;
    std::vector<const wchar_t*> shown;
  };
  const Case cases[] = {
      {1, {L"cursor_Op_tab"}, {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab"}},
      {2, {L"6533_voice_Op_tab"}, {L"cursor_Op_tab", L"macro_Op_tab"}},
      {3, {L"cursor_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"key_Op_tab"}, {L"deng_Op_tab"}},
      {4, {L"cursor_Op_tab", L"macro_Op_tab", L"key_Op_tab"}, {L"system_Op_tab"}},
      {7,
       {L"cursor_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"key_Op_tab"},
       {L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab", L"deng_Op_tab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    window.reset();
    ASSERT_NE(Open(c.kind), nullptr);
    for (const wchar_t* name : c.hidden) EXPECT_FALSE(Tab(name)->IsVisible()) << WideToUtf8(name);
    for (const wchar_t* name : c.shown) EXPECT_TRUE(Tab(name)->IsVisible()) << WideToUtf8(name);
    // Every kind opens on this tab, the only one that is shown for all the kinds listed here.
    EXPECT_TRUE(Tab(L"deng_Op_tab")->IsSelected());
  }
  CDeviceProfileUI* panel = Open(2);
  ASSERT_NE(panel, nullptr);
  // SelectFeatureTab counts from 1 in this order, so tab 3 is index 2, the macro tab.
  const wchar_t* names[] = {L"deng_Op_tab",   L"key_Op_tab",        L"macro_Op_tab", L"system_Op_tab",
                            L"cursor_Op_tab", L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab"};
  // Drops what was noted while the window opened, so the count at the end covers only the
  // SelectFeatureTab calls.
  window->notes.seen.clear();
  panel->SelectFeatureTab(3);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(Tab(names[t])->IsSelected(), t == 2) << t;
  panel->SelectFeatureTab(8);
  panel->SelectFeatureTab(0);  // unselects one to seven, leaves the eighth
  for (int t = 0; t < 8; ++t) EXPECT_EQ(Tab(names[t])->IsSelected(), t == 7) << t;
  // The tabs are switched without a notification, so code that listens for the user's choice is
  // not set off by the panel's own call.
  EXPECT_EQ(window->notes.Count(L"selectchanged"), 0);
}

TEST_F(ProfilePanel, APageWithoutAllEightTabOptionsKeepsItsTabs) {
  std::wstring page = kPageWindow;
  const std::wstring last = L"<Option name=\"Virtual7.1_Op_tab\" group=\"t\" width=\"50\" visible=\"false\"/>";
  // The text must match the page exactly; erasing at a position that was not found would throw.
  ASSERT_NE(page.find(last), std::wstring::npos);
  page.erase(page.find(last), last.size());
  CDeviceProfileUI* panel = Open(1, page);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(window->Find(L"Virtual7.1_Op_tab"), nullptr);
  const wchar_t* names[] = {L"deng_Op_tab",   L"key_Op_tab",        L"macro_Op_tab", L"system_Op_tab",
                            L"cursor_Op_tab", L"6533_voice_Op_tab", L"magic_Op_tab"};
  Tab(L"macro_Op_tab")->Selected(true, false);
  // One missing option switches the whole function off. Tabs 1 and 2 exist, 0 would normally
  // unselect and 9 is out of range, but the macro tab chosen by hand stays selected through all
  // four.
  for (int tab : {1, 2, 0, 9}) {
    panel->SelectFeatureTab(tab);
    for (int t = 0; t < 7; ++t) EXPECT_EQ(Tab(names[t])->IsSelected(), t == 2) << tab << " " << t;
  }
}

TEST_F(ProfilePanel, AnAddedProfileIsNotTheOneTheNextStartOpens) {
  WriteProfiles({"Game", "Work"}, 1);
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  // Kept for after the restart, when the same id must be running although the list has grown to
  // three.
  const std::string running = ListId(1);
  panel->AddProfile();
  EXPECT_EQ(panel->GetSelectedIndex(), 1);
  EXPECT_EQ(WideToUtf8(panel->GetCurrentProfileId().str()), running);
  EXPECT_EQ(List()["profileselect"].asInt(), 1);
  // The next start opens what the window showed and the device runs.
  window.reset();
  panel = Open();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(ComboNames().size(), 3u);
  EXPECT_EQ(panel->GetSelectedIndex(), 1);
  EXPECT_EQ(WideToUtf8(panel->GetCurrentProfileId().str()), running);
}

TEST_F(ProfilePanel, TheSpreadButtonShowsTheCommandsBesideTheCombo) {
  WriteProfiles({"Game", "Work"});
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->IsProfileMenuVisible());
  ctltest::Image closed(900, 120);
  window->Paint(closed);
  closed.SaveScreen("profile_panel_closed.png");
  panel->ShowProfileMenu(true);
  // Showing the commands only changes what is visible; the positions read below are worked out by
  // the layout.
  window->Layout();
  EXPECT_TRUE(panel->IsProfileMenuVisible());
  // The running profile stays in view while the commands are shown.
  DuiLib::CControlUI* combo = window->Find(L"device_profile_combo");
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->IsVisible());
  EXPECT_TRUE(window->Find(L"profile_select_layout")->IsVisible());
  // The combo gives up room for the commands, from 220 pixels down to no less than 110, so the
  // profile's name can still be read.
  EXPECT_GE(combo->GetPos().right - combo->GetPos().left, 110);
  LONG left = combo->GetPos().right;
  // The names are listed from left to right. Each control must begin at or after the right edge of
  // the one before, so a swapped pair fails as well as an overlap.
  for (const wchar_t* name : {L"device_profile_name_edit", L"device_profile_edit_save_btn", L"device_add_btn",
                              L"device_copy_btn", L"device_sub_btn", L"device_import_btn", L"device_export_btn",
                              L"device_reset_btn", L"profile_fun_spread_btn"}) {
    DuiLib::CControlUI* c = window->Find(name);
    ASSERT_NE(c, nullptr) << WideToUtf8(name);
    // In order after the combo, none over another, all inside the panel's 576 pixels.
    EXPECT_GE(c->GetPos().left, left) << WideToUtf8(name);
    EXPECT_LE(c->GetPos().right, 576) << WideToUtf8(name);
    // A control squeezed to almost nothing would pass the order check, so each one also needs a
    // usable width.
    EXPECT_GT(c->GetPos().right - c->GetPos().left, 20) << WideToUtf8(name);
    left = c->GetPos().right;
  }
  ctltest::Image open(900, 120);
  window->Paint(open);
  open.SaveScreen("profile_panel_open.png");
  panel->ShowProfileMenu(false);
  window->Layout();
  EXPECT_FALSE(panel->IsProfileMenuVisible());
  // Closing the commands gives the combo its full width back.
  EXPECT_EQ(combo->GetPos().right - combo->GetPos().left, 220);
}

}  // namespace
}  // namespace proftest
