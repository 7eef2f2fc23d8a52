// The power status and the receiver link of the keyboard and mouse pages,
// which read both the same way.
#pragma once

#include <array>
#include <cstdint>

#include "core/DeviceCommandChannel.h"

class CMarluneUSBDevice;

namespace pagepower {

constexpr int kPowerStatusBytes = 6;
using PowerStatus = std::array<std::uint8_t, kPowerStatusBytes>;

// The 6-byte status at address 0, with byte 3 the connection (1 through the
// receiver, 0 wired). False, with nothing read, when the channel is closed,
// polling is suspended, the device is out of the receiver's reach or the
// read fails.
bool ReadPowerStatus(CDeviceCommandChannel& channel, bool pollSuspended, PowerStatus& out);

// The page's power read, on its command worker: shown on its power widget
// and reported to its notify window as the battery level (byte 4) once it
// is in. A failed read shows nothing.
void UpdatePagePower(CMarluneUSBDevice& page);

// True when the channel is open through the receiver and the device behind
// it answers (command worker).
bool IsReceiverLinkUp(CDeviceCommandChannel& channel);

}  // namespace pagepower
