// Devices behind a receiver: the tab follows the receiver and its link, and
// the timers of a receiver that has gone do nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels/MpDevicePowerUI.h"
#include "platform/debug.h"
#include "shell/PanelsOfPage.h"
#include "tests/shell/ShellFixture.h"

namespace {

using ReceiverTabs = shelltest::MainWindow;

// Requests of one command the device took.
int Requests(const sim::SimDevice& device, std::uint8_t command) {
  int n = 0;
  for (const sim::LogEntry& e : device.Log()) {
    n += e.type == sim::LogEntry::kOut && e.bytes.size() > 3 && e.bytes[0] == 0x04 && e.bytes[3] == command;
  }
  return n;
}

// Plugged, found by the link timer, unplugged after four seconds: the link
// timers still due find a closed channel and leave the tab hidden for good.
TEST_F(ReceiverTabs, AnUnpluggedReceiversTabStaysHidden) {
  struct Case {
    sim::Kind receiver;
    int tab;
  } cases[] = {{sim::Kind::KeyboardReceiver, kModelKeyboard}, {sim::Kind::MouseReceiver, kModelMouse}};
  for (const Case& c : cases) {
    SCOPED_TRACE(sim::KindName(c.receiver));
    auto receiver = sim::PlugDevice(c.receiver);
    Scan();
    Advance(600);
    ASSERT_TRUE(Shown(c.tab));
    ASSERT_EQ(main->GetCurrentDevice(), Page(c.tab));
    Advance(3400);
    sim::RemoveDevice(receiver);
    Scan();
    ASSERT_FALSE(Shown(c.tab));
    receiver->ClearLog();
    Advance(10000);
    EXPECT_FALSE(Shown(c.tab));
    EXPECT_EQ(main->GetCurrentDevice(), nullptr);
    EXPECT_TRUE(HintShown());
    EXPECT_TRUE(receiver->Log().empty());
  }
}

// Pulling the cable while the receiver is claimed moves the page to the
// receiver; a link that does not answer is asked 26 times, each failure
// followed by a pause, the last one not reported.
TEST_F(ReceiverTabs, AfterASwitchTheLinkIsAskedTwentySixTimes) {
  auto receiver = sim::PlugDevice(sim::Kind::MouseReceiver);
  Scan();
  Advance(600);
  auto cable = sim::PlugDevice(sim::Kind::Mouse);
  Scan();
  ASSERT_FALSE(Page(kModelMouse)->GetCommandChannel().IsWireless());
  receiver->SetLinked(false);
  receiver->ClearLog();
  std::vector<std::wstring> lines;
  platform::SetDebugSink([&](const std::wstring& text) { lines.push_back(text); });
  const std::int64_t before = clock.NowMicros();
  sim::RemoveDevice(cable);
  Scan();
  platform::SetDebugSink(nullptr);
  ASSERT_TRUE(Page(kModelMouse)->GetCommandChannel().IsWireless());
  // The switch asks 26 times (25 failed answers below); the mouse page then
  // checks the link before its own power and attach reads.
  EXPECT_GE(Requests(*receiver, 0xAA), 26);
  int failures = 0;
  for (const std::wstring& l : lines) failures += l == L"switch: the receiver does not reach its device yet\n";
  EXPECT_EQ(failures, 25);
  // 26 pauses of 50 ms, each ending on a timer step (62.5 ms), the first one
  // at least 50 ms long.
  EXPECT_GE(clock.NowMicros() - before, 50000 + 25 * 62500);
}

// A level read from a device that has gone says nothing about the next one:
// its power display goes back to showing no gauge.
TEST_F(ReceiverTabs, APowerDisplayIsClearedWhenItsDeviceGoes) {
  auto receiver = sim::PlugDevice(sim::Kind::MouseReceiver);
  Scan();
  Advance(600);
  CMpDevicePowerUI* power = PowerWidgetOf(Page(kModelMouse));
  ASSERT_NE(power, nullptr);
  power->ShowLayout(true);
  const BYTE report[4] = {57, 0, 0, 1};
  power->ShowPowerReport(report, sizeof report);
  auto& pm = main->GetPaintManager();
  ASSERT_TRUE(pm.FindSubControlByName(power, L"device_power_value")->IsVisible());
  sim::RemoveDevice(receiver);
  Scan();
  EXPECT_FALSE(pm.FindSubControlByName(power, L"device_power_value")->IsVisible());
  EXPECT_FALSE(pm.FindSubControlByName(power, L"device_wuxian_logo")->IsVisible());
}

}  // namespace

namespace {

// Found by the hot-plug soak: a receiver pulled while the cable held the
// device left the page's receiver transport open on the gone interface (a
// socket and its events held until the next switch).
TEST_F(ReceiverTabs, AReceiverPulledWhileTheCableHoldsTheDeviceIsLetGo) {
  struct Case {
    sim::Kind cable, receiver;
    int tab;
  } cases[] = {{sim::Kind::Keyboard, sim::Kind::KeyboardReceiver, kModelKeyboard},
               {sim::Kind::Mouse, sim::Kind::MouseReceiver, kModelMouse}};
  for (const Case& c : cases) {
    SCOPED_TRACE(sim::KindName(c.receiver));
    auto cable = sim::PlugDevice(c.cable);
    auto receiver = sim::PlugDevice(c.receiver);
    Scan();
    Advance(600);
    // The cable goes and comes back: the page went to the receiver and back.
    sim::RemoveDevice(cable);
    Scan();
    sim::PlugDevice(cable);
    Scan();
    CDeviceCommandChannel& channel = Page(c.tab)->GetCommandChannel();
    ASSERT_FALSE(channel.IsWireless());
    ASSERT_TRUE(channel.ReceiverTransport().IsOpen());
    sim::RemoveDevice(receiver);
    Scan();
    EXPECT_FALSE(channel.ReceiverTransport().IsOpen());
    EXPECT_TRUE(channel.IsOpen());
    EXPECT_TRUE(Shown(c.tab));
    sim::RemoveDevice(cable);
    Scan();
  }
}

}  // namespace
