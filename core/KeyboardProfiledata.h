// The keyboard's profile data: option values and the custom per-key colour
// groups with the chosen group.
#pragma once

#include <vector>

#include "core/BasicProfiledata.h"

// Colour groups and colours per group kept in a profile; requests beyond
// these read as absent and write nothing.
constexpr int kMaxCustomColorGroups = 16;
constexpr int kMaxCustomColorsPerGroup = 170;

class CKeyboardProfiledata : public CBasicProfiledata {
 public:
  void SetSystemSettings(const KeyboardSystemSettings& s);
  KeyboardSystemSettings GetSystemSettings();
  // Writes elements 0..n-1 of the group; stored elements beyond stay.
  void SetCustomLightColors(const std::vector<CustomKeyColor>& colors, int group);
  // count colours of the group; absent ones are zero and are stored as zero
  // colours in the section.
  std::vector<CustomKeyColor> GetCustomLightColors(int group, int count);
  void SetCustomLightGroupIndex(int group);
  int GetCustomLightGroupIndex();
};

// Next value of a wrap-around counter in 8-bit arithmetic.
std::uint8_t StepWrap(bool up, std::uint8_t limit, std::uint8_t value, std::uint8_t step);
void ZeroBytes(void* buffer, unsigned count);
