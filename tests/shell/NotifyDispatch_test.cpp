// The main window's notification dispatch: the name rules every handler
// shares, the caption buttons, the light-control switch, the key field that
// captures one key press and the second DPI control set.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/KeyCodeTables.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "panels/KeySetControlUI.h"
#include "platform/hook/capture.h"
#include "tests/shell/ShellFixture.h"

namespace {

using namespace DuiLib;

// A virtual window that records which notifications DuiLib's pump brings it.
class Probe : public CNotifyPump {
 public:
  void Take(TNotifyUI& msg) { seen.push_back(msg.sType.str()); }
  std::vector<std::wstring> seen;
  DUI_DECLARE_MESSAGE_MAP()
};

DUI_BEGIN_MESSAGE_MAP(Probe, CNotifyPump)
DUI_ON_MSGTYPE(L"click_wpremove", Probe::Take)
DUI_ON_MSGTYPE(L"click_wpedit", Probe::Take)
DUI_ON_MSGTYPE(L"click_wpadd", Probe::Take)
DUI_ON_MSGTYPE(L"click_wpselect", Probe::Take)
DUI_END_MESSAGE_MAP()

class Dispatch : public shelltest::MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    device = sim::PlugDevice(sim::Kind::Keyboard);
    Scan();
    Advance(600);
    page = dynamic_cast<CMarluneKeyboardDevice*>(main->GetCurrentDevice());
    ASSERT_NE(page, nullptr);
    panel = dynamic_cast<CKeySetControlUI*>(Find(L"KeySetControlItem"));
    ASSERT_NE(panel, nullptr);
  }
  CControlUI* Find(const wchar_t* name) { return main->GetPaintManager().FindSubControlByName(page, name); }
  // A notification from a control of that name that is not in the skin.
  void NotifyAs(const wchar_t* name, const wchar_t* type) {
    CButtonUI sender;
    sender.SetName(name);
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = &sender;
    main->Notify(msg);
  }
  void Notify(CControlUI* sender, const wchar_t* type) {
    ASSERT_NE(sender, nullptr);
    main->GetPaintManager().SendNotify(sender, type);
    Pump();
  }
  // Key k selected on the key tab, with the keyboard-key function chosen.
  void EditKey(int k) {
    main->SelectFeatureTab(2);
    main->OnDeviceKeyClick(k);
    ASSERT_EQ(page->GetSelectedKey(), k);
    auto* functions = static_cast<CComboUI*>(Find(L"keyset_function_combo"));
    ASSERT_NE(functions, nullptr);
    functions->SelectItem(panel->FindFunctionItem(CKeySetControlUI::kFunctionKeyboard));
  }
  bool Key(DWORD vk, bool down, bool extended = false) {
    platform::hook::KeyEvent e;
    e.message = down ? WM_KEYDOWN : WM_KEYUP;
    e.vk = vk;
    const int row = FindKeyRowByVirtualKey(static_cast<std::uint16_t>(vk));
    if (row >= 0 && row < kKeyScanCodeTableCount) e.scan = KeyScanCodeTable[row].scanCode;
    e.extended = extended;
    e.down = down;
    return platform::hook::FeedKey(e);
  }
  KeyAssignment KeyOf(int k) { return page->GetKeyTable()[static_cast<std::size_t>(k)].assignment; }

  std::shared_ptr<sim::SimDevice> device;
  CMarluneKeyboardDevice* page = nullptr;
  CKeySetControlUI* panel = nullptr;
};

TEST_F(Dispatch, NumberedNamesSplitAtTheirLastUnderscoreWhateverTheirCase) {
  main->SelectFeatureTab(2);
  NotifyAs(L"KEY_12", L"click");
  EXPECT_EQ(page->GetSelectedKey(), 12);
  NotifyAs(L"key_x_5", L"click");  // the prefix "key_x_" has no entry
  NotifyAs(L"key5", L"click");     // no underscore: no number
  EXPECT_EQ(page->GetSelectedKey(), 12);

  // "key_butt_keysave" splits into "key_butt_" and 0, which leads nowhere,
  // and still finds its own entry: the commit leaves the key panel's buttons on.
  main->SetKeyEditState(false, true);
  ASSERT_FALSE(Find(L"key_butt_keysave")->IsEnabled());
  NotifyAs(L"Key_Butt_KeySave", L"click");
  EXPECT_TRUE(Find(L"key_butt_keysave")->IsEnabled());
  EXPECT_FALSE(main->IsKeyEditFinished());
}

TEST_F(Dispatch, TwoEditingNotificationsOfTheListsNeverReachDuiLibsPump) {
  Probe probe;
  main->AddVirtualWnd(L"probe", &probe);
  CButtonUI row;
  for (const wchar_t* type : {L"click_wpremove", L"click_wpedit", L"click_wpadd", L"click_wpselect"}) {
    TNotifyUI msg;
    msg.sType = type;
    msg.sVirtualWnd = L"probe";
    msg.pSender = &row;
    main->Notify(msg);
  }
  EXPECT_EQ(probe.seen, (std::vector<std::wstring>{L"click_wpadd", L"click_wpselect"}));
  main->RemoveVirtualWnd(L"probe");
}

// The window manager's close (Alt+F4, a taskbar's "Close window") does what
// the close button does.
TEST_F(Dispatch, TheCloseButtonAndTheWindowManagersCloseHideTheWindowAndPauseThePowerPolls) {
  CControlUI* close = main->GetPaintManager().FindControl(L"closebtn");
  ASSERT_NE(close, nullptr);
  for (const bool button : {true, false}) {
    SCOPED_TRACE(button ? "the close button" : "the window manager");
    main->ShowWindow(true);
    for (const auto* pages : {&main->KeyboardPages(), &main->MousePages()}) {
      for (CMarluneUSBDevice* p : *pages) p->SuspendPowerPoll(0);
    }
    if (button) Notify(close, L"click");
    else ::SendMessageW(main->GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(::IsWindow(main->GetHWND())) << "the window was closed";
    EXPECT_FALSE(::IsWindowVisible(main->GetHWND()));
    EXPECT_FALSE(platform::msg::QuitPosted());
    // Pages that show a power level stop reading it.
    for (const auto* pages : {&main->KeyboardPages(), &main->MousePages()}) {
      for (CMarluneUSBDevice* p : *pages) EXPECT_EQ(p->IsPowerPollSuspended(), p->GetPowerDisplay() ? 1 : 0);
    }
  }
}

TEST_F(Dispatch, TheLightControlSwitchTogglesTheFlagTheLabelAndThePages) {
  CControlUI* status = main->GetPaintManager().FindControl(L"control_light_status");
  ASSERT_NE(status, nullptr);
  ASSERT_EQ(main->GetLightControlFlag(), 1);
  Notify(status, L"click");
  EXPECT_EQ(main->GetLightControlFlag(), 0);
  EXPECT_EQ(status->GetText().str(), L"不控制灯光");
  EXPECT_EQ(page->IsLightOutputEnabled(), 0);
  Notify(status, L"click");
  EXPECT_EQ(main->GetLightControlFlag(), 1);
  EXPECT_EQ(status->GetText().str(), L"控制灯光");
  EXPECT_EQ(page->IsLightOutputEnabled(), 1);
}

TEST_F(Dispatch, TheKeyFieldCapturesWhileItHasTheFocusAndCommitsEveryEvent) {
  EditKey(12);
  CControlUI* field = Find(L"keyset_keyboard_text_edit");
  Notify(field, L"setfocus");
  ASSERT_TRUE(main->IsHookInstalled());

  const KeyAssignment a{0, 0x20, 0x00, 0x04, 0};
  EXPECT_TRUE(Key('A', true));
  EXPECT_TRUE(KeyAssignmentEquals(KeyOf(12), a));
  EXPECT_FALSE(panel->GetKeyNameText().IsEmpty());
  // The release commits again.
  page->SetSelectedKeyAssignment(KeyAssignPair{KeyAssignment{0, 0x20, 0x00, 0x05, 0}, {}});
  Key('A', false);
  EXPECT_TRUE(KeyAssignmentEquals(KeyOf(12), a));

  // Right Alt chooses the Alt option, stored with the left-side bit, and no key name.
  Key(VK_RMENU, true, true);
  EXPECT_EQ(panel->GetModifierCheck(), 3);
  EXPECT_TRUE(panel->GetKeyNameText().IsEmpty());
  EXPECT_TRUE(KeyAssignmentEquals(KeyOf(12), (KeyAssignment{0, 0x20, 0x04, 0x00, 0})));
  // A plain key then keeps the chosen modifier.
  Key('B', true);
  EXPECT_TRUE(KeyAssignmentEquals(KeyOf(12), (KeyAssignment{0, 0x20, 0x04, 0x05, 0})));

  Notify(field, L"killfocus");
  EXPECT_FALSE(main->IsHookInstalled());
  EXPECT_FALSE(Key('C', true));
  EXPECT_TRUE(KeyAssignmentEquals(KeyOf(12), (KeyAssignment{0, 0x20, 0x04, 0x05, 0})));
}

TEST_F(Dispatch, AModifierOptionIsExclusiveAndCommitsAtOnce) {
  EditKey(7);
  auto press = [&](const wchar_t* name) {
    CControlUI* option = Find(name);
    ASSERT_NE(option, nullptr);
    option->Activate();
    Pump();
  };
  press(L"key_ComBox_check_1");  // Ctrl
  EXPECT_EQ(panel->GetModifierCheck(), 1);
  EXPECT_EQ(KeyOf(7).code1, 0x01);
  press(L"key_ComBox_check_2");  // Shift instead
  EXPECT_EQ(panel->GetModifierCheck(), 2);
  EXPECT_EQ(KeyOf(7).code1, 0x02);
  // Clicking the chosen option again keeps it chosen.
  press(L"key_ComBox_check_2");
  EXPECT_EQ(panel->GetModifierCheck(), 2);
}

TEST_F(Dispatch, AChoiceInAKeyPanelListCommitsOnlyForThePanelsOwnLists) {
  EditKey(3);
  auto* media = static_cast<CComboUI*>(Find(L"keyset_media_combo"));
  ASSERT_NE(media, nullptr);
  auto* functions = static_cast<CComboUI*>(Find(L"keyset_function_combo"));
  functions->SelectItem(panel->FindFunctionItem(CKeySetControlUI::kFunctionMedia));
  media->SelectItem(2, false, false);
  const KeyAssignment before = KeyOf(3);
  // The same list under another name is not the key panel's.
  NotifyAs(L"other_media_combo", L"itemselect");
  EXPECT_TRUE(KeyAssignmentEquals(KeyOf(3), before));
  Notify(media, L"itemselect");
  EXPECT_TRUE(KeyAssignmentEquals(KeyOf(3), MediaKeyTable[2])) << "the choice was not taken";
}

TEST_F(Dispatch, TheSecondDpiFieldKeepsItsValueBetween200And6500) {
  auto* root = static_cast<CContainerUI*>(main->GetPaintManager().GetRoot());
  auto* edit = new CEditUI;
  edit->SetName(L"drumo_DPI_edit_1");
  auto* slider = new CSliderUI;
  slider->SetName(L"drumo_DPI_slider_1");
  slider->SetMaxValue(10000);
  root->Add(edit);
  root->Add(slider);
  const struct {
    const wchar_t* typed;
    const wchar_t* shown;
  } cases[] = {{L"100", L"200"}, {L"9000", L"6500"}, {L"abc", L"200"}, {L"1600", L"1600"}};
  for (const auto& c : cases) {
    edit->SetText(c.typed);
    Notify(edit, L"killfocus");
    EXPECT_EQ(edit->GetText().str(), c.shown) << platform::ToUtf8(c.typed);
    EXPECT_EQ(std::to_wstring(slider->GetValue()), c.shown);
  }
  slider->SetValue(4200);
  Notify(slider, L"movevaluechanged");
  EXPECT_EQ(edit->GetText().str(), L"4200");
}

// The control-panel shortcut with the desktop's settings programs stood in
// by scripts that note how they were started.
TEST_F(Dispatch, TheControlPanelShortcutOpensTheDesktopsOwnKeyboardAndMouseSettings) {
  namespace fs = std::filesystem;
  const fs::path bin = dir.file("bin"), log = dir.file("started.log");
  fs::create_directories(bin);
  for (const char* program : {"xfce4-keyboard-settings", "xfce4-mouse-settings"}) {
    const fs::path script = bin / program;
    std::ofstream(script) << "#!/bin/sh\necho \"$0 $*\" >> '" << log.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
  ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  NotifyAs(L"windowdeviceset_2", L"click");  // no such page
  NotifyAs(L"windowdeviceset_0", L"click");
  NotifyAs(L"windowdeviceset_1", L"click");
  auto lines = [&] {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (lines().size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(lines(), (std::vector<std::string>{(bin / "xfce4-keyboard-settings").string() + " ",
                                               (bin / "xfce4-mouse-settings").string() + " "}));
}

using NoDevice = shelltest::MainWindow;

TEST_F(NoDevice, StoppingARecordingAlwaysRemovesTheHookAndGivesBackTheDeviceList) {
  auto click = [&](const wchar_t* name) {
    CButtonUI sender;
    sender.SetName(name);
    TNotifyUI msg;
    msg.sType = L"click";
    msg.pSender = &sender;
    main->Notify(msg);
  };
  CControlUI* list = main->GetPaintManager().FindControl(L"device_select_layout");
  ASSERT_NE(list, nullptr);
  // Without a device there is no macro to record into: nothing starts.
  click(L"macro_btn_starredio");
  EXPECT_FALSE(main->IsHookInstalled());
  EXPECT_TRUE(list->IsEnabled());
  // A recording whose device went away.
  main->SetRecordingHook(kHookRecord, true, true, true);
  ASSERT_TRUE(main->IsHookInstalled());
  EXPECT_FALSE(list->IsEnabled());
  click(L"macro_btn_stopredio");
  EXPECT_FALSE(main->IsHookInstalled());
  EXPECT_FALSE(platform::hook::HasKeyCapture());
  EXPECT_TRUE(list->IsEnabled());
}

// The no-device hint's OK hides the window where a tray can bring it back
// (the hint stays for when it does); with none, only the hint closes.
class NoDeviceHint : public shelltest::MainWindow, public testing::WithParamInterface<bool> {
 protected:
  NoDeviceHint() { options.assumeTray = GetParam(); }
};

TEST_P(NoDeviceHint, ItsOkHidesTheWindowOnlyWhereATrayShowsTheIcon) {
  const bool tray = GetParam();
  Scan();  // a first pass that finds nothing
  ASSERT_TRUE(HintShown());
  CButtonUI ok;
  ok.SetName(L"nodevice_ok_btn");
  TNotifyUI msg;
  msg.sType = L"click";
  msg.pSender = &ok;
  main->Notify(msg);
  Pump();
  EXPECT_TRUE(::IsWindow(main->GetHWND())) << "the window was closed";
  EXPECT_EQ(HintShown(), tray);
}

INSTANTIATE_TEST_SUITE_P(Tray, NoDeviceHint, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? "WithATray" : "WithoutATray";
});

}  // namespace
