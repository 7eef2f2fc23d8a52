// A second copy of the program finds the lock held, broadcasts "Gaming
// device" and ends with 0; the running copy's window receives the message
// from outside with wParam 0 and lParam 1.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/msg/bus.h"
#include "platform/sync/sync.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/test_windows.h"

namespace guitest {
namespace {

using SingleInstanceTest = GuiTest;

// What the program's start does before anything else.
int StartLikeTheProgram() {
  UINT msg = RegisterWindowMessageW(L"Gaming device");
  if (msg < 0xC000) return 2;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Gaming device");
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    DWORD recipients = BSM_APPLICATIONS;
    BroadcastSystemMessageW(BSF_POSTMESSAGE, &recipients, msg, 0, 1);
    return 0;
  }
  return 1;  // it would have been the only copy
}

TEST_F(SingleInstanceTest, ASecondCopyWakesTheFirstAndEnds) {
  UINT msg = RegisterWindowMessageW(L"Gaming device");
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Gaming device");
  ASSERT_NE(mutex, nullptr);
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  TestWnd main;
  ASSERT_NE(main.Create(nullptr, L"ZELMORA", WS_POPUP, 0, 10, 10, 0, 0), nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("ZEL_GUI_ROLE", "second", 1);
    const char* argv[] = {"second", "--gtest_filter=SecondCopy.Run", nullptr};
    ::execv("/proc/self/exe", const_cast<char**>(argv));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(PumpUntil([&] { return !main.registered.empty(); }, 10000));
  EXPECT_EQ(main.registered[0].msg, msg);
  EXPECT_EQ(main.registered[0].wparam, 0u);
  EXPECT_EQ(main.registered[0].lparam, 1);
  EXPECT_TRUE(main.registered[0].external);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  CloseHandle(mutex);
}

// The second copy (runs only when started by the test above).
TEST(SecondCopy, Run) {
  if (!std::getenv("ZEL_GUI_ROLE")) GTEST_SKIP() << "runs only as the second copy";
  ::_exit(StartLikeTheProgram());
}

}  // namespace
}  // namespace guitest
