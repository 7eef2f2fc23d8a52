// The simulated device kinds and the identity each presents on the bus.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

enum class Kind { Keyboard, KeyboardReceiver, Mouse, MouseReceiver, MousePad, Headset };

constexpr std::uint16_t kVendorId = 0x1209;

// "keyboard", "keyboard-receiver", "mouse", "mouse-receiver", "mousepad", "headset".
const char* KindName(Kind kind);
bool ParseKind(const std::string& name, Kind* kind);
std::uint16_t ProductId(Kind kind);
bool IsReceiver(Kind kind);
// The device a receiver reaches; a device kind maps to itself.
Kind DeviceBehind(Kind kind);

}  // namespace sim
