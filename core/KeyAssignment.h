// The key record every programmable key or button carries: the three code
// bytes the device stores per key, plus the row or key id it belongs to.
#pragma once

#include <cstdint>

enum KeyAssignmentType : std::uint8_t {
  kKeyTypeMouseButton = 0x10,    // code1 one button bit
  kKeyTypeSwing = 0x11,          // code1 delay << 4 | speed, code2 bit 7 right, bits 0-6 repeat
  kKeyTypeWheel = 0x12,          // code1 delay << 4 | speed, code2 signed count (+ up)
  kKeyTypeDpi = 0x13,            // code1 1 up, 2 down, 3 cycle
  kKeyTypeFire = 0x14,           // code1 interval, code2 count
  kKeyTypePointerMove = 0x15,    // macro and recoil pointer moves
  kKeyTypeMouseFunction = 0x16,  // DPI shift of the mouse function table
  kKeyTypeKeyboard = 0x20,       // code1 modifier bits, code2 HID keyboard usage
  kKeyTypeShortcut = 0x22,       // code2 shortcut number
  kKeyTypeShowWindow = 0x23,     // mouse function: show the program window
  kKeyTypeMedia = 0x30,          // consumer usage, low byte in code1
  kKeyTypeSystem = 0x40,         // code1 1 power, 2 sleep, 4 wake
  kKeyTypeMacro = 0x70,          // code1 macro index, code2 repeat mode
  kKeyTypeMacroRepeat = 0x71,    // code1 macro index, code2 repeat count
  kKeyTypeGun = 0x72,            // code1 gun 0-3
  kKeyTypeFnGm = 0xA0,           // code1 0x01 Fn, 0x1B GM
  kKeyTypeCombination = 0xB0,
  kKeyTypeMKey = 0xD0,  // code1 0xA2, code2 1-5
};

// Modifier bits of a keyboard record's code1.
enum KeyModifierBits : std::uint8_t {
  kModLeftCtrl = 0x01,
  kModLeftShift = 0x02,
  kModLeftAlt = 0x04,
  kModLeftWin = 0x08,
  kModRightCtrl = 0x10,
  kModRightShift = 0x20,
  kModRightAlt = 0x40,
  kModRightWin = 0x80,
};

struct KeyAssignment {
  std::uint16_t id = 0;  // table row, virtual-key code or key position; never sent nor stored
  std::uint8_t type = 0;
  std::uint8_t code1 = 0;
  std::uint8_t code2 = 0;
  std::uint8_t reserved = 0;

  // Equal when what the device does is equal: id and reserved do not count.
  bool KeyAssignmentEquals(const KeyAssignment& other) const {
    return type == other.type && code1 == other.code1 && code2 == other.code2;
  }
};
static_assert(sizeof(KeyAssignment) == 6);

inline bool KeyAssignmentEquals(const KeyAssignment& a, const KeyAssignment& b) { return a.KeyAssignmentEquals(b); }

// The integer a profile file stores for a record: type << 16 | code1 << 8 | code2.
inline std::uint32_t PackKeyCode(const KeyAssignment& k) {
  return static_cast<std::uint32_t>(k.type) << 16 | static_cast<std::uint32_t>(k.code1) << 8 | k.code2;
}

inline KeyAssignment UnpackKeyCode(std::uint32_t code, std::uint16_t id) {
  KeyAssignment k;
  k.id = id;
  k.type = static_cast<std::uint8_t>(code >> 16);
  k.code1 = static_cast<std::uint8_t>(code >> 8);
  k.code2 = static_cast<std::uint8_t>(code);
  return k;
}

// The current and the default assignment of one key.
struct KeyAssignPair {
  KeyAssignment assignment;
  KeyAssignment defaultAssignment;
};
static_assert(sizeof(KeyAssignPair) == 12);
