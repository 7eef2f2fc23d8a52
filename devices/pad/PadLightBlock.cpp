/*
 * Clamps, mirrors the speed and swaps the mode's numbering in both directions, but only the
 * conversion for writing can refuse a record.
 */
#include "devices/pad/PadLightBlock.h"

#include <algorithm>

namespace {

std::uint8_t Clamp(std::uint8_t v, int max) { return static_cast<std::uint8_t>(std::min<int>(v, max)); }

}  // namespace

std::optional<PadLightBlock> PadBlockToDevice(const PadLightBlock& page, const std::vector<int>& effectCodes) {
  if (page[1] >= effectCodes.size()) return std::nullopt;
  PadLightBlock out = page;
  out[1] = static_cast<std::uint8_t>(effectCodes[page[1]] & 0xFF);
  out[2] = Clamp(page[2], kPadMaxBrightness);
  // Speed is mirrored only after its clamp, so it can't go below 0: page speed 1 is sent as 3, and
  // 9 as 0.
  out[3] = static_cast<std::uint8_t>(kPadMaxSpeed - Clamp(page[3], kPadMaxSpeed));
  return out;
}

PadLightBlock PadBlockFromDevice(const std::uint8_t (&read)[kPadLightReadSize], std::uint8_t activeProfile,
                                 const std::vector<int>& effectCodes) {
  PadLightBlock out{};
  std::copy(read, read + kPadLightBlockSize, out.begin());
  out[0] = activeProfile;
  // The loop must stop at the first match, since byte 1 then holds a position that a later code
  // might equal.
  for (std::size_t i = 0; i < effectCodes.size() && i < 256; ++i) {
    if (effectCodes[i] == out[1]) {
      out[1] = static_cast<std::uint8_t>(i);
      break;
    }
  }
  out[2] = Clamp(out[2], kPadMaxBrightness);
  out[3] = static_cast<std::uint8_t>(kPadMaxSpeed - Clamp(out[3], kPadMaxSpeed));
  return out;
}
