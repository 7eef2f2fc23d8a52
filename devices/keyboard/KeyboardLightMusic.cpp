// The keyboard's music display (effect 29, seven layouts of the 25 band
// levels the desktop sends) and its external colour (effect 30).
//
// Band arithmetic is 64-bit: a hostile level cannot overflow it, and sane
// levels (0..2000 and a little over) give the same numbers as 32 bits would.
#include <algorithm>
#include <limits>

#include "devices/keyboard/KeyboardLight.h"

using namespace kbdlight;

namespace {

// Loud bands give small values, silence 600.
std::int64_t Inv0(std::int64_t v) { return 600 - v * 600 / 2000; }
// Like Inv0, but a level too loud for the scale gives 500, not a negative: 1000 gives 300, 2000
// gives 0, 2004 gives 500. Callers can count on zero or more.
std::int64_t Inv(std::int64_t v) {
  const std::int64_t r = Inv0(v);
  return r < 0 ? 500 : r;
}

std::int32_t Saturate(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t AverageInv(const std::int64_t (&v)[CKeyboardLight::kBands]) {
  std::int64_t sum = 0;
  for (std::int64_t level : v) sum += Inv(level);
  return sum / CKeyboardLight::kBands;
}

// Group levels of the bar layouts: the mean of each run of bands.
template <std::size_t N>
void GroupLevels(const std::int64_t (&v)[CKeyboardLight::kBands], const int (&sizes)[N], std::int64_t (&g)[N]) {
  // The band index runs on from group to group, so the sizes may add up to at most kBands and none
  // may be zero. The two tables below use 24 and 21 bands; the highest-numbered ones are left out.
  int band = 0;
  for (std::size_t i = 0; i < N; ++i) {
    std::int64_t sum = 0;
    for (int j = 0; j < sizes[i]; ++j) sum += v[band++];
    g[i] = sum / sizes[i];
  }
}

// The limit is taken off once, so value and step must together stay under twice the limit: 185 +
// 10 at 192 gives 3.
int Advance(int value, int step, int limit) {
  value += step;
  return value >= limit ? value - limit : value;
}

bool IsBoardKey(std::uint8_t k) { return k < kBoardKeys; }

}  // namespace

void CKeyboardLight::FeedAudioLevels(const int* levels, int count) {
  Lock lock(mutex_);
  const int n = levels ? std::clamp(count, 0, kBands) : 0;
  for (int i = 0; i < kBands; ++i) bands_[i] = i < n ? levels[i] : 0;
  if (EffectNumber() != 29 || audio_.mode != 2) return;
  // The beat layout takes its levels here, as they come.
  std::int64_t v[kBands];
  TakeBands(v);
  // Silence averages 600 and adds nothing; all bands at 1000 average 300 and add 25 - 12 = 13, so
  // from zero the sixth such feed reaches 78 and sends a beat.
  beat_ = Saturate(static_cast<std::int64_t>(beat_) + 25 - AverageInv(v) * 25 / 600);
  if (beat_ > 70) {
    beat_ = 0;
    MarkKeyFront(51, 1);
  }
}

void CKeyboardLight::SetExternalColor(const int* values, int count) {
  Lock lock(mutex_);
  const int n = values ? std::clamp(count, 0, static_cast<int>(external_.size())) : 0;
  for (int i = 0; i < static_cast<int>(external_.size()); ++i) external_[i] = i < n ? values[i] : 0;
}

void CKeyboardLight::ClearAudioBuffers() {
  Lock lock(mutex_);
  bands_.fill(0);
  // A latch of 1 holds back a column's drop in MusicFrameMode4 until its bottom key is dark.
  latches_.fill(1);
}

int CKeyboardLight::BandLevel(int band) const {
  Lock lock(mutex_);
  return band >= 0 && band < kBands ? bands_[band] : 0;
}

int CKeyboardLight::ColumnLatch(int column) const {
  Lock lock(mutex_);
  return column >= 0 && column < kBands ? latches_[column] : 0;
}

// Hands the levels over once: a frame that comes before the next feed sees silence, and the bars
// begin to fall. It takes no lock itself, so the caller must hold the engine's.
void CKeyboardLight::TakeBands(std::int64_t (&v)[kBands]) {
  for (int i = 0; i < kBands; ++i) v[i] = bands_[i];
  bands_.fill(0);
}

// The hue counts only in seven colours and must then be an index of ColorWheel; the layouts wrap
// theirs at 192.
LightRgb CKeyboardLight::Foreground(std::uint8_t hue) const {
  return audio_.sevenColor ? ColorWheel[hue] : LightRgb{audio_.fgRed, audio_.fgGreen, audio_.fgBlue};
}

// Keys outside the bar fade in the foreground down to intensity 10, then change to the background,
// which is shown at the full level, not scaled.
void CKeyboardLight::DimRule(int key, std::uint8_t hue, std::uint8_t level) {
  if (Intensity(key) < 10) Put(key, {audio_.bkRed, audio_.bkGreen, audio_.bkBlue}, level);
  else Put(key, Foreground(hue), light::Scale(level, Intensity(key)));
}

// The stored 255 is where Decay starts from once the bar draws back and DimRule takes the key
// over.
void CKeyboardLight::LitRule(int key, std::uint8_t hue, std::uint8_t level) {
  SetIntensity(key, 255);
  Put(key, Foreground(hue), light::Scale(level, 255));
}

int CKeyboardLight::LightFrameMusic() {
  Lock lock(mutex_);
  switch (audio_.mode) {
    case 0:
      MusicFrameMode0();
      break;
    case 1:
      MusicFrameMode1();
      break;
    case 2:
      MusicFrameMode2();
      break;
    case 3:
      MusicFrameMode3();
      break;
    case 4:
      MusicFrameMode4();
      break;
    case 5:
      MusicFrameMode5();
      break;
    case 6:
      MusicFrameMode6();
      break;
    default:
      break;
  }
  return engine_.Leds().Count();
}

int CKeyboardLight::LightFrameExternalColor() {
  Lock lock(mutex_);
  // Only the first three values are used, and the casts keep their low byte: 300 becomes 44.
  const LightRgb c{static_cast<std::uint8_t>(external_[0]), static_cast<std::uint8_t>(external_[1]),
                   static_cast<std::uint8_t>(external_[2])};
  return engine_.FillAll(c, light::Level(LightRecord().brightness));
}

// Vertical bars, one per column, growing up from row 5.
void CKeyboardLight::MusicFrameMode0() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const bool up = s.direction != 0;
  const std::uint8_t level = light::Level(s.brightness);
  light::FrameState& f = engine_.Frame();
  std::int64_t v[kBands];
  TakeBands(v);
  f.phase = light::StepWrap(up, 192, f.phase, 1);
  if (f.effectByte > 30) {
    f.effectByte = 0;
    f.colorIndex = light::StepWrap(up, kBands, f.colorIndex, 1);
  }
  ++f.effectByte;
  int h = f.phase;
  for (int c = 0; c < kGridColumns; ++c) {
    h = Advance(h, 10, 192);
    // First lit row. Silence gives 7, below the grid; 1000 gives 4, so rows 4 and 5 light; 2000
    // gives 1. Inv0 rather than Inv lets a level a little above 2000 go negative and reach row 0.
    const std::int64_t t = (Inv0(v[c]) + 100) * 6 / 600;
    for (int r = 0; r < kGridRows; ++r) {
      const std::uint8_t k = KeyGrid[c][r];
      if (!IsBoardKey(k)) continue;
      const std::uint8_t above = GridKey(c, r - 1);
      // A key decays only once the key above it is dark, so the bar empties from the top down.
      // Rows run downwards, so the key above already has this frame's intensity.
      if (r == 0 || above == kNone || Intensity(above) < 10) Decay(k, 29);
      if (r < t) DimRule(k, h, level);
      else LitRule(k, h, level);
    }
  }
}

// Two bars per row growing outward from between columns 8 and 9.
void CKeyboardLight::MusicFrameMode1() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const bool up = s.direction != 0;
  const std::uint8_t level = light::Level(s.brightness);
  light::FrameState& f = engine_.Frame();
  std::int64_t v[kBands];
  TakeBands(v);
  f.phase = light::StepWrap(up, 192, f.phase, 1);
  f.colorIndex = light::StepWrap(up, kBands, f.colorIndex, 1);
  int band = f.colorIndex;
  for (int r = 0; r < kGridRows; ++r) {
    // The left bars' bands lie 3 apart and shift with colorIndex; the right bars stay on bands 1,
    // 3, 5 up to 11.
    band = (band + 3) % kBands;
    const std::int64_t left = (Inv(v[band]) + 100) * 12 / 600;
    // With a band at 1000 either result is 8: the left bar then lights column 8 alone, the right
    // one columns 9 to 13. Silence gives 14, which dims both sides.
    const std::int64_t right = (Inv(v[2 * r + 1]) + 100) * 12 / 600;
    int h = f.phase;
    for (int c = 0; c < kGridColumns; ++c) {
      h = Advance(h, 7, 192);
      const std::uint8_t k = KeyGrid[c][r];
      if (!IsBoardKey(k)) continue;
      bool dim;
      if (c <= 8) {
        const std::uint8_t n = GridKey(c - 1, r);
        if (c == 0 || n == kNone || Intensity(n) < 10) Decay(k, 29);
        dim = c < left;
      } else {
        const std::uint8_t n = GridKey(c + 1, r);
        // The outer neighbour is visited after this key, so its intensity is last frame's here,
        // while on the left side it is this frame's.
        if (c >= 21 || n == kNone || Intensity(n) < 10) Decay(k, 29);
        dim = 12 - right < c - 9;
      }
      if (dim) DimRule(k, h, level);
      else LitRule(k, h, level);
    }
  }
}

// Beat fronts from key 51; the beats come with the levels (FeedAudioLevels).
void CKeyboardLight::MusicFrameMode2() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  FrontsToIntensity();
  AdvanceFronts();
  for (int k = 0; k < kKeyCount; ++k) {
    Decay(k, s.mode);
    SetHue(k, light::StepWrap(true, 192, Hue(k), 9));
    if (Intensity(k) < 10) Put(k, {audio_.bkRed, audio_.bkGreen, audio_.bkBlue}, level);
    else Put(k, Foreground(Hue(k)), light::Scale(level, Intensity(k)));
  }
}

// Rings around key 70: the louder, the more rings and the slower they turn.
void CKeyboardLight::MusicFrameMode3() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const std::uint8_t level = light::Level(s.brightness);
  light::FrameState& f = engine_.Frame();
  std::int64_t v[kBands];
  TakeBands(v);
  // Silence gives 20, so no ring lights and the hue moves fastest; all bands at 1000 give 10 and
  // light rings 0 to 9; at 2000 it is 0, so up to twenty rings light and the hue stands still.
  const std::int64_t step = AverageInv(v) * 20 / 600;
  f.phase =
      light::StepWrap(s.direction != 0, 192, f.phase, static_cast<std::uint8_t>(std::min<std::int64_t>(step, 255)));
  int h = f.phase;
  light::LedColors& leds = engine_.Leds();
  for (int r = 0; r < static_cast<int>(RingTable.size()); ++r) {
    h = Advance(h, 9, 192);
    for (std::uint8_t entry : RingTable[r]) {
      const std::uint8_t k = FindInKeyOrder(entry);
      if (!IsBoardKey(k)) continue;
      LightRgb c;
      if (r < 20 - step) {
        SetIntensity(k, 255);
        c = ColorWheel[h];
      } else {
        Decay(k, 0);
        // A ring past the lit ones keeps the colour it last had and only its level fades; the
        // background colour plays no part in this layout.
        const std::uint32_t old = leds.Get(k);
        c = {light::LedRed(old), light::LedGreen(old), light::LedBlue(old)};
      }
      Put(k, c, light::Scale(level, Intensity(k)));
    }
  }
}

// Drops falling down each column.
void CKeyboardLight::MusicFrameMode4() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const bool up = s.direction != 0;
  const std::uint8_t level = light::Level(s.brightness);
  light::FrameState& f = engine_.Frame();
  std::int64_t v[kBands];
  TakeBands(v);
  f.phase = light::StepWrap(up, 192, f.phase, 1);
  if (f.effectByte > 10) {
    f.effectByte = 0;
    f.colorIndex = light::StepWrap(up, kBands, f.colorIndex, 0);
  }
  ++f.effectByte;
  int band = f.colorIndex;
  for (int c = 0; c < kGridColumns; ++c) {
    band = (band + 1) % kBands;
    // First row a drop can start at: 4 for a level of 1000, 7 in silence, which no row reaches.
    const std::int64_t start = (Inv0(v[band]) + 100) * 6 / 600;
    const std::uint8_t bottom = KeyGrid[c][kGridRows - 1];
    for (int r = 0; r < kGridRows; ++r) {
      // While the bottom key is dark this opens the latch again on each row, so one frame lights
      // the board keys from start down to the bottom. After that the bottom key's 255 keeps the
      // latch shut until it has faded under 10.
      if (IsBoardKey(bottom) && latches_[c] != 0 && Intensity(bottom) < 10) latches_[c] = 0;
      const std::uint8_t k = KeyGrid[c][r];
      if (!IsBoardKey(k)) continue;
      const std::uint8_t above = GridKey(c, r - 1);
      // The drop falls because a key holds its intensity until the one above is under 5, so the
      // dark runs down the column.
      if (r == 0 || above == kNone || Intensity(above) < 5) Decay(k, 29);
      if (Intensity(k) < 10) {
        Put(k, {audio_.bkRed, audio_.bkGreen, audio_.bkBlue}, level);
      } else {
        const LightRgb fg =
            audio_.sevenColor ? ColorWheel[Hue(k)] : LightRgb{audio_.fgRed, audio_.fgGreen, audio_.fgBlue};
        Put(k, fg, light::Scale(level, Intensity(k)));
      }
      // The new drop shows from the next frame.
      if (r >= start && latches_[c] == 0) {
        SetIntensity(k, 255);
        latches_[c] = 1;
      }
    }
  }
}

// Horizontal bars from the left, bass at the bottom row.
void CKeyboardLight::MusicFrameMode5() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const bool up = s.direction != 0;
  const std::uint8_t level = light::Level(s.brightness);
  light::FrameState& f = engine_.Frame();
  std::int64_t v[kBands];
  TakeBands(v);
  static constexpr int kSizes[kGridRows] = {2, 3, 3, 4, 5, 7};
  std::int64_t g[kGridRows];
  GroupLevels(v, kSizes, g);
  f.phase = light::StepWrap(up, 192, f.phase, 1);
  f.colorIndex = light::StepWrap(up, 8, f.colorIndex, 1);
  for (int r = 0; r < kGridRows; ++r) {
    // Last lit column: 8 for a mean of 1000, 20 for 2000, and -3 in silence, so nothing lights.
    const std::int64_t end = 23 - (Inv(g[kGridRows - 1 - r]) + 100) * 23 / 600;
    int h = f.phase;
    for (int c = 0; c < kGridColumns; ++c) {
      h = Advance(h, 3, 192);
      const std::uint8_t k = KeyGrid[c][r];
      if (!IsBoardKey(k)) continue;
      const std::uint8_t right = GridKey(c + 1, r);
      if (c >= 21 || right == kNone || Intensity(right) < 10) Decay(k, 29);
      if (c > end) DimRule(k, h, level);
      else LitRule(k, h, level);
    }
  }
}

// Bars from the left on odd rows and from the right on even rows.
void CKeyboardLight::MusicFrameMode6() {
  Lock lock(mutex_);
  const light::Setting s = LightRecord();
  const bool up = s.direction != 0;
  const std::uint8_t level = light::Level(s.brightness);
  light::FrameState& f = engine_.Frame();
  std::int64_t v[kBands];
  TakeBands(v);
  static constexpr int kSizes[kGridRows] = {2, 2, 3, 4, 5, 5};
  std::int64_t g[kGridRows];
  GroupLevels(v, kSizes, g);
  f.phase = light::StepWrap(up, 192, f.phase, 1);
  f.colorIndex = light::StepWrap(up, kBands, f.colorIndex, 1);
  const LightRgb bg{audio_.bkRed, audio_.bkGreen, audio_.bkBlue};
  for (int r = 0; r < kGridRows; ++r) {
    // Here the first group drives the top row. A mean of 1000 gives 11: odd rows light columns 0
    // to 12, even rows column 11 and up. At 2000 it is 0 and the whole row lights; silence gives
    // 23, which leaves odd rows at most column 0.
    const std::int64_t t = Inv(g[r]) * 23 / 600;
    int h = f.phase;
    // The hue moves only for keys that take the foreground in seven colours.
    auto foreground = [&] {
      if (audio_.sevenColor) h = Advance(h, 2, 192);
      return Foreground(static_cast<std::uint8_t>(h));
    };
    for (int c = 0; c < kGridColumns; ++c) {
      const std::uint8_t k = KeyGrid[c][r];
      if (!IsBoardKey(k)) continue;
      bool dim;
      if (r % 2 == 1) {
        const std::uint8_t n = GridKey(c + 1, r);
        // The neighbour tested lies toward the bar's free end, right on odd rows and left on even
        // ones, so each bar shrinks back to the edge it grew from.
        if (c >= 21 || n == kNone || Intensity(n) < 10) Decay(k, 29);
        dim = 23 - t < c;
      } else {
        const std::uint8_t n = GridKey(c - 1, r);
        if (c <= 1 || n == kNone || Intensity(n) < 10) Decay(k, 29);
        dim = c < t;
      }
      if (!dim) {
        SetIntensity(k, 255);
        Put(k, foreground(), light::Scale(level, 255));
      } else if (Intensity(k) < 10) {
        Put(k, bg, level);
      } else {
        Put(k, foreground(), light::Scale(level, Intensity(k)));
      }
    }
  }
}
