/*
 * Holds the fixed data that the keyboard effects walk through, and the catalogue that ties an
 * effect number to its frame routine, start step, speed row and key reaction. Short lists are
 * padded and range-checked by two compile-time builders, then static assertions test the finished
 * arrays, and last the arrays are copied to the names other code reads. An error in the key tables
 * thus shows up as a failed build. At run time the one piece of logic is the catalogue lookup,
 * which sends unknown numbers to entry 0.
 */
#include "devices/keyboard/KeyboardLightTables.h"

#include <cstddef>
#include <initializer_list>
#include <stdexcept>

namespace kbdlight {

namespace {

// Rows written without their trailing "no key" entries are padded here; a row
// too long or a key out of range stops the build.
template <std::size_t R, std::size_t C>
constexpr std::array<std::array<std::uint8_t, C>, R> Rows(std::initializer_list<std::initializer_list<int>> rows,
                                                          std::uint8_t fill, int limit) {
  if (rows.size() > R) throw std::logic_error("too many rows");
  std::array<std::array<std::uint8_t, C>, R> out{};
  // Filling first means a short row needs no further work: the ring row {70} becomes 70 followed
  // by eleven kNone entries.
  for (auto& row : out) row.fill(fill);
  std::size_t r = 0;
  for (const auto& row : rows) {
    if (row.size() > C) throw std::logic_error("row too long");
    std::size_t c = 0;
    for (int v : row) {
      // The fill value is let through even when it lies outside the key range, so a marker can
      // also be written in the middle of a row. The test is made on the int, before the cast could
      // cut a large value down to a byte.
      if (v != fill && (v < 0 || v >= limit)) throw std::logic_error("key out of range");
      out[r][c++] = static_cast<std::uint8_t>(v);
    }
    ++r;
  }
  return out;
}

// The one-dimensional counterpart of Rows. A list may be shorter than N: the key order writes 107
// keys and leaves the rest of its slots at the fill value.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> List(std::initializer_list<int> values, std::uint8_t fill, int limit) {
  if (values.size() > N) throw std::logic_error("list too long");
  std::array<std::uint8_t, N> out{};
  out.fill(fill);
  std::size_t i = 0;
  for (int v : values) {
    if (v != fill && (v < 0 || v >= limit)) throw std::logic_error("value out of range");
    out[i++] = static_cast<std::uint8_t>(v);
  }
  return out;
}

// Within the templates that declare their own N, that parameter is meant and not this marker.
constexpr int N = kNone;
// A separate marker from N, used in the hue grid and the sequence tables. A table must use the
// marker its readers test for; InitHueMatrix, for one, compares with kNoKey.
constexpr int X = kNoKey;

// clang-format off
constexpr auto kKeyGrid = Rows<kGridColumns, kGridRows>({
    {N, 120, 121, 122, 123, 124},
    {N, 0, 42, 63, 84, 105},
    {21, 22, 43, 64, 102, 106},
    {1, 23, 44, 65, 85, 20},
    {2, 24, 45, 66, 86, 107},
    {3, 25, 46, 67, 87, 126},
    {4, 26, 47, 68, 88, 127},
    {18, 27, 48, 69, 89, 108},
    {5, 28, 49, 70, 90, 128},
    {6, 29, 50, 71, 91, 129},
    {7, 30, 51, 72, 92, 109},
    {8, 31, 52, 73, 93, 125},
    {9, 32, 53, 74, 94, 110},
    {10, 33, 54, 62, 100, 111},
    {11, 34, 55, 75, 19, 130},
    {12, 101, 103, 79, 95, 112},
    {13, 35, 56, 82, 80, 113},
    {14, 36, 57, 83, 96, 114},
    {15, 37, 58, 17, 81, 115},
    {N, 38, 59, 76, 97, 116},
    {N, 39, 60, 77, 98, 104},
    {N, 40, 61, 78, 99, 117},
    {N, 41, 16, 119, 118, 131},
}, kNone, kKeyCount);

// The order snakes across the board, so neighbours in the list are mostly neighbours on the
// keyboard and a wave along it looks continuous. Keys left out, such as 16 to 20, are not touched
// by effects that walk this list, though the grid has them.
constexpr auto kKeyOrder = List<kBoardKeys>({
    15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
    21, 42, 63, 84, 105, 106, 107, 108, 109, 125, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119,
    41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22,
    43, 64, 102, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99,
    78, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44,
    65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 62, 75, 76, 77,
}, kNone, kBoardKeys);

// Rings run outwards from key 70. Ten are filled and the last two stay empty, which the static
// colours rely on through kOuterRing.
constexpr auto kRingTable = Rows<12, 12>({
    {70},
    {69, 49, 50, 71, 91, 90},
    {48, 28, 29, 30, 51, 72, 92, 89, 68},
    {27, 47, 67, 88, 31, 52, 73, 93, 109, 108},
    {26, 46, 66, 87, 32, 53, 74, 94, 110},
    {25, 24, 45, 44, 65, 86, 33, 54, 62},
    {34, 55, 75, 95, 111},
    {23, 43, 64, 85, 107, 35, 112, 113},
    {22, 96, 114, 106, 102},
    {105, 0, 42, 63, 84},
}, kNone, kKeyCount);

// Has seven places a column and its own layout, so its indices don't match KeyGrid. A key may
// stand twice: 109 is in columns 9 and 10, and as InitHueMatrix goes column by column, the later
// one decides, giving hue 70.
constexpr auto kHueGrid = Rows<kGridColumns, 7>({
    {X, X, X, X, X, X, 105},
    {X, X, 21, 42, 63, 84, 106},
    {X, 0, 22, 43, 64, 85, 107},
    {X, 1, 23, 44, 65, 86, X},
    {X, 2, 24, 45, 66, 87, X},
    {X, 3, 25, 46, 67, 88, X},
    {X, 4, 26, 47, 68, 89, 108},
    {X, X, 27, 48, 69, 90, X},
    {X, 5, 28, 49, 70, 91, X},
    {X, 6, 29, 50, 71, 92, 109},
    {X, 7, 30, 51, 72, 93, 109},
    {X, 8, 31, 52, 73, 94, 110},
    {X, 9, 32, 53, 74, X, 111},
    {X, 10, 33, 54, 75, X, X},
    {X, 11, 34, 55, X, 95, 112},
    {X, 12, 34, 55, X, 95, 112},
    {X, 13, 35, 56, X, X, 113},
    {X, 14, 36, 57, X, 96, 114},
    {X, 15, 37, 58, X, X, 115},
    {X, 17, 38, 59, 76, 97, 116},
    {125, 18, 39, 60, 77, 98, 116},
    {X, 19, 40, 61, 78, 99, 117},
    {X, 20, 41, X, 119, 118, X},
}, kNoKey, kBoardKeys);

// Laid out like KeyGrid, so [c][r] means the same key place in both. The values are curve
// positions from 0 to 192, not brightness, hence the limit of 256 rather than a key count.
constexpr auto kFadeStart = Rows<kGridColumns, kGridRows>({
    {72, 52, 32, 12, 182, 162},
    {72, 52, 32, 12, 182, 162},
    {120, 100, 80, 60, 40, 20},
    {92, 82, 72, 62, 52, 42},
    {160, 140, 120, 100, 80, 60},
    {80, 70, 60, 50, 20, 10},
    {90, 30, 0, 160, 130, 100},
    {50, 30, 10, 180, 160, 140},
    {32, 22, 12, 2, 182, 172},
    {120, 100, 80, 60, 40, 20},
    {20, 5, 185, 170, 155, 140},
    {60, 35, 15, 180, 155, 130},
    {120, 110, 100, 90, 80, 70},
    {192, 162, 132, 102, 72, 32},
    {80, 70, 60, 50, 20, 10},
    {100, 95, 90, 85, 80, 75},
    {90, 80, 70, 60, 50, 40},
    {140, 110, 80, 50, 20, 180},
    {70, 55, 40, 25, 10, 190},
    {120, 100, 80, 60, 40, 20},
    {92, 82, 72, 62, 52, 42},
    {60, 50, 40, 30, 20, 10},
    {192, 162, 132, 102, 72, 32},
}, 0, 256);

// A shuffle of 0 to 110. These are positions in KeyOrder, not keys: an entry of 16 means the
// seventeenth key of that order, which is key 21.
constexpr auto kStarPositions = List<111>({
    88, 24, 101, 57, 16, 69, 35, 34, 36, 51, 78, 18, 12, 66, 97, 9, 33, 41, 55, 52,
    48, 95, 77, 70, 104, 10, 23, 39, 3, 102, 17, 65, 22, 105, 31, 4, 85, 76, 15, 60,
    54, 21, 106, 83, 94, 6, 61, 49, 20, 5, 14, 107, 68, 98, 71, 27, 81, 1, 0, 87,
    46, 75, 37, 73, 32, 79, 8, 29, 72, 56, 44, 99, 13, 47, 42, 93, 108, 91, 80, 86,
    89, 43, 28, 58, 59, 109, 38, 53, 2, 62, 64, 90, 96, 74, 110, 92, 40, 25, 26, 7,
    30, 50, 84, 45, 67, 19, 103, 100, 82, 11, 63,
}, 255, 111);

// One entry is one frame of the snake's head. Entries 0 to 109 cross the board, with single blank
// frames at 66 and 80; then come 16 blank frames, and 45 entries that hold key 0 lit.
constexpr auto kSnakeTable = List<171>({
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20,
    41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21,
    42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61,
    119, 78, 77, 76, 75, N, 74, 73, 72, 71, 70, 69, 68, 67, 66, 65, 64, 63, 84, N,
    85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99,
    118, 117, 116, 115, 114, 113, 112, 111, 110, 109, 108, 107, 106, 105,
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
}, kNone, kKeyCount);

// Each row lists the keys struck in one frame. A key repeated in neighbouring rows is struck again
// and stays bright: key 51 is in each of the first twelve rows, key 52 in the next fifteen.
constexpr auto kRainTable = Rows<52, 12>({
    {25, 26, 50, 51},
    {0, 26, 27, 50, 51},
    {27, 28, 50, 51},
    {1, 27, 50, 51},
    {2, 27, 50, 51},
    {3, 28, 51},
    {4, 29, 51},
    {29, 51},
    {5, 29, 51},
    {6, 30, 51},
    {7, 30, 51},
    {8, 51},
    {31, 52},
    {9, 32, 52},
    {10, 32, 52},
    {11, 33, 52},
    {12, 34, 53, 52},
    {13, 34, 53, 52},
    {14, 34, 53, 52},
    {15, 35, 52},
    {36, 52},
    {37, 52},
    {38, 52},
    {39, 52},
    {41, 40, 38, 52, 54, 53, 55, 39},
    {119, 61, 60, 59, 58, 57, 56, 62, 54, 53, 52},
    {52, 53, 76, 78, 77, 54, 55},
    {73, 74, 75, 97, 98, 99, 118},
    {73, 74, 96, 117, 116},
    {73, 95, 96, 75, 116, 117},
    {73, 74, 95, 115, 116},
    {73, 95, 115, 114},
    {73, 95, 114, 113},
    {73, 95, 113},
    {73, 95, 112},
    {73, 94, 111},
    {73, 94, 125, 110},
    {73, 93, 109},
    {72, 92, 108},
    {72, 92, 108},
    {108, 91, 72},
    {108, 90, 91, 72},
    {108, 90, 71, 72},
    {108, 89, 90, 71, 72},
    {107, 88, 89, 71, 72},
    {106, 107, 87, 88, 89, 70, 71, 72},
    {105, 106, 87, 88, 70, 72},
    {124, 105, 86, 87, 88, 70, 71, 72},
    {123, 84, 85, 69, 70, 71, 72, 86, 102},
    {122, 63, 64, 65, 68, 66, 67, 50, 51},
    {121, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51},
    {51, 21, 22, 23, 24, 48, 49, 50, 120},
}, kNone, kKeyCount);

// One row is played per frame in the first state of the key sequence. A key named twice in a row,
// such as 91 beside 50 and 48, is just set twice, with the later random hue winning.
constexpr auto kSequenceRows = Rows<15, 4>({
    {0, 115},
    {22, 114},
    {23, 113},
    {24, 111, 42, 56},
    {25, 110, 43, 96},
    {26, 109, 44, 95},
    {27, X, 45, 94},
    {28, X, 46, 93},
    {29, X, 47, 92},
    {50, 91, 48, 91},
    {71, 90, 49, 90},
    {91, 69, 50, 69},
    {90, 49, 71},
    {69, 50, 70},
    {49, 71},
}, kNoKey, kBoardKeys);

constexpr auto kSequencePairs = List<32>({
    49, 91, 50, 90, 71, 69, 91, 49, 48, 92, 70, 70, 51, 89, 72, 68,
    92, 48, 51, 89, 90, 50, 89, 51, 69, 71, 70, 70, 68, 72, 0, 0,
}, kNoKey, kBoardKeys);

// Rises from 0 to 255 in 24 steps and falls back to 0 over the next 64, so a key lights up much
// faster than it fades. Both ends are 0, which lets a cycle restart without a visible jump.
constexpr std::uint8_t kCurveHead[] = {
    0, 4, 8, 14, 22, 33, 45, 61, 77, 84, 100, 110, 120, 130, 140, 150, 158, 166, 175, 182,
    191, 204, 220, 234, 255, 248, 241, 234, 227, 220, 213, 206, 200, 194, 188, 182, 176, 170, 164, 158,
    152, 146, 140, 134, 129, 124, 119, 114, 109, 104, 99, 94, 89, 85, 81, 77, 73, 69, 65, 61,
    57, 53, 49, 45, 42, 39, 36, 33, 30, 27, 24, 22, 20, 18, 16, 14, 12, 10, 9, 8,
    7, 6, 5, 4, 3, 2, 2, 1, 0,
};

// The entries are symmetric: for each leading pair its negated pair is present with the same last
// two numbers, as with {-1, 1, 90, 90} and {1, -1, 90, 90}. Change both together to keep it so.
constexpr std::array<RippleStep, 12> kRipple = {{
    {0, -1, 150, 15}, {0, 1, 150, 15},
    {0, -2, 90, 90}, {0, 2, 90, 90},
    {-1, 0, 150, 15},
    {-1, -1, 90, 90}, {-1, 1, 90, 90},
    {1, 0, 150, 15},
    {1, -1, 90, 90}, {1, 1, 90, 90},
    {-2, 0, 60, 90}, {2, 0, 60, 90},
}};

using enum Frame;
using K = KeyReaction;
using S = Start;
// The position in the array is the effect number; the numbers in the comments are not checked, so
// a row added or dropped in the middle shifts all later effects. Entry 0 serves every number
// outside 1 to kEffectCount. Effects may share a speed row, as 5 and 26 do.
constexpr std::array<EffectEntry, kEffectCount + 1> kCatalogue = {{
    /* other */ {StepPlayer, S::HueSpread, kEveryPass, K::None},
    /* 1 */  {ColumnWave, S::HueSpread, 1, K::None},
    /* 2 */  {ColumnWave2, S::HueSpread, 2, K::None},
    /* 3 */  {KeyOrderWave, S::HueSpread, 3, K::None},
    /* 4 */  {Spectrum, S::HueSpread, 4, K::None},
    /* 5 */  {Breathing, S::HueSpread, 5, K::None},
    /* 6 */  {Static, S::HueSpread, 6, K::None},
    /* 7 */  {KeyFade, S::HueSpread, 7, K::Spark},
    /* 8 */  {Ripple, S::HueSpread, 8, K::Front},
    /* 9 */  {Reactive, S::HueSpread, 9, K::Front},
    /* 10 */ {Stars, S::HueSpread, 10, K::None},
    /* 11 */ {HueCycle, S::HueSpread, 11, K::None},
    /* 12 */ {RowWave, S::HueSpread, 12, K::None},
    /* 13 */ {CentreSweep, S::CentreSweep, 13, K::None},
    /* 14 */ {KeySequence, S::HueSpread, 14, K::None},
    /* 15 */ {RandomFade, S::FadeTable, 15, K::None},
    /* 16 */ {Sweep, S::Sweep, 16, K::None},
    /* 17 */ {PresetColor, S::HueSpread, 17, K::None},
    /* 18 */ {Rings, S::HueSpread, 18, K::None},
    /* 19 */ {StepPlayer, S::HueSpread, kEveryPass, K::None},
    /* 20 */ {Custom, S::CustomColors, 20, K::None},
    /* 21 */ {Snake, S::HueSpread, 21, K::None},
    /* 22 */ {HueCounters, S::HueMatrix, 22, K::None},
    /* 23 */ {Flash, S::HueSpread, 23, K::None},
    /* 24 */ {Rain, S::HueSpread, 24, K::None},
    /* 25 */ {KeyFade, S::HueSpread, 25, K::Ripple},
    /* 26 */ {BreathingCycle, S::HueSpread, 5, K::None},
    /* 27 */ {FlashCycle, S::HueSpread, 23, K::None},
    /* 28 */ {Off, S::HueSpread, 28, K::None},
    /* 29 */ {Music, S::HueSpread, kEverySecondTick, K::None},
    /* 30 */ {ExternalColor, S::HueSpread, 30, K::None},
}};
// clang-format on

template <std::size_t N>
constexpr bool Distinct(const std::array<std::uint8_t, N>& keys, std::uint8_t none) {
  // Compares every pair and ignores the none marker, which may repeat. The quadratic cost falls on
  // the build alone.
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      if (keys[i] != none && keys[i] == keys[j]) return false;
  return true;
}

constexpr std::size_t CountKeys(const std::array<std::uint8_t, kBoardKeys>& keys) {
  std::size_t n = 0;
  for (std::uint8_t k : keys) n += k != kNone;
  return n;
}

// The increment returns the old count, so the first meeting of a key passes and the second fails.
// Testing for kNone first keeps the marker from being used as an index.
constexpr bool GridKeysDistinct() {
  std::array<int, kKeyCount> seen{};
  for (const Column& column : kKeyGrid)
    for (std::uint8_t k : column)
      if (k != kNone && seen[k]++) return false;
  return true;
}

constexpr bool CatalogueFits() {
  // Accepts rows 0 to 41 or one of the two special values; another negative number or a row of 42
  // and up fails the build.
  for (const EffectEntry& e : kCatalogue)
    if (e.speedRow >= 42 || (e.speedRow < 0 && e.speedRow != kEveryPass && e.speedRow != kEverySecondTick))
      return false;
  return true;
}

// Each walk relies on these: the key order visits every board key once before
// its none tail, stars fall on every key-order position once, a key stands in
// one place of the grid.
static_assert(CountKeys(kKeyOrder) == 107 && Distinct(kKeyOrder, kNone));
// The count of 107 alone would not show where the keys end; this pins the last key at 106 and the
// start of the tail at 107.
static_assert(kKeyOrder[106] != kNone && kKeyOrder[107] == kNone && kKeyOrder[125] == kNone);
// Distinct values, a filled last slot and the builder's limit of 111 together mean that each
// number from 0 to 110 occurs exactly once.
static_assert(Distinct(kStarPositions, 255) && kStarPositions[110] != 255);
static_assert(GridKeysDistinct());
// Pins the index order, column first and then row, so a transposed grid does not compile.
static_assert(kKeyGrid[8][3] == 70 && kKeyGrid[0][1] == 120);
static_assert(std::size(kCurveHead) == 89);
static_assert(kSnakeTable[109] == 105 && kSnakeTable[110] == kNone && kSnakeTable[125] == kNone &&
              kSnakeTable[126] == 0 && kSnakeTable[170] == 0);
constexpr bool OuterRingIsLast() {
  // Looks for keys beyond kOuterRing, which LightFrameStatic would never draw. Testing the first
  // slot is enough to show that the ring itself is filled, as padding goes at the end.
  for (std::size_t r = kOuterRing + 1; r < kRingTable.size(); ++r)
    for (std::uint8_t k : kRingTable[r])
      if (k != kNone) return false;
  return kRingTable[kOuterRing][0] != kNone;
}

static_assert(CatalogueFits());
static_assert(OuterRingIsLast());
static_assert(kCatalogue[26].speedRow == 5 && kCatalogue[27].speedRow == 23);

}  // namespace

// constinit makes these ready before any dynamic initialisation runs, so start-up code in other
// source files can read them whatever the order.
constinit const std::array<Column, kGridColumns> KeyGrid = kKeyGrid;
constinit const std::array<std::uint8_t, kBoardKeys> KeyOrder = kKeyOrder;
constinit const std::array<std::array<std::uint8_t, 12>, 12> RingTable = kRingTable;
constinit const std::array<std::array<std::uint8_t, 7>, kGridColumns> HueGrid = kHueGrid;
constinit const std::array<Column, kGridColumns> FadeStart = kFadeStart;
constinit const std::array<std::uint8_t, 111> StarPositions = kStarPositions;
constinit const std::array<std::uint8_t, 171> SnakeTable = kSnakeTable;
constinit const std::array<std::array<std::uint8_t, 12>, 52> RainTable = kRainTable;
constinit const std::array<std::array<std::uint8_t, 4>, 15> SequenceRows = kSequenceRows;
constinit const std::array<std::uint8_t, 32> SequencePairs = kSequencePairs;
// Entries 89 to 191 keep their zero from the initialiser. With the final 0 of the head, 104 of the
// 192 positions are dark, so a key that walks the whole curve is off for more than half of its
// cycle.
constinit const std::array<std::uint8_t, 192> Curve192 = [] {
  std::array<std::uint8_t, 192> out{};
  for (std::size_t i = 0; i < std::size(kCurveHead); ++i) out[i] = kCurveHead[i];
  return out;
}();
constinit const std::array<RippleStep, 12> RippleNeighbourhood = kRipple;

// Zero, negative and too large numbers all give entry 0, so callers need no range check of their
// own. The reference points at static data and stays valid for the life of the program.
const EffectEntry& CatalogueEntry(int effect) { return kCatalogue[effect >= 1 && effect <= kEffectCount ? effect : 0]; }

}  // namespace kbdlight
