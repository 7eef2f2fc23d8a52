// A change the device has not taken yet stands over what a read of the
// device brings, until the device takes it: a change made while the
// cable's attach reads ran and the cable then pulled, a change the device
// refused before a replug, a change made while a reload's read was under way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/BasicProfiledata.h"
#include "core/MouseProfiledata.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "tests/faults/FaultRig.h"

namespace faults {
namespace {

constexpr std::uint8_t kChosenRed = 10;
constexpr std::size_t kRedByte = 6;

std::uint8_t FileRed(CMarluneUSBDevice& page) {
  CBasicProfiledata file;
  file.LoadSection(page.GetProfilePath().GetData());
  return file.GetLightInfo().red;
}

// The receiver's attach begins its reads before the cable's have ended: the
// end of the cable's must not end the receiver's, whose reads are still an
// attach's.
TEST(SwitchDuringReads, AChangeMadeWhileTheCablesReadsRanStandsOverTheReceiversReads) {
  Rig rig(sim::Kind::Mouse);
  std::shared_ptr<sim::SimDevice> receiver = sim::PlugDevice(sim::Kind::MouseReceiver);
  rig.Find();
  rig.Plug();
  rig.Find();
  auto& page = dynamic_cast<CMarluneMouseDevice&>(*rig.page());
  ASSERT_FALSE(page.GetCommandChannel().IsWireless());
  ASSERT_NE(page.GetLightSettings().red, kChosenRed);
  rig.Bounded([&] {
    // As the cable's link check attaches. What the worker hands back runs
    // only after the switch below has begun the receiver's reads.
    page.OnDeviceAttached();
    LightInfo light = page.GetLightSettings();
    light.red = kChosenRed;
    page.SetLightSettings(light);
    page.SaveProfileData();
    page.ApplyProfileLighting();
    rig.device().Unplug();
    rig.main().RunDeviceScanPass();
    rig.RunCommands();
  });
  rig.Settle(kSettleMs);
  ASSERT_TRUE(page.GetCommandChannel().IsWireless());
  {
    auto hold = receiver->Lock();
    EXPECT_EQ(receiver->Firmware().ProfileMemory()[kRedByte], kChosenRed) << "the mouse";
  }
  EXPECT_EQ(page.GetLightSettings().red, kChosenRed) << "the page";
  EXPECT_EQ(FileRed(page), kChosenRed) << "the profile file";
  EXPECT_EQ(receiver->Problems(), std::vector<std::string>{});
}

void ChangeLight(CMarluneUSBDevice& page) {
  LightInfo light = page.GetLightSettings();
  light.red = kChosenRed;
  ChooseLight(page, light);
}

// Byte 11 of the mouse's block: its polling rate, the user's where the
// profile was theirs, the mouse's where it was made at this start.
constexpr std::size_t kPollingByte = 11;

std::uint8_t FilePolling(CMarluneUSBDevice& page) {
  CMouseProfiledata file;
  file.LoadSection(page.GetProfilePath().GetData());
  return static_cast<std::uint8_t>(file.GetSystemSettings().reportRate);
}

// The cable's reads of a profile made at this start have all run, and the
// receiver's attach begins its reads before what the cable's brought is
// handed back: the end of the cable's is not the attach's. The profile
// takes what the receiver's reads bring and nothing is written over it;
// the next change carries it.
TEST(SwitchDuringReads, AProfileMadeAtThisStartTakesTheReceiversReadsAndTheNextChangeCarriesThem) {
  constexpr std::uint8_t kCablePolling = 1;
  constexpr std::uint8_t kReceiverPolling = 3;
  Rig rig(sim::Kind::Mouse);
  rig.Plug();
  {
    auto hold = rig.device().Lock();
    rig.device().Firmware().ProfileMemory()[kPollingByte] = kCablePolling;
  }
  // The cable is found; its link check has not attached yet.
  for (int pass = 0; pass < 2; ++pass) rig.Bounded([&] { rig.main().RunDeviceScanPass(); });
  auto& page = dynamic_cast<CMarluneMouseDevice&>(*rig.page());
  ASSERT_FALSE(page.GetCommandChannel().IsWireless());
  std::shared_ptr<sim::SimDevice> receiver;
  std::size_t from = 0;
  rig.Bounded([&] {
    page.OnDeviceAttached();
    // Every read has run on the cable; none of what they brought is handed back.
    while (!page.GetCommands().IsIdle()) page.GetCommands().WaitIdle(1);
    receiver = sim::PlugDevice(sim::Kind::MouseReceiver);
    {
      auto hold = receiver->Lock();
      receiver->Firmware().ProfileMemory()[kPollingByte] = kReceiverPolling;
    }
    from = receiver->Log().size();
    rig.device().Unplug();
    rig.main().RunDeviceScanPass();
    rig.RunCommands();
  });
  rig.Settle(kSettleMs);
  ASSERT_TRUE(page.GetCommandChannel().IsWireless());
  ASSERT_TRUE(rig.AwaitReads());
  // The reports of block writes the receiver took since the switch.
  auto writes = [&] {
    int n = 0;
    const std::vector<sim::LogEntry> log = receiver->Log();
    for (std::size_t i = from; i < log.size(); ++i)
      if (log[i].type == sim::LogEntry::kOut && log[i].bytes.size() > 3 &&
          log[i].bytes[3] == zelproto::kCmdWriteProfile)
        ++n;
    return n;
  };
  EXPECT_EQ(writes(), 0) << "the attach wrote over the receiver's mouse";
  EXPECT_EQ(page.GetSystemStages().reportRate, kReceiverPolling) << "the page";
  EXPECT_EQ(FilePolling(page), kReceiverPolling) << "the profile file";

  rig.Bounded([&] {
    ChangeLight(page);
    rig.RunCommands();
  });
  EXPECT_GT(writes(), 0) << "the change";
  {
    auto hold = receiver->Lock();
    EXPECT_EQ(receiver->Firmware().ProfileMemory()[kRedByte], kChosenRed) << "the mouse's light";
    EXPECT_EQ(receiver->Firmware().ProfileMemory()[kPollingByte], kReceiverPolling) << "the mouse's polling rate";
  }
  EXPECT_EQ(FilePolling(page), kReceiverPolling) << "the profile file after the change";
  EXPECT_FALSE(receiver->SessionOpen());
  EXPECT_EQ(receiver->Problems(), std::vector<std::string>{});
}

// A light change the mouse or the pad refused, then the device unplugged
// and plugged in again: the attach reads what the device held before, and
// the change stands over it until the device takes it.
TEST(UntakenChange, StandsOverWhatTheNextAttachReads) {
  for (sim::Kind kind : {sim::Kind::Mouse, sim::Kind::MousePad}) {
    SCOPED_TRACE(kind == sim::Kind::Mouse ? "mouse" : "pad");
    Rig rig(kind);
    rig.Attach();
    CMarluneUSBDevice& page = *rig.page();
    sim::Fault fault;
    fault.command = zelproto::kCmdWriteProfile;
    fault.type = sim::Fault::kStatus;
    rig.device().AddFault(fault);
    rig.Bounded([&] {
      ChangeLight(page);
      rig.RunCommands();
    });
    ASSERT_FALSE(page.AreChangesTaken());
    rig.device().Unplug();
    rig.Find();
    rig.device().ClearFaults();
    rig.Attach();
    rig.Settle(2 * static_cast<int>(CMarluneUSBDevice::kAttachRetryMs) + kSettleMs);
    EXPECT_EQ(rig.page()->GetLightSettings().red, kChosenRed) << "the page";
    EXPECT_EQ(FileRed(*rig.page()), kChosenRed) << "the profile file";
    EXPECT_TRUE(rig.page()->AreChangesTaken());
    EXPECT_EQ(rig.device().Problems(), std::vector<std::string>{});
  }
}

// A light change made while a read of the block is under way (a reload the
// device asked for) is handed over after the read and reaches the device
// after it: the read does not take the page and the file back to what the
// device held.
TEST(UntakenChange, AChangeMadeDuringAReadStandsOverIt) {
  for (sim::Kind kind : {sim::Kind::Mouse, sim::Kind::MousePad}) {
    SCOPED_TRACE(kind == sim::Kind::Mouse ? "mouse" : "pad");
    Rig rig(kind);
    rig.Attach();
    CMarluneUSBDevice& page = *rig.page();
    rig.DuringHeldRead(0x401, zelproto::kCmdReadProfile, [&] { ChangeLight(page); });
    rig.Settle(kSettleMs);
    EXPECT_EQ(page.GetLightSettings().red, kChosenRed) << "the page";
    EXPECT_EQ(FileRed(page), kChosenRed) << "the profile file";
    EXPECT_TRUE(page.AreChangesTaken());
    EXPECT_EQ(rig.device().Problems(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace faults
