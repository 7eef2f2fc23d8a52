// The headset's twelve built-in equaliser presets: band 1 to band 10 of
// presets 1 to 12, written to the chip as they stand.
#pragma once

#include <array>

constexpr int kEqPresetCount = 12;
constexpr int kEqBands = 10;
extern const std::array<std::array<int, kEqBands>, kEqPresetCount> EqPresetTable;
