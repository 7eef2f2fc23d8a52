/*
 * Builds the colour wheel, brightness curves and speed tables while compiling, so they are ready
 * before any start-up code runs and never change afterwards. Two 32-entry ramps become six hue
 * sectors through WheelEntry, and one 64-entry rise supplies both the breathing and the wave
 * curve. Build fills an array by calling a function for each index, while SpeedTable spreads short
 * row ranges over a flat byte array.
 */
#include "core/LightTables.h"

#include <cstddef>
#include <utility>

namespace {

// clang-format off
using Ramp = std::array<std::uint8_t, 32>;

// The wheel's two ramps.
constexpr Ramp kRise = {1,   3,   5,   7,   10,  14,  18,  22,  26,  32,  38,
                        44,  50,  57,  65,  73,  81,  89,  99,  109, 119, 129,
                        140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
// Not an exact mirror of the rise: it starts below 255 and ends at 0, so neighbouring sectors
// share no colour. Entry 31 is {255, 255, 0} and entry 32 is {248, 255, 0}.
constexpr Ramp kFall = {248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124,
                        114, 104, 94,  85,  77,  69,  61,  53,  47,  41,  35,
                        29,  24,  20,  16,  12,  8,   6,   4,   2,   0};

// First half of the breathing curve; the second half mirrors it.
constexpr std::array<std::uint8_t, 64> kBreathRise = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

constexpr LightRgb WheelEntry(int k) {
  // The sector picks which channel moves and p how far. For k = 100, p is 4 and the sector is 3,
  // giving {0, 194, 255}.
  const int p = k % 32;
  switch ((k % 192) / 32) {
    case 0: return {255, kRise[p], 0};
    case 1: return {kFall[p], 255, 0};
    case 2: return {0, 255, kRise[p]};
    case 3: return {0, kFall[p], 255};
    case 4: return {kRise[p], 0, 255};
    default: return {255, 0, kFall[p]};
  }
}

template <typename T, std::size_t N, typename F>
constexpr std::array<T, N> Build(F entry) {
  std::array<T, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = entry(static_cast<int>(i));
  return out;
}

struct SpeedRow {
  int first;  // rows first..last share the five speeds
  int last;
  std::uint8_t speeds[5];
};

template <std::size_t N>
constexpr std::array<std::uint8_t, N> SpeedTable(std::initializer_list<SpeedRow> rows) {
  std::array<std::uint8_t, N> out{};
  // Later ranges overwrite earlier ones, so a general range must come before its exceptions, as
  // row 5 does in MouseLightSpeedTable.
  for (const SpeedRow& r : rows)
    for (int row = r.first; row <= r.last; ++row)
      for (int s = 0; s < 5; ++s) out[row * kLightSpeedRowBytes + s] = r.speeds[s];
  return out;
}

}  // namespace

constinit const std::array<LightRgb, 256> ColorWheel = Build<LightRgb, 256>(WheelEntry);

constinit const std::array<LightRgb, 4> PresetColors = {
    {{0x00, 0xFF, 0xB4}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF}, {0xFF, 0x00, 0x00}}};

// Entries 63 and 64 both read the peak of 255, and entries 0 and 127 both read 0, so the breath
// repeats without a jump.
constinit const std::array<std::uint8_t, 128> BreathingCurve =
    Build<std::uint8_t, 128>([](int i) { return kBreathRise[i < 64 ? i : 127 - i]; });

// The middle of the breathing rise (entries 16..63), up and back down.
constinit const std::array<std::uint8_t, 96> WaveCurve =
    Build<std::uint8_t, 96>([](int i) { return kBreathRise[16 + (i < 48 ? i : 95 - i)]; });

// 19 per step, with the top step at full 255.
constinit const std::array<std::uint8_t, 14> BrightnessLevels = {0,   19,  38,  57,  76,  95,  114,
                                                       133, 152, 171, 190, 209, 228, 255};

constinit const LightSpeedRows15 LightSpeedTable = SpeedTable<15 * kLightSpeedRowBytes>({{0, 14, {8, 6, 4, 2, 1}}});

constinit const LightSpeedRows15 KeyLightSpeedTable = SpeedTable<15 * kLightSpeedRowBytes>({{0, 14, {8, 6, 4, 2, 1}}});

constinit const LightSpeedRows15 MouseLightSpeedTable =
    SpeedTable<15 * kLightSpeedRowBytes>({{0, 14, {8, 6, 4, 2, 1}}, {5, 5, {16, 12, 8, 4, 2}}});

// The ranges must cover rows 0 to 41 without a gap, since an unlisted row would keep zero ticks.
// Row 1 at speed 3 is byte 18 and holds 2.
constinit const LightSpeedRows42 KeyboardLightSpeedTable = SpeedTable<42 * kLightSpeedRowBytes>({
    {0, 5, {5, 4, 3, 2, 1}},
    {6, 10, {10, 8, 6, 4, 2}},
    {11, 11, {8, 6, 4, 2, 1}},
    {12, 15, {5, 4, 3, 2, 1}},
    {16, 16, {3, 3, 3, 3, 3}},
    {17, 17, {10, 8, 6, 4, 2}},
    {18, 18, {3, 3, 3, 3, 3}},
    {19, 41, {10, 8, 6, 4, 2}},
});
// clang-format on
