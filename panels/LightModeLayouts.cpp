/*
 * Holds the tables that say, for each device kind and light mode, which panel groups are enabled,
 * shown or left alone. Small constexpr functions build the rows: Groups sets the enabled states,
 * and wrappers such as Same or Music add further steps to a copy. Each row carries a bit mask of
 * its modes, so one row can serve several. A caller first gets a kind's table from
 * LightLayoutOfKind, applies its opening steps if there are any, then applies the row that
 * LightStepsOfMode finds. The tables are built and checked at compile time and do not change at
 * run time.
 */
#include "panels/LightModeLayouts.h"

#include <initializer_list>

#include "core/DeviceTables.h"

namespace {

// Short names keep the rows below readable as columns: on, off and keep.
constexpr LightStep E = kLightOn;
constexpr LightStep D = kLightOff;
constexpr LightStep _ = kLightKeep;

// Sets one bit per mode: modes 1 and 2 give binary 110, which is 6. Modes have to lie between 0
// and 63 to fit the mask; in the constexpr tables a larger one does not compile.
constexpr std::uint64_t Modes(std::initializer_list<int> modes) {
  std::uint64_t bits = 0;
  for (int m : modes) bits |= std::uint64_t{1} << m;
  return bits;
}

// Both ends are included: Range(7, 10) sets bits 7, 8, 9 and 10, which is 0x780.
constexpr std::uint64_t Range(int first, int last) {
  std::uint64_t bits = 0;
  for (int m = first; m <= last; ++m) bits |= std::uint64_t{1} << m;
  return bits;
}

// The enabled state of the groups, in the order multi-colour, colour,
// palette, brightness, speed, direction, light colour.
constexpr LightLayoutSteps Groups(LightStep sevenColor, LightStep color, LightStep palette, LightStep brightness,
                                  LightStep speed, LightStep direction, LightStep lightColor = _) {
  LightLayoutSteps s;
  s.sevenColor = sevenColor;
  s.color = color;
  s.palette = palette;
  s.brightness = brightness;
  s.speed = speed;
  s.direction = direction;
  s.lightColor = lightColor;
  return s;
}

// Asks for the same-mode option. The panel still hides it unless it is allowed there.
constexpr LightLayoutSteps Same(LightLayoutSteps s) {
  s.sameMode = kLightOn;
  return s;
}

constexpr LightLayoutSteps Directions(LightLayoutSteps s, const wchar_t* left, const wchar_t* right) {
  s.directionLeft = left;
  s.directionRight = right;
  return s;
}

constexpr LightLayoutSteps NoSpeed(LightLayoutSteps s) {
  s.speedShown = kLightOff;
  return s;
}

// The music modes: the audio style instead of the speed, the audio colours.
constexpr LightLayoutSteps Music(LightLayoutSteps s) {
  s.speedShown = kLightOff;
  s.audioShown = kLightOn;
  // Page 1 stays open until something selects page 0 again, so a table with music modes needs
  // opening steps that do so, as the keyboard and the mouse have.
  s.colorPage = 1;
  return s;
}

// Hides the speed layout to make room for the sub-mode list, whatever enabled state the row gives
// the speed group. Keyboard mode 17 has its speed enabled and hidden.
constexpr LightLayoutSteps SubMode(LightLayoutSteps s) {
  s.speedShown = kLightOff;
  s.subModeShown = kLightOn;
  return s;
}

// Shows the custom slot list in place of the speed layout.
constexpr LightLayoutSteps Custom(LightLayoutSteps s) {
  s.speedShown = kLightOff;
  s.customShown = kLightOn;
  return s;
}

constexpr const wchar_t* kRightToLeft = L"light_set_right_to_left_text";
constexpr const wchar_t* kLeftToRight = L"light_set_left_to_right_text";
constexpr const wchar_t* kDownToUp = L"light_set_down_to_up_text";
constexpr const wchar_t* kUpToDown = L"light_set_up_to_down_text";

// Resets whatever a single keyboard row may change outside its own enabled states: direction
// texts, custom list, sub-mode list, audio list, speed and colour page. A new step used in some
// row needs its reset here, or it would stay after the mode is left.
constexpr LightLayoutSteps KeyboardOpening() {
  LightLayoutSteps s = Directions(LightLayoutSteps{}, kRightToLeft, kLeftToRight);
  s.customShown = kLightOff;
  s.sameMode = kLightOff;
  s.direction = kLightOn;
  s.speedShown = kLightOn;
  s.subModeShown = kLightOff;
  s.lightColor = kLightOn;
  s.audioShown = kLightOff;
  s.colorPage = 0;
  return s;
}

constexpr LightLayoutSteps kKeyboardOpening = KeyboardOpening();

// Where a row has _ for the direction, the opening's enabled state remains, so modes 1 and 2 have
// a usable direction group while mode 5 turns it off. The last row also serves modes that no row
// names, so the row that disables everything has to stay at the end.
constexpr LightModeRow kKeyboardRows[] = {
    {Modes({1, 2}), Groups(E, E, E, E, E, _)},
    {Modes({3, 24}),
     Directions(Groups(E, E, E, E, E, _), L"light_set_clockwise_text", L"light_set_anticlockwise_text")},
    {Modes({4}), Same(Groups(D, D, D, E, E, D, D))},
    {Modes({5, 23}), Same(Groups(E, E, E, E, E, D))},
    {Modes({6}), Same(Groups(E, E, E, E, D, D))},
    {Range(7, 10) | Range(13, 15) | Modes({22, 25}), Groups(E, E, E, E, E, D)},
    {Modes({11, 26}), Groups(D, D, D, E, E, D, D)},
    {Modes({12}), Directions(Groups(D, D, D, E, E, _), kDownToUp, kUpToDown)},
    {Modes({16}), Groups(E, E, E, E, D, D)},
    {Modes({17}), SubMode(Groups(D, D, D, E, E, D, D))},
    {Modes({18}),
     Directions(Groups(D, D, D, E, D, E, D), L"light_set_outside_to_inside_text", L"light_set_inside_to_outside_text")},
    {Modes({20}), Custom(Groups(D, E, E, E, D, D))},
    {Modes({21}), Directions(Groups(E, E, E, E, E, _), kUpToDown, kDownToUp)},
    {Modes({27}), Groups(D, D, D, E, E, D)},
    {Modes({28}), Same(Groups(D, D, D, D, D, D))},
    {Modes({29}), Music(Groups(E, E, E, E, D, _))},
    {Modes({30}), Groups(D, D, D, E, D, D, D)},
    {Modes({0, 19}), Groups(D, D, D, D, D, D)},
};

// No mouse row uses the sub-mode or custom lists, so these steps do not reset them.
constexpr LightLayoutSteps MouseOpening() {
  LightLayoutSteps s = Directions(LightLayoutSteps{}, kDownToUp, kUpToDown);
  s.audioShown = kLightOff;
  s.colorPage = 0;
  s.speedShown = kLightOn;
  s.sameMode = kLightOff;
  s.direction = kLightOn;
  return s;
}

constexpr LightLayoutSteps kMouseOpening = MouseOpening();

// The last row, modes 9 and 10, is the fallback as well and disables the six groups it names.
constexpr LightModeRow kMouseRows[] = {
    {Modes({0, 5}), Groups(E, E, E, E, E, _)},      {Modes({1, 7, 8}), Groups(D, D, D, E, E, D)},
    {Modes({2, 4, 6}), Groups(E, E, E, E, E, D)},   {Modes({3}), Groups(D, E, E, E, D, D)},
    {Modes({11}), Music(Groups(E, E, E, E, D, _))}, {Modes({9, 10}), Groups(D, D, D, D, D, D)},
};

// The pad rows neither hide the speed nor change the colour page, so only the same-mode option and
// the direction are reset.
constexpr LightLayoutSteps PadOpening() {
  LightLayoutSteps s;
  s.sameMode = kLightOff;
  s.direction = kLightOn;
  return s;
}

constexpr LightLayoutSteps kPadOpening = PadOpening();

// The mouse pad and the headset.
constexpr LightModeRow kPadRows[] = {
    {Modes({0}), Groups(E, E, E, E, E, _)},          {Modes({1}), Same(Groups(D, D, D, E, E, D))},
    {Modes({2, 4}), Same(Groups(E, E, E, E, E, D))}, {Modes({3}), Same(Groups(D, E, E, E, D, D))},
    {Modes({8}), Same(Groups(D, D, D, D, D, D))},    {Modes({5, 6, 7}), Groups(D, D, D, D, D, D)},
};

// The hub leaves the direction group and the same-mode option alone.
constexpr LightModeRow kHubRows[] = {
    {Modes({0, 2, 3}), Groups(E, E, E, E, E, _)},
    {Modes({1}), Groups(D, E, E, E, D, _)},
    {Modes({4}), Groups(D, D, D, E, E, _)},
    {Modes({5}), Groups(D, D, D, D, D, _)},
};

template <int N>
constexpr LightKindLayout Layout(const LightLayoutSteps* opening, const LightModeRow (&rows)[N]) {
  // N is taken from the array, so the row count cannot drift from the table. N - 1 makes the last
  // row the fallback for unmatched modes.
  return LightKindLayout{opening, rows, N, N - 1};
}

constexpr LightKindLayout kKeyboard = Layout(&kKeyboardOpening, kKeyboardRows);
constexpr LightKindLayout kMouse = Layout(&kMouseOpening, kMouseRows);
constexpr LightKindLayout kPad = Layout(&kPadOpening, kPadRows);
// Without opening steps, whatever a hub row keeps stays as the previous layout left it.
constexpr LightKindLayout kHub = Layout(nullptr, kHubRows);

// Every mode of a kind's list is in exactly one row.
template <int N>
constexpr bool EachModeOnce(const LightModeRow (&rows)[N], int lastMode) {
  std::uint64_t seen = 0;
  for (const LightModeRow& r : rows) {
    // A shared bit means that two rows claim one mode; the lookup would then silently use the
    // first of them.
    if (seen & r.modes) return false;
    seen |= r.modes;
  }
  // Equality catches both a gap and a mode beyond the end of the list. For the hub, rows {0, 2,
  // 3}, {1}, {4} and {5} add up to bits 0 to 5, which is 63.
  return seen == Range(0, lastMode);
}
// The second argument is the highest mode number, not the count. Adding a mode means extending a
// row and raising this number together.
static_assert(EachModeOnce(kKeyboardRows, 30));
static_assert(EachModeOnce(kMouseRows, 11));
static_assert(EachModeOnce(kPadRows, 8));
static_assert(EachModeOnce(kHubRows, 5));

}  // namespace

// The result points to a constant that lives as long as the program, so it can be kept and must
// not be freed. Three kinds share the pad table; a kind without a table gives null, which the
// caller has to test for.
const LightKindLayout* LightLayoutOfKind(int kind) {
  switch (kind) {
    case kDeviceKeyboard:
      return &kKeyboard;
    case kDeviceMouse:
      return &kMouse;
    case kDeviceMousePad:
    case kDeviceOtherHeadset:
    case kDeviceHeadset:
      return &kPad;
    case kDeviceHub:
      return &kHub;
    default:
      return nullptr;
  }
}

const LightLayoutSteps& LightStepsOfMode(const LightKindLayout& layout, int mode) {
  // Keeps the shift below within the 64 bits of the mask, as a negative or larger shift is
  // undefined. A mode of -1, which an empty selection gives, goes straight to the fallback row.
  if (mode >= 0 && mode < 64) {
    for (int i = 0; i < layout.rowCount; ++i) {
      if (layout.rows[i].modes & (std::uint64_t{1} << mode)) return layout.rows[i].steps;
    }
  }
  // Reached also by modes inside the range that no row lists, such as keyboard mode 31, so the
  // reference returned is valid for any number.
  return layout.rows[layout.otherRow].steps;
}
