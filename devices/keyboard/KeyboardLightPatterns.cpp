// The keyboard's effects that run on their own: waves over columns, rows and
// the key order, breathing, static colours and rings, stars and fades,
// sweeping fronts, the snake, rain, the scripted key sequence, the preset
// colour and the custom colours' level.
#include <algorithm>

#include "devices/keyboard/KeyboardLight.h"

using namespace kbdlight;

namespace {

// +step, minus limit once the limit is reached.
int Advance(int value, int step, int limit) {
  // One subtraction is enough only while value starts below limit and step is no larger than
  // limit: 190 + 7 with limit 192 gives 197, which becomes 5.
  value += step;
  return value >= limit ? value - limit : value;
}

// KeyGrid is range-checked against kKeyCount, not kBoardKeys, so code that walks it filters each
// entry through this test.
bool IsBoardKey(std::uint8_t k) { return k < kBoardKeys; }

}  // namespace

// Column c takes wheel position n + 1 + 7c modulo 192, so a whole column shares one colour. With n
// = 100, column 12 is at 185 and column 13 reaches 192, which wraps to 0.
int CKeyboardLight::LightFrameColumnWave() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  std::uint8_t& n = engine_.Frame().phase;
  const bool up = s.direction != 0;
  if (s.multiColor) {
    n = light::StepWrap(up, 192, n, 1);
    int h = Advance(n, 1, 192);
    for (int c = 0; c < kGridColumns; ++c) {
      for (std::uint8_t k : KeyGrid[c])
        if (IsBoardKey(k)) Put(k, ColorWheel[h], level);
      h = Advance(h, 7, 192);
    }
  } else {
    // One colour moves along a 96-step brightness curve instead of the 192 hues. At 7 steps a
    // column it repeats after about 14 columns, so more than one wave fits on the board.
    n = light::StepWrap(up, 96, n, 1);
    int j = Advance(n, 1, 96);
    for (int c = 0; c < kGridColumns; ++c) {
      for (std::uint8_t k : KeyGrid[c])
        if (IsBoardKey(k)) Put(k, {s.red, s.green, s.blue}, light::Scale(level, WaveCurve[j]));
      j = Advance(j, 7, 96);
    }
  }
  return engine_.Leds().Count();
}

// Unlike the first column wave this starts at the phase itself and moves only two hues a column,
// so the 23 filled columns span 44 of the 192 hues.
int CKeyboardLight::LightFrameColumnWave2() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  std::uint8_t& n = engine_.Frame().phase;
  const bool up = s.direction != 0;
  if (s.multiColor) {
    n = light::StepWrap(up, 192, n, 1);
    int h = n;
    for (int c = 0; c < kGridColumns; ++c) {
      for (std::uint8_t k : KeyGrid[c])
        if (IsBoardKey(k)) Put(k, ColorWheel[h], level);
      h = Advance(h, 2, 192);
    }
  } else {
    // Curve192 is cut to its first 128 entries here. Entries 88 to 127 are 0, so a dark gap of
    // forty steps follows each bright stretch.
    n = light::StepWrap(up, 128, n, 1);
    int j = n;
    for (int c = 0; c < kGridColumns; ++c) {
      for (std::uint8_t k : KeyGrid[c])
        if (IsBoardKey(k)) Put(k, {s.red, s.green, s.blue}, light::Scale(level, Curve192[j]));
      j = Advance(j, 7, 128);
    }
  }
  return engine_.Leds().Count();
}

// The position moves on for real keys only; skipping a none entry leaves no jump in the wave. The
// 107 keys at 5 steps each cover 535 steps, nearly three turns of the wheel.
int CKeyboardLight::LightFrameKeyOrderWave() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  std::uint8_t& n = engine_.Frame().phase;
  const bool up = s.direction != 0;
  if (s.multiColor) {
    n = light::StepWrap(up, 192, n, 1);
    int h = n;
    for (std::uint8_t k : KeyOrder) {
      if (k == kNone) continue;
      Put(k, ColorWheel[h], level);
      h = Advance(h, 5, 192);
    }
  } else {
    n = light::StepWrap(up, 96, n, 1);
    int j = n;
    for (std::uint8_t k : KeyOrder) {
      if (k == kNone) continue;
      Put(k, {s.red, s.green, s.blue}, light::Scale(level, WaveCurve[j]));
      j = Advance(j, 5, 96);
    }
  }
  return engine_.Leds().Count();
}

int CKeyboardLight::LightFrameBreathing() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  std::uint8_t& n = engine_.Frame().phase;
  // The sum is an int, so a phase of 128 or more left by an effect with a longer cycle also goes
  // back to 0 and cannot index past the 128 steps.
  n = static_cast<std::uint8_t>(n + 1 >= 128 ? 0 : n + 1);
  const std::uint8_t level = light::Scale(light::Level(s.brightness), BreathingCurve[n]);
  for (int c = 0; c < kGridColumns; ++c) {
    const LightRgb colour = s.multiColor ? ColorWheel[7 * c] : LightRgb{s.red, s.green, s.blue};
    for (std::uint8_t k : KeyGrid[c])
      if (IsBoardKey(k)) Put(k, colour, level);
  }
  return engine_.Leds().Count();
}

int CKeyboardLight::LightFrameStatic() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  if (!s.multiColor) return engine_.FillAll({s.red, s.green, s.blue}, level);
  // The centre takes hue 117 and each ring 13 less, so ring 9 ends exactly at 0. The bound
  // matters: a tenth step outwards would give -13 as an index.
  for (int r = 0; r <= kOuterRing; ++r)
    for (std::uint8_t k : RingTable[r])
      if (k != kNone) Put(k, ColorWheel[117 - 13 * r], level);
  // Keys in no ring keep what they show.
  return engine_.Leds().Count();
}

int CKeyboardLight::LightFrameStars() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  for (int i = 0; i < 6; ++i) {
    // Two lookups: the random number picks a position, the position picks a key. Positions 107 to
    // 110 lie in the none tail of KeyOrder, so 4 of the 111 outcomes light nothing.
    const std::uint8_t k = KeyOrder[StarPositions[engine_.Random() % StarPositions.size()]];
    const std::uint8_t hue = engine_.RandomHue();
    if (k == kNone) continue;
    SetHue(k, hue);
    SetIntensity(k, 255);
  }
  // Decay comes before Put, so a star lit in this frame has already gone through one decay when it
  // is first shown.
  for (int k = 0; k < kBoardKeys; ++k) {
    Decay(k, 10);
    Put(k, KeyColour(k, s), light::Scale(level, Intensity(k)));
  }
  return engine_.Leds().Count();
}

int CKeyboardLight::LightFrameHueCycle() {
  Lock lock(mutex_);
  const std::uint8_t level = light::Level(LightRecord().brightness);
  for (int k = 0; k < kKeyCount; ++k) {
    // Each key turns from its own stored hue, so offsets between keys survive. A stored value of
    // 191 or more restarts at 0, which keeps the wheel index below 192.
    SetHue(k, Hue(k) + 1 >= 192 ? 0 : Hue(k) + 1);
    if (k < kBoardKeys) Put(k, ColorWheel[Hue(k)], level);
  }
  return engine_.Leds().Count();
}

// Rows are 24 hues apart. With n = 100 the first four rows take 101, 125, 149 and 173, and the
// next wraps from 197 to 5. The single colour of the setting is not used.
int CKeyboardLight::LightFrameRowWave() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  std::uint8_t& n = engine_.Frame().phase;
  n = light::StepWrap(s.direction != 0, 192, n, 1);
  int h = Advance(n, 1, 192);
  for (int r = 0; r < kGridRows; ++r) {
    for (int c = 0; c < kGridColumns; ++c)
      if (IsBoardKey(KeyGrid[c][r])) Put(KeyGrid[c][r], ColorWheel[h], level);
    h = Advance(h, 24, 192);
  }
  return engine_.Leds().Count();
}

void CKeyboardLight::InitCentreSweep() {
  Lock lock(mutex_);
  SetAllFronts(9, 6);
}

int CKeyboardLight::LightFrameCentreSweep() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  const unsigned u = fronts_[0][9] | fronts_[1][9] | fronts_[2][9] | fronts_[3][9];
  // A front that reached the top or the bottom of the centre column turns back.
  if (u == 1) SetAllFronts(9, 0);
  if (u == 0x40) SetAllFronts(9, 6);
  // The counter lets the fronts move on every second frame: from 0 it goes to 1, then 2; the next
  // frame resets it, moves the fronts and leaves it at 1.
  if (sequencePhase_ > 1) {
    sequencePhase_ = 0;
    FrontsToIntensity();
    AdvanceFronts();
  }
  ++sequencePhase_;
  for (int k = 0; k < kBoardKeys; ++k) {
    Decay(k, s.mode);
    Put(k, KeyColour(k, s), light::Scale(level, Intensity(k)));
  }
  return engine_.Leds().Count();
}

// A state machine over sequencePhase_: 0 plays SequenceRows, 1 plays SequencePairs and waits for
// key 70 to go dark, 2 starts a front at key 70, 3 moves it until key 118 lights, 4 waits for 118
// to go dark and starts over. Decay and output run in every state, and the waits depend on them.
int CKeyboardLight::LightFrameKeySequence() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  std::uint8_t& n = engine_.Frame().phase;
  auto lightKey = [&](std::uint8_t k) {
    if (!IsBoardKey(k)) return;
    SetIntensity(k, 254);
    if (s.multiColor) SetHue(k, engine_.RandomHue());
  };
  switch (sequencePhase_) {
    case 0:
      // The phase may still hold a larger value from another effect; the size test then skips the
      // lookup, and the check below moves on to the next state.
      if (n < SequenceRows.size())
        for (std::uint8_t k : SequenceRows[n]) lightKey(k);
      ++n;
      if (n > 14) {
        n = 0;
        sequencePhase_ = 1;
      }
      break;
    case 1:
      if (n < 29) {
        // Only the pairs at even offsets of four are ever lit.
        const int j = (n & 14) * 2;
        // The mask makes n count in twos and start again at 16: n = 5 gives j = 8, n = 15 gives 28
        // and n = 16 gives 0. The highest index read is 29, inside the 32 entries.
        lightKey(SequencePairs[j]);
        lightKey(SequencePairs[j + 1]);
        ++n;
      }
      if (n >= 29 && Intensity(70) == 0) {
        sequencePhase_ = 2;
        n = 0;
      }
      break;
    case 2:
      MarkKeyFront(70, 1);
      sequencePhase_ = 3;
      break;
    case 3:
      FrontsToIntensity();
      AdvanceFronts();
      // Tested before the decay loop below, so a key 118 lit in this very frame is noticed.
      if (Intensity(118) != 0) sequencePhase_ = 4;
      break;
    case 4:
      if (Intensity(118) == 0) {
        sequencePhase_ = 0;
        n = 0;
      }
      break;
    default:
      break;
  }
  for (int k = 0; k < kKeyCount; ++k) {
    Decay(k, s.mode);
    Put(k, KeyColour(k, s), light::Scale(level, Intensity(k)));
  }
  return engine_.Leds().Count();
}

void CKeyboardLight::InitFadeTable() {
  Lock lock(mutex_);
  for (int c = 0; c < kGridColumns; ++c)
    for (int r = 0; r < kGridRows; ++r) {
      const std::uint8_t k = KeyGrid[c][r];
      if (!IsBoardKey(k)) continue;
      // The intensity is used as a curve position by LightFrameRandomFade. A start of 192 is past
      // the curve, but that method adds 2 before it looks anything up, so such a key restarts at
      // 0.
      SetIntensity(k, FadeStart[c][r]);
      SetHue(k, 6 * c);
    }
}

int CKeyboardLight::LightFrameRandomFade() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  for (std::uint8_t k : KeyOrder) {
    if (k == kNone) continue;
    // The intensity is a position on the curve here.
    std::uint8_t at = static_cast<std::uint8_t>(Intensity(k) + 2);
    // The hue changes where Curve192 is 0, so the new colour comes in from dark. At two positions
    // a frame a full cycle takes 96 frames.
    if (at >= 192) {
      at = 0;
      SetHue(k, engine_.RandomHue());
    }
    SetIntensity(k, at);
    Put(k, KeyColour(k, s), light::Scale(level, Curve192[at]));
  }
  return engine_.Leds().Count();
}

void CKeyboardLight::InitSweep() {
  Lock lock(mutex_);
  SetAllFronts(1, 0);
}

int CKeyboardLight::LightFrameSweep() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  auto column = [this](int c) { return fronts_[0][c] | fronts_[1][c] | fronts_[2][c] | fronts_[3][c]; };
  if (column(1) == 1) SetAllFronts(1, 0);
  if (column(kGridColumns - 1) == 0x40) SetAllFronts(kGridColumns - 1, 6);
  // The present position is written to the keys before the fronts move on. This happens in every
  // frame, twice as often as in the centre sweep.
  FrontsToIntensity();
  AdvanceFronts();
  for (std::uint8_t k : KeyOrder) {
    if (k == kNone) continue;
    Decay(k, s.mode);
    Put(k, KeyColour(k, s), light::Scale(level, Intensity(k)));
  }
  return engine_.Leds().Count();
}

int CKeyboardLight::LightFramePresetColor() {
  Lock lock(mutex_);
  std::uint8_t& n = engine_.Frame().phase;
  // Modes other than 1 to 3 share the default wheel position. The phase is overwritten in each
  // frame, so nothing here moves.
  switch (zzccLedMode_.load(std::memory_order_relaxed)) {
    case 1:
      n = 25;
      break;
    case 2:
      n = 70;
      break;
    case 3:
      n = 95;
      break;
    default:
      n = 174;
      break;
  }
  return engine_.FillAll(ColorWheel[n], light::Level(LightRecord().brightness));
}

int CKeyboardLight::LightFrameRings() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  std::uint8_t& n = engine_.Frame().phase;
  n = light::StepWrap(s.direction != 0, 192, n, 1);
  int h = n;
  for (std::size_t r = 0; r < RingTable.size(); ++r) {
    // The step comes before the ring is drawn, so ring r takes n + 7(r + 1) modulo 192: the centre
    // is 7 ahead of the phase.
    h = Advance(h, 7, 192);
    for (std::uint8_t k : RingTable[r])
      if (FindInKeyOrder(k) != kNone) Put(k, ColorWheel[h], level);
  }
  return engine_.Leds().Count();
}

int CKeyboardLight::LightFrameSnake() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  std::uint8_t& n = engine_.Frame().phase;
  constexpr int last = static_cast<int>(SnakeTable.size()) - 1;
  // The range test covers a phase above 170 left by another effect. Running backwards, such a
  // phase lights nothing and counts down until it is inside the table.
  auto head = [&] {
    if (n <= last && SnakeTable[n] != kNone) SetIntensity(SnakeTable[n], 254);
  };
  if (s.direction != 0) {
    if (n >= last) {
      n = 0;
    } else {
      head();
      ++n;
    }
  } else if (n == 0) {
    n = last;
  } else {
    head();
    --n;
  }
  for (std::uint8_t k : KeyOrder) {
    if (k == kNone) continue;
    Decay(k, 21);
    Put(k, KeyColour(k, s), light::Scale(level, Intensity(k)));
  }
  return engine_.Leds().Count();
}

void CKeyboardLight::InitHueMatrix() {
  Lock lock(mutex_);
  for (int c = 0; c < kGridColumns; ++c) {
    std::uint8_t v = static_cast<std::uint8_t>(192 - 8 * c);
    for (int r = 0; r < 7; ++r) {
      // Stepping down by 35 wraps below zero in a byte, and taking off 63 more brings it back to
      // 192 or less. In column 0 the values run 157, 122, 87, 52, 17, then 238, which becomes 175.
      // The step is taken for empty places too, so it follows position, not key count.
      v = static_cast<std::uint8_t>(v - 35);
      if (v >= 192) v = static_cast<std::uint8_t>(v - 63);
      const std::uint8_t k = HueGrid[c][r];
      if (k == kNoKey) continue;
      keyCounter_[k] = v;
      SetHue(k, 7 * c);
    }
  }
}

int CKeyboardLight::LightFrameHueCounters() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  for (std::uint8_t k : KeyOrder) {
    if (k == kNone) continue;
    std::uint8_t& counter = keyCounter_[k];
    counter = static_cast<std::uint8_t>(counter + 1);
    // As in the random fade, the hue is replaced where the curve is 0, but here the position lives
    // in keyCounter_ and moves by one, so a cycle lasts 192 frames.
    if (counter >= 192) {
      counter = 0;
      SetHue(k, engine_.RandomHue());
    }
    Put(k, KeyColour(k, s), light::Scale(level, Curve192[counter]));
  }
  return engine_.Leds().Count();
}

int CKeyboardLight::LightFrameRain() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  std::uint8_t& n = engine_.Frame().phase;
  n = light::StepWrap(s.direction != 0, static_cast<std::uint8_t>(RainTable.size()), n, 1);
  for (std::uint8_t k : RainTable[n]) {
    if (k == kNone) continue;
    SetIntensity(k, 255);
    // A struck key restarts at hue 0 and climbs by 3 a frame until it rests at 255, after 85
    // frames. ColorWheel is therefore read beyond the 192 positions the waves use.
    SetHue(k, 0);
  }
  for (int k = 0; k < kKeyCount; ++k) {
    // Stops at dark: a value left by another effect must not wrap to bright.
    const std::uint8_t v = Intensity(k);
    // From 255 a key that is not struck again reaches 0 after 51 frames. In multicolour the
    // intensity is not shown; there the climbing hue alone makes the trail.
    SetIntensity(k, v > 5 ? v - 5 : 0);
    if (Hue(k) != 255) SetHue(k, Hue(k) + 3);
    if (s.multiColor) Put(k, ColorWheel[Hue(k)], level);
    else Put(k, {s.red, s.green, s.blue}, light::Scale(level, Intensity(k)));
  }
  return engine_.Leds().Count();
}

int CKeyboardLight::LightFrameCustom() {
  Lock lock(mutex_);
  const std::uint8_t level = light::Level(LightRecord().brightness);
  light::LedColors& leds = engine_.Leds();
  for (int k = 0; k < kBoardKeys; ++k) {
    // Red, green and blue are read back from the LED buffer and only the level is replaced, so the
    // colours must already be in the buffer before the first frame.
    const std::uint32_t c = leds.Get(k);
    leds.Set(k, light::PackLed(light::LedRed(c), light::LedGreen(c), light::LedBlue(c), level));
  }
  return leds.Count();
}
