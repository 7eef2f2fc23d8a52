// The cable comes while the receiver owes the mouse a change: nothing of it
// goes to the cable before the cable's own attach has read the mouse, the
// change still reaches it after them, and every session begun is ended on
// the transport it began on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/msg/window.h"
#include "tests/faults/FaultRig.h"

namespace faults {
namespace {

constexpr std::uint8_t kChosenRed = 10;
constexpr std::size_t kRedByte = 6;

bool IsRead(std::uint8_t command) { return command == 0x05 || command == 0x07; }
bool IsWrite(std::uint8_t command) { return command == 0x06 || command == 0x09 || command == 0x15 || command == 0x17; }

// The first write out on the device came after a read of the attach.
::testing::AssertionResult WritesOnlyAfterReads(const sim::SimDevice& device) {
  for (const sim::LogEntry& e : device.Log()) {
    if (e.type != sim::LogEntry::kOut || e.bytes.size() <= 3) continue;
    if (IsRead(e.bytes[3])) return ::testing::AssertionSuccess();
    if (IsWrite(e.bytes[3]))
      return ::testing::AssertionFailure() << "command 0x" << std::hex << int{e.bytes[3]} << " before any read";
  }
  return ::testing::AssertionSuccess();
}

bool Sent(const sim::SimDevice& device, std::uint8_t command) {
  for (const sim::LogEntry& e : device.Log())
    if (e.type == sim::LogEntry::kOut && e.bytes.size() > 3 && e.bytes[3] == command) return true;
  return false;
}

enum class Owed { kRefused, kInHand };

TEST(SwitchWrites, NothingGoesToTheCableBeforeItsReadsAndTheChangeStillReachesTheMouse) {
  struct Case {
    const char* what;
    Owed owed;
  };
  const Case cases[] = {
      // The receiver refused it: the link check that follows the switch
      // would try it again.
      {"refused by the receiver's mouse", Owed::kRefused},
      // Its write waits for the receiver's answer: cut by the switch, a kept
      // write would run again on the new transport.
      {"under way on the receiver", Owed::kInHand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(sim::Kind::MouseReceiver);
    rig.Plug();
    rig.Find();
    ASSERT_TRUE(rig.AwaitReads());
    CMarluneUSBDevice& page = *rig.page();
    ASSERT_TRUE(page.GetCommandChannel().IsWireless());
    LightInfo light = page.GetLightSettings();
    ASSERT_NE(light.red, kChosenRed);
    light.red = kChosenRed;
    sim::SimDevice& receiver = rig.device();
    std::shared_ptr<sim::SimDevice> cable;
    sim::Fault fault;
    fault.command = 0x06;
    if (c.owed == Owed::kRefused) {
      fault.type = sim::Fault::kStatus;
      fault.status = 0xFF;
      receiver.AddFault(fault);
      rig.Bounded([&] {
        ChooseLight(page, light);
        rig.RunCommands();
      });
      ASSERT_FALSE(page.AreChangesTaken());
      receiver.ClearFaults();
      cable = sim::PlugDevice(sim::Kind::Mouse);
      rig.Find();
    } else {
      fault.type = sim::Fault::kNoReply;
      receiver.AddFault(fault);
      rig.HoldTime(true);
      rig.Bounded([&] {
        ChooseLight(page, light);
        while (!Sent(receiver, 0x06)) {
          rig.clock().Advance(10);
          platform::msg::DispatchPending();
        }
        // While the write waits for its answer, the cable comes.
        cable = sim::PlugDevice(sim::Kind::Mouse);
        rig.main().RunDeviceScanPass();
      });
      receiver.ClearFaults();
      rig.HoldTime(false);
      rig.Find();
    }
    ASSERT_TRUE(rig.AwaitReads());
    ASSERT_FALSE(page.GetCommandChannel().IsWireless());
    EXPECT_TRUE(WritesOnlyAfterReads(*cable));
    {
      auto hold = cable->Lock();
      EXPECT_EQ(cable->Firmware().ProfileMemory()[kRedByte], kChosenRed) << "the change was lost";
    }
    EXPECT_TRUE(page.AreChangesTaken());
    EXPECT_EQ(receiver.Problems(), std::vector<std::string>{});
    EXPECT_EQ(cable->Problems(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace faults
