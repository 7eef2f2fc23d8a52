// The keyboard's music display and external colour.
#include <climits>
#include <vector>

#include "KeyboardLightFixture.h"

using kbdlight::KeyGrid;
using kbdlight::kGridColumns;
using kbdlight::kGridRows;
using kbdlight::kNone;

namespace {

constexpr LightRgb kBg{1, 2, 3};
constexpr LightRgb kFg{200, 150, 100};

struct MusicRig : KeyboardLightRig {
  explicit MusicRig(int layout, int sevenColour = 0) {
    Light(29, 13, 1, 0);
    AudioLightSettings a{};
    a.mode = static_cast<std::uint8_t>(layout);
    a.bkRed = kBg.red, a.bkGreen = kBg.green, a.bkBlue = kBg.blue;
    a.fgRed = kFg.red, a.fgGreen = kFg.green, a.fgBlue = kFg.blue;
    a.sevenColor = static_cast<std::uint8_t>(sevenColour);
    kb.SetAudioSettings(a);
    kb.StartEffect(29);
  }
  void Feed(int level) {
    const std::vector<int> levels(25, level);
    kb.FeedAudioLevels(levels.data(), 25);
  }
  // Board keys taking the foreground at full level, as "column,row" marks.
  std::vector<std::vector<bool>> Lit() const {
    std::vector<std::vector<bool>> out(kGridColumns, std::vector<bool>(kGridRows, false));
    for (int c = 0; c < kGridColumns; ++c)
      for (int r = 0; r < kGridRows; ++r) {
        const int k = KeyGrid[c][r];
        out[c][r] = k < 126 && Led(k) == LedOf(kFg, 254);
      }
    return out;
  }
};

// Expected lit keys: a rule over grid positions, for those that hold board keys.
std::vector<std::vector<bool>> Expect(bool (*lit)(int c, int r)) {
  std::vector<std::vector<bool>> out(kGridColumns, std::vector<bool>(kGridRows, false));
  for (int c = 0; c < kGridColumns; ++c)
    for (int r = 0; r < kGridRows; ++r) out[c][r] = KeyGrid[c][r] < 126 && lit(c, r);
  return out;
}

}  // namespace

TEST(KeyboardLightMusic, BarLayoutsAtSilenceFullScaleAndOverScale) {
  struct Case {
    const char* name;
    int layout, level;
    bool (*lit)(int c, int r);
  };
  const Case cases[] = {
      {"columns, silent", 0, 0, [](int, int) { return false; }},
      {"columns, full", 0, 2000, [](int, int r) { return r >= 1; }},
      {"columns, over full reach row 0", 0, 3000, [](int, int) { return true; }},
      {"two bars, silent", 1, 0, [](int, int) { return false; }},
      {"two bars, full", 1, 2000, [](int c, int) { return c >= 2 && c <= 19; }},
      {"bars from the left, silent", 5, 0, [](int, int) { return false; }},
      // A group of bands shows its mean level.
      {"bars from the left, full", 5, 2000, [](int c, int) { return c <= 20; }},
      {"alternating bars, silent", 6, 0, [](int c, int r) { return r % 2 == 1 && c == 0; }},
      {"alternating bars, full", 6, 2000, [](int, int) { return true; }},
      // Past full scale a band counts as 500, a quiet one.
      {"two bars, over full", 1, 3000, [](int c, int) { return c == 9; }},
  };
  for (const Case& c : cases) {
    MusicRig rig(c.layout);
    rig.Feed(c.level);
    rig.kb.LightFrameMusic();
    EXPECT_EQ(rig.Lit(), Expect(c.lit)) << c.name;
    // The feed is taken by the frame.
    EXPECT_EQ(rig.kb.BandLevel(0), 0) << c.name;
  }
}

TEST(KeyboardLightMusic, DimKeysShowTheBackground) {
  MusicRig rig(0);
  rig.Feed(0);
  rig.kb.LightFrameMusic();
  for (int k : {0, 70, 120}) EXPECT_EQ(rig.Led(k), LedOf(kBg, 255)) << k;
  // A lit key that fades shows the foreground scaled by what is left of it.
  rig.SetI(21, 200);  // column 2, row 0: decays first
  rig.kb.LightFrameMusic();
  EXPECT_EQ(rig.I(21), 155);
  EXPECT_EQ(rig.Led(21), LedOf(kFg, light::Scale(255, 155)));
}

TEST(KeyboardLightMusic, SevenColourBarsRunRoundTheWheel) {
  MusicRig rig(0, 1);
  rig.Feed(2000);
  rig.kb.LightFrameMusic();
  // n becomes 1; column c is lit in wheel(1 + 10 (c + 1)).
  EXPECT_EQ(rig.Led(0), LedOf(ColorWheel[21], 254));   // column 1, row 1
  EXPECT_EQ(rig.Led(41), LedOf(ColorWheel[39], 254));  // column 22: 231 - 192
}

TEST(KeyboardLightMusic, RingsByLoudness) {
  {
    MusicRig rig(3);
    rig.N() = 50;
    rig.Feed(2000);
    rig.kb.LightFrameMusic();
    EXPECT_EQ(rig.N(), 50);  // loud: no turn
    // Ring 0 in wheel(59), ring 9 (key 0) in wheel(140); every ring keyed in the key order is lit.
    EXPECT_EQ(rig.Led(70), LedOf(ColorWheel[59], 254));
    EXPECT_EQ(rig.Led(0), LedOf(ColorWheel[140], 254));
    for (int r = 0; r < 10; ++r)
      for (int k : kbdlight::RingTable[r]) {
        if (k == kNone) continue;
        EXPECT_EQ(rig.I(k), 255) << "ring " << r << " key " << k;
      }
  }
  {
    MusicRig rig(3);
    rig.SetLed(70, kFg, 9);
    rig.SetI(70, 255);
    rig.N() = 50;
    rig.Feed(0);
    rig.kb.LightFrameMusic();
    EXPECT_EQ(rig.N(), 70);  // silent: turns by 20, lights no ring
    EXPECT_EQ(rig.I(70), 215);
    EXPECT_EQ(rig.Led(70), LedOf(kFg, light::Scale(255, 215)));
  }
}

TEST(KeyboardLightMusic, DropsStartWhereTheBandReaches) {
  for (int level : {0, 2000}) {
    MusicRig rig(4);
    rig.Feed(level);
    rig.kb.LightFrameMusic();
    for (int c = 0; c < kGridColumns; ++c)
      for (int r = 0; r < kGridRows; ++r) {
        const int k = KeyGrid[c][r];
        if (k >= 126) continue;
        // A column whose bottom key is off the board never frees its latch.
        const bool drop = level && r >= 1 && KeyGrid[c][kGridRows - 1] < 126;
        EXPECT_EQ(rig.I(k), drop ? 255 : 0) << "level " << level << " column " << c << " row " << r;
      }
  }
}

TEST(KeyboardLightMusic, BeatsComeFromTheFeedAndStartFrontsAtKey51) {
  MusicRig rig(2);
  for (int i = 0; i < 10; ++i) rig.Feed(0);
  EXPECT_FALSE(rig.AnyFront());
  rig.Feed(2000);
  rig.Feed(2000);
  EXPECT_FALSE(rig.AnyFront());
  rig.Feed(2000);
  EXPECT_EQ(rig.Fronts(10), 1u << 2);  // key 51: column 10, row 2
  EXPECT_EQ(rig.kb.BandLevel(0), 0);

  // The frame runs the fronts; dark keys show the background.
  rig.kb.LightFrameMusic();
  EXPECT_EQ(rig.Led(51), LedOf(kFg, light::Scale(255, 210)));
  EXPECT_EQ(rig.Led(0), LedOf(kBg, 255));
  EXPECT_EQ(rig.Led(150), LedOf(kBg, 255));
}

TEST(KeyboardLightMusic, BeatsNeedTheMusicEffectAndTheBeatLayout) {
  for (auto [effect, layout] : {std::pair{29, 0}, std::pair{5, 2}}) {
    MusicRig rig(layout);
    rig.Light(effect, 13, 1, 0);
    for (int i = 0; i < 5; ++i) rig.Feed(2000);
    EXPECT_FALSE(rig.AnyFront()) << effect << "/" << layout;
    EXPECT_EQ(rig.kb.BandLevel(24), 2000) << effect << "/" << layout;
  }
}

TEST(KeyboardLightMusic, HostileLevelsNeitherOverflowNorWrap) {
  {
    // Far below silence, delivery after delivery: the beat sum stays negative.
    MusicRig rig(2);
    for (int i = 0; i < 300; ++i) rig.Feed(INT_MIN);
    EXPECT_FALSE(rig.AnyFront());
  }
  {
    MusicRig rig(3);
    rig.N() = 50;
    rig.Feed(INT_MIN);
    rig.kb.LightFrameMusic();
    EXPECT_EQ(rig.N(), 49);  // the turn saturates at 255 steps
    EXPECT_EQ(rig.I(70), 0);
  }
  {
    MusicRig rig(0);
    rig.Feed(INT_MAX);
    rig.kb.LightFrameMusic();
    EXPECT_EQ(rig.Lit(), Expect([](int, int) { return true; }));
  }
}

TEST(KeyboardLightMusic, ShortFeedsCountMissingBandsAsSilence) {
  KeyboardLightRig rig;
  const int three[] = {700, 800, 900};
  rig.kb.FeedAudioLevels(three, 3);
  EXPECT_EQ(rig.kb.BandLevel(2), 900);
  EXPECT_EQ(rig.kb.BandLevel(3), 0);
  rig.kb.FeedAudioLevels(nullptr, 25);
  EXPECT_EQ(rig.kb.BandLevel(0), 0);
  rig.kb.FeedAudioLevels(three, -4);
  EXPECT_EQ(rig.kb.BandLevel(0), 0);
}

TEST(KeyboardLightMusic, AnUnknownLayoutDrawsNothingAndLeavesTheLevels) {
  MusicRig rig(7);
  rig.SetLed(70, kFg, 9);
  rig.Feed(2000);
  rig.kb.LightFrameMusic();
  EXPECT_EQ(rig.Led(70), LedOf(kFg, 9));
  EXPECT_EQ(rig.kb.BandLevel(0), 2000);
}

TEST(KeyboardLightMusic, ExternalColourIsBlackUntilSet) {
  KeyboardLightRig rig;
  rig.Light(30, 10);
  rig.kb.LightFrameExternalColor();
  for (int k : {0, 125, 169}) EXPECT_EQ(rig.Led(k), LedOf({0, 0, 0}, 190)) << k;
  const int colour[6] = {0x1FF, 0x80, 0x40, 7, 8, 9};
  rig.kb.SetExternalColor(colour, 6);
  rig.kb.LightFrameExternalColor();
  for (int k : {0, 125, 169}) EXPECT_EQ(rig.Led(k), LedOf({0xFF, 0x80, 0x40}, 190)) << k;
  rig.kb.SetExternalColor(colour, 2);
  rig.kb.LightFrameExternalColor();
  EXPECT_EQ(rig.Led(0), LedOf({0xFF, 0x80, 0}, 190));
}
