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

}  // namespace

KeyMaps BuildKeyMaps(const TableImage& keyTable, const TableImage& ledTable, int n) {
  KeyMaps maps;
  n = std::clamp(n, 0, kTableBytes / 3);
  for (int k = 0; k < kLogicalKeys; ++k) {
    const KeyCode& want = DefaultKeyCodeTable[static_cast<std::size_t>(k)];
    for (int h = 0; h < n; ++h) {
      const std::size_t at = static_cast<std::size_t>(h) * 3;
      if (KeyCode{keyTable[at], keyTable[at + 1], keyTable[at + 2]} == want) {
        maps.hardware[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(h);
        maps.led[static_cast<std::size_t>(k)] = ledTable[static_cast<std::size_t>(h)];
        break;
      }
    }
  }
  return maps;
}

KeyMaps RebuildKeyMaps(const KeyMaps& before, const TableImage& keyTable, const TableImage& ledTable, int n,
                       const std::vector<TableImage>& written) {
  KeyMaps maps = BuildKeyMaps(keyTable, ledTable, n);
  n = std::clamp(n, 0, kTableBytes / 3);
  auto holds = [&](const TableImage& image, std::size_t at, const KeyCode& code) {
    return KeyCode{image[at], image[at + 1], image[at + 2]} == code;
  };
  for (std::size_t k = 0; k < static_cast<std::size_t>(kLogicalKeys); ++k) {
    const std::uint8_t h = before.hardware[k];
    if (h == kNone || h >= n) continue;
    const std::size_t at = static_cast<std::size_t>(h) * 3;
    const KeyCode now{keyTable[at], keyTable[at + 1], keyTable[at + 2]};
    const bool ours =
        now == DefaultKeyCodeTable[k] ||
        std::any_of(written.begin(), written.end(), [&](const TableImage& w) { return holds(w, at, now); });
    if (!ours) continue;
    maps.hardware[k] = h;
    maps.led[k] = ledTable[h];
  }
  return maps;
}

std::vector<int> MacroListOf(const std::vector<KeyAssignPair>& table, const KeyMaps& maps, int macroCount) {
  std::vector<int> list;
  for (int k = 0, n = RealKeysOf(table); k < n; ++k) {
    if (maps.hardware[static_cast<std::size_t>(k)] == kNone) continue;
    const KeyAssignment& a = table[static_cast<std::size_t>(k)].assignment;
    if (IsMacroType(a.type) && a.code1 < macroCount) macro::PositionInList(list, a.code1);
  }
  return list;
}

KeyTableWrite BuildKeyTableImage(const TableImage& deviceTable, const std::vector<KeyAssignPair>& table,
                                 const KeyMaps& maps, int macroCount) {
  KeyTableWrite out{deviceTable, {}};
  for (int k = 0, n = RealKeysOf(table); k < n; ++k) {
    const std::uint8_t h = maps.hardware[static_cast<std::size_t>(k)];
    if (h == kNone) continue;
    KeyAssignPair pair = table[static_cast<std::size_t>(k)];
    KeyAssignment& a = pair.assignment;
    if (IsMacroType(a.type)) {
      if (a.code1 < macroCount) {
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
    if (h != kNone) PutKey(image, h, table[static_cast<std::size_t>(k)].assignment);
  }
  return image;
}

}  // namespace kbd
