// The constant key tables: keyboard keys with their language keys and scan
// codes, mouse actions of macros and recoil patterns, and the small tables
// behind the key assignment choices. Every search is bounded by the table's
// element count.
#pragma once

#include <cstdint>

#include "core/KeyAssignment.h"

struct KeyScanCode {
  std::uint16_t virtualKey;
  std::uint8_t scanCode;
  std::uint8_t extended;  // 1 when the key reports the extended-key flag
};

struct MouseAction {
  std::uint16_t code;     // window message, or 4 / 5 for horizontal / vertical moves
  std::uint8_t kind;      // 0x10 button, 0x15 pointer move, 0x12 wheel
  std::uint8_t button;    // button bit
  std::uint8_t downType;  // down << 7 | macro event type
  std::uint8_t reserved;
};

constexpr int kKeyCodeTableCount = 142;
constexpr int kKeyScanCodeTableCount = 113;
constexpr int kMouseActionTableCount = 15;
constexpr int kMouseActionNameTableCount = 16;
constexpr int kMouseKeyTableCount = 5;
constexpr int kDpiKeyTableCount = 3;
constexpr int kMediaKeyTableCount = 18;
constexpr int kSystemKeyTableCount = 3;
constexpr int kComboKeyTableCount = 11;
constexpr int kShortcutKeyTableCount = 9;
constexpr int kMouseFunctionTableCount = 15;

// Rows: 0-7 modifiers, 8-113 plain keys, 114-131 media, 132-134 system,
// 135-139 M1-M5, 140 FN, 141 GM. id is the virtual-key code.
extern const KeyAssignment KeyCodeTable[kKeyCodeTableCount];
extern const wchar_t* const KeyCodeNameTable[kKeyCodeTableCount];
// Parallel to KeyCodeTable rows 0-112.
extern const KeyScanCode KeyScanCodeTable[kKeyScanCodeTableCount];
extern const MouseAction MouseActionTable[kMouseActionTableCount];
extern const wchar_t* const MouseActionNameTable[kMouseActionNameTableCount];

// The small tables: id is the row number, row i is item i of the panel's list.
extern const KeyAssignment MouseKeyTable[kMouseKeyTableCount];
extern const wchar_t* const MouseKeyNameTable[kMouseKeyTableCount];
extern const KeyAssignment DpiKeyTable[kDpiKeyTableCount];
extern const wchar_t* const DpiKeyNameTable[kDpiKeyTableCount];
extern const KeyAssignment MediaKeyTable[kMediaKeyTableCount];
extern const wchar_t* const MediaKeyNameTable[kMediaKeyTableCount];
extern const KeyAssignment SystemKeyTable[kSystemKeyTableCount];
extern const wchar_t* const SystemKeyNameTable[kSystemKeyTableCount];
extern const KeyAssignment ComboKeyTable[kComboKeyTableCount];
extern const wchar_t* const ComboKeyNameTable[kComboKeyTableCount];
// Key ids 0x21-0x29.
extern const KeyAssignment ShortcutKeyTable[kShortcutKeyTableCount];
extern const wchar_t* const ShortcutKeyNameTable[kShortcutKeyTableCount];
extern const KeyAssignment MouseFunctionTable[kMouseFunctionTableCount];
extern const wchar_t* const MouseFunctionNameTable[kMouseFunctionTableCount];

// First KeyCodeTable row with this virtual-key code, -1 when none (0 and 0xFF
// mark keys without one and are never found).
int FindKeyRowByVirtualKey(std::uint16_t virtualKey);
// First row of the table whose code1 and code2 (and type, when asked) equal
// the record's; -1 when none.
int FindRowByCodes(const KeyAssignment* table, int count, const KeyAssignment& record, bool matchType);
// First KeyScanCodeTable row with this scan code and extended flag; -1 when none.
int FindKeyRowByScanCode(std::uint8_t scanCode, std::uint8_t extended);

// Modifier rows 0-7 belong to check-box groups 1 Ctrl, 2 Shift, 3 Alt, 4 Win;
// a group is stored with its left-side bit.
int ModifierGroupOfRow(int row);
std::uint8_t ModifierBitOfGroup(int group);

// Wheel and swing code2: a signed count for the wheel, direction bit 7 and
// repeat count for the swing.
std::uint8_t WheelCountCode(int count, bool down);
int WheelCountOf(std::uint8_t code2, bool& down);
std::uint8_t SwingCode(int count, bool right);
