// The keyboard's logical keys: 170 numbers, of which 0..125 are keys of the
// keyboard, and the code each carries on an unconfigured keyboard. The page
// finds every logical key's hardware key by looking for this code in the
// table the keyboard reports.
#pragma once

#include <array>
#include <cstdint>

#include "core/DeviceTables.h"
#include "core/KeyAssignment.h"

namespace kbd {

constexpr int kLogicalKeys = kKeyboardModel.keyCount;
// Logical keys 126..169 carry no key.
constexpr int kRealKeys = 126;
// "No hardware key" and "no LED" in the key maps.
constexpr std::uint8_t kNone = 255;
// Bytes of a whole key table, colour block or key image transfer.
constexpr int kTableBytes = 512;
// The Fn key, whose button the keys tab disables.
constexpr int kFnKey = 110;

struct KeyCode {
  std::uint8_t type;
  std::uint8_t code1;
  std::uint8_t code2;
  friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

extern const std::array<KeyCode, kLogicalKeys> DefaultKeyCodeTable;

inline KeyAssignment ToAssignment(const KeyCode& c, std::uint16_t id) {
  KeyAssignment k;
  k.id = id;
  k.type = c.type;
  k.code1 = c.code1;
  k.code2 = c.code2;
  return k;
}

}  // namespace kbd
