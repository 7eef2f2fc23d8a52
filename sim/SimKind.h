// The simulated device kinds and the identity each presents on the bus: a
// link (cable or receiver) of one of the program's device models
// (core/DeviceTables.h), with the ids the program ships with.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

enum class Kind { Keyboard, KeyboardReceiver, Mouse, MouseReceiver, MousePad, Headset };

// "keyboard", "keyboard-receiver", "mouse", "mouse-receiver", "mousepad", "headset".
const char* KindName(Kind kind);
bool ParseKind(const std::string& name, Kind* kind);
std::uint16_t VendorId(Kind kind);
std::uint16_t ProductId(Kind kind);
bool IsReceiver(Kind kind);
// The device a receiver reaches; a device kind maps to itself.
Kind DeviceBehind(Kind kind);
// The interface that carries command reports and device events.
int CommandInterface(Kind kind);

}  // namespace sim
