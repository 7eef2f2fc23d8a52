// The profile panel on a disk that refuses writes (full, locked, read-only):
// every operation takes effect at once and what the disk refused stays due;
// once the disk takes writes again the list holds an entry, and a file, for
// every item, in the combo's order. And "ProfileList.ini" changed by another
// program: its order, names and removals are taken.
#include <cerrno>
#include <functional>
#include <utility>

#include "platform/shell/writer.h"
#include "tests/panels_profile/ProfileFixture.h"

namespace proftest {
namespace {

class ProfileWriteFaults : public ProfilePanel, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    platform::testing::SetWriteFault("", 0);
    ProfilePanel::TearDown();
  }
  void Refuse() { platform::testing::SetWriteFault(users.string(), GetParam()); }
  void Allow() { platform::testing::SetWriteFault("", 0); }
  // Item i of the combo is entry i of the list, and each entry's file names it.
  void ExpectInStep() {
    const Json::Value list = List();
    const std::vector<std::wstring> combo = ComboNames();
    ASSERT_EQ(list["profilelist"].size(), combo.size());
    for (Json::ArrayIndex i = 0; i < list["profilelist"].size(); ++i) {
      const Json::Value& e = list["profilelist"][i];
      ASSERT_TRUE(e.isObject()) << "entry " << i << " is " << Text(e);
      EXPECT_EQ(Utf8ToWide(e["profilename"].asString().c_str()), combo[i]);
      const Json::Value doc = Profile(e["profileUUID"].asString());
      EXPECT_EQ(doc["profileUUID"], e["profileUUID"]) << "entry " << i << " has its file";
    }
  }
  // The program's own folder: what the disk refuses there stays due.
  ScopedEnv data{"XDG_DATA_HOME", scratch.path()};
};

TEST_P(ProfileWriteFaults, WhatTheDiskRefusedStaysDueAndLandsInStep) {
  WriteProfiles({"Profile1", "Second"}, 1);
  const fs::path source = fs::path(scratch.path()) / "imported.Json";
  Json::Value imported = KeyboardTemplate();
  imported["profilename"] = "x";
  imported["profileUUID"] = "1_1";
  WriteBytes(source, Text(imported));
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  const auto before = Snapshot(users);

  Refuse();
  EXPECT_TRUE(panel->AddProfile());
  EXPECT_TRUE(panel->CopyProfile());
  EXPECT_TRUE(panel->ImportProfile(source.wstring().c_str()));
  EXPECT_EQ(panel->RenameProfile(L"Renamed"), 1);
  panel->DeleteProfile();
  const std::vector<std::wstring> shown = {L"Profile1", L"profile2", L"Second copy", L"imported"};
  EXPECT_EQ(ComboNames(), shown);
  EXPECT_EQ(Snapshot(users), before) << "the disk took nothing";
  EXPECT_FALSE(platform::DueFiles().empty());

  // The disk takes writes again: the next save lands everything, in step.
  Allow();
  platform::RetryDueWrites();
  EXPECT_TRUE(platform::DueFiles().empty());
  EXPECT_EQ(ComboNames(), shown);
  ExpectInStep();
  EXPECT_EQ(List()["profileselect"], 0);
  EXPECT_EQ(panel->RenameProfile(L"Renamed"), 1);
  ExpectInStep();
}

class ProfileListOnDisk : public ProfileWriteFaults {};

TEST_F(ProfileListOnDisk, AnotherProgramsOrderNamesAndRemovalsAreTaken) {
  WriteProfiles({"Profile1", "Second", "Third", "Fourth"}, 1);
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  const std::string selected = ListId(1);
  // Another program swaps two entries, renames one and removes two, the
  // selected one among them.
  Json::Value list = List();
  Json::Value swapped = list["profilelist"][2];
  list["profilelist"][2] = list["profilelist"][0];
  list["profilelist"][0] = swapped;
  list["profilelist"][0]["profilename"] = "Renamed";
  Json::Value removed;
  list["profilelist"].removeIndex(3, &removed);
  list["profilelist"].removeIndex(1, &removed);
  WriteBytes(users / "ProfileList.ini", Text(list));
  EXPECT_TRUE(panel->TakeChangedList());
  // The selected profile keeps its page and its file until another is chosen.
  EXPECT_EQ(ComboNames(), (std::vector<std::wstring>{L"Renamed", L"Profile1", L"Second"}));
  EXPECT_EQ(WideToUtf8(panel->GetCurrentProfileId().str()), selected);
  EXPECT_TRUE(fs::exists(users / (selected + ".Json")));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Renamed", "Profile1"})) << "nothing was written back";
  // A new profile goes to the list after the other program's entries.
  EXPECT_TRUE(panel->AddProfile());
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Renamed", "Profile1", "profile2"}));
  panel->SelectProfile(0, false);
  EXPECT_EQ(ComboNames(), (std::vector<std::wstring>{L"Renamed", L"Profile1", L"profile2"}));
  ExpectInStep();
  EXPECT_EQ(List()["profileselect"], 0);

  // A damaged list replaces nothing.
  WriteBytes(users / "ProfileList.ini", "{ \"profilelist\" : [ {");
  EXPECT_FALSE(panel->TakeChangedList());
  EXPECT_EQ(ComboNames(), (std::vector<std::wstring>{L"Renamed", L"Profile1", L"profile2"}));
}

// Another program's "profileselect" is an edit like any other: the panel
// switches to that profile; the same choice written again changes nothing.
TEST_F(ProfileListOnDisk, AProfileAnotherProgramSelectsIsTaken) {
  WriteProfiles({"Profile1", "Second", "Third"}, 0);
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  Json::Value list = List();
  list["profileselect"] = 2;
  WriteBytes(users / "ProfileList.ini", Text(list));
  EXPECT_TRUE(panel->TakeChangedList());
  EXPECT_EQ(WideToUtf8(panel->GetCurrentProfileId().str()), ListId(2));
  EXPECT_EQ(panel->GetSelectedIndex(), 2);
  // Reordered, with the same choice: the page stays on it.
  std::swap(list["profilelist"][0], list["profilelist"][1]);
  WriteBytes(users / "ProfileList.ini", Text(list));
  EXPECT_TRUE(panel->TakeChangedList());
  EXPECT_EQ(WideToUtf8(panel->GetCurrentProfileId().str()), ListId(2));
}

// No watch tells the panel: each profile command reads the list first, so
// another program's renaming survives the command's own write of the list.
TEST_F(ProfileListOnDisk, EachProfileCommandReadsTheListFirst) {
  const struct {
    const char* what;
    std::function<void(CDeviceProfileUI&)> command;
    std::vector<std::string> names;
  } cases[] = {
      {"add", [](CDeviceProfileUI& p) { EXPECT_TRUE(p.AddProfile()); }, {"Profile1", "Second", "Theirs", "profile2"}},
      {"copy",
       [](CDeviceProfileUI& p) { EXPECT_TRUE(p.CopyProfile()); },
       {"Profile1", "Second", "Theirs", "Profile1 copy"}},
      {"rename", [](CDeviceProfileUI& p) { EXPECT_EQ(p.RenameProfile(L"Mine"), 1); }, {"Mine", "Second", "Theirs"}},
      {"delete", [](CDeviceProfileUI& p) { p.DeleteProfile(); }, {"Second", "Theirs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteProfiles({"Profile1", "Second", "Third"}, 0);
    CDeviceProfileUI* panel = Open();
    ASSERT_NE(panel, nullptr);
    Json::Value list = List();
    list["profilelist"][2]["profilename"] = "Theirs";
    WriteBytes(users / "ProfileList.ini", Text(list));
    c.command(*panel);
    EXPECT_EQ(ListNames(), c.names);
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, ProfileWriteFaults, ::testing::Values(ENOSPC, EACCES, EROFS), [](const auto& info) {
  return std::string(info.param == ENOSPC ? "NoSpace" : info.param == EACCES ? "Denied" : "ReadOnly");
});

}  // namespace
}  // namespace proftest
