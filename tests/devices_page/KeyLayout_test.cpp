// The key layout: what one read of a device's key table teaches, given what
// was kept of the same device and what this program wrote there; where the
// keys without a key of their own go; and the file the layouts are kept in.
#include "devices/page/KeyLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace keylayout;

namespace {

// In a layout this marks a key whose hardware key is not known, and in an LED list a light that
// cannot be placed.
constexpr std::uint8_t U = kUnknown;

// Four keys of their own (left, right, middle, DPI) and two keyless rows
// that share the empty code.
const Code kLeft{0x10, 0x01, 0x00}, kRight{0x10, 0x02, 0x00}, kMiddle{0x10, 0x04, 0x00}, kDpi{0x13, 0x01, 0x00};
// kMedia and kOther are in no factory row, so a hardware key holding one of them does not tell by
// itself which key it is.
const Code kEmpty{0x20, 0x00, 0x00}, kMedia{0x30, 0xE9, 0x00}, kOther{0x55, 0x66, 0x77};
// The index here is the key's row. A layout's hardware list has the same index and gives the
// position in the device's table, so the two orders must not be mixed up.
const std::vector<Code> kFactory = {kLeft, kRight, kMiddle, kDpi, kEmpty, kEmpty};
const Identity kSix{6, {}};

// Builds the device's table as it is read: three bytes for each hardware key, in hardware order.
std::vector<std::uint8_t> Bytes(const std::vector<Code>& keys) {
  std::vector<std::uint8_t> out;
  for (const Code& c : keys) out.insert(out.end(), {c.type, c.code1, c.code2});
  return out;
}

Json::Value Parse(const std::string& text) {
  Json::Value v;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &v, &errors)) << text;
  return v;
}

// The key count and the LEDs form the identity that tells devices apart; the hardware list is what
// was learned about that device.
KeyLayout Make(int keys, std::vector<std::uint8_t> leds, std::vector<std::uint8_t> hardware) {
  KeyLayout l;
  l.identity.keys = keys;
  l.identity.leds = std::move(leds);
  l.hardware = std::move(hardware);
  return l;
}

// What this program wrote for each key; the factory codes are kFactory.
Expected Written(std::vector<Code> written) { return {kFactory, std::move(written)}; }

}  // namespace

// A row is found by looking for the code it is expected to hold, either the factory one or the one
// this program wrote. A result is kept only where the read leaves no doubt; otherwise the row
// stays unknown, since a wrong place would send a later assignment to the wrong key.
TEST(KeyLayout, EachReadTeachesOnlyWhatItCanTell) {
  // The two expectations matter where a code has two holders. With left on hardware keys 0 and 1,
  // rightIsLeft explains both and table order gives rows 0 and 1 their places; asNew explains only
  // one, so both rows stay unknown.
  const Expected asNew = Written(kFactory);
  const Expected rightIsLeft = Written({kLeft, kLeft, kMiddle, kDpi, kEmpty, kEmpty});
  struct Case {
    const char* name;
    std::optional<KeyLayout> kept;
    std::vector<Code> device;
    Expected expected;
    std::vector<std::uint8_t> hardware;
  };
  // Two cases traced. Table {DPI, middle, right, left} has left at position 3, so row 0 gets 3 and
  // the whole list is {3, 2, 1, 0}. Table {left, right, middle, left} has two holders of left, but
  // right is at 1 and left comes before it in the factory order, so row 0 gets 0; the DPI row
  // finds its code nowhere and stays unknown.
  const Case cases[] = {
      {"a device as it comes", {}, {kLeft, kRight, kMiddle, kDpi, kEmpty, kEmpty}, asNew, {0, 1, 2, 3, U, U}},
      {"its keys in another order", {}, {kDpi, kMiddle, kRight, kLeft, kEmpty, kEmpty}, asNew, {3, 2, 1, 0, U, U}},
      {"a key this program gave another key's code: the two holders in table order",
       {},
       {kLeft, kLeft, kMiddle, kDpi, kEmpty, kEmpty},
       rightIsLeft,
       {0, 1, 2, 3, U, U}},
      {"the same done elsewhere: which holder is left cannot be told",
       {},
       {kLeft, kLeft, kMiddle, kDpi, kEmpty, kEmpty},
       asNew,
       {U, U, 2, 3, U, U}},
      {"a key set elsewhere to a code no key has",
       {},
       {kLeft, kOther, kMiddle, kDpi, kEmpty, kEmpty},
       asNew,
       {0, U, 2, 3, U, U}},
      {"a key this program gave another function",
       {},
       {kLeft, kMedia, kMiddle, kDpi, kEmpty, kEmpty},
       Written({kLeft, kMedia, kMiddle, kDpi, kEmpty, kEmpty}),
       {0, 1, 2, 3, U, U}},
      {"a write that never landed: the key still holds its own code",
       {},
       {kLeft, kRight, kMiddle, kDpi, kEmpty, kEmpty},
       rightIsLeft,
       {0, 1, 2, 3, U, U}},
      {"the kept layout stands whatever its keys hold",
       Make(6, {}, {3, 2, 1, 0, U, U}),
       {kOther, kLeft, kLeft, kEmpty, kEmpty, kEmpty},
       asNew,
       {3, 2, 1, 0, U, U}},
      {"a key the kept layout lacks is found beside it",
       Make(6, {}, {U, 2, 1, 0, U, U}),
       {kLeft, kDpi, kLeft, kLeft, kEmpty, kEmpty},
       asNew,
       {3, 2, 1, 0, U, U}},
      {"the kept layout of another device does not count",
       Make(7, {}, {3, 2, 1, 0, U, U}),
       {kLeft, kRight, kMiddle, kDpi, kEmpty, kEmpty},
       asNew,
       {0, 1, 2, 3, U, U}},
      {"a kept key past the count or on a keyless row is dropped",
       Make(6, {}, {9, 1, 2, 3, 4, U}),
       {kLeft, kRight, kMiddle, kDpi, kEmpty, kEmpty},
       asNew,
       {0, 1, 2, 3, U, U}},
      {"a kept layout with two keys swapped gives way to what every key holds",
       Make(6, {}, {1, 0, 2, 3, U, U}),
       {kLeft, kRight, kMiddle, kDpi, kEmpty, kEmpty},
       asNew,
       {0, 1, 2, 3, U, U}},
      {"so does a round of three",
       Make(6, {}, {1, 2, 0, 3, U, U}),
       {kLeft, kRight, kMiddle, kDpi, kEmpty, kEmpty},
       asNew,
       {0, 1, 2, 3, U, U}},
      {"a swap this program wrote is no contradiction",
       Make(6, {}, {1, 0, 2, 3, U, U}),
       {kLeft, kRight, kMiddle, kDpi, kEmpty, kEmpty},
       Written({kRight, kLeft, kMiddle, kDpi, kEmpty, kEmpty}),
       {1, 0, 2, 3, U, U}},
      {"a kept key the read places elsewhere stays while the key kept there has no other place",
       Make(6, {}, {1, 0, 2, 3, U, U}),
       {kLeft, kOther, kMiddle, kDpi, kEmpty, kEmpty},
       asNew,
       {1, 0, 2, 3, U, U}},
      {"a key set elsewhere to another's code: table order tells which holder is that other's own",
       {},
       {kLeft, kRight, kMiddle, kLeft, kEmpty, kEmpty},
       asNew,
       {0, 1, 2, U, U, U}},
      {"the known keys follow no order: a key at its code with another holder stays unknown",
       Make(6, {}, {U, 2, 1, 3, U, U}),
       {kLeft, kMiddle, kRight, kDpi, kLeft, kEmpty},
       asNew,
       {U, 2, 1, 3, U, U}},
      {"a key at its code beside an unknown one is left unknown",
       {},
       {kLeft, kOther, kMiddle, kLeft, kEmpty, kEmpty},
       asNew,
       {U, U, 2, U, U, U}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> table = Bytes(c.device);
    // A null pointer means nothing was kept for the device. The identity of the result comes from
    // the device being read, even when the kept layout belongs to another one.
    const KeyLayout out = Learn(c.kept ? &*c.kept : nullptr, kSix, table.data(), c.expected);
    EXPECT_EQ(out.identity, kSix);
    EXPECT_EQ(out.hardware, c.hardware);
  }
}

// Place completes a layout by giving the keyless rows a hardware key, and LedsOf turns the places
// into LED numbers through the identity's list. Place 4 gives LED 14 here, for both keyless rows.
TEST(KeyLayout, KeylessRowsShareTheFirstEmptyKeyNoKeyOfTheLayoutHas) {
  // Hardware key 1 is the right button, set to nothing: the keyless rows go
  // to hardware key 4, never over it.
  const std::vector<std::uint8_t> table = Bytes({kLeft, kEmpty, kMiddle, kDpi, kEmpty, kEmpty});
  const KeyLayout layout = Make(6, {10, 11, 12, 13, 14, 15}, {0, 1, 2, 3, U, U});
  const std::vector<std::uint8_t> placed = Place(layout, table.data(), kFactory);
  EXPECT_EQ(placed, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 4}));
  EXPECT_EQ(LedsOf(placed, layout.identity), (std::vector<std::uint8_t>{10, 11, 12, 13, 14, 14}));
  // Without an LED list in the identity no place can be turned into a light, so every entry is
  // unknown.
  EXPECT_EQ(LedsOf(placed, kSix), std::vector<std::uint8_t>(6, U));
  // With no hardware key holding the empty code there is nothing the keyless rows could share, and
  // they stay unknown rather than take a key in use.
  const KeyLayout none = Make(6, {}, std::vector<std::uint8_t>(6, U));
  EXPECT_EQ(Place(none, Bytes({kLeft, kLeft, kLeft, kLeft, kLeft, kLeft}).data(), kFactory),
            std::vector<std::uint8_t>(6, U));
}

// A light may follow table order where an assignment may not. In the first case rows 0 to 2 are on
// hardware keys 0 to 2 and keys 4 and 5 are empty, so key 3 is the one place left for row 3 and
// its light is 13. In the last case keys 3 and 4 both hold foreign codes, so row 3 gets no light
// and the keyless rows share key 5 with light 15.
TEST(KeyLayout, AnUnknownKeysLightGoesWhereTableOrderPutsIt) {
  const std::vector<std::uint8_t> leds = {10, 11, 12, 13, 14, 15};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> hardware;
    std::vector<Code> device;
    std::vector<std::uint8_t> light;
  };
  const Case cases[] = {
      {"between known keys, whatever it holds",
       {0, 1, 2, U, U, U},
       {kLeft, kRight, kMiddle, kMedia, kEmpty, kEmpty},
       {10, 11, 12, 13, 14, 14}},
      {"two unknown keys side by side: neither",
       {U, U, 2, 3, U, U},
       {kLeft, kLeft, kMiddle, kDpi, kEmpty, kEmpty},
       {U, U, 12, 13, 14, 14}},
      {"two free keys in its place: neither",
       {0, 1, 2, U, U, U},
       {kLeft, kRight, kMiddle, kMedia, kOther, kEmpty},
       {10, 11, 12, U, 15, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyLayout layout = Make(6, leds, c.hardware);
    const std::vector<std::uint8_t> table = Bytes(c.device);
    EXPECT_EQ(LedsOf(PlaceForLight(layout, table.data(), kFactory), layout.identity), c.light);
    // Row 3 is compared with the layout itself, which is unknown in two of the cases. The place
    // worked out for the light must not leak into the one used for writing keys.
    EXPECT_EQ(Place(layout, table.data(), kFactory)[3], c.hardware[3]) << "the assignment's place is the layout's";
  }
}

TEST(KeyLayout, TheNewestLayoutOfEachDeviceIsKept) {
  std::vector<KeyLayout> kept;
  // Two more than the limit are added, each with another key count, so the two oldest, 0 and 1,
  // have to fall out. The newest stands at the front.
  for (int n = 0; n < static_cast<int>(kMaxKept) + 2; ++n) Keep(kept, Make(n, {}, {U}));
  ASSERT_EQ(kept.size(), kMaxKept);
  EXPECT_EQ(kept.front().identity.keys, static_cast<int>(kMaxKept) + 1);
  // The same identity comes again with other contents: it must replace the earlier layout instead
  // of lengthening the list, so the lookup yields 3 and not the unknown from the loop.
  Keep(kept, Make(5, {}, {3}));
  EXPECT_EQ(kept.size(), kMaxKept);
  ASSERT_NE(Find(kept, {5, {}}), nullptr);
  EXPECT_EQ(Find(kept, {5, {}})->hardware, std::vector<std::uint8_t>{3});
  EXPECT_EQ(Find(kept, {0, {}}), nullptr);
}

TEST(KeyLayout, TheFileKeepsEveryLayoutAndDropsWhatCannotBeOne) {
  // The second layout has four hardware keys but three rows. The two numbers are separate, and the
  // 3 given to FromJson is the number of rows.
  const std::vector<KeyLayout> kept = {Make(3, {7, 8, 9}, {2, U, 0}), Make(4, {}, {0, 1, 2})};
  const Json::Value doc = ToJson(kept);
  // An unknown place is written as -1, so the in-memory marker does not appear in the file.
  EXPECT_EQ(doc["KeyLayouts"][0]["Keys"][1].asInt(), -1);
  EXPECT_FALSE(doc["KeyLayouts"][1].isMember("Leds"));
  EXPECT_EQ(FromJson(doc, 3), kept);
  EXPECT_TRUE(FromJson(doc, 4).empty()) << "layouts of another number of keys";

  // Each entry breaks one rule for a layout of three rows. A place has to be -1 or below the key
  // count, and no two rows may claim the same hardware key, while -1 may repeat.
  struct Bad {
    const char* name;
    const char* entry;
  };
  const Bad bad[] = {
      {"a hardware key past the count", R"({"KeyCount": 3, "Keys": [0, 1, 3]})"},
      {"two keys on one hardware key", R"({"KeyCount": 3, "Keys": [1, 1, -1]})"},
      {"a key below -1", R"({"KeyCount": 3, "Keys": [0, -2, 1]})"},
      {"a key that is no number", R"({"KeyCount": 3, "Keys": [0, "1", 2]})"},
      {"fewer keys", R"({"KeyCount": 3, "Keys": [0, 1]})"},
      {"a count past one transfer", R"({"KeyCount": 171, "Keys": [0, 1, 2]})"},
      {"no count", R"({"Keys": [0, 1, 2]})"},
      {"LEDs not one per hardware key", R"({"KeyCount": 3, "Leds": [1, 2], "Keys": [0, 1, 2]})"},
      {"an LED past a byte", R"({"KeyCount": 3, "Leds": [1, 2, 256], "Keys": [0, 1, 2]})"},
      {"no object", R"([0, 1, 2])"},
  };
  // The good entry comes after the bad one, so finding it shows that a rejected entry is skipped
  // and does not end the reading.
  const std::string good = R"({"KeyCount": 3, "Keys": [0, 1, 2]})";
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    const std::vector<KeyLayout> read =
        FromJson(Parse(std::string(R"({"KeyLayouts": [)") + b.entry + "," + good + "]}"), 3);
    ASSERT_EQ(read.size(), 1u) << "only the good entry";
    EXPECT_EQ(read[0].hardware, (std::vector<std::uint8_t>{0, 1, 2}));
  }
  // Documents of the wrong shape, including an object where the list belongs, give an empty
  // result, the same as having no layouts kept.
  for (const char* doc : {"null", "[]", R"({"KeyLayouts": 5})", R"({"KeyLayouts": {"KeyCount": 3}})"})
    EXPECT_TRUE(FromJson(Parse(doc), 3).empty()) << doc;
}
