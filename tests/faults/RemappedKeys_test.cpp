// A key the user remapped stays reachable. The mouse's M8 and the
// keyboard's A become a left button and are saved to the device; then the
// program meets the device again in each way it can, and the user changes
// that key once more. Afterwards the device's key table, macro image and
// colour block hold what the page shows and the profile file says.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "controls/DeviceKeyButtonUI.h"
#include "controls/MsgWnd.h"
#include "core/KeyboardProfiledata.h"
#include "core/MouseProfiledata.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "dui/UIResourceManager.h"
#include "platform/text.h"
#include "tests/faults/FaultRig.h"

namespace faults {
namespace {

enum class Meet { kReplug, kSwitch, kRestart, kSlotSwitch, kStartWithoutLayout };
enum class Change { kDefault, kOtherFunction, kMacro, kColour };

const std::pair<Meet, const char*> kMeets[] = {
    {Meet::kReplug, "replugged"},
    {Meet::kSwitch, "switched_to_the_receiver"},
    {Meet::kRestart, "the_program_restarted"},
    {Meet::kSlotSwitch, "a_slot_switched_on_the_device"},
    {Meet::kStartWithoutLayout, "started_with_the_device_remapped_and_no_layout_kept"},
};
const std::pair<Change, const char*> kChanges[] = {
    {Change::kDefault, "set back to its default"},
    {Change::kOtherFunction, "set to another function"},
    {Change::kMacro, "a macro bound to it"},
    {Change::kColour, "a colour of its own"},
};

KeyAssignment Code(std::uint8_t type, std::uint8_t code1, std::uint8_t code2) {
  KeyAssignment a;
  a.type = type;
  a.code1 = code1;
  a.code2 = code2;
  return a;
}

const KeyAssignment kLeftButton = Code(kKeyTypeMouseButton, 0x01, 0x00);
const std::uint8_t kColour[3] = {0x12, 0xC0, 0x34};

bool IsKeyboard(CMarluneUSBDevice& page) { return page.GetDeviceKind() == kDeviceKeyboard; }

std::vector<KeyAssignPair> KeysOf(CMarluneUSBDevice& page) {
  if (auto* k = dynamic_cast<CMarluneKeyboardDevice*>(&page)) return k->GetKeyTable();
  return dynamic_cast<CMarluneMouseDevice&>(page).GetKeyAssignments();
}

// The profile file as the program reads it.
std::unique_ptr<CBasicProfiledata> ProfileFile(CMarluneUSBDevice& page) {
  std::unique_ptr<CBasicProfiledata> file;
  if (IsKeyboard(page)) file = std::make_unique<CKeyboardProfiledata>();
  else file = std::make_unique<CMouseProfiledata>();
  file->LoadSection(page.GetProfilePath().GetData());
  return file;
}

// Two macros, of 3 and 7 key presses.
void MacroFiles(const std::string& folder) {
  auto write = [](const std::string& path, const std::string& text) { std::ofstream(path) << text; };
  write(folder + "/macro.config",
        R"({"MacroInfo": [{"Guid": "m0", "MacroName": "One"}, {"Guid": "m1", "MacroName": "Two"}]})");
  for (int m = 0; m < 2; ++m) {
    std::string events = R"({"Events": [)";
    for (int e = 0; e < 3 + 4 * m; ++e)
      events += (e ? "," : "") + std::string(R"({"Action": "down", "Button": 4, "Delay": "10", "Type": 10})");
    write(folder + "/m" + std::to_string(m) + ".mac", events + "]}");
  }
}

struct Case {
  const KeyKind* kind;
  Meet meet;
  const char* meetName;
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const KeyKind& k : kKeyKinds)
    for (const auto& [meet, name] : kMeets) cases.push_back({&k, meet, name});
  return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::string(info.param.kind->name) + "_" + info.param.meetName;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.kind->name << " " << c.meetName; }

// The key panel's apply and "Save to device", with the message boxes they show.
class KeyEdits : public testing::Test {
 protected:
  void SetUp() override {
    SetMessageBoxAnswer([this](const MessageBoxRequest& r) {
      boxes.push_back(platform::ToUtf8(r.text));
      return 1;
    });
  }
  void TearDown() override { SetMessageBoxAnswer(nullptr); }

  // What the key panel's apply and "Save to device" do for the key.
  void Assign(Rig& rig, int key, const KeyAssignment& a) {
    CMarluneUSBDevice& page = *rig.page();
    rig.main().SelectFeatureTab(kFeatureKeys);
    rig.main().OnDeviceKeyClick(key);
    KeyAssignPair pair = KeysOf(page).at(static_cast<std::size_t>(key));
    pair.assignment = a;
    if (auto* k = dynamic_cast<CMarluneKeyboardDevice*>(&page)) k->SetSelectedKeyAssignment(pair);
    else dynamic_cast<CMarluneMouseDevice&>(page).SetSelectedKeyAssignment(pair);
    rig.Bounded([&] {
      rig.main().SaveKeysToDevice();
      rig.RunCommands();
    });
  }

  std::vector<std::string> boxes;
};

class RemappedKeys : public KeyEdits, public testing::WithParamInterface<Case> {};

std::array<std::uint8_t, 3> KeyBytes(sim::SimDevice& device, int h) {
  auto hold = device.Lock();
  const std::vector<std::uint8_t>& t = device.Firmware().KeyTable();
  return {t[3 * h], t[3 * h + 1], t[3 * h + 2]};
}

std::array<std::uint8_t, 3> Bytes(const KeyAssignment& a) { return {a.type, a.code1, a.code2}; }

TEST_P(RemappedKeys, TheDeviceThePageAndTheFileAgreeOnTheKey) {
  const KeyKind& kind = *GetParam().kind;
  const Meet meet = GetParam().meet;
  for (const auto& [change, changeName] : kChanges) {
    if (change == Change::kColour && kind.wired != sim::Kind::Keyboard) continue;
    SCOPED_TRACE(changeName);
    boxes.clear();
    Rig rig(kind.wired);
    const std::string folder = platform::NativePath(rig.page()->GetUserDataFolder().GetData());
    MacroFiles(folder);
    rig.Attach();
    Assign(rig, kind.key, kLeftButton);
    ASSERT_EQ(KeyBytes(rig.device(), kind.key), Bytes(kLeftButton));

    // The device the page ends on.
    std::shared_ptr<sim::SimDevice> holder = rig.device_ptr();
    std::shared_ptr<sim::SimDevice> other;
    switch (meet) {
      case Meet::kReplug:
        rig.device().Unplug();
        rig.Find();
        rig.Attach();
        break;
      case Meet::kSwitch: {
        // One device, reached through the receiver now: it holds what the cable wrote.
        other = sim::PlugDevice(kind.receiver);
        {
          auto from = rig.device().Lock();
          auto to = other->Lock();
          other->Firmware().KeyTable() = rig.device().Firmware().KeyTable();
        }
        rig.Find();
        rig.device().Unplug();
        rig.Find();
        holder = other;
        break;
      }
      case Meet::kRestart:
      case Meet::kStartWithoutLayout:
        rig.End();
        if (meet == Meet::kStartWithoutLayout) std::filesystem::remove(folder + "/KeyLayout.json");
        rig.Start();
        rig.Find();
        break;
      case Meet::kSlotSwitch:
        rig.device().SendEvent(0x1002);
        rig.Settle(kSettleMs);
        break;
    }
    CMarluneUSBDevice& page = *rig.page();
    ASSERT_TRUE(page.GetCommandChannel().IsOpen());
    const KeyAssignment defaults = KeysOf(page).at(static_cast<std::size_t>(kind.key)).defaultAssignment;
    std::array<std::uint8_t, 3> want{};
    switch (change) {
      case Change::kDefault:
        Assign(rig, kind.key, defaults);
        want = Bytes(defaults);
        break;
      case Change::kOtherFunction:
        Assign(rig, kind.key, Code(kKeyTypeMedia, 0xE9, 0x00));
        want = {kKeyTypeMedia, 0xE9, 0x00};
        break;
      case Change::kMacro:
        // The second macro is the image's only one: number 0 on the device.
        Assign(rig, kind.key, Code(kKeyTypeMacro, 1, 0));
        want = {kKeyTypeMacro, 0, 0};
        break;
      case Change::kColour: {
        auto& keyboard = dynamic_cast<CMarluneKeyboardDevice&>(page);
        LightInfo custom = keyboard.GetLightSettings();
        custom.mode = 20;
        custom.red = kColour[0];
        custom.green = kColour[1];
        custom.blue = kColour[2];
        // As the light panel's choice of the custom effect does it.
        keyboard.SetLightSettings(custom);
        keyboard.SaveProfileData();
        keyboard.ApplyProfileLighting();
        keyboard.SetCustomLightSlot(0);
        keyboard.SetCustomKeyColor(kind.key);
        rig.Bounded([&] { rig.RunCommands(); });
        want = Bytes(kLeftButton);
        break;
      }
    }
    EXPECT_EQ(KeyBytes(*holder, kind.key), want) << "the device's key table";
    const std::unique_ptr<CBasicProfiledata> file = ProfileFile(page);
    const std::vector<KeyAssignPair> shown = KeysOf(page), saved = file->GetKeyList();
    ASSERT_GT(saved.size(), static_cast<std::size_t>(kind.key));
    EXPECT_TRUE(KeyAssignmentEquals(shown[kind.key].assignment, saved[kind.key].assignment)) << "page and file";
    if (change == Change::kMacro) {
      auto hold = holder->Lock();
      const sim::ImageCheck& image = holder->Firmware().MacroImage();
      EXPECT_TRUE(image.written && image.valid) << image.error;
      EXPECT_EQ(image.event_counts, std::vector<int>{7}) << "the macro image lacks the key's macro";
    }
    if (change == Change::kColour) {
      auto& keyboard = dynamic_cast<CMarluneKeyboardDevice&>(page);
      const int led = keyboard.LedOfKey(kind.key);
      ASSERT_NE(led, kbd::kNone) << "the key has no light";
      std::array<std::uint8_t, 3> lit{};
      {
        auto hold = holder->Lock();
        const std::vector<std::uint8_t>& pages = holder->Firmware().ColorPages();
        std::copy_n(pages.begin() + 3 * led, 3, lit.begin());
      }
      EXPECT_EQ(lit, (std::array<std::uint8_t, 3>{kColour[0], kColour[1], kColour[2]})) << "the colour block";
      const CustomKeyColor kept = static_cast<CKeyboardProfiledata&>(*file).GetCustomLightColors(0, 170).at(kind.key);
      EXPECT_EQ((std::array<std::uint8_t, 3>{kept.red, kept.green, kept.blue}), lit) << "the profile's colour";
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(rig.main().IsKeyEditFinished()) << "the page does not take the change as written";
    EXPECT_EQ(holder->Problems(), std::vector<std::string>{});
    if (other) sim::RemoveDevice(other);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemappedKeys, testing::ValuesIn(AllCases()), CaseName);

void SetKey(sim::SimDevice& device, int h, const KeyAssignment& a) {
  auto hold = device.Lock();
  std::vector<std::uint8_t>& t = device.Firmware().KeyTable();
  t[3 * h] = a.type;
  t[3 * h + 1] = a.code1;
  t[3 * h + 2] = a.code2;
}

// A device whose key was set up elsewhere: nothing tells which hardware key
// is that key, so its tooltip says so and a change of it is not taken as
// written; once the device holds the key's own code again, a replug finds it.
TEST_F(KeyEdits, AKeySetUpElsewhereSaysItIsNotKnownUntilTheDeviceShowsIt) {
  const KeyAssignment right = Code(kKeyTypeMouseButton, 0x02, 0x00);
  for (const KeyKind& kind : kKeyKinds) {
    SCOPED_TRACE(kind.name);
    boxes.clear();
    Rig rig(kind.wired);
    const std::wstring note = DuiLib::CResourceManager::GetInstance()->GetText(L"key_not_known");
    ASSERT_FALSE(note.empty());
    rig.Plug();
    SetKey(rig.device(), kind.key, Code(kKeyTypeMedia, 0xE9, 0x00));
    rig.Find();
    CMarluneUSBDevice& page = *rig.page();
    const KeyAssignment own = KeysOf(page).at(static_cast<std::size_t>(kind.key)).defaultAssignment;
    auto tip = [&] { return std::wstring(page.GetKeyButton(kind.key)->GetUserToolText().GetData()); };
    EXPECT_NE(tip().find(note), std::wstring::npos) << platform::ToUtf8(tip());

    Assign(rig, kind.key, right);
    EXPECT_EQ(KeyBytes(rig.device(), kind.key), (std::array<std::uint8_t, 3>{kKeyTypeMedia, 0xE9, 0x00}));
    EXPECT_EQ(boxes, std::vector<std::string>{"message_text_keys_not_known"});
    EXPECT_FALSE(rig.main().IsKeyEditFinished()) << "the change is taken as written";
    EXPECT_TRUE(KeyAssignmentEquals(ProfileFile(page)->GetKeyList().at(kind.key).assignment, right))
        << "the profile lost the change";

    // Reset on the device, then plugged in again.
    SetKey(rig.device(), kind.key, own);
    rig.device().Unplug();
    rig.Find();
    rig.Attach();
    EXPECT_EQ(tip().find(note), std::wstring::npos) << platform::ToUtf8(tip());
    boxes.clear();
    Assign(rig, kind.key, right);
    EXPECT_EQ(KeyBytes(rig.device(), kind.key), Bytes(right));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(rig.main().IsKeyEditFinished());
  }
}

// A device set up elsewhere with one key given another key's code: that
// other key, still at its own code, is found by the order of the keys; the
// changed key is not, and a reset of the profile, which cannot reach it,
// says so and leaves it as it is.
TEST_F(KeyEdits, AKeyGivenAnothersCodeElsewhereLeavesThatKeyKnownAndAResetSaysWhatItCannotReach) {
  constexpr int kFirstKey = 0;  // the mouse's left button, the keyboard's Esc
  for (const KeyKind& kind : kKeyKinds) {
    SCOPED_TRACE(kind.name);
    boxes.clear();
    Rig rig(kind.wired);
    const std::wstring note = DuiLib::CResourceManager::GetInstance()->GetText(L"key_not_known");
    rig.Plug();
    const std::array<std::uint8_t, 3> first = KeyBytes(rig.device(), kFirstKey);
    SetKey(rig.device(), kind.key, Code(first[0], first[1], first[2]));
    rig.Find();
    CMarluneUSBDevice& page = *rig.page();
    auto known = [&](int key) {
      return std::wstring(page.GetKeyButton(key)->GetUserToolText().GetData()).find(note) == std::wstring::npos;
    };
    EXPECT_TRUE(known(kFirstKey));
    EXPECT_FALSE(known(kind.key));

    rig.main().SelectFeatureTab(kFeatureKeys);
    rig.Bounded([&] {
      rig.main().ResetAll();
      rig.RunCommands();
    });
    EXPECT_EQ(boxes, (std::vector<std::string>{"message_text_22", "message_text_keys_not_known"}));
    EXPECT_EQ(KeyBytes(rig.device(), kind.key), first) << "a key not known was written";
    EXPECT_EQ(KeyBytes(rig.device(), kFirstKey), first);

    // Set back on the device and plugged in again: the reset has nothing to say.
    const KeyAssignment own = KeysOf(page).at(static_cast<std::size_t>(kind.key)).defaultAssignment;
    SetKey(rig.device(), kind.key, own);
    rig.device().Unplug();
    rig.Find();
    rig.Attach();
    boxes.clear();
    rig.Bounded([&] {
      rig.main().ResetAll();
      rig.RunCommands();
    });
    EXPECT_EQ(boxes, std::vector<std::string>{"message_text_22"});
  }
}

}  // namespace
}  // namespace faults
