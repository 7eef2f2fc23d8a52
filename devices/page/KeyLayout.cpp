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

}  // namespace

KeyLayout Learn(const KeyLayout* kept, Identity identity, const std::uint8_t* table, const Expected& expected) {
  const std::vector<Code>& factory = expected.factory;
  const std::size_t keys = factory.size();
  const int n = HardwareKeys(identity);
  KeyLayout out{std::move(identity), std::vector<std::uint8_t>(keys, kUnknown)};
  const std::vector<bool> shared = SharedRows(factory);
  std::vector<bool> claimed(static_cast<std::size_t>(n), false);
  if (kept && kept->identity == out.identity) {
    for (std::size_t k = 0; k < keys && k < kept->hardware.size(); ++k) {
      const std::uint8_t h = kept->hardware[k];
      if (h >= n || shared[k] || claimed[h]) continue;
      out.hardware[k] = h;
      claimed[h] = true;
    }
  }
  auto written = [&](std::size_t k) { return k < expected.written.size() ? expected.written[k] : factory[k]; };
  auto open = [&](std::size_t k) { return out.hardware[k] == kUnknown && !shared[k]; };
  // A pairing frees the codes of the keys it placed for the others: repeat
  // until nothing more is found.
  for (bool placed = true; placed;) {
    placed = false;
    for (std::size_t k = 0; k < keys; ++k) {
      if (!open(k)) continue;
      for (const Code& code : {factory[k], written(k)}) {
        std::vector<std::size_t> who;
        for (std::size_t j = 0; j < keys; ++j)
          if (open(j) && (factory[j] == code || written(j) == code)) who.push_back(j);
        std::vector<std::uint8_t> where;
        for (int h = 0; h < n && where.size() <= who.size(); ++h)
          if (!claimed[static_cast<std::size_t>(h)] && Holds(table, h, code))
            where.push_back(static_cast<std::uint8_t>(h));
        if (where.size() != who.size()) continue;
        for (std::size_t i = 0; i < who.size(); ++i) {
          out.hardware[who[i]] = where[i];
          claimed[where[i]] = true;
        }
        placed = true;
        break;
      }
    }
  }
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
