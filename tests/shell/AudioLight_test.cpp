// The audio light styles as "AudioFile.json" holds them, the blocks the music
// light sends, and the band levels worked out from the spectra.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/DeviceTables.h"
#include "shell/AudioLight.h"

namespace {

// The parser's result is not checked, so a mistyped test text shows up as wrong values in the
// expectations and not as a parse failure.
Json::Value Parse(const char* text) {
  Json::Value v;
  Json::Reader().parse(text, v);
  return v;
}

// Copies the four bytes out because a byte block promises no alignment for a 32-bit read. The
// value is in the machine's own byte order, and offset + 4 must stay within the block.
std::int32_t Int32At(const std::uint8_t* bytes, int offset) {
  std::int32_t v;
  std::memcpy(&v, bytes + offset, 4);
  return v;
}

TEST(AudioLightInfo, ReadsEveryMemberAndToleratesWhatIsMissingOrWrong) {
  // Names are numbered from 1 in the file and colours from 0, so "nStyleName1" lands in names[0]
  // and "nStyleB1" in colors[1][2]. 258 is 0x102 and keeps 0x02, while 9.7 loses its fraction and
  // gives 9.
  const AudioLightInfo full = ReadAudioLightInfo(Parse(R"({"AudioLightInfo": {
      "nAudioStyle": 2, "nStyleName1": "Bass", "nStyleName2": "第二组", "nStyleName3": "", "nStyleName4": "x",
      "nStyleR0": 1, "nStyleG0": 2, "nStyleB0": 3, "nStyleR1": 4, "nStyleG1": 5, "nStyleB1": 6,
      "nStyleR2": 7, "nStyleG2": 8, "nStyleB2": 9, "nStyleR3": 258, "nStyleG3": 0, "nStyleB3": 9.7}})"));
  EXPECT_EQ(full.style, 2);
  EXPECT_EQ(full.names[0].str(), L"Bass");
  EXPECT_EQ(full.names[1].str(), L"第二组");
  EXPECT_EQ(full.colors[1][2], 6);
  EXPECT_EQ(full.colors[3][0], 2) << "a number keeps its low 8 bits";
  EXPECT_EQ(full.colors[3][2], 9);

  // A style outside 0 to 3 falls back to 0 and is not cut to 8 bits as a colour is: 257 would
  // otherwise pass as style 1. Strings and booleans are not converted either, so "5" gives 0 and
  // true is not style 1. The array cases matter because jsoncpp refuses a lookup by name on an
  // array.
  struct Case {
    const char* device;
    int style;
    int red0;
    const wchar_t* name0;
  } cases[] = {
      {R"({"AudioLightInfo": {"nStyleR0": 5}})", 0, 5, L""},
      {R"({"AudioLightInfo": {"nAudioStyle": 3, "nStyleR0": "5", "nStyleName1": 7}})", 3, 0, L""},
      {R"({"AudioLightInfo": {"nAudioStyle": 4}})", 0, 0, L""},
      {R"({"AudioLightInfo": {"nAudioStyle": -1}})", 0, 0, L""},
      {R"({"AudioLightInfo": {"nAudioStyle": 257}})", 0, 0, L""},
      {R"({"AudioLightInfo": {"nAudioStyle": true, "nStyleR0": [1]}})", 0, 0, L""},
      {R"({"AudioLightInfo": null})", 0, 0, L""},
      {R"({"AudioLightInfo": [1, 2]})", 0, 0, L""},
      {R"([{"AudioLightInfo": {"nAudioStyle": 1}}])", 0, 0, L""},
      {"null", 0, 0, L""},
  };
  for (const Case& c : cases) {
    const AudioLightInfo info = ReadAudioLightInfo(Parse(c.device));
    EXPECT_EQ(info.style, c.style) << c.device;
    EXPECT_EQ(info.colors[0][0], c.red0) << c.device;
    EXPECT_EQ(info.names[0].str(), c.name0) << c.device;
  }
}

TEST(AudioLightInfo, WritingReplacesOnlyItsRecord) {
  // "Stale" shows that the old record is replaced whole and not merged into, "Other" that its
  // neighbours stay.
  Json::Value device = Parse(R"({"Other": 5, "AudioLightInfo": {"Stale": 1}})");
  AudioLightInfo info;
  info.style = 1;
  info.names[2] = L"第三组";
  info.colors[1][1] = 9;
  WriteAudioLightInfo(device, info);
  EXPECT_EQ(device["Other"].asInt(), 5);
  EXPECT_FALSE(device["AudioLightInfo"].isMember("Stale"));
  EXPECT_EQ(device["AudioLightInfo"]["nStyleName3"].asString(), "第三组");
  EXPECT_EQ(device["AudioLightInfo"]["nStyleG1"].asInt(), 9);
  const AudioLightInfo back = ReadAudioLightInfo(device);
  EXPECT_EQ(back.style, 1);
  EXPECT_EQ(back.names[2].str(), L"第三组");
  EXPECT_EQ(back.colors[1][1], 9);

  // A device value that is not an object must still end up holding the record, which reading it
  // back proves.
  Json::Value notObject(Json::arrayValue);
  WriteAudioLightInfo(notObject, info);
  EXPECT_EQ(ReadAudioLightInfo(notObject).colors[1][1], 9);
}

TEST(AudioLink, TheStyleBlockCarriesTheSelectedColourInFortyBytes) {
  // In these cases a colour whose green and blue are both 0 goes out with green 1, so {9, 0, 0} is
  // sent as {9, 1, 0}. {3, 4, 5} passes unchanged.
  struct Case {
    std::uint8_t style;
    std::uint8_t rgb[3];
    std::int32_t sent[3];
  } cases[] = {{0, {9, 0, 0}, {9, 1, 0}}, {2, {3, 4, 5}, {3, 4, 5}}, {3, {0, 0, 0}, {0, 1, 0}}};
  for (const Case& c : cases) {
    AudioLightInfo info;
    info.style = c.style;
    for (int i = 0; i < 3; ++i) info.colors[c.style][i] = c.rgb[i];
    info.colors[(c.style + 1) % 4][0] = 7;  // another style's colour never goes
    const auto block = audiolink::StyleColorBlock(info);
    ASSERT_EQ(block.size(), 40u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Int32At(block.data(), 4 * i), c.sent[i]) << int(c.style) << " " << i;
    // The colour fills three 32-bit values, bytes 0 to 11, and the other 28 bytes must be zero.
    for (size_t i = 12; i < block.size(); ++i) EXPECT_EQ(block[i], 0) << i;
  }
}

TEST(AudioLink, LevelsKeepAQuarterAndSumTheFirstFourValuesOfEachBand) {
  std::int32_t spectrum[audiorecord::kSpectrumValues] = {};
  std::int32_t previous[audiorecord::kSpectrumValues] = {};
  std::int64_t diff[audiorecord::kSpectrumValues];
  std::int32_t levels[audiolink::kKeyboardBands] = {};
  // Band 1 gets 100 in each of its five values; the fifth does not count.
  for (int i = 5; i < 10; ++i) spectrum[i] = 100;
  // The difference has to be taken first, since the level update reads diff. Band 1 then sums 4 *
  // 100 and a quarter of that is its level, 100.
  audiolink::TakeSpectrumDiff(spectrum, previous, diff);
  audiolink::UpdateBandLevels(diff, levels, audiolink::kKeyboardBands);
  EXPECT_EQ(levels[1], 100);
  EXPECT_EQ(levels[0], 0);
  // The call also stores the spectrum as the previous one, including the fifth value of the band,
  // which adds nothing to the level.
  EXPECT_EQ(previous[9], 100);
  // The same spectrum again: no difference, a quarter of the level is left.
  const int expected[] = {25, 6, 1, 0};
  // Integer division drops the remainder at every step: 100 / 4 = 25, 25 / 4 = 6, 6 / 4 = 1, 1 / 4
  // = 0.
  for (int level : expected) {
    audiolink::TakeSpectrumDiff(spectrum, previous, diff);
    audiolink::UpdateBandLevels(diff, levels, audiolink::kKeyboardBands);
    EXPECT_EQ(levels[1], level);
  }
  // A value falling counts as much as one rising.
  spectrum[5] = 0;
  // The level has decayed to 0, so only the changes count: 100 down and 400 up give 500 / 4 = 125.
  // Signed differences would partly cancel and give 75.
  spectrum[6] = 500;
  audiolink::TakeSpectrumDiff(spectrum, previous, diff);
  audiolink::UpdateBandLevels(diff, levels, audiolink::kKeyboardBands);
  EXPECT_EQ(levels[1], (100 + 400) / 4);
}

TEST(AudioLink, ExtremeSpectraSaturateInsteadOfWrapping) {
  std::int32_t spectrum[audiorecord::kSpectrumValues];
  std::int32_t previous[audiorecord::kSpectrumValues];
  std::int64_t diff[audiorecord::kSpectrumValues];
  std::int32_t levels[audiolink::kKeyboardBands] = {};
  for (int round = 0; round < 4; ++round) {
    const bool up = round % 2 == 0;
    for (int i = 0; i < audiorecord::kSpectrumValues; ++i) {
      // Both arrays are filled anew in each round because taking the difference overwrites
      // previous. Later rounds start from a level already at the maximum, so the carried part must
      // not wrap either.
      previous[i] = up ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
      spectrum[i] = up ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
    }
    audiolink::TakeSpectrumDiff(spectrum, previous, diff);
    // The distance between the two 32-bit limits is 2^32 - 1, which is why the differences are 64
    // bits wide. A quarter of four of them is still above the 32-bit maximum, so the level has to
    // be clamped.
    EXPECT_EQ(diff[0], 4294967295LL);
    audiolink::UpdateBandLevels(diff, levels, audiolink::kKeyboardBands);
    for (int b = 0; b < audiolink::kKeyboardBands; ++b) {
      ASSERT_EQ(levels[b], std::numeric_limits<std::int32_t>::max()) << round << " " << b;
    }
  }
}

TEST(AudioLink, TheWorkToolBlockListsTheDeviceRows) {
  const auto& rows = DeviceOptionTable();
  const auto block = audiolink::WorkToolBlock(rows.data(), static_cast<int>(rows.size()));
  ASSERT_EQ(block.size(), 1024u);
  const std::int32_t head[] = {2, 3, 0, 2, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Int32At(block.data(), 4 * i), head[i]) << i;
  // Five 32-bit values make a head of 20 bytes, then each row takes 12. Row 3 therefore has its
  // three values at 56, 60 and 64.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Int32At(block.data(), 20 + 12 * i), rows[i].vendorId) << i;
    EXPECT_EQ(Int32At(block.data(), 24 + 12 * i), rows[i].productId) << i;
    EXPECT_EQ(Int32At(block.data(), 28 + 12 * i), rows[i].deviceKind) << i;
  }
  // Four rows of 12 bytes end at byte 68, and the rest up to 1024 is zero. The assertion stops at
  // the first wrong byte instead of reporting hundreds.
  for (size_t i = 20 + 48; i < block.size(); ++i) ASSERT_EQ(block[i], 0) << i;
}

}  // namespace
