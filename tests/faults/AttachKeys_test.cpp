// The key table at each way the program meets a mouse or a keyboard again.
// The user remapped a key and saved it to the device; meanwhile the device
// came to hold another code there (another computer, its own reset). A
// profile the user already had gives the device the key after the attach's
// reads; one made at this start (the data folder gone) writes nothing over
// the device; an older profile put back gives the device that profile's key,
// which only the kept layout can place. Met again while they agree, nothing
// is written; every session begun is ended. A profile lost while the program
// was off is made again from the device's keys, its macro keys included.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls/DeviceKeyButtonUI.h"
#include "core/KeyboardProfiledata.h"
#include "core/MouseProfiledata.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "platform/shell/folders.h"
#include "tests/faults/AttachMeet.h"

namespace faults {
namespace {

using Code = std::array<std::uint8_t, 3>;
const Code kLeftButton = {kKeyTypeMouseButton, 0x01, 0x00};
// What the device came to hold at the key meanwhile: the right button.
const Code kElsewhere = {kKeyTypeMouseButton, 0x02, 0x00};

// The ways of meeting the device, and a profile of the user's put back
// from an older copy (the key at its default) while the device keeps the remap.
enum class Way { kMeet, kOlderProfile };
struct Case {
  const KeyKind* kind;
  Way way;
  Meet meet;
  const char* name;
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const KeyKind& k : kKeyKinds) {
    for (const MeetName& m : kMeets)
      if (m.meet != Meet::kSlotThenRestart) cases.push_back({&k, Way::kMeet, m.meet, m.name});
    cases.push_back({&k, Way::kOlderProfile, Meet::kRestart, "an_older_profile_put_back"});
  }
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.kind->name << " " << c.name; }

Code KeyBytes(sim::SimDevice& device, int h) {
  auto hold = device.Lock();
  const std::vector<std::uint8_t>& t = device.Firmware().KeyTable();
  return {t[3 * h], t[3 * h + 1], t[3 * h + 2]};
}

// Key table writes (their first chunk) since the log's entry from.
int TableWrites(sim::SimDevice& device, std::size_t from = 0) {
  int n = 0;
  const std::vector<sim::LogEntry> log = device.Log();
  for (std::size_t i = from; i < log.size(); ++i) {
    const std::vector<std::uint8_t>& b = log[i].bytes;
    n += log[i].type == sim::LogEntry::kOut && b.size() == 64 && b[0] == 4 && b[3] == zelproto::kCmdWriteKeyTable &&
         b[5] == 0 && b[6] == 0;
  }
  return n;
}

std::vector<KeyAssignPair> KeysOf(CMarluneUSBDevice& page) {
  if (auto* k = dynamic_cast<CMarluneKeyboardDevice*>(&page)) return k->GetKeyTable();
  return dynamic_cast<CMarluneMouseDevice&>(page).GetKeyAssignments();
}

Code Shown(CMarluneUSBDevice& page, int key) {
  const KeyAssignment a = KeysOf(page).at(static_cast<std::size_t>(key)).assignment;
  return {a.type, a.code1, a.code2};
}

// The key panel's apply and "Save to device".
void Assign(Rig& rig, int key, const Code& code) {
  CMarluneUSBDevice& page = *rig.page();
  rig.main().SelectFeatureTab(kFeatureKeys);
  rig.main().OnDeviceKeyClick(key);
  KeyAssignPair pair = KeysOf(page).at(static_cast<std::size_t>(key));
  pair.assignment.type = code[0];
  pair.assignment.code1 = code[1];
  pair.assignment.code2 = code[2];
  if (auto* k = dynamic_cast<CMarluneKeyboardDevice*>(&page)) k->SetSelectedKeyAssignment(pair);
  else dynamic_cast<CMarluneMouseDevice&>(page).SetSelectedKeyAssignment(pair);
  rig.Bounded([&] {
    rig.main().SaveKeysToDevice();
    rig.RunCommands();
  });
}

// The profile file with the key at its default, as an older copy holds it.
void PutKeyBack(bool keyboard, const std::wstring& path, int key) {
  std::unique_ptr<CBasicProfiledata> file;
  if (keyboard) file = std::make_unique<CKeyboardProfiledata>();
  else file = std::make_unique<CMouseProfiledata>();
  file->SetProfilePath(path);
  file->LoadSection(path);
  std::vector<KeyAssignPair> keys = file->GetKeyList();
  keys.at(static_cast<std::size_t>(key)).assignment = keys.at(static_cast<std::size_t>(key)).defaultAssignment;
  file->SetKeyList(keys);
  ASSERT_TRUE(file->Save());
}

class AttachKeys : public testing::TestWithParam<Case> {};

TEST_P(AttachKeys, TheDeviceGetsTheKeyOfAProfileTheUserHadAndNothingIsWrittenOverItOtherwise) {
  const Case& c = GetParam();
  const KeyKind& kind = *c.kind;
  Rig rig(StartKind(c.meet, kind.wired, kind.receiver));
  rig.Attach();
  Assign(rig, kind.key, kLeftButton);
  ASSERT_EQ(KeyBytes(rig.device(), kind.key), kLeftButton);
  const Code factory = [&] {
    const KeyAssignment d = KeysOf(*rig.page()).at(static_cast<std::size_t>(kind.key)).defaultAssignment;
    return Code{d.type, d.code1, d.code2};
  }();

  std::shared_ptr<sim::SimDevice> device = rig.device_ptr();
  const bool switched = c.meet == Meet::kToReceiver || c.meet == Meet::kToWired;
  std::size_t from = switched ? 0 : device->Log().size();
  Code wanted = kLeftButton;
  if (c.way == Way::kOlderProfile) {
    const std::wstring path = rig.page()->GetProfilePath().GetData();
    const bool keyboard = rig.page()->GetDeviceKind() == kDeviceKeyboard;
    rig.End();
    PutKeyBack(keyboard, path, kind.key);
    rig.Start();
    rig.Find();
    wanted = factory;
  } else {
    device = MeetAgain(rig, c.meet, kind.wired, kind.receiver, [&](sim::SimFirmware& f) {
      std::copy(kElsewhere.begin(), kElsewhere.end(), f.KeyTable().begin() + 3 * kind.key);
    });
  }
  CMarluneUSBDevice& page = *rig.page();
  ASSERT_TRUE(page.GetCommandChannel().IsOpen());
  if (c.meet == Meet::kFreshFolder) {
    // No choice of the user's in a profile made afresh: the device keeps its key.
    EXPECT_EQ(KeyBytes(*device, kind.key), kElsewhere);
    EXPECT_EQ(TableWrites(*device, from), 0) << "the attach wrote over the device";
  } else {
    EXPECT_EQ(KeyBytes(*device, kind.key), wanted) << "the device";
    EXPECT_EQ(Shown(page, kind.key), wanted) << "the page";
    EXPECT_EQ(TableWrites(*device, from), 1);
  }
  EXPECT_FALSE(device->SessionOpen());
  EXPECT_EQ(device->Problems(), std::vector<std::string>{});

  // Met again while they agree: nothing is written.
  from = device->Log().size();
  device->Unplug();
  rig.Find();
  sim::PlugDevice(device);
  rig.Find();
  EXPECT_EQ(TableWrites(*device, from), 0) << "a table the device holds was written again";
  EXPECT_FALSE(device->SessionOpen());
  EXPECT_EQ(device->Problems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Meetings, AttachKeys, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.kind->name) + "_" + info.param.name;
                         });

// Found in use: a profile deleted or damaged while the program was off took
// the device's light but not its keys; the page and the new file showed
// every key at its default, and the next change of any other key (or the
// next start) wrote them over the device's remaps.
class MadeProfileKeys : public testing::TestWithParam<Case> {};

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

TEST_P(MadeProfileKeys, TakesEveryKeyTheDeviceHoldsWhereItsHardwareKeyIsKnown) {
  const Case& c = GetParam();
  const KeyKind& kind = *c.kind;
  Rig rig(kind.wired);
  const std::string folder = platform::NativePath(rig.page()->GetUserDataFolder().GetData());
  WriteTextFile(folder + "/macro.config",
                R"({"MacroInfo": [{"Guid": "m0", "MacroName": "One"}, {"Guid": "m1", "MacroName": "Two"}]})");
  WriteTextFile(folder + "/m0.mac", R"({"Events": [{"Action": "down", "Button": 4, "Delay": 10, "Type": 10}]})");
  WriteTextFile(folder + "/m1.mac", R"({"Events": [{"Action": "down", "Button": 5, "Delay": 30, "Type": 10}]})");
  rig.Attach();
  // One key a button, the next one macro two (the device numbers it 0).
  const int macroKey = kind.key + 1;
  const Code macroTwo = {kKeyTypeMacro, 1, 0};
  Assign(rig, kind.key, kLeftButton);
  Assign(rig, macroKey, macroTwo);
  ASSERT_EQ(KeyBytes(rig.device(), kind.key), kLeftButton);
  ASSERT_EQ(KeyBytes(rig.device(), macroKey), (Code{kKeyTypeMacro, 0, 0}));

  const std::size_t before = rig.device().Log().size();
  std::shared_ptr<sim::SimDevice> device = MeetAgain(rig, c.meet, kind.wired, kind.receiver, [](sim::SimFirmware&) {});
  CMarluneUSBDevice& page = *rig.page();
  ASSERT_TRUE(page.GetCommandChannel().IsOpen());
  EXPECT_EQ(Shown(page, kind.key), kLeftButton) << "the page";
  EXPECT_EQ(Shown(page, macroKey), macroTwo) << "the page, the macro key";
  // What the keys tab draws: both keys marked as changed, as after a change.
  for (const int key : {kind.key, macroKey}) {
    const CDeviceKeyButtonUI* button = page.GetKeyButton(key);
    ASSERT_NE(button, nullptr) << "key " << key;
    EXPECT_EQ(button->GetKeySetImageHidden(), 0) << "the page drew key " << key << " at its default";
  }
  EXPECT_EQ(TableWrites(*device, before), 0) << "the made profile wrote the key table";
  {
    std::unique_ptr<CBasicProfiledata> file;
    if (page.GetDeviceKind() == kDeviceKeyboard) file = std::make_unique<CKeyboardProfiledata>();
    else file = std::make_unique<CMouseProfiledata>();
    file->LoadSection(page.GetProfilePath().GetData());
    const std::vector<KeyAssignPair> kept = file->GetKeyList();
    const KeyAssignment a = kept.at(static_cast<std::size_t>(kind.key)).assignment;
    const KeyAssignment m = kept.at(static_cast<std::size_t>(macroKey)).assignment;
    EXPECT_EQ((Code{a.type, a.code1, a.code2}), kLeftButton) << "the new file";
    EXPECT_EQ((Code{m.type, m.code1, m.code2}), macroTwo) << "the new file, the macro key";
  }

  // Another key changed: the table that goes keeps the device's keys.
  const std::size_t from = device->Log().size();
  Assign(rig, kind.key - 1, kElsewhere);
  EXPECT_EQ(TableWrites(*device, from), 1);
  EXPECT_EQ(KeyBytes(*device, kind.key), kLeftButton) << "the device lost its key";
  EXPECT_EQ(KeyBytes(*device, macroKey), (Code{kKeyTypeMacro, 0, 0})) << "the device lost its macro key";
  EXPECT_FALSE(device->SessionOpen());
  EXPECT_EQ(device->Problems(), std::vector<std::string>{});
}

std::vector<Case> LostProfileCases() {
  std::vector<Case> cases;
  for (const KeyKind& k : kKeyKinds)
    for (const MeetName& m : kFileMeets)
      if (m.meet == Meet::kProfileDeleted || m.meet == Meet::kProfileDamaged)
        cases.push_back({&k, Way::kMeet, m.meet, m.name});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Lost, MadeProfileKeys, testing::ValuesIn(LostProfileCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.kind->name) + "_" + info.param.name;
                         });

}  // namespace
}  // namespace faults
