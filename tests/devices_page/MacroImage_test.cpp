/*
 * Holds the macro image to its byte layout: a 16-byte header, a table of 16-bit offsets, then one
 * record per macro. The layout checks feed made-up records straight to the builder; the later ones
 * write config and macro files into a temporary folder and read them back as records. In both
 * halves an empty or unreadable macro keeps its place, so positions stay in step with the list.
 */
#include "devices/page/MacroImage.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../support/temp_dir.h"

namespace {

macro::Record Events(int n) {
  // The first byte numbers the events from 1, so a check can tell which event sits at an offset;
  // the cast lets it wrap in very long records.
  macro::Record r;
  for (int i = 0; i < n; ++i) r.push_back({static_cast<std::uint8_t>(i + 1), 0x01, 0x84, 0x04});
  return r;
}

// Low byte first: 0xAA then 0x55 reads as 0x55AA. Nothing checks the bounds, so the tests assert
// the image size first.
int Le16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

void WriteFile(const TempDir& dir, const std::string& name, const std::string& text) {
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // anything reads it.
  std::ofstream(dir.file(name)) << text;
}

}  // namespace

TEST(MacroImage, HeaderOffsetsAndRecordsOfThreeMacros) {
  const std::vector<macro::Record> records = {Events(3), Events(0), Events(5)};
  const auto image = macro::BuildImage(records);
  // 16 header bytes + 3 x 2 offset bytes + records of 4 + 12, 4 + 0 and 4 + 20 bytes = 66.
  ASSERT_EQ(image.size(), 66u);
  EXPECT_EQ(macro::ImageSize(records), 66u);
  EXPECT_EQ(Le16(image, 0), 0x55AA);
  EXPECT_EQ(image[0], 0xAA);
  EXPECT_EQ(Le16(image, 2), 66);
  EXPECT_EQ(Le16(image, 4), 3);
  for (int i = 6; i < 16; ++i) EXPECT_EQ(image[i], 0) << i;
  // Records start after the table, at 16 + 6 = 22, then 22 + 16 = 38 and 38 + 4 = 42.
  EXPECT_EQ(Le16(image, 16), 22);
  EXPECT_EQ(Le16(image, 18), 38);
  EXPECT_EQ(Le16(image, 20), 42);
  // Each record: event count, two reserved zeros, then the events as sent.
  EXPECT_EQ(Le16(image, 22), 3);
  EXPECT_EQ(Le16(image, 24), 0);
  EXPECT_EQ((std::vector<std::uint8_t>(image.begin() + 26, image.begin() + 30)),
            (std::vector<std::uint8_t>{0x01, 0x01, 0x84, 0x04}));
  EXPECT_EQ(Le16(image, 38), 0);
  EXPECT_EQ(Le16(image, 42), 5);
  EXPECT_EQ(image[62], 5);  // delay low byte of the last event
}

TEST(MacroImage, EmptyListIsAHeaderOnly) {
  const auto image = macro::BuildImage({});
  ASSERT_EQ(image.size(), 16u);
  EXPECT_EQ(Le16(image, 2), 16);
  EXPECT_EQ(Le16(image, 4), 0);
}

TEST(MacroImage, AnImageWhoseSizeDoesNotFitSixteenBitsIsNotBuilt) {
  // 16 + 6 + 4 x 16378 = 65534 fits; one event more does not.
  EXPECT_EQ(macro::BuildImage({Events(16378)}).size(), 65534u);
  EXPECT_TRUE(macro::BuildImage({Events(16379)}).empty());
}

TEST(MacroImage, CapacityRule) {
  struct Case {
    std::size_t size, capacity;
    int over;
  };
  // Past the capacity the result is the excess / 4, rounded down, plus 1: 2 over gives 1, 4 gives
  // 2, 72 gives 19.
  const Case cases[] = {{128, 128, 0},  {130, 128, 1}, {131, 128, 1}, {132, 128, 2},
                        {200, 128, 19}, {66, 4096, 0}, {66, 0, 17}};
  for (const Case& c : cases) EXPECT_EQ(macro::OverCapacity(c.size, c.capacity), c.over) << c.size << "/" << c.capacity;
}

TEST(MacroImage, RecordsComeFromTheMacroFilesOfTheListedEntries) {
  TempDir dir;
  WriteFile(dir, "macro.config",
            R"({"MacroInfo": [{"Guid": "g0", "MacroName": "zero"}, {"Guid": "../etc/x", "MacroName": "bad"},
                              {"Guid": "g2", "MacroName": "two"}, {"Guid": "missing", "MacroName": "gone"}]})");
  WriteFile(dir, "g0.mac",
            R"({"Events": [{"Action": "down", "Button": 4, "Delay": "1500", "Type": 10},
                           {"Action": "up", "Button": 4, "Delay": "20", "Type": 10}]})");
  WriteFile(dir, "g2.mac", R"({"Events": [{"Action": "down", "Button": 5, "Delay": "0", "Type": 10}]})");
  const macro::MacroConfig config = macro::ReadMacroConfig(dir.wpath() + L"/");
  ASSERT_TRUE(config.present);
  ASSERT_EQ(config.Count(), 4);
  EXPECT_EQ(config.names[2], "two");
  // The entry with the bad Guid still counts, so later indexes keep pointing at their own macros.
  EXPECT_TRUE(config.guids[1].empty());

  // One record comes back per listed index, in the order of this list and not of the config.
  const auto records = macro::ReadMacroRecords(dir.wpath() + L"/", config, {2, 0, 1, 3, 9});
  ASSERT_EQ(records.size(), 5u);
  ASSERT_EQ(records[0].size(), 1u);
  EXPECT_EQ(records[0][0].button, 5);
  ASSERT_EQ(records[1].size(), 2u);
  // 1500 is 0x05DC, split into low and high byte. A press adds 0x80 to type 10, giving 0x8A; a
  // release stays 0x0A.
  EXPECT_EQ(records[1][0].delayLow, 0xDC);
  EXPECT_EQ(records[1][0].delayHigh, 0x05);
  EXPECT_EQ(records[1][0].type, 0x8A);
  EXPECT_EQ(records[1][1].type, 0x0A);
  EXPECT_TRUE(records[2].empty());  // Guid not in the program's form
  EXPECT_TRUE(records[3].empty());  // missing file
  EXPECT_TRUE(records[4].empty());  // index past the list
}

TEST(MacroImage, MissingOrBrokenConfigReadsAsAbsent) {
  TempDir dir;
  EXPECT_FALSE(macro::ReadMacroConfig(dir.wpath() + L"/").present);
  // Valid JSON, but an array and not an object with a macro list, so it counts as no config.
  WriteFile(dir, "macro.config", "[1, 2]");
  const auto config = macro::ReadMacroConfig(dir.wpath() + L"/");
  EXPECT_FALSE(config.present);
  EXPECT_EQ(config.Count(), 0);
}

TEST(MacroImage, PositionInListAppendsOnce) {
  std::vector<int> list;
  EXPECT_EQ(macro::PositionInList(list, 4), 0);
  EXPECT_EQ(macro::PositionInList(list, 2), 1);
  EXPECT_EQ(macro::PositionInList(list, 4), 0);
  EXPECT_EQ(list, (std::vector<int>{4, 2}));
}
