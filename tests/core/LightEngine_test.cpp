/*
 * Drives the light engine one call at a time and reads back the packed LED values and the counters
 * left behind. A Setting goes into a frame method, which advances its phase or hue and paints the
 * LED list. Breathing, wave and colour-cycle effects advance by calls, while flashes and sequence
 * steps follow the clock, so the tests control both separately. Page frames, the step player and
 * the per-key overlays keep their own counters, and effects within one group share some of them.
 * Several tests therefore plant a value that another effect could have left and check that it is
 * brought back into range.
 */
#include "core/LightEngine.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sync/clock.h"

using light::KeyLight;
using light::LightEngine;
using light::MakeSetting;
using light::Setting;
using light::Step;

namespace {

// An engine whose clock is a FakeClock read in milliseconds.
struct EngineOnFakeClock {
  platform::FakeClock clock{0};
  LightEngine engine;
  // The callbacks capture this, so the fixture must stay where it was built; a copy would still
  // read the first object's clock.
  explicit EngineOnFakeClock(int leds = 4) {
    // The clock counts microseconds and the engine wants milliseconds. The second callback returns
    // a constant, so runs are repeatable.
    engine.SetEnvironment({[this] { return static_cast<DWORD>(clock.NowMicros() / 1000); }, [] { return 7; }});
    engine.ResetLeds(leds);
  }
};

std::uint32_t Led(const LightRgb& c, std::uint8_t level) { return light::PackLed(c.red, c.green, c.blue, level); }

// The colour is fixed at 0x10, 0x20, 0x30, so a test can tell it from a wheel colour, which
// breathing, flash and wave frames use instead when multi is 1.
Setting Colour(int mode, int brightness, int speed, int direction, int multi) {
  return MakeSetting(mode, brightness, speed, direction, multi, 0x10, 0x20, 0x30);
}

}  // namespace

TEST(LightTables, ShapesOfTheCurvesAndWheel) {
  EXPECT_EQ(ColorWheel[0], (LightRgb{255, 1, 0}));
  EXPECT_EQ(ColorWheel[31], (LightRgb{255, 255, 0}));
  EXPECT_EQ(ColorWheel[32], (LightRgb{248, 255, 0}));
  EXPECT_EQ(ColorWheel[96], (LightRgb{0, 248, 255}));
  EXPECT_EQ(ColorWheel[191], (LightRgb{255, 0, 0}));
  // The wheel has 192 steps, and its start is repeated up to 255 so that an index of 192 or more
  // still reads a valid colour.
  for (int k = 192; k < 256; ++k) EXPECT_EQ(ColorWheel[k], ColorWheel[k - 192]) << k;
  // The curve is symmetric around its middle, so entries 63 and 64 are both at the peak of 255.
  for (int i = 0; i < 128; ++i) EXPECT_EQ(BreathingCurve[i], BreathingCurve[127 - i]) << i;
  EXPECT_EQ(BreathingCurve[63], 255);
  EXPECT_EQ(BreathingCurve[17], 24);
  for (int i = 0; i < 48; ++i) {
    // The wave's rising half is breathing entries 16 to 63, and the falling half mirrors it,
    // giving 96 entries in all.
    EXPECT_EQ(WaveCurve[i], BreathingCurve[16 + i]) << i;
    EXPECT_EQ(WaveCurve[95 - i], WaveCurve[i]) << i;
  }
  EXPECT_EQ(BrightnessLevels[12], 228);
  EXPECT_EQ(BrightnessLevels[13], 255);
}

TEST(LightTables, SpeedTablesByRowAndSpeed) {
  struct Case {
    const char* name;
    int got;
    int want;
  };
  // A result is a number of ticks, so higher speeds give smaller values. A speed above 4 is held
  // at 4, while a row past the table gives 0.
  const Case cases[] = {
      {"light row 0 speed 0", light::SpeedTicks(LightSpeedTable, 0, 0), 8},
      {"light row 14 speed 4", light::SpeedTicks(LightSpeedTable, 14, 4), 1},
      {"key row 2 speed 1", light::SpeedTicks(KeyLightSpeedTable, 2, 1), 6},
      {"mouse row 5 speed 0", light::SpeedTicks(MouseLightSpeedTable, 5, 0), 16},
      {"mouse row 4 speed 0", light::SpeedTicks(MouseLightSpeedTable, 4, 0), 8},
      {"keyboard row 1 speed 0", light::SpeedTicks(KeyboardLightSpeedTable, 1, 0), 5},
      {"keyboard row 6 speed 4", light::SpeedTicks(KeyboardLightSpeedTable, 6, 4), 2},
      {"keyboard row 11 speed 0", light::SpeedTicks(KeyboardLightSpeedTable, 11, 0), 8},
      {"keyboard row 16 speed 0", light::SpeedTicks(KeyboardLightSpeedTable, 16, 0), 3},
      {"keyboard row 18 speed 4", light::SpeedTicks(KeyboardLightSpeedTable, 18, 4), 3},
      {"keyboard row 41 speed 0", light::SpeedTicks(KeyboardLightSpeedTable, 41, 0), 10},
      {"speed above 4 reads speed 4", light::SpeedTicks(LightSpeedTable, 0, 9), 1},
      {"row past the table", light::SpeedTicks(LightSpeedTable, 15, 0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  // Only the first five bytes of a row are speeds; the rest of this row is zero padding.
  for (int b = 5; b < kLightSpeedRowBytes; ++b) EXPECT_EQ(KeyboardLightSpeedTable[3 * kLightSpeedRowBytes + b], 0);
}

TEST(LightEngine, StepWrapTable) {
  struct Case {
    bool up;
    int limit, value, step, want;
  };
  // Going up, a result at or past the limit becomes 0; going down, one outside the range becomes
  // limit - step, so 3 - 5 with limit 100 gives 95. The sum behaves as a byte before the limit is
  // applied: 250 + 10 = 260 becomes 4, which is below 255 and stays. A start value already past
  // the limit is pulled back the same way.
  const Case cases[] = {
      {true, 128, 127, 1, 0},  {false, 128, 0, 1, 127}, {false, 192, 5, 1, 4},
      {true, 255, 250, 10, 4}, {true, 100, 95, 5, 0},   {false, 100, 3, 5, 95},
      {false, 100, 10, 5, 5},  {true, 128, 150, 1, 0},  {false, 128, 150, 1, 127},
  };
  for (const Case& c : cases)
    EXPECT_EQ(light::StepWrap(c.up, c.limit, c.value, c.step), c.want)
        << c.up << " " << c.limit << " " << c.value << " " << c.step;
}

TEST(LightEngine, SettingsAreClampedWhereTheyEnter) {
  // Brightness 200 and speed 9 are cut to their maximums on creation, which lets the setting
  // survive packing and unpacking unchanged.
  const Setting s = MakeSetting(3, 200, 9, 1, 1, 1, 2, 3);
  EXPECT_EQ(s.brightness, light::kMaxBrightness);
  EXPECT_EQ(s.speed, light::kMaxSpeed);
  EXPECT_EQ(light::UnpackSetting(light::PackSetting(s)), s);
  EXPECT_EQ(light::Level(99), 255);
  EXPECT_EQ(light::Level(-3), 0);
}

TEST(LightEngine, LedColoursIgnoreIndicesOutsideTheList) {
  light::LedColors leds;
  leds.Reset(500);
  EXPECT_EQ(leds.Count(), light::kMaxLeds);
  leds.Reset(3);
  EXPECT_FALSE(leds.Set(-1, 5));
  EXPECT_FALSE(leds.Set(3, 5));
  EXPECT_TRUE(leds.Set(2, 5));
  EXPECT_EQ(leds.Get(2), 5u);
  // Reading outside the list gives 0, the same value as a dark LED, so only Set reports a bad
  // index.
  EXPECT_EQ(leds.Get(3), 0u);
  // The tint drops the level and orders the bytes green, blue, red.
  EXPECT_EQ(light::TintOf(light::PackLed(0x10, 0x20, 0x30, 0x80)), 0x203010u);
}

TEST(LightEngine, BreathingAdvancesColourIndexPast192ThenWraps) {
  EngineOnFakeClock f;
  const Setting light = Colour(2, 13, 0, 1, 1);
  f.engine.Frame().colorIndex = 176;
  // A breath is 128 calls. The colour index moves by 16 when the phase returns to 0, where the
  // level is 0, so the colour changes while the LEDs are dark.
  for (int i = 0; i < 128; ++i) f.engine.FrameBreathing(light);
  EXPECT_EQ(f.engine.Frame().phase, 0);
  // 176 + 16 = 192 is kept rather than wrapped; the next breath would reach 208 and goes to 0
  // instead.
  EXPECT_EQ(f.engine.Frame().colorIndex, 192);
  EXPECT_EQ(f.engine.Leds().Get(3), Led(ColorWheel[192], 0));
  f.engine.FrameBreathing(light);
  EXPECT_EQ(f.engine.Leds().Get(0), Led(ColorWheel[192], light::Scale(BreathingCurve[1], 255)));
  for (int i = 0; i < 127; ++i) f.engine.FrameBreathing(light);
  EXPECT_EQ(f.engine.Frame().colorIndex, 0);
}

TEST(LightEngine, BreathingPhaseLeftHighByAnotherFrameRestartsInsideTheCurve) {
  for (int direction : {0, 1}) {
    EngineOnFakeClock f;
    // The phase is shared with frames that count to 191, but the breathing curve has only 128
    // entries. From 150, going up restarts at 0 and going down at 127.
    f.engine.Frame().phase = 150;
    const Setting light = Colour(2, 7, 0, direction, 0);
    f.engine.FrameBreathing(light);
    const int want = direction ? 0 : 127;
    EXPECT_EQ(f.engine.Frame().phase, want);
    EXPECT_EQ(f.engine.Leds().Get(1), light::PackLed(0x10, 0x20, 0x30, light::Scale(BreathingCurve[want], 133)));
  }
}

TEST(LightEngine, CycleFramesClampAColourIndexLeftByTheWheel) {
  EngineOnFakeClock f;
  // 176 is valid on the wheel but not in the shorter preset list, so the cycle frame has to fall
  // back to preset 0.
  f.engine.Frame().colorIndex = 176;
  f.engine.Frame().phase = 40;
  f.engine.FrameBreathingCycle(Colour(1, 13, 0, 1, 0));
  EXPECT_EQ(f.engine.Leds().Get(0), Led(PresetColors[0], light::Scale(BreathingCurve[41], 255)));

  f.engine.Frame().phase = 176;
  // Moves past the longest flash period, 1600 ms, so that the first call toggles. Other flash
  // tests do the same.
  f.clock.Advance(5000);
  f.engine.FrameFlashCycle(Colour(1, 13, 0, 1, 0));  // first toggle: on, index 1
  EXPECT_EQ(f.engine.Leds().Get(0), Led(PresetColors[1], 255));
}

TEST(LightEngine, FlashTogglesAtTheSpeedsPeriod) {
  struct Case {
    int speed;
    int periodMs;
  };
  for (const Case c : {Case{0, 1600}, Case{1, 1200}, Case{2, 800}, Case{3, 400}, Case{4, 200}}) {
    EngineOnFakeClock f;
    f.clock.Advance(5000);
    const Setting light = Colour(4, 13, c.speed, 0, 0);
    f.engine.FrameFlash(light);  // first call toggles on
    ASSERT_EQ(f.engine.Frame().flashOn, 1);
    EXPECT_EQ(f.engine.Leds().Get(0), light::PackLed(0x10, 0x20, 0x30, 255));
    // The period runs from the last toggle and ends exactly on time: no change at one millisecond
    // less, a toggle at the full period.
    f.clock.Advance(c.periodMs - 1);
    f.engine.FrameFlash(light);
    EXPECT_EQ(f.engine.Frame().flashOn, 1) << c.speed;
    f.clock.Advance(1);
    f.engine.FrameFlash(light);
    EXPECT_EQ(f.engine.Frame().flashOn, 0) << c.speed;
    // The off half clears the whole packed value, colour included, not just the level.
    EXPECT_EQ(f.engine.Leds().Get(0), 0u);
  }
}

TEST(LightEngine, FlashPhaseAdvancesBy16AndWrapsAt192) {
  EngineOnFakeClock f;
  f.clock.Advance(5000);
  f.engine.Frame().phase = 160;
  const Setting light = Colour(4, 13, 4, 0, 1);
  f.engine.FrameFlash(light);
  // The phase moves on before painting, so the LEDs show wheel entry 176 rather than 160.
  EXPECT_EQ(f.engine.Frame().phase, 176);
  EXPECT_EQ(f.engine.Leds().Get(2), Led(ColorWheel[176], 255));
  f.clock.Advance(200);
  f.engine.FrameFlash(light);
  // The toggle to off advances the phase too: 176 + 16 = 192 becomes 0 here, unlike the breathing
  // colour index, which may rest at 192.
  EXPECT_EQ(f.engine.Frame().phase, 0);
}

TEST(LightEngine, StaticSpectrumAndOffFrames) {
  EngineOnFakeClock f(3);
  // The return value is the number of LEDs painted.
  EXPECT_EQ(f.engine.FrameStatic(Colour(3, 5, 0, 0, 0)), 3);
  EXPECT_EQ(f.engine.Leds().Get(2), light::PackLed(0x10, 0x20, 0x30, 95));
  // For page frames direction 0 counts down and 1 counts up; the step player's frames use the
  // opposite sense.
  f.engine.FrameSpectrum(Colour(1, 13, 0, 0, 0));  // down from 0
  EXPECT_EQ(f.engine.Frame().phase, 191);
  EXPECT_EQ(f.engine.Leds().Get(0), Led(ColorWheel[191], 255));
  EXPECT_EQ(f.engine.FrameOff(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.engine.Leds().Get(i), 0u);
}

TEST(LightEngine, DecaySequences) {
  struct Case {
    int mode;
    int start;
    std::vector<int> want;
  };
  // From 255 the drops are four of 40, two of 30, then 15 and 8, and after that one per call down
  // to 0.
  std::vector<int> mode0 = {215, 175, 135, 95, 65, 35, 20, 12};
  for (int v = 11; v >= 0; --v) mode0.push_back(v);
  // Same start as mode 0, but the drops after 35 are 10, 8 and 8 before the single steps begin at
  // 9.
  std::vector<int> other = {215, 175, 135, 95, 65, 35, 25, 17, 9};
  for (int v = 8; v >= 0; --v) other.push_back(v);
  const Case cases[] = {
      {0, 255, mode0},
      {29, 255, {210, 165, 120, 75, 40, 5, 4, 3, 2, 1, 0}},
      {5, 255, other},
      // Steps larger than the value stop at dark instead of wrapping.
      {29, 20, {0}},
      {29, 33, {0}},
      {29, 50, {5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    LightEngine engine;
    engine.Effects().intensity[7] = static_cast<std::uint8_t>(c.start);
    std::vector<int> got;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      engine.DecayKeyEffect(7, c.mode);
      got.push_back(engine.Effects().intensity[7].load());
    }
    EXPECT_EQ(got, c.want) << "mode " << c.mode << " from " << c.start;
    // One more call after the sequence has ended must leave 0 alone, not wrap to 255.
    engine.DecayKeyEffect(7, c.mode);
    EXPECT_EQ(engine.Effects().intensity[7].load(), 0);
  }
  LightEngine engine;
  // The indices just below and just above the valid range only have to return; nothing is
  // compared.
  engine.DecayKeyEffect(-1, 0);
  engine.DecayKeyEffect(light::kMaxLeds, 0);
}

TEST(LightEngine, RingRotationAndPressedKeys) {
  LightEngine engine;
  auto& ring = engine.Effects().ring;
  ring[22] = 1;
  // Turning forward moves each cell up by one and carries the last cell, 22, round to 0. Passing
  // false undoes it.
  engine.RotateRing(true);
  EXPECT_EQ(ring[0].load(), 1);
  EXPECT_EQ(ring[22].load(), 0);
  engine.RotateRing(false);
  EXPECT_EQ(ring[22].load(), 1);
  EXPECT_EQ(ring[0].load(), 0);

  ring[22] = 0;
  ring[7] = 2;
  ring[8] = 3;
  // With a length of 8, cell 7 wraps to 0 and cell 8 keeps its value.
  engine.RotateRing(true, 8);  // only the first 8 bytes turn
  EXPECT_EQ(ring[0].load(), 2);
  EXPECT_EQ(ring[8].load(), 3);

  ring[9] = 4;
  engine.Effects().hue[0] = 99;
  // Ring cells 0 and 8 hold 2 and 3 and light the LEDs of the same index fully. Cell 9 holds 4 and
  // cell 1 holds 0, and neither lights.
  engine.LightPressedKeys();
  EXPECT_EQ(engine.Effects().intensity[0].load(), 255);
  EXPECT_EQ(engine.Effects().intensity[8].load(), 255);
  EXPECT_EQ(engine.Effects().intensity[9].load(), 0);
  EXPECT_EQ(engine.Effects().intensity[1].load(), 0);

  engine.ClearEffectBuffers();
  EXPECT_EQ(engine.Effects().intensity[0].load(), 0);
  EXPECT_EQ(ring[8].load(), 0);
  // Clearing covers intensities and the ring but leaves the hues as they were.
  EXPECT_EQ(engine.Effects().hue[0].load(), 99);
}

TEST(LightEngine, StepPlayerRunsEachStepForItsDuration) {
  EngineOnFakeClock f;
  f.clock.Advance(1000);
  f.engine.ReplaceSteps({{Colour(1, 13, 4, 0, 0), 1000}, {Colour(3, 13, 4, 0, 0), 500}});
  std::vector<std::pair<int, int>> switches;  // (ms since start, new index)
  int last = f.engine.StepIndex();
  for (int ms = 0; ms <= 3200; ++ms) {
    f.engine.PlayLightSequence(Colour(0, 0, 0, 0, 0));
    if (f.engine.StepIndex() != last) {
      last = f.engine.StepIndex();
      switches.push_back({ms, last});
    }
    f.clock.Advance(1);
  }
  // A step ends once the elapsed time exceeds its duration, so at one call per millisecond 1000
  // lasts 1001 and 500 lasts 501. Each step is timed from its own start, so the extra milliseconds
  // add up: 1001 + 501 = 1502.
  const std::vector<std::pair<int, int>> want = {{1001, 1}, {1502, 0}, {2503, 1}, {3004, 0}};
  EXPECT_EQ(switches, want);
}

TEST(LightEngine, StepPlayerWithoutStepsTurnsEveryLedOff) {
  EngineOnFakeClock f;
  f.engine.FrameStatic(Colour(3, 13, 0, 0, 0));
  f.engine.PlayLightSequence(Colour(0, 0, 0, 0, 0));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.engine.Leds().Get(i), 0u);
  EXPECT_EQ(f.engine.StepIndex(), 0);
}

TEST(LightEngine, StepPlayerFramesFollowTheirTickCounts) {
  EngineOnFakeClock f(2);
  // Steps number their modes differently from the page frames: here 0 is breathing, 1 static, 2
  // flash and 4 wave.
  f.engine.ReplaceSteps({{MakeSetting(1, 13, 0, 0, 0, 9, 9, 9), 100000}});
  for (int tick = 1; tick < 8; ++tick) f.engine.PlayLightSequence(Colour(0, 0, 0, 0, 0));
  EXPECT_EQ(f.engine.Leds().Get(0), 0u);  // static at speed 0 paints every 8 ticks
  f.engine.PlayLightSequence(Colour(0, 0, 0, 0, 0));
  EXPECT_EQ(f.engine.Leds().Get(0), light::PackLed(9, 9, 9, 255));

  // A phase carried over from a wave step stays inside the breathing curve.
  f.engine.Player().phase = 191;
  f.engine.ReplaceSteps({{MakeSetting(0, 13, 4, 0, 0, 9, 9, 9), 100000}});
  f.engine.PlayLightSequence(Colour(0, 0, 0, 0, 0));
  // 191 lies past the 128 entries of the curve, so the phase restarts at 0, where the level is 0
  // as well.
  EXPECT_EQ(f.engine.Player().phase, 0);
  EXPECT_EQ(f.engine.Leds().Get(1), light::PackLed(9, 9, 9, 0));
}

TEST(LightEngine, AMultiColourBreathingStepStaysAtTheWheelsFirstColour) {
  EngineOnFakeClock f;
  // The clock never moves, so the player stays on this step for all 1000 ticks, long enough for
  // several breaths.
  f.engine.ReplaceSteps({{MakeSetting(0, 13, 4, 0, 1, 9, 9, 9), 1000000}});
  int lit = 0;
  for (int tick = 0; tick < 1000; ++tick) {
    f.engine.PlayLightSequence(Colour(0, 0, 0, 0, 0));
    const std::uint32_t c = f.engine.Leds().Get(0);
    // Skips the dark points of the breath, where only the level matters; the lit count below makes
    // sure the colour check was really reached.
    if (light::LedLevel(c) == 0) continue;
    ++lit;
    ASSERT_TRUE((LightRgb{light::LedRed(c), light::LedGreen(c), light::LedBlue(c)} == ColorWheel[0]))
        << "tick " << tick;
  }
  EXPECT_GT(lit, 500) << "fewer breaths than expected";
}

TEST(LightEngine, NegativeStepDurationMovesOnAtTheNextTick) {
  EngineOnFakeClock f;
  // The duration has to be compared as a signed number; as an unsigned 32-bit value, -5 would hold
  // the step for over four billion milliseconds.
  f.engine.ReplaceSteps({{Colour(1, 13, 4, 0, 0), -5}, {Colour(3, 13, 4, 0, 0), 1000}});
  f.engine.PlayLightSequence(Colour(0, 0, 0, 0, 0));
  f.clock.Advance(1);
  f.engine.PlayLightSequence(Colour(0, 0, 0, 0, 0));
  EXPECT_EQ(f.engine.StepIndex(), 1);
}

TEST(LightEngine, StepWaveStartIndexAndLeds) {
  EngineOnFakeClock f(3);
  const std::uint8_t L = BrightnessLevels[10];
  // Direction 0 counts up here, so 190 becomes 191. Neighbouring LEDs are 12 entries apart on the
  // 96-entry wave: (191 + 12) mod 96 = 11, then 23.
  f.engine.StepFrameWave(Colour(4, 10, 0, 0, 0), 190);
  EXPECT_EQ(f.engine.Leds().Get(0), light::PackLed(0x10, 0x20, 0x30, light::Scale(WaveCurve[11], L)));
  EXPECT_EQ(f.engine.Leds().Get(1), light::PackLed(0x10, 0x20, 0x30, light::Scale(WaveCurve[23], L)));

  f.engine.StepFrameWave(Colour(4, 10, 0, 1, 1), 0);  // down from 0: d = 191
  EXPECT_EQ(f.engine.Leds().Get(0), Led(ColorWheel[191], L));
  // With multi set, the position selects the hue and the level stays constant. LED 1 is at 191 +
  // 12 = 203, which wraps at 192 to 11.
  EXPECT_EQ(f.engine.Leds().Get(1), Led(ColorWheel[11], L));
  f.engine.StepFrameWave(Colour(4, 10, 0, 0, 1), 191);  // up: d wraps to 0
  EXPECT_EQ(f.engine.Leds().Get(2), Led(ColorWheel[24], L));
}

TEST(LightEngine, StepFlashUsesThePagesLightSpeed) {
  EngineOnFakeClock f;
  f.clock.Advance(5000);
  const Setting step = Colour(2, 13, 4, 0, 1);
  // The last argument, 0, sets the period to 1600 ms; the step's own speed 4 would have given 200
  // ms. The second argument is the wheel position, and the toggle uses it plus 14.
  f.engine.StepFrameFlash(step, 100, 0);
  EXPECT_EQ(f.engine.Player().flashWheel, 114);
  EXPECT_EQ(f.engine.Leds().Get(0), Led(ColorWheel[114], 255));
  f.clock.Advance(1599);
  f.engine.StepFrameFlash(step, 101, 0);
  EXPECT_EQ(f.engine.Player().flashOn, 1);
  f.clock.Advance(1);
  f.engine.StepFrameFlash(step, 101, 0);
  EXPECT_EQ(f.engine.Player().flashOn, 0);
  EXPECT_EQ(f.engine.Leds().Get(0), 0u);
}

TEST(LightEngine, PerKeyModesPaintOnlyTheirOwnLeds) {
  EngineOnFakeClock f(6);
  f.clock.Advance(5000);
  auto entry = [](int mode, int speed, int multi, bool present) {
    return KeyLight{MakeSetting(mode, 13, speed, 0, multi, 1, 2, 3), present};
  };
  const std::vector<KeyLight> list = {entry(0, 4, 0, true), entry(1, 0, 0, false), entry(2, 0, 1, false),
                                      entry(3, 0, 0, true), entry(4, 0, 0, false), entry(0, 0, 0, false)};
  // Fills the LEDs with a value no mode paints, so an LED left alone can be told from one switched
  // off.
  for (int i = 0; i < 6; ++i) f.engine.Leds().Set(i, 0xAAAAAAAA);
  f.engine.ReplaceKeyLights(list);
  f.engine.ResetKeyOverlays();  // restarts and paints once
  f.engine.PaintKeyOverlays();
  const auto& k = f.engine.KeyModes();
  // The restart paints once and the explicit call once more, so at speed 4 the phase is 2 * 8 =
  // 16.
  EXPECT_EQ(k.breathPhase[0], 16);  // speed + 4 per call
  EXPECT_EQ(f.engine.Leds().Get(0), light::PackLed(1, 2, 3, light::Scale(BreathingCurve[16], 255)));
  EXPECT_EQ(f.engine.Leds().Get(1), light::PackLed(1, 2, 3, 255));
  // The clock has not moved between the two paints, so the second one does not toggle the flash
  // again.
  EXPECT_EQ(f.engine.Leds().Get(2), Led(ColorWheel[14], 255));  // first toggle: on, hue 14
  EXPECT_EQ(k.cycleTick[3], 2);
  EXPECT_EQ(f.engine.Leds().Get(3), Led(ColorWheel[0], 255));
  EXPECT_EQ(f.engine.Leds().Get(4), 0u);
  EXPECT_EQ(f.engine.Leds().Get(5), 0xAAAAAAAAu);  // breathing needs the present flag
}

TEST(LightEngine, PerKeyBreathingWrapsPhaseAndHoldsHueAtTheWheelsEnd) {
  EngineOnFakeClock f(1);
  const std::vector<KeyLight> list = {{MakeSetting(0, 13, 4, 0, 1, 0, 0, 0), true}};
  auto& k = f.engine.KeyModes();
  k.breathPhase[0] = 126;  // 126 + 8 passes 128
  k.breathHue[0] = 192;
  f.engine.KeyLightBreathing(list, false);
  // 126 + 8 = 134 restarts at 0 and does not carry the remainder of 6.
  EXPECT_EQ(k.breathPhase[0], 0);
  EXPECT_EQ(k.breathHue[0], 191);
  // Passing true clears hue and phase before the normal advance, which is why the phase ends at 8
  // and not 0.
  f.engine.KeyLightBreathing(list, true);
  EXPECT_EQ(k.breathHue[0], 0);
  EXPECT_EQ(k.breathPhase[0], 8);

  // After many breaths a multi-colour key stays at the wheel's end.
  for (int i = 0; i < 193 * 16; ++i) f.engine.KeyLightBreathing(list, false);
  EXPECT_GE(k.breathHue[0], 191);
  EXPECT_LE(k.breathHue[0], 192);
}

TEST(LightEngine, PerKeyColourCycleAndFlashPeriodsFollowSpeed) {
  EngineOnFakeClock f(1);
  f.clock.Advance(5000);
  const std::vector<KeyLight> cycle = {{MakeSetting(3, 13, 1, 0, 0, 0, 0, 0), true}};
  f.engine.KeyLightSpectrum(cycle, true);
  // The restarting call counts as the first tick, so these four bring the total to five.
  for (int i = 0; i < 4; ++i) f.engine.KeyLightSpectrum(cycle, false);
  EXPECT_EQ(f.engine.KeyModes().cycleHue[0], 0);
  f.engine.KeyLightSpectrum(cycle, false);  // sixth tick at speed 1
  EXPECT_EQ(f.engine.KeyModes().cycleHue[0], 1);

  const std::vector<KeyLight> flash = {{MakeSetting(2, 13, 3, 0, 0, 5, 5, 5), false}};
  f.engine.KeyLightFlash(flash, true);
  EXPECT_EQ(f.engine.Leds().Get(0), light::PackLed(5, 5, 5, 255));
  f.clock.Advance(399);
  f.engine.KeyLightFlash(flash, false);
  EXPECT_EQ(f.engine.KeyModes().flashOn[0], 1);
  f.clock.Advance(1);
  f.engine.KeyLightFlash(flash, false);
  EXPECT_EQ(f.engine.Leds().Get(0), 0u);
}

TEST(LightEngine, StepOfMode3PaintsNothingAndAZeroTimeStepRepeats) {
  EngineOnFakeClock f(2);
  f.engine.Leds().Set(0, 0x12345678);
  // Being the only step, it is followed by itself, so the index stays 0 even though a duration of
  // zero keeps expiring.
  f.engine.ReplaceSteps({{MakeSetting(3, 13, 4, 0, 0, 1, 1, 1), 0}});
  for (int i = 0; i < 20; ++i) {
    f.engine.PlayLightSequence(Colour(0, 0, 0, 0, 0));
    f.clock.Advance(1);
  }
  EXPECT_EQ(f.engine.Leds().Get(0), 0x12345678u);
  EXPECT_EQ(f.engine.StepIndex(), 0);
}

TEST(LightEngine, DefaultClockIsTheTickCountInItsSteps) {
  platform::FakeClock clock(1000000);
  platform::SetClock(&clock);
  LightEngine engine;  // reads GetTickCount
  engine.ResetLeds(1);
  const Setting light = Colour(4, 13, 4, 0, 0);
  // Brings the clock to 6000 ms, an exact multiple of 15.625, so the first toggle lands on a tick
  // boundary. At 6200 ms the tick count still reads 6187, short of the 200 ms period.
  clock.Advance(5000);
  engine.FrameFlash(light);
  ASSERT_EQ(engine.Frame().flashOn, 1);
  clock.Advance(200);  // the tick count has moved 187.5 ms only
  engine.FrameFlash(light);
  EXPECT_EQ(engine.Frame().flashOn, 1);
  clock.Advance(4);  // next 15.625 ms step: 203 ms
  engine.FrameFlash(light);
  EXPECT_EQ(engine.Frame().flashOn, 0);
  platform::SetClock(nullptr);
}
