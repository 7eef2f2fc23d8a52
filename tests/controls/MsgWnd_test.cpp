/*
 * Runs the real message box and checks its result, buttons, texts, window title and DPI handling.
 * Showing the box blocks the caller, so a scripted user works from a timer callback: it waits for
 * the box, records what it shows and posts the input that closes it. The script reaches that
 * callback through a global that is set only while a box runs. Other tests create the window
 * without the modal wait and call its methods directly. The fixture skips every test when there is
 * no display.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Headless.h"
#include "controls/MsgWnd.h"
#include "dui/UIResourceManager.h"
#include "dui/UIWindowGtk.h"
#include "platform/debug.h"
#include "platform/shell/folders.h"

using namespace DuiLib;
using ctltest::Image;

namespace {

// The path is set first because both resource files are then given by bare name. Loading English
// here also gives each test the same starting language, whatever ran before it.
void UseMessageSkin() {
  CPaintManagerUI::SetResourcePath((platform::ProgramFolder() + L"/skin/").c_str());
  CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
  CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
}

// Searches the list of paint managers for the one that draws into this window. The result is null
// when the list is absent or holds no match.
CPaintManagerUI* ManagerOf(HWND hwnd) {
  CStdPtrArray* all = CPaintManagerUI::GetPaintManagers();
  for (int i = 0; all && i < all->GetSize(); ++i) {
    auto* pm = static_cast<CPaintManagerUI*>(all->GetAt(i));
    if (pm->GetPaintWindow() == hwnd) return pm;
  }
  return nullptr;
}

// Returns the first window of the class, so the callers rely on at most one box being open at a
// time.
HWND FindBox() {
  for (HWND h : platform::msg::EnumWindows()) {
    if (platform::msg::GetClassName(h) == L"MsgWnd") return h;
  }
  return nullptr;
}

// What the scripted user does once the box is up.
struct Script {
  std::wstring press;      // control to click; empty: close the window
  std::string screenshot;  // saved before the click when set
  std::vector<std::wstring> visible;
  std::wstring title, text;
  // Set once the box was found visible. Without it, a result of 0 could not be told from a box
  // that closed before the script acted.
  bool ran = false;
};
// A timer callback has no parameter for user data, so the script is handed over here.
Script* g_script = nullptr;

void Act(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = FindBox();
  CPaintManagerUI* pm = box ? ManagerOf(box) : nullptr;
  if (!pm || !::IsWindowVisible(box)) return;  // not up yet: try again on the next tick
  ::KillTimer(nullptr, id);
  // The timer is already stopped at this point, so the script runs once. A second pass would
  // append the same names to visible again.
  Script& s = *g_script;
  s.ran = true;
  SIZE size = pm->GetClientSize();
  Image shot(size.cx, size.cy);
  pm->Paint(shot.context(), RECT{0, 0, size.cx, size.cy});
  if (!s.screenshot.empty()) std::printf("message box: %s\n", shot.SaveScreen(s.screenshot).c_str());
  // This order is also the order of the names in visible, which the tests compare as whole
  // vectors, so changing it breaks them.
  for (const wchar_t* name : {L"confirm_btn", L"cancel_btn", L"closebtn"}) {
    CControlUI* c = pm->FindControl(name);
    if (c && c->IsVisible()) s.visible.push_back(name);
  }
  if (CControlUI* t = pm->FindControl(L"MessageTitle")) s.title = t->GetText().str();
  if (CControlUI* t = pm->FindControl(L"MessageText")) s.text = t->GetText().str();
  // Closing is posted and not sent, so this callback returns before the box handles it.
  if (s.press.empty()) {
    ::PostMessageW(box, WM_CLOSE, 0, 0);
    return;
  }
  CControlUI* button = pm->FindControl(s.press.c_str());
  if (!button) {  // never leave the modal loop waiting
    ::PostMessageW(box, WM_CLOSE, 0, 0);
    return;
  }
  const RECT& rc = button->GetPos();
  // Aims at the middle of the control: edges at 100 and 180 give x 140. The three messages are
  // queued as move, press and release, the order a real click has.
  const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  ::PostMessageW(box, WM_MOUSEMOVE, 0, at);
  ::PostMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(box, WM_LBUTTONUP, 0, at);
}

class MessageBox : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so no box is opened without a
    // display.
    if (!gtkhost::EnsureStarted()) GTEST_SKIP() << "no display";
    UseMessageSkin();
  }
  // Act reads g_script without a null check, so the pointer is set before the timer starts and
  // cleared after it is stopped. The second stop matters when the box returns before Act has found
  // it.
  int Run(Script& script, const wchar_t* title, const wchar_t* text, int dpi, BOOL key, int mode) {
    g_script = &script;
    // With no window the system chooses the timer id, so the returned value is the one to stop.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, Act);
    int result = ShowMessageBox(nullptr, title, text, dpi, key, mode);
    ::KillTimer(nullptr, timer);
    g_script = nullptr;
    return result;
  }
};

TEST_F(MessageBox, ResultOfEachWayOut) {
  struct Case {
    int mode;
    const wchar_t* press;
    int result;
  };
  const Case cases[] = {
      {1, L"confirm_btn", 1}, {1, L"cancel_btn", 0}, {1, L"closebtn", 0}, {1, L"", 0},  // closed by the system
      {0, L"confirm_btn", 1},
  };
  for (const Case& c : cases) {
    Script s;
    s.press = c.press;
    EXPECT_EQ(Run(s, nullptr, L"Delete this profile?", 96, FALSE, c.mode), c.result) << c.mode << " " << c.press;
    EXPECT_TRUE(s.ran);
    EXPECT_EQ(FindBox(), nullptr);  // the window is gone and the object with it
  }
}

TEST_F(MessageBox, ButtonModesAndTexts) {
  Script both;
  both.press = L"confirm_btn";
  both.screenshot = "message_box.png";
  Run(both, nullptr, L"The profile could not be saved. Try again?", 96, FALSE, 1);
  EXPECT_EQ(both.visible, (std::vector<std::wstring>{L"confirm_btn", L"cancel_btn", L"closebtn"}));
  EXPECT_EQ(both.title, L"Notice");  // no title: the layout's own stays
  EXPECT_EQ(both.text, L"The profile could not be saved. Try again?");

  Script one;
  one.press = L"confirm_btn";
  one.screenshot = "message_box_confirm.png";
  Run(one, L"Firmware", L"The device was updated.", 96, FALSE, 0);
  // Mode 0 drops the cancel button but keeps the close button.
  EXPECT_EQ(one.visible, (std::vector<std::wstring>{L"confirm_btn", L"closebtn"}));
  EXPECT_EQ(one.title, L"Firmware");

  Script odd;
  odd.press = L"cancel_btn";
  Run(odd, L"", L"", 96, FALSE, 7);  // unknown mode and empty texts change nothing
  EXPECT_EQ(odd.visible, (std::vector<std::wstring>{L"confirm_btn", L"cancel_btn", L"closebtn"}));
  EXPECT_EQ(odd.title, L"Notice");
  EXPECT_EQ(odd.text, L"");
}

// Holds a box that is open without the modal loop. The window owns the object, so box must not be
// used or deleted once the window is destroyed. The destructor's check covers a window that is
// already gone.
class OpenBox {
 public:
  OpenBox() : box(new CMsgWnd()) {
    hwnd = box->Create(nullptr, L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW);
  }
  ~OpenBox() {
    if (hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);  // deletes the box
  }
  CMsgWnd* box;
  HWND hwnd = nullptr;
};

// The desktop lists the notice by name, in the interface language.
TEST_F(MessageBox, TheNoticeIsNamedInTheInterfaceLanguage) {
  const struct {
    const wchar_t* language;
    const wchar_t* title;
  } cases[] = {{L"lan_en.xml", L"ZELMORA notice"}, {L"lan_cn.xml", L"ZELMORA 提示"}};
  for (const auto& c : cases) {
    // The language is loaded before the box is created, and each pass makes a new box, so the
    // title is built from the language under test.
    CResourceManager::GetInstance()->LoadLanguage(c.language);
    OpenBox open;
    ASSERT_NE(open.hwnd, nullptr);
    wchar_t text[64] = {};
    GetWindowTextW(open.hwnd, text, 64);
    EXPECT_EQ(std::wstring(text), c.title);
  }
  CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
}

TEST_F(MessageBox, DpiRuleAppliesToEveryWindow) {
  std::vector<std::wstring> debug;
  platform::SetDebugSink([&](const std::wstring& text) { debug.push_back(text); });
  ctltest::Headless other(L"<Window size=\"20,20\"><Control/></Window>", 20, 20);
  // The second window starts at 144 while the box is at 96, so it shows whether a change on the
  // box reached other windows.
  other.pm().SetDPI(144);
  OpenBox open;
  ASSERT_NE(open.hwnd, nullptr);
  EXPECT_EQ(open.box->GetDPI(), 96);

  open.box->SetDPI(96);  // unchanged: no window is touched
  EXPECT_EQ(other.pm().GetDPIObj()->GetDPI(), 144);

  open.box->SetDPI(120);
  EXPECT_EQ(open.box->GetDPI(), 120);
  EXPECT_EQ(other.pm().GetDPIObj()->GetDPI(), 120);

  // 100 is not a supported value and falls back to 96 with one debug message. As 120 was in force
  // before, the result also shows that the call was not simply ignored.
  open.box->SetDPI(100);
  EXPECT_EQ(open.box->GetDPI(), 96);
  EXPECT_EQ(other.pm().GetDPIObj()->GetDPI(), 96);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), L"MSG_WND DPI SET ERROR"), 1);
  platform::SetDebugSink(nullptr);

  for (int dpi : {48, 72, 144, 168, 192}) {
    open.box->SetDPI(dpi);
    EXPECT_EQ(open.box->GetDPI(), dpi);
  }
}

TEST_F(MessageBox, TextAsLanguageKeyAndDpiChangeMovesTheWindow) {
  OpenBox open;
  ASSERT_NE(open.hwnd, nullptr);
  // The last argument decides how the text is taken: 1 stores it as a language key, which the raw
  // text still shows, and 0 stores it literally.
  open.box->SetMessageText(L"msg_save_failed", 1);
  CControlUI* text = ManagerOf(open.hwnd)->FindControl(L"MessageText");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->IsResourceText());
  EXPECT_EQ(text->GetTextRaw(), L"msg_save_failed");
  open.box->SetMessageText(L"plain", 0);
  EXPECT_FALSE(text->IsResourceText());

  // The rectangle is passed by address in a sent message, which returns only after it is handled,
  // so a local variable lives long enough. Both halves of the first parameter carry the new DPI,
  // one for each axis.
  RECT suggested{100, 120, 700, 444};
  ::SendMessageW(open.hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  ::GetWindowRect(open.hwnd, &now);
  EXPECT_TRUE(::EqualRect(&now, &suggested));
  EXPECT_EQ(ManagerOf(open.hwnd)->GetDPIObj()->GetDPI(), 144);
}

}  // namespace
