// What an event value the mouse reports on its notification interface asks
// the page to do.
#pragma once

#include <cstdint>

namespace mouse {

constexpr std::uint16_t kEventReload = 0x401;
constexpr std::uint16_t kEventReloadAlso = 0x402;
constexpr std::uint16_t kEventReactive = 0x403;
constexpr std::uint8_t kSwitchProfile = 0x10;       // 0x10nn: profile nn & 0x0F
constexpr std::uint8_t kSwitchProfileStage = 0x11;  // 0x11nn: also DPI stage (nn >> 4) & 0x0F

// Device kinds of the mouse's two notification interfaces.
constexpr int kWiredInterface = 2;
constexpr int kReceiverInterface = 6;

struct EventActions {
  bool reload = false;         // arm the page's reload timer
  bool reactive = false;       // light every LED of the reactive mode
  bool profileSwitch = false;  // hand the value to the profile switch
};

EventActions ClassifyEvent(std::uint16_t value, int interfaceKind);

// The switch a profile event reports: the profile (-1 none) and the DPI stage
// (-1 none).
struct ProfileSwitch {
  int profile = -1;
  int stage = -1;
};
ProfileSwitch ProfileSwitchOf(int value);

}  // namespace mouse
