// Constant tables of the mouse page: its eleven logical keys with their
// factory codes and names, its LED zones, and the light modes' frames.
#pragma once

#include <cstdint>

#include "core/DeviceTables.h"
#include "core/KeyAssignment.h"

namespace mouse {

constexpr int kKeyCount = kMouseModel.keyCount;
constexpr int kLedCount = kMouseModel.ledCount;
// Key-to-hardware value of a logical key the mouse's key table does not hold.
constexpr int kNoHardwareKey = 170;
// Light modes from here on name the user's saved lights, not built-in modes.
constexpr int kFirstSavedLightMode = 12;

// Logical key -> the code the mouse ships with (left, right, middle, forward,
// back, DPI up, DPI down, DPI cycle, GM, M8, fire).
extern const KeyAssignment MouseDefaultKeyCodeTable[kKeyCount];
// Logical key -> language key of its name.
extern const wchar_t* const MouseKeyNameTable[kKeyCount];

// Seven zones of up to three LEDs each (-1: none): LED i of one side with
// LED 13 - i of the other; LED 14 belongs to zone 6.
constexpr int kZoneCount = 7;
extern const int MouseLedGroupTable[kZoneCount][3];

// The frame a light mode runs.
enum class Frame : std::uint8_t {
  Wave,
  Spectrum,
  Breathing,
  Static,
  Flash,
  ZoneMarquee,
  ReactiveFade,
  BreathingCycle,
  FlashCycle,
  Off,
  Sequence,  // the light-step player, on every pass
};

struct LightModeEntry {
  Frame frame;
  int speedRow;  // row of MouseLightSpeedTable; unused for Sequence
};
// Modes 9 and above 10 play the light steps.
LightModeEntry LightModeFrame(int mode);

}  // namespace mouse
