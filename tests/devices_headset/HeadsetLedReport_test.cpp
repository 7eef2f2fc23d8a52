/*
 * Turns packed LED colours into a frame of twelve 17-byte reports and checks the bytes. Each
 * colour goes out for target 0x22 and then 0x44, split into a low half (LEDs 0-6) and a high half
 * (LEDs 7-12), with values from byte 4 on.
 */
#include <gtest/gtest.h>

#include "core/LightEngine.h"
#include "devices/headset/HeadsetLedReport.h"

namespace {

TEST(HeadsetLedReport, ValuesScaleByBrightnessAndStopAt247) {
  struct Case {
    int component, brightness, value;
  };
  // The rows fit component * brightness / 256, rounded down and held at 247: 255 * 247 / 256 is
  // 246.04 and gives 246, 128 * 255 / 256 is 127.5 and gives 127, and 255 * 255 / 256 is 254 and
  // gives 247.
  const Case cases[] = {{255, 255, 247}, {255, 248, 247}, {255, 247, 246}, {128, 255, 127}, {255, 0, 0}, {0, 255, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(HeadsetLedValue(static_cast<std::uint8_t>(c.component), static_cast<std::uint8_t>(c.brightness)), c.value)
        << c.component << " at " << c.brightness;
  }
}

TEST(HeadsetLedReport, AnAllRedFrame) {
  std::uint32_t leds[13];
  for (auto& c : leds) c = light::PackLed(255, 0, 0, 255);
  const HeadsetLedFrame frame = BuildHeadsetLedFrame(leds, 13);
  const std::uint8_t order[12][2] = {{0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD},
                                     {0x22, 0xAB}, {0x22, 0xAE}, {0x44, 0xAB}, {0x44, 0xAE},
                                     {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF}};
  for (int r = 0; r < 12; ++r) {
    const HeadsetLedReport& rep = frame[r];
    EXPECT_EQ(rep[0], 0xFF);
    EXPECT_EQ(rep[1], order[r][0]) << r;
    EXPECT_EQ(rep[2], order[r][1]) << r;
    EXPECT_EQ(rep[3], 0);
    const bool red = rep[2] == 0xAA || rep[2] == 0xAD;
    // Byte 10 is lit in the high half too, although LED 12 ends at byte 9: it still holds LED 6.
    for (int b = 4; b <= 10; ++b) EXPECT_EQ(rep[b], red ? 247 : 0) << "report " << r << " byte " << b;
    for (int b = 11; b < 17; ++b) EXPECT_EQ(rep[b], 0) << "report " << r << " byte " << b;
  }
}

TEST(HeadsetLedReport, TheHighHalfKeepsByte10FromTheReportBefore) {
  std::uint32_t leds[13] = {};
  for (int i = 0; i < 13; ++i) leds[i] = light::PackLed(static_cast<std::uint8_t>(10 * (i + 1)), 0, 0, 255);
  const HeadsetLedFrame frame = BuildHeadsetLedFrame(leds, 13);
  // LEDs 0-6 of red, then LEDs 7-12 with LED 6's value still in byte 10.
  EXPECT_EQ(frame[0][4], HeadsetLedValue(10, 255));
  EXPECT_EQ(frame[0][10], HeadsetLedValue(70, 255));
  EXPECT_EQ(frame[1][4], HeadsetLedValue(80, 255));
  EXPECT_EQ(frame[1][9], HeadsetLedValue(130, 255));
  EXPECT_EQ(frame[1][10], HeadsetLedValue(70, 255));
}

TEST(HeadsetLedReport, LedsPastTheCountAreDark) {
  std::uint32_t leds[16];
  for (auto& c : leds) c = light::PackLed(0, 0, 255, 255);
  const HeadsetLedFrame frame = BuildHeadsetLedFrame(leds, 3);
  EXPECT_EQ(frame[8][4], 247);  // blue of LED 0
  EXPECT_EQ(frame[8][6], 247);
  // Byte 7 is LED 3, which is blue in the array but past the count of 3.
  EXPECT_EQ(frame[8][7], 0);
  EXPECT_EQ(frame[9][4], 0);
  // Byte 9 of the high blue report is LED 12.
  EXPECT_EQ(BuildHeadsetLedFrame(leds, 99)[9][9], 247);  // only 13 are reported, however many are held
}

}  // namespace
