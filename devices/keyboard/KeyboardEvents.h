// What one device event value of the keyboard asks the page to do. The
// wired keyboard's interface also reports key presses for the light effects;
// the receiver's does not.
#pragma once

#include <cstdint>

namespace kbd {

constexpr std::uint16_t kEventReload = 0x401;
constexpr std::uint16_t kEventReloadProfile = 0x402;
constexpr std::uint16_t kEventCounted = 0x404;
constexpr std::uint16_t kEventKeyPress = 0x500;    // + hardware key
constexpr std::uint16_t kEventKeyRelease = 0x600;  // + hardware key

// Device kinds of the keyboard's two notification interfaces.
constexpr int kWiredInterface = 1;
constexpr int kReceiverInterface = 9;

struct EventActions {
  bool reload = false;         // arm the reload timer
  bool reloadProfile = false;  // set the pending device-event code first
  bool counted = false;        // the 0x404 counter steps
  int keyAction = 0;           // 1 press, 2 release of hardware key
  std::uint8_t key = 0;
  bool slotReport = false;  // hand the value to the slot-change report
};

EventActions ClassifyEvent(std::uint16_t value, int interfaceKind);

}  // namespace kbd
