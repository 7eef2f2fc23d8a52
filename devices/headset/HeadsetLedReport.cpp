/*
 * Turns packed LED colours into the reports of one frame. Each colour byte is first scaled by its
 * LED's brightness into a row per component; each report then copies one part of a row, as its
 * kOrder entry says.
 */
#include "devices/headset/HeadsetLedReport.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kReportId = 0xFF;
constexpr std::uint8_t kMaxLedValue = 247;
// Values are kept for 16 LEDs per component; 13 are reported.
constexpr int kValueSlots = 16;

struct Slot {
  std::uint8_t target;
  std::uint8_t reg;
};
// clang-format off
constexpr Slot kOrder[kHeadsetLedReportCount] = {
    {0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD},
    {0x22, 0xAB}, {0x22, 0xAE}, {0x44, 0xAB}, {0x44, 0xAE},
    {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF},
};
// clang-format on

}  // namespace

std::uint8_t HeadsetLedValue(std::uint8_t component, std::uint8_t brightness) {
  // Full component and brightness give 65025 >> 8 = 254, cut to 247; 200 at 255 gives 199.
  return static_cast<std::uint8_t>(std::min((component * brightness) >> 8, static_cast<int>(kMaxLedValue)));
}

HeadsetLedFrame BuildHeadsetLedFrame(const std::uint32_t* leds, int count) {
  std::uint8_t values[3][kValueSlots] = {};
  // Keeps the writes inside the value rows, and a negative count gives a dark frame.
  count = std::clamp(count, 0, kValueSlots);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t c = leds[i];
    const auto level = static_cast<std::uint8_t>(c >> 24);
    for (int component = 0; component < 3; ++component) {
      values[component][i] = HeadsetLedValue(static_cast<std::uint8_t>(c >> (8 * component)), level);
    }
  }
  HeadsetLedFrame frame{};
  HeadsetLedReport buffer{};
  buffer[0] = kReportId;
  for (int r = 0; r < kHeadsetLedReportCount; ++r) {
    const Slot slot = kOrder[r];
    const bool high = slot.reg >= 0xAD;
    // Register 0xAE is 4 past 0xAA, and 4 % 3 = 1 picks green; being at least 0xAD, it takes LEDs
    // 7-12.
    const int component = (slot.reg - 0xAA) % 3;
    buffer[1] = slot.target;
    buffer[2] = slot.reg;
    const int first = high ? 7 : 0;
    const int n = high ? kHeadsetReportedLeds - 7 : 7;
    for (int i = 0; i < n; ++i) buffer[4 + i] = values[component][first + i];
    frame[r] = buffer;
  }
  return frame;
}
