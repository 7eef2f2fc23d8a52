// The main window without a screen, with simulated devices on the in-process
// HID layer and the fake clock driving its timers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "devices/page/MarluneUSBDevice.h"
#include "dui/UIResourceManager.h"
#include "panels/LightControlUI.h"
#include "platform/hid/hid.h"
#include "platform/msg/window.h"
#include "platform/sync/clock.h"
#include "shell/ControlRegistry.h"
#include "shell/DeviceOptionUI.h"
#include "shell/MainWnd.h"
#include "shell/PanelsOfPage.h"
#include "shell/ShellMessages.h"
#include "shell/Startup.h"
#include "core/SkinChange.h"
#include "sim/SimBus.h"
#include "tests/shell/RenderWindow.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Rows of the device-page tables: the tab index of each kind.
constexpr int kMouseTab = kModelMouse;
constexpr int kKeyboardTab = kModelKeyboard;
constexpr int kMousePadTab = kModelMousePad;

class MainWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClock(&clock);
    // Handlers that pause (to the front, a session's end) move the time themselves.
    clock.SetSleeperThread(std::this_thread::get_id());
    InitSkinResources();
    RegisterSingleInstanceMessage();
    RegisterGuidMessages();
    main = std::make_unique<CMainWnd>(MainWndOptions{false, false});
    ASSERT_NE(main->CreateHeadless(), nullptr);
    main->OnWindowInit();
    Pump();
  }
  void TearDown() override {
    if (main) shelltest::SettleCommands(*main, clock);
    main.reset();
    sim::RemoveAllDevices();
    platform::msg::DispatchPending();
    platform::SetClock(nullptr);
  }
  // Runs what is queued and the timers due by now, and the pages' commands.
  void Pump() {
    for (int i = 0; i < 4; ++i) platform::msg::DispatchPending();
    if (main) shelltest::SettleCommands(*main, clock);
  }
  void Advance(int ms) {
    // Step by the shortest timer period so re-armed timers fire in order.
    for (int t = 0; t < ms; t += 5) {
      clock.Advance(5);
      PumpLettingPausesEnd();
    }
  }
  // A handler may pause on the fake clock (a page ends a configuration
  // session 10 ms after its last write): while a pump is held up, fake time
  // moves on by itself. A pump that does not pause takes no extra time.
  void PumpLettingPausesEnd() {
    std::atomic<bool> done{false};
    std::thread time([&] {
      while (!done.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!done.load()) clock.Advance(1);
      }
    });
    Pump();
    done.store(true);
    time.join();
  }
  void Scan() {
    main->RunDeviceScanPass();
    Pump();
  }
  // A scan whose handlers pause (a session's end waits 10 ms): fake time
  // follows real time until the scan is through.
  void ScanWhileTimeMoves() {
    std::atomic<bool> done{false};
    std::thread time([&] {
      while (!done.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        clock.Advance(1);
      }
    });
    main->RunDeviceScanPass();
    done.store(true);
    time.join();
    Pump();
  }
  CDeviceOptionUI* Tab(int i) { return main->GetTabEntry(i); }
  bool Shown(int i) { return Tab(i) && Tab(i)->IsShown(); }
  bool HintShown() {
    auto* hint = main->GetPaintManager().FindControl(L"No_device_Link");
    return hint && hint->IsVisible();
  }
  // The device pages, which the hint stands in for.
  bool PagesShown() {
    auto* pages = main->GetPaintManager().FindControl(L"device_switch");
    return pages && pages->IsVisible();
  }
  CMarluneUSBDevice* Page(int tab) { return Tab(tab)->GetDevice(); }

  // Data and settings of this test alone: other tests running beside it
  // choose languages in settings of their own.
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config")};
  ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
  platform::FakeClock clock;
  std::unique_ptr<CMainWnd> main;
};

TEST_F(MainWndTest, StartsWithFourHiddenTabsAndNoCurrentDevice) {
  ASSERT_EQ(main->GetTabCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(Shown(i)) << i;
    ASSERT_NE(Page(i), nullptr);
    EXPECT_EQ(Page(i)->GetModelIndex(), i);
  }
  EXPECT_EQ(main->PowerWidgets().size(), 4u);
  EXPECT_EQ(main->GetCurrentDevice(), nullptr);
  main->RunDeviceScanPass();  // nothing attached: the window is told to come up
  Pump();
  EXPECT_TRUE(HintShown());
  EXPECT_FALSE(PagesShown());
}

TEST_F(MainWndTest, AKeyboardClaimsBothInterfacesAndItsTabIsShownAndSelected) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  EXPECT_EQ(main->DeviceTable().Entry(0).inUse, 1);  // command interface
  EXPECT_EQ(main->DeviceTable().Entry(1).inUse, 1);  // notification interface
  EXPECT_TRUE(Shown(kKeyboardTab));
  EXPECT_TRUE(Tab(kKeyboardTab)->IsDeviceSelected());
  EXPECT_EQ(main->GetCurrentDevice(), Page(kKeyboardTab));
  EXPECT_TRUE(Page(kKeyboardTab)->GetCommandChannel().IsOpen());
  EXPECT_FALSE(HintShown());
  EXPECT_TRUE(PagesShown());
}

// A keyboard interface the window could not open when the scan claimed it
// (held by another at that moment) is opened once it can be: the command
// interface (collection 4) and the event interface (collection 3) alike.
TEST_F(MainWndTest, AKeyboardInterfaceThatCouldNotBeOpenedWhenFoundIsOpenedOnceItCan) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  CMarluneUSBDevice* page = Page(kKeyboardTab);
  const struct {
    int collection;
    std::function<bool()> opened;
  } cases[] = {
      {4, [&] { return page->GetCommandChannel().IsOpen(); }},
      {3, [&] { return page->IsSyncListenerRunning(1) && page->GetNotifyChannel().IsOpen(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.collection);
    std::wstring held;
    std::vector<std::wstring> paths;
    platform::hid::EnumeratePaths(&paths);
    for (const std::wstring& p : paths) {
      platform::hid::PathParts parts;
      if (platform::hid::ParseDevicePath(p, &parts) && parts.product_id == keyboard->ProductId() &&
          parts.collection == c.collection)
        held = p;
    }
    ASSERT_FALSE(held.empty());
    CHidDevice holder;
    ASSERT_TRUE(holder.Open(held.c_str(), true, true, true, true));
    Scan();
    EXPECT_FALSE(c.opened());
    holder.Close();
    for (int pass = 0; pass < 3; ++pass) {
      Scan();
      Advance(100);
    }
    EXPECT_TRUE(c.opened()) << "the interface stays unopened";
    EXPECT_TRUE(Shown(kKeyboardTab));
    sim::RemoveDevice(keyboard);
    Scan();
    keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  }
}

// Devices plugged in that nothing can open (nodes without access) are never
// called missing: the hint says none answers, in both languages, until one
// opens; once they are gone it asks for a device again.
TEST_F(MainWndTest, DevicesPluggedInThatCannotBeOpenedAreNotCalledMissing) {
  auto hint = [&] {
    const auto* title = main->GetPaintManager().FindControl(L"No_device_Link_text");
    const auto* line = main->GetPaintManager().FindControl(L"No_device_Link_hint");
    return title->GetText().str() + L" / " + line->GetText().str();
  };
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  auto mouse = sim::PlugDevice(sim::Kind::Mouse);
  keyboard->SetOpenRefused(true);
  mouse->SetOpenRefused(true);
  Scan();
  EXPECT_TRUE(HintShown());
  EXPECT_EQ(hint(), L"No device answers / A ZELMORA device is plugged in but does not answer; still trying");
  DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml");
  EXPECT_EQ(hint(), L"设备无响应 / 已连接 ZELMORA 设备，但它没有响应；正在继续尝试");
  DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
  keyboard->SetOpenRefused(false);
  Scan();
  EXPECT_TRUE(Shown(kKeyboardTab));
  EXPECT_FALSE(HintShown());
  sim::RemoveDevice(keyboard);
  Scan();
  EXPECT_TRUE(HintShown());
  EXPECT_EQ(hint(), L"No device answers / A ZELMORA device is plugged in but does not answer; still trying");
  sim::RemoveDevice(mouse);
  Scan();
  EXPECT_TRUE(HintShown());
  EXPECT_EQ(hint(), L"No device connected / Plug in a ZELMORA keyboard, mouse, mouse pad or headset");
}

// A device that could not be opened comes back into the place under the
// pointer: the tab the pointer rests on is drawn as it is, not as selected;
// the selected one alone is.
TEST_F(MainWndTest, OneTabIsDrawnSelectedWhereverThePointerRests) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  auto mouse = sim::PlugDevice(sim::Kind::Mouse);
  mouse->SetOpenRefused(true);
  Scan();
  DuiLib::CPaintManagerUI& pm = main->GetPaintManager();
  auto icon = [&](int tab) { return pm.FindSubControlByName(Tab(tab), L"device_select")->GetPos(); };
  auto move = [&](POINT at) {
    LRESULT r = 0;
    pm.MessageHandler(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y), r);
  };
  auto middle = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
  // The pixels of a tab's picture as the window paints it now.
  auto picture = [&](int tab) {
    shelltest::RenderedWindow shot(pm, 1000, 640);
    const RECT r = icon(tab);
    std::vector<std::uint32_t> pixels;
    for (int y = r.top; y < r.bottom; y += 2)
      for (int x = r.left; x < r.right; x += 2) pixels.push_back(shot.Pixel(x, y));
    return pixels;
  };
  { shelltest::RenderedWindow laidOut(pm, 1000, 640); }
  ASSERT_TRUE(Tab(kKeyboardTab)->IsDeviceSelected());
  const POINT rest = middle(icon(kKeyboardTab));
  move(rest);
  const std::vector<std::uint32_t> selected = picture(kKeyboardTab);

  mouse->SetOpenRefused(false);
  Scan();
  { shelltest::RenderedWindow laidOut(pm, 1000, 640); }
  ASSERT_TRUE(Shown(kMouseTab));
  const RECT mouseIcon = icon(kMouseTab);
  ASSERT_TRUE(PtInRect(&mouseIcon, rest)) << "the mouse's tab did not come under the pointer";
  move(POINT{rest.x + 1, rest.y});
  const std::vector<std::uint32_t> pointed = picture(kMouseTab);
  move(POINT{5, 630});
  const std::vector<std::uint32_t> plain = picture(kMouseTab);
  EXPECT_EQ(pointed, plain) << "the tab under the pointer is drawn otherwise than it is";
  EXPECT_FALSE(Tab(kMouseTab)->IsDeviceSelected());
  EXPECT_TRUE(Tab(kKeyboardTab)->IsDeviceSelected());
  EXPECT_EQ(picture(kKeyboardTab), selected);
}

TEST_F(MainWndTest, ASecondDeviceIsShownWithoutTakingTheSelection) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  auto mouse = sim::PlugDevice(sim::Kind::Mouse);
  Scan();
  EXPECT_TRUE(Shown(kMouseTab));
  EXPECT_FALSE(Tab(kMouseTab)->IsDeviceSelected());
  EXPECT_EQ(main->GetCurrentDevice(), Page(kKeyboardTab));
}

TEST_F(MainWndTest, RemovingTheCurrentDeviceSelectsAnotherOrShowsTheHint) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  auto pad = sim::PlugDevice(sim::Kind::MousePad);
  Scan();
  ASSERT_EQ(main->GetCurrentDevice(), Page(kKeyboardTab));
  // A key edit waiting for input on the keyboard ends with it.
  ::SendMessageW(main->GetHWND(), kMsgHookSwitch, 1, 0);
  main->SetKeyEditState(false, false);
  ASSERT_TRUE(main->IsHookInstalled());

  sim::RemoveDevice(keyboard);
  Scan();
  EXPECT_FALSE(Shown(kKeyboardTab));
  EXPECT_FALSE(Page(kKeyboardTab)->GetCommandChannel().IsOpen());
  EXPECT_EQ(main->GetCurrentDevice(), Page(kMousePadTab));
  EXPECT_FALSE(main->IsHookInstalled());
  EXPECT_TRUE(main->IsKeyEditFinished());
  EXPECT_FALSE(HintShown());
  EXPECT_TRUE(PagesShown());

  // The last one gone: the hint alone, not over the last page shown.
  sim::RemoveDevice(pad);
  Scan();
  EXPECT_EQ(main->GetCurrentDevice(), nullptr);
  EXPECT_TRUE(HintShown());
  EXPECT_FALSE(PagesShown());
  auto* pages = static_cast<DuiLib::CTabLayoutUI*>(main->GetPaintManager().FindControl(L"device_switch"));
  EXPECT_EQ(pages->GetCurSel(), 0);
}

TEST_F(MainWndTest, ADuplicateKeyboardWaitsForTheFirstToGo) {
  auto first = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  const std::wstring firstPath = main->DeviceTable().Entry(0).devicePath.GetData();
  auto second = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  EXPECT_EQ(main->DeviceTable().Entry(0).devicePath.GetData(), firstPath);
  sim::RemoveDevice(first);
  Scan();  // frees the entries
  EXPECT_FALSE(Shown(kKeyboardTab));
  Scan();  // claims them for the second keyboard
  EXPECT_NE(main->DeviceTable().Entry(0).devicePath.GetData(), firstPath);
  EXPECT_EQ(main->DeviceTable().Entry(0).inUse, 1);
  EXPECT_TRUE(Shown(kKeyboardTab));
}

TEST_F(MainWndTest, EveryRegisteredAndSkinClassNameYieldsItsControl) {
  struct Case {
    const wchar_t* name;
    bool factory;  // a factory name; else a skin name the main window resolves
    bool page;
  };
  const Case cases[] = {
      {L"CCircleProgressUI", true, false},
      {L"CChartViewUI", true, false},
      {L"CWndUI", true, false},
      {L"CSelectPanelUI", true, false},
      {L"CDeviceKeyButtonUI", true, false},
      {L"CCloudShareListItemUI", true, false},
      {L"CDeviceOptionUI", true, false},
      {L"CMpDevicePowerUI", true, false},
      {L"CComboEditContainerElementUI", true, false},
      {L"CHandImgButtonUI", true, false},
      {L"CHandImgSelectButtonUI", true, false},
      {L"CRedioMacroButtonUI", true, false},
      {L"CAudioRecordUI", true, false},
      {L"CMagicControlUI", true, false},
      {L"CVoice6533ControlUI", true, false},
      {L"CMarluneUSBDevice", true, true},
      {L"CMarluneMousePadDevice", true, true},
      {L"CMarluneHS6533Device", true, true},
      {L"CircleProgress", false, false},
      {L"SelectPanel", false, false},
      {L"DeviceKeyButton", false, false},
      {L"HandImgButton", false, false},
      {L"AudioRecord", false, false},
      {L"HandImgSelectButton", false, false},
      {L"RedioMacroButton", false, false},
      {L"ComboEditContainerElement", false, false},
      {L"MagicControl", false, false},
      {L"Voice6533Control", false, false},
      {L"MarluneMousePadDevice", false, true},
      {L"MarluneHS6533Device", false, true},
      {L"MarluneMouseDevice", false, true},
      {L"marlunekeyboarddevice", false, true},
  };
  for (const Case& c : cases) {
    DuiLib::CControlUI* control =
        c.factory ? DuiLib::CControlFactory::GetInstance()->CreateControl(c.name) : main->CreateControl(c.name);
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(dynamic_cast<CMarluneUSBDevice*>(control) != nullptr, c.page);
    delete control;
  }
  EXPECT_EQ(main->CreateControl(L"NoSuchControl"), nullptr);
}

TEST_F(MainWndTest, CablePluggedWhileOnTheReceiverSwitchesTheSamePage) {
  auto receiver = sim::PlugDevice(sim::Kind::MouseReceiver);
  Scan();
  CMarluneUSBDevice* page = Page(kMouseTab);
  ASSERT_TRUE(page->GetCommandChannel().IsOpen());
  EXPECT_TRUE(page->GetCommandChannel().IsWireless());
  EXPECT_FALSE(Shown(kMouseTab));  // shown once the link timer finds the mouse
  Advance(500);
  EXPECT_TRUE(Shown(kMouseTab));

  auto cable = sim::PlugDevice(sim::Kind::Mouse);
  Scan();
  EXPECT_TRUE(page->GetCommandChannel().IsOpen());
  EXPECT_FALSE(page->GetCommandChannel().IsWireless());
  EXPECT_TRUE(Shown(kMouseTab));

  sim::RemoveDevice(cable);
  ScanWhileTimeMoves();
  EXPECT_TRUE(page->GetCommandChannel().IsOpen());
  EXPECT_TRUE(page->GetCommandChannel().IsWireless());
  EXPECT_EQ(Page(kMouseTab), page);
}

// The session commands a device took, in order: "(" begin, ")" end.
std::string Sessions(const sim::SimDevice& device) {
  std::string out;
  for (const sim::LogEntry& e : device.Log()) {
    if (e.type != sim::LogEntry::kOut || e.bytes.size() < 4 || e.bytes[0] != 0x04) continue;
    if (e.bytes[3] == 0x01) out += '(';
    if (e.bytes[3] == 0x02) out += ')';
  }
  return out;
}

TEST_F(MainWndTest, EverySessionASwitchBeginsIsEnded) {
  struct Case {
    sim::Kind cable, receiver;
    int tab;
  };
  for (const Case& c : {Case{sim::Kind::Mouse, sim::Kind::MouseReceiver, kMouseTab},
                        Case{sim::Kind::Keyboard, sim::Kind::KeyboardReceiver, kKeyboardTab}}) {
    SCOPED_TRACE(sim::KindName(c.cable));
    auto receiver = sim::PlugDevice(c.receiver);
    Scan();
    Advance(600);  // the link timer finds the device behind the receiver
    ASSERT_TRUE(Shown(c.tab));
    // Two rounds of cable in (to wired) and cable out (back to the receiver).
    for (int round = 0; round < 2; ++round) {
      auto cable = sim::PlugDevice(c.cable);
      ScanWhileTimeMoves();
      ASSERT_FALSE(Page(c.tab)->GetCommandChannel().IsWireless());
      EXPECT_EQ(Sessions(*cable), "");
      sim::RemoveDevice(cable);
      ScanWhileTimeMoves();
      ASSERT_TRUE(Page(c.tab)->GetCommandChannel().IsWireless());
    }
    // Each switch to the receiver ends what it begins; the page, which reads
    // its device at attach, adds a session of its own each time. The fake
    // clock moves with real time during a scan, so a slow build (a sanitizer)
    // may also meet the tab's link check: more sessions, each one ended.
    const std::string sessions = Sessions(*receiver);
    EXPECT_GE(sessions.size(), std::string("()()()()()").size()) << sessions;
    std::string pairs;
    for (std::size_t i = 0; i < sessions.size() / 2; ++i) pairs += "()";
    EXPECT_EQ(sessions, pairs) << "a session begun inside another, or not ended";
    EXPECT_FALSE(receiver->SessionOpen());
    EXPECT_TRUE(receiver->Problems().empty());
    sim::RemoveDevice(receiver);
    Scan();
    EXPECT_FALSE(Page(c.tab)->GetCommandChannel().IsOpen());
  }
}

TEST_F(MainWndTest, DevicesComingAndGoingWhileAsleepAreNotLost) {
  ::SendMessageW(main->GetHWND(), WM_POWERBROADCAST, kPbtSuspend, 0);
  ASSERT_FALSE(main->IsAwake());
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  EXPECT_TRUE(Shown(kKeyboardTab));
  sim::RemoveDevice(keyboard);
  Scan();
  EXPECT_FALSE(Shown(kKeyboardTab));
  ::SendMessageW(main->GetHWND(), WM_POWERBROADCAST, kPbtResumeAutomatic, 0);
  EXPECT_TRUE(main->IsAwake());
}

// The window comes when the scan's first pass has ended, or after a second
// when that pass is held up; a pass that ends after that shows nothing again.
// Without a screen the show is seen by what it refreshes: the device pages'
// place. The no-device hint comes only once a first pass found nothing.
TEST_F(MainWndTest, TheFirstShowComesWithTheFirstPassOrAfterASecond) {
  DuiLib::CControlUI* hint = nullptr;
  DuiLib::CControlUI* pages = nullptr;
  auto fresh = [&] {
    main.reset();
    main = std::make_unique<CMainWnd>(MainWndOptions{false, false});
    ASSERT_NE(main->CreateHeadless(), nullptr);
    main->OnWindowInit();
    Pump();
    hint = main->GetPaintManager().FindControl(L"No_device_Link");
    pages = main->GetPaintManager().FindControl(L"device_switch");
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(pages, nullptr);
    EXPECT_FALSE(hint->IsVisible()) << "a claim about devices before any scan";
    pages->SetVisible(true);
  };
  // Time without the pauses of device sessions: no device answers here.
  auto wait = [&](int ms) {
    for (int t = 0; t < ms; t += 5) {
      clock.Advance(5);
      Pump();
    }
  };
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "the first pass held" : "the first pass at once");
    fresh();
    if (HasFatalFailure()) return;
    if (!held) {
      Scan();
      EXPECT_TRUE(hint->IsVisible()) << "the first pass did not show the window";
      hint->SetVisible(false);
      wait(1100);
      EXPECT_FALSE(hint->IsVisible()) << "the time-out showed the window again";
      continue;
    }
    wait(980);
    EXPECT_TRUE(pages->IsVisible()) << "shown before the first pass or the time-out";
    // A timer's tick past the second: the window, with no claim about devices.
    wait(40);
    EXPECT_FALSE(pages->IsVisible()) << "no window a second after the start";
    EXPECT_FALSE(hint->IsVisible()) << "\"No device connected\" before the first pass ended";
    // The pass ends late: the hint now says what it found.
    Scan();
    EXPECT_TRUE(hint->IsVisible());
    // A second start still brings it.
    hint->SetVisible(false);
    ::PostMessageW(main->GetHWND(), ShellMessages().singleInstance, 0, 1);
    Pump();
    EXPECT_TRUE(hint->IsVisible());
  }
}

TEST_F(MainWndTest, ASecondStartIsAnsweredEvenWhileAsleep) {
  // The window refreshes its hint when it comes to the front.
  Scan();
  main->GetPaintManager().FindControl(L"No_device_Link")->SetVisible(false);
  ::SendMessageW(main->GetHWND(), WM_POWERBROADCAST, kPbtSuspend, 0);
  ::PostMessageW(main->GetHWND(), ShellMessages().singleInstance, 0, 1);
  Pump();
  EXPECT_TRUE(HintShown());
}

// The power poll keeps its cadence after the device has gone, as a page that
// shows power does, but on the closed channel it sends nothing.
TEST_F(MainWndTest, ThePowerPollGoesOnAfterRemovalAndSendsNothing) {
  auto mouse = sim::PlugDevice(sim::Kind::Mouse);
  Scan();
  Advance(600);  // link check, then the first power read
  sim::RemoveDevice(mouse);
  Scan();
  mouse->ClearLog();
  for (int round = 0; round < 3; ++round) {
    Advance(5000);
    const int next = platform::msg::NextTimerDelayMs();
    EXPECT_GE(next, 0) << round;
    EXPECT_LE(next, 5000) << round;
  }
  EXPECT_TRUE(mouse->Log().empty());
}

// LED frames of a page nobody sees (the window is not shown here) run while
// the device itself takes them: the keyboard while its music or external
// colour effect streams, only while the program drives the lights; the
// headset whenever it is attached, whatever the light control says.
TEST_F(MainWndTest, LedFramesOfAnUnseenPageRunWhileTheDeviceTakesThem) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  Advance(600);  // link check and the first frame
  EXPECT_EQ(platform::msg::NextTimerDelayMs(), -1) << "frames of a hidden window kept running";
  auto liveFrames = [&] {
    auto lock = keyboard->Lock();
    return keyboard->Firmware().LightFrameCount();
  };

  CMarluneUSBDevice* page = Page(kKeyboardTab);
  LightInfo music = page->GetLightSettings();
  const int oldMode = music.mode;
  music.mode = 29;
  page->SetLightSettings(music);
  Advance(100);
  EXPECT_GE(platform::msg::NextTimerDelayMs(), 0) << "the streaming page's frames stopped";
  ASSERT_TRUE(page->GetLightOutput().WaitIdle(5000));
  const int streamed = liveFrames();
  EXPECT_GT(streamed, 0) << "no live frame reached the keyboard";
  main->SetLightControlAll(0);
  Advance(100);
  EXPECT_EQ(platform::msg::NextTimerDelayMs(), -1) << "frames ran with the light output off";
  main->SetLightControlAll(1);
  Advance(100);
  EXPECT_GE(platform::msg::NextTimerDelayMs(), 0) << "frames did not resume with the light output";
  ASSERT_TRUE(page->GetLightOutput().WaitIdle(5000));
  EXPECT_GT(liveFrames(), streamed);
  music.mode = static_cast<std::uint8_t>(oldMode == 29 || oldMode == 30 ? 5 : oldMode);
  page->SetLightSettings(music);
  Advance(100);
  EXPECT_EQ(platform::msg::NextTimerDelayMs(), -1);
  sim::RemoveDevice(keyboard);
  Scan();

  auto headset = sim::PlugDevice(sim::Kind::Headset);
  Scan();
  Advance(600);
  CMarluneUSBDevice* headsetPage = Page(kModelHeadset);
  ASSERT_NE(headsetPage, nullptr);
  main->SetLightControlAll(0);
  main->SetWindowActiveAll(0);
  const int before = headset->HeadsetLedReports();
  // 200 ms of the 64 Hz tick the 10 ms timer runs on: 12 or 13 frames of
  // 12 reports. Each step's frame is waited for, so none is replaced by the
  // next however slowly the machine runs.
  for (int step = 0; step < 20; ++step) {
    Advance(10);
    ASSERT_TRUE(headsetPage->GetLightOutput().WaitIdle(5000));
  }
  EXPECT_GE(platform::msg::NextTimerDelayMs(), 0) << "the headset's frames stopped";
  EXPECT_GE(headset->HeadsetLedReports() - before, 12 * 12);
}

TEST_F(MainWndTest, ASecondGameMessageKeepsTheUsersOwnModeToRestore) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  CMarluneUSBDevice* page = main->GetCurrentDevice();
  ASSERT_EQ(page, Page(kKeyboardTab));
  // The game light's bookkeeping is what counts here: with its channel shut
  // the keyboard page sends nothing, so no exchange waits on the fake clock.
  // The link timer then attaches the page, which loads its profile.
  page->GetCommandChannel().SetOpen(false);
  Advance(600);
  LightInfo mine = page->GetLightSettings();
  mine.mode = 5;
  page->SetLightSettings(mine);
  CLightControlUI* panel = LightPanelOf(page);
  ASSERT_NE(panel, nullptr);
  const UINT start = ShellMessages().gameStart;
  ::SendMessageW(main->GetHWND(), start, 0, 7);
  EXPECT_EQ(page->GetLightSettings().mode, 7);
  EXPECT_EQ(panel->GetSelectedMode(), 7);  // the panel shows the game's mode
  Advance(2000);
  ::SendMessageW(main->GetHWND(), ShellMessages().gameKill, 0, 9);
  EXPECT_EQ(page->GetLightSettings().mode, 9);
  EXPECT_EQ(panel->GetSelectedMode(), 9);
  Advance(4000);  // less than 5000 ms after the last message: still the game's light
  EXPECT_EQ(page->GetLightSettings().mode, 9);
  Advance(1100);
  EXPECT_EQ(page->GetLightSettings().mode, 5);
  EXPECT_EQ(panel->GetSelectedMode(), 5);  // and the user's again after it
}

// Timer 1066 gives the light back on the current device only; a game message
// of variant 1 or 2 saves no mode to give back.
TEST_F(MainWndTest, TheGameLightIsRestoredOnTheCurrentDeviceAlone) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  auto pad = sim::PlugDevice(sim::Kind::MousePad);
  Scan();
  CMarluneUSBDevice* keyboardPage = Page(kKeyboardTab);
  keyboardPage->GetCommandChannel().SetOpen(false);  // as above: no exchange on the fake clock
  Advance(600);
  CMarluneUSBDevice* padPage = Page(kMousePadTab);
  LightInfo mine = keyboardPage->GetLightSettings();
  mine.mode = 3;
  keyboardPage->SetLightSettings(mine);
  LightInfo padLight = padPage->GetLightSettings();
  padLight.mode = 6;
  padLight.oldMode = 2;
  padPage->SetLightSettings(padLight);

  ::SendMessageW(main->GetHWND(), ShellMessages().gameStart, 0, 8);
  main->SelectDeviceTab(kMousePadTab, true, true);  // the user moves on to the pad
  ::SendMessageW(main->GetHWND(), ShellMessages().gameEnd, 1, 9);
  EXPECT_EQ(padPage->GetLightSettings().mode, 9);
  EXPECT_EQ(padPage->GetLightSettings().oldMode, 2);  // variant 1 saves nothing
  Advance(5100);
  EXPECT_EQ(padPage->GetLightSettings().mode, 2);
  EXPECT_EQ(keyboardPage->GetLightSettings().mode, 8);  // not the current device
}

TEST_F(MainWndTest, ALanguageTheListDoesNotNameChangesAndSavesNothing) {
  const int before = main->GetLanguageIndex();
  main->SetLanguage(1);
  EXPECT_EQ(main->GetLanguageIndex(), 1);
  EXPECT_EQ(main->LoadLanguageIndex(), 1);  // saved as its id
  main->SetLanguage(before);
  for (int bad : {-1, 2, 99}) {
    main->SetLanguage(bad);
    EXPECT_EQ(main->GetLanguageIndex(), before) << bad;
    EXPECT_EQ(main->LoadLanguageIndex(), before) << bad;
  }
}

TEST_F(MainWndTest, OtherProcessesReachOnlyWhatCooperatingProgramsSend) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  CMarluneUSBDevice* page = main->GetCurrentDevice();
  ASSERT_NE(page, nullptr);
  const HWND wnd = main->GetHWND();
  const int mode = page->GetLightSettings().mode;
  // Private numbers and out-of-range values from outside change nothing.
  platform::msg::SendExternal(wnd, kMsgReceiverLink, kKeyboardTab, 0);
  EXPECT_TRUE(Shown(kKeyboardTab));
  platform::msg::SendExternal(wnd, kMsgDeviceRemoved, 0, 0);
  EXPECT_TRUE(page->GetCommandChannel().IsOpen());
  platform::msg::SendExternal(wnd, ShellMessages().gameStart, 0, 200);
  platform::msg::SendExternal(wnd, ShellMessages().gameStart, 7, 3);
  EXPECT_EQ(page->GetLightSettings().mode, mode);
  platform::msg::SendExternal(wnd, ShellMessages().hookKeySingleKey, 0x41, 0);
  // What cooperating programs do send is taken.
  platform::msg::SendExternal(wnd, ShellMessages().lightControl, 1, 0);
  EXPECT_EQ(main->GetLightControlFlag(), 0);
  platform::msg::SendExternal(wnd, ShellMessages().gameStart, 0, 4);
  EXPECT_EQ(page->GetLightSettings().mode, 4);
}

TEST_F(MainWndTest, TheUpdateListTakesTheVersionOfEachOpenDevice) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  main->BuildUpdateDeviceList();
  const auto& list = main->GetUpdateList();
  ASSERT_EQ(list.size(), UpdateTable().size());
  const int version = Page(kKeyboardTab)->GetCommandChannel().Attributes().version_number;
  EXPECT_EQ(list[kKeyboardTab].version, version);
  EXPECT_EQ(list[kMouseTab].version, 0);
  EXPECT_EQ(list[kKeyboardTab].modelCode, UpdateTable()[kKeyboardTab].modelCode);
  sim::RemoveDevice(keyboard);
  Scan();
  main->BuildUpdateDeviceList();
  EXPECT_EQ(main->GetUpdateList()[kKeyboardTab].version, 0);
}

// A window that is gone must not stay among the receivers of skin changes,
// nor answer the language texts. A receiver made in its place (in the same
// memory) shows a registration left behind as a call, where a call into the
// dead window would only crash now and then.
TEST_F(MainWndTest, ASecondWindowGoneLeavesNoRegistrationBehind) {
  struct Recorder : SkinChangeReceiver {
    int Receive(SkinChangedParam) override { return ++calls; }
    int calls = 0;
  };
  alignas(CMainWnd) static unsigned char storage[sizeof(CMainWnd)];
  auto* second = new (storage) CMainWnd(MainWndOptions{false, false});
  ASSERT_NE(second->CreateHeadless(), nullptr);
  auto* place = reinterpret_cast<unsigned char*>(static_cast<SkinChangeReceiver*>(second));
  const DuiLib::IQueryControlText* texts = second;
  ASSERT_LE(place + sizeof(Recorder), storage + sizeof storage);
  second->~CMainWnd();
  platform::msg::DispatchPending();
  EXPECT_NE(DuiLib::CResourceManager::GetInstance()->GetTextQueryInterface(), texts);
  auto* standIn = new (place) Recorder;
  BroadcastSkinChange(GetSkinChangeObserver(), SkinChangedParam{true, 0xFF203040, L""});
  EXPECT_EQ(standIn->calls, 0);
  standIn->~Recorder();
  DuiLib::CControlUI* root = main->GetPaintManager().FindControl(L"root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetBkColor(), 0xFF203040u) << "the window still open still follows";
}

}  // namespace
