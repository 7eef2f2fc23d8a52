// The keyboard's 34-byte light and option block of one light slot (read with
// 0x05, written with 0x06 at slot x 33; the active slot is the byte at
// address 0), the mapping between the program's effect numbers and the
// keyboard's effect codes, and the slot-change reports that move the slot.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/ProfiledataRecords.h"

namespace kbd {

constexpr int kLightBlockBytes = 34;
constexpr int kLightBlockStride = 33;
// Effect code meaning "the program drives the light"; read back it keeps the page's effect.
constexpr std::uint8_t kProgramEffect = 0xFE;
// Highest light slot and custom colour slot the program accepts from the keyboard.
constexpr std::uint8_t kMaxLightSlot = 15;

enum LightBlockByte : int {
  kBlockSlot = 0,
  kBlockEffect = 1,
  kBlockBrightness = 2,
  kBlockSpeed = 3,  // 4 - speed
  kBlockDirection = 4,
  kBlockColorful = 5,
  kBlockRed = 6,
  kBlockGreen = 7,
  kBlockBlue = 8,
  kBlockZero = 16,
  kBlockReportNibble = 17,
  kBlockZzcc = 18,
  kBlockWFlag = 19,
  kBlockKey6Flag = 20,
  kBlockWinFlag = 21,
  kBlockPollingRate = 22,
  kBlockCustomSlot = 25,
};

using LightBlock = std::array<std::uint8_t, kLightBlockBytes>;

// The block as the page keeps it after a read of slot: byte 0 the slot, byte 1
// the effect number (the position of the keyboard's code in the effect codes,
// or the code itself when it is not listed), byte 16 zero.
LightBlock KeptBlock(LightBlock raw, std::uint8_t slot, const std::vector<int>& effectCodes);

// What a kept block changes: the light record (its mode stays when the block
// says kProgramEffect) and the three flags the keyboard reports. Brightness,
// speed and custom slot are clamped into their tables.
struct LightBlockRead {
  LightInfo light;
  KeyboardSystemSettings options;
};
LightBlockRead ApplyLightBlock(const LightBlock& kept, LightInfo light, KeyboardSystemSettings options);

// The block to write: the last block read with the profile's light record and
// options laid over it. A mode with no effect code (or a code that is not a
// byte) goes out as its own number, the inverse of KeptBlock.
LightBlock BuildLightBlock(const LightBlock& last, const LightInfo& light, const KeyboardSystemSettings& options,
                           std::uint8_t value, const std::vector<int>& effectCodes);

// The bytes of a block a write gives back as the keyboard last gave them
// (byte 0, the lead, and all but the light, the three flags, the polling
// rate and the custom colour slot): they count for no comparison.
inline constexpr int kBlockIgnored[] = {0, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33};
// What the keyboard holds of a light slot, as the device link compares it:
// the slot, then every byte of the block but those.
std::vector<std::uint8_t> WrittenContent(std::uint8_t slot, const LightBlock& block);
// The same of a kept block read from the slot, in the form a write carries
// it: the block the page would write were it to show what the read gives
// (a read of kProgramEffect keeps the page's light, and clamped values as
// they are shown), with the polling rate as the keyboard holds it, since a
// read never gives it to the page.
std::vector<std::uint8_t> HeldContent(const LightBlock& kept, const LightInfo& light,
                                      const KeyboardSystemSettings& options, const std::vector<int>& effectCodes);

// A slot-change report 0x10nn or 0x11nn: the active slot becomes nn & 0x0F,
// and for 0x11nn byte 17 of the kept block becomes nn >> 4. False (nothing
// changed) for any other value.
bool ApplySlotReport(std::uint16_t value, std::uint8_t& activeSlot, LightBlock& last);

}  // namespace kbd
