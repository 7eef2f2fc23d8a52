// A change the device has not taken yet stands over what a read of the
// device brings, until the device takes it: a change made while the
// cable's attach reads ran and the cable then pulled, a change the device
// refused before a replug, a change made while a reload's read was under way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/BasicProfiledata.h"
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
