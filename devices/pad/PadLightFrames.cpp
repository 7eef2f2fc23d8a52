/*
 * Each frame function computes one picture over the engine's LEDs and returns the LED count. The
 * waves take their colours from the frame phase alone, while the marquees also turn a ring whose
 * lit positions set intensities to 255, and these go through a decay step before each draw. Phase,
 * ring and intensities stay in the engine between calls, and the effects here share them.
 */
#include "devices/pad/PadLightFrames.h"

#include <algorithm>

namespace padlight {
namespace {

using light::Level;
using light::LightEngine;
using light::Setting;
using light::StepWrap;

std::uint8_t Intensity(LightEngine& e, int i) { return e.Effects().intensity[i].load(std::memory_order_relaxed); }

// Frames since the ring last stepped: the ring steps on every third frame.
void StepRing(LightEngine& e, std::uint8_t& counter, int n, bool towardEnd) {
  if (counter < 2) {
    ++counter;
    return;
  }
  counter = 0;
  // The current positions are lit before the ring turns; the other way round, a freshly seeded
  // position 0 would be skipped.
  LightRingPositions(e);
  e.RotateRing(towardEnd, n);
}

// The colour of a marquee LED or zone: the light colour, or with the
// multi-colour flag the next wheel colour, kept while the head LED is lit.
LightRgb MarqueeColor(LightEngine& e, const Setting& s, int headLed, int ownLed) {
  if (!s.multiColor) return {s.red, s.green, s.blue};
  std::uint8_t& phase = e.Frame().phase;
  // The phase moves by 12 for each LED or zone, even when the old colour is kept. It wraps as a
  // byte, and w folds it into the 192 wheel entries: 180 becomes 192 and reads entry 0.
  phase = static_cast<std::uint8_t>(phase + 12);
  const std::uint8_t w = phase < 192 ? phase : static_cast<std::uint8_t>(phase - 192);
  if (Intensity(e, headLed) != 0) {
    const std::uint32_t c = e.Leds().Get(ownLed);
    return {light::LedRed(c), light::LedGreen(c), light::LedBlue(c)};
  }
  return ColorWheel[w];
}

// The maximum keeps the index at 0 when there are no LEDs.
int HeadLed(const LightEngine& e, const Setting& s) { return s.direction != 0 ? 0 : std::max(e.Leds().Count() - 1, 0); }

}  // namespace

int HeadsetWave(LightEngine& e, const Setting& s) {
  const int n = e.Leds().Count();
  std::uint8_t& phase = e.Frame().phase;
  const std::uint8_t level = Level(s.brightness);
  if (s.multiColor) {
    phase = StepWrap(s.direction != 0, 192, phase, 1);
    int k = phase + 1;
    for (int i = 0; i < n; ++i) {
      e.Leds().Put(i, ColorWheel[k], level);
      // Twelve LEDs span the whole wheel, as 12 x 16 is 192.
      k = (k + 16) % 192;
    }
  } else {
    phase = StepWrap(s.direction != 0, 96, phase, 3);
    int k = phase;
    for (int i = 0; i < n; ++i) {
      e.Leds().Put(i, {s.red, s.green, s.blue}, light::Scale(level, WaveCurve[k]));
      k = (k + 10) % 96;
    }
  }
  return n;
}

int PadWave(LightEngine& e, const Setting& s) {
  const int n = e.Leds().Count();
  std::uint8_t& phase = e.Frame().phase;
  const std::uint8_t level = Level(s.brightness);
  if (s.multiColor) {
    phase = StepWrap(s.direction != 0, 192, phase, 1);
    int k = phase + 1;
    for (int i = 0; i < n; ++i) {
      e.Leds().Put(i, ColorWheel[k], level);
      k = (k + 7) % 192;
    }
  } else {
    phase = StepWrap(s.direction != 0, 96, phase, 1);
    // The start is wrapped before the first lookup: phase 95 gives entry 0, not 96.
    int k = phase + 1 >= 96 ? 0 : phase + 1;
    for (int i = 0; i < n; ++i) {
      e.Leds().Put(i, {s.red, s.green, s.blue}, light::Scale(level, WaveCurve[k]));
      // On a pad with 15 LEDs the last one is 98 steps on, which wraps to 2, so one wave just
      // about fills the pad.
      k = (k + 7) % 96;
    }
  }
  return n;
}

void LightRingPositions(LightEngine& e) {
  // The smallest of the three limits keeps the loop inside the ring and the LEDs in use.
  const int n = std::min({e.Leds().Count(), light::kMaxLeds, light::kRingSize});
  for (int i = 0; i < n; ++i) {
    if (e.Effects().ring[i].load(std::memory_order_relaxed) != 0)
      e.Effects().intensity[i].store(255, std::memory_order_relaxed);
  }
}

int ZoneMarquee(LightEngine& e, const Setting& s, std::uint8_t& ringCounter) {
  const int n = e.Leds().Count();
  std::uint8_t& phase = e.Frame().phase;
  phase = StepWrap(s.direction != 0, 192, phase, 1);
  // The ring turns over eight positions for seven zones, so position 7 lights no zone. The
  // direction test is the reverse of the one in Marquee.
  StepRing(e, ringCounter, 8, s.direction == 0);
  const std::uint8_t level = Level(s.brightness);
  const int head = HeadLed(e, s);
  // No zone holds LED 0: it keeps the colour it had.
  for (int z = 0; z < kZoneCount; ++z) {
    e.DecayKeyEffect(z, s.mode);
    // Called once a zone, so both LEDs of a pair get the same colour and the phase advances once
    // for the two.
    const LightRgb c = MarqueeColor(e, s, head, kZones[z][0]);
    const std::uint8_t brightness = light::Scale(level, Intensity(e, z));
    for (int led : kZones[z]) {
      if (led < n) e.Leds().Put(led, c, brightness);
    }
  }
  return n;
}

int Marquee(LightEngine& e, const Setting& s, std::uint8_t& ringCounter) {
  const int n = e.Leds().Count();
  std::uint8_t& phase = e.Frame().phase;
  phase = StepWrap(s.direction != 0, 192, phase, 1);
  StepRing(e, ringCounter, light::kRingSize, s.direction != 0);
  const std::uint8_t level = Level(s.brightness);
  const int head = HeadLed(e, s);
  for (int i = 0; i < n; ++i) {
    e.DecayKeyEffect(i, s.mode);
    e.Leds().Put(i, MarqueeColor(e, s, head, i), light::Scale(level, Intensity(e, i)));
  }
  return n;
}

// A ring that is already lit is left alone, so setting the record again neither restarts a running
// marquee nor adds a second light.
void SeedRing(LightEngine& e) {
  for (auto& b : e.Effects().ring) {
    if (b.load(std::memory_order_relaxed) != 0) return;
  }
  e.Effects().ring[0].store(1, std::memory_order_relaxed);
}

}  // namespace padlight
