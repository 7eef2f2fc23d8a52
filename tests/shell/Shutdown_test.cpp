// Stopping the main window's threads while the device scan waits on the
// window: the UI thread serves the scan's message, so nothing is abandoned.
#include <gtest/gtest.h>

#include <atomic>

#include "devices/page/MarluneUSBDevice.h"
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
