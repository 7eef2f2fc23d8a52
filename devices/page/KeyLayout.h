// A device's key layout: which of its hardware keys each logical key of the
// page is (and, through the device's LED table, which LED). It is learnt
// from the key tables the device reports and kept per device beside its
// profiles, so that once a key is known, what it holds now (the user's
// change) never decides which key it is again.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace keylayout {

constexpr std::uint8_t kUnknown = 0xFF;
// The most hardware keys one key-table transfer holds (512 bytes).
constexpr int kMaxHardwareKeys = 170;
// Layouts kept per kind of device: one per device model met.
constexpr std::size_t kMaxKept = 8;

// The three bytes one key holds in the device's key table.
struct Code {
  std::uint8_t type = 0;
  std::uint8_t code1 = 0;
  std::uint8_t code2 = 0;
  friend bool operator==(const Code&, const Code&) = default;
};

// What tells one device's key table from another's: its number of hardware
// keys and, where it reports them, the LED of each hardware key.
struct Identity {
  int keys = 0;
  std::vector<std::uint8_t> leds;
  friend bool operator==(const Identity&, const Identity&) = default;
};

struct KeyLayout {
  Identity identity;
  // Per logical key: its hardware key, kUnknown while that is not known.
  std::vector<std::uint8_t> hardware;
  friend bool operator==(const KeyLayout&, const KeyLayout&) = default;
};

// Per logical key: the code it holds on a device as it comes, and the code
// this program wrote there last (the profile's assignment as written).
struct Expected {
  std::vector<Code> factory;
  std::vector<Code> written;
};

// The layout after one read of the device's key table (3 bytes per hardware
// key, identity.keys of them). The kept layout of the same identity stands,
// except where the read shows some of its keys swapped: a closed round of
// kept keys, each holding neither its factory code nor what this program
// wrote there but another's of the round, goes where the read puts them. Of
// the keys still unknown, a hardware key no known key has is a key's when it
// holds the key's factory code or what this program wrote there, and when as
// many such hardware keys hold a code as unknown keys expect it, they go to
// those keys in table order. A code more or fewer hardware keys hold leaves
// its keys unknown, unless table order leaves no doubt: the known keys' hardware
// keys follow their order one way, the key is the only unknown one between
// its known neighbours, and the one free hardware key between theirs (keyless
// ones aside) holds its code. Keys whose factory code other keys share carry
// no key of the device and are never learnt.
KeyLayout Learn(const KeyLayout* kept, Identity identity, const std::uint8_t* table, const Expected& expected);

// The hardware key of each logical key for one read: the layout's; a key
// without a key of its own (a factory code other keys share) goes to the
// first hardware key that holds that code and is no key of the layout.
std::vector<std::uint8_t> Place(const KeyLayout& layout, const std::uint8_t* table, const std::vector<Code>& factory);

// Place's, and beside it a key whose hardware key is not known on the one
// hardware key table order leaves it, whatever that key holds: where its
// light goes, never its assignment.
std::vector<std::uint8_t> PlaceForLight(const KeyLayout& layout, const std::uint8_t* table,
                                        const std::vector<Code>& factory);

// The LED of each placed key through the identity's LED table.
std::vector<std::uint8_t> LedsOf(const std::vector<std::uint8_t>& placed, const Identity& identity);

// The kept layouts of one kind of device, newest first.
const KeyLayout* Find(const std::vector<KeyLayout>& kept, const Identity& identity);
void Keep(std::vector<KeyLayout>& kept, KeyLayout layout);

// The file of the kept layouts: {"KeyLayouts": [{"KeyCount", "Leds", "Keys"}]},
// "Keys" one hardware key per logical key, -1 where unknown. Reading keeps
// only entries that can be a layout of logicalKeys keys: a hardware key
// within the count, none given to two keys, one LED per hardware key.
Json::Value ToJson(const std::vector<KeyLayout>& kept);
std::vector<KeyLayout> FromJson(const Json::Value& document, int logicalKeys);

}  // namespace keylayout
