// A keyboard light engine on a fake clock and a scripted random source.
#pragma once

#include <gtest/gtest.h>

#include <deque>

#include "devices/keyboard/KeyboardLight.h"
#include "platform/sync/clock.h"

// Tests drive the light engine by hand through this rig: time moves only when a test advances the
// clock, and random draws come from a queue the test fills. Light() sets the effect's settings,
// the test calls a frame method on `kb`, and the short accessors read back the engine's state. The
// members are built in order, since `kb` holds on to `engine` and the engine's callbacks read the
// members above it.
struct KeyboardLightRig {
  platform::FakeClock clock{0};
  // Numbers the engine draws, in order; once they run out it draws `fallback`.
  std::deque<int> randoms;
  int fallback = 0;
  // Counts fallback draws too, so a test can check exactly how many numbers a frame took.
  int drawn = 0;
  light::LightEngine engine;
  CKeyboardLight kb{engine};

  KeyboardLightRig() {
    // The callbacks capture `this`, so a copied rig's engine would still read the first rig's
    // clock and queue.
    engine.SetEnvironment({[this] { return static_cast<DWORD>(clock.NowMicros() / 1000); },
                           [this] {
                             ++drawn;
                             if (randoms.empty()) return fallback;
                             const int r = randoms.front();
                             randoms.pop_front();
                             return r;
                           }});
    engine.ResetLeds(kbdlight::kKeyCount);
  }

  // The page's light settings, as the page hands them to the engine.
  LightInfo Light(int mode, int brightness = 13, int direction = 1, int colourful = 1, int speed = 0,
                  LightRgb colour = {0x10, 0x20, 0x30}) {
    LightInfo info{};
    info.mode = static_cast<std::uint8_t>(mode);
    info.brightness = static_cast<std::uint8_t>(brightness);
    info.speed = static_cast<std::uint8_t>(speed);
    info.direction = static_cast<std::uint8_t>(direction);
    info.multiColor = static_cast<std::uint8_t>(colourful);
    info.red = colour.red;
    info.green = colour.green;
    info.blue = colour.blue;
    // Sets the record without calling StartEffect; tests of effects that need their starting state
    // call that themselves.
    kb.SetLightRecord(info);
    kb.SetEffectCopies(CKeyboardLight::CopiesOf(info));
    return info;
  }

  std::uint8_t I(int k) { return engine.Effects().intensity[k].load(); }
  void SetI(int k, int v) { engine.Effects().intensity[k].store(static_cast<std::uint8_t>(v)); }
  std::uint8_t Hue(int k) { return engine.Effects().hue[k].load(); }
  // A reference, so tests can also set the phase before a frame.
  std::uint8_t& N() { return engine.Frame().phase; }
  std::uint32_t Led(int k) const { return engine.Leds().Get(k); }
  void SetLed(int k, LightRgb c, std::uint8_t level) { engine.Leds().Put(k, c, level); }
  LightRgb Colour(int k) const {
    const std::uint32_t c = Led(k);
    return {light::LedRed(c), light::LedGreen(c), light::LedBlue(c)};
  }
  std::uint8_t Level(int k) const { return light::LedLevel(Led(k)); }
  // Front bits of a grid column, all four maps together.
  unsigned Fronts(int column) const {
    // Bit r stands for row r: a front at row 2 reads as 4.
    unsigned u = 0;
    for (int m = 0; m < CKeyboardLight::kFronts; ++m) u |= kb.Front(m, column);
    return u;
  }
  bool AnyFront() const {
    for (int c = 0; c < kbdlight::kGridColumns; ++c)
      if (Fronts(c)) return true;
    return false;
  }
};

inline std::uint32_t LedOf(const LightRgb& c, std::uint8_t level) {
  return light::PackLed(c.red, c.green, c.blue, level);
}
