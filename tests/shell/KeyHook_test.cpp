// The hook switch puts the key capture on and off; the hook messages reach
// the key field and the current keyboard or mouse page's macro editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KeyCodeTables.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "panels/KeySetControlUI.h"
#include "platform/hook/capture.h"
#include "tests/shell/ShellFixture.h"

namespace {

class KeyHook : public shelltest::MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    auto note = [this](const char* name) {
      return [this, name](CMarluneUSBDevice* page, WPARAM w, LPARAM l) { calls.push_back(Call{name, page, w}); };
    };
    HookMessageReceivers r;
    r.kbMacro = note("kbMacro");
    r.kbMacroPrevious = note("kbMacroPrevious");
    r.kbMacroLater = note("kbMacroLater");
    r.kbMacroSingle = note("kbMacroSingle");
    r.msMacro = note("msMacro");
    r.msMacroPrevious = note("msMacroPrevious");
    r.msMacroLater = note("msMacroLater");
    r.msMacroSingle = note("msMacroSingle");
    main->SetHookReceivers(r);
  }
  // A key event as the window host feeds it; true when it was swallowed.
  bool Key(DWORD vk, bool down) {
    platform::hook::KeyEvent e;
    e.message = down ? WM_KEYDOWN : WM_KEYUP;
    e.vk = vk;
    const int row = FindKeyRowByVirtualKey(static_cast<std::uint16_t>(vk));
    if (row >= 0 && row < kKeyScanCodeTableCount) e.scan = KeyScanCodeTable[row].scanCode;
    e.down = down;
    return platform::hook::FeedKey(e);
  }
  LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return ::SendMessageW(main->GetHWND(), message, w, l); }

  struct Call {
    std::string what;
    CMarluneUSBDevice* page;
    WPARAM wParam;
  };
  std::vector<Call> calls;
};

TEST_F(KeyHook, TheSwitchCapturesKeysForTheKeyFieldUntilItIsOff) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  Advance(600);
  auto* page = dynamic_cast<CMarluneKeyboardDevice*>(Page(kModelKeyboard));
  ASSERT_NE(page, nullptr);
  main->SelectFeatureTab(2);
  main->OnDeviceKeyClick(12);
  ASSERT_EQ(page->GetSelectedKey(), 12);
  // The key field belongs to the keyboard-key function.
  auto* panel =
      dynamic_cast<CKeySetControlUI*>(main->GetPaintManager().FindSubControlByName(page, L"KeySetControlItem"));
  ASSERT_NE(panel, nullptr);
  auto* functions =
      static_cast<DuiLib::CComboUI*>(main->GetPaintManager().FindSubControlByName(page, L"keyset_function_combo"));
  ASSERT_NE(functions, nullptr);
  functions->SelectItem(panel->FindFunctionItem(CKeySetControlUI::kFunctionKeyboard));
  auto keyOf12 = [&] { return page->GetKeyTable()[12].assignment; };
  const KeyAssignment a{0, 0x20, 0x00, 0x04, 0};

  Send(kMsgHookSwitch, 1);
  EXPECT_TRUE(main->IsHookInstalled());
  EXPECT_TRUE(platform::hook::HasKeyCapture());
  EXPECT_TRUE(Key('A', true));  // swallowed: no window types it
  EXPECT_TRUE(KeyAssignmentEquals(keyOf12(), a));
  EXPECT_FALSE(Key(VK_CAPITAL, true));  // reported, and still toggles
  EXPECT_TRUE(Key('A', false));
  EXPECT_TRUE(KeyAssignmentEquals(keyOf12(), a));

  Send(kMsgHookSwitch, 7);  // neither on nor off
  EXPECT_TRUE(main->IsHookInstalled());
  Send(kMsgHookSwitch, 0);
  EXPECT_FALSE(main->IsHookInstalled());
  EXPECT_FALSE(platform::hook::HasKeyCapture());
  EXPECT_FALSE(platform::hook::HasMouseCapture());
  EXPECT_FALSE(Key('B', true));
  EXPECT_TRUE(KeyAssignmentEquals(keyOf12(), a));
  EXPECT_TRUE(calls.empty());
}

TEST_F(KeyHook, MacroMessagesReachTheMacroEditorOfAKeyboardOrMouse) {
  const ShellRegisteredMessages& m = ShellMessages();
  const struct {
    UINT message;
    const char* receiver;
    int mode;  // the recording mode whose hook sends it
  } routes[] = {{m.hookKeyKbMacro, "kbMacro", 4},
                {m.hookKeyKbMacroPrevious, "kbMacroPrevious", 8},
                {m.hookKeyKbMacroLater, "kbMacroLater", 16},
                {m.hookKeyKbMacroSingle, "kbMacroSingle", 32},
                {m.hookKeyMsMacro, "msMacro", 4},
                {m.hookKeyMsMacroPrevious, "msMacroPrevious", 8},
                {m.hookKeyMsMacroLater, "msMacroLater", 16},
                {m.hookKeyMsMacroSingle, "msMacroSingle", 32}};
  // No current device, then a mouse pad: the messages end at the window.
  for (const auto& r : routes) {
    main->InstallKeyHook(r.mode);
    Send(r.message, WM_KEYDOWN);
  }
  auto pad = sim::PlugDevice(sim::Kind::MousePad);
  Scan();
  for (const auto& r : routes) {
    main->InstallKeyHook(r.mode);
    Send(r.message, WM_KEYDOWN);
  }
  Send(m.hookKeyHitKey, WM_KEYDOWN);
  EXPECT_TRUE(calls.empty());

  auto mouse = sim::PlugDevice(sim::Kind::Mouse);
  Scan();
  main->SelectDeviceTab(kModelMouse, true, true);
  // Without the hook that sends them, or in another mode, they are dropped.
  main->RemoveKeyHook();
  for (const auto& r : routes) Send(r.message, WM_LBUTTONDOWN);
  main->InstallKeyHook(1);
  for (const auto& r : routes) Send(r.message, WM_LBUTTONDOWN);
  EXPECT_TRUE(calls.empty());
  for (const auto& r : routes) {
    main->InstallKeyHook(r.mode);
    Send(r.message, WM_LBUTTONDOWN);
  }
  ASSERT_EQ(calls.size(), std::size(routes));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].what, routes[i].receiver);
    EXPECT_EQ(calls[i].page, Page(kModelMouse));
    EXPECT_EQ(calls[i].wParam, static_cast<WPARAM>(WM_LBUTTONDOWN));
  }
  main->InstallKeyHook(4);

  // Asleep, nothing of the second stage runs.
  calls.clear();
  Send(WM_POWERBROADCAST, kPbtSuspend);
  Send(m.hookKeyKbMacro, WM_KEYDOWN);
  Send(m.hookKeySingleKey, WM_KEYDOWN);
  EXPECT_TRUE(calls.empty());
  Send(WM_POWERBROADCAST, kPbtResumeAutomatic);
}

}  // namespace
