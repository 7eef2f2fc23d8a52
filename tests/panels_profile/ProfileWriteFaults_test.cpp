// The profile panel on a disk that refuses writes (full, locked, read-only):
// the combo and "ProfileList.ini" change together or not at all, and once
// the disk takes writes again the list holds an entry, and a file, for
// every item, in the combo's order.
#include <cerrno>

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
};

TEST_P(ProfileWriteFaults, NothingIsAddedRenamedOrDeletedThatTheDiskDidNotTake) {
  WriteProfiles({"Profile1", "Second"}, 1);
  const fs::path source = fs::path(scratch.path()) / "imported.Json";
  Json::Value imported = KeyboardTemplate();
  imported["profilename"] = "x";
  imported["profileUUID"] = "1_1";
  WriteBytes(source, Text(imported));
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  const auto before = Snapshot(users);
  const std::vector<std::wstring> shown = ComboNames();

  Refuse();
  EXPECT_FALSE(panel->AddProfile());
  EXPECT_FALSE(panel->CopyProfile());
  EXPECT_FALSE(panel->ImportProfile(source.wstring().c_str()));
  EXPECT_EQ(panel->RenameProfile(L"Renamed"), 3);
  panel->DeleteProfile();
  EXPECT_EQ(ComboNames(), shown);
  EXPECT_EQ(panel->GetNameEditText().str(), L"Second");
  EXPECT_EQ(Snapshot(users), before);

  // The disk takes writes again: the next profile takes the free name, and
  // a change on the second item lands in the second entry's file.
  Allow();
  EXPECT_TRUE(panel->AddProfile());
  EXPECT_EQ(ComboNames(), (std::vector<std::wstring>{L"Profile1", L"Second", L"profile2"}));
  ExpectInStep();
  EXPECT_EQ(panel->RenameProfile(L"Renamed"), 1);
  ExpectInStep();
  EXPECT_EQ(ListNames()[1], "Renamed");
  panel->DeleteProfile();
  EXPECT_EQ(ComboNames(), (std::vector<std::wstring>{L"Profile1", L"profile2"}));
  ExpectInStep();
  EXPECT_EQ(List()["profileselect"], 0);
}

class ProfileListOnDisk : public ProfileWriteFaults {};

TEST_F(ProfileListOnDisk, AListOutOfStepIsWrittenFromTheCombo) {
  WriteProfiles({"Profile1", "Second", "Third"});
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  // The list lost its last entry behind the panel's back (a restore, a
  // write that never came): the next operation writes it whole, no hole.
  Json::Value list = List();
  Json::Value removed;
  list["profilelist"].removeIndex(2, &removed);
  WriteBytes(users / "ProfileList.ini", Text(list));
  EXPECT_TRUE(panel->AddProfile());
  ExpectInStep();
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Profile1", "Second", "Third", "profile2"}));
}

INSTANTIATE_TEST_SUITE_P(Errors, ProfileWriteFaults, ::testing::Values(ENOSPC, EACCES, EROFS), [](const auto& info) {
  return std::string(info.param == ENOSPC ? "NoSpace" : info.param == EACCES ? "Denied" : "ReadOnly");
});

}  // namespace
}  // namespace proftest
