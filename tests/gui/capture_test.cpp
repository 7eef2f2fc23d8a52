// Key capture: keys typed into the program's window reach the capture by
// value before the window; swallowed keys never reach it; lock keys pass.
#include <algorithm>

#include "platform/hook/capture.h"
#include "platform/hook/keymap.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/test_windows.h"

namespace guitest {
namespace {

using CaptureTest = GuiTest;

// Checks the hook layer at two levels. The window tests send real key presses and clicks to a
// TestWnd at (100, 100), pump messages until the expected events have arrived, then compare what
// the capture callback saw with what the window recorded. The KeyMap and KeyCapture tests need no
// window: they call the code tables and FeedKey directly. A callback's return value decides
// whether an event is swallowed, and passing nullptr removes the capture, which the tests do
// before the locals their callbacks refer to go away.
bool WindowGot(const TestWnd& w, UINT msg, WPARAM vk) {
  return std::find(w.keys.begin(), w.keys.end(), std::make_pair(msg, vk)) != w.keys.end();
}

TEST_F(CaptureTest, CapturedKeysArriveByValueAndAreSwallowed) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 100, 100, 0, 0), nullptr);
  ASSERT_TRUE(WaitShown(wnd));
  // Typed keys go to the window with the keyboard focus, so without this step neither the capture
  // nor the window would see them.
  ASSERT_TRUE(Xdo("windowfocus " + std::to_string(XidOf(wnd))));

  std::vector<platform::hook::KeyEvent> seen;
  platform::hook::SetKeyCapture([&](const platform::hook::KeyEvent& e) {
    seen.push_back(e);
    return true;
  });
  ASSERT_TRUE(Xdo("key a"));
  // One tap gives two events, the press and then the release, so both must be in before seen[0]
  // and seen[1] are read.
  ASSERT_TRUE(PumpUntil([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(seen[0].vk, 0x41u);
  EXPECT_EQ(seen[0].scan, 0x1Eu);
  EXPECT_FALSE(seen[0].extended);
  EXPECT_TRUE(seen[0].down);
  EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_KEYUP));
  EXPECT_FALSE(seen[1].down);
  EXPECT_FALSE(WindowGot(wnd, WM_KEYDOWN, 0x41));

  // Right Ctrl is extended and keeps its side; Caps Lock is reported and passes.
  seen.clear();
  auto find = [&](DWORD vk, bool down) {
    return std::find_if(seen.begin(), seen.end(),
                        [&](const platform::hook::KeyEvent& e) { return e.vk == vk && e.down == down; });
  };
  // Caps Lock is tapped twice so that its toggle ends as it began and does not change the case of
  // text typed later.
  ASSERT_TRUE(Xdo("key Control_R Caps_Lock Caps_Lock"));
  // Keys arrive in the order typed, so once a Caps Lock release is seen the right Ctrl events are
  // already in the list.
  ASSERT_TRUE(PumpUntil([&] { return find(0x14, false) != seen.end(); }));
  auto ctrl = find(0xA3, true);
  ASSERT_NE(ctrl, seen.end());
  EXPECT_TRUE(ctrl->extended);
  EXPECT_EQ(ctrl->scan, 0x1Du);
  // Window messages carry the code without a side, so a leaked right Ctrl would show up as
  // VK_CONTROL, not as the 0xA3 the capture reports.
  EXPECT_FALSE(WindowGot(wnd, WM_KEYDOWN, VK_CONTROL));
  // The callback returned true for Caps Lock as well, yet the window must still get it.
  ASSERT_TRUE(PumpUntil([&] { return WindowGot(wnd, WM_KEYDOWN, VK_CAPITAL); }));

  // Without a capture keys reach the window again.
  platform::hook::SetKeyCapture(nullptr);
  ASSERT_TRUE(Xdo("key b"));
  ASSERT_TRUE(PumpUntil([&] { return WindowGot(wnd, WM_KEYDOWN, 0x42) && WindowGot(wnd, WM_KEYUP, 0x42); }));
}

TEST_F(CaptureTest, CapturedMouseButtonsArriveByValue) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 100, 100, 0, 0), nullptr);
  ASSERT_TRUE(WaitShown(wnd));
  std::vector<platform::hook::MouseEvent> seen;
  platform::hook::SetMouseCapture([&](const platform::hook::MouseEvent& e) {
    // Pointer moves are neither recorded nor swallowed, so seen[0] is the button press however
    // many moves come before it.
    if (e.message != WM_MOUSEMOVE) seen.push_back(e);
    return e.message != WM_MOUSEMOVE;
  });
  ASSERT_TRUE(ClickAt(POINT{180, 200}));
  ASSERT_TRUE(PumpUntil([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(seen[0].point.x, 180);
  EXPECT_EQ(seen[0].point.y, 200);
  EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_LBUTTONUP));
  // Swallowed: the button under the pointer was not clicked.
  EXPECT_TRUE(wnd.clicks.empty());

  seen.clear();
  // X11 button 8 is the first side button, which Windows reports as an X button message with
  // number 1.
  ASSERT_TRUE(Xdo("click 8"));
  ASSERT_TRUE(PumpUntil([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen[0].message, 0x020Bu);  // WM_XBUTTONDOWN
  EXPECT_EQ(seen[0].xbutton, 1);
  platform::hook::SetMouseCapture(nullptr);
}

TEST(KeyMap, PhysicalKeysGetTheirWindowsCodes) {
  struct Case {
    unsigned evdev;
    DWORD vk;
    DWORD scan;
    bool extended;
  } cases[] = {
      {30, 0x41, 0x1E, false},   // A
      {1, 0x1B, 0x01, false},    // Escape
      {58, 0x14, 0x3A, false},   // Caps Lock
      {69, 0x90, 0x45, true},    // Num Lock
      {119, 0x13, 0x45, false},  // Pause shares its scan code with Num Lock
      {97, 0xA3, 0x1D, true},    // right Ctrl
      {96, 0x0D, 0x1C, true},    // keypad Enter
      {28, 0x0D, 0x1C, false},   // Enter
      {105, 0x25, 0x4B, true},   // Left arrow
      {75, 0x64, 0x4B, false},   // keypad 4
      {125, 0x5B, 0x5B, true},   // left Windows key
      {88, 0x7B, 0x58, false},   // F12
  };
  // Each row is looked up by evdev code and again by X11 keycode, which is the evdev code plus 8:
  // right Ctrl is 97 and 105. Some rows differ only in the extended flag, such as Enter and keypad
  // Enter, both 0x0D with scan code 0x1C, so all three values are compared.
  for (const Case& c : cases) {
    platform::hook::KeyCode k;
    ASSERT_TRUE(platform::hook::KeyFromEvdev(c.evdev, &k)) << c.evdev;
    EXPECT_EQ(k.vk, c.vk) << c.evdev;
    EXPECT_EQ(k.scan, c.scan) << c.evdev;
    EXPECT_EQ(k.extended, c.extended) << c.evdev;
    platform::hook::KeyCode x;
    ASSERT_TRUE(platform::hook::KeyFromX11Keycode(c.evdev + 8, &x));
    EXPECT_EQ(x.vk, c.vk);
  }
  // Codes without a key are refused: evdev 0, one far beyond the table rows above, and an X11
  // keycode below the offset of 8.
  platform::hook::KeyCode none;
  EXPECT_FALSE(platform::hook::KeyFromEvdev(0, &none));
  EXPECT_FALSE(platform::hook::KeyFromEvdev(600, &none));
  EXPECT_FALSE(platform::hook::KeyFromX11Keycode(3, &none));

  // Left Shift 0xA0 becomes plain Shift 0x10 and right Alt 0xA5 plain Alt 0x12, while a key
  // without sides, such as A, keeps its code.
  EXPECT_EQ(platform::hook::WindowMessageVk(0xA0), 0x10u);
  EXPECT_EQ(platform::hook::WindowMessageVk(0xA5), 0x12u);
  EXPECT_EQ(platform::hook::WindowMessageVk(0x41), 0x41u);

  // Repeat 1, scan code, extended bit, previous-state and transition bits.
  platform::hook::KeyCode right_ctrl{0xA3, 0x1D, true};
  // Scan code 0x1D in bits 16 to 23, the extended bit 24 and repeat count 1 add up to 0x011D0001.
  // A key that was already down adds bit 30, giving 0x411D0001. The last case is a release with
  // the Alt context bit 29 and the transition bit 31 set too, hence the leading 0xE1.
  EXPECT_EQ(platform::hook::KeyMessageLParam(right_ctrl, true, false, false), static_cast<LPARAM>(0x011D0001));
  EXPECT_EQ(platform::hook::KeyMessageLParam(right_ctrl, true, false, true), static_cast<LPARAM>(0x411D0001));
  EXPECT_EQ(platform::hook::KeyMessageLParam(right_ctrl, false, true, true), static_cast<LPARAM>(0xE11D0001u));

  // The low-level hook record of the same key going up.
  platform::hook::KeyEvent up;
  up.message = WM_KEYUP;
  up.vk = 0xA3;
  up.scan = 0x1D;
  up.extended = true;
  KBDLLHOOKSTRUCT rec = platform::hook::ToHookStruct(up);
  EXPECT_EQ(rec.vkCode, 0xA3u);
  EXPECT_EQ(rec.scanCode, 0x1Du);
  // The flags are compared as a whole, so a stray extra bit fails as surely as a missing one.
  EXPECT_EQ(rec.flags, static_cast<DWORD>(LLKHF_EXTENDED | LLKHF_UP));
}

// The second SetKeyCapture replaces the first, so the first counter stays at 0. The second reaches
// 4: Caps Lock, Num Lock and Scroll Lock are reported although FeedKey returns false for them, and
// A is reported and swallowed.
TEST(KeyCapture, LockKeysAlwaysPassAndOnlyOneCaptureIsInstalled) {
  int first = 0, second = 0;
  platform::hook::SetKeyCapture([&](const platform::hook::KeyEvent&) {
    ++first;
    return true;
  });
  platform::hook::SetKeyCapture([&](const platform::hook::KeyEvent&) {
    ++second;
    return true;
  });
  for (DWORD vk : {0x14u, 0x90u, 0x91u}) {
    platform::hook::KeyEvent e;
    e.vk = vk;
    EXPECT_FALSE(platform::hook::FeedKey(e)) << vk;
  }
  platform::hook::KeyEvent a;
  a.vk = 0x41;
  EXPECT_TRUE(platform::hook::FeedKey(a));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 4);
  platform::hook::SetKeyCapture(nullptr);
  EXPECT_FALSE(platform::hook::HasKeyCapture());
  EXPECT_FALSE(platform::hook::FeedKey(a));
}

}  // namespace
}  // namespace guitest

namespace guitest {
namespace {

TEST_F(CaptureTest, TheHookLibraryReportsMouseButtonsInItsMode) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 100, 100, 0, 0), nullptr);
  ASSERT_TRUE(WaitShown(wnd));
  // Registering the same name gives the same message number throughout a session, so this number
  // picks the hook's reports out of all registered messages the window records.
  UINT msg = RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACRO_MSG");
  EXPECT_EQ(InstallHook(wnd, 4), 1);
  ASSERT_TRUE(ClickAt(POINT{180, 200}));
  // The hook's reports and the button's own click reach the window separately, so the wait covers
  // both.
  ASSERT_TRUE(PumpUntil([&] { return wnd.hook_points.size() >= 2 && !wnd.clicks.empty(); }));
  auto first = std::find_if(wnd.registered.begin(), wnd.registered.end(),
                            [&](const TestWnd::Registered& r) { return r.msg == msg; });
  ASSERT_NE(first, wnd.registered.end());
  EXPECT_EQ(first->wparam, static_cast<WPARAM>(WM_LBUTTONDOWN));
  EXPECT_FALSE(first->external);
  EXPECT_EQ(wnd.hook_points[0].x, 180);
  EXPECT_EQ(wnd.hook_points[0].y, 200);
  // Not swallowed: the button under the pointer was clicked too.
  EXPECT_EQ(wnd.clicks.front(), L"ok");
  EXPECT_EQ(UnInstallHook(wnd), 1);
  // A second removal finds nothing installed and returns 0, and the first must also have released
  // the mouse capture.
  EXPECT_EQ(UnInstallHook(wnd), 0);
  EXPECT_FALSE(platform::hook::HasMouseCapture());
}

}  // namespace
}  // namespace guitest

namespace guitest {
namespace {

TEST_F(CaptureTest, WhileKeysAreCapturedAnEditTakesNoCharacters) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 100, 100, 0, 0), nullptr);
  ASSERT_TRUE(WaitShown(wnd));
  ASSERT_TRUE(Xdo("windowfocus " + std::to_string(XidOf(wnd))));
  DuiLib::CControlUI* edit = wnd.GetPaintManager().FindControl(L"edit");
  ASSERT_NE(edit, nullptr);
  // The window's corner is at (100, 100), so this clicks the point (160, 158) inside it, which
  // lies on the edit and gives it the focus.
  ASSERT_TRUE(ClickAt(POINT{100 + 160, 100 + 158}));
  ASSERT_TRUE(PumpUntil([&] { return wnd.GetPaintManager().GetFocus() == edit; }));

  int seen = 0;
  platform::hook::SetKeyCapture([&](const platform::hook::KeyEvent&) {
    ++seen;
    return true;
  });
  // Letters, a shifted one, Backspace, Enter and a space: ten presses, ten releases.
  ASSERT_TRUE(Xdo("type --delay 20 zE"));
  ASSERT_TRUE(Xdo("key BackSpace Return space Tab Escape"));
  // Eight keys are pressed, counting the Shift held for the capital E, and each gives a press and
  // a release: 16 events.
  ASSERT_TRUE(PumpUntil([&] { return seen >= 16; }));
  // Handles whatever is still queued, so that a character arriving late would reach the edit
  // before its text is checked.
  PumpPending();
  EXPECT_EQ(edit->GetText(), DuiLib::CDuiString(L""));
  // Tab was among the captured keys; had it reached the window, it could have moved the focus
  // away.
  EXPECT_EQ(wnd.GetPaintManager().GetFocus(), edit);

  // Once the capture is gone the same edit takes text again.
  platform::hook::SetKeyCapture(nullptr);
  ASSERT_TRUE(Xdo("type --delay 20 ok"));
  // The match is exact, so it also fails if a character typed during the capture turns up late.
  EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == DuiLib::CDuiString(L"ok"); }));
}

}  // namespace
}  // namespace guitest
