// Constant tables of the keyboard's software light effects: where each key
// sits, the walks the effects take over the keys, their curves and scripts,
// and the catalogue that binds effect numbers to frames, starts and timing.
#pragma once

#include <array>
#include <cstdint>

#include "core/DeviceTables.h"

namespace kbdlight {

constexpr int kKeyCount = kKeyboardModel.keyCount;
// Keys below this stand on the keyboard; the rest have no key or LED.
constexpr int kBoardKeys = 126;
constexpr int kGridColumns = 23;
constexpr int kGridRows = 6;
// "No key" in the key grid, the key order, the ring, snake and rain tables.
constexpr std::uint8_t kNone = 170;
// "No key" in the hue grid and the sequence rows.
constexpr std::uint8_t kNoKey = 255;

using Column = std::array<std::uint8_t, kGridRows>;
// Key grid, column by column, rows 0..5 in each.
extern const std::array<Column, kGridColumns> KeyGrid;
// A snake through the keyboard: 107 keys, then none.
extern const std::array<std::uint8_t, kBoardKeys> KeyOrder;
// Rings around key 70, innermost first.
extern const std::array<std::array<std::uint8_t, 12>, 12> RingTable;
// The outermost ring that holds keys.
constexpr int kOuterRing = 9;
// Start hue matrix of the counter effect: 7 rows per column, none = kNoKey.
extern const std::array<std::array<std::uint8_t, 7>, kGridColumns> HueGrid;
// Start intensity per key-grid position of the random fade.
extern const std::array<Column, kGridColumns> FadeStart;
// Key-order positions 0..110 in the order stars fall on them.
extern const std::array<std::uint8_t, 111> StarPositions;
extern const std::array<std::uint8_t, 171> SnakeTable;
extern const std::array<std::array<std::uint8_t, 12>, 52> RainTable;
// Scripted key sequence: rows of up to four keys, then lit pairs.
extern const std::array<std::array<std::uint8_t, 4>, 15> SequenceRows;
extern const std::array<std::uint8_t, 32> SequencePairs;
// A quick rise to 255 and a long fall, then dark from entry 89 on.
extern const std::array<std::uint8_t, 192> Curve192;

// A grid position around a pressed key and what a press adds to the key
// there and a release takes away.
struct RippleStep {
  std::int8_t column;
  std::int8_t row;
  std::uint8_t add;
  std::uint8_t subtract;
};
extern const std::array<RippleStep, 12> RippleNeighbourhood;

enum class Frame : std::uint8_t {
  ColumnWave,
  ColumnWave2,
  KeyOrderWave,
  Spectrum,
  Breathing,
  Static,
  KeyFade,
  Ripple,
  Reactive,
  Stars,
  HueCycle,
  RowWave,
  CentreSweep,
  KeySequence,
  RandomFade,
  Sweep,
  PresetColor,
  Rings,
  StepPlayer,
  Custom,
  Snake,
  HueCounters,
  Flash,
  Rain,
  BreathingCycle,
  FlashCycle,
  Off,
  Music,
  ExternalColor,
};

enum class Start : std::uint8_t { HueSpread, CentreSweep, FadeTable, Sweep, CustomColors, HueMatrix };

enum class KeyReaction : std::uint8_t { None, Spark, Front, Ripple };

// Speed rows that are not rows of the keyboard's tick table.
constexpr std::int8_t kEveryPass = -1;
constexpr std::int8_t kEverySecondTick = -2;

struct EffectEntry {
  Frame frame;
  Start start;
  std::int8_t speedRow;
  KeyReaction keys;
};

constexpr int kEffectCount = 30;
// The entry of an effect number; numbers without one play the light steps.
const EffectEntry& CatalogueEntry(int effect);

}  // namespace kbdlight
