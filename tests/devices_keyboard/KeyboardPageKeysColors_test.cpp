// The keyboard page's key tooltips and marks, and custom light effect 20's
// per-key colours against the simulated keyboard.
#include <gtest/gtest.h>

#include <future>

#include "../support/keyboard_page.h"
#include "../support/page_commands.h"
#include "core/JsonFileHelper.h"

namespace {

using kbdtest::KeyboardPage;

KeyAssignment Code(std::uint8_t type, std::uint8_t code1, std::uint8_t code2) {
  KeyAssignment a;
  a.type = type;
  a.code1 = code1;
  a.code2 = code2;
  return a;
}

void Assign(CMarluneKeyboardDevice* page, int key, const KeyAssignment& a) {
  std::vector<KeyAssignPair> table = page->GetKeyTable();
  table[static_cast<std::size_t>(key)].assignment = a;
  page->ReplaceKeyTable(table);
}

std::vector<std::uint8_t> ColorPage(sim::SimDevice& device, int slot, int bytes) {
  auto hold = device.Lock();
  const auto& pages = device.Firmware().ColorPages();
  return std::vector<std::uint8_t>(pages.begin() + slot * 512, pages.begin() + slot * 512 + bytes);
}

// The addresses the 0x0B writes started at.
std::vector<int> ColorWriteAddresses(const sim::SimDevice& device) {
  std::vector<int> out;
  for (const sim::LogEntry& e : device.Log())
    if (e.type == sim::LogEntry::kOut && e.bytes.size() == 64 && e.bytes[3] == 0x0B)
      out.push_back(e.bytes[5] | e.bytes[6] << 8);
  return out;
}

}  // namespace

TEST(KeyboardPageCaptions, TooltipsNameWhatEachKeyDoes) {
  KeyboardPage rig;
  rig.page->LoadProfileData();
  Assign(rig.page, 64, Code(0x20, 0x01, 0x04));  // A -> LCtrl+A
  Assign(rig.page, 65, Code(0x20, 0x03, 0x04));  // S -> LCtrl+LShift+A, read as the key alone
  Assign(rig.page, 66, Code(0x20, 0x10, 0x12));  // D -> a named combination
  Assign(rig.page, 67, Code(0x20, 0x00, 0x00));  // F -> nothing
  Assign(rig.page, 68, Code(0x80, 0x00, 0x00));  // G -> a type without a name
  rig.page->LabelKeys();
  struct Case {
    int key;
    const wchar_t* title;
    const wchar_t* text;
    int setHidden;
  };
  const Case cases[] = {
      {64, L"A", L"A \u2192 Left Ctrl+A", 0},   {65, L"S", L"S \u2192 A", 0},
      {66, L"D", L"D \u2192 Open (Ctrl+O)", 0}, {67, L"F", L"F \u2192 Disabled", 0},
      {68, L"G", L"G \u2192 \u5173\u95ed", 0},  {69, L"H", L"H \u2192 H", 1},  // its own default code: no changed mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    CDeviceKeyButtonUI* button = rig.page->GetKeyButton(c.key);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetUserToolTitle(), c.title);
    EXPECT_EQ(button->GetUserToolText(), c.text);
    EXPECT_EQ(button->GetKeySetImageHidden(), c.setHidden);
  }
}

TEST(KeyboardPageCaptions, AMacroKeyPastTheMacroListKeepsItsTooltip) {
  KeyboardPage rig;
  rig.WriteUserFile("macro.config", R"({"MacroInfo": [{"Guid": "m0", "MacroName": "Reload"}]})");
  rig.page->LoadProfileData();
  rig.page->InitProfileData();
  Assign(rig.page, 64, Code(0x70, 0, 0));
  rig.page->LabelKeys();
  CDeviceKeyButtonUI* a = rig.page->GetKeyButton(64);
  EXPECT_EQ(a->GetUserToolText(), L"A \u2192 Reload");
  Assign(rig.page, 64, Code(0x70, 3, 0));
  rig.page->LabelKeys();
  EXPECT_EQ(a->GetUserToolText(), L"A \u2192 Reload");
}

TEST(KeyboardPageMarks, OneKeyIsOutlinedAndASecondClickAtItsDefaultRemovesIt) {
  KeyboardPage rig;
  rig.page->LoadProfileData();
  Assign(rig.page, 65, Code(0x20, 0x00, 0x05));
  CDeviceKeyButtonUI* a = rig.page->GetKeyButton(64);
  CDeviceKeyButtonUI* s = rig.page->GetKeyButton(65);
  rig.page->SelectKey(64);
  EXPECT_EQ(a->GetKeyUnsetImageHidden(), 0);
  EXPECT_EQ(a->GetCustomAssigned(), 1);
  EXPECT_EQ(rig.Panel(L"KeySetControlItem")->calls.back(), L"SetKeyAssignment");
  rig.page->SelectKey(64);
  EXPECT_EQ(a->GetKeyUnsetImageHidden(), 1);
  EXPECT_EQ(a->GetCustomAssigned(), 0);
  // One key is outlined at a time: a changed key loses its outline when the
  // selection moves on and keeps the key-set mark its label gives it.
  rig.page->LabelKeys();
  rig.page->SelectKey(65);
  EXPECT_EQ(s->GetKeyUnsetImageHidden(), 0);
  rig.page->SelectKey(64);
  EXPECT_EQ(s->GetKeyUnsetImageHidden(), 1);
  EXPECT_EQ(s->GetCustomAssigned(), 0);
  EXPECT_EQ(s->GetKeySetImageHidden(), 0);
  EXPECT_EQ(a->GetKeyUnsetImageHidden(), 0);
  EXPECT_EQ(a->GetCustomAssigned(), 1);
  int outlined = 0;
  for (int i = 0; i < 170; ++i) {
    if (CDeviceKeyButtonUI* b = rig.page->GetKeyButton(i)) outlined += b->GetKeyUnsetImageHidden() == 0;
  }
  EXPECT_EQ(outlined, 1);

  rig.page->MarkChangedKeys();
  EXPECT_EQ(s->GetKeySetImageHidden(), 0);
  EXPECT_EQ(a->GetKeySetImageHidden(), 1);
  EXPECT_EQ(s->GetCustomAssigned(), 0);
  rig.page->ClearKeyHighlights();
  EXPECT_EQ(s->GetKeySetImageHidden(), 1);
  EXPECT_EQ(s->GetKeyUnsetImageHidden(), 1);

  // The alternate layer is empty: selecting in it only shows the key panel.
  rig.page->SelectAltKey(3);
  EXPECT_EQ(rig.Panel(L"KeySetControlItem")->calls.back(), L"ShowPanel 1");
}

TEST(KeyboardPageColors, FillingSlotTwoWritesAtItsAddress) {
  KeyboardPage rig;
  rig.Plug(false);
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  LightInfo custom = rig.page->GetLightSettings();
  custom.mode = 20;
  custom.red = 0x40;
  rig.page->SetLightSettings(custom);
  rig.Panel(L"LightControlItem")->selectedCustomMode = 2;
  rig.page->SetCustomLightSlot(2);
  rig.device->ClearLog();
  rig.page->FillCustomColors(false);
  pagetest::Settle(*rig.page);
  std::vector<int> addresses = ColorWriteAddresses(*rig.device);
  ASSERT_FALSE(addresses.empty());
  EXPECT_EQ(addresses.front(), 1024);
  EXPECT_EQ(ColorPage(*rig.device, 2, 126 * 3), std::vector<std::uint8_t>(126 * 3, 0));
  EXPECT_EQ(ColorPage(*rig.device, 0, 3), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF}));  // slot 0 untouched

  rig.device->ClearLog();
  rig.page->SetCustomKeyColor(64);
  pagetest::Settle(*rig.page);
  EXPECT_EQ(ColorPage(*rig.device, 2, 64 * 3 + 3)[64 * 3], 0x40);
  // The profile keeps the slot's colours.
  const auto stored = rig.page->ProfileData().GetCustomLightColors(2, 170);
  EXPECT_EQ(stored[64].red, 0x40);
  EXPECT_EQ(stored[65].red, 0);

  // Another effect ignores key clicks.
  custom.mode = 5;
  rig.page->SetLightSettings(custom);
  rig.device->ClearLog();
  rig.page->SetCustomKeyColor(65);
  pagetest::Settle(*rig.page);
  EXPECT_TRUE(ColorWriteAddresses(*rig.device).empty());
}

// The stored "Alpha" scales what the keyboard gets; the preview shows the
// colour at that level.
TEST(KeyboardPageColors, ScaledColoursGoOutAtTheirAlpha) {
  KeyboardPage rig;
  rig.Plug(false);
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  // The light thread's frames would paint over the preview checked below.
  rig.page->StopLightThread();
  std::vector<CustomKeyColor> colors = rig.page->ProfileData().GetCustomLightColors(0, 170);
  ASSERT_GT(colors.size(), 66u);
  colors[64] = {200, 100, 50, 128};
  colors[65] = {200, 100, 50, 0};
  rig.page->ProfileData().SetCustomLightColors(colors, 0);
  rig.device->ClearLog();
  rig.page->SendScaledKeyColors();
  pagetest::Settle(*rig.page);
  ASSERT_FALSE(ColorWriteAddresses(*rig.device).empty());
  const std::vector<std::uint8_t> page = ColorPage(*rig.device, 0, 66 * 3);
  auto at = [&](int key) { return std::vector<int>{page[key * 3], page[key * 3 + 1], page[key * 3 + 2]}; };
  EXPECT_EQ(at(64), (std::vector<int>{100, 50, 25}));  // Alpha 128: half of each
  EXPECT_EQ(at(65), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(rig.page->GetLedColor(64), light::PackLed(200, 100, 50, 128));
  rig.ExpectSessionsClosed();
}

// Restoring the defaults replaces the user's keys, light and options with
// the default profile's, in the page and in the profile's file.
TEST(KeyboardPageDefaults, RestoringTheDefaultsGivesTheDefaultProfileBack) {
  KeyboardPage rig;
  rig.Plug(false);
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  const std::vector<KeyAssignPair> before = rig.page->GetKeyTable();
  std::vector<KeyAssignPair> keys = before;
  keys[5].assignment = {0, 0x20, 0x00, 0x1D, 0};
  rig.page->ReplaceKeyTable(keys);
  LightInfo light = rig.page->GetLightSettings();
  light.mode = 9;
  light.red = 0x12;
  rig.page->SetLightSettings(light);
  rig.page->ProfileData().SetLightInfo(light);
  KeyboardSystemSettings options = rig.page->GetKeyOptions();
  options.winFlag = 1;
  rig.page->SetKeyOptions(options);
  rig.page->SaveProfileData();

  rig.page->RestoreDefaultProfile();
  const std::vector<KeyAssignPair> restored = rig.page->GetKeyTable();
  ASSERT_EQ(restored.size(), before.size());
  EXPECT_TRUE(KeyAssignmentEquals(restored[5].assignment, restored[5].defaultAssignment));
  CJsonFileHelper json;
  const Json::Value defaults = json.LoadJsonFile(rig.page->GetDefaultProfilePath().GetData())["Device"][0];
  ASSERT_TRUE(defaults.isObject());
  EXPECT_EQ(rig.page->GetLightSettings().mode, defaults["LightInfo"]["SelectItem"].asInt());
  EXPECT_EQ(rig.page->GetLightSettings().red, defaults["LightInfo"]["Red"].asInt());
  EXPECT_EQ(rig.page->GetKeyOptions().winFlag, defaults["SystemStages"]["WinFlag"].asInt());
  const Json::Value saved = json.LoadJsonFile(rig.page->GetProfilePath().GetData())["Device"][0];
  EXPECT_EQ(saved["LightInfo"]["SelectItem"], defaults["LightInfo"]["SelectItem"]);
  EXPECT_EQ(saved["SystemStages"]["WinFlag"], defaults["SystemStages"]["WinFlag"]);
  EXPECT_EQ(saved["KeyList"][5], defaults["KeyList"][5]);
}

TEST(KeyboardPageColors, AKeyWithoutAnLedIsNeitherReadNorWritten) {
  KeyboardPage rig;
  rig.Plug(false);
  {
    auto hold = rig.device->Lock();
    rig.device->Firmware().KeyLedTable()[64] = 255;  // A has no LED
    rig.device->Firmware().ColorPages()[64 * 3] = 0x11;
    rig.device->Firmware().ColorPages()[65 * 3] = 0x22;
  }
  rig.page->ReadDeviceConfig();
  pagetest::Settle(*rig.page);
  rig.page->LoadProfileData();
  LightInfo custom = rig.page->GetLightSettings();
  custom.mode = 20;
  rig.page->SetLightSettings(custom);
  rig.page->SetCustomLightSlot(0);
  rig.page->Engine().Leds().Set(64, light::PackLed(0x77, 0, 0, 255));
  rig.page->ReadCustomColors();
  pagetest::Settle(*rig.page);
  EXPECT_EQ(light::LedRed(rig.page->Engine().Leds().Get(64)), 0x77);  // stays as shown, not the block's 0x11
  EXPECT_EQ(light::LedRed(rig.page->Engine().Leds().Get(65)), 0x22);
  custom.red = 0x40;
  rig.page->SetLightSettings(custom);
  rig.page->FillCustomColors(true);
  pagetest::Settle(*rig.page);
  const auto written = ColorPage(*rig.device, 0, 66 * 3);
  EXPECT_EQ(written[64 * 3], 0x11);  // no key lights LED 64: it keeps the keyboard's
  EXPECT_EQ(written[65 * 3], 0x40);
  EXPECT_EQ(written[63 * 3], 0x40);
}

TEST(KeyboardPageColors, AFailedReadKeepsTheProfilesColours) {
  KeyboardPage rig;
  rig.Plug(false);
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  rig.page->StopLightThread();
  LightInfo custom = rig.page->GetLightSettings();
  custom.mode = 20;
  rig.page->SetLightSettings(custom);
  rig.page->SetCustomLightSlot(0);
  sim::Fault fault;
  fault.type = sim::Fault::kStatus;
  fault.command = 0x0A;
  rig.device->AddFault(fault);
  rig.page->ReadCustomColors();
  pagetest::Settle(*rig.page);
  EXPECT_EQ(rig.page->Engine().Leds().Get(10) & 0xFFFFFF, 0xFFFFFFu);  // white, as the profile has it
  EXPECT_EQ(rig.page->ProfileData().GetCustomLightColors(0, 170)[10].green, 0xFF);
}

// S set up elsewhere to another function: its hardware key is not known, but
// the order of the keys around it tells its LED, so the colour painted on it
// reaches the keyboard instead of a black LED.
TEST(KeyboardPageColors, AKeySetUpElsewhereGetsItsColourOnTheKeyboard) {
  constexpr int kS = 65;
  KeyboardPage rig;
  rig.Plug(false);
  {
    auto hold = rig.device->Lock();
    std::vector<std::uint8_t>& keys = rig.device->Firmware().KeyTable();
    keys[kS * 3] = kKeyTypeMedia;
    keys[kS * 3 + 1] = 0xE9;
    keys[kS * 3 + 2] = 0x00;
  }
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  LightInfo custom = rig.page->GetLightSettings();
  custom.mode = 20;
  custom.red = 0x12;
  custom.green = 0xC0;
  custom.blue = 0x34;
  rig.page->SetLightSettings(custom);
  rig.Panel(L"LightControlItem")->selectedCustomMode = 0;
  rig.page->SetCustomLightSlot(0);
  rig.page->SetCustomKeyColor(kS);
  pagetest::Settle(*rig.page);
  const std::vector<std::uint8_t> block = ColorPage(*rig.device, 0, 126 * 3);
  EXPECT_EQ((std::vector<std::uint8_t>(block.begin() + kS * 3, block.begin() + kS * 3 + 3)),
            (std::vector<std::uint8_t>{0x12, 0xC0, 0x34}));
  // Its key table entry stays as it was set up: the key itself is not known.
  auto hold = rig.device->Lock();
  EXPECT_EQ(rig.device->Firmware().KeyTable()[kS * 3], kKeyTypeMedia);
}
