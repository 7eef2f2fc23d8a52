/*
 * Drives the device page without hardware, from its state after construction to its work with
 * other threads. A small skin built from a string gives the page real key and LED buttons, which
 * InitDevicePage binds by name and userdata within the key and light counts set beforehand. LED
 * colours then travel from the page's colour table to those buttons when a frame is painted. Fakes
 * stand in for the power display and the light panel and record what the page tells them. The last
 * tests cover the wait of a light thread and the order in which follow-ups run on the UI thread.
 */
#include "devices/page/MarluneUSBDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls/DeviceKeyButtonUI.h"
#include "platform/debug.h"
#include "platform/msg/window.h"
#include "platform/shell/folders.h"
#include "tests/support/page_commands.h"
#include "tests/support/temp_dir.h"

namespace {

// A container whose class text differs from the key panel's only in case.
class LookalikePanel : public DuiLib::CVerticalLayoutUI {
 public:
  LPCTSTR GetClass() const override { return L"selectPanel"; }
};

// A button whose class text differs from the key button's only in case.
class LookalikeButton : public DuiLib::CButtonUI {
 public:
  LPCTSTR GetClass() const override { return L"DeviceKeybutton"; }
};

// Makes the skin's own classes, as the main window's builder callback does.
class SkinClasses : public DuiLib::IDialogBuilderCallback {
 public:
  DuiLib::CControlUI* CreateControl(LPCTSTR cls) override {
    // The comparison is case-sensitive, so each lookalike gets its own class and is not mistaken
    // for the real one.
    const std::wstring c = cls;
    if (c == L"SelectPanel") return new CSelectPanelUI();
    if (c == L"DeviceKeyButton") return new CDeviceKeyButtonUI();
    if (c == L"LookalikePanel") return new LookalikePanel();
    if (c == L"LookalikeButton") return new LookalikeButton();
    return nullptr;
  }
};

// A small page skin: key_0..key_10 with light_0..light_14 in the key panel,
// after a lookalike panel, plus the buttons a skin might get wrong.
std::wstring PageSkin() {
  // The lookalike panel comes first and holds a genuine key button named key_5. A search that
  // entered the wrong panel would bind that one instead of the key_5 in the real panel.
  std::wstring xml =
      L"<Window>"
      L"<LookalikePanel><DeviceKeyButton name=\"key_5\"/></LookalikePanel>"
      L"<SelectPanel name=\"keys\">";
  for (int i = 0; i < 15; ++i) {
    // Buttons 11 to 14 have names that are no key but still carry a light, so there are 15 lights
    // for 11 keys.
    const std::wstring name = i < 11 ? L"key_" + std::to_wstring(i) : L"deco_" + std::to_wstring(i);
    xml += L"<DeviceKeyButton name=\"" + name + L"\" userdata=\"light_" + std::to_wstring(i) + L"\"/>";
  }
  // Each of these breaks one rule: numbers one past the last key and light, negative numbers, and
  // a wrong class with valid numbers. The last button has valid numbers in upper case and repeats
  // key 3 and light 4, so it shows that case is ignored there and that the later button wins.
  xml +=
      L"<DeviceKeyButton name=\"key_11\" userdata=\"light_15\"/>"
      L"<DeviceKeyButton name=\"key_-1\" userdata=\"light_-1\"/>"
      L"<LookalikeButton name=\"key_2\" userdata=\"light_2\"/>"
      L"<DeviceKeyButton name=\"KEY_3\" userdata=\"LIGHT_4\"/>"
      L"</SelectPanel></Window>";
  return xml;
}

// The button pointers are borrowed from the page's control tree and hold only as long as the page
// does.
struct SkinnedPage {
  CMarluneUSBDevice page;
  CSelectPanelUI* panel = nullptr;
  std::vector<CDeviceKeyButtonUI*> buttons;
  CDeviceKeyButtonUI* key11 = nullptr;
  CDeviceKeyButtonUI* negative = nullptr;
  DuiLib::CControlUI* lookalike = nullptr;
  CDeviceKeyButtonUI* upperKey3 = nullptr;

  SkinnedPage() {
    // The path must not be empty, or InitDevicePage binds nothing and sets both counts to 0. The
    // controls themselves come from the string below.
    page.SetPageXmlPath(L"XML\\DeviceXml\\test.xml");
    page.SetKeyCount(11);
    page.SetLightCount(15);
    SkinClasses classes;
    DuiLib::CDialogBuilder builder;
    // The page is passed as the parent, so the skin's top-level controls become its items: the
    // lookalike panel at 0, the key panel at 1.
    builder.Create(PageSkin().c_str(), nullptr, &classes, nullptr, &page);
    panel = static_cast<CSelectPanelUI*>(page.GetItemAt(1));
    // 15 numbered buttons and the 4 odd ones; the fixed indexes below rest on this count.
    EXPECT_EQ(panel->GetCount(), 19);
    for (int i = 0; i < 15; ++i) buttons.push_back(static_cast<CDeviceKeyButtonUI*>(panel->GetItemAt(i)));
    key11 = static_cast<CDeviceKeyButtonUI*>(panel->GetItemAt(15));
    negative = static_cast<CDeviceKeyButtonUI*>(panel->GetItemAt(16));
    lookalike = panel->GetItemAt(17);
    upperKey3 = static_cast<CDeviceKeyButtonUI*>(panel->GetItemAt(18));
  }
};

// The power display and light panel as the base drives them.
struct FakePower : IPowerPanel {
  // Keeps every call in order, so a test can check the sequence and not just the last state.
  std::vector<bool> shownLayouts;
  void ShowLayout(bool show) override { shownLayouts.push_back(show); }
  void ShowPowerReport(const BYTE*, unsigned) override {}
};

struct FakeLight : ILightPanel {
  std::vector<AudioLightSettings> shownAudio;
  // What the panel answers when asked, kept apart from shownAudio so a test can tell a value read
  // from the panel from one sent to it.
  AudioLightSettings panelAudio{};
  void SetDeviceKind(int) override {}
  void InitModeList(std::vector<DuiLib::CDuiString>, std::vector<int>, int, int) override {}
  void ShowLightSettings(LightInfo) override {}
  void SelectCustomMode(int) override {}
  int GetSelectedCustomMode() override { return -1; }
  void SetAudioLightInfo(AudioLightSettings info) override { shownAudio.push_back(info); }
  AudioLightSettings GetAudioLightInfo(bool) override { return panelAudio; }
};

class TestPage : public CMarluneUSBDevice {
 public:
  // Sets the inherited pointer directly, so a test can attach a fake without building a real light
  // panel.
  void BindLightPanel(ILightPanel* panel) { m_pLightPanel = panel; }
};

}  // namespace

TEST(MarluneUSBDevice, DefaultsAfterConstructionAndStubs) {
  CMarluneUSBDevice page;
  EXPECT_STREQ(page.GetClass(), L"MarluneUSBDevice");
  EXPECT_EQ(page.GetSelectedKey(), -1);
  EXPECT_EQ(page.GetSelectedAltKey(), -1);
  EXPECT_EQ(page.GetFeatureTab(), 1);
  EXPECT_EQ(page.IsLightOutputEnabled(), 1);
  EXPECT_EQ(page.IsLedPanelRefresh(), 1);
  EXPECT_EQ(page.GetModelIndex(), -1);
  EXPECT_EQ(page.GetKeyCount(), 0);
  EXPECT_EQ(page.GetLightCount(), 0);
  EXPECT_EQ(page.GetDeviceKind(), 0);
  EXPECT_EQ(page.GetPowerDisplay(), 0);
  EXPECT_EQ(page.GetKeyPanel(), nullptr);
  EXPECT_EQ(page.GetNotifyWindow(), nullptr);
  EXPECT_EQ(page.GetLightSettings().mode, 0);

  EXPECT_EQ(page.ApplyProfileLighting(), 0);
  EXPECT_EQ(page.LoadProfileData(), 0);
  EXPECT_EQ(page.ReservedQuery(), 0);
  EXPECT_TRUE(page.GetMacroList().empty());
  EXPECT_EQ(page.SendKeyTable(0, {}), 0);
  EXPECT_EQ(page.SendCurrentKeyTable(0), 0);
  EXPECT_EQ(page.SendCurrentAltKeyTable(0), 0);
  EXPECT_EQ(page.SendAltKeyTable(0, {}), 0);
  EXPECT_EQ(page.SendMacros({1, 2}), 0);
  EXPECT_EQ(page.SendProfileSettings(0, 0, 1, 1920, 1080), 0);
  EXPECT_TRUE(page.GetProfilePath().IsEmpty());
  EXPECT_FALSE(page.IsSyncListenerRunning(2));
  // The calls from here on have no result to check: they must simply return on a page with no
  // skin, manager or device.
  page.OnDeviceAttached();
  page.ReloadFromDevice();
  page.OnTimer1003();
  page.OnTimer1004();
  page.UpdatePowerStatus();
  page.RefreshPage();
  page.InitProfileData();
  page.OpenSyncListener(L"\\\\?\\hid#x", 2);
  page.CloseSyncListener(2);
  EXPECT_EQ(page.LightFrameBreathing(), 0);

  // The factory returns a bare pointer that the caller has to delete.
  auto created = std::unique_ptr<DuiLib::CControlUI>(CreateMarluneUSBDevice());
  EXPECT_STREQ(created->GetClass(), L"MarluneUSBDevice");
}

TEST(MarluneUSBDevice, PageWithoutXmlPathBindsNothing) {
  SkinnedPage s;
  s.page.SetPageXmlPath(L"");
  s.page.InitDevicePage();
  // The fixture had set 11 and 15, so the counts are reset here, not just left unused.
  EXPECT_EQ(s.page.GetKeyCount(), 0);
  EXPECT_EQ(s.page.GetLightCount(), 0);
  EXPECT_EQ(s.page.GetKeyPanel(), nullptr);
  EXPECT_EQ(s.page.GetKeyButton(0), nullptr);
  EXPECT_EQ(s.page.GetLedButton(0), nullptr);
}

TEST(MarluneUSBDevice, BindsKeysAndLedsFromThePageSkin) {
  SkinnedPage s;
  s.page.InitDevicePage();
  ASSERT_EQ(s.page.GetKeyPanel(), s.panel);  // the lookalike panel came first
  for (int k = 0; k < 11; ++k) {
    // Key 3 is skipped because a later button takes it over; light 4 is skipped below for the same
    // reason.
    if (k == 3) continue;
    EXPECT_EQ(s.page.GetKeyButton(k), s.buttons[k]) << k;
  }
  EXPECT_EQ(s.page.GetKeyButton(3), s.upperKey3);  // "KEY_3" replaces "key_3"
  for (int l = 0; l < 15; ++l) {
    if (l == 4) continue;
    EXPECT_EQ(s.page.GetLedButton(l), s.buttons[l]) << l;
  }
  EXPECT_EQ(s.page.GetLedButton(4), s.upperKey3);
  EXPECT_EQ(s.page.GetKeyButton(11), nullptr);
  EXPECT_EQ(s.page.GetLedButton(15), nullptr);
  EXPECT_EQ(s.page.GetLightCount(), 15);

  // Out-of-range and negative numbers and lookalike classes bind nothing.
  for (int k = 0; k < 11; ++k) {
    EXPECT_NE(s.page.GetKeyButton(k), s.key11);
    EXPECT_NE(s.page.GetKeyButton(k), s.negative);
    // The two pointers have different types, so they are compared as plain addresses.
    EXPECT_NE(static_cast<void*>(s.page.GetKeyButton(k)), static_cast<void*>(s.lookalike));
    EXPECT_NE(static_cast<void*>(s.page.GetLedButton(k)), static_cast<void*>(s.lookalike));
  }
  // Binding is what turns a button's light on, so the buttons left out still show none.
  EXPECT_FALSE(s.negative->IsLightShown());
  EXPECT_FALSE(s.key11->IsLightShown());

  // Bound LED buttons start white at full value.
  EXPECT_EQ(s.buttons[0]->GetLightColor(), 0xFFFFFFu);
  EXPECT_EQ(s.buttons[0]->GetLightValue(), 255);
  EXPECT_TRUE(s.buttons[0]->IsLightShown());
}

TEST(MarluneUSBDevice, LedColoursTintTheirButtons) {
  SkinnedPage s;
  s.page.InitDevicePage();
  s.page.SetLedColor(2, light::PackLed(0x10, 0x20, 0x30, 0x80));
  s.page.SetLedColor(-1, 0x11111111);
  s.page.SetLedColor(15, 0x11111111);
  // PackLed puts its first argument in the lowest byte and the fourth in the highest. The writes
  // to -1 and 15 are dropped, and reading there gives 0.
  EXPECT_EQ(s.page.GetLedColor(2), 0x80302010u);
  EXPECT_EQ(s.page.GetLedColor(15), 0u);
  EXPECT_EQ(s.page.GetLedColor(-1), 0u);

  // Hidden before the paint, so this button must keep the white it got when it was bound.
  s.buttons[5]->SetVisible(false);
  s.page.PaintLightFrame();
  // The button takes the bytes in another order: the second argument 0x20 on top, then the third
  // 0x30, then the first 0x10. The fourth, 0x80, becomes the light value.
  EXPECT_EQ(s.buttons[2]->GetLightColor(), 0x203010u);
  EXPECT_EQ(s.buttons[2]->GetLightValue(), 0x80);
  // LED 3 was never given a colour, so painting replaces its starting white with 0.
  EXPECT_EQ(s.buttons[3]->GetLightColor(), 0u);
  EXPECT_EQ(s.buttons[3]->GetLightValue(), 0);
  EXPECT_EQ(s.buttons[5]->GetLightColor(), 0xFFFFFFu);  // hidden: left alone

  // With output off, painting leaves the buttons as they are, so the new colour of LED 2 must not
  // show.
  s.page.SetLightOutputEnabled(0);
  s.page.SetLedColor(2, light::PackLed(1, 2, 3, 4));
  s.page.PaintLightFrame();
  EXPECT_EQ(s.buttons[2]->GetLightColor(), 0x203010u);
}

TEST(MarluneUSBDevice, SetLightCountClearsEvenWithTheSameCount) {
  CMarluneUSBDevice page;
  page.SetLightCount(5);
  page.SetLedColor(4, 0xFFFFFFFF);
  page.SetKeyLights(std::vector<LightInfo>(5, LightInfo{1, 13, 0, 0, 0, 9, 9, 9, {0, 0}, 1, 0, 0, 0}));
  // Setting the same count again must still clear. A shortcut for an unchanged count would leave
  // the old colours and key lights in place.
  page.SetLightCount(5);
  EXPECT_EQ(page.GetLedColor(4), 0u);
  const auto lights = page.Engine().KeyLights();
  ASSERT_EQ(lights.size(), 5u);
  for (const auto& l : lights) {
    EXPECT_FALSE(l.present);
    EXPECT_EQ(l.setting, light::Setting{});
  }
  // Counts are clamped, not refused: 500 comes back as light::kMaxLeds and -4 as 0.
  page.SetLightCount(500);
  EXPECT_EQ(page.GetLightCount(), light::kMaxLeds);
  page.SetKeyCount(-4);
  EXPECT_EQ(page.GetKeyCount(), 0);
}

TEST(MarluneUSBDevice, LightRecordReachesTheEngineClamped) {
  CMarluneUSBDevice page;
  page.SetLightCount(2);
  LightInfo info{};
  // Brightness 200 and speed 9 are beyond what the engine takes; it gets 13 and 4, while the
  // page's own record keeps the raw values.
  info.mode = 3;
  info.brightness = 200;
  info.speed = 9;
  info.red = 7;
  page.SetLightSettings(info);
  EXPECT_EQ(page.GetLightSettings().brightness, 200);  // the record stays as given
  EXPECT_EQ(page.LightSetting().brightness, 13);
  EXPECT_EQ(page.LightSetting().speed, 4);
  EXPECT_EQ(page.LightFrameStatic(), 2);
  // LED 1 is the last of the two, so the frame reached them both; the record's red of 7 lands in
  // the first PackLed argument.
  EXPECT_EQ(page.GetLedColor(1), light::PackLed(7, 0, 0, 255));
}

TEST(MarluneUSBDevice, SettersForIdentityPowerAndAudio) {
  TestPage page;
  DeviceIdentity id;
  id.deviceKind = 3;
  id.subKind = 1;
  page.SetDeviceInfo(id);
  EXPECT_EQ(page.GetDeviceKind(), 3);
  EXPECT_EQ(page.GetSubKind(), 1);

  page.SuspendPowerPoll(1);  // ignored while no power is shown
  EXPECT_EQ(page.IsPowerPollSuspended(), 0);
  FakePower widget;
  page.SetPowerWidget(&widget);
  page.SetPowerDisplay(1);
  page.SuspendPowerPoll(1);
  EXPECT_EQ(page.IsPowerPollSuspended(), 1);
  EXPECT_EQ(page.GetPowerWidget(), &widget);
  // Exactly two calls: false from the time the display was off, then true once it was switched on.
  EXPECT_EQ(widget.shownLayouts, (std::vector<bool>{false, true}));

  AudioLightSettings audio{};
  audio.mode = 2;
  page.SetAudioLightInfo(audio);
  // Without a panel the page answers from the settings it stored itself.
  EXPECT_EQ(page.GetAudioLightInfo().mode, 2);  // no light panel yet
  FakeLight light;
  page.BindLightPanel(&light);
  page.SetAudioLightInfo(audio);
  // Only the second set is recorded; the one made before the panel was attached is not sent to it
  // later.
  ASSERT_EQ(light.shownAudio.size(), 1u);
  EXPECT_EQ(light.shownAudio[0].mode, 2);
  light.panelAudio.mode = 5;
  // Once a panel is attached, its 5 wins over the 2 that was set through the page, with or without
  // the argument.
  EXPECT_EQ(page.GetAudioLightInfo(true).mode, 5);
  EXPECT_EQ(page.GetAudioLightInfo().mode, 5);
}

TEST(MarluneUSBDevice, FoldersUnderTheDataRoots) {
  TempDir data;
  // Points the user data root at the temporary folder; this has to happen before the page is asked
  // for its folder.
  ScopedEnv root_env("XDG_DATA_HOME", data.path());
  CMarluneUSBDevice page;
  page.SetDeviceFolderName(L"keyboard");
  const std::wstring user = page.GetUserDataFolder().str();
  const std::wstring root = data.wpath();
  // The returned path uses backslashes and ends in one. Asking for it also creates both folder
  // levels, as the next two checks show.
  EXPECT_EQ(user, root + L"\\ZELMORA\\keyboard\\");
  EXPECT_TRUE(platform::IsDirectory(root + L"/ZELMORA"));
  EXPECT_TRUE(platform::IsDirectory(root + L"/ZELMORA/keyboard"));
  // The default profile lies under the program's instance path, not under the user's data root.
  EXPECT_EQ(page.GetDefaultProfilePath().str(),
            DuiLib::CPaintManagerUI::GetInstancePath().str() + L"DefaultData\\keyboard.Json");
}

TEST(MarluneUSBDevice, FeatureTabsSelectOuterAndInnerPages) {
  struct Case {
    int kind;
    int tab;
    int outer;
    int inner;  // -1: stays where it was
  };
  // The same tab can lead to different pages by device kind: tab 4 opens outer page 3 for kinds 1
  // and 2, but outer page 0 with inner page 2 for kinds 3 and 7.
  const Case cases[] = {
      {2, 1, 0, 0}, {2, 2, 0, 1},  {2, 3, 1, -1}, {2, 4, 3, -1}, {1, 4, 3, -1}, {3, 4, 0, 2},
      {7, 4, 0, 2}, {7, 5, 2, -1}, {7, 6, 0, 1},  {7, 7, 0, 2},  {7, 8, 1, -1}, {7, 9, 0, 0},
  };
  for (const Case& c : cases) {
    // Declared before the page so that it outlives it: the controls keep a pointer to their
    // manager and still use it when they are destroyed.
    DuiLib::CPaintManagerUI manager;
    CMarluneUSBDevice page;
    page.SetDeviceKind(c.kind, 0);
    auto* outer = new DuiLib::CTabLayoutUI();
    outer->SetName(L"device_function_switch");
    auto* inner = new DuiLib::CTabLayoutUI();
    inner->SetName(L"device_key_function_switch");
    for (int i = 0; i < 3; ++i) inner->Add(new DuiLib::CControlUI());
    // The inner switch is itself outer page 0; the three plain controls added next make pages 1 to
    // 3. The containers own what is added to them.
    outer->Add(inner);
    for (int i = 0; i < 3; ++i) outer->Add(new DuiLib::CControlUI());
    page.Add(outer);
    // The manager is handed down through the children, so the tree is complete before this call.
    page.SetManager(&manager, nullptr, false);
    // Both switches start on page 2, so an inner switch that the tab leaves alone still reads 2
    // below.
    outer->SelectItem(2);
    inner->SelectItem(2);
    page.SelectFeatureTab(c.tab);
    EXPECT_EQ(page.GetFeatureTab(), c.tab);
    EXPECT_EQ(outer->GetCurSel(), c.outer) << c.kind << "/" << c.tab;
    EXPECT_EQ(inner->GetCurSel(), c.inner < 0 ? 2 : c.inner) << c.kind << "/" << c.tab;
  }
  CMarluneUSBDevice bare;
  bare.SelectFeatureTab(5);  // no switches: only stored
  EXPECT_EQ(bare.GetFeatureTab(), 5);
}

TEST(MarluneUSBDevice, NotificationsOfOwnControlsArePassedOn) {
  std::vector<std::wstring> debug;
  platform::SetDebugSink([&](const std::wstring& t) { debug.push_back(t); });
  DuiLib::CPaintManagerUI manager;
  CMarluneUSBDevice page;
  auto* own = new DuiLib::CButtonUI();
  own->SetName(L"own_button");
  page.Add(own);
  page.SetManager(&manager, nullptr, false);
  // Never added to the page, so a notification from it must produce no debug text.
  DuiLib::CButtonUI stranger;
  stranger.SetName(L"stranger");

  DuiLib::TNotifyUI msg{};
  msg.pSender = &stranger;
  page.Notify(msg);
  EXPECT_TRUE(debug.empty());
  msg.pSender = own;
  page.Notify(msg);
  // The sink refers to the local vector, so it is removed before the ASSERT below can leave the
  // test early.
  platform::SetDebugSink({});
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(debug[0], L"测试成功   、n");
}

// A light thread passes while someone takes the LED colours, waits while
// nobody does, and still ends at once when told to stop.
TEST(MarluneUSBDevice, LightPassesWaitWhileNobodyTakesTheColours) {
  CMarluneUSBDevice page;
  // A manual-reset event that starts unset; once set, it stays set for every later wait.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // False means a pass may run, true means the thread has to stop.
  EXPECT_FALSE(page.WaitForLightPasses(stop)) << "passes are wanted from the start";

  // The stopping round must come last, because the event stays set from then on.
  for (bool stopping : {false, true}) {
    page.SetLightPassesWanted(false);
    // -1 marks a wait that has not returned yet, distinct from both results.
    std::atomic<int> result{-1};
    std::thread thread([&] { result = page.WaitForLightPasses(stop) ? 1 : 0; });
    EXPECT_EQ(result.load(), -1) << "a pass ran while nobody took the colours";
    if (stopping) {
      SetEvent(stop);
    } else {
      page.SetLightPassesWanted(true);
    }
    thread.join();
    EXPECT_EQ(result.load(), stopping ? 1 : 0);
  }
  CloseHandle(stop);
}

// A follow-up that opens a modal box runs the box's loop: the follow-ups
// handed over after it wait until it has returned, never run inside it.
TEST(MarluneUSBDevice, AFollowUpInAModalLoopHoldsTheLaterOnesBack) {
  CMarluneUSBDevice page;
  std::string order;
  page.Finish(1, [&](int) {
    order += "A(";
    // What a modal loop does while the box is up: the later result has
    // reached the window by now.
    ASSERT_TRUE(page.GetCommands().WaitIdle(60000));
    // Several rounds give the second follow-up every chance to run inside the loop, which would
    // show as "A(B)".
    for (int i = 0; i < 3; ++i) platform::msg::DispatchPending();
    order += ")";
  });
  // Handed over before Settle pumps the messages, so it is already on its way when the first
  // follow-up starts its loop.
  page.Finish(2, [&](int) { order += "B"; });
  pagetest::Settle(page);
  EXPECT_EQ(order, "A()B");
}
