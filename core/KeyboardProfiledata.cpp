/*
 * Moves keyboard options and custom key colours between plain structs and the JSON tree in
 * section_, with lock_ held for the whole of each method. Reading is not free of writes: fetching
 * colours also repairs the stored group. Two small byte helpers, which touch no profile, follow at
 * the end.
 */
#include "core/KeyboardProfiledata.h"

#include <algorithm>
#include <cstring>

#include "core/ProfiledataJson.h"

using namespace profjson;

namespace {

// The order is shared with the value arrays in SetSystemSettings and GetSystemSettings, which pair
// with it by index; change all three together.
const char* const kKeyboardKeys[6] = {"Repeat", "RepeatDelay", "Key6Flag", "PollingRate", "WFlag", "WinFlag"};

Json::Value ColorObject(const CustomKeyColor& c) {
  Json::Value o(Json::objectValue);
  o["Red"] = c.red;
  o["Green"] = c.green;
  o["Blue"] = c.blue;
  o["Alpha"] = c.alpha;
  return o;
}

bool ValidGroup(int group) { return group >= 0 && group < kMaxCustomColorGroups; }

}  // namespace

void CKeyboardProfiledata::SetSystemSettings(const KeyboardSystemSettings& s) {
  Hold hold(lock_);
  const std::uint16_t v[6] = {s.repeat, s.repeatDelay, s.key6Flag, s.pollingRate, s.wFlag, s.winFlag};
  Json::Value& stages = Member(section_, "SystemStages");
  for (int i = 0; i < 6; ++i) Member(stages, kKeyboardKeys[i]) = v[i];
}

KeyboardSystemSettings CKeyboardProfiledata::GetSystemSettings() {
  Hold hold(lock_);
  KeyboardSystemSettings s;
  Json::Value* st = Look(section_, "SystemStages");
  // Without stored stages the caller gets the struct's defaults.
  if (!st) return s;
  std::uint16_t* v[6] = {&s.repeat, &s.repeatDelay, &s.key6Flag, &s.pollingRate, &s.wFlag, &s.winFlag};
  for (int i = 0; i < 6; ++i) {
    *v[i] = Word(*st, kKeyboardKeys[i]);
    LeaveNulls(*st, {kKeyboardKeys[i]});
  }
  return s;
}

void CKeyboardProfiledata::SetCustomLightColors(const std::vector<CustomKeyColor>& colors, int group) {
  Hold hold(lock_);
  if (!ValidGroup(group)) return;
  Json::Value* g = Element(Member(Member(section_, "CustomLightMode"), "LightColorInfo"), group);
  // Colours past the 170th are dropped.
  const size_t n = std::min<size_t>(colors.size(), kMaxCustomColorsPerGroup);
  for (size_t i = 0; i < n; ++i) *Element(*g, static_cast<long long>(i)) = ColorObject(colors[i]);
}

std::vector<CustomKeyColor> CKeyboardProfiledata::GetCustomLightColors(int group, int count) {
  Hold hold(lock_);
  // Clamped before it sizes a vector: -1 gives an empty result, 200 gives 170 colours.
  count = std::clamp(count, 0, kMaxCustomColorsPerGroup);
  if (!ValidGroup(group)) return std::vector<CustomKeyColor>(count);
  std::vector<CustomKeyColor> colors(count);
  Json::Value* g = Element(Member(Member(section_, "CustomLightMode"), "LightColorInfo"), group);
  // Anything but an array is replaced by an empty one, so the loop below fills every requested
  // slot anew.
  if (!g->isArray()) *g = Json::Value(Json::arrayValue);
  for (int i = 0; i < count; ++i) {
    const Json::Value* e = At(*g, i);
    // A missing or malformed entry is overwritten with a zero colour in the section, and colors[i]
    // keeps its initial value.
    if (!e || !e->isObject()) {
      *Element(*g, i) = ColorObject(CustomKeyColor{});
      continue;
    }
    colors[i] = {Byte(*e, "Red"), Byte(*e, "Green"), Byte(*e, "Blue"), Byte(*e, "Alpha")};
    LeaveNulls((*g)[i], {"Red", "Green", "Blue", "Alpha"});
  }
  return colors;
}

// Stores the index as given; the range is checked on reading, in GetCustomLightGroupIndex.
void CKeyboardProfiledata::SetCustomLightGroupIndex(int group) {
  Hold hold(lock_);
  Member(Member(section_, "CustomLightMode"), "CustomLightModeGroupIndex") = group;
}

int CKeyboardProfiledata::GetCustomLightGroupIndex() {
  Hold hold(lock_);
  Json::Value* mode = Look(section_, "CustomLightMode");
  const long long g = mode ? Int(*mode, "CustomLightModeGroupIndex") : 0;
  if (mode) LeaveNulls(*mode, {"CustomLightModeGroupIndex"});
  // Clamped before narrowing to int: 4294967299 would otherwise be cut to 3 and pass for a valid
  // group. Here it becomes 16, fails the check and reads as 0.
  return ValidGroup(static_cast<int>(std::clamp<long long>(g, -1, kMaxCustomColorGroups))) ? static_cast<int>(g) : 0;
}

// With limit 6 and step 1, up from 5 gives 0. Down from 0 wraps to 255, which is not below the
// limit, and so gives 5.
std::uint8_t StepWrap(bool up, std::uint8_t limit, std::uint8_t value, std::uint8_t step) {
  if (up) {
    const auto v = static_cast<std::uint8_t>(value + step);
    return v >= limit ? 0 : v;
  }
  const auto v = static_cast<std::uint8_t>(value - step);
  return v >= limit ? static_cast<std::uint8_t>(limit - step) : v;
}

void ZeroBytes(void* buffer, unsigned count) {
  if (buffer && count) std::memset(buffer, 0, count);
}
