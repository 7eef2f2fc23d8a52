#include "devices/page/KeyLayout.h"

#include <algorithm>

namespace keylayout {
namespace {

int HardwareKeys(const Identity& identity) { return std::clamp(identity.keys, 0, kMaxHardwareKeys); }

bool Holds(const std::uint8_t* table, int h, const Code& code) {
  const std::uint8_t* at = table + static_cast<std::size_t>(h) * 3;
  return Code{at[0], at[1], at[2]} == code;
}

// Rows whose factory code another row has too: keys the device has none of
// its own for (the empty code of the keyless rows).
std::vector<bool> SharedRows(const std::vector<Code>& factory) {
  std::vector<bool> shared(factory.size(), false);
  for (std::size_t k = 0; k < factory.size(); ++k)
    for (std::size_t j = k + 1; j < factory.size(); ++j)
      if (factory[j] == factory[k]) shared[k] = shared[j] = true;
  return shared;
}

std::vector<bool> Claimed(const std::vector<std::uint8_t>& hardware, int n) {
  std::vector<bool> claimed(static_cast<std::size_t>(n), false);
  for (std::uint8_t h : hardware)
    if (h < n) claimed[h] = true;
  return claimed;
}

// One read of the key table with what each key is expected to hold there.
struct Reads {
  const std::uint8_t* table;
  int n;
  const std::vector<Code>& factory;
  const std::vector<Code>& written;
  std::vector<bool> shared;

  const Code& Written(std::size_t k) const { return k < written.size() ? written[k] : factory[k]; }
  // Whether hardware key h holds what key k is expected to hold.
  bool Fits(std::size_t k, int h) const { return Holds(table, h, factory[k]) || Holds(table, h, Written(k)); }
  // A hardware key holding a keyless row's code is no key's by what it holds.
  bool HoldsKeylessCode(int h) const {
    for (std::size_t k = 0; k < factory.size(); ++k)
      if (shared[k] && Holds(table, h, factory[k])) return true;
    return false;
  }
};

struct Partial {
  std::vector<std::uint8_t>& hardware;
  std::vector<bool>& claimed;

  bool Open(const Reads& r, std::size_t k) const { return hardware[k] == kUnknown && !r.shared[k]; }
  void Put(std::size_t k, std::uint8_t h) {
    hardware[k] = h;
    claimed[h] = true;
  }
};

// Keys that expect a code, paired in table order with the free hardware keys
// holding it when there are as many of each. True when a key was placed.
bool PairByCode(const Reads& r, Partial& p) {
  bool placed = false;
  const std::size_t keys = r.factory.size();
  for (std::size_t k = 0; k < keys; ++k) {
    if (!p.Open(r, k)) continue;
    for (const Code& code : {r.factory[k], r.Written(k)}) {
      std::vector<std::size_t> who;
      for (std::size_t j = 0; j < keys; ++j)
        if (p.Open(r, j) && (r.factory[j] == code || r.Written(j) == code)) who.push_back(j);
      std::vector<std::uint8_t> where;
      for (int h = 0; h < r.n && where.size() <= who.size(); ++h)
        if (!p.claimed[static_cast<std::size_t>(h)] && Holds(r.table, h, code))
          where.push_back(static_cast<std::uint8_t>(h));
      if (where.size() != who.size()) continue;
      for (std::size_t i = 0; i < who.size(); ++i) p.Put(who[i], where[i]);
      placed = true;
      break;
    }
  }
  return placed;
}

// +1 when the placed keys' hardware keys rise with the keys' order, -1 when
// they fall, 0 when they do neither (or too few are placed to tell).
int Direction(const Reads& r, const std::vector<std::uint8_t>& hardware) {
  int direction = 0;
  int last = -1;
  for (std::size_t j = 0; j < r.factory.size(); ++j) {
    if (r.shared[j] || hardware[j] >= r.n) continue;
    const int h = hardware[j];
    if (last >= 0) {
      const int step = h > last ? 1 : -1;
      if (direction != 0 && step != direction) return 0;
      direction = step;
    }
    last = h;
  }
  return direction;
}

// The hardware key table order leaves open key k, whatever it holds: the
// placed keys follow the table's order one way, k is the only open key
// between its nearest placed neighbours, and one free hardware key that
// holds no keyless code lies between theirs.
std::uint8_t ByOrder(const Reads& r, const std::vector<std::uint8_t>& hardware, const std::vector<bool>& claimed,
                     std::size_t k) {
  const int direction = Direction(r, hardware);
  if (direction == 0) return kUnknown;
  const std::size_t keys = r.factory.size();
  auto placed = [&](std::size_t j) { return !r.shared[j] && hardware[j] < r.n; };
  // The neighbours' hardware keys, or past the table's end on a side without one.
  int before = direction > 0 ? -1 : r.n;
  int after = direction > 0 ? r.n : -1;
  for (std::size_t j = k; j-- > 0;) {
    if (placed(j)) {
      before = hardware[j];
      break;
    }
    if (!r.shared[j]) return kUnknown;
  }
  for (std::size_t j = k + 1; j < keys; ++j) {
    if (placed(j)) {
      after = hardware[j];
      break;
    }
    if (!r.shared[j]) return kUnknown;
  }
  std::uint8_t found = kUnknown;
  for (int h = std::min(before, after) + 1; h < std::max(before, after); ++h) {
    if (claimed[static_cast<std::size_t>(h)] || r.HoldsKeylessCode(h)) continue;
    if (found != kUnknown) return kUnknown;
    found = static_cast<std::uint8_t>(h);
  }
  return found;
}

// Open keys found where table order puts them and holding what they are
// expected to hold there. True when a key was placed.
bool PlaceByOrder(const Reads& r, Partial& p) {
  bool placed = false;
  for (std::size_t k = 0; k < r.factory.size(); ++k) {
    if (!p.Open(r, k)) continue;
    const std::uint8_t h = ByOrder(r, p.hardware, p.claimed, k);
    if (h == kUnknown || !r.Fits(k, h)) continue;
    p.Put(k, h);
    placed = true;
  }
  return placed;
}

// A placing frees the codes and narrows the order for the others: repeat
// until nothing more is found.
void Fill(const Reads& r, Partial& p) {
  while (PairByCode(r, p) || PlaceByOrder(r, p)) {}
}

// Kept keys the reads place elsewhere, moved where a closed round of them
// each holds another's code: kept hardware keys swapped (a layout copied
// from another device). A kept key that holds no key's code stays: that is
// a change made elsewhere, not a wrong layout.
void GiveWayToReads(const Reads& r, std::vector<std::uint8_t>& hardware) {
  const std::size_t keys = r.factory.size();
  bool misfit = false;
  for (std::size_t k = 0; k < keys && !misfit; ++k) misfit = hardware[k] < r.n && !r.Fits(k, hardware[k]);
  if (!misfit) return;
  std::vector<std::uint8_t> fresh(keys, kUnknown);
  std::vector<bool> none(static_cast<std::size_t>(r.n), false);
  Partial scratch{fresh, none};
  Fill(r, scratch);
  std::vector<int> owner(static_cast<std::size_t>(r.n), -1);
  for (std::size_t k = 0; k < keys; ++k)
    if (hardware[k] < r.n) owner[hardware[k]] = static_cast<int>(k);
  auto contradicted = [&](std::size_t k) {
    return hardware[k] < r.n && fresh[k] < r.n && fresh[k] != hardware[k] && !r.Fits(k, hardware[k]);
  };
  for (std::size_t k = 0; k < keys; ++k) {
    if (!contradicted(k)) continue;
    std::vector<std::size_t> round{k};
    for (std::size_t j = k; round.size() <= keys;) {
      const int next = owner[fresh[j]];
      if (next < 0 || !contradicted(static_cast<std::size_t>(next))) {
        round.clear();
        break;
      }
      if (static_cast<std::size_t>(next) == k) break;
      j = static_cast<std::size_t>(next);
      round.push_back(j);
    }
    if (round.empty() || round.size() > keys) continue;
    for (std::size_t j : round) hardware[j] = fresh[j];
    for (std::size_t j : round) owner[hardware[j]] = static_cast<int>(j);
  }
}

}  // namespace

KeyLayout Learn(const KeyLayout* kept, Identity identity, const std::uint8_t* table, const Expected& expected) {
  const std::size_t keys = expected.factory.size();
  const int n = HardwareKeys(identity);
  KeyLayout out{std::move(identity), std::vector<std::uint8_t>(keys, kUnknown)};
  const Reads reads{table, n, expected.factory, expected.written, SharedRows(expected.factory)};
  std::vector<bool> claimed(static_cast<std::size_t>(n), false);
  if (kept && kept->identity == out.identity) {
    for (std::size_t k = 0; k < keys && k < kept->hardware.size(); ++k) {
      const std::uint8_t h = kept->hardware[k];
      if (h >= n || reads.shared[k] || claimed[h]) continue;
      out.hardware[k] = h;
      claimed[h] = true;
    }
    GiveWayToReads(reads, out.hardware);
  }
  Partial partial{out.hardware, claimed};
  Fill(reads, partial);
  return out;
}

std::vector<std::uint8_t> Place(const KeyLayout& layout, const std::uint8_t* table, const std::vector<Code>& factory) {
  const int n = HardwareKeys(layout.identity);
  std::vector<std::uint8_t> placed(factory.size(), kUnknown);
  std::copy_n(layout.hardware.begin(), std::min(layout.hardware.size(), placed.size()), placed.begin());
  const std::vector<bool> claimed = Claimed(layout.hardware, n);
  const std::vector<bool> shared = SharedRows(factory);
  for (std::size_t k = 0; k < factory.size(); ++k) {
    if (!shared[k] || placed[k] != kUnknown) continue;
    for (int h = 0; h < n; ++h) {
      if (claimed[static_cast<std::size_t>(h)] || !Holds(table, h, factory[k])) continue;
      placed[k] = static_cast<std::uint8_t>(h);
      break;
    }
  }
  return placed;
}

std::vector<std::uint8_t> PlaceForLight(const KeyLayout& layout, const std::uint8_t* table,
                                        const std::vector<Code>& factory) {
  std::vector<std::uint8_t> placed = Place(layout, table, factory);
  const Reads reads{table, HardwareKeys(layout.identity), factory, factory, SharedRows(factory)};
  std::vector<std::uint8_t> hardware(factory.size(), kUnknown);
  std::copy_n(layout.hardware.begin(), std::min(layout.hardware.size(), hardware.size()), hardware.begin());
  std::vector<bool> claimed = Claimed(hardware, reads.n);
  for (std::size_t k = 0; k < factory.size(); ++k) {
    if (hardware[k] != kUnknown || reads.shared[k]) continue;
    const std::uint8_t h = ByOrder(reads, hardware, claimed, k);
    if (h == kUnknown) continue;
    placed[k] = h;
    claimed[h] = true;
  }
  return placed;
}

std::vector<std::uint8_t> LedsOf(const std::vector<std::uint8_t>& placed, const Identity& identity) {
  std::vector<std::uint8_t> leds(placed.size(), kUnknown);
  for (std::size_t k = 0; k < placed.size(); ++k)
    if (placed[k] < identity.leds.size()) leds[k] = identity.leds[placed[k]];
  return leds;
}

const KeyLayout* Find(const std::vector<KeyLayout>& kept, const Identity& identity) {
  for (const KeyLayout& l : kept)
    if (l.identity == identity) return &l;
  return nullptr;
}

void Keep(std::vector<KeyLayout>& kept, KeyLayout layout) {
  std::erase_if(kept, [&](const KeyLayout& l) { return l.identity == layout.identity; });
  kept.insert(kept.begin(), std::move(layout));
  if (kept.size() > kMaxKept) kept.resize(kMaxKept);
}

namespace {

constexpr char kLayouts[] = "KeyLayouts";
constexpr char kKeyCount[] = "KeyCount";
constexpr char kLeds[] = "Leds";
constexpr char kKeys[] = "Keys";

const Json::Value* Member(const Json::Value& v, const char* key) {
  return v.isObject() ? v.find(key, key + std::char_traits<char>::length(key)) : nullptr;
}

bool IntIn(const Json::Value& v, int low, int high) { return v.isInt() && v.asInt() >= low && v.asInt() <= high; }

// One entry of the file, or false when it cannot be a layout.
bool ReadLayout(const Json::Value& entry, int logicalKeys, KeyLayout& out) {
  const Json::Value* count = Member(entry, kKeyCount);
  const Json::Value* leds = Member(entry, kLeds);
  const Json::Value* keys = Member(entry, kKeys);
  if (!count || !IntIn(*count, 0, kMaxHardwareKeys) || !keys || !keys->isArray()) return false;
  const int n = count->asInt();
  if (keys->size() != static_cast<Json::ArrayIndex>(logicalKeys)) return false;
  out.identity.keys = n;
  if (leds && !leds->isNull()) {
    if (!leds->isArray() || leds->size() != static_cast<Json::ArrayIndex>(n)) return false;
    for (const Json::Value& led : *leds) {
      if (!IntIn(led, 0, 0xFF)) return false;
      out.identity.leds.push_back(static_cast<std::uint8_t>(led.asInt()));
    }
  }
  std::vector<bool> taken(static_cast<std::size_t>(n), false);
  for (const Json::Value& key : *keys) {
    if (!IntIn(key, -1, n - 1)) return false;
    const int h = key.asInt();
    if (h >= 0 && taken[static_cast<std::size_t>(h)]) return false;
    if (h >= 0) taken[static_cast<std::size_t>(h)] = true;
    out.hardware.push_back(h < 0 ? kUnknown : static_cast<std::uint8_t>(h));
  }
  return true;
}

}  // namespace

Json::Value ToJson(const std::vector<KeyLayout>& kept) {
  Json::Value list(Json::arrayValue);
  for (const KeyLayout& l : kept) {
    Json::Value entry(Json::objectValue);
    entry[kKeyCount] = l.identity.keys;
    if (!l.identity.leds.empty()) {
      Json::Value& leds = entry[kLeds] = Json::Value(Json::arrayValue);
      for (std::uint8_t led : l.identity.leds) leds.append(led);
    }
    Json::Value& keys = entry[kKeys] = Json::Value(Json::arrayValue);
    for (std::uint8_t h : l.hardware) keys.append(h == kUnknown ? -1 : h);
    list.append(entry);
  }
  Json::Value document(Json::objectValue);
  document[kLayouts] = list;
  return document;
}

std::vector<KeyLayout> FromJson(const Json::Value& document, int logicalKeys) {
  std::vector<KeyLayout> kept;
  const Json::Value* list = Member(document, kLayouts);
  if (!list || !list->isArray()) return kept;
  for (const Json::Value& entry : *list) {
    KeyLayout l;
    if (kept.size() == kMaxKept || !ReadLayout(entry, logicalKeys, l) || Find(kept, l.identity)) continue;
    kept.push_back(std::move(l));
  }
  return kept;
}

}  // namespace keylayout
