/*
 * Works out which hardware key and LED each logical key has, and builds the key-table images
 * through those maps. ExpectedOf runs BuildKeyTableImage with each key mapped to itself to learn
 * the codes a write would leave; MapsOf places the keys of a table read from the keyboard with the
 * help of the layout. MacroListOf and BuildKeyTableImage must walk the keys in the same order with
 * the same conditions, or the macro numbers in the image would point at the wrong macros.
 */
#include "devices/keyboard/KeyboardKeyMap.h"

#include <algorithm>

#include "devices/page/MacroImage.h"

namespace kbd {
namespace {

void PutKey(TableImage& image, int h, const KeyAssignment& k) {
  image[static_cast<std::size_t>(h) * 3] = k.type;
  image[static_cast<std::size_t>(h) * 3 + 1] = k.code1;
  image[static_cast<std::size_t>(h) * 3 + 2] = k.code2;
}

int RealKeysOf(const std::vector<KeyAssignPair>& table) { return std::min<int>(kRealKeys, table.size()); }

std::vector<keylayout::Code> FactoryCodes() {
  std::vector<keylayout::Code> codes;
  for (const KeyCode& f : DefaultKeyCodeTable) codes.push_back({f.type, f.code1, f.code2});
  return codes;
}

// MapsOf copies the layout's bytes into the maps unchanged, so both sides must mark an unknown key
// with the same value.
static_assert(kNone == keylayout::kUnknown);

}  // namespace

keylayout::Identity IdentityOf(const TableImage& ledTable, int n) {
  // The clamp keeps the copied range inside the table; a negative count gives an empty identity.
  n = std::clamp(n, 0, kTableBytes / 3);
  return {n, std::vector<std::uint8_t>(ledTable.begin(), ledTable.begin() + n)};
}

keylayout::Expected ExpectedOf(const std::vector<KeyAssignPair>& table, int macroCount) {
  KeyMaps each;
  // With logical key k at hardware key k, the code of key k can be read back below at byte 3 * k.
  for (int k = 0; k < kRealKeys; ++k) each.hardware[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
  const TableImage image = BuildKeyTableImage(TableImage{}, table, each, macroCount).image;
  keylayout::Expected out{FactoryCodes(), {}};
  for (int k = 0; k < kLogicalKeys; ++k) {
    const std::size_t at = static_cast<std::size_t>(k) * 3;
    // Keys past the keyboard's own are never written.
    const bool written = k < RealKeysOf(table);
    out.written.push_back(written ? keylayout::Code{image[at], image[at + 1], image[at + 2]}
                                  : out.factory[static_cast<std::size_t>(k)]);
  }
  return out;
}

KeyMaps MapsOf(const keylayout::KeyLayout& layout, const TableImage& keyTable) {
  const std::vector<keylayout::Code> factory = FactoryCodes();
  const std::vector<std::uint8_t> placed = keylayout::Place(layout, keyTable.data(), factory);
  // A key's light reaches its LED even while its assignment cannot reach its key.
  const std::vector<std::uint8_t> leds =
      keylayout::LedsOf(keylayout::PlaceForLight(layout, keyTable.data(), factory), layout.identity);
  KeyMaps maps;
  // Keys past the end of placed keep the kNone that both maps start with.
  for (std::size_t k = 0; k < maps.hardware.size() && k < placed.size(); ++k) {
    maps.hardware[k] = placed[k];
    maps.led[k] = leds[k];
  }
  return maps;
}

std::vector<int> MacroListOf(const std::vector<KeyAssignPair>& table, const KeyMaps& maps, int macroCount) {
  std::vector<int> list;
  for (int k = 0, n = RealKeysOf(table); k < n; ++k) {
    if (maps.hardware[static_cast<std::size_t>(k)] == kNone) continue;
    const KeyAssignment& a = table[static_cast<std::size_t>(k)].assignment;
    // The returned position is not needed here; the call is made for the entry it leaves in the
    // list. Keys bound to macros 5, 2, 5 give the list 5, 2.
    if (IsMacroType(a.type) && a.code1 < macroCount) macro::PositionInList(list, a.code1);
  }
  return list;
}

KeyTableWrite BuildKeyTableImage(const TableImage& deviceTable, const std::vector<KeyAssignPair>& table,
                                 const KeyMaps& maps, int macroCount) {
  // Starting from the keyboard's own table leaves the codes of hardware keys that no logical key
  // maps to unchanged.
  KeyTableWrite out{deviceTable, {}};
  for (int k = 0, n = RealKeysOf(table); k < n; ++k) {
    const std::uint8_t h = maps.hardware[static_cast<std::size_t>(k)];
    if (h == kNone) continue;
    // A copy, so that renumbering and the fallback do not reach the page's own table.
    KeyAssignPair pair = table[static_cast<std::size_t>(k)];
    KeyAssignment& a = pair.assignment;
    if (IsMacroType(a.type)) {
      if (a.code1 < macroCount) {
        // Keys bound to macros 5, 2, 5 are written with 0, 1, 0, and out.macros holds 5, 2.
        a.code1 = static_cast<std::uint8_t>(macro::PositionInList(out.macros, a.code1));
      } else {
        a = pair.defaultAssignment;
      }
    }
    PutKey(out.image, h, a);
  }
  return out;
}

TableImage BuildAltKeyTableImage(const TableImage& base, const std::vector<KeyAssignPair>& table, const KeyMaps& maps) {
  TableImage image = base;
  const int n = std::min<int>(kLogicalKeys, table.size());
  for (int k = 0; k < n; ++k) {
    const std::uint8_t h = maps.hardware[static_cast<std::size_t>(k)];
    // Macro numbers are not renumbered here, and the loop runs to kLogicalKeys instead of stopping
    // at the real keys.
    if (h != kNone) PutKey(image, h, table[static_cast<std::size_t>(k)].assignment);
  }
  return image;
}

}  // namespace kbd
