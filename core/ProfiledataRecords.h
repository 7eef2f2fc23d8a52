// The records the profile data hands to device pages and panels.
#pragma once

#include <cstdint>

#include "core/KeyAssignment.h"
#include "dui/UIString.h"

// Highest brightness level and speed of the light engines; values read from
// files are clamped to these before they index the engines' tables.
constexpr std::uint8_t kMaxLightBrightness = 13;
constexpr std::uint8_t kMaxLightSpeed = 4;

struct LightInfo {
  std::uint8_t mode = 0;
  std::uint8_t brightness = 0;  // 0..13
  std::uint8_t speed = 0;       // 0..4
  std::uint8_t direction = 0;
  std::uint8_t multiColor = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t spare[2] = {0, 0};
  std::uint8_t present = 0;      // set for an element of a per-LED list that holds a record
  std::uint8_t zzccLedMode = 0;  // sub-mode
  std::uint8_t customGroup = 0;  // custom colour slot
  std::uint8_t oldMode = 0;      // the mode game light events restore
};
static_assert(sizeof(LightInfo) == 14);

struct AudioLightSettings {
  std::uint8_t mode = 0;
  std::uint8_t bkRed = 0, bkGreen = 0, bkBlue = 0;
  std::uint8_t fgRed = 0, fgGreen = 0, fgBlue = 0;
  std::uint8_t sevenColor = 0;  // multi-colour flag
  std::uint8_t colorType = 0;   // 1 foreground, 0 background
};
static_assert(sizeof(AudioLightSettings) == 9);

// One step of a saved custom light effect.
struct LightEffectStep {
  LightInfo light;          // fields 0-7 used, the rest 0
  std::int32_t timeMs = 0;  // "Time"
  std::int32_t cycles = 0;  // "Cyle"
};
static_assert(sizeof(LightEffectStep) == 24);

// One macro or recoil event as devices receive it.
struct MacroStep {
  std::uint8_t delayLow = 0;
  std::uint8_t delayHigh = 0;
  std::uint8_t type = 0;  // bit 7 set for a press
  std::uint8_t button = 0;
};
static_assert(sizeof(MacroStep) == 4);

#pragma pack(push, 1)
struct DpiStage {
  std::uint8_t enabled = 0;  // "StageActive" of a stage
  std::uint8_t xy = 0;
  std::uint16_t dpiX = 0;
  std::uint16_t dpiY = 0;
  std::uint8_t red = 0, green = 0, blue = 0;
};
#pragma pack(pop)
static_assert(sizeof(DpiStage) == 9);

struct HeadsetSettings {
  std::int32_t magicEnable = 0;
  std::int32_t magicType = 0;
  std::int32_t eqType = 0;  // 0 none, 1-12 presets, 13 custom
  std::int32_t customEqSelectIndex = 0;
  std::int32_t micInSelect = 0;
  std::int32_t micInValue = 0;
  std::int32_t micMonitorSelect = 0;
  std::int32_t micMonitorValue = 0;
};

struct KeyboardSystemSettings {
  std::uint16_t repeat = 0;
  std::uint16_t repeatDelay = 0;
  std::uint16_t key6Flag = 0;
  std::uint16_t pollingRate = 0;
  std::uint16_t wFlag = 0;
  std::uint16_t winFlag = 0;
};

struct MouseSystemSettings {
  std::uint16_t doubleClickTime = 0;
  std::uint16_t mouseSpeed = 0;
  std::uint16_t pointerPrecision = 0;
  std::uint16_t scrollPage = 0;
  std::uint16_t wheelScrollLines = 0;
  std::uint16_t reportRate = 0;  // report-rate index
};

struct CorrectInfo {
  std::uint8_t pixThresh = 0;
  std::uint8_t minSq = 0;
  std::uint8_t select = 0;
  DuiLib::CDuiString name;
};

struct CustomKeyColor {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};
static_assert(sizeof(CustomKeyColor) == 4);
