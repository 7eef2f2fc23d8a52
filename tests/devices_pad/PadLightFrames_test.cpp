// The pad's and the headset's own light frames over an engine of 13 or 15 LEDs.
#include <gtest/gtest.h>

#include "devices/pad/PadLightFrames.h"

namespace {

using light::LightEngine;
using light::Setting;

Setting Light(int mode, int multi, int direction = 0, int brightness = 13) {
  return light::MakeSetting(mode, brightness, 4, direction, multi, 255, 0, 0);
}

LightRgb Rgb(std::uint32_t c) { return {light::LedRed(c), light::LedGreen(c), light::LedBlue(c)}; }

TEST(PadLightFrames, WaveStartsWhereThePhaseLands) {
  LightEngine headset;
  headset.ResetLeds(13);
  headset.Frame().phase = 190;
  padlight::HeadsetWave(headset, Light(0, 1, 1));  // phase 191: the first LED takes entry 192
  EXPECT_EQ(Rgb(headset.Leds().Get(0)), ColorWheel[192]);
  EXPECT_EQ(Rgb(headset.Leds().Get(1)), ColorWheel[(192 + 16) % 192]);

  LightEngine pad;
  pad.ResetLeds(15);
  pad.Frame().phase = 94;
  padlight::PadWave(pad, Light(0, 0, 1));  // phase 95: k = 96 wraps to curve entry 0
  EXPECT_EQ(light::LedLevel(pad.Leds().Get(0)), light::Scale(255, WaveCurve[0]));
  EXPECT_EQ(light::LedLevel(pad.Leds().Get(1)), light::Scale(255, WaveCurve[7]));

  headset.Frame().phase = 93;
  padlight::HeadsetWave(headset, Light(0, 0, 1));  // steps of 3 wrap at 96
  EXPECT_EQ(headset.Frame().phase, 0);
  EXPECT_EQ(light::LedLevel(headset.Leds().Get(2)), light::Scale(255, WaveCurve[20]));
}

TEST(PadLightFrames, ZoneMarqueeLightsPairsAndLeavesLedZeroAsItWas) {
  LightEngine pad;
  pad.ResetLeds(15);
  pad.Leds().Set(0, light::PackLed(9, 9, 9, 200));  // left by an earlier mode
  padlight::SeedRing(pad);
  std::uint8_t counter = 2;
  padlight::ZoneMarquee(pad, Light(7, 0), counter);
  // The seeded ring byte lit zone 0, then the ring moved it on.
  EXPECT_EQ(pad.Leds().Get(0), light::PackLed(9, 9, 9, 200)) << "LED 0 is in no zone";
  const std::uint8_t lit = light::LedLevel(pad.Leds().Get(1));
  EXPECT_GT(lit, 0);
  EXPECT_EQ(pad.Leds().Get(14), pad.Leds().Get(1));
  EXPECT_EQ(Rgb(pad.Leds().Get(1)), (LightRgb{255, 0, 0}));
  EXPECT_EQ(light::LedLevel(pad.Leds().Get(2)), 0);
  EXPECT_EQ(pad.Effects().ring[1].load(), 1);
  // Two more frames without a ring step, the third steps it.
  padlight::ZoneMarquee(pad, Light(7, 0), counter);
  padlight::ZoneMarquee(pad, Light(7, 0), counter);
  EXPECT_EQ(pad.Effects().ring[1].load(), 1);
  padlight::ZoneMarquee(pad, Light(7, 0), counter);
  EXPECT_EQ(pad.Effects().ring[2].load(), 1);
  EXPECT_GT(light::LedLevel(pad.Leds().Get(2)), 0);
  EXPECT_EQ(pad.Leds().Get(13), pad.Leds().Get(2));
  EXPECT_LT(light::LedLevel(pad.Leds().Get(1)), lit);  // zone 0 fades
}

TEST(PadLightFrames, HeadsetZonesSkipTheLedsItLacks) {
  LightEngine headset;
  headset.ResetLeds(13);
  padlight::SeedRing(headset);
  std::uint8_t counter = 2;
  EXPECT_EQ(padlight::ZoneMarquee(headset, Light(7, 0), counter), 13);
  EXPECT_GT(light::LedLevel(headset.Leds().Get(1)), 0);  // zone 0 is LEDs 1 and 14
  EXPECT_EQ(headset.Leds().Get(13), 0u);                 // outside the list
}

TEST(PadLightFrames, MarqueeRunsAcrossEveryLed) {
  LightEngine headset;
  headset.ResetLeds(13);
  padlight::SeedRing(headset);
  std::uint8_t counter = 2;
  // Toward the start (direction 0): the lit byte leaves position 0 for 22.
  padlight::Marquee(headset, Light(6, 1, 0), counter);
  EXPECT_GT(light::LedLevel(headset.Leds().Get(0)), 0);
  EXPECT_EQ(headset.Effects().ring[22].load(), 1);
  for (int frame = 0; frame < 3 * 14; ++frame) padlight::Marquee(headset, Light(6, 1, 0), counter);
  EXPECT_EQ(headset.Effects().ring[8].load(), 1);
  EXPECT_GT(light::LedLevel(headset.Leds().Get(9)), 0);
}

TEST(PadLightFrames, SeedingLeavesARunningRingAlone) {
  LightEngine e;
  e.ResetLeds(15);
  e.Effects().ring[5].store(3);
  padlight::SeedRing(e);
  EXPECT_EQ(e.Effects().ring[0].load(), 0);
  e.Effects().ring[5].store(0);
  padlight::SeedRing(e);
  EXPECT_EQ(e.Effects().ring[0].load(), 1);
}

}  // namespace
