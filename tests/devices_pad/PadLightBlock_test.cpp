/*
 * Checks the two conversions between the page's light block and the device's form. Both use a code
 * list in which a mode is a position and the entry there is the device code, and both turn the
 * speed around as 4 minus speed. The tests go one way, then the other, then through both, so that
 * a record read from a device can be written back unchanged.
 */
#include <gtest/gtest.h>

#include "devices/pad/PadLightBlock.h"

namespace {

// 0x11 stands at positions 1 and 3, so reading that code gives mode 1.
const std::vector<int> kCodes = {0x10, 0x11, 0x12, 0x11, 0x20};

TEST(PadLightBlock, DeviceFormCarriesTheCodeAndTheInvertedSpeed) {
  struct Case {
    std::uint8_t mode, brightness, speed;
    bool sent;
    std::uint8_t code, deviceBrightness, deviceSpeed;
  };
  // Limits come before the inversion: brightness 13 becomes 4, and speed 9 becomes 4 and then 4 -
  // 4 = 0.
  const Case cases[] = {
      {0, 4, 0, true, 0x10, 4, 4},  {4, 2, 4, true, 0x20, 2, 0},
      {1, 13, 9, true, 0x11, 4, 0}, {5, 1, 1, false, 0, 0, 0},  // no code for mode 5: nothing to send
      {200, 1, 1, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PadLightBlock page{};
    page[0] = 2;
    page[1] = c.mode;
    page[2] = c.brightness;
    page[3] = c.speed;
    page[4] = 0x77;
    page[20] = 0x99;
    const auto device = PadBlockToDevice(page, kCodes);
    ASSERT_EQ(device.has_value(), c.sent) << int(c.mode);
    if (!c.sent) continue;
    EXPECT_EQ((*device)[0], 2);
    EXPECT_EQ((*device)[1], c.code);
    EXPECT_EQ((*device)[2], c.deviceBrightness);
    EXPECT_EQ((*device)[3], c.deviceSpeed);
    EXPECT_EQ((*device)[4], 0x77);
    EXPECT_EQ((*device)[20], 0x99);
  }
}

TEST(PadLightBlock, PageFormFromWhatWasRead) {
  struct Case {
    std::vector<int> codes;
    std::uint8_t code, speed, brightness;
    std::uint8_t mode, pageSpeed, pageBrightness;
  };
  const Case cases[] = {
      {kCodes, 0x12, 0, 3, 2, 4, 3},
      {kCodes, 0x11, 4, 4, 1, 0, 4},     // a code listed twice: its first place
      {kCodes, 0x55, 1, 9, 0x55, 3, 4},  // unknown code kept; brightness and speed clamped
      {{}, 0x12, 200, 0, 0x12, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t read[kPadLightReadSize] = {};
    // The 9 must not reach the page: byte 0 comes from the profile argument, here 1.
    read[0] = 9;
    read[1] = c.code;
    read[2] = c.brightness;
    read[3] = c.speed;
    read[20] = 0x42;
    read[21] = 0x43;
    const PadLightBlock page = PadBlockFromDevice(read, 1, c.codes);
    EXPECT_EQ(page[0], 1);
    EXPECT_EQ(page[1], c.mode) << int(c.code);
    EXPECT_EQ(page[2], c.pageBrightness) << int(c.code);
    EXPECT_EQ(page[3], c.pageSpeed) << int(c.code);
    EXPECT_EQ(page[20], 0x42);
  }
}

// Speed 0 becomes 4 on the page and 0 again on the way out.
TEST(PadLightBlock, AWriteAfterAReadSendsWhatWasRead) {
  std::uint8_t read[kPadLightReadSize] = {0, 0x12, 3, 0, 5, 1, 10, 20, 30};
  const PadLightBlock page = PadBlockFromDevice(read, 0, kCodes);
  const auto first = PadBlockToDevice(page, kCodes);
  const auto second = PadBlockToDevice(page, kCodes);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  for (int i = 0; i < 9; ++i) EXPECT_EQ((*first)[i], read[i]) << i;
}

}  // namespace
