// Which groups of the lighting panel each light mode uses, per device kind:
// the steps run before every mode of a kind, then the row of the mode.
#pragma once

#include <cstdint>

// One step on a group: leave it, or switch it off or on (enable or show).
enum LightStep : std::int8_t { kLightKeep = -1, kLightOff = 0, kLightOn = 1 };

struct LightLayoutSteps {
  // Enabled or disabled.
  LightStep sevenColor = kLightKeep;  // "deng_7color_check"
  LightStep color = kLightKeep;       // "deng_color_layout"
  LightStep palette = kLightKeep;     // "colorpallet_layout"
  LightStep brightness = kLightKeep;  // "deng_light_layout"
  LightStep speed = kLightKeep;       // "deng_speed_layout"
  LightStep direction = kLightKeep;   // "deng_fx_layout"
  LightStep lightColor = kLightKeep;  // "light_color_layout"
  // Shown or hidden.
  LightStep speedShown = kLightKeep;    // "deng_speed_layout"
  LightStep subModeShown = kLightKeep;  // "light_combo_ZZCCmodeSelectLayout"
  LightStep audioShown = kLightKeep;    // "light_combo_AudiomodeSelectLayout"
  LightStep customShown = kLightKeep;   // "lightcustom_layout"
  LightStep sameMode = kLightKeep;      // the same-mode option is asked for (on) or not (off)
  std::int8_t colorPage = -1;           // page of "light_color_tablayout", -1 keeps it
  // Language keys of the left and right direction options; null keeps them.
  const wchar_t* directionLeft = nullptr;
  const wchar_t* directionRight = nullptr;
};

struct LightModeRow {
  std::uint64_t modes;  // bit m: the row is mode m's
  LightLayoutSteps steps;
};

struct LightKindLayout {
  const LightLayoutSteps* opening;  // null: the kind has no opening steps
  const LightModeRow* rows;
  int rowCount;
  int otherRow;  // the row of every mode no row names (the modes above the list)
};

// The layout of a device kind (1 keyboard, 2 mouse, 3 mouse pad, 4 and 7
// headset, 5 hub); null for any other kind.
const LightKindLayout* LightLayoutOfKind(int kind);
// The steps of a mode of that layout.
const LightLayoutSteps& LightStepsOfMode(const LightKindLayout& layout, int mode);
