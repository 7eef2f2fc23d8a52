/*
 * Turns a key assignment into tooltip text: its codes are looked up in a key table, and the
 * language key at the same row of the matching name table goes through the caller's translator.
 * AssignmentText picks the table by the assignment's type; a keyboard assignment without a row of
 * its own goes on to CombinationText, which joins the names of several rows. An empty optional and
 * the off text are different answers: the first means no text is known, the second is the text for
 * types the switch does not list. DefaultKeyName translates nothing and returns the language key
 * itself.
 */
#include "devices/keyboard/KeyCaptions.h"

#include "core/KeyCodeTables.h"
#include "devices/page/KeyCaptionRows.h"

namespace kbd {
namespace {

using keycaptions::Code1RowName;
using keycaptions::kOffText;
using keycaptions::RowName;

// The rows of the key's modifier (one bit: several match no row) and of its
// key, in table order, joined with "+"; a named combination replaces them.
// Right Ctrl alone never names itself here, and a zero byte matches no row.
std::wstring CombinationText(const KeyAssignment& a, const Translate& tr) {
  // AssignmentText has already tried the whole assignment as one row, so this is reached only when
  // that found no name.
  if (a.code1 == 0 && a.code2 == 0) return tr(L"com_key_nothing");
  constexpr std::uint8_t kRightCtrl = 0x10;
  std::wstring text;
  for (int row = 0; row < kKeyCodeTableCount; ++row) {
    const KeyAssignment& r = KeyCodeTable[row];
    if (r.type != a.type) continue;
    const bool modifier = a.code1 != 0 && a.code1 != kRightCtrl && r.code1 == a.code1;
    // A row that matches by both codes still adds its name once, while a modifier row and a key
    // row add two parts with a plus between them.
    const bool key = a.code2 != 0 && r.code2 == a.code2;
    if (!modifier && !key) continue;
    if (!text.empty()) text += L"+";
    text += tr(KeyCodeNameTable[row]);
  }
  // The named combination counts only when at least one row matched; otherwise the text stays
  // empty and the caller answers with none.
  const int combo = FindRowByCodes(ComboKeyTable, kComboKeyTableCount, a, false);
  if (!text.empty() && combo >= 0) text = tr(ComboKeyNameTable[combo]);
  return text;
}

}  // namespace

std::optional<std::wstring> AssignmentText(const KeyAssignment& a, const std::vector<std::wstring>& macroNames,
                                           const Translate& tr) {
  switch (a.type) {
    case 0x00:
    case kKeyTypeKeyboard: {
      if (auto t = RowName(KeyCodeTable, KeyCodeNameTable, kKeyCodeTableCount, a, false, tr)) return t;
      std::wstring combination = CombinationText(a, tr);
      if (combination.empty()) return std::nullopt;
      return combination;
    }
    case kKeyTypeMouseButton:
      return Code1RowName(MouseKeyTable, MouseKeyNameTable, kMouseKeyTableCount, a.code1, true, tr);
    case kKeyTypeSwing:
      // Only the top bit of code2 gives the direction: 0x01 is left, 0xFF is right.
      return tr((a.code2 & 0x80) ? L"mouse_key_right_Swing" : L"mouse_key_left_Swing");
    case kKeyTypeWheel:
      return tr((a.code2 & 0x80) ? L"mouse_key_down_Swing" : L"mouse_key_up_Swing");
    case kKeyTypeDpi:
      return Code1RowName(DpiKeyTable, DpiKeyNameTable, kDpiKeyTableCount, a.code1, true, tr);
    case kKeyTypeFire:
      return tr(L"mouse_key_fire_key");
    case kKeyTypeMouseFunction:
      // The first row of this type names the key; its codes are not compared.
      for (int i = 0; i < kMouseFunctionTableCount; ++i)
        if (MouseFunctionTable[i].type == kKeyTypeMouseFunction) return tr(MouseFunctionNameTable[i]);
      return std::nullopt;
    case kKeyTypeShortcut:
      return RowName(ShortcutKeyTable, ShortcutKeyNameTable, kShortcutKeyTableCount, a, false, tr);
    case kKeyTypeShowWindow:
      return RowName(MouseFunctionTable, MouseFunctionNameTable, kMouseFunctionTableCount, a, true, tr);
    case kKeyTypeMedia:
      return RowName(MediaKeyTable, MediaKeyNameTable, kMediaKeyTableCount, a, false, tr);
    case kKeyTypeSystem:
      return RowName(SystemKeyTable, SystemKeyNameTable, kSystemKeyTableCount, a, false, tr);
    case kKeyTypeMacro:
    case kKeyTypeMacroRepeat:
      // code1 is a zero-based index: with three names, 2 has a text and 3 has none.
      if (a.code1 < macroNames.size()) return macroNames[a.code1];
      return std::nullopt;
    case kKeyTypeFnGm:
    case kKeyTypeMKey:
      // A row of the same type and code1 in the mouse function table goes before the key code
      // table.
      for (int i = 0; i < kMouseFunctionTableCount; ++i)
        if (MouseFunctionTable[i].type == a.type && MouseFunctionTable[i].code1 == a.code1)
          return tr(MouseFunctionNameTable[i]);
      return RowName(KeyCodeTable, KeyCodeNameTable, kKeyCodeTableCount, a, true, tr);
    case kKeyTypePointerMove:
    case 0x21:
    case 0x50:
    case 0x60:
    case kKeyTypeCombination:
    case 0xC0:
      return std::nullopt;
    default:
      return std::wstring(kOffText);
  }
}

const wchar_t* DefaultKeyName(const KeyAssignment& defaultCode) {
  const int row = FindRowByCodes(KeyCodeTable, kKeyCodeTableCount, defaultCode, true);
  return row >= 0 ? KeyCodeNameTable[row] : L"";
}

}  // namespace kbd
