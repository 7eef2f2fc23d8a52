// Reports of a firmware updater reach the settings window through the main
// window only when they come from the updater the program started: another
// process of the same user that sends the registered message is ignored.
// The other process is this test binary started again in its sender role.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/msg/bus.h"
#include "platform/msg/window.h"
#include "platform/sync/clock.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"
#include "shell/Startup.h"
#include "sim/SimBus.h"
#include "tests/support/temp_dir.h"
#include "update/UpdateLauncher.h"

namespace {

// The sender: SendMessageW returns once the main window has handled the
// report, so the parent knows it arrived when the sender has ended.
int SendReport() {
  platform::bus::Start();
  const HWND main = FindWindowW(L"MainWnd", nullptr);
  if (!main) return 10;
  const UINT report = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}");
  SendMessageW(main, report, 4, 57);
  platform::bus::Stop();
  return 0;
}

TEST(UpdaterReportSender, Run) {
  if (!std::getenv("ZEL_REPORT_ROLE")) GTEST_SKIP() << "runs only as the other process";
  ::_exit(SendReport());
}

class UpdaterReportTest : public testing::Test {
 protected:
  void SetUp() override {
    runtime = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", root.path());
    InitSkinResources();
    RegisterSingleInstanceMessage();
    RegisterGuidMessages();
    main = std::make_unique<CMainWnd>(MainWndOptions{false, false});
    ASSERT_NE(main->CreateHeadless(), nullptr);
    main->OnWindowInit();
    platform::bus::AttachToUiThread();
    platform::bus::Announce(main->GetHWND(), L"MainWnd", L"ZELMORA");
    // Stands in for the open settings window: what the main window passes on.
    settings = platform::msg::CreateWindowObject(L"SetWnd", L"", [this](HWND, UINT m, WPARAM w, LPARAM l) {
      if (m == ShellMessages().firmwareProgress) passedOn.emplace_back(w, l);
      return LRESULT{0};
    });
    main->m_hSettingsWnd = settings;
  }
  void TearDown() override {
    main->m_hSettingsWnd = nullptr;
    platform::bus::Withdraw(main->GetHWND());
    platform::bus::Stop();
    main.reset();
    platform::msg::DestroyWindowObject(settings);
    sim::RemoveAllDevices();
    platform::msg::DispatchPending();
    SetFirmwareUpdaterState(-1);
    SetRunningUpdaterGroup(0);
  }
  // Starts the sender; the group it is put in decides whether it counts as the updater.
  pid_t StartSender(bool asUpdater) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::setenv("ZEL_REPORT_ROLE", "1", 1);
      const char* argv[] = {"sender", "--gtest_filter=UpdaterReportSender.Run", nullptr};
      ::execv("/proc/self/exe", const_cast<char**>(argv));
      ::_exit(127);
    }
    ::setpgid(pid, pid);
    SetRunningUpdaterGroup(asUpdater ? pid : ::getpid());
    return pid;
  }
  // Serves the bus until the sender has ended; its exit status.
  int Serve(pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      platform::bus::DispatchIncoming();
      platform::msg::DispatchPending();
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        platform::msg::DispatchPending();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(2000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }

  TempDir root;
  std::unique_ptr<ScopedEnv> runtime;
  std::unique_ptr<CMainWnd> main;
  HWND settings = nullptr;
  std::vector<std::pair<WPARAM, LPARAM>> passedOn;
};

TEST_F(UpdaterReportTest, OnlyTheRunningUpdaterIsHeard) {
  struct Case {
    int state;
    bool asUpdater;
    bool heard;
  } cases[] = {{1, false, false}, {1, true, true}, {0, true, false}, {-1, true, true}, {-1, false, false}};
  for (const Case& c : cases) {
    passedOn.clear();
    SetFirmwareUpdaterState(c.state);
    const pid_t pid = StartSender(c.asUpdater);
    ASSERT_EQ(Serve(pid), 0);
    EXPECT_EQ(passedOn.size(), c.heard ? 1u : 0u) << c.state << " " << c.asUpdater;
    if (c.heard) {
      EXPECT_EQ(passedOn[0], std::make_pair(WPARAM{4}, LPARAM{57}));
    }
  }
}

}  // namespace
