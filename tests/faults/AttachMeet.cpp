#include "tests/faults/AttachMeet.h"

#include <filesystem>

#include "sim/SimBus.h"

namespace faults {

const MeetName kMeets[6] = {
    {Meet::kRestart, "the_program_restarted"},
    {Meet::kReplug, "replugged"},
    {Meet::kToReceiver, "switched_to_the_receiver"},
    {Meet::kToWired, "switched_to_the_cable"},
    {Meet::kFreshFolder, "restarted_with_the_data_folder_gone"},
    {Meet::kSlotThenRestart, "a_slot_switched_on_the_device_then_a_restart"},
};

sim::Kind StartKind(Meet meet, sim::Kind wired, sim::Kind receiver) {
  return meet == Meet::kToWired ? receiver : wired;
}

std::shared_ptr<sim::SimDevice> MeetAgain(Rig& rig, Meet meet, sim::Kind wired, sim::Kind receiver,
                                          const std::function<void(sim::SimFirmware&)>& differ) {
  auto change = [&](sim::SimDevice& device) {
    auto hold = device.Lock();
    differ(device.Firmware());
  };
  std::shared_ptr<sim::SimDevice> holder = rig.device_ptr();
  switch (meet) {
    case Meet::kRestart:
    case Meet::kFreshFolder:
      rig.End();
      change(*holder);
      if (meet == Meet::kFreshFolder) std::filesystem::remove_all(rig.DataFolder() + "/data");
      rig.Start();
      rig.Find();
      break;
    case Meet::kReplug:
      holder->Unplug();
      rig.Find();
      change(*holder);
      rig.Attach();
      break;
    case Meet::kToReceiver:
      // The cable's device stays in reach until it is pulled: then the page
      // goes over to the receiver.
      holder = sim::PlugDevice(receiver);
      change(*holder);
      rig.Find();
      rig.device().Unplug();
      rig.Find();
      break;
    case Meet::kToWired:
      // A cable plugged in while the receiver serves the device takes over.
      holder = sim::PlugDevice(wired);
      change(*holder);
      rig.Find();
      break;
    case Meet::kSlotThenRestart:
      change(*holder);
      holder->SendEvent(0x1002);
      rig.Settle(kSettleMs);
      rig.End();
      rig.Start();
      rig.Find();
      break;
  }
  return holder;
}

}  // namespace faults
