// Stopping the main window's threads while the device scan waits on the
// window: the UI thread serves the scan's message, so nothing is abandoned.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "devices/page/MarluneUSBDevice.h"
#include "platform/debug.h"
#include "platform/msg/window.h"
#include "platform/sync/sync.h"
#include "shell/DeviceOptionUI.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"
#include "shell/Startup.h"
#include "sim/SimBus.h"

namespace {

TEST(MainWndShutdown, StoppingServesTheScansPendingMessage) {
  InitSkinResources();
  RegisterSingleInstanceMessage();
  RegisterGuidMessages();
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  // Set when the scan has opened the keyboard's first interface to probe it;
  // the scan then tells the window, which is not pumping, and holds the
  // probe open until the window has handled it.
  HANDLE probed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> opens{0};
  keyboard->SetObserver([&](const sim::SimDevice&, const sim::LogEntry& e) {
    if (e.type == sim::LogEntry::kOpen && ++opens == 1) SetEvent(probed);
  });
  {
    CMainWnd main(MainWndOptions{true, false});
    ASSERT_NE(main.CreateHeadless(), nullptr);
    main.OnWindowInit();
    ASSERT_EQ(WaitForSingleObject(probed, 10000), WAIT_OBJECT_0);
    main.StopThreads();
    // The keyboard's arrival was handled although the window never ran its loop.
    CDeviceOptionUI* tab = main.GetTabEntry(kModelKeyboard);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->IsShown());
    EXPECT_TRUE(tab->GetDevice()->GetCommandChannel().IsOpen());
  }
  keyboard->SetObserver(nullptr);
  sim::RemoveAllDevices();
  CloseHandle(probed);
  platform::msg::DispatchPending();
}

}  // namespace

namespace {

TEST(MainWndShutdown, DestroyingTheWindowStopsTheScanAndQuitsTheLoop) {
  InitSkinResources();
  RegisterSingleInstanceMessage();
  RegisterGuidMessages();
  auto mouse = sim::PlugDevice(sim::Kind::Mouse);
  {
    CMainWnd main(MainWndOptions{true, false});
    ASSERT_NE(main.CreateHeadless(), nullptr);
    main.OnWindowInit();
    ::SendMessageW(main.GetHWND(), WM_DESTROY, 0, 0);
    EXPECT_TRUE(platform::msg::QuitPosted());
    EXPECT_EQ(platform::msg::QuitCode(), 0);
  }
  platform::msg::ResetQuit();
  sim::RemoveAllDevices();
  platform::msg::DispatchPending();
}

}  // namespace

namespace {

// A scan pass that holds its thread past the stop wait (a device open that
// takes long): the window waits for the thread before anything goes, so no
// thread outlives the window and pages it uses.
TEST(MainWndShutdown, AThreadThatOverrunsItsStopWaitIsWaitedFor) {
  InitSkinResources();
  RegisterSingleInstanceMessage();
  RegisterGuidMessages();
  std::mutex logLock;
  std::wstring log;
  std::condition_variable logged;
  platform::SetDebugSink([&](const std::wstring& t) {
    std::lock_guard<std::mutex> hold(logLock);
    log += t;
    logged.notify_all();
  });
  auto mouse = sim::PlugDevice(sim::Kind::Mouse);
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> opens{0};
  std::atomic<bool> openReturned{false};
  mouse->SetObserver([&](const sim::SimDevice&, const sim::LogEntry& e) {
    if (e.type != sim::LogEntry::kOpen || ++opens != 1) return;
    SetEvent(opened);
    WaitForSingleObject(release, INFINITE);
    openReturned = true;
  });
  // Lets the open go once the window has said it waits beyond its stop wait.
  std::thread releaser([&] {
    std::unique_lock<std::mutex> hold(logLock);
    logged.wait(hold, [&] { return log.find(L"did not end in time") != std::wstring::npos; });
    SetEvent(release);
  });
  {
    CMainWnd main(MainWndOptions{true, false});
    ASSERT_NE(main.CreateHeadless(), nullptr);
    main.OnWindowInit();
    ASSERT_EQ(WaitForSingleObject(opened, 10000), WAIT_OBJECT_0);
    main.StopThreads();
    EXPECT_TRUE(openReturned.load()) << "the window stopped waiting while the scan was still in its open";
    std::lock_guard<std::mutex> hold(logLock);
    EXPECT_NE(log.find(L"抓取设备线程设定退出"), std::wstring::npos) << "the scan thread had not ended";
  }
  releaser.join();
  mouse->SetObserver(nullptr);
  platform::SetDebugSink(nullptr);
  sim::RemoveAllDevices();
  CloseHandle(opened);
  CloseHandle(release);
  platform::msg::DispatchPending();
}

}  // namespace
