/*
 * Sorts one event value into page actions by testing the reload codes first, then the key ranges,
 * and leaving the remaining higher values to the slot report.
 */
#include "devices/keyboard/KeyboardEvents.h"

namespace kbd {

EventActions ClassifyEvent(std::uint16_t value, int interfaceKind) {
  EventActions a;
  const bool wired = interfaceKind == kWiredInterface;
  if (value == kEventReload || value == kEventReloadProfile) {
    a.reload = true;
    a.reloadProfile = value == kEventReloadProfile;
    return a;
  }
  if (value <= kEventReloadProfile) return a;
  // 0x504 is a press of key 4. A press falls through to the slot report as well; from the receiver
  // the same value is a slot report alone.
  if (wired && value >= kEventKeyPress && value < kEventKeyPress + 0x100) {
    a.keyAction = 1;
    a.key = static_cast<std::uint8_t>(value - kEventKeyPress);
  } else if (wired && value >= kEventKeyRelease && value < kEventKeyRelease + 0x100) {
    // A release goes to the light engine only.
    a.keyAction = 2;
    a.key = static_cast<std::uint8_t>(value - kEventKeyRelease);
    return a;
  }
  a.counted = wired && value == kEventCounted;
  a.slotReport = true;
  return a;
}

}  // namespace kbd
