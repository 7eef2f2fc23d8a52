/*
 * Carries colours between the page's list, ordered by logical key, and a block ordered by LED
 * index, with the LED map deciding the place in both directions. ColorBlockOf starts from zeros,
 * so KeepUnlitLeds has to run on its finished block, not before it.
 */
#include "devices/keyboard/KeyboardCustomColors.h"

#include <algorithm>
#include <array>

namespace kbd {
namespace {

std::uint8_t ScaledBy(std::uint8_t value, std::uint8_t alpha) {
  // The shift divides by 256, so even full alpha dims a little: 255 * 255 >> 8 is 254.
  return static_cast<std::uint8_t>((value * alpha) >> 8);
}

}  // namespace

TableImage ColorBlockOf(const std::vector<CustomKeyColor>& colors, const KeyMaps& maps, bool scaled) {
  TableImage block{};
  const int n = std::min<int>(colors.size(), kLogicalKeys);
  for (int k = 0; k < n; ++k) {
    const std::uint8_t i = maps.led[static_cast<std::size_t>(k)];
    // Index 169 is the last that fits, taking bytes 507 to 509 of the 512.
    if (i == kNone || i > kMaxColorLed) continue;
    const CustomKeyColor& c = colors[static_cast<std::size_t>(k)];
    std::uint8_t* at = &block[static_cast<std::size_t>(i) * 3];
    at[0] = scaled ? ScaledBy(c.red, c.alpha) : c.red;
    at[1] = scaled ? ScaledBy(c.green, c.alpha) : c.green;
    at[2] = scaled ? ScaledBy(c.blue, c.alpha) : c.blue;
  }
  return block;
}

void KeepUnlitLeds(TableImage& block, const KeyMaps& maps, const std::vector<std::uint8_t>& held) {
  std::array<bool, kColorSlotBytes / 3> lit{};
  for (std::uint8_t i : maps.led)
    if (i != kNone && i <= kMaxColorLed) lit[i] = true;
  // Only whole LEDs are copied: 100 held bytes cover 33 LEDs, and the rest of the block stays as
  // built.
  const std::size_t n = std::min(held.size(), block.size()) / 3;
  for (std::size_t i = 0; i < n && i < lit.size(); ++i)
    if (!lit[i]) std::copy_n(held.begin() + static_cast<std::ptrdiff_t>(3 * i), 3, block.begin() + 3 * i);
}

void ColorsFromBlock(const TableImage& block, const KeyMaps& maps, std::vector<CustomKeyColor>& colors) {
  const int n = std::min<int>(colors.size(), kLogicalKeys);
  for (int k = 0; k < n; ++k) {
    const std::uint8_t i = maps.led[static_cast<std::size_t>(k)];
    if (i == kNone || i > kMaxColorLed) continue;
    CustomKeyColor& c = colors[static_cast<std::size_t>(k)];
    // Alpha stays as it was, and a block built with scaling gives back the dimmed values.
    c.red = block[static_cast<std::size_t>(i) * 3];
    c.green = block[static_cast<std::size_t>(i) * 3 + 1];
    c.blue = block[static_cast<std::size_t>(i) * 3 + 2];
  }
}

bool ColorSlotFits(int slot, int keyCount) {
  // Slot 127 starts at 65024, so 170 keys (510 bytes) still fit and 171 do not.
  return slot >= 0 && keyCount >= 0 && static_cast<long>(slot) * kColorSlotBytes + 3L * keyCount <= 0x10000;
}

}  // namespace kbd
