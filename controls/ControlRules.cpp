/*
 * Pure calculations behind the custom controls: selection geometry, progress and level scaling,
 * the pulse, picture panning, and lookups for cursors and message boxes. Each function works only
 * on its arguments and constant tables, so the caller keeps the state, such as the PulseState or
 * the source window, and passes it in again for the next step.
 */
#include "controls/ControlRules.h"

#include <algorithm>
#include <cwctype>

namespace DuiLib {

RECT SelectionRect(POINT start, POINT current) {
  return RECT{std::min(start.x, current.x), std::min(start.y, current.y), std::max(start.x, current.x),
              std::max(start.y, current.y)};
}

// A band without width or height has an empty intersection with everything and so selects nothing.
int RangeSelectedFlag(const RECT& child, const RECT& band) {
  RECT meet{};
  return IntersectRect(&meet, &child, &band) ? 1 : 0;
}

std::optional<int> RingSweepDegrees(int value, int minimum, int maximum) {
  if (maximum <= minimum) return std::nullopt;
  // Measured from the minimum so a range that does not start at 0 still fills
  // from empty to full.
  float ratio = static_cast<float>(static_cast<double>(value) - minimum) /
                static_cast<float>(static_cast<double>(maximum) - minimum);
  // Values outside the range show an empty or a full ring. With 20..60, a value of 30 gives 10 /
  // 40 = 0.25, so 90 degrees.
  ratio = std::clamp(ratio, 0.0f, 1.0f);
  return static_cast<int>(ratio * 360.0f);
}

int LevelBarCount(int width) {
  if (width <= 0) return 0;
  // Rounded up, so an odd last pixel column still gets its bar: width 5 gives 3 bars, and from
  // width 999 on the cap of 500 holds.
  return std::min(kLevelSampleCount, (width + 1) / 2);
}

int LevelBarOffset(int sample, int height) {
  // Widened to long long because sample times height can exceed an int. At height 100 a sample of
  // 4096 gives 100 - 50 = 50.
  long long s = std::clamp(sample, 0, kLevelFullScale);
  return height - static_cast<int>(s * height / kLevelFullScale);
}

PulseState NextPulse(PulseState state) {
  if (state.direction == 1) {
    state.fade += 20;
    // Clamped at both ends, as the steps do not land on them: falling from 255 reaches 95 after
    // eight steps, and the ninth gives 75, held at 80.
    if (state.fade >= 255) {
      state.fade = 255;
      state.direction = 0;
    }
  } else {
    state.fade -= 20;
    if (state.fade <= 80) {
      state.fade = 80;
      state.direction = 1;
    }
  }
  return state;
}

namespace {

// One axis of the pan: low/high are the window's edges, extent the picture's.
void PanAxis(LONG& low, LONG& high, LONG last, LONG now, int extent) {
  if (now < last) {
    LONG room = extent - high;
    if (room > 0) {
      LONG step = std::min<LONG>(last - now, room);
      low += step;
      high += step;
    }
  } else if (low > 0) {
    LONG step = now - last;
    if (step < low) {
      low -= step;
      high -= step;
    } else {
      // The far edge must move before low is cleared, or the window would change size: 10..110
      // with a step of 25 becomes 0..100.
      high -= low;
      low = 0;
    }
  }
}

}  // namespace

void PanSourceWindow(RECT& window, POINT last, POINT now, int pictureWidth, int pictureHeight) {
  PanAxis(window.left, window.right, last.x, now.x, pictureWidth);
  PanAxis(window.top, window.bottom, last.y, now.y, pictureHeight);
}

namespace {

bool EqualNoCase(const wchar_t* a, const wchar_t* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b) {
    if (std::towlower(*a) != std::towlower(*b)) return false;
  }
  // Equal only when both strings ended together, so a mere prefix does not match.
  return *a == *b;
}

struct CursorName {
  const wchar_t* name;
  int id;
};

constexpr CursorName kCursors[] = {
    {L"arrow", 32512},  {L"ibeam", 32513},   {L"wait", 32514},     {L"cross", 32515},    {L"uparrow", 32516},
    {L"size", 32640},   {L"icon", 32641},    {L"sizenwse", 32642}, {L"sizenesw", 32643}, {L"sizewe", 32644},
    {L"sizens", 32645}, {L"sizeall", 32646}, {L"no", 32648},       {L"hand", 32649},
};

}  // namespace

int CursorIdForName(const wchar_t* name) {
  for (const CursorName& c : kCursors) {
    if (EqualNoCase(name, c.name)) return c.id;
  }
  return 0;
}

bool IsSupportedMsgDpi(int dpi) {
  switch (dpi) {
    case 48:
    case 72:
    case 96:
    case 120:
    case 144:
    case 168:
    case 192:
      return true;
    default:
      return false;
  }
}

std::optional<MsgButtons> MsgButtonsForMode(int mode) {
  if (mode == 0) return MsgButtons{true, false};
  if (mode == 1) return MsgButtons{true, true};
  return std::nullopt;
}

std::optional<int> MsgResultForClick(const wchar_t* name, bool isCloseButton) {
  // The close button wins over any name it carries.
  if (isCloseButton) return 2;
  if (EqualNoCase(name, L"confirm_btn")) return 1;
  if (EqualNoCase(name, L"cancel_btn")) return 0;
  return std::nullopt;
}

}  // namespace DuiLib
