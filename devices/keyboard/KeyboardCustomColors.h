// The keyboard's per-key colour memory of custom light effect 20: one
// 512-byte block per custom slot at slot x 512 (read with 0x0A, written with
// 0x0B), three bytes (red, green, blue) per LED index.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ProfiledataRecords.h"
#include "devices/keyboard/KeyboardKeyMap.h"

namespace kbd {

constexpr int kColorSlotBytes = 512;
// LED indices whose three bytes fit one block.
constexpr int kMaxColorLed = kColorSlotBytes / 3 - 1;

// The block of the keys' colours, each at its key's LED index (keys without
// an LED, or with one past the block, are left out). With scaled each byte is
// scaled by the colour's alpha.
TableImage ColorBlockOf(const std::vector<CustomKeyColor>& colors, const KeyMaps& maps, bool scaled);
// The LEDs no key of the maps lights (none of the page's colours is theirs)
// take the bytes the keyboard holds there (held: 3 bytes an LED, as read or
// last written), so a block never changes what the page does not show.
void KeepUnlitLeds(TableImage& block, const KeyMaps& maps, const std::vector<std::uint8_t>& held);
// The keys' colours a block holds; keys without an LED keep theirs.
void ColorsFromBlock(const TableImage& block, const KeyMaps& maps, std::vector<CustomKeyColor>& colors);
// Whether the slot's block of 3 x keyCount bytes lies within the 16-bit addresses.
bool ColorSlotFits(int slot, int keyCount);

}  // namespace kbd
