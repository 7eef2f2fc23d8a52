// The key-capture hook: what it sends in each mode, what it swallows, and
// that it is replaced, never stacked.
#include <gtest/gtest.h>

#include <vector>

#include "panels/DeviceHook.h"
#include "platform/hook/capture.h"
#include "platform/msg/window.h"

namespace {

// One hook message as the target window got it. For mouse events vk stays 0, because lParam is
// then not read as a KBDLLHOOKSTRUCT.
struct Seen {
  UINT message;
  WPARAM wParam;
  DWORD vk;
};

// A window object serves as the hook's target and records what it is sent, while events are fed
// straight into the capture layer. The result of a feed tells whether the event was swallowed and
// seen tells what was sent, so the two can be checked apart.
class DeviceHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target = platform::msg::CreateWindowObject(L"HookTarget", L"", [this](HWND, UINT m, WPARAM w, LPARAM l) {
      for (int i = 0; i < CDeviceHook::kMessageCount; ++i) {
        if (m == CDeviceHook::Messages()[i]) {
          // The registered message alone is not used to tell keys from mouse events; wParam is.
          // Mouse messages run from WM_MOUSEMOVE to 0x020E, and WM_KEYDOWN and WM_KEYUP lie below
          // that range.
          const bool mouse = w >= WM_MOUSEMOVE && w <= 0x020E;
          seen.push_back({m, w, mouse ? 0 : reinterpret_cast<const KBDLLHOOKSTRUCT*>(l)->vkCode});
        }
      }
      return LRESULT{0};
    });
  }
  void TearDown() override {
    // The hook goes first, so that it does not outlive the window it sends to.
    hook.reset();
    platform::msg::DestroyWindowObject(target);
  }
  bool Key(DWORD vk, bool down) {
    platform::hook::KeyEvent e;
    e.message = down ? WM_KEYDOWN : WM_KEYUP;
    e.vk = vk;
    e.down = down;
    return platform::hook::FeedKey(e);
  }
  HWND target = nullptr;
  std::unique_ptr<CDeviceHook> hook = std::make_unique<CDeviceHook>();
  std::vector<Seen> seen;
};

TEST_F(DeviceHookTest, InRecordModeEveryKeyIsSentAndAllButTheLockKeysSwallowed) {
  // The two flags ask for the keyboard hook and the library hook, in that order.
  ASSERT_EQ(hook->Install(kHookRecord, target, true, true), 1);
  const UINT record = CDeviceHook::KeyMessageOfMode(kHookRecord);
  ASSERT_NE(record, 0u);
  EXPECT_FALSE(Key(VK_CAPITAL, true));  // still toggles
  EXPECT_FALSE(Key(VK_CAPITAL, false));
  EXPECT_TRUE(Key('A', true));
  EXPECT_TRUE(Key('A', false));
  // Two keys, each down and up, kept in the order fed: index 0 is Caps Lock going down, index 3 is
  // A going up.
  ASSERT_EQ(seen.size(), 4u);
  for (const Seen& s : seen) EXPECT_EQ(s.message, record);
  EXPECT_EQ(seen[0].vk, static_cast<DWORD>(VK_CAPITAL));
  EXPECT_EQ(seen[3].wParam, static_cast<WPARAM>(WM_KEYUP));
  EXPECT_EQ(seen[3].vk, static_cast<DWORD>('A'));
}

TEST_F(DeviceHookTest, ModesWithoutAMessageSendNothingButStillSwallow) {
  for (int mode : {0, 64, 1028}) {
    SCOPED_TRACE(mode);
    seen.clear();
    // Each pass installs over the hook of the pass before, without an uninstall between them.
    hook->Install(mode, target, true, true);
    EXPECT_TRUE(Key('B', true));
    EXPECT_FALSE(Key(VK_NUMLOCK, true));
    EXPECT_TRUE(seen.empty());
  }
}

TEST_F(DeviceHookTest, ASecondInstallReplacesTheFirst) {
  hook->Install(kHookSingleKey, target, true, true);
  hook->Install(kHookInsertAfter, target, true, true);
  EXPECT_EQ(CDeviceHook::Mode(), kHookInsertAfter);
  Key('C', true);
  ASSERT_EQ(seen.size(), 1u);  // one hook, in the second mode
  EXPECT_EQ(seen[0].message, CDeviceHook::KeyMessageOfMode(kHookInsertAfter));
  // The library hook reports buttons in the mode too.
  platform::hook::MouseEvent click;
  click.message = WM_LBUTTONDOWN;
  platform::hook::FeedMouse(click);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].message, RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACROLATER_MSG"));
  EXPECT_EQ(seen[1].wParam, static_cast<WPARAM>(WM_LBUTTONDOWN));
}

TEST_F(DeviceHookTest, OnlyTheLibraryHookLeavesKeysAlone) {
  hook->Install(kHookRecord, target, true, true);
  // An install without the keyboard hook also takes away the one set before it. So D passes below,
  // although this mode does have a key message.
  EXPECT_EQ(hook->Install(kHookReplace, target, false, true), 1);
  EXPECT_FALSE(CDeviceHook::KeyboardHookInstalled());
  EXPECT_TRUE(CDeviceHook::LibraryHookInstalled());
  EXPECT_EQ(CDeviceHook::Mode(), kHookReplace);
  EXPECT_EQ(CDeviceHook::Target(), target);
  EXPECT_FALSE(Key('D', true));  // reaches its window
  EXPECT_TRUE(seen.empty());
}

TEST_F(DeviceHookTest, UninstallReportsWhetherAKeyboardHookWasRemoved) {
  hook->Install(kHookRecord, target, true, true);
  EXPECT_EQ(hook->Uninstall(), 1);
  EXPECT_FALSE(platform::hook::HasKeyCapture());
  EXPECT_FALSE(platform::hook::HasMouseCapture());
  // Nothing is left to remove the second time, hence 0 instead of 1.
  EXPECT_EQ(hook->Uninstall(), 0);
  EXPECT_FALSE(Key('E', true));
  hook->Install(kHookRecord, target, true, true);
  hook.reset();  // its destruction ends in no hook
  EXPECT_FALSE(platform::hook::HasKeyCapture());
  EXPECT_FALSE(platform::hook::HasMouseCapture());
}

TEST_F(DeviceHookTest, TheTwentyMessagesAreRegisteredByName) {
  const UINT* m = CDeviceHook::Messages();
  EXPECT_EQ(m[0], RegisterWindowMessageW(L"WM_HOOK_KEY_SINGLEKEY_MSG"));
  EXPECT_EQ(m[14], m[18]);  // one name registered twice
  EXPECT_EQ(m[19], RegisterWindowMessageW(L"UWM_MOUSEMOVE_USER_MSG"));
  EXPECT_EQ(CDeviceHook::KeyMessageOfMode(kHookReplace), RegisterWindowMessageW(L"WM_HOOK_KEY_KBMACROSINGLE_MSG"));
}

}  // namespace
