/*
 * Pins the contents of the key, media, mouse and shortcut tables and checks the searches that run
 * over them. The row number ties the data together: the assignment, label and scan-code tables are
 * parallel, so a row found in one serves as an index into another. The tests therefore name
 * absolute rows, and inserting or moving a row breaks them. The last test covers the helpers that
 * compare, pack and encode single records.
 */
#include "core/KeyCodeTables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(KeyCodeTables, RowGroupsOfTheKeyTable) {
  for (int r = 0; r < kKeyCodeTableCount; ++r) {
    const KeyAssignment& k = KeyCodeTable[r];
    EXPECT_EQ(k.reserved, 0) << r;
    // The rows form fixed blocks: 0-7 modifiers, 8-113 plain keys, 114-131 media, 132-134 system,
    // 135-139 M keys, and 140 onwards Fn and GM.
    if (r < 8) {
      EXPECT_EQ(k.type, kKeyTypeKeyboard) << r;
      // A modifier is one bit in code1, so row 4 holds 0x10. Plain keys do the reverse: code1
      // stays zero and code2 carries the usage.
      EXPECT_EQ(k.code1, 1 << r) << r;
      EXPECT_EQ(k.code2, 0) << r;
    } else if (r < 114) {
      EXPECT_EQ(k.type, kKeyTypeKeyboard) << r;
      EXPECT_EQ(k.code1, 0) << r;
      EXPECT_NE(k.code2, 0) << r;
    } else if (r < 132) {
      EXPECT_EQ(k.type, kKeyTypeMedia) << r;
    } else if (r < 135) {
      EXPECT_EQ(k.type, kKeyTypeSystem) << r;
    } else if (r < 140) {
      EXPECT_EQ(k.type, kKeyTypeMKey) << r;
      // Numbers the block from 1: row 135 holds 1 and row 139 holds 5.
      EXPECT_EQ(k.code2, r - 134) << r;
    } else {
      EXPECT_EQ(k.type, kKeyTypeFnGm) << r;
    }
  }
  EXPECT_STREQ(KeyCodeNameTable[0], L"keyboard_key_LCtrl");
  EXPECT_STREQ(KeyCodeNameTable[130], L"wed_stop");
  EXPECT_STREQ(KeyCodeNameTable[140], L"keyboard_key_FN");
  EXPECT_STREQ(KeyCodeNameTable[141], L"keyboard_key_GM");
  EXPECT_EQ(KeyCodeTable[91].id, 0x101);
  EXPECT_EQ(KeyCodeTable[141].code1, 0x1B);
}

// No two rows answer one lookup: usages of plain keys, scan codes, the
// parallel virtual-key column, and the codes of every small table.
TEST(KeyCodeTables, LookupsAreUnambiguous) {
  std::set<int> usages;
  // Starts at row 8 because the eight modifier rows all have code2 zero and would collide.
  for (int r = 8; r < 114; ++r) EXPECT_TRUE(usages.insert(KeyCodeTable[r].code2).second) << r;
  std::set<std::pair<int, int>> scans;
  for (int r = 0; r < kKeyScanCodeTableCount; ++r) {
    // The scan code alone is not unique: 0x1C is row 44 without the extended flag and row 91 with
    // it.
    EXPECT_TRUE(scans.insert({KeyScanCodeTable[r].scanCode, KeyScanCodeTable[r].extended}).second) << r;
    EXPECT_EQ(KeyScanCodeTable[r].virtualKey, KeyCodeTable[r].id) << r;
    EXPECT_EQ(FindKeyRowByScanCode(KeyScanCodeTable[r].scanCode, KeyScanCodeTable[r].extended), r);
  }
  std::set<std::wstring> names;
  for (int r = 0; r < kKeyCodeTableCount; ++r) EXPECT_TRUE(names.insert(KeyCodeNameTable[r]).second) << r;
  std::set<int> codes;
  // The packed value includes the type, so rows of different types may share their code bytes
  // without clashing.
  for (int r = 0; r < kKeyCodeTableCount; ++r) EXPECT_TRUE(codes.insert(PackKeyCode(KeyCodeTable[r])).second) << r;

  struct Small {
    const char* name;
    const KeyAssignment* rows;
    const wchar_t* const* labels;
    int count, expected;
  };
  const Small tables[] = {
      {"mouse", MouseKeyTable, MouseKeyNameTable, kMouseKeyTableCount, 5},
      {"dpi", DpiKeyTable, DpiKeyNameTable, kDpiKeyTableCount, 3},
      {"media", MediaKeyTable, MediaKeyNameTable, kMediaKeyTableCount, 18},
      {"system", SystemKeyTable, SystemKeyNameTable, kSystemKeyTableCount, 3},
      {"combo", ComboKeyTable, ComboKeyNameTable, kComboKeyTableCount, 11},
      {"shortcut", ShortcutKeyTable, ShortcutKeyNameTable, kShortcutKeyTableCount, 9},
      {"mouse function", MouseFunctionTable, MouseFunctionNameTable, kMouseFunctionTableCount, 15},
  };
  for (const Small& t : tables) {
    EXPECT_EQ(t.count, t.expected) << t.name;
    std::set<int> packed;
    std::set<std::wstring> labels;
    for (int r = 0; r < t.count; ++r) {
      EXPECT_TRUE(packed.insert(PackKeyCode(t.rows[r])).second) << t.name << " " << r;
      EXPECT_TRUE(labels.insert(t.labels[r]).second) << t.name << " " << r;
      // Finding a row by its own codes returns the first match, so a duplicate further up would
      // give a smaller r.
      EXPECT_EQ(FindRowByCodes(t.rows, t.count, t.rows[r], true), r) << t.name << " " << r;
    }
  }
  EXPECT_EQ(ShortcutKeyTable[0].id, 0x21);
  EXPECT_EQ(ShortcutKeyTable[8].id, 0x29);
  // The nine shortcut labels repeat the first nine of the eleven combo labels, so both lists have
  // to keep the same order.
  for (int r = 0; r < kShortcutKeyTableCount; ++r) EXPECT_STREQ(ShortcutKeyNameTable[r], ComboKeyNameTable[r]);
  // Media usages are code2 << 8 | code1.
  EXPECT_EQ(MediaKeyTable[0].code1 | MediaKeyTable[0].code2 << 8, 0x183);
  EXPECT_EQ(MediaKeyTable[17].code1 | MediaKeyTable[17].code2 << 8, 0x18A);
  EXPECT_EQ(MouseFunctionTable[5].type, 0x14);
  EXPECT_EQ(MouseFunctionTable[5].code1, 0x50);
  EXPECT_EQ(MouseFunctionTable[5].code2, 0x02);
  EXPECT_STREQ(MouseFunctionNameTable[14], L"show_window");
}

TEST(KeyCodeTables, Searches) {
  EXPECT_EQ(FindKeyRowByVirtualKey(0xBF), 59);
  EXPECT_EQ(FindKeyRowByVirtualKey(0x41), 8);
  EXPECT_EQ(FindKeyRowByVirtualKey(0x101), 91);
  // A miss is -1, since 0 is a valid row.
  EXPECT_EQ(FindKeyRowByVirtualKey(0xFF), -1);
  EXPECT_EQ(FindKeyRowByVirtualKey(0), -1);
  EXPECT_EQ(FindKeyRowByVirtualKey(0x3A), -1);
  KeyAssignment enter;
  enter.code2 = 0x28;
  EXPECT_EQ(FindRowByCodes(KeyCodeTable, kKeyCodeTableCount, enter, false), 44);
  enter.type = 0x30;
  // Passing true makes the type count: row 44 has usage 0x28, but not type 0x30.
  EXPECT_EQ(FindRowByCodes(KeyCodeTable, kKeyCodeTableCount, enter, true), -1);
  // A null table gives a miss even when the count is not zero.
  EXPECT_EQ(FindRowByCodes(nullptr, 5, enter, false), -1);
  EXPECT_EQ(FindKeyRowByScanCode(0x1C, 1), 91);
  EXPECT_EQ(FindKeyRowByScanCode(0x1C, 0), 44);
  EXPECT_EQ(FindKeyRowByScanCode(0x00, 0), -1);
}

TEST(KeyCodeTables, MouseActions) {
  ASSERT_EQ(kMouseActionNameTableCount, 16);
  EXPECT_STREQ(MouseActionNameTable[15], L"mouse_text");
  for (int r = 0; r < 10; ++r) {
    EXPECT_EQ(MouseActionTable[r].kind, 0x10) << r;
    // Even rows carry the 0x80 bit and odd rows do not, giving 0x81 and 0x01 in turn.
    EXPECT_EQ(MouseActionTable[r].downType, (r % 2 == 0 ? 0x80 : 0) | 1) << r;
  }
  // Rows 6 and 8 share a code, so only the button field tells them apart.
  EXPECT_EQ(MouseActionTable[6].code, MouseActionTable[8].code);
  EXPECT_NE(MouseActionTable[6].button, MouseActionTable[8].button);
  EXPECT_EQ(MouseActionTable[10].downType, 0x84);
  EXPECT_EQ(MouseActionTable[13].downType, 0x05);
  EXPECT_EQ(MouseActionTable[14].code, 0x20A);
}

TEST(KeyRecords, EqualityPackingAndCodes) {
  KeyAssignment a{1, 0x20, 0x10, 0x06, 0};
  // Differs from a in id and reserved only; neither takes part in equality.
  KeyAssignment b{99, 0x20, 0x10, 0x06, 7};
  EXPECT_TRUE(a.KeyAssignmentEquals(b));
  EXPECT_TRUE(KeyAssignmentEquals(a, b));
  b.code2 = 7;
  EXPECT_FALSE(KeyAssignmentEquals(a, b));
  EXPECT_EQ(PackKeyCode(a), 0x201006u);
  // Packing is type, code1, code2 from high to low. The top byte 0xFF is dropped, and the id comes
  // from the second argument.
  const KeyAssignment u = UnpackKeyCode(0xFF201006u, 4);
  EXPECT_EQ(u.id, 4);
  EXPECT_TRUE(u.KeyAssignmentEquals(a));
  EXPECT_EQ(u.reserved, 0);

  // Left and right modifiers share a group: rows 0 and 4 both give 1.
  for (int r = 0; r < 8; ++r) EXPECT_EQ(ModifierGroupOfRow(r), r % 4 + 1) << r;
  EXPECT_EQ(ModifierGroupOfRow(8), 0);
  EXPECT_EQ(ModifierBitOfGroup(1), kModLeftCtrl);
  EXPECT_EQ(ModifierBitOfGroup(4), kModLeftWin);
  EXPECT_EQ(ModifierBitOfGroup(0), 0);
  // Right Ctrl captured from the keyboard is stored as its left twin, never as the combination bit.
  EXPECT_EQ(ModifierBitOfGroup(ModifierGroupOfRow(4)), kModLeftCtrl);

  // Downward counts are stored as a negative byte: 256 - 5 = 0xFB.
  EXPECT_EQ(WheelCountCode(5, true), 0xFB);
  bool down = false;
  EXPECT_EQ(WheelCountOf(0xFB, down), 5);
  EXPECT_TRUE(down);
  EXPECT_EQ(WheelCountOf(0x05, down), 5);
  EXPECT_FALSE(down);
  // Unlike the wheel count, a swing keeps its size in the low seven bits and sets 0x80 as a flag.
  // Sizes too large for seven bits stop at 0x7F.
  EXPECT_EQ(SwingCode(5, true), 0x85);
  EXPECT_EQ(SwingCode(500, false), 0x7F);
}

}  // namespace
