/*
 * Turns a key assignment into the text shown for it. KeyCaption picks the source by the
 * assignment's type: a row of that type's key table, a fixed language key, or the macro's own
 * name. Keyboard codes without a row of their own go on to Combination, which builds the text from
 * single modifier and key rows. An empty result and the off text are different answers, so a new
 * type has to be put on the right side of that line.
 */
#include "devices/mouse/MouseKeyCaptions.h"

#include "core/KeyCodeTables.h"
#include "devices/page/KeyCaptionRows.h"

namespace mouse {
namespace {

using keycaptions::Code1RowName;
using keycaptions::kOffText;
using keycaptions::RowName;

// Each set modifier bit by its row's name, then the key's, joined with "+".
std::optional<std::wstring> Combination(const KeyAssignment& a, const Translate& tr) {
  std::wstring text;
  auto append = [&](const KeyAssignment& part) {
    const int row = FindRowByCodes(KeyCodeTable, kKeyCodeTableCount, part, true);
    // A part without a row is left out together with its "+", so the text never starts or ends
    // with a stray separator.
    if (row < 0) return;
    if (!text.empty()) text += L"+";
    text += tr(KeyCodeNameTable[row]);
  };
  // Bits go from low to high, which fixes the order of the names: code1 0x05 with a code2 looks up
  // 0x01, then 0x04, then the key.
  for (int bit = 0; bit < 8; ++bit) {
    if (!(a.code1 & (1 << bit))) continue;
    KeyAssignment modifier;
    modifier.type = kKeyTypeKeyboard;
    modifier.code1 = static_cast<std::uint8_t>(1 << bit);
    append(modifier);
  }
  if (a.code2) {
    KeyAssignment key;
    key.type = kKeyTypeKeyboard;
    key.code2 = a.code2;
    append(key);
  }
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::wstring> KeyCaption(const KeyAssignment& a, const std::vector<std::wstring>& macroNames,
                                       const Translate& tr) {
  switch (a.type) {
    case 0x00:
    case kKeyTypeKeyboard:
      // The row of the whole assignment is tried first; only codes without one are taken apart.
      // The all-zero test has to come before Combination, which would find no part and return
      // nothing.
      if (auto t = RowName(KeyCodeTable, KeyCodeNameTable, kKeyCodeTableCount, a, false, tr)) return t;
      if (a.code1 == 0 && a.code2 == 0) return tr(L"com_key_nothing");
      return Combination(a, tr);
    case kKeyTypeMouseButton:
      return Code1RowName(MouseKeyTable, MouseKeyNameTable, kMouseKeyTableCount, a.code1, false, tr);
    case kKeyTypeSwing:
      // The top bit of code2 gives the direction, as the sign of a signed byte would: 0x01 reads
      // as left, 0xFF as right. The wheel below works the same way, with up and down.
      return tr((a.code2 & 0x80) ? L"mouse_key_right_Swing" : L"mouse_key_left_Swing");
    case kKeyTypeWheel:
      return tr((a.code2 & 0x80) ? L"mouse_key_down_Swing" : L"mouse_key_up_Swing");
    case kKeyTypeDpi:
      return Code1RowName(DpiKeyTable, DpiKeyNameTable, kDpiKeyTableCount, a.code1, false, tr);
    case kKeyTypeFire:
      return tr(L"mouse_key_fire_key");
    case kKeyTypeMouseFunction:
      return tr(L"mouse_key_DPI_shift");
    case kKeyTypeShortcut:
      return RowName(ShortcutKeyTable, ShortcutKeyNameTable, kShortcutKeyTableCount, a, false, tr);
    case kKeyTypeShowWindow:
      if (a.code1 == 0 && a.code2 == 0) return tr(L"show_window");
      return std::nullopt;
    case kKeyTypeMedia:
      return RowName(MediaKeyTable, MediaKeyNameTable, kMediaKeyTableCount, a, false, tr);
    case kKeyTypeSystem:
      return RowName(SystemKeyTable, SystemKeyNameTable, kSystemKeyTableCount, a, false, tr);
    case kKeyTypeMacro:
    case kKeyTypeMacroRepeat:
      // code1 is the index into the caller's list. The name is the user's own text, so it does not
      // go through tr.
      if (a.code1 < macroNames.size()) return macroNames[a.code1];
      return std::nullopt;
    case kKeyTypeGun: {
      static const wchar_t* const kGuns[] = {L"gun_1_txt", L"gun_2_txt", L"gun_3_txt", L"gun_4_txt"};
      if (a.code1 < 4) return tr(kGuns[a.code1]);
      return std::nullopt;
    }
    case kKeyTypeFnGm:
      // These two codes are answered before the key table is asked, so a table row for them would
      // have no effect here.
      if (a.code1 == 0x02) return tr(L"mouse_key_smart_key");
      if (a.code1 == 0x00) return tr(L"com_key_nothing");
      return RowName(KeyCodeTable, KeyCodeNameTable, kKeyCodeTableCount, a, true, tr);
    // Listed one by one because they give no caption at all, while a type unknown to this switch
    // falls to the default and shows the off text.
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

}  // namespace mouse
