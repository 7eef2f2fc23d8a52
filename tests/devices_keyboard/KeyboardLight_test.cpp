// The keyboard light engine's shared parts: hue spread, fronts, key routing,
// the light pass and its timing, effect starts, the step player and overlays.
#include <cstdlib>
#include <set>
#include <utility>

#include "KeyboardLightFixture.h"

using kbdlight::KeyGrid;
using kbdlight::kGridColumns;
using kbdlight::kNone;

namespace {

using Positions = std::set<std::pair<int, int>>;

// Turns the per-column row masks into a set of positions, bit r of column c standing for (c, r).
// The shift binds tighter than the and, so each round tests a single bit.
Positions FrontPositions(const KeyboardLightRig& rig) {
  Positions out;
  for (int c = 0; c < kGridColumns; ++c)
    for (int r = 0; r < 8; ++r)
      if (rig.Fronts(c) & 1u << r) out.insert({c, r});
  return out;
}

// Grid positions (rows 0..7 exist in the maps) at grid distance t from (c, r).
Positions Diamond(int c0, int r0, int t) {
  Positions out;
  // Only positions inside the grid are walked, so a diamond that reaches over an edge comes out
  // clipped, which is what the fronts are compared with near the borders.
  for (int c = 0; c < kGridColumns; ++c)
    for (int r = 0; r < 8; ++r)
      if (std::abs(c - c0) + std::abs(r - r0) == t) out.insert({c, r});
  return out;
}

}  // namespace

// Each key's hue is 33 more than the last one's, wrapped at 192: key 4 gets 165, and key 5 gets
// 198 - 192 = 6.
TEST(KeyboardLight, HueSpreadValues) {
  KeyboardLightRig rig;
  rig.kb.InitHueSpread();
  const std::pair<int, int> cases[] = {{0, 33}, {4, 165}, {5, 6}, {63, 192}, {127, 192}, {169, 42}};
  for (auto [key, hue] : cases) EXPECT_EQ(rig.Hue(key), hue) << "key " << key;
  for (int k = 0; k < 170; ++k) {
    // For these two keys 33 * (k + 1) is an exact multiple of 192 (33 * 64 = 11 * 192), and the
    // expected hue is 192 itself where the remainder would be 0. They are checked in the list
    // above.
    if (k == 63 || k == 127) continue;
    EXPECT_EQ(rig.Hue(k), 33 * (k + 1) % 192) << "key " << k;
  }
}

TEST(KeyboardLight, FindInKeyOrder) {
  // A key found in the order gives its own number; 170, one past the last key, means not found.
  // Key 120 is not found here although it has a place in the grid.
  const std::pair<int, int> cases[] = {{70, 70}, {15, 15}, {77, 77}, {16, 170}, {120, 170}, {126, 170}, {170, 170}};
  for (auto [key, want] : cases) EXPECT_EQ(CKeyboardLight::FindInKeyOrder(key), want) << "key " << key;
}

TEST(KeyboardLight, FrontsGrowIntoADiamondOneStepPerAdvance) {
  struct Case {
    int key, column, row;
  };
  // The centre, the left edge (nothing spreads past column 0) and the right edge.
  const Case cases[] = {{70, 8, 3}, {120, 0, 1}, {118, 22, 4}};
  for (const Case& c : cases) {
    KeyboardLightRig rig;
    // Ties the case's coordinates to the grid map. If the map changes, the test stops here and
    // does not report wrong diamonds.
    ASSERT_EQ(KeyGrid[c.column][c.row], c.key);
    rig.kb.MarkKeyFront(c.key, 1);
    EXPECT_EQ(FrontPositions(rig), Diamond(c.column, c.row, 0)) << "key " << c.key;
    for (int t = 1; t <= 12; ++t) {
      rig.kb.AdvanceFronts();
      // The whole set must match, so the fronts form only the outline at distance t: positions
      // passed earlier have to be empty again.
      EXPECT_EQ(FrontPositions(rig), Diamond(c.column, c.row, t)) << "key " << c.key << " step " << t;
    }
  }
}

TEST(KeyboardLight, FrontsLeaveTheGridForGood) {
  KeyboardLightRig rig;
  rig.kb.MarkKeyFront(120, 1);  // column 0, row 1
  // The farthest grid position from (0, 1) is (22, 7), 22 + 6 = 28 steps away, so 40 advances
  // carry a front past every position. One that wrapped round or turned back at an edge would
  // still be there.
  for (int t = 0; t < 40; ++t) rig.kb.AdvanceFronts();
  EXPECT_FALSE(rig.AnyFront());
}

TEST(KeyboardLight, SideFrontsRunAlongTheRow) {
  KeyboardLightRig rig;
  rig.kb.MarkKeyFront(70, 1);
  for (int t = 1; t <= 3; ++t) {
    rig.kb.SpreadFrontsSideways();
    // The positions alone do not show which direction holds a front. Or-ing the two masks checks
    // at once that direction 0 holds nothing at the left front's column and direction 2 nothing at
    // the right one's.
    EXPECT_EQ(rig.kb.Front(0, 8 - t) | rig.kb.Front(2, 8 + t), 0u) << t;
    EXPECT_EQ(FrontPositions(rig), (Positions{{8 - t, 3}, {8 + t, 3}})) << t;
  }
}

TEST(KeyboardLight, FrontsLightTheirKeysWithRandomHuesWhenColourful) {
  KeyboardLightRig rig;
  rig.Light(8, 13, 1, 1);
  rig.kb.MarkKeyFront(70, 1);
  rig.kb.AdvanceFronts();  // (8,2)=49, (7,3)=69, (9,3)=71, (8,4)=90, in grid order
  // The hues are drawn column by column and from the top row down: key 69 in column 7 takes 5,
  // keys 49 and 90 in column 8 take 6 and 7, and key 71 in column 9 takes 200, which wraps to 8.
  rig.randoms = {5, 6, 7, 200};
  rig.kb.FrontsToIntensity();
  const std::pair<int, int> lit[] = {{69, 5}, {49, 6}, {90, 7}, {71, 200 % 192}};
  for (auto [key, hue] : lit) {
    EXPECT_EQ(rig.I(key), 255) << key;
    EXPECT_EQ(rig.Hue(key), hue) << key;
  }
  // The front has moved off the centre, so the pressed key itself is not lit.
  EXPECT_EQ(rig.I(70), 0);

  rig.Light(8, 13, 1, 0);
  // Clears the count left by the colourful run, so that a single draw with colours off would show.
  rig.drawn = 0;
  rig.kb.FrontsToIntensity();
  EXPECT_EQ(rig.drawn, 0);
}

TEST(KeyboardLight, MarkKeyFrontOnlyForPressesOfGridKeys) {
  struct Case {
    int key, action;
  };
  // Action 1 is the press; 2 and 0 must leave no front even on a grid key. Keys 150 and 170 are
  // pressed but have no grid position to mark.
  const Case cases[] = {{70, 2}, {70, 0}, {150, 1}, {170, 1}};
  for (const Case& c : cases) {
    KeyboardLightRig rig;
    rig.kb.MarkKeyFront(c.key, c.action);
    EXPECT_FALSE(rig.AnyFront()) << "key " << c.key << " action " << c.action;
  }
}

TEST(KeyboardLight, DeviceKeysReachTheEffectOfTheLightMode) {
  struct Case {
    int mode;
    bool spark, front, ripple;
  };
  const Case cases[] = {
      {7, true, false, false},  {8, false, true, false},   {9, false, true, false},
      {25, false, false, true}, {10, false, false, false}, {29, false, false, false},
  };
  for (const Case& c : cases) {
    KeyboardLightRig rig;
    rig.Light(c.mode);
    rig.kb.SetKeyMaps({{70, 0x23}, {71, 0x24}}, {});
    rig.randoms = {77};
    rig.kb.OnDeviceKeyEvent(0x23, 1);
    EXPECT_EQ(rig.kb.KeyPhase(70) == 1 && rig.Hue(70) == 77, c.spark) << "mode " << c.mode;
    // Compares the whole mask of column 8, so the front has to stand in row 3, where key 70 is,
    // and in no other row.
    EXPECT_EQ(rig.Fronts(8) == 1u << 3, c.front) << "mode " << c.mode;
    EXPECT_EQ(rig.kb.IsKeyHeld(70), c.ripple) << "mode " << c.mode;
  }
}

TEST(KeyboardLight, DeviceKeysThatMapNowhereOrOddActionsAreIgnored) {
  KeyboardLightRig rig;
  rig.Light(7);
  // 255 marks a logical key without a hardware key. An event numbered 255 must therefore not match
  // key 71, although the values are equal.
  rig.kb.SetKeyMaps({{70, 0x23}, {71, 255}}, {});
  rig.kb.OnDeviceKeyEvent(0x23, 3);
  rig.kb.OnDeviceKeyEvent(0x50, 1);
  rig.kb.OnDeviceKeyEvent(255, 1);
  for (int k = 0; k < 170; ++k) ASSERT_EQ(rig.I(k), 0) << k;
  // The first logical key with the hardware index takes the event.
  rig.kb.SetKeyMaps({{12, 0x30}, {40, 0x30}}, {});
  rig.kb.OnDeviceKeyEvent(0x30, 2);
  EXPECT_EQ(rig.kb.KeyPhase(12), 2);
  EXPECT_EQ(rig.kb.KeyPhase(40), 0);
}

TEST(KeyboardLight, ResetClearsTheBoardButKeepsHeldKeysCountersAndSubCounters) {
  KeyboardLightRig rig;
  rig.Light(25);
  rig.kb.OnKeyRipple(70, 1);
  rig.kb.InitHueMatrix();
  rig.kb.MarkKeyFront(30, 1);
  rig.SetI(140, 99);
  rig.engine.Frame().colorIndex = 4;
  rig.engine.Frame().effectByte = 9;
  rig.N() = 50;
  rig.kb.FeedAudioLevels(std::vector<int>(25, 700).data(), 25);
  // Read after InitHueMatrix, which writes the key counters, so the later comparison uses the
  // value that stood just before the reset.
  const std::uint8_t counter = rig.kb.KeyCounter(70);

  rig.kb.ResetLightEffect();
  EXPECT_EQ(rig.N(), 0);
  EXPECT_EQ(rig.kb.SequencePhase(), 0);
  EXPECT_FALSE(rig.AnyFront());
  for (int k = 0; k < 126; ++k) {
    ASSERT_EQ(rig.I(k), 0) << k;
    ASSERT_EQ(rig.Hue(k), 0) << k;
    ASSERT_EQ(rig.kb.KeyPhase(k), 0) << k;
  }
  // Key 140 lies beyond the keys checked in the loop, and its intensity survives the reset.
  EXPECT_EQ(rig.I(140), 99);
  EXPECT_TRUE(rig.kb.IsKeyHeld(70));
  EXPECT_EQ(rig.kb.KeyCounter(70), counter);
  EXPECT_EQ(rig.engine.Frame().colorIndex, 4);
  EXPECT_EQ(rig.engine.Frame().effectByte, 9);
  // The reset splits the audio state: the band levels go back to 0 while the column latches keep
  // what the fed levels left.
  EXPECT_EQ(rig.kb.BandLevel(0), 0);
  EXPECT_NE(rig.kb.ColumnLatch(3), 0);
}

TEST(KeyboardLight, EffectStartsRunTheirCatalogueStart) {
  struct Case {
    int effect;
    const char* what;
  };
  const Case cases[] = {{13, "centre sweep"}, {15, "fade table"}, {16, "sweep"},     {22, "hue matrix"},
                        {20, "custom"},       {5, "hue spread"},  {99, "hue spread"}};
  for (const Case& c : cases) {
    KeyboardLightRig rig;
    rig.kb.StartEffect(c.effect);
    // Held as a std::string so that the comparisons below go by text and not by pointer.
    const std::string what = c.what;
    EXPECT_EQ(rig.Fronts(9), what == "centre sweep" ? 0x40u : 0u) << c.effect;
    EXPECT_EQ(rig.Fronts(1), what == "sweep" ? 1u : 0u) << c.effect;
    // Key 10 stands at column 13, row 0: fade start 192, hue 6 * 13.
    EXPECT_EQ(rig.I(10), what == "fade table" ? 192 : 0) << c.effect;
    // Key 0 tells the starts that set hues apart. The spread gives 33 * 1, and the matrix gives
    // the 14 that HueMatrixCounters also expects. Effect 99 gets the same start as effect 5.
    EXPECT_EQ(rig.Hue(0), what == "hue spread"   ? 33
                          : what == "fade table" ? 6
                          : what == "hue matrix" ? 14
                                                 : 0)
        << c.effect;
  }
}

TEST(KeyboardLight, HueMatrixCounters) {
  KeyboardLightRig rig;
  // The counters are bytes, so stepping below 0 wraps. Column 0 runs 192, 157, 122, 87, 52, 17;
  // then 17 - 35 becomes 238, less 63 is 175, and the seventh step gives 140.
  rig.kb.InitHueMatrix();
  // Column 0: 192 - 35 * 7 with 63 taken off whenever the byte reaches 192.
  EXPECT_EQ(rig.kb.KeyCounter(105), 140);
  EXPECT_EQ(rig.Hue(105), 0);
  // Column 2 row 1: 176 - 35 - 35 = 106.
  EXPECT_EQ(rig.kb.KeyCounter(0), 106);
  EXPECT_EQ(rig.Hue(0), 14);
}

TEST(KeyboardLight, ProfileLightingFinishesWithFrameZeroAndRainHuesCleared) {
  for (int effect : {24, 5}) {
    KeyboardLightRig rig;
    rig.Light(effect);
    rig.kb.StartEffect(effect);
    rig.N() = 33;
    rig.kb.FinishProfileLighting();
    EXPECT_EQ(rig.N(), 0);
    // 165 and 42 are the spread's values from the effect start, so finishing must leave them alone
    // for effect 5 and zero them for effect 24.
    EXPECT_EQ(rig.Hue(4), effect == 24 ? 0 : 165);
    EXPECT_EQ(rig.Hue(169), effect == 24 ? 0 : 42);
  }
}

TEST(KeyboardLight, PassesRunTheFrameWhenTheEffectsTicksAreDue) {
  struct Case {
    int effect, speed, stepsPerFrame;
  };
  const Case cases[] = {
      {5, 0, 5}, {5, 4, 1}, {26, 0, 5}, {6, 2, 6}, {29, 0, 2}, {29, 4, 2}, {30, 4, 2}, {16, 3, 3},
  };
  for (const Case& c : cases) {
    KeyboardLightRig rig;
    rig.Light(c.effect, 13, 1, 0, c.speed);
    rig.kb.BeginLightPasses();
    int frames = 0;
    int lastFrameStep = 0;
    for (int step = 1; step <= 30; ++step) {
      rig.clock.AdvanceMicros(platform::kTickMicros);
      // Several passes per tick step: only the step counts.
      for (int pass = 0; pass < 3; ++pass) {
        // LED 7 serves as the frame detector: it is cleared before each pass, so a value other
        // than 0 afterwards means this pass painted a frame.
        rig.engine.Leds().Set(7, 0);
        rig.kb.RunLightPass();
        if (rig.Led(7) == 0) continue;
        ++frames;
        // lastFrameStep starts at 0, so the first frame too must wait a full period after
        // BeginLightPasses. A second frame within one tick step would give a gap of 0 and fail.
        EXPECT_EQ(step - lastFrameStep, c.stepsPerFrame) << "effect " << c.effect << " speed " << c.speed;
        lastFrameStep = step;
      }
    }
    // The gap check runs only when a frame was painted, so the total is needed to catch frames
    // that never came. Every period in the table divides 30 evenly.
    EXPECT_EQ(frames, 30 / c.stepsPerFrame) << "effect " << c.effect << " speed " << c.speed;
  }
}

TEST(KeyboardLight, StepPlayerRunsOnEveryPassForEffect19AndUnknownEffects) {
  for (int effect : {19, 0, 31, 200}) {
    KeyboardLightRig rig;
    rig.Light(effect);
    rig.kb.BeginLightPasses();
    std::vector<light::Step> steps(2);
    steps[0].setting = light::MakeSetting(1, 13, 4, 0, 0, 255, 0, 0);
    steps[0].durationMs = 1000;
    steps[1].setting = light::MakeSetting(1, 13, 4, 0, 0, 0, 0, 255);
    steps[1].durationMs = 500;
    rig.engine.ReplaceSteps(steps);
    // The first pass starts the first step's clock.
    rig.kb.RunLightPass();
    std::vector<std::pair<int, LightRgb>> changes;
    // One round of both steps takes about 1500 ms, so 3200 ms covers two rounds and shows the
    // player going back to the first step after the last.
    for (int ms = 0; ms < 3200; ms += 5) {
      rig.clock.Advance(5);
      rig.kb.RunLightPass();
      if (changes.empty() || !(changes.back().second == rig.Colour(3))) changes.push_back({ms + 5, rig.Colour(3)});
    }
    ASSERT_GE(changes.size(), 4u) << effect;
    EXPECT_EQ(changes[0].second, (LightRgb{255, 0, 0})) << effect;
    EXPECT_EQ(changes[1].second, (LightRgb{0, 0, 255})) << effect;
    EXPECT_EQ(changes[2].second, (LightRgb{255, 0, 0})) << effect;
    // A little over one second, then a little over half a second.
    EXPECT_GT(changes[1].first - changes[0].first, 1000) << effect;
    // The clock moves 5 ms per pass, so a change is seen only at the next pass; the 20 ms margin
    // leaves room for that.
    EXPECT_LE(changes[1].first - changes[0].first, 1020) << effect;
    EXPECT_GT(changes[2].first - changes[1].first, 500) << effect;
    EXPECT_LE(changes[2].first - changes[1].first, 520) << effect;
  }
}

TEST(KeyboardLight, StepPlayerWithoutStepsTurnsEveryLedOffOnEveryPass) {
  KeyboardLightRig rig;
  rig.Light(19);
  for (int pass = 0; pass < 3; ++pass) {
    // Repainted before each pass, so that every pass has to turn the LEDs off itself and not rely
    // on an earlier one.
    for (int k = 0; k < 170; ++k) rig.SetLed(k, {1, 2, 3}, 200);
    rig.kb.RunLightPass();
    for (int k = 0; k < 170; ++k) ASSERT_EQ(rig.Led(k), 0u) << k;
  }
}

TEST(KeyboardLight, OverlaysPaintListedKeysOverEveryEffect) {
  KeyboardLightRig rig;
  rig.Light(6, 13, 1, 0, 4, {9, 9, 9});  // static, one colour everywhere
  auto entry = [](int mode, int brightness, bool present, LightRgb c = {200, 100, 50}) {
    light::KeyLight k;
    k.setting = light::MakeSetting(mode, brightness, 4, 0, 0, c.red, c.green, c.blue);
    k.present = present;
    return k;
  };
  // A list longer than the LEDs: the overlays stop at the last LED.
  std::vector<light::KeyLight> list(400);
  list[1] = entry(1, 13, true);
  list[2] = entry(4, 13, true);
  list[3] = entry(2, 7, false);  // blinks without the present flag
  list[4] = entry(3, 13, true);
  list[5] = entry(0, 13, true);
  list[399] = entry(1, 13, true);
  rig.engine.ReplaceKeyLights(list);
  // Counts as the first of the three overlay steps expected below; the two passes of the loop make
  // the others.
  rig.engine.ResetKeyOverlays();
  rig.clock.Advance(5000);
  rig.kb.BeginLightPasses();
  // Two tick steps make the static frame due; the overlays run on both passes.
  for (int pass = 0; pass < 2; ++pass) {
    rig.clock.AdvanceMicros(platform::kTickMicros);
    rig.kb.RunLightPass();
  }

  EXPECT_EQ(rig.Led(0), LedOf({9, 9, 9}, 255));
  EXPECT_EQ(rig.Led(1), LedOf({200, 100, 50}, 255));
  // Mode 4 paints its key dark: the result is 0, not the static colour underneath.
  EXPECT_EQ(rig.Led(2), 0u);
  EXPECT_EQ(rig.Led(3), LedOf({200, 100, 50}, 133));
  // The reset pass paints too: three steps of the colour cycle and the breath.
  EXPECT_EQ(rig.Led(4), LedOf(ColorWheel[3], 255));
  EXPECT_EQ(rig.Led(5), LedOf({200, 100, 50}, light::Scale(255, BreathingCurve[24])));
  // The last LED has no overlay of its own and keeps the static colour; entry 399 has no LED to
  // paint.
  EXPECT_EQ(rig.Led(169), LedOf({9, 9, 9}, 255));
}
