// The mouse's byte layouts, table by table.
#include "devices/mouse/MouseBlocks.h"

#include <gtest/gtest.h>

#include "devices/mouse/MouseTables.h"

namespace {

using namespace mouse;

const std::vector<int> kCodes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// A complete block source whose values make a misplaced byte show. The two bytes of 0x0405, of the
// screen sizes and of the DPI values differ, so swapped byte order fails a check. The effect codes
// start at 10 so that a code cannot be mistaken for the mode that chose it: mode 3 is sent as 13.
ProfileBlockSource Source() {
  ProfileBlockSource s;
  s.light.mode = 3;
  s.light.brightness = 4;
  s.light.speed = 1;
  s.light.direction = 1;
  s.light.multiColor = 1;
  s.light.red = 0x11;
  s.light.green = 0x22;
  s.light.blue = 0x33;
  s.effectCodes = {10, 11, 12, 13};
  s.reportRate = 0x0102;
  s.activeStage = 2;
  // Five stages fill the block's stage area. DPI X runs from 300 to 304, past one byte, so the
  // high byte is checked as well.
  for (int i = 0; i < 5; ++i) s.stages.push_back({1, 0, static_cast<std::uint16_t>(300 + i), 0x0405, 7, 8, 9});
  s.byte0 = 0;
  s.flag = 1;
  s.width = 1920;
  s.height = 1080;
  return s;
}

// Pins the fixed positions: light in bytes 1 to 8, polling rate at 11, active stage at 12, five
// stages of nine bytes from 14, then the flag, the screen size and the correction. Two-byte values
// go low byte first.
TEST(MouseProfileBlock, Layout) {
  ProfileBlock b{};
  ASSERT_TRUE(BuildProfileBlock(Source(), b));
  const std::vector<std::uint8_t> head(b.begin(), b.begin() + 14);
  // Byte 3 is the speed counted down from 4, so speed 1 gives 3. Only the low byte of the report
  // rate is sent: 0x0102 leaves 0x02 in byte 11, and its neighbour at 10 stays 0.
  EXPECT_EQ(head, (std::vector<std::uint8_t>{0, 13, 4, 3, 1, 1, 0x11, 0x22, 0x33, 0, 0, 0x02, 2, 0}));
  // Stage 1: enabled, xy, DPI X 301, DPI Y 0x0405, colour.
  const std::vector<std::uint8_t> stage1(b.begin() + 23, b.begin() + 32);
  EXPECT_EQ(stage1, (std::vector<std::uint8_t>{1, 0, 45, 1, 5, 4, 7, 8, 9}));
  // The stages end at 14 + 5 * 9 = 59, where the flag sits. The width 1920 is 0x0780 and the
  // height 1080 is 0x0438, each low byte first.
  EXPECT_EQ(b[59], 1);
  EXPECT_EQ(b[60], 0x80);
  EXPECT_EQ(b[61], 0x07);
  EXPECT_EQ(b[62], 0x38);
  EXPECT_EQ(b[63], 0x04);
  // Bytes 64 and 65 carry a selected correction's minimum and threshold. This source has no
  // corrections, so they are 0 like the rest of the tail.
  for (int i = 64; i < 71; ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST(MouseProfileBlock, Fields) {
  // One change to the common source and the single byte it must show up in. The lambdas capture
  // nothing, which is what lets them convert to the plain function pointer.
  struct Case {
    const char* name;
    void (*change)(ProfileBlockSource&);
    int byte;
    int want;
  };
  const Case cases[] = {
      {"mode 12 sends mode 0's code", [](ProfileBlockSource& s) { s.light.mode = 12; }, 1, 10},
      {"mode 200 sends mode 0's code", [](ProfileBlockSource& s) { s.light.mode = 200; }, 1, 10},
      {"the mouse's own code goes back while the page shows it",
       [](ProfileBlockSource& s) {
         // Mode 200 alone would fall back to code 10. It goes out as 200 only because
         // mouseOnlyCode holds that same number.
         s.light.mode = 200;
         s.mouseOnlyCode = 200;
       },
       1, 200},
      {"the mouse's own code is not another light's",
       [](ProfileBlockSource& s) {
         // Mode 2 has a code of its own, the third in the list, so 12 is sent and mouseOnlyCode is
         // ignored.
         s.light.mode = 2;
         s.mouseOnlyCode = 200;
       },
       1, 12},
      {"speed 0 is sent as 4", [](ProfileBlockSource& s) { s.light.speed = 0; }, 3, 4},
      {"speed 4 is sent as 0", [](ProfileBlockSource& s) { s.light.speed = 4; }, 3, 0},
      {"speed past 4 is sent as 0", [](ProfileBlockSource& s) { s.light.speed = 9; }, 3, 0},
      {"byte 0 from the caller", [](ProfileBlockSource& s) { s.byte0 = 3; }, 0, 3},
      {"no correction selected",
       [](ProfileBlockSource& s) {
         // The third value of a correction is its selected mark, and here neither entry has it.
         s.corrections = {{4, 2, 0, {}}, {8, 4, 0, {}}};
       },
       64, 0},
      {"first selected correction: minimum",
       [](ProfileBlockSource& s) {
         // Two entries are selected and the earlier one wins: {8, 4, 1} puts its second value, 4,
         // in byte 64 and its first, 8, in byte 65. The entry with 9 and 5 is not used.
         s.corrections = {{4, 2, 0, {}}, {8, 4, 1, {}}, {9, 5, 1, {}}};
       },
       64, 4},
      {"first selected correction: threshold",
       [](ProfileBlockSource& s) {
         s.corrections = {{4, 2, 0, {}}, {8, 4, 1, {}}, {9, 5, 1, {}}};
       },
       65, 8},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh source, so one case's change cannot reach the next.
    ProfileBlockSource s = Source();
    c.change(s);
    ProfileBlock b{};
    ASSERT_TRUE(BuildProfileBlock(s, b)) << c.name;
    EXPECT_EQ(b[c.byte], c.want) << c.name;
  }
}

// A list shorter or longer than five stages must not move anything else in the block: missing
// stages leave zeros, extra ones are dropped.
TEST(MouseProfileBlock, StagesBeyondTheListStayZero) {
  ProfileBlockSource s = Source();
  s.stages.resize(2);
  ProfileBlock b{};
  ASSERT_TRUE(BuildProfileBlock(s, b));
  EXPECT_EQ(b[14], 1);
  EXPECT_EQ(b[23], 1);
  // Stages 2 to 4 would occupy bytes 32 to 58.
  for (int i = 32; i <= 58; ++i) EXPECT_EQ(b[i], 0) << i;
  // Stages past five are not sent.
  s.stages.resize(8, DpiStage{9, 9, 9, 9, 9, 9, 9});
  ASSERT_TRUE(BuildProfileBlock(s, b));
  // A sixth stage would start at byte 59 and put its 9 there; the 1 shows that the flag is still
  // in place.
  EXPECT_EQ(b[59], 1);
}

// A mode within the page's own lights but without a code is refused rather than sent as another
// light. Mode 7 fails with four codes, while 12 falls back to the first code, so it fails only
// once the list is empty.
TEST(MouseProfileBlock, ModeWithoutCodeSendsNothing) {
  ProfileBlockSource s = Source();
  s.light.mode = 7;  // four codes only
  ProfileBlock b{};
  // The filler shows that a refused build leaves the caller's block as it was.
  b.fill(0xEE);
  EXPECT_FALSE(BuildProfileBlock(s, b));
  EXPECT_EQ(b[0], 0xEE);
  s.effectCodes.clear();
  s.light.mode = 12;
  EXPECT_FALSE(BuildProfileBlock(s, b));
}

// The reverse of building: the code is looked up in the list to find the mode, and the speed is
// turned back with 4 minus the byte. Modes such as 14 are sent with mode 0's code, so on that code
// alone the block cannot tell them apart, and the current mode decides.
TEST(MouseProfileBlock, ReadBackLight) {
  struct Case {
    const char* name;
    std::uint8_t code, brightness, invertedSpeed;
    int currentMode;
    int wantMode, wantBrightness, wantSpeed;
  };
  // Code 21 stands at modes 1 and 3 so that the lookup has a duplicate to resolve; the lower mode
  // is taken.
  const std::vector<int> codes = {20, 21, 22, 21};
  const Case cases[] = {
      {"code to its first mode", 21, 4, 3, 0, 1, 4, 1},
      {"unknown code stays", 99, 4, 3, 0, 99, 4, 1},
      {"saved light kept on mode 0's code", 20, 4, 3, 14, 14, 4, 1},
      {"saved light left on another code", 22, 4, 3, 14, 2, 4, 1},
      {"speed byte past 4 clamped", 20, 4, 9, 0, 0, 4, 0},
      {"brightness past 13 clamped", 20, 200, 0, 0, 0, 13, 4},
  };
  for (const Case& c : cases) {
    ProfileBlock b{};
    b[0] = 2;
    b[1] = c.code;
    b[2] = c.brightness;
    // The byte is limited to 4 before it is inverted: 9 becomes 4 and gives speed 0, where a plain
    // 4 - 9 would be negative.
    b[3] = c.invertedSpeed;
    b[4] = 1;  // direction, never taken
    b[5] = 1;
    b[6] = 5;
    b[7] = 6;
    b[8] = 7;
    const DeviceLight d = ReadBlockLight(b, codes, c.currentMode);
    EXPECT_EQ(d.effect, c.wantMode) << c.name;
    EXPECT_EQ(d.brightness, c.wantBrightness) << c.name;
    EXPECT_EQ(d.speed, c.wantSpeed) << c.name;
    EXPECT_EQ(d.profile, 2);
    EXPECT_EQ(d.colourful, 1);
    EXPECT_EQ(d.blue, 7);
  }
}

// Which bytes of a block tell the mouse from the page: the values a write
// of the block sets (the effect code, the host's flag and screen size
// included), not the active profile number nor the spare bytes.
TEST(MouseProfileBlock, WhatAWriteOfTheBlockSets) {
  ProfileBlock page{};
  ASSERT_TRUE(BuildProfileBlock(Source(), page));
  // Left out are bytes 0, 9, 10, 13 and everything from 66 on. The correction bytes 64 and 65
  // count although they are 0 in this block.
  auto counts = [](std::size_t i) { return (i >= 1 && i <= 8) || i == 11 || i == 12 || (i >= 14 && i <= 65); };
  for (std::size_t i = 0; i < kProfileBlockSize; ++i) {
    ProfileBlock held = page;
    // Flipping one bit changes the byte whatever it held, and since the rest of the copy is equal,
    // any difference comes from byte i alone.
    held[i] ^= 0x40;
    EXPECT_EQ(WrittenContent(held) != WrittenContent(page), counts(i)) << "byte " << i;
  }
}

// Builds a pattern document whose events can be told apart by number: even ones press, odd ones
// release, and the type is 5 at every third event from 0, otherwise 4. Event 1 is a release of
// type 4 with delay 301.
Json::Value Pattern(int events) {
  Json::Value doc(Json::objectValue);
  // The array is stored even for zero events, and the reference makes the appends below fill the
  // document itself.
  Json::Value& list = doc["Events"] = Json::Value(Json::arrayValue);
  for (int i = 0; i < events; ++i) {
    Json::Value e;
    e["Action"] = i % 2 ? "up" : "down";
    e["Button"] = i % 256;
    e["Delay"] = 300 + i;
    e["Type"] = i % 3 ? 4 : 5;
    list.append(e);
  }
  return doc;
}

std::vector<MacroStep> Pattern181() { return ReadShootPattern(Pattern(181)); }

// The image is a 16-byte header, four 16-bit offsets, then each pattern as a 4-byte count field
// and 4 bytes a step. With 180, 0, 6 and 12 steps the patterns start at 24, 24 + 4 + 720 = 748,
// 752 and 780, and the image ends at 780 + 4 + 48 = 832.
TEST(MouseShootImage, SizesAndOffsets) {
  const ShootPatterns p = {ReadShootPattern(Pattern(180)), ReadShootPattern(Pattern(0)), ReadShootPattern(Pattern(6)),
                           ReadShootPattern(Pattern(12))};
  // The empty second pattern still takes its offset and its count field, so the ones after it keep
  // their index.
  const std::vector<std::uint8_t> image = BuildShootImage(p);
  ASSERT_EQ(image.size(), 832u);
  auto le = [&](std::size_t at) { return image[at] | image[at + 1] << 8; };
  EXPECT_EQ(le(0), 0x55AA);
  EXPECT_EQ(le(2), 832);
  EXPECT_EQ(le(4), 4);
  for (int i = 6; i < 16; ++i) EXPECT_EQ(image[i], 0);
  EXPECT_EQ(le(16), 24);
  EXPECT_EQ(le(18), 748);
  EXPECT_EQ(le(20), 752);
  EXPECT_EQ(le(22), 780);
  EXPECT_EQ(le(24), 180);
  EXPECT_EQ(le(748), 0);
  EXPECT_EQ(le(752), 6);
  EXPECT_EQ(le(780), 12);
  // Event 1 of pattern 0: delay 301, "up" type 5 (no press bit), button 1.
  EXPECT_EQ((std::vector<std::uint8_t>(image.begin() + 32, image.begin() + 36)),
            (std::vector<std::uint8_t>{45, 1, 4, 1}));
  // Event 0 of pattern 3: a press of type 5.
  EXPECT_EQ(image[786], 0x85);
}

// Patterns of any length go whole; only one past the image's 16-bit size
// field gives no image at all, never a cut one.
TEST(MouseShootImage, PatternsGoWholeOrNotAtAll) {
  EXPECT_EQ(ReadShootPattern(Pattern(5000)).size(), 5000u);
  // The 40 fixed bytes are the header, the offsets and four count fields. That leaves room for
  // 16373 steps, an image of 65532 bytes; one step more makes 65536, which no longer fits the size
  // field.
  const std::size_t most = (0xFFFF - 40) / 4;
  const std::vector<std::uint8_t> full = BuildShootImage({std::vector<MacroStep>(most - 181), Pattern181(), {}, {}});
  ASSERT_EQ(full.size(), 40u + 4 * most);
  EXPECT_EQ(full[2] | full[3] << 8, static_cast<int>(40 + 4 * most));
  EXPECT_EQ(full[24] | full[25] << 8, static_cast<int>(most - 181));
  const std::size_t second = 24 + 4 + 4 * (most - 181);
  EXPECT_EQ(full[second] | full[second + 1] << 8, 181);
  EXPECT_TRUE(BuildShootImage({std::vector<MacroStep>(most + 1), {}, {}, {}}).empty());
  // 20000 steps need 80040 bytes, which cut to 16 bits would look like a valid size of 14504. The
  // limit must therefore be checked on the full size.
  EXPECT_TRUE(BuildShootImage({std::vector<MacroStep>(20000), {}, {}, {}}).empty());
}

// An element that is not an event object becomes an all-zero step instead of being skipped, so the
// steps after it keep their positions.
TEST(MouseShootImage, EveryElementIsPackedInOrder) {
  Json::Value mixed = Pattern(3);
  mixed["Events"].append(Json::Value());  // the editor's empty step
  mixed["Events"].append(Json::Value("text"));
  mixed["Events"].append(Pattern(1)["Events"][0]);
  const std::vector<MacroStep> steps = ReadShootPattern(mixed);
  ASSERT_EQ(steps.size(), 6u);
  for (std::size_t i : {3u, 4u}) {
    EXPECT_EQ(steps[i].delayLow | steps[i].delayHigh | steps[i].type | steps[i].button, 0) << i;
  }
  // The last real event still lands at index 5: type 5 with the press bit 0x80.
  EXPECT_EQ(steps[5].type, 0x85);
  EXPECT_EQ(steps[5].delayLow, 300 & 0xFF);
  const Json::Value notArray = Json::Value(Json::objectValue);
  Json::Value eventsText(Json::objectValue);
  eventsText["Events"] = "x";
  // A document that is not an object, or whose "Events" is missing or no array, reads as an empty
  // pattern.
  EXPECT_TRUE(ReadShootPattern(Json::Value()).empty());
  EXPECT_TRUE(ReadShootPattern(Json::Value(Json::arrayValue)).empty());
  EXPECT_TRUE(ReadShootPattern(notArray).empty());
  EXPECT_TRUE(ReadShootPattern(eventsText).empty());
}

// A factory key table with the eleven keys in logical order at hardware 0..10.
std::vector<std::uint8_t> FactoryConfig(int hardwareKeys) {
  std::vector<std::uint8_t> c(512, 0);
  // Three bytes a key, stopping at the smaller of the two counts. Entries beyond it stay zero.
  for (int k = 0; k < kKeyCount && k < hardwareKeys; ++k) {
    c[3 * k] = MouseDefaultKeyCodeTable[k].type;
    c[3 * k + 1] = MouseDefaultKeyCodeTable[k].code1;
    c[3 * k + 2] = MouseDefaultKeyCodeTable[k].code2;
  }
  return c;
}

// Assignment and default are the same for each key, so a test changes only the keys it is about.
std::vector<KeyAssignPair> DefaultKeys() {
  std::vector<KeyAssignPair> keys;
  for (const KeyAssignment& k : MouseDefaultKeyCodeTable) keys.push_back({k, k});
  return keys;
}

// The key map of a mouse read for the first time, the profile at its defaults.
std::map<int, int> FirstRead(const std::uint8_t* config, int hardwareKeys) {
  return KeyMapOf(keylayout::Learn(nullptr, {hardwareKeys, {}}, config, ExpectedOf(DefaultKeys(), 0)), config);
}

// A code two hardware keys hold cannot tell which is the key's: it has none.
TEST(MouseKeyMap, EachKeyFindsTheOneHardwareKeyWithItsCodeElseNone) {
  // Scatters the codes over the table: key 1's code stands at hardware 0 and 5, key 4's at 9,
  // outside the 8 keys read, and key 2's nowhere.
  std::vector<std::uint8_t> c(512, 0);
  auto put = [&](int h, const KeyAssignment& k) {
    c[3 * h] = k.type;
    c[3 * h + 1] = k.code1;
    c[3 * h + 2] = k.code2;
  };
  put(0, MouseDefaultKeyCodeTable[1]);
  put(3, MouseDefaultKeyCodeTable[0]);
  put(5, MouseDefaultKeyCodeTable[1]);
  put(7, MouseDefaultKeyCodeTable[10]);
  put(9, MouseDefaultKeyCodeTable[4]);  // past the hardware count below
  const std::map<int, int> map = FirstRead(c.data(), 8);
  // Keys without a match are in the map too, with kNoHardwareKey, so at() works for each logical
  // key.
  ASSERT_EQ(map.size(), static_cast<std::size_t>(kKeyCount));
  EXPECT_EQ(map.at(0), 3);
  EXPECT_EQ(map.at(1), kNoHardwareKey);
  EXPECT_EQ(map.at(10), 7);
  EXPECT_EQ(map.at(4), kNoHardwareKey);
  EXPECT_EQ(map.at(2), kNoHardwareKey);
}

// A macro key's table entry holds the macro's place in the list of macros in use, not its number
// in the profile. Macro 4 is met first and becomes 0, macro 2 becomes 1, and the second use of
// macro 4 shares 0.
TEST(MouseKeyTable, MacroKeysAreRenumberedInOrderOfFirstUse) {
  const std::vector<std::uint8_t> config = FactoryConfig(11);
  const std::map<int, int> map = FirstRead(config.data(), 11);
  std::vector<KeyAssignPair> keys = DefaultKeys();
  keys[3].assignment = {0, kKeyTypeMacro, 4, 1, 0};
  keys[4].assignment = {0, kKeyTypeMacroRepeat, 2, 3, 0};
  keys[6].assignment = {0, kKeyTypeMacro, 4, 2, 0};
  keys[7].assignment = {0, kKeyTypeMacro, 5, 0, 0};  // five macros: index 5 is not there
  keys[8].assignment = {0, kKeyTypeKeyboard, 0x01, 0x04, 0};

  // Macro 5 is outside the five that exist, so key 7 adds nothing to the list.
  EXPECT_EQ(MacroListOf(map, keys, 5), (std::vector<int>{4, 2}));
  const std::vector<std::uint8_t> t = BuildKeyTable(config.data(), 11, map, keys, 5);
  ASSERT_EQ(t.size(), 33u);
  auto key = [&](int h) { return std::vector<int>{t[3 * h], t[3 * h + 1], t[3 * h + 2]}; };
  EXPECT_EQ(key(3), (std::vector<int>{0x70, 0, 1}));
  EXPECT_EQ(key(4), (std::vector<int>{0x71, 1, 3}));
  EXPECT_EQ(key(6), (std::vector<int>{0x70, 0, 2}));
  EXPECT_EQ(key(7), (std::vector<int>{0x13, 0x03, 0x00}));
  EXPECT_EQ(key(8), (std::vector<int>{0x20, 0x01, 0x04}));
  EXPECT_EQ(key(0), (std::vector<int>{0x10, 0x01, 0x00}));
}

TEST(MouseKeyTable, UnmappedKeysKeepWhatTheMouseReported) {
  std::vector<std::uint8_t> config = FactoryConfig(11);
  // Hardware key 2 holds an unknown code, so the middle key has no hardware key.
  config[6] = 0x55;
  // Together with the byte before, this replaces hardware key 2's entry, which starts at 3 * 2 =
  // 6.
  config[7] = 0x66;
  config[8] = 0x77;
  const std::map<int, int> map = FirstRead(config.data(), 12);
  std::vector<KeyAssignPair> keys = DefaultKeys();
  keys[2].assignment = {0, kKeyTypeMacro, 0, 0, 0};
  // Key 2 has no hardware key to write to, so its macro must not take a place in the list either.
  EXPECT_TRUE(MacroListOf(map, keys, 3).empty());
  const std::vector<std::uint8_t> t = BuildKeyTable(config.data(), 12, map, keys, 3);
  // The table covers all 12 hardware keys the mouse counts, one more than the logical keys.
  ASSERT_EQ(t.size(), 36u);
  EXPECT_EQ(t[6], 0x55);
  EXPECT_EQ(t[8], 0x77);
  // A key list shorter than the map writes what it has.
  keys.resize(4);
  // Map entries for keys 4 to 10 now have no assignment behind them; the table must keep its full
  // size without reading past the list.
  EXPECT_EQ(BuildKeyTable(config.data(), 12, map, keys, 3).size(), 36u);
}

// For kSensor3325 the spacing widens above value 48: 100 + 48 * 100 = 4900, then 200 for each
// further value, so 49 is 5100 and 153 is 25900. Another sensor stays at 100 throughout.
TEST(MouseDpi, Conversions) {
  const DpiParams s3325{kSensor3325, 100, 153, 100};
  const DpiParams other{0x1234, 100, 153, 100};
  // With a step of 0 only the 200 above value 48 is left, so value 49 shows 300. Typing a number
  // must give 0 here rather than divide by the step.
  const DpiParams zeroStep{kSensor3325, 0, 153, 100};
  struct Shown {
    const DpiParams* p;
    int value, dpi;
  };
  for (const Shown& c : {Shown{&s3325, 48, 4900}, Shown{&s3325, 49, 5100}, Shown{&s3325, 50, 5300},
                         Shown{&s3325, 0, 100}, Shown{&other, 49, 5000}, Shown{&zeroStep, 49, 300}})
    EXPECT_EQ(DpiOfValue(*c.p, c.value), c.dpi) << c.value;

  struct Typed {
    const DpiParams* p;
    const wchar_t* text;
    int value;
  };
  // Typed numbers round down to the last value reached: 5000 lies between 4900 and 5100 and gives
  // 48. Leading digits count, so "800dpi" is 800; text without any gives 0, and results stay
  // within 0 and the step count of 153.
  const Typed typed[] = {
      {&s3325, L"4950", 48},   {&s3325, L"4900", 48},
      {&s3325, L"5000", 48},   {&s3325, L"5100", 49},
      {&s3325, L"5299", 49},   {&s3325, L"5300", 50},
      {&s3325, L"", 0},        {&s3325, L"abc", 0},
      {&s3325, L"-50", 0},     {&s3325, L"99999999999999", 153},
      {&s3325, L"25900", 153}, {&other, L"5000", 49},
      {&other, L"4950", 48},   {&other, L"800dpi", 7},
      {&zeroStep, L"5000", 0},
  };
  for (const Typed& c : typed) EXPECT_EQ(ValueOfTypedDpi(*c.p, c.text), c.value) << std::wstring(c.text).size();
  // Every shown value reads back as itself.
  for (const DpiParams* p : {&s3325, &other})
    for (int v = 0; v <= 153; ++v) EXPECT_EQ(ValueOfTypedDpi(*p, std::to_wstring(DpiOfValue(*p, v))), v) << v;
}

}  // namespace
