/*
 * Translates between the keyboard's raw light block and the page's light record and options. A
 * read goes through KeptBlock, which turns the keyboard's effect code into a page number, then
 * ApplyLightBlock; a write goes through BuildLightBlock, which lays the page's values over the
 * last block read. WrittenContent and HeldContent bring both sides to one form for comparison. No
 * state is held here: callers pass in the kept block and the active slot.
 */
#include "devices/keyboard/KeyboardLightBlock.h"

#include <algorithm>

#include "devices/page/PageSections.h"

namespace kbd {
namespace {

// Codes 29 and 30 are effects the program streams itself.
bool IsStreamedCode(int code) { return code == 29 || code == 30; }

}  // namespace

// With codes {4, 9}, a raw 9 is kept as 1. If a code is listed twice, the first position wins.
LightBlock KeptBlock(LightBlock raw, std::uint8_t slot, const std::vector<int>& effectCodes) {
  raw[kBlockSlot] = slot;
  const auto it = std::find(effectCodes.begin(), effectCodes.end(), raw[kBlockEffect]);
  if (it != effectCodes.end()) raw[kBlockEffect] = static_cast<std::uint8_t>(it - effectCodes.begin());
  raw[kBlockZero] = 0;
  return raw;
}

LightBlockRead ApplyLightBlock(const LightBlock& kept, LightInfo light, KeyboardSystemSettings options) {
  if (kept[kBlockEffect] != kProgramEffect) light.mode = kept[kBlockEffect];
  light.brightness = std::min(kept[kBlockBrightness], kMaxLightBrightness);
  // The keyboard counts speed the other way round: raw 1 gives 3. The clamp comes before the
  // subtraction, so a raw 9 gives 0 instead of wrapping.
  light.speed = static_cast<std::uint8_t>(kMaxLightSpeed - std::min(kept[kBlockSpeed], kMaxLightSpeed));
  light.direction = kept[kBlockDirection];
  light.multiColor = kept[kBlockColorful];
  light.red = kept[kBlockRed];
  light.green = kept[kBlockGreen];
  light.blue = kept[kBlockBlue];
  light.zzccLedMode = kept[kBlockZzcc];
  light.customGroup = std::min(kept[kBlockCustomSlot], kMaxLightSlot);
  options.key6Flag = kept[kBlockKey6Flag];
  options.winFlag = kept[kBlockWinFlag];
  options.wFlag = kept[kBlockWFlag];
  return {light, options};
}

LightBlock BuildLightBlock(const LightBlock& last, const LightInfo& light, const KeyboardSystemSettings& options,
                           std::uint8_t value, const std::vector<int>& effectCodes) {
  // A mode without a usable code is the keyboard's own code, as a read takes
  // a code the list does not hold: the options still reach the keyboard.
  int code = light.mode;
  if (light.mode < effectCodes.size() && effectCodes[light.mode] >= 0 && effectCodes[light.mode] <= 0xFF)
    code = effectCodes[light.mode];
  // Bytes that get no value below, such as 9 to 15, go back as they were last read.
  LightBlock b = last;
  b[kBlockWFlag] = static_cast<std::uint8_t>(options.wFlag);
  b[kBlockKey6Flag] = static_cast<std::uint8_t>(options.key6Flag);
  b[kBlockWinFlag] = static_cast<std::uint8_t>(options.winFlag);
  // An index the keyboard has no rate for selects the first, as the option controls do.
  b[kBlockPollingRate] = static_cast<std::uint8_t>(options.pollingRate <= 3 ? options.pollingRate : 0);
  // The test is on the code, not the mode: a mode whose listed code is 29 goes out as
  // kProgramEffect.
  b[kBlockEffect] = IsStreamedCode(code) ? kProgramEffect : static_cast<std::uint8_t>(code);
  b[kBlockBrightness] = std::min(light.brightness, kMaxLightBrightness);
  b[kBlockSpeed] = static_cast<std::uint8_t>(kMaxLightSpeed - std::min(light.speed, kMaxLightSpeed));
  b[kBlockDirection] = light.direction;
  b[kBlockColorful] = light.multiColor;
  b[kBlockRed] = light.red;
  b[kBlockGreen] = light.green;
  b[kBlockBlue] = light.blue;
  b[kBlockZero] = 0;
  b[kBlockZzcc] = light.zzccLedMode;
  b[kBlockCustomSlot] = light.customGroup;
  b[kBlockSlot] = value;
  return b;
}

std::vector<std::uint8_t> WrittenContent(std::uint8_t slot, const LightBlock& block) {
  // Byte 0 is among the ignored ones, so the slot is put in front; two slots with equal settings
  // still differ.
  std::vector<std::uint8_t> out{slot};
  const std::vector<std::uint8_t> counted = pagesections::Counted(block.data(), block.size(), kBlockIgnored);
  out.insert(out.end(), counted.begin(), counted.end());
  return out;
}

std::vector<std::uint8_t> HeldContent(const LightBlock& kept, const LightInfo& light,
                                      const KeyboardSystemSettings& options, const std::vector<int>& effectCodes) {
  const LightBlockRead held = ApplyLightBlock(kept, light, options);
  LightBlock b = BuildLightBlock(kept, held.light, held.options, kept[kBlockSlot], effectCodes);
  // BuildLightBlock has just put in the page's polling rate, which ApplyLightBlock does not touch.
  b[kBlockPollingRate] = kept[kBlockPollingRate];
  return WrittenContent(kept[kBlockSlot], b);
}

bool ApplySlotReport(std::uint16_t value, std::uint8_t& activeSlot, LightBlock& last) {
  const std::uint8_t hi = value >> 8;
  const std::uint8_t lo = value & 0xFF;
  if (hi != 0x10 && hi != 0x11) return false;
  activeSlot = lo & 0x0F;
  // 0x1123 gives slot 3 and stores 2 here; 0x1023 gives slot 3 and leaves the byte alone.
  if (hi == 0x11) last[kBlockReportNibble] = lo >> 4;
  return true;
}

}  // namespace kbd
