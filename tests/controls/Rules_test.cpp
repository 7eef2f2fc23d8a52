#include <gtest/gtest.h>

#include <vector>

#include "controls/ControlRules.h"
#include "controls/ImageString.h"

using namespace DuiLib;

namespace {

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(SelectPanelRule, BandIsTheSameInEveryDragDirection) {
  const RECT want{10, 20, 50, 70};
  const struct {
    POINT start, end;
  } drags[] = {
      {{10, 20}, {50, 70}},  // right and down
      {{50, 70}, {10, 20}},  // left and up
      {{50, 20}, {10, 70}},  // left and down
      {{10, 70}, {50, 20}},  // right and up
  };
  for (const auto& d : drags) EXPECT_TRUE(Same(SelectionRect(d.start, d.end), want));
}

TEST(SelectPanelRule, OnlyARealOverlapSelects) {
  const RECT key{100, 100, 120, 120};
  const struct {
    RECT band;
    int flag;
  } cases[] = {
      {{90, 90, 110, 110}, 1},    // overlaps a corner
      {{0, 0, 500, 500}, 1},      // covers it
      {{105, 105, 106, 106}, 1},  // inside it
      {{80, 80, 100, 100}, 0},    // touches the top-left corner only
      {{120, 90, 140, 130}, 0},   // touches the right edge only
      {{80, 110, 200, 110}, 0},   // a purely horizontal drag has no height
      {{110, 80, 110, 200}, 0},   // a purely vertical one has no width
      {{0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RangeSelectedFlag(key, c.band), c.flag) << c.band.left << "," << c.band.top;
}

TEST(ProgressRing, SweepTableAndClamping) {
  const struct {
    int value, min, max, sweep;
  } cases[] = {
      {0, 0, 100, 0},     {25, 0, 100, 90}, {50, 0, 100, 180}, {100, 0, 100, 360},
      {1, 0, 3, 120},     {2, 0, 3, 240},   {1, 0, 7, 51},  // truncated toward zero
      {150, 0, 100, 360}, {-20, 0, 100, 0},                 // clamped to the full ring and to empty
      {75, 50, 100, 180}, {50, 50, 100, 0},                 // measured from the minimum
  };
  for (const auto& c : cases) {
    auto sweep = RingSweepDegrees(c.value, c.min, c.max);
    ASSERT_TRUE(sweep.has_value());
    EXPECT_EQ(*sweep, c.sweep) << c.value << " of " << c.min << ".." << c.max;
  }
  EXPECT_FALSE(RingSweepDegrees(5, 10, 10).has_value());
  EXPECT_FALSE(RingSweepDegrees(5, 10, 0).has_value());
}

TEST(LevelBars, CountForNarrowAndWideControls) {
  const struct {
    int width, bars;
  } cases[] = {
      {0, 0}, {-5, 0}, {1, 1}, {2, 1}, {3, 2}, {10, 5}, {999, 500}, {1000, 500}, {2000, 500},
  };
  for (const auto& c : cases) EXPECT_EQ(LevelBarCount(c.width), c.bars) << c.width;
}

TEST(LevelBars, BarHeightFollowsTheSample) {
  EXPECT_EQ(LevelBarOffset(8192, 40), 0);
  EXPECT_EQ(LevelBarOffset(0, 40), 40);
  EXPECT_EQ(LevelBarOffset(4096, 40), 20);
  EXPECT_EQ(LevelBarOffset(255, 40), 39);  // 255 * 40 / 8192 truncates to 1
  EXPECT_EQ(LevelBarOffset(20000, 40), 0);
  EXPECT_EQ(LevelBarOffset(-3, 40), 40);
}

TEST(PulseImage, FadesDownToEightyAndBackUp) {
  std::vector<int> seen;
  PulseState s;  // 255, fading out
  for (int i = 0; i < 20; ++i) {
    s = NextPulse(s);
    seen.push_back(s.fade);
  }
  const std::vector<int> want{235, 215, 195, 175, 155, 135, 115, 95,  80,  100,
                              120, 140, 160, 180, 200, 220, 240, 255, 235, 215};
  EXPECT_EQ(seen, want);
}

TEST(PictureView, PanKeepsTheWindowInsideThePicture) {
  // Picture 100 x 80 behind a 40 x 30 control.
  struct Case {
    RECT start;
    POINT last, now;
    RECT want;
  };
  const Case cases[] = {
      {{0, 0, 40, 30}, {50, 50}, {45, 50}, {5, 0, 45, 30}},      // drag left shows more on the right
      {{0, 0, 40, 30}, {50, 50}, {50, 40}, {0, 10, 40, 40}},     // drag up shows more below
      {{55, 0, 95, 30}, {50, 50}, {40, 50}, {60, 0, 100, 30}},   // stops at the right edge
      {{0, 45, 40, 75}, {50, 50}, {50, 30}, {0, 50, 40, 80}},    // stops at the bottom edge
      {{60, 0, 100, 30}, {50, 50}, {40, 50}, {60, 0, 100, 30}},  // already at the edge
      {{20, 20, 60, 50}, {50, 50}, {55, 57}, {15, 13, 55, 43}},  // drag right and down
      {{5, 3, 45, 33}, {50, 50}, {80, 80}, {0, 0, 40, 30}},      // stops at the left and top edges
      {{0, 0, 40, 30}, {50, 50}, {80, 80}, {0, 0, 40, 30}},
  };
  for (const Case& c : cases) {
    RECT w = c.start;
    PanSourceWindow(w, c.last, c.now, 100, 80);
    EXPECT_TRUE(Same(w, c.want)) << w.left << "," << w.top << "," << w.right << "," << w.bottom;
  }
  RECT small{0, 0, 40, 30};  // the picture is smaller than the control
  PanSourceWindow(small, {50, 50}, {10, 10}, 30, 20);
  EXPECT_TRUE(Same(small, RECT{0, 0, 40, 30}));
}

TEST(PictureView, CursorNames) {
  EXPECT_EQ(CursorIdForName(L"hand"), 32649);
  EXPECT_EQ(CursorIdForName(L"SizeAll"), 32646);
  EXPECT_EQ(CursorIdForName(L"arrow"), 32512);
  EXPECT_EQ(CursorIdForName(L"no"), 32648);
  EXPECT_EQ(CursorIdForName(L"pointer"), 0);
  EXPECT_EQ(CursorIdForName(L""), 0);
}

TEST(ImageDescription, ParserTable) {
  struct Case {
    const wchar_t* text;
    const wchar_t* modifier;
    const wchar_t* name;
    RECT source, dest, corner;
    DWORD mask;
    int fade;
    bool hole, tiledX, tiledY;
  };
  const RECT z{0, 0, 0, 0};
  const Case cases[] = {
      {L"a.png", nullptr, L"a.png", z, z, z, 0, 255, false, false, false},
      {L"file='a.png' source='0,0,10,12'", nullptr, L"a.png", {0, 0, 10, 12}, z, z, 0, 255, false, false, false},
      {L"res='b.png' dest='5'", nullptr, L"b.png", z, {5, 0, 0, 0}, z, 0, 255, false, false, false},
      // no space after the file pair: the source pair is not read
      {L"file='a.png'source='0,0,10,12'", nullptr, L"a.png", z, z, z, 0, 255, false, false, false},
      // a tab after a pair ends the text too
      {L"file='a.png'\tfade='10'", nullptr, L"a.png", z, z, z, 0, 255, false, false, false},
      {L"file = 'a.png' corner='2,3,4,5' mask='#FF00FF' fade='128'",
       nullptr,
       L"a.png",
       z,
       z,
       {2, 3, 4, 5},
       0xFF00FF,
       128,
       false,
       false,
       false},
      {L"file='a.png' hole='TRUE' xtiled='true' ytiled='yes'", nullptr, L"a.png", z, z, z, 0, 255, true, true, false},
      // the modifier's pairs win
      {L"file='a.png' fade='100'",
       L"fade='50' source='1,2,3,4'",
       L"a.png",
       {1, 2, 3, 4},
       z,
       z,
       0,
       50,
       false,
       false,
       false},
      // an empty value or an unknown key changes nothing; keys are case-sensitive
      {L"file='a.png' fade='' File='c.png' size='9'", nullptr, L"a.png", z, z, z, 0, 255, false, false, false},
      // a missing closing quote stops before the bad pair
      {L"file='a.png' source='1,2,3,4", nullptr, L"a.png", z, z, z, 0, 255, false, false, false},
      // no "=" or no quote: the whole text stays the name
      {L"file:a.png", nullptr, L"file:a.png", z, z, z, 0, 255, false, false, false},
      {L"file=a.png", nullptr, L"file=a.png", z, z, z, 0, 255, false, false, false},
      {L"file='a.png' fade='900'", nullptr, L"a.png", z, z, z, 0, 255, false, false, false},
      {L"", nullptr, L"", z, z, z, 0, 255, false, false, false},
  };
  for (const Case& c : cases) {
    ImageDrawRecord r = ParseImageString(c.text, c.modifier);
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_STREQ(r.name.GetData(), c.name);
    EXPECT_TRUE(Same(r.source, c.source));
    EXPECT_TRUE(Same(r.dest, c.dest));
    EXPECT_TRUE(Same(r.corner, c.corner));
    EXPECT_EQ(r.mask, c.mask);
    EXPECT_EQ(r.fade, c.fade);
    EXPECT_EQ(r.hole, c.hole);
    EXPECT_EQ(r.tiledX, c.tiledX);
    EXPECT_EQ(r.tiledY, c.tiledY);
  }
}

TEST(ImageDescription, DestinationStaysInsideTheItem) {
  const RECT item{100, 50, 140, 80};
  EXPECT_TRUE(Same(PlaceDestination(item, RECT{0, 0, 0, 0}), item));
  EXPECT_TRUE(Same(PlaceDestination(item, RECT{5, 0, 0, 0}), RECT{105, 50, 100, 50}));
  EXPECT_TRUE(Same(PlaceDestination(item, RECT{2, 3, 20, 10}), RECT{102, 53, 120, 60}));
  EXPECT_TRUE(Same(PlaceDestination(item, RECT{2, 3, 90, 90}), RECT{102, 53, 140, 80}));
}

TEST(ImageDescription, SourceWindowText) {
  EXPECT_STREQ(SourceWindowDescription(L"pic/hand.png", RECT{5, 6, 45, 36}).GetData(),
               L"file='pic/hand.png' source='5,6,45,36'");
}

TEST(MessageBoxRules, DpiButtonModesAndResults) {
  for (int dpi : {48, 72, 96, 120, 144, 168, 192}) EXPECT_TRUE(IsSupportedMsgDpi(dpi)) << dpi;
  for (int dpi : {0, 95, 100, 240, -96}) EXPECT_FALSE(IsSupportedMsgDpi(dpi)) << dpi;

  auto m0 = MsgButtonsForMode(0);
  ASSERT_TRUE(m0);
  EXPECT_TRUE(m0->confirm);
  EXPECT_FALSE(m0->cancel);
  auto m1 = MsgButtonsForMode(1);
  ASSERT_TRUE(m1);
  EXPECT_TRUE(m1->confirm && m1->cancel);
  EXPECT_FALSE(MsgButtonsForMode(2));
  EXPECT_FALSE(MsgButtonsForMode(-1));

  EXPECT_EQ(MsgResultForClick(L"confirm_btn", false), 1);
  EXPECT_EQ(MsgResultForClick(L"Confirm_BTN", false), 1);
  EXPECT_EQ(MsgResultForClick(L"cancel_btn", false), 0);
  EXPECT_EQ(MsgResultForClick(L"closebtn", true), 2);
  EXPECT_FALSE(MsgResultForClick(L"MessageText", false));
}

}  // namespace
