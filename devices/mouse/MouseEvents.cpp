/*
 * Sorts the mouse's event values into page actions and splits a profile event into its profile and
 * DPI stage.
 */
#include "devices/mouse/MouseEvents.h"

namespace mouse {

EventActions ClassifyEvent(std::uint16_t value, int interfaceKind) {
  EventActions a;
  if (value == kEventReload || value == kEventReloadAlso) {
    // Both reload values count on either interface; the branches below also test the interface.
    a.reload = true;
  } else if (value == kEventReactive && interfaceKind == kWiredInterface) {
    a.reactive = true;
  } else if (value > kEventReloadAlso && (interfaceKind == kWiredInterface || interfaceKind == kReceiverInterface)) {
    // A 0x403 that did not come through the cable lands here when it came from the receiver;
    // ProfileSwitchOf then finds no profile in it and leaves both fields at -1.
    a.profileSwitch = true;
  }
  return a;
}

ProfileSwitch ProfileSwitchOf(int value) {
  ProfileSwitch s;
  const int hi = (value >> 8) & 0xFF, lo = value & 0xFF;
  // 0x1132 has high byte 0x11 and low byte 0x32, giving profile 2 and stage 3; 0x1032 gives
  // profile 2 and leaves the stage at -1.
  if (hi != kSwitchProfile && hi != kSwitchProfileStage) return s;
  s.profile = lo & 0x0F;
  if (hi == kSwitchProfileStage) s.stage = (lo >> 4) & 0x0F;
  return s;
}

}  // namespace mouse
