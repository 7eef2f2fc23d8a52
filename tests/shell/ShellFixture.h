// The main window without a screen, with simulated devices on the in-process
// HID layer, the fake clock driving its timers and data folders of its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "devices/page/MarluneUSBDevice.h"
#include "dui/UIWindowGtk.h"
#include "platform/msg/window.h"
#include "platform/sync/clock.h"
#include "shell/DeviceOptionUI.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"
#include "shell/Startup.h"
#include "sim/SimBus.h"
#include "tests/support/temp_dir.h"

namespace shelltest {

// Until the commands every page handed to its worker have run and their
// follow-ups too: while one waits on the clock (a session's closing pause,
// a silent device's time-out), fake time moves on a millisecond at a time.
inline void SettleCommands(CMainWnd& main, platform::FakeClock& clock) {
  auto each = [&main](const std::function<bool(CMarluneUSBDevice&)>& test) {
    for (int i = 0, n = main.GetTabCount(); i < n; ++i) {
      CDeviceOptionUI* entry = main.GetTabEntry(i);
      if (entry && entry->GetDevice() && !test(*entry->GetDevice())) return false;
    }
    return true;
  };
  for (int spin = 0; spin < 100000; ++spin) {
    if (each([](CMarluneUSBDevice& p) { return p.AreCommandsSettled(); })) return;
    if (!each([](CMarluneUSBDevice& p) { return p.GetCommands().WaitIdle(1); })) clock.Advance(1);
    platform::msg::DispatchPending();
  }
  ADD_FAILURE() << "the pages' commands did not end";
}

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClock(&clock);
    // Handlers that pause (to the front, a session's end) move the time themselves.
    clock.SetSleeperThread(std::this_thread::get_id());
    InitSkinResources();
    RegisterSingleInstanceMessage();
    RegisterGuidMessages();
    main = std::make_unique<CMainWnd>(options);
    if (onScreen) {
      if (!DuiLib::gtkhost::EnsureStarted()) GTEST_SKIP() << "no display";
      // As the program makes it (Startup.cpp).
      ASSERT_TRUE(main->Create(nullptr, L"ZELMORA", 0x96CA0000, 0, 0, 0, 800, 572));
    } else {
      ASSERT_NE(main->CreateHeadless(), nullptr);
    }
    main->OnWindowInit();
    Pump();
  }
  void TearDown() override {
    if (main) SettleCommands(*main, clock);
    main.reset();
    sim::RemoveAllDevices();
    platform::msg::DispatchPending();
    platform::SetClock(nullptr);
    // A window on the screen posts the end of the loop as it goes.
    if (onScreen) platform::msg::ResetQuit();
  }
  // Runs what is queued and the timers due by now, and the pages' commands
  // to their end: while one waits on the clock (a session's closing pause),
  // time moves on a millisecond at a time.
  void Pump() {
    for (int i = 0; i < 4; ++i) platform::msg::DispatchPending();
    if (main) SettleCommands(*main, clock);
  }
  // Steps by the shortest timer period, so re-armed timers fire in order.
  void Advance(int ms) {
    for (int t = 0; t < ms; t += 5) {
      clock.Advance(5);
      Pump();
    }
  }
  void Scan() {
    main->RunDeviceScanPass();
    Pump();
  }
  CDeviceOptionUI* Tab(int i) { return main->GetTabEntry(i); }
  bool Shown(int i) { return Tab(i) && Tab(i)->IsShown(); }
  bool HintShown() {
    auto* hint = main->GetPaintManager().FindControl(L"No_device_Link");
    return hint && hint->IsVisible();
  }
  CMarluneUSBDevice* Page(int tab) { return Tab(tab)->GetDevice(); }

  // No threads, no system events and a tray taken as shown; a subclass may
  // change them in its constructor.
  MainWndOptions options{false, false, true};
  // The window on the display, as the program runs it, instead of without a screen.
  bool onScreen = false;
  // A first start's settings (English), whatever the user running the tests chose.
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config")};
  ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
  ScopedEnv state{"XDG_STATE_HOME", dir.file("state")};
  platform::FakeClock clock;
  std::unique_ptr<CMainWnd> main;
};

}  // namespace shelltest
