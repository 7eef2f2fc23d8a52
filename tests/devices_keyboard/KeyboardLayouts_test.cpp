// Byte layouts of the keyboard page: key maps, key-table images, the light
// block and slot-change reports.
#include <gtest/gtest.h>

#include "devices/keyboard/KeyboardCustomColors.h"
#include "devices/keyboard/KeyboardKeyMap.h"
#include "devices/keyboard/KeyboardLightBlock.h"
#include "sim/SimDefaults.h"

using namespace kbd;

namespace {

TableImage ToImage(const std::vector<std::uint8_t>& bytes) {
  TableImage image{};
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), image.size()), image.begin());
  return image;
}

// The simulated keyboard's factory table, with its hardware keys in reverse
// order so that logical and hardware numbers differ.
struct Device {
  TableImage keys{};
  TableImage leds{};
  int n = 126;
  static constexpr int kKeys = 126;
  Device() {
    const TableImage factory = ToImage(sim::FactoryKeyTable(sim::Kind::Keyboard));
    for (int h = 0; h < n; ++h) {
      const int from = n - 1 - h;
      for (int b = 0; b < 3; ++b) keys[h * 3 + b] = factory[from * 3 + b];
      leds[h] = static_cast<std::uint8_t>(200 - h);
    }
  }
  static int HardwareOf(int logical) { return kKeys - 1 - logical; }
};

std::vector<KeyAssignPair> DefaultTable() {
  std::vector<KeyAssignPair> t;
  for (int k = 0; k < kLogicalKeys; ++k) {
    const KeyAssignment a = ToAssignment(DefaultKeyCodeTable[k], static_cast<std::uint16_t>(k));
    t.push_back({a, a});
  }
  return t;
}

KeyAssignment Macro(std::uint8_t type, std::uint8_t index, std::uint8_t code2 = 0) {
  KeyAssignment a;
  a.type = type;
  a.code1 = index;
  a.code2 = code2;
  return a;
}

// The maps of a keyboard read for the first time, the profile at its defaults.
KeyMaps FirstRead(const TableImage& keys, const TableImage& leds, int n) {
  return MapsOf(keylayout::Learn(nullptr, IdentityOf(leds, n), keys.data(), ExpectedOf(DefaultTable(), 0)), keys);
}

std::array<std::uint8_t, 3> At(const TableImage& image, int h) {
  return {image[h * 3], image[h * 3 + 1], image[h * 3 + 2]};
}

}  // namespace

TEST(KeyboardKeyMaps, EveryKeyFindsItsHardwareKeyAndLed) {
  const Device d;
  const KeyMaps maps = FirstRead(d.keys, d.leds, d.n);
  for (int k : {0, 16, 17, 64, 84, 110, 120, 124, 125}) {
    EXPECT_EQ(maps.hardware[k], d.HardwareOf(k)) << k;
    EXPECT_EQ(maps.led[k], 200 - d.HardwareOf(k)) << k;
  }
  // Keys with the empty code 20 00 00 all map to the first hardware key that
  // carries it: logical key 104 sits lowest in the reversed table.
  for (int k : {18, 19, 20, 104, 126, 169}) EXPECT_EQ(maps.hardware[k], d.HardwareOf(104)) << k;
}

TEST(KeyboardKeyMaps, KeysTheKeyboardDoesNotReportMapToNothing) {
  Device d;
  d.n = 60;  // only the first 60 hardware keys: logical keys 125 down to 66
  const KeyMaps maps = FirstRead(d.keys, d.leds, d.n);
  EXPECT_EQ(maps.hardware[0], kNone);
  EXPECT_EQ(maps.led[0], kNone);
  EXPECT_EQ(maps.hardware[66], d.HardwareOf(66));
  EXPECT_EQ(FirstRead(d.keys, d.leds, 0).hardware[66], kNone);
}

TEST(KeyboardKeyTable, MacroKeysAreRenumberedToTheImageOrder) {
  const Device d;
  const KeyMaps maps = FirstRead(d.keys, d.leds, d.n);
  auto table = DefaultTable();
  table[10].assignment = Macro(kKeyTypeMacro, 4);
  table[40].assignment = Macro(kKeyTypeMacro, 2, 1);
  table[50].assignment = Macro(kKeyTypeMacroRepeat, 4, 3);
  table[60].assignment = Macro(kKeyTypeMacro, 5);  // equal to the macro count
  table[61].assignment = Macro(kKeyTypeMacro, 7);
  // Past the keyboard's keys: neither written nor counted.
  table[130].assignment = Macro(kKeyTypeMacro, 1);

  EXPECT_EQ(MacroListOf(table, maps, 5), (std::vector<int>{4, 2}));
  const KeyTableWrite w = BuildKeyTableImage(d.keys, table, maps, 5);
  EXPECT_EQ(w.macros, (std::vector<int>{4, 2}));
  using B = std::array<std::uint8_t, 3>;
  EXPECT_EQ(At(w.image, d.HardwareOf(10)), (B{0x70, 0, 0}));
  EXPECT_EQ(At(w.image, d.HardwareOf(40)), (B{0x70, 1, 1}));
  EXPECT_EQ(At(w.image, d.HardwareOf(50)), (B{0x71, 0, 3}));
  EXPECT_EQ(At(w.image, d.HardwareOf(60)), (B{0x20, 0x00, 0x60}));  // its default
  EXPECT_EQ(At(w.image, d.HardwareOf(61)), (B{0x20, 0x00, 0x61}));
  // The page's own table keeps the indices it had.
  EXPECT_EQ(table[60].assignment.code1, 5);
}

TEST(KeyboardKeyTable, KeysNoLogicalKeyWritesKeepTheirReportedBytes) {
  Device d;
  d.keys[125 * 3] = 0x20;      // hardware key 125 = logical key 0 (Esc) ...
  d.keys[125 * 3 + 2] = 0x77;  // ... now reports a code no logical key has
  const KeyMaps maps = FirstRead(d.keys, d.leds, d.n);
  EXPECT_EQ(maps.hardware[0], kNone);
  auto table = DefaultTable();
  table[0].assignment.code2 = 0x05;  // Esc remapped, but it has no hardware key
  table[1].assignment.code2 = 0x04;  // F1 becomes A
  const KeyTableWrite w = BuildKeyTableImage(d.keys, table, maps, 0);
  EXPECT_EQ(At(w.image, 125), (std::array<std::uint8_t, 3>{0x20, 0x00, 0x77}));
  EXPECT_EQ(At(w.image, d.HardwareOf(1)), (std::array<std::uint8_t, 3>{0x20, 0x00, 0x04}));
  for (int i = d.n * 3; i < kTableBytes; ++i) ASSERT_EQ(w.image[i], 0) << i;
}

TEST(KeyboardKeyTable, AlternateLayerWritesMacroCodesAsTheyStand) {
  const Device d;
  const KeyMaps maps = FirstRead(d.keys, d.leds, d.n);
  auto table = DefaultTable();
  table[10].assignment = Macro(kKeyTypeMacro, 9);
  const TableImage base{};
  const TableImage image = BuildAltKeyTableImage(base, table, maps);
  EXPECT_EQ(At(image, d.HardwareOf(10)), (std::array<std::uint8_t, 3>{0x70, 9, 0}));
  EXPECT_EQ(At(image, d.HardwareOf(0)), (std::array<std::uint8_t, 3>{0x20, 0, 0x29}));
  EXPECT_TRUE(BuildAltKeyTableImage(base, {}, maps) == base);
}

namespace {

const std::vector<int> kCodes = {0,  1,  2,  3,  4,  5,  6,  40, 8,  9,  10, 11, 12, 13, 14, 15,
                                 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};

LightBlock RawBlock(std::uint8_t code, std::uint8_t brightness, std::uint8_t speedByte) {
  LightBlock b{};
  for (int i = 0; i < kLightBlockBytes; ++i) b[i] = static_cast<std::uint8_t>(0xA0 + i);
  b[kBlockEffect] = code;
  b[kBlockBrightness] = brightness;
  b[kBlockSpeed] = speedByte;
  b[kBlockCustomSlot] = 3;
  return b;
}

}  // namespace

TEST(KeyboardLightBlock, ReadingMapsCodesInvertsSpeedAndClamps) {
  struct Case {
    std::uint8_t code, brightness, speedByte, slotByte;
    std::uint8_t mode, wantBrightness, wantSpeed, wantSlot;
  };
  const std::uint8_t before = 9;
  const Case cases[] = {
      {5, 13, 0, 3, 5, 13, 4, 3},        // a listed code gives its position
      {40, 7, 4, 3, 7, 7, 0, 3},         // code 40 is listed at position 7
      {7, 7, 2, 3, 7, 7, 2, 3},          // a code not in the list is the number itself
      {0xFE, 4, 1, 3, before, 4, 3, 3},  // the program's effect keeps the mode
      {6, 200, 9, 99, 6, 13, 0, 15},     // brightness, speed and slot clamped
  };
  for (const Case& c : cases) {
    LightBlock raw = RawBlock(c.code, c.brightness, c.speedByte);
    raw[kBlockCustomSlot] = c.slotByte;
    const LightBlock kept = KeptBlock(raw, 2, kCodes);
    EXPECT_EQ(kept[kBlockSlot], 2);
    EXPECT_EQ(kept[kBlockZero], 0);
    LightInfo light{};
    light.mode = before;
    const LightBlockRead r = ApplyLightBlock(kept, light, {});
    EXPECT_EQ(r.light.mode, c.mode) << int(c.code);
    EXPECT_EQ(r.light.brightness, c.wantBrightness) << int(c.code);
    EXPECT_EQ(r.light.speed, c.wantSpeed) << int(c.code);
    EXPECT_EQ(r.light.customGroup, c.wantSlot) << int(c.code);
  }
}

TEST(KeyboardLightBlock, ReadingTakesColourFlagsAndOptions) {
  LightBlock raw = RawBlock(1, 13, 2);
  raw[kBlockDirection] = 1;
  raw[kBlockColorful] = 0;
  raw[kBlockRed] = 10;
  raw[kBlockGreen] = 20;
  raw[kBlockBlue] = 30;
  raw[kBlockZzcc] = 4;
  raw[kBlockWFlag] = 1;
  raw[kBlockKey6Flag] = 0;
  raw[kBlockWinFlag] = 1;
  raw[kBlockPollingRate] = 2;
  KeyboardSystemSettings options{20, 1, 1, 3, 0, 0};
  const LightBlockRead r = ApplyLightBlock(KeptBlock(raw, 0, kCodes), LightInfo{}, options);
  EXPECT_EQ(r.light.direction, 1);
  EXPECT_EQ(r.light.multiColor, 0);
  EXPECT_EQ(r.light.red, 10);
  EXPECT_EQ(r.light.green, 20);
  EXPECT_EQ(r.light.blue, 30);
  EXPECT_EQ(r.light.zzccLedMode, 4);
  EXPECT_EQ(r.options.wFlag, 1);
  EXPECT_EQ(r.options.key6Flag, 0);
  EXPECT_EQ(r.options.winFlag, 1);
  // Repeat, repeat delay and polling rate are not read back.
  EXPECT_EQ(r.options.repeat, 20);
  EXPECT_EQ(r.options.repeatDelay, 1);
  EXPECT_EQ(r.options.pollingRate, 3);
}

TEST(KeyboardLightBlock, WritingLaysTheProfileOverTheLastBlock) {
  const LightBlock last = RawBlock(1, 13, 2);
  LightInfo light{};
  light.mode = 7;
  light.brightness = 9;
  light.speed = 0;
  light.direction = 1;
  light.multiColor = 1;
  light.red = 1;
  light.green = 2;
  light.blue = 3;
  light.zzccLedMode = 5;
  light.customGroup = 2;
  const KeyboardSystemSettings options{20, 1, 1, 2, 1, 0};
  const LightBlock b = BuildLightBlock(last, light, options, 0, kCodes);
  const LightBlock want = [&] {
    LightBlock w = last;
    w[0] = 0;
    w[1] = 40;
    w[2] = 9;
    w[3] = 4;  // speed 0 goes out as 4
    w[4] = 1;
    w[5] = 1;
    w[6] = 1;
    w[7] = 2;
    w[8] = 3;
    w[16] = 0;
    w[18] = 5;
    w[19] = 1;  // W flag
    w[20] = 1;  // 6-key flag
    w[21] = 0;  // Win lock
    w[22] = 2;  // polling rate
    w[25] = 2;
    return w;
  }();
  EXPECT_EQ(b, want);  // bytes 9-15, 17, 23-24 and 26-33 go back as they came
  // Read back, speed 4 - 4 = 0 and code 40 = effect 7.
  const LightBlockRead r = ApplyLightBlock(KeptBlock(b, 0, kCodes), LightInfo{}, {});
  EXPECT_EQ(r.light.speed, 0);
  EXPECT_EQ(r.light.mode, 7);
}

TEST(KeyboardLightBlock, StreamedEffectsAndModesWithoutCode) {
  LightInfo light{};
  light.mode = 30;
  const LightBlock b = BuildLightBlock({}, light, {}, 0, kCodes);
  EXPECT_EQ(b[kBlockEffect], kProgramEffect);
  light.mode = 29;
  EXPECT_EQ((BuildLightBlock({}, light, {}, 0, kCodes))[kBlockEffect], kProgramEffect);
  // 0xFE read back keeps the page's effect 30.
  LightInfo page{};
  page.mode = 30;
  EXPECT_EQ(ApplyLightBlock(KeptBlock(b, 0, kCodes), page, {}).light.mode, 30);

  // A mode past the list (the keyboard's own code read back, or an empty or
  // short list) goes out as its number, with the options over it.
  KeyboardSystemSettings options{};
  options.winFlag = 1;
  options.wFlag = 1;
  options.key6Flag = 1;
  options.pollingRate = 2;
  for (const auto& [mode, codes] :
       std::vector<std::pair<int, std::vector<int>>>{{31, kCodes}, {0x77, kCodes}, {3, {}}, {0, {300}}, {1, {4, -1}}}) {
    light.mode = static_cast<std::uint8_t>(mode);
    const LightBlock out = BuildLightBlock({}, light, options, 0, codes);
    EXPECT_EQ(out[kBlockEffect], mode) << mode;
    EXPECT_EQ(out[kBlockWinFlag], 1) << mode;
    EXPECT_EQ(out[kBlockWFlag], 1) << mode;
    EXPECT_EQ(out[kBlockKey6Flag], 1) << mode;
    EXPECT_EQ(out[kBlockPollingRate], 2) << mode;
    // Read back, the code the list does not hold is that mode again.
    EXPECT_EQ(ApplyLightBlock(KeptBlock(out, 0, codes), LightInfo{}, {}).light.mode, mode) << mode;
  }
}

TEST(KeyboardLightBlock, PollingRateOutsideItsFourOptionsGoesOutAsTheFirst) {
  LightInfo light{};
  KeyboardSystemSettings options{};
  options.pollingRate = 9;
  EXPECT_EQ((BuildLightBlock({}, light, options, 0, kCodes))[kBlockPollingRate], 0);
  options.pollingRate = 3;
  EXPECT_EQ((BuildLightBlock({}, light, options, 0, kCodes))[kBlockPollingRate], 3);
}

// The link compares what a read says the keyboard holds with what the page
// then writes: a page that shows what it read writes nothing, whatever the
// read made of the bytes (codes mapped, the program's effect, clamped
// values); the polling rate, which no read gives the page, and a field the
// page shows otherwise, the slot included, are written.
TEST(KeyboardLightBlock, WhatAReadHoldsIsWhatThePageWritesWhenItShowsIt) {
  struct Case {
    const char* name;
    std::uint8_t code, brightness, slotByte;
  };
  const Case cases[] = {
      {"a listed code", 5, 9, 3},
      {"code 40 at position 7", 40, 9, 3},
      {"a code the list does not hold", 7, 9, 3},
      {"the program's effect", kProgramEffect, 9, 3},
      {"brightness and colour slot clamped", 6, 200, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LightBlock raw = RawBlock(c.code, c.brightness, 1);
    raw[kBlockCustomSlot] = c.slotByte;
    raw[kBlockPollingRate] = 2;
    const LightBlock kept = KeptBlock(raw, 2, kCodes);
    LightInfo before{};
    before.mode = 30;
    // The page's rate stays 3 over the read; the keyboard holds 2.
    KeyboardSystemSettings options{};
    options.pollingRate = 3;
    const LightBlockRead shown = ApplyLightBlock(kept, before, options);
    const std::vector<std::uint8_t> held = HeldContent(kept, shown.light, shown.options, kCodes);
    KeyboardSystemSettings same = shown.options;
    same.pollingRate = 2;
    auto written = [&](const LightInfo& light, const KeyboardSystemSettings& o, std::uint8_t slot) {
      return WrittenContent(slot, BuildLightBlock(kept, light, o, raw[kBlockSlot], kCodes));
    };
    EXPECT_EQ(held, written(shown.light, same, 2));
    EXPECT_NE(held, written(shown.light, same, 0)) << "another slot";
    EXPECT_NE(held, written(shown.light, shown.options, 2)) << "the polling rate";
    LightInfo brighter = shown.light;
    brighter.brightness = static_cast<std::uint8_t>(shown.light.brightness - 1);
    EXPECT_NE(held, written(brighter, same, 2)) << "the brightness";
    KeyboardSystemSettings winLock = same;
    winLock.winFlag = winLock.winFlag ? 0 : 1;
    EXPECT_NE(held, written(shown.light, winLock, 2)) << "the Win lock";
  }
}

TEST(KeyboardSlotReport, OnlyTheTwoSlotReportsChangeTheSlot) {
  struct Case {
    std::uint16_t value;
    bool taken;
    std::uint8_t slot, nibble;
  };
  const Case cases[] = {
      {0x1132, true, 2, 3},     {0x1005, true, 5, 0x77},  {0x10F7, true, 7, 0x77},  {0x11F0, true, 0, 0x0F},
      {0x1203, false, 9, 0x77}, {0x0523, false, 9, 0x77}, {0x0401, false, 9, 0x77},
  };
  for (const Case& c : cases) {
    std::uint8_t slot = 9;
    LightBlock last{};
    last[kBlockReportNibble] = 0x77;
    EXPECT_EQ(ApplySlotReport(c.value, slot, last), c.taken) << std::hex << c.value;
    EXPECT_EQ(slot, c.slot) << std::hex << c.value;
    EXPECT_EQ(last[kBlockReportNibble], c.nibble) << std::hex << c.value;
  }
}

TEST(KeyboardCustomColors, BlockPutsEachKeyAtItsLed) {
  KeyMaps maps;
  maps.led[0] = 5;
  maps.led[1] = kNone;  // a key without an LED is neither written nor read
  maps.led[2] = 169;
  maps.led[3] = 170;  // past the block
  std::vector<CustomKeyColor> colors = {{200, 100, 50, 128}, {9, 9, 9, 255}, {1, 2, 3, 255}, {7, 7, 7, 255}};
  const TableImage plain = ColorBlockOf(colors, maps, false);
  const TableImage scaled = ColorBlockOf(colors, maps, true);
  EXPECT_EQ((std::array<std::uint8_t, 3>{plain[15], plain[16], plain[17]}),
            (std::array<std::uint8_t, 3>{200, 100, 50}));
  EXPECT_EQ((std::array<std::uint8_t, 3>{scaled[15], scaled[16], scaled[17]}),
            (std::array<std::uint8_t, 3>{100, 50, 25}));
  EXPECT_EQ(plain[507], 1);
  EXPECT_EQ(plain[509], 3);
  int set = 0;
  for (std::uint8_t b : plain) set += b != 0;
  EXPECT_EQ(set, 6);

  TableImage block{};
  block[15] = 11;
  block[507] = 22;
  std::vector<CustomKeyColor> read = colors;
  ColorsFromBlock(block, maps, read);
  EXPECT_EQ(read[0].red, 11);
  EXPECT_EQ(read[0].green, 0);
  EXPECT_EQ(read[0].alpha, 128);
  EXPECT_EQ(read[1].red, 9);  // kept
  EXPECT_EQ(read[2].red, 22);
  EXPECT_EQ(read[3].red, 7);  // kept
}

// Keys set up elsewhere to a code no key has: the one between known keys
// keeps its LED by the order of the keys, so its colour goes there, though no
// key table write reaches it; two side by side leave their LEDs in doubt.
TEST(KeyboardKeyMaps, AKeySetUpElsewhereKeepsItsLedWhereTheOrderOfTheKeysTellsIt) {
  struct Case {
    const char* name;
    std::vector<int> changed;
    bool ledKnown;
  };
  const Case cases[] = {{"one key", {65}, true}, {"two keys side by side", {64, 65}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    for (int k : c.changed) d.keys[d.HardwareOf(k) * 3] = kKeyTypeMedia;
    const KeyMaps maps = FirstRead(d.keys, d.leds, d.n);
    const std::uint8_t led = static_cast<std::uint8_t>(200 - d.HardwareOf(65));
    EXPECT_EQ(maps.hardware[65], kNone);
    EXPECT_EQ(maps.led[65], c.ledKnown ? led : kNone);
    std::vector<CustomKeyColor> colors(kLogicalKeys, CustomKeyColor{0, 0, 0, 255});
    colors[65] = {0x12, 0xC0, 0x34, 255};
    const TableImage block = ColorBlockOf(colors, maps, false);
    EXPECT_EQ(At(block, led),
              (c.ledKnown ? std::array<std::uint8_t, 3>{0x12, 0xC0, 0x34} : std::array<std::uint8_t, 3>{0, 0, 0}));
  }
}

TEST(KeyboardCustomColors, SlotsPastSixteenBitAddressesAreRefused) {
  EXPECT_TRUE(ColorSlotFits(0, 126));
  EXPECT_TRUE(ColorSlotFits(2, 126));
  EXPECT_TRUE(ColorSlotFits(127, 126));
  EXPECT_FALSE(ColorSlotFits(128, 1));
  EXPECT_FALSE(ColorSlotFits(255, 126));
  EXPECT_FALSE(ColorSlotFits(-1, 126));
}

// The keyboard read again after the page wrote its keys: logical key 5 now
// carries logical key 22's code and key 40 a media code, so the default codes
// alone would lose both and give key 22 key 5's hardware key. The layout the
// first read learnt keeps every key where it is, whatever it holds now.
TEST(KeyboardKeyMaps, AKeyboardReadAgainKeepsTheHardwareKeysOfTheKeysThePageChanged) {
  const Device d;
  const keylayout::Identity id = IdentityOf(d.leds, d.n);
  const keylayout::KeyLayout layout = keylayout::Learn(nullptr, id, d.keys.data(), ExpectedOf(DefaultTable(), 0));
  const KeyMaps before = MapsOf(layout, d.keys);
  auto table = DefaultTable();
  table[5].assignment = DefaultTable()[22].assignment;
  table[40].assignment = Macro(kKeyTypeMedia, 0xE9);
  const TableImage written = BuildKeyTableImage(d.keys, table, before, 0).image;
  ASSERT_EQ(FirstRead(written, d.leds, d.n).hardware[40], kNone);

  // The write cut after the chunk that holds logical key 5 (hardware 120).
  TableImage partly = d.keys;
  std::copy_n(written.begin(), 3 * (d.HardwareOf(5) + 1), partly.begin());
  // Hardware key of logical key 3 changed by someone else: still key 3's.
  TableImage foreign = written;
  foreign[d.HardwareOf(3) * 3 + 2] = 0x77;
  struct Case {
    const char* name;
    TableImage read;
  };
  const Case cases[] = {
      {"the whole image read back", written},
      {"an image cut part of the way", partly},
      {"a key the page did not write", foreign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyMaps maps = MapsOf(keylayout::Learn(&layout, id, c.read.data(), ExpectedOf(table, 0)), c.read);
    for (int k : {3, 5, 22, 40, 0, 125, 104}) {
      EXPECT_EQ(maps.hardware[k], before.hardware[k]) << k;
      EXPECT_EQ(maps.led[k], before.led[k]) << k;
    }
  }
  // Another keyboard (its LEDs differ) is learnt afresh: its changed keys are not known.
  TableImage otherLeds = d.leds;
  otherLeds[0] = 1;
  const keylayout::KeyLayout other =
      keylayout::Learn(&layout, IdentityOf(otherLeds, d.n), written.data(), ExpectedOf(DefaultTable(), 0));
  EXPECT_EQ(MapsOf(other, written).hardware[40], kNone);
}
