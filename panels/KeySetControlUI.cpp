/*
 * Converts a key's record to the state of the panel's controls and back. SetKeyAssignment stores
 * the current and default records, and ShowKeyAssignment spreads a record over the function combo,
 * the function's page and its inputs. GetKeyAssignment goes the other way and keeps its result as
 * the new current record, which is also the fallback wherever an input has no usable choice.
 * BindControls has to run first, once the panel has a paint manager; until then the cached control
 * pointers are null and the methods skip them. Combo item positions serve as table rows or record
 * codes, so the items must stand in the same order as the tables.
 */
#include "panels/KeySetControlUI.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cwchar>
#include <string>

#include "core/DeviceTables.h"
#include "core/KeyCodeTables.h"

using namespace DuiLib;

namespace {

// Indexed by Input, so the names must stand in the order of that enum.
constexpr const wchar_t* kComboNames[] = {
    L"keyset_mousekey_combo", L"keyset_mouseswing_combo", L"keyset_mousewheel_combo", L"keyset_mousedpi_combo",
    L"keyset_media_combo",    L"keyset_system_combo",     L"keyset_macro_combo",      L"keyset_macro_over_combo",
    L"keyset_gunkey_combo",   L"keyset_combokey_combo",
};
// Catches a name added or left out, but not two names swapped: that would compile and bind the
// wrong controls.
static_assert(sizeof(kComboNames) / sizeof(kComboNames[0]) == CKeySetControlUI::kInputComboCount);

// Indexed by NumberInput under the same rule: the order here is the order of the enum.
constexpr const wchar_t* kNumberNames[] = {
    L"keyset_mouseswing_num_edit",     L"keyset_mouseswing_delay_edit", L"keyset_mouseswing_speed_edit",
    L"keyset_mousewheel_num_edit",     L"keyset_mousewheel_delay_edit", L"keyset_mousewheel_speed_edit",
    L"keyset_mousefire_interval_edit", L"keyset_mousefire_num_edit",    L"keyset_macro_cycle_edit",
};
static_assert(sizeof(kNumberNames) / sizeof(kNumberNames[0]) == CKeySetControlUI::kNumberCount);

// Gun items 0 to 3 are stored directly as code1; both building and showing a record check against
// this bound.
constexpr int kGunCount = 4;

// The lists a function's record is built from.
struct FunctionLists {
  int function;
  std::initializer_list<CKeySetControlUI::Input> lists;
};
// The default, fire and keyboard functions have no entry because they use no combo; ListsOf gives
// an empty list for them.
const FunctionLists kFunctionLists[] = {
    {CKeySetControlUI::kFunctionMouseButton, {CKeySetControlUI::kInputMouseKey}},
    {CKeySetControlUI::kFunctionSwing, {CKeySetControlUI::kInputSwingDirection}},
    {CKeySetControlUI::kFunctionWheel, {CKeySetControlUI::kInputWheelDirection}},
    {CKeySetControlUI::kFunctionDpi, {CKeySetControlUI::kInputDpi}},
    {CKeySetControlUI::kFunctionMedia, {CKeySetControlUI::kInputMedia}},
    {CKeySetControlUI::kFunctionSystem, {CKeySetControlUI::kInputSystem}},
    {CKeySetControlUI::kFunctionMacro, {CKeySetControlUI::kInputMacro, CKeySetControlUI::kInputMacroOver}},
    {CKeySetControlUI::kFunctionGun, {CKeySetControlUI::kInputGun}},
    {CKeySetControlUI::kFunctionCombination, {CKeySetControlUI::kInputCombination}},
};

std::initializer_list<CKeySetControlUI::Input> ListsOf(int function) {
  for (const FunctionLists& f : kFunctionLists) {
    // The returned list only points at the array behind this static table, which lives as long as
    // the program. A list assembled inside this function would dangle after the return.
    if (f.function == function) return f.lists;
  }
  return {};
}

template <typename T>
T* As(CControlUI* control, LPCTSTR kind) {
  // GetInterface returns a void pointer, so the cast checks nothing: kind must be the interface
  // name under which the control hands out a T.
  return control ? static_cast<T*>(control->GetInterface(kind)) : nullptr;
}

// The decimal number at the start of a text; anything else reads as 0.
int ParseNumber(const CDuiString& text) {
  const wchar_t* s = text.GetData();
  wchar_t* end = nullptr;
  // Parsing stops at the first character that is no digit, so "12 ms" gives 12. An overflowing
  // text gives the limit of long instead of a wrapped value.
  long v = std::wcstol(s, &end, 10);
  if (end == s) return 0;
  return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// The type and both codes share one integer type, so arguments in the wrong order would compile
// without a warning.
KeyAssignment Codes(std::uint8_t type, std::uint8_t code1, std::uint8_t code2, std::uint16_t id) {
  KeyAssignment k;
  k.id = id;
  k.type = type;
  k.code1 = code1;
  k.code2 = code2;
  return k;
}

}  // namespace

CControlUI* CreateKeySetControlUI() { return new CKeySetControlUI(); }

CKeySetControlUI::~CKeySetControlUI() = default;

LPCTSTR CKeySetControlUI::GetClass() const { return L"KeySetControlUI"; }

LPVOID CKeySetControlUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"KeySetControl") == 0) return static_cast<CKeySetControlUI*>(this);
  // The panel has two base classes, and the cast may move the pointer to the IKeySetPanel part.
  // The caller must cast the void pointer back to exactly the type that belongs to the name it
  // asked for.
  if (std::wcscmp(pstrName, IKeySetPanel::kInterface) == 0) return static_cast<IKeySetPanel*>(this);
  return CHorizontalLayoutUI::GetInterface(pstrName);
}

CControlUI* CKeySetControlUI::Find(LPCTSTR name) {
  return m_pManager ? m_pManager->FindSubControlByName(this, name) : nullptr;
}

// The pointers are looked up once and kept, so controls replaced in the layout later need another
// call. A control that is missing or of another kind leaves a null pointer, which the methods
// using it check for.
void CKeySetControlUI::BindControls() {
  m_pLayout = Find(L"keyset_layout");
  m_pFunctionCombo = As<CComboUI>(Find(L"keyset_function_combo"), L"Combo");
  m_pFunctionTabs = As<CTabLayoutUI>(Find(L"function_switch_tablayout"), L"TabLayout");
  m_pDefaultButton = Find(L"key_butt_keydefalut");
  m_pSaveButton = Find(L"key_butt_keysave");
  m_pCancelButton = Find(L"key_butt_keycancel");
  m_pProfileSaveButton = Find(L"key_butt_prosave");
  for (int i = 0; i < kInputComboCount; ++i) m_pCombos[i] = As<CComboUI>(Find(kComboNames[i]), L"Combo");
  for (int i = 0; i < kNumberCount; ++i) m_pNumbers[i] = As<CEditUI>(Find(kNumberNames[i]), L"Edit");
  m_pKeyNameEdit = As<CEditUI>(Find(L"keyset_keyboard_text_edit"), L"Edit");
  m_pMacroCycleLayout = Find(L"keyset_macro_cycle_layout");
}

void CKeySetControlUI::SetDeviceKind(int kind) {
  m_nDeviceKind = kind;
  // Before BindControls only the kind is remembered and no item is hidden, so the binding has to
  // come first for the list to match the kind.
  if (!m_pFunctionCombo) return;
  for (int i = 0; i < m_pFunctionCombo->GetCount(); ++i) {
    const int f = FunctionItemValue(i);
    // Items without a function number keep their visibility.
    if (f >= 0) m_pFunctionCombo->GetItemAt(i)->SetVisible(IsOffered(f));
  }
}

bool CKeySetControlUI::IsOffered(int function) const {
  return m_nDeviceKind != kDeviceKeyboard || (function != kFunctionDpi && function != kFunctionGun);
}

void CKeySetControlUI::FillMacroList(std::vector<CDuiString> names) {
  // Names are appended to what the combo already holds, so a second call adds to the list and does
  // not replace it.
  for (const CDuiString& name : names) AddMacroName(name);
  // Leaves no macro chosen, so that IsAssignmentComplete reports false for the macro function
  // until one is picked.
  if (CComboUI* macros = Combo(kInputMacro)) macros->SelectItem(-1, false, false);
}

void CKeySetControlUI::AddMacroName(const CDuiString& name) {
  CComboUI* macros = Combo(kInputMacro);
  // Returning before the item is created means nothing is left without an owner when there is no
  // combo.
  if (!macros) return;
  auto* item = new CListLabelElementUI();
  item->SetFixedHeight(30);
  item->SetText(name);
  item->SetResourceText(false);  // the user's own name
  macros->Add(item);
}

void CKeySetControlUI::RemoveMacroAt(int index) {
  CComboUI* macros = Combo(kInputMacro);
  // The item position is what a macro record holds as code1. Removing item 2 moves item 3 to
  // position 2, so a record with code1 2 then refers to that macro; the stored records are not
  // renumbered here.
  if (macros && index >= 0 && index < macros->GetCount()) macros->RemoveAt(index);
}

void CKeySetControlUI::RenameMacroAt(int index, const CDuiString& name) {
  CComboUI* macros = Combo(kInputMacro);
  // An empty name is ignored, so the item keeps its old text.
  if (!macros || index < 0 || index >= macros->GetCount() || name.IsEmpty()) return;
  macros->GetItemAt(index)->SetText(name);
}

void CKeySetControlUI::SetKeyAssignment(KeyAssignPair pair) {
  m_Current = pair.assignment;
  m_Default = pair.defaultAssignment;
  // Both records must be stored before this call, because ShowKeyAssignment compares the shown
  // record with m_Default.
  ShowKeyAssignment(m_Current);
}

// Only the controls change: m_Current keeps its value until GetKeyAssignment builds a record, so
// ShowCurrentAssignment can still bring it back.
void CKeySetControlUI::ShowDefaultAssignment() { ShowKeyAssignment(m_Default); }

void CKeySetControlUI::ShowCurrentAssignment() { ShowKeyAssignment(m_Current); }

CComboUI* CKeySetControlUI::Combo(Input input) const { return m_pCombos[input]; }

CEditUI* CKeySetControlUI::NumberEdit(NumberInput input) const { return m_pNumbers[input]; }

void CKeySetControlUI::SelectInput(Input input, int item) {
  if (CComboUI* combo = Combo(input)) combo->SelectItem(item, false, false);
}

int CKeySetControlUI::GetInput(Input input) {
  CComboUI* combo = Combo(input);
  return combo ? combo->GetCurSel() : -1;
}

void CKeySetControlUI::SetNumber(NumberInput input, int value) {
  if (CEditUI* edit = NumberEdit(input)) edit->SetText(std::to_wstring(value).c_str());
}

int CKeySetControlUI::GetNumber(NumberInput input) {
  CEditUI* edit = NumberEdit(input);
  return edit ? ParseNumber(edit->GetText()) : 0;
}

CDuiString CKeySetControlUI::GetKeyNameText() { return m_pKeyNameEdit ? m_pKeyNameEdit->GetText() : CDuiString(); }

int CKeySetControlUI::GetMacroCount() {
  CComboUI* macros = Combo(kInputMacro);
  return macros ? macros->GetCount() : 0;
}

int CKeySetControlUI::ClampedNumber(NumberInput input, int lo, int hi) {
  const int value = GetNumber(input);
  const int kept = std::clamp(value, lo, hi);
  // The corrected value goes back into the edit so that the field shows what the record holds: 300
  // in a field limited to 0..255 becomes 255, and an empty count field limited to 1..127 becomes
  // 1.
  if (kept != value) SetNumber(input, kept);
  return kept;
}

KeyAssignment CKeySetControlUI::TableRecord(Input input, const KeyAssignment* table, int count) const {
  CComboUI* combo = Combo(input);
  const int item = combo ? combo->GetCurSel() : -1;
  // Covers a missing combo, no selection and a combo with more items than the table has rows,
  // which would otherwise read past its end.
  if (item < 0 || item >= count) return m_Current;
  // The id comes from the table row here, whereas the records built from numbers keep the id of
  // m_Current.
  return Codes(table[item].type, table[item].code1, table[item].code2, table[item].id);
}

KeyAssignPair CKeySetControlUI::GetKeyAssignment() {
  const int item = GetSelectedFunction();
  // With nothing selected the function counts as the default one, so the result is the default
  // record.
  const int function = item < 0 ? kFunctionDefault : FunctionItemValue(item);
  // This start value is also the result for an item without a function number, which falls through
  // to the default case.
  KeyAssignment r = m_Default;
  switch (function) {
    case kFunctionMouseButton:
      r = TableRecord(kInputMouseKey, MouseKeyTable, kMouseKeyTableCount);
      break;
    case kFunctionSwing:
    case kFunctionWheel: {
      const bool swing = function == kFunctionSwing;
      // A count of at most 127 fits in seven bits and leaves the top bit of code2 to tell the
      // direction when the record is shown again.
      const int count = ClampedNumber(swing ? kNumberSwingCount : kNumberWheelCount, 1, 127);
      const int delay = ClampedNumber(swing ? kNumberSwingDelay : kNumberWheelDelay, 0, 15);
      const int speed = ClampedNumber(swing ? kNumberSwingSpeed : kNumberWheelSpeed, 0, 15);
      // No direction chosen counts as the first one (left, up).
      const bool second = GetInput(swing ? kInputSwingDirection : kInputWheelDirection) == 1;
      // Delay fills the high four bits and speed the low four, hence their limit of 15: delay 3
      // and speed 5 give 0x35. ShowKeyAssignment splits the byte the same way.
      const auto code1 = static_cast<std::uint8_t>(delay << 4 | speed);
      r = Codes(swing ? kKeyTypeSwing : kKeyTypeWheel, code1,
                swing ? SwingCode(count, second) : WheelCountCode(count, second), m_Current.id);
      break;
    }
    case kFunctionDpi:
      r = TableRecord(kInputDpi, DpiKeyTable, kDpiKeyTableCount);
      break;
    case kFunctionFire: {
      int interval = ClampedNumber(kNumberFireInterval, 0, 255);
      // An interval of 1 is raised to 2, in the field as well, while 0 is kept.
      if (interval == 1) {
        interval = 2;
        SetNumber(kNumberFireInterval, 2);
      }
      const int count = ClampedNumber(kNumberFireCount, 0, 255);
      r = Codes(kKeyTypeFire, static_cast<std::uint8_t>(interval), static_cast<std::uint8_t>(count), m_Current.id);
      break;
    }
    case kFunctionKeyboard: {
      // The key's usage, code2, cannot be read back from the translated name in the edit, so it is
      // carried over from m_Current. Only the type and the modifier come from the panel.
      r = m_Current;
      r.type = kKeyTypeKeyboard;
      const int check = GetModifierCheck();
      // No option selected (-1) and the "none" option (0) both mean no modifier.
      r.code1 = check <= 0 ? 0 : ModifierBitOfGroup(check);
      // An empty name field means no key, so the carried-over usage must be cleared too.
      if (GetKeyNameText().IsEmpty()) r.code2 = 0;
      break;
    }
    case kFunctionMedia:
      r = TableRecord(kInputMedia, MediaKeyTable, kMediaKeyTableCount);
      break;
    case kFunctionSystem:
      r = TableRecord(kInputSystem, SystemKeyTable, kSystemKeyTableCount);
      break;
    case kFunctionMacro: {
      const int macro = GetInput(kInputMacro);
      // Without a valid macro the whole current record is kept, whatever its type, and the repeat
      // inputs are not looked at.
      if (macro < 0 || macro >= GetMacroCount()) {
        r = m_Current;
        break;
      }
      const int repeat = GetInput(kInputMacroOver);
      r = m_Current;
      r.code1 = static_cast<std::uint8_t>(macro);
      // The repeat mode decides the type and with it the meaning of code2: item 4 stores the typed
      // count in a repeat record, while items 0 to 3 are stored as the mode itself. Macro 2 with
      // item 4 and a count of 10 gives code1 2 and code2 10.
      if (repeat == kRepeatCountItem) {
        r.type = kKeyTypeMacroRepeat;
        r.code2 = static_cast<std::uint8_t>(ClampedNumber(kNumberMacroCycle, 0, 255));
      } else {
        r.type = kKeyTypeMacro;
        r.code2 = static_cast<std::uint8_t>(std::max(repeat, 0));  // no repeat mode chosen: the first
      }
      break;
    }
    case kFunctionGun: {
      const int gun = GetInput(kInputGun);
      r = gun >= 0 && gun < kGunCount ? Codes(kKeyTypeGun, static_cast<std::uint8_t>(gun), 0, m_Current.id) : m_Current;
      break;
    }
    case kFunctionCombination:
      r = TableRecord(kInputCombination, ComboKeyTable, kComboKeyTableCount);
      break;
    default:
      break;
  }
  // Building has a lasting effect: the result becomes the base for the next call, including the
  // cases that fall back to m_Current.
  m_Current = r;
  return KeyAssignPair{m_Current, m_Default};
}

void CKeySetControlUI::SelectTableRow(Input input, const KeyAssignment* table, int count, const KeyAssignment& record) {
  // The row found is used directly as the item position, the reverse of TableRecord.
  const int row = FindRowByCodes(table, count, record, false);
  if (row >= 0) SelectInput(input, row);
}

// The function is passed by reference because a keyboard record may turn out to belong to the
// combination page; the caller then selects the page from the value left here.
void CKeySetControlUI::ShowKeyboardRecord(const KeyAssignment& r, int& function) {
  function = kFunctionKeyboard;
  if (r.code1 == 0) {
    int row = -1;
    // The row condition ends the search at the first match, so the earliest row wins when several
    // share a usage.
    for (int i = 0; i < kKeyCodeTableCount && row < 0; ++i) {
      const KeyAssignment& k = KeyCodeTable[i];
      if (k.type == kKeyTypeKeyboard && k.code1 == 0 && k.code2 == r.code2) row = i;
    }
    if (row >= 0) {
      SelectModifierCheck(0);
      SetKeyNameText(KeyCodeNameTable[row]);
    } else {
      SelectModifierCheck(-1);
      if (m_pKeyNameEdit) m_pKeyNameEdit->SetText(L"");
      // The usage matches no key, so the codes are cleared in m_Current as well. Otherwise
      // GetKeyAssignment, which starts from m_Current, would work from a usage the emptied panel
      // does not show.
      m_Current = r;
      m_Current.code1 = 0;
      m_Current.code2 = 0;
    }
    return;
  }
  if (r.code1 == kModRightCtrl) {
    // A keyboard record with right Ctrl alone is a combination key.
    function = kFunctionCombination;
    SelectTableRow(kInputCombination, ComboKeyTable, kComboKeyTableCount, r);
    return;
  }
  // A value above 0x80 has the top bit and at least one more, so it is no single modifier. The
  // keyboard page is still selected, with its inputs as they were.
  if (r.code1 > 0x80) return;
  int check = 0;
  // The first eight table rows are searched for the modifiers, each matched by its code1 with no
  // usage. When none matches, check stays 0 and the "none" option is selected.
  for (int i = 0; i < 8; ++i) {
    const KeyAssignment& k = KeyCodeTable[i];
    if (k.type == kKeyTypeKeyboard && k.code2 == 0 && k.code1 == r.code1) {
      check = ModifierGroupOfRow(i);
      break;
    }
  }
  SelectModifierCheck(check);
  // The search for the key name starts after the eight modifier rows. It compares the usage alone,
  // since the modifier is already shown by the options.
  for (int i = 8; i < kKeyCodeTableCount; ++i) {
    const KeyAssignment& k = KeyCodeTable[i];
    if (k.type == kKeyTypeKeyboard && k.code1 == 0 && k.code2 == r.code2) {
      SetKeyNameText(KeyCodeNameTable[i]);
      return;
    }
  }
  // A usage no key has keeps the name shown: an empty name would build the
  // record back without its usage.
}

void CKeySetControlUI::ShowKeyAssignment(KeyAssignment r) {
  // A record equal to the default is shown as the default function whatever its type, so a key
  // whose default is a media key does not open the media page.
  const int type = KeyAssignmentEquals(r, m_Default) ? 0 : r.type;
  int function = -1;
  switch (type) {
    case 0:
      function = kFunctionDefault;
      break;
    case kKeyTypeMouseButton:
      function = kFunctionMouseButton;
      SelectTableRow(kInputMouseKey, MouseKeyTable, kMouseKeyTableCount, r);
      break;
    case kKeyTypeSwing:
    case kKeyTypeWheel: {
      const bool swing = type == kKeyTypeSwing;
      function = swing ? kFunctionSwing : kFunctionWheel;
      SetNumber(swing ? kNumberSwingDelay : kNumberWheelDelay, r.code1 >> 4);
      SetNumber(swing ? kNumberSwingSpeed : kNumberWheelSpeed, r.code1 & 0x0F);
      const bool second = (r.code2 & 0x80) != 0;
      // The first direction stores the plain count. For the second, swing keeps the count in the
      // low seven bits, so 0x85 is 5, while wheel stores the negative number as a signed byte:
      // 0xFB has the low bits 123, and 128 - 123 gives 5.
      const int count = !second ? r.code2 : swing ? r.code2 & 0x7F : 128 - (r.code2 & 0x7F);
      SetNumber(swing ? kNumberSwingCount : kNumberWheelCount, count);
      SelectInput(swing ? kInputSwingDirection : kInputWheelDirection, second ? 1 : 0);
      break;
    }
    case kKeyTypeDpi:
      function = kFunctionDpi;
      SelectTableRow(kInputDpi, DpiKeyTable, kDpiKeyTableCount, r);
      break;
    case kKeyTypeFire:
      function = kFunctionFire;
      SetNumber(kNumberFireInterval, r.code1);
      SetNumber(kNumberFireCount, r.code2);
      break;
    case kKeyTypeKeyboard:
      ShowKeyboardRecord(r, function);
      break;
    case kKeyTypeMedia:
      function = kFunctionMedia;
      SelectTableRow(kInputMedia, MediaKeyTable, kMediaKeyTableCount, r);
      break;
    case kKeyTypeSystem:
      function = kFunctionSystem;
      SelectTableRow(kInputSystem, SystemKeyTable, kSystemKeyTableCount, r);
      break;
    case kKeyTypeMacro:
      function = kFunctionMacro;
      // Only a macro the list has is shown as chosen.
      if (r.code1 < GetMacroCount()) {
        SelectInput(kInputMacro, r.code1);
        // A code2 of 4 or more names no plain repeat mode; item 4 belongs to the repeat type, so
        // the list is left without a choice.
        SelectInput(kInputMacroOver, r.code2 < kRepeatCountItem ? r.code2 : -1);
      } else {
        SelectInput(kInputMacro, -1);
        SelectInput(kInputMacroOver, -1);
      }
      ShowMacroCycle(false);
      break;
    case kKeyTypeMacroRepeat: {
      function = kFunctionMacro;
      const bool known = r.code1 < GetMacroCount();
      SelectInput(kInputMacro, known ? r.code1 : -1);
      // The count field appears only together with a macro the list has; its number is still
      // filled in below.
      ShowMacroCycle(known);
      SetNumber(kNumberMacroCycle, r.code2);
      SelectInput(kInputMacroOver, kRepeatCountItem);
      break;
    }
    case kKeyTypeGun:
      function = kFunctionGun;
      SelectInput(kInputGun, r.code1 < kGunCount ? r.code1 : -1);
      break;
    case kKeyTypeCombination:
      function = kFunctionCombination;
      break;
    default:
      break;
  }
  // The inputs are filled before this point, so the page is complete when it is brought up. A type
  // without a case leaves function at -1, finds no item and hides the panel.
  const int item = FindFunctionItem(function);
  // A function the device kind does not offer hides the panel like an unknown one.
  if (item < 0 || !IsOffered(function)) {
    ShowPanel(false);
    return;
  }
  ShowPanel(true);
  // The two calls take different numbers: the combo wants the item's position, the tab layout the
  // function number, and these need not agree.
  SelectFunction(item);
  SelectFunctionTab(function);
}

// The swing and wheel inputs, the keyboard inputs and both stored records are not touched.
void CKeySetControlUI::ResetInputs() {
  for (Input input : {kInputMouseKey, kInputDpi, kInputMedia, kInputSystem, kInputMacro, kInputMacroOver, kInputGun,
                      kInputCombination})
    SelectInput(input, 0);
  SetNumber(kNumberFireInterval, 50);
  SetNumber(kNumberFireCount, 2);
  SetNumber(kNumberMacroCycle, 1);
}

void CKeySetControlUI::PreselectInputs(int function) {
  for (Input input : ListsOf(function)) {
    CComboUI* combo = Combo(input);
    // Only a list without a choice is given its first item, so a choice made earlier survives
    // switching between functions.
    if (combo && combo->GetCurSel() < 0 && combo->GetCount() > 0) SelectInput(input, 0);
  }
  // Has to follow the loop: the repeat list may just have been given item 0, and the count field
  // must match that.
  if (function == kFunctionMacro) ShowMacroCycle(GetInput(kInputMacroOver) == kRepeatCountItem);
}

bool CKeySetControlUI::IsAssignmentComplete() {
  const int item = GetSelectedFunction();
  for (Input input : ListsOf(item < 0 ? kFunctionDefault : FunctionItemValue(item))) {
    // A combo the layout lacks does not count as an open choice. The default, fire and keyboard
    // functions have no lists and are complete at once.
    if (Combo(input) && GetInput(input) < 0) return false;
  }
  return true;
}

void CKeySetControlUI::ShowPanel(bool show) {
  if (m_pLayout) m_pLayout->SetVisible(show);
}

void CKeySetControlUI::SelectFunction(int item) {
  if (m_pFunctionCombo) m_pFunctionCombo->SelectItem(item, false, false);
}

int CKeySetControlUI::GetSelectedFunction() { return m_pFunctionCombo ? m_pFunctionCombo->GetCurSel() : -1; }

int CKeySetControlUI::FunctionItemValue(int item) {
  CControlUI* c = m_pFunctionCombo ? m_pFunctionCombo->GetItemAt(item) : nullptr;
  if (!c || c->GetUserData().IsEmpty()) return -1;
  // User data that is not empty but no number reads as 0, which is kFunctionDefault.
  return ParseNumber(c->GetUserData());
}

int CKeySetControlUI::FindFunctionItem(int function) {
  // Items without user data report -1 themselves, so without this check an unknown function would
  // match the first of them.
  if (!m_pFunctionCombo || function < 0) return -1;
  for (int i = 0; i < m_pFunctionCombo->GetCount(); ++i) {
    if (FunctionItemValue(i) == function) return i;
  }
  return -1;
}

void CKeySetControlUI::SelectFunctionTab(int function) {
  // The function number is used directly as the page index, so the pages must stand in the order
  // of the Function enum.
  if (m_pFunctionTabs) m_pFunctionTabs->SelectItem(function, false);
}

int CKeySetControlUI::GetMacroOverMode() { return GetInput(kInputMacroOver); }

void CKeySetControlUI::ShowMacroCycle(bool show) {
  if (m_pMacroCycleLayout) m_pMacroCycleLayout->SetVisible(show);
}

bool CKeySetControlUI::IsMacroCycleShown() { return m_pMacroCycleLayout && m_pMacroCycleLayout->IsVisible(); }

void CKeySetControlUI::SetKeyNameText(LPCTSTR key) {
  if (!m_pKeyNameEdit) return;
  // The hidden label translates the key through the interface language.
  if (CControlUI* label = Find(L"text_test")) {
    label->SetText(key);
    m_pKeyNameEdit->SetText(label->GetText());
  } else {
    m_pKeyNameEdit->SetText(CResourceManager::GetInstance()->GetText(key));
  }
}

COptionUI* CKeySetControlUI::ModifierOption(int check) {
  return As<COptionUI>(Find((L"key_ComBox_check_" + std::to_wstring(check)).c_str()), L"Option");
}

void CKeySetControlUI::SelectModifierCheck(int check) {
  for (int i = 0; i <= 4; ++i) {
    // Every option is set explicitly, so -1 matches none of them and clears them all.
    if (COptionUI* option = ModifierOption(i)) option->Selected(i == check, false);
  }
}

int CKeySetControlUI::GetModifierCheck() {
  for (int i = 0; i <= 4; ++i) {
    COptionUI* option = ModifierOption(i);
    // If several options were selected, the lowest number would win.
    if (option && option->IsSelected()) return i;
  }
  return -1;
}

void CKeySetControlUI::EnableButtons(bool enabled) {
  // The default button is not among these and keeps its state.
  for (CControlUI* button : {m_pSaveButton, m_pCancelButton, m_pProfileSaveButton}) {
    if (button) button->SetEnabled(enabled);
  }
}
