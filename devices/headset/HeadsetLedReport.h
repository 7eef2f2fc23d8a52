// The headset's LED output reports: one colour component of LEDs 0-6 or 7-12
// per 17-byte report, twelve reports per frame, both LED targets alike.
//
//   byte 0  0xFF (report id)
//   byte 1  target 0x22 or 0x44
//   byte 2  register 0xAA/0xAB/0xAC red/green/blue of LEDs 0-6,
//           0xAD/0xAE/0xAF red/green/blue of LEDs 7-12
//   4-10    LEDs 0-6 (4-9 LEDs 7-12; byte 10 then keeps the report
//           before's value, as one buffer serves the whole frame)
#pragma once

#include <array>
#include <cstdint>

constexpr int kHeadsetLedReportSize = 17;
constexpr int kHeadsetLedReportCount = 12;
constexpr int kHeadsetReportedLeds = 13;
using HeadsetLedReport = std::array<std::uint8_t, kHeadsetLedReportSize>;
using HeadsetLedFrame = std::array<HeadsetLedReport, kHeadsetLedReportCount>;

// (component * brightness) >> 8, at most 247.
std::uint8_t HeadsetLedValue(std::uint8_t component, std::uint8_t brightness);
// The reports of one frame in sending order from packed LED colours (red,
// green, blue, brightness bytes); LEDs from count on are dark.
HeadsetLedFrame BuildHeadsetLedFrame(const std::uint32_t* leds, int count);
