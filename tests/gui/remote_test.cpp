// Another process reaches a window through the Windows calls: FindWindowW,
// SendMessageW of a registered message and of a WM_COPYDATA block, posts.
// Private messages and hook messages (their lParam is a pointer) never cross.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/msg/bus.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/test_windows.h"

namespace guitest {
namespace {

using RemoteTest = GuiTest;

const unsigned char kBlock[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// The other process: exit status 0 when every call behaved.
int TalkToTheWindow() {
  HWND h = FindWindowW(L"ZelTestWnd", L"ZELMORA");
  if (!h) return 10;
  if (FindWindowW(L"ZelTestWnd", L"someone else")) return 11;
  if (SendMessageW(h, RegisterWindowMessageW(L"ZelTestPing"), 4, 5) != 45) return 12;
  COPYDATASTRUCT cds{2, sizeof kBlock, const_cast<unsigned char*>(kBlock)};
  if (SendMessageW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != 78) return 13;
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(h, RegisterWindowMessageW(L"ZelTestPing"), 1, 2, SMTO_NORMAL, 1500, &result) ||
      result != 12) {
    return 14;
  }
  // A private message would close the window: it is refused here already.
  if (PostMessageW(h, WM_USER + 50, 0, 0)) return 15;
  // A hook message crosses the bus (the post is taken) but is dropped by the
  // receiving process: its lParam would be a pointer there.
  if (!PostMessageW(h, RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACRO_MSG"), WM_LBUTTONDOWN, 0x1234)) return 16;
  PostMessageW(h, RegisterWindowMessageW(L"ZelTestDone"), 0, 0);
  return 0;
}

TEST_F(RemoteTest, AnotherProcessReachesTheWindowThroughTheWindowsCalls) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP, 0, 10, 10, 0, 0), nullptr);
  UINT done = RegisterWindowMessageW(L"ZelTestDone");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("ZEL_GUI_ROLE", "remote", 1);
    const char* argv[] = {"remote", "--gtest_filter=RemoteProcess.Run", nullptr};
    ::execv("/proc/self/exe", const_cast<char**>(argv));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(PumpUntil(
      [&] {
        return std::any_of(wnd.registered.begin(), wnd.registered.end(),
                           [&](const TestWnd::Registered& r) { return r.msg == done; });
      },
      10000));
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(wnd.copied, std::vector<unsigned char>(std::begin(kBlock), std::end(kBlock)));
  EXPECT_EQ(wnd.copied_kind, 2u);
  EXPECT_TRUE(IsWindow(wnd));
  UINT hook = RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACRO_MSG");
  EXPECT_TRUE(std::none_of(wnd.registered.begin(), wnd.registered.end(),
                           [&](const TestWnd::Registered& r) { return r.msg == hook; }));
  EXPECT_TRUE(std::all_of(wnd.registered.begin(), wnd.registered.end(),
                          [](const TestWnd::Registered& r) { return r.external; }));
}

TEST(RemoteProcess, Run) {
  if (!std::getenv("ZEL_GUI_ROLE")) GTEST_SKIP() << "runs only as the other process";
  ::_exit(TalkToTheWindow());
}

}  // namespace
}  // namespace guitest
