// Constant colour, curve and timing tables every software light frame reads.
#pragma once

#include <array>
#include <cstdint>

struct LightRgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(const LightRgb&, const LightRgb&) = default;
};

// 192 hues red -> yellow -> green -> cyan -> blue -> magenta -> red; entries
// 192..255 repeat 0..63 so any 8-bit hue reads a colour.
extern const std::array<LightRgb, 256> ColorWheel;
extern const std::array<LightRgb, 4> PresetColors;
extern const std::array<std::uint8_t, 128> BreathingCurve;
extern const std::array<std::uint8_t, 96> WaveCurve;
extern const std::array<std::uint8_t, 14> BrightnessLevels;

// Tick tables: rows of 15 bytes, bytes 0..4 are the ticks (or 200 ms units)
// for speed 0..4, bytes 5..14 are zero. Row r, speed s is byte r * 15 + s.
constexpr int kLightSpeedRowBytes = 15;
using LightSpeedRows15 = std::array<std::uint8_t, 15 * kLightSpeedRowBytes>;
using LightSpeedRows42 = std::array<std::uint8_t, 42 * kLightSpeedRowBytes>;
extern const LightSpeedRows15 LightSpeedTable;
extern const LightSpeedRows15 KeyLightSpeedTable;
extern const LightSpeedRows15 MouseLightSpeedTable;
extern const LightSpeedRows42 KeyboardLightSpeedTable;
