// The keyboard's pattern and wave effects.
#include <algorithm>

#include "KeyboardLightFixture.h"

using kbdlight::KeyOrder;
using kbdlight::SequencePairs;
using kbdlight::SequenceRows;

namespace {

constexpr LightRgb kFixed{0x10, 0x20, 0x30};
constexpr LightRgb kMarker{1, 2, 3};

}  // namespace

TEST(KeyboardLightPatterns, WavesStartWhereTheirCountersSay) {
  struct Probe {
    int key;
    std::uint32_t led;
  };
  struct Case {
    const char* name;
    int effect, direction, colourful, nBefore, nAfter;
    std::vector<Probe> probes;
  };
  const std::uint8_t full = 255;
  // clang-format off
  const Case cases[] = {
      // Column 0 holds key 120, column 1 key 0, column 22 key 41.
      {"column wave from 191", 1, 1, 1, 191, 0,
       {{120, LedOf(ColorWheel[1], full)}, {0, LedOf(ColorWheel[8], full)}}},
      {"column wave backward from 0", 1, 0, 1, 0, 191,
       {{120, LedOf(ColorWheel[0], full)}}},
      {"column wave, one colour", 1, 1, 0, 95, 0,
       {{120, LedOf(kFixed, light::Scale(full, WaveCurve[1]))}, {0, LedOf(kFixed, light::Scale(full, WaveCurve[8]))}}},
      {"second column wave", 2, 1, 1, 10, 11,
       {{120, LedOf(ColorWheel[11], full)}, {0, LedOf(ColorWheel[13], full)}, {41, LedOf(ColorWheel[55], full)}}},
      {"second column wave, one colour", 2, 1, 0, 127, 0,
       {{120, LedOf(kFixed, 0)}, {0, LedOf(kFixed, 60)}, {2, LedOf(kFixed, 226)}}},
      // The key order starts 15, 14 and ends with 77 at position 106.
      {"key order wave", 3, 1, 1, 0, 1,
       {{15, LedOf(ColorWheel[1], full)}, {14, LedOf(ColorWheel[6], full)}, {77, LedOf(ColorWheel[147], full)}}},
      // Key 21 is in row 0, key 0 in row 1, key 124 in row 5.
      {"row wave", 12, 1, 1, 190, 191,
       {{21, LedOf(ColorWheel[0], full)}, {0, LedOf(ColorWheel[24], full)}, {124, LedOf(ColorWheel[120], full)}}},
      // Key 70 is ring 0, key 69 ring 1, key 0 ring 9; F1 (key 1), Home
      // (key 37) and M1 (key 120) stand beyond the rings and keep theirs.
      {"rings", 18, 1, 1, 0, 1,
       {{70, LedOf(ColorWheel[8], full)}, {69, LedOf(ColorWheel[15], full)}, {0, LedOf(ColorWheel[71], full)},
        {1, 0}, {37, 0}, {120, 0}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    KeyboardLightRig rig;
    rig.Light(c.effect, 13, c.direction, c.colourful, 0, kFixed);
    rig.N() = static_cast<std::uint8_t>(c.nBefore);
    rig.kb.RunFrame(kbdlight::CatalogueEntry(c.effect).frame);
    EXPECT_EQ(rig.N(), c.nAfter) << c.name;
    for (const Probe& p : c.probes) EXPECT_EQ(rig.Led(p.key), p.led) << c.name << ", key " << p.key;
  }
}

TEST(KeyboardLightPatterns, WavesLeaveTheKeysOffTheBoardAlone) {
  for (int effect : {1, 2, 3, 5, 6, 12, 18, 21}) {
    KeyboardLightRig rig;
    rig.Light(effect);
    for (int k = 126; k < 170; ++k) rig.SetLed(k, kMarker, 9);
    rig.kb.RunFrame(kbdlight::CatalogueEntry(effect).frame);
    for (int k = 126; k < 170; ++k) ASSERT_EQ(rig.Led(k), LedOf(kMarker, 9)) << "effect " << effect << " key " << k;
  }
}

TEST(KeyboardLightPatterns, BreathingLevels) {
  struct Case {
    int nBefore, level;
  };
  const Case cases[] = {{62, 254}, {63, 254}, {126, 0}, {127, 0}, {16, light::Scale(255, BreathingCurve[17])}};
  for (const Case& c : cases) {
    KeyboardLightRig rig;
    rig.Light(5, 13, 1, 1);
    rig.N() = static_cast<std::uint8_t>(c.nBefore);
    rig.kb.LightFrameBreathing();
    EXPECT_EQ(rig.Level(70), c.level) << "n " << c.nBefore;
    // Column 3 (key 1) breathes in wheel colour 21.
    EXPECT_EQ(rig.Colour(1), ColorWheel[21]) << "n " << c.nBefore;
  }
}

TEST(KeyboardLightPatterns, StaticColoursRingsOrEveryLed) {
  KeyboardLightRig rig;
  rig.Light(6, 10, 1, 1);
  for (int k = 0; k < 170; ++k) rig.SetLed(k, kMarker, 9);
  rig.kb.LightFrameStatic();
  EXPECT_EQ(rig.Led(70), LedOf(ColorWheel[117], 190));
  EXPECT_EQ(rig.Led(25), LedOf(ColorWheel[52], 190));
  EXPECT_EQ(rig.Led(0), LedOf(ColorWheel[0], 190));
  // The function row, the navigation block, the numpad and the M keys stand
  // in no ring: they keep what they showed.
  for (int k : {1, 15, 16, 20, 21, 37, 41, 59, 97, 118, 119, 120, 124})
    EXPECT_EQ(rig.Led(k), LedOf(kMarker, 9)) << "key " << k;
  for (int k = 126; k < 170; ++k) ASSERT_EQ(rig.Led(k), LedOf(kMarker, 9)) << "key " << k;

  rig.Light(6, 10, 1, 0, 0, kFixed);
  rig.kb.LightFrameStatic();
  for (int k = 0; k < 170; ++k) ASSERT_EQ(rig.Led(k), LedOf(kFixed, 190)) << "key " << k;
}

TEST(KeyboardLightPatterns, RingsTurnRoundTheCentreAndLeaveTheOtherKeys) {
  KeyboardLightRig rig;
  rig.Light(18, 10, 1, 0);
  for (int k = 0; k < 170; ++k) rig.SetLed(k, kMarker, 9);
  rig.N() = 40;
  rig.kb.LightFrameRings();
  const int n = rig.N();
  EXPECT_NE(n, 40);
  // Ring r (key 70, then 69, then 48) is 7 wheel steps further than the one inside it.
  EXPECT_EQ(rig.Led(70), LedOf(ColorWheel[(n + 7) % 192], 190));
  EXPECT_EQ(rig.Led(69), LedOf(ColorWheel[(n + 14) % 192], 190));
  EXPECT_EQ(rig.Led(48), LedOf(ColorWheel[(n + 21) % 192], 190));
  for (int k : {1, 15, 16, 20, 21, 37, 41, 59, 97, 118, 119, 120, 124})
    EXPECT_EQ(rig.Led(k), LedOf(kMarker, 9)) << "key " << k;
  for (int k = 126; k < 170; ++k) ASSERT_EQ(rig.Led(k), LedOf(kMarker, 9)) << "key " << k;
}

TEST(KeyboardLightPatterns, StarsFallOnKeyOrderPositions) {
  KeyboardLightRig rig;
  rig.Light(10);
  // Star 0 falls on key-order position 88 (key 48); star 51 on position 107, past the keys.
  rig.randoms = {0, 50, 51, 60, 51, 61, 51, 62, 51, 63, 51, 64};
  rig.kb.LightFrameStars();
  EXPECT_EQ(rig.drawn, 12);
  EXPECT_EQ(rig.Hue(48), 50);
  EXPECT_EQ(rig.I(48), 215);
  EXPECT_EQ(rig.Led(48), LedOf(ColorWheel[50], light::Scale(255, 215)));
  for (int k = 0; k < 170; ++k) {
    if (k == 48) continue;
    ASSERT_EQ(rig.I(k), 0) << k;
  }
}

TEST(KeyboardLightPatterns, HueCycleTurnsEveryHueAndPaintsTheBoard) {
  KeyboardLightRig rig;
  rig.Light(11, 13, 1, 0);
  rig.engine.Effects().hue[5].store(191);
  rig.engine.Effects().hue[150].store(10);
  rig.SetLed(150, kMarker, 9);
  rig.kb.LightFrameHueCycle();
  EXPECT_EQ(rig.Led(5), LedOf(ColorWheel[0], 255));
  EXPECT_EQ(rig.Hue(150), 11);
  EXPECT_EQ(rig.Led(150), LedOf(kMarker, 9));
}

TEST(KeyboardLightPatterns, CentreSweepMovesItsFrontsEverySecondFrame) {
  KeyboardLightRig rig;
  rig.Light(13, 13, 1, 0);
  rig.kb.StartEffect(13);
  // Column 9 from the bottom up: keys 91, 71, 50 at rows 4, 3, 2.
  const int keys[] = {91, 71, 50};
  int firstLit[3] = {0, 0, 0};
  for (int frame = 1; frame <= 12; ++frame) {
    rig.kb.LightFrameCentreSweep();
    for (int i = 0; i < 3; ++i)
      if (!firstLit[i] && rig.I(keys[i])) firstLit[i] = frame;
  }
  EXPECT_EQ(firstLit[0], 7);
  EXPECT_EQ(firstLit[1], 9);
  EXPECT_EQ(firstLit[2], 11);
}

TEST(KeyboardLightPatterns, KeySequenceRowsThenEveryOtherPair) {
  KeyboardLightRig rig;
  rig.Light(14, 13, 1, 0);
  rig.kb.StartEffect(14);
  // A lit key is set to 254 and decays once in the same frame.
  auto lit = [&](int k) { return k == 255 || rig.I(k) == 214; };
  for (int row = 0; row < 15; ++row) {
    rig.kb.LightFrameKeySequence();
    for (int k : SequenceRows[row]) EXPECT_TRUE(lit(k)) << "row " << row << " key " << k;
  }
  EXPECT_EQ(rig.kb.SequencePhase(), 1);
  const int offsets[] = {0,  0, 4, 4, 8, 8, 12, 12, 16, 16, 20, 20, 24, 24, 28,
                         28, 0, 0, 4, 4, 8, 8,  12, 12, 16, 16, 20, 20, 24};
  for (int n = 0; n < 29; ++n) {
    rig.kb.LightFrameKeySequence();
    const int j = offsets[n];
    EXPECT_TRUE(lit(SequencePairs[j]) && lit(SequencePairs[j + 1])) << "frame " << n << " offset " << j;
  }
  // Then a front from key 70 runs until it has lit key 118 and that has faded.
  bool reachedFront = false, lit118 = false;
  for (int frame = 0; frame < 300 && !(reachedFront && rig.kb.SequencePhase() == 0); ++frame) {
    rig.kb.LightFrameKeySequence();
    reachedFront |= rig.kb.SequencePhase() == 3;
    lit118 |= rig.I(118) != 0;
  }
  EXPECT_TRUE(reachedFront);
  EXPECT_TRUE(lit118);
  EXPECT_EQ(rig.kb.SequencePhase(), 0);
  EXPECT_EQ(rig.N(), 0);
}

TEST(KeyboardLightPatterns, RandomFadeRestartsAKeyPastTheCurve) {
  KeyboardLightRig rig;
  rig.Light(15, 13, 1, 1);
  rig.kb.StartEffect(15);
  // Keys 10 and 115 start at 192 and 190, past the curve after one step.
  rig.randoms = {100, 101};
  rig.kb.LightFrameRandomFade();
  EXPECT_EQ(rig.drawn, 2);
  EXPECT_EQ(rig.I(10), 0);
  EXPECT_EQ(rig.Led(10), LedOf(ColorWheel[100], 0));
  EXPECT_EQ(rig.Hue(115), 101);
  // Key 0 (column 1, row 1) starts at 52 in the hue of its column.
  EXPECT_EQ(rig.I(0), 54);
  EXPECT_EQ(rig.Led(0), LedOf(ColorWheel[6], light::Scale(255, kbdlight::Curve192[54])));
}

TEST(KeyboardLightPatterns, SweepBouncesAtTheRightEdge) {
  KeyboardLightRig rig;
  rig.Light(16, 13, 1, 0);
  rig.kb.StartEffect(16);
  bool rightEdge = false;
  for (int frame = 0; frame < 200; ++frame) {
    rig.kb.LightFrameSweep();
    rightEdge |= rig.I(41) != 0;  // column 22, row 1
  }
  EXPECT_TRUE(rightEdge);
  EXPECT_TRUE(rig.AnyFront());
}

TEST(KeyboardLightPatterns, PresetColourFollowsTheLightRecordsSubMode) {
  const std::pair<int, int> cases[] = {{0, 174}, {1, 25}, {2, 70}, {3, 95}, {9, 174}};
  for (auto [sub, wheel] : cases) {
    KeyboardLightRig rig;
    LightInfo info = rig.Light(17, 10);
    info.zzccLedMode = static_cast<std::uint8_t>(sub);
    rig.kb.SetLightRecord(info);
    rig.kb.LightFramePresetColor();
    for (int k : {0, 125, 169}) EXPECT_EQ(rig.Led(k), LedOf(ColorWheel[wheel], 190)) << "sub-mode " << sub;
  }
}

TEST(KeyboardLightPatterns, SnakeWrapsAtBothEnds) {
  KeyboardLightRig rig;
  rig.Light(21, 13, 0);
  rig.kb.LightFrameSnake();
  EXPECT_EQ(rig.N(), 170);
  EXPECT_EQ(rig.I(0), 0);
  rig.kb.LightFrameSnake();
  EXPECT_EQ(rig.N(), 169);
  EXPECT_EQ(rig.I(0), 214);

  rig.Light(21, 13, 1);
  rig.N() = 16;
  rig.kb.LightFrameSnake();  // snake position 16 is key 17, not in the key order
  EXPECT_EQ(rig.I(17), 254);
  rig.N() = 170;
  rig.kb.LightFrameSnake();
  EXPECT_EQ(rig.N(), 0);
}

TEST(KeyboardLightPatterns, HueCountersRestartPastTheCurve) {
  KeyboardLightRig rig;
  rig.Light(22, 13, 1, 1);
  rig.kb.StartEffect(22);
  // Key 70 (hue grid column 8, row 4): 128 - 35 * 5 with 63 taken off once.
  EXPECT_EQ(rig.kb.KeyCounter(70), 146);
  rig.fallback = 7;
  for (int frame = 0; frame < 46; ++frame) rig.kb.LightFrameHueCounters();
  EXPECT_EQ(rig.kb.KeyCounter(70), 0);
  EXPECT_EQ(rig.Hue(70), 7);
  EXPECT_EQ(rig.Led(70), LedOf(ColorWheel[7], 0));
}

TEST(KeyboardLightPatterns, RainEndsAtTheWheelsLastColourAtFullLevel) {
  KeyboardLightRig rig;
  rig.Light(24, 13, 1, 1);
  rig.kb.StartEffect(24);
  rig.kb.FinishProfileLighting();
  rig.kb.LightFrameRain();  // row 1: keys 0, 26, 27, 50, 51
  EXPECT_EQ(rig.N(), 1);
  EXPECT_EQ(rig.I(0), 250);
  EXPECT_EQ(rig.Led(0), LedOf(ColorWheel[3], 255));
  // Key 16 is in no rain row: its hue climbs by 3 and stops at 255.
  for (int frame = 1; frame < 100; ++frame) rig.kb.LightFrameRain();
  EXPECT_EQ(rig.Hue(16), 255);
  EXPECT_EQ(rig.Led(16), LedOf(ColorWheel[63], 255));
}

TEST(KeyboardLightPatterns, RainInOneColourFadesAndStopsAtDark) {
  KeyboardLightRig rig;
  rig.Light(24, 13, 1, 0, 0, kFixed);
  rig.N() = 0;
  rig.SetI(16, 3);  // left by another effect
  rig.kb.LightFrameRain();
  EXPECT_EQ(rig.Led(0), LedOf(kFixed, light::Scale(255, 250)));
  EXPECT_EQ(rig.I(16), 0);
  EXPECT_EQ(rig.Led(16), LedOf(kFixed, 0));
  for (int frame = 0; frame < 49; ++frame) rig.kb.LightFrameRain();
  EXPECT_EQ(rig.I(0), 5);
  rig.kb.LightFrameRain();
  EXPECT_EQ(rig.I(0), 0);
}

TEST(KeyboardLightPatterns, CustomColoursKeepTheirColourAndTakeTheLevel) {
  KeyboardLightRig rig;
  rig.Light(20, 10);
  rig.SetLed(5, {40, 50, 60}, 9);
  rig.SetLed(130, kMarker, 9);
  rig.kb.LightFrameCustom();
  EXPECT_EQ(rig.Led(5), LedOf({40, 50, 60}, 190));
  EXPECT_EQ(rig.Led(130), LedOf(kMarker, 9));
}
