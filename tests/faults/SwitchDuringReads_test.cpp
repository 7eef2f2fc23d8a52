// The cable's attach reads run when the user makes a change and then pulls
// the cable: the receiver's attach begins its own reads before the cable's
// have ended. The end of the cable's reads must not end the receiver's: what
// they read is still an attach's, and the change, which the device never
// got, stands over it on the device, on the page and in the file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MouseProfiledata.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "tests/faults/FaultRig.h"

namespace faults {
namespace {

constexpr std::uint8_t kChosenRed = 10;
constexpr std::size_t kRedByte = 6;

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
  CMouseProfiledata file;
  file.LoadSection(page.GetProfilePath().GetData());
  EXPECT_EQ(file.GetLightInfo().red, kChosenRed) << "the profile file";
  EXPECT_EQ(receiver->Problems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace faults
