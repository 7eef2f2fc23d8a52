// The ways the program meets again a device it has attached, each after the
// device was brought to hold other values than the profile's: a test then
// holds what the page shows against what the device holds and the file says.
#pragma once

#include <functional>
#include <memory>

#include "tests/faults/FaultRig.h"

namespace faults {

enum class Meet {
  kRestart,
  kReplug,
  kToReceiver,
  kToWired,
  kFreshFolder,
  kSlotThenRestart,
  // What befalls the files while the program is off, then a start.
  kProfileDeleted,
  kProfileDamaged,
  kOlderFolder,      // the copy KeepFolder made is put back
  kChosenElsewhere,  // another program chose a copy of the profile; the one it was is the defaults again
};
struct MeetName {
  Meet meet;
  const char* name;
};
extern const MeetName kMeets[6];
extern const MeetName kFileMeets[4];

// Whether the meeting leaves the program a profile made at its start, with
// no choice of the user's in it.
bool MakesProfile(Meet meet);

// A copy of the rig's data folder as it is now, for kOlderFolder to put back.
void KeepFolder(Rig& rig);

// The kind a rig for the meeting starts on: the receiver's for a switch to
// the cable, else the cable's.
sim::Kind StartKind(Meet meet, sim::Kind wired, sim::Kind receiver);

// Meets the attached rig's device again. `differ` runs, with that device
// locked, on the firmware the page then meets, before it meets it; `watch`,
// where given, on that device just before, unlocked. Returns once the page
// has read it, and gives that device; the rig's own stays plugged in after a
// switch to the cable, and a receiver a switch plugged stays until the rig
// ends.
std::shared_ptr<sim::SimDevice> MeetAgain(Rig& rig, Meet meet, sim::Kind wired, sim::Kind receiver,
                                          const std::function<void(sim::SimFirmware&)>& differ,
                                          const std::function<void(sim::SimDevice&)>& watch = {});

}  // namespace faults
