// The keyboard's effects driven by keys pressed on the keyboard: a spark that
// fades after release (7), a diamond ripple (8), a line along the row (9) and
// the pressed key's neighbourhood lit while held (25).
#include <algorithm>

#include "devices/keyboard/KeyboardLight.h"

using namespace kbdlight;

void CKeyboardLight::OnKeySpark(std::uint8_t key, int action) {
  if (key >= kKeyCount) return;
  Lock lock(mutex_);
  keyPhase_[key] = static_cast<std::uint8_t>(action);
  // A release sets full intensity and a new hue too, so the fade runs from 255 however short the
  // press was.
  SetIntensity(key, 255);
  SetHue(key, engine_.RandomHue());
}

int CKeyboardLight::LightFrameKeyFade() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  for (int k = 0; k < kBoardKeys; ++k) {
    const std::uint8_t v = Intensity(k);
    // A held key climbs by 15 and stays at 255; a released one falls by 5 and is dark 51 frames
    // after full. The bounds are tested first so that the byte cannot wrap.
    if (keyPhase_[k] == 1) SetIntensity(k, v >= 240 ? 255 : v + 15);
    else if (keyPhase_[k] == 2) SetIntensity(k, v <= 5 ? 0 : v - 5);
    Put(k, KeyColour(k, s), light::Scale(level, Intensity(k)));
  }
  return engine_.Leds().Count();
}

int CKeyboardLight::LightFrameRipple() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  FrontsToIntensity();
  AdvanceFronts();
  for (int k = 0; k < kBoardKeys; ++k) {
    Decay(k, s.mode);
    SetHue(k, light::StepWrap(true, 192, Hue(k), 7));
    Put(k, KeyColour(k, s), light::Scale(level, Intensity(k)));
  }
  return engine_.Leds().Count();
}

int CKeyboardLight::LightFrameReactive() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  FrontsToIntensity();
  SpreadFrontsSideways();
  for (int k = 0; k < kBoardKeys; ++k) {
    Decay(k, s.mode);
    Put(k, KeyColour(k, s), light::Scale(level, Intensity(k)));
  }
  return engine_.Leds().Count();
}

// Tells whether the key at this place, or one in the neighbourhood around it, is held, leaving out
// except. It looks outward from the lit key, so it finds the keys that lit it only while
// RippleNeighbourhood is symmetric.
bool CKeyboardLight::IsNeighbourHeld(int column, int row, std::uint8_t except) const {
  Lock lock(mutex_);
  auto held = [&](int c, int r) {
    const std::uint8_t k = GridKey(c, r);
    return k != kNone && k != except && keyHeld_[k] == 1;
  };
  if (held(column, row)) return true;
  for (const RippleStep& step : RippleNeighbourhood)
    if (held(column + step.column, row + step.row)) return true;
  return false;
}

void CKeyboardLight::OnKeyRipple(std::uint8_t key, int action) {
  if (key >= kBoardKeys || (action != 1 && action != 2)) return;
  Lock lock(mutex_);
  int c = 0, r = 0;
  if (!FindInGrid(key, &c, &r)) return;
  if (action == 1) {
    keyPhase_[key] = 1;
    keyHeld_[key] = 1;
    SetIntensity(key, 255);
    for (const RippleStep& step : RippleNeighbourhood) {
      const std::uint8_t k = GridKey(c + step.column, r + step.row);
      if (k == kNone) continue;
      keyPhase_[k] = 1;
      // The sum is an int, so 200 plus an add of 80 stops at 255 and does not wrap to 24.
      SetIntensity(k, std::min(Intensity(k) + step.add, 255));
    }
    return;
  }
  // A neighbour that another held key still lights keeps its level and phase; the others lose
  // step.subtract, stopping at 0. The released key is still marked held at this point, which is
  // why it is passed as the exception.
  for (const RippleStep& step : RippleNeighbourhood) {
    const std::uint8_t k = GridKey(c + step.column, r + step.row);
    if (k == kNone || IsNeighbourHeld(c + step.column, r + step.row, key)) continue;
    keyPhase_[k] = 2;
    SetIntensity(k, std::max(Intensity(k) - step.subtract, 0));
  }
  if (!IsNeighbourHeld(c, r, key)) keyPhase_[key] = 2;
  keyHeld_[key] = 0;
}
