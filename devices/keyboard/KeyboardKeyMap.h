// The translation between the keyboard page's logical keys and the
// keyboard's own key table: the maps from logical key to hardware key and
// LED (through the keyboard's key layout), and the key-table images written
// with 0x09 (macro numbers renumbered to the order of the macro image) and
// 0x27 (the alternate layer).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/KeyAssignment.h"
#include "devices/keyboard/KeyboardTables.h"
#include "devices/page/KeyLayout.h"

namespace kbd {

// Logical key -> hardware key index and LED index; kNone where none.
struct KeyMaps {
  std::array<std::uint8_t, kLogicalKeys> hardware;
  std::array<std::uint8_t, kLogicalKeys> led;
  KeyMaps() {
    hardware.fill(kNone);
    led.fill(kNone);
  }
};

using TableImage = std::array<std::uint8_t, kTableBytes>;
// What a table write of n keys carries: 3 bytes a key.
inline std::vector<std::uint8_t> TableContent(const TableImage& image, int n) {
  return {image.begin(), image.begin() + 3 * std::clamp(n, 0, static_cast<int>(kTableBytes / 3))};
}

// The keyboard as its layout is told apart: n hardware keys and the LED of each.
keylayout::Identity IdentityOf(const TableImage& ledTable, int n);
// Per logical key, its code on a keyboard as it comes and the code
// BuildKeyTableImage puts at its hardware key for table (each key mapped).
keylayout::Expected ExpectedOf(const std::vector<KeyAssignPair>& table, int macroCount);
// The maps of one read of the key table: each key's hardware key by the
// keyboard's layout, and each key's LED, also of a key whose hardware key is
// not known where table order tells its LED.
KeyMaps MapsOf(const keylayout::KeyLayout& layout, const TableImage& keyTable);

// Macro indices bound to mapped keys 0..125, each once, in order of first use:
// the order of the macro image. Indices not below macroCount are left out.
std::vector<int> MacroListOf(const std::vector<KeyAssignPair>& table, const KeyMaps& maps, int macroCount);

struct KeyTableWrite {
  TableImage image;
  std::vector<int> macros;  // equal to MacroListOf for the same inputs
};

// The 0x09 image: the table read from the keyboard with every mapped key
// 0..125 overwritten by its current assignment. A macro key carries its
// macro's position in the image order; one bound past the macro list falls
// back to its default assignment.
KeyTableWrite BuildKeyTableImage(const TableImage& deviceTable, const std::vector<KeyAssignPair>& table,
                                 const KeyMaps& maps, int macroCount);

// The 0x27 image: the base image with every mapped key of the table written
// as it stands.
TableImage BuildAltKeyTableImage(const TableImage& base, const std::vector<KeyAssignPair>& table, const KeyMaps& maps);

inline bool IsMacroType(std::uint8_t type) { return type == kKeyTypeMacro || type == kKeyTypeMacroRepeat; }

}  // namespace kbd
