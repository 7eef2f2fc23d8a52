// The key assignment panel's forwarders: the panel's choice goes into the
// selected key of the current keyboard or mouse page and its profile data
// (commit), and from there to the device with the macros (save to device).
// The key field takes a key pressed anywhere while it has the focus.
#include <string>

#include "controls/MsgWnd.h"
#include "core/KeyCodeTables.h"
#include "core/TextHelpers.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "platform/hook/capture.h"
#include "shell/MainWnd.h"

using namespace DuiLib;

namespace {

constexpr int kFirstPlainKeyRow = 8;

}  // namespace

void CMainWnd::OnKeyFunctionSelected() {
  CKeySetControlUI* panel = KeySetPanel(GetCurrentDevice());
  if (!panel) return;
  const int f = panel->FunctionItemValue(panel->GetSelectedFunction());
  panel->SelectFunctionTab(f);
  panel->PreselectInputs(f);
  if (f == CKeySetControlUI::kFunctionKeyboard) {
    panel->SetKeyNameText(L"");
    panel->SelectModifierCheck(-1);
  }
}

void CMainWnd::OnMacroRepeatModeSelected() {
  if (CKeySetControlUI* panel = KeySetPanel(GetCurrentDevice()))
    panel->ShowMacroCycle(panel->GetMacroOverMode() == CKeySetControlUI::kRepeatCountItem);
}

void CMainWnd::OnModifierOptionSelected(int n) {
  // The five options form no group: the panel keeps the choice exclusive.
  if (CKeySetControlUI* panel = KeySetPanel(GetCurrentDevice())) panel->SelectModifierCheck(n);
  CommitKeyAssignment();
}

void CMainWnd::CommitKeyAssignment() {
  CMarluneUSBDevice* page = MacroPage();
  CKeySetControlUI* panel = KeySetPanel(page);
  // A function with a list left empty (a macro function without macros)
  // would keep the key's old record under the new function's look.
  if (panel && !panel->IsAssignmentComplete()) return;
  if (panel) {
    const KeyAssignPair pair = panel->GetKeyAssignment();
    if (auto* keyboard = dynamic_cast<CMarluneKeyboardDevice*>(page)) {
      keyboard->SetSelectedKeyAssignment(pair);
      keyboard->LabelKeys();
    } else if (auto* mouse = dynamic_cast<CMarluneMouseDevice*>(page)) {
      mouse->SetSelectedKeyAssignment(pair);
      mouse->RefreshKeyInfoList();
    }
    m_bKeysUnsent = true;
  }
  SetKeyEditState(false, false);
}

void CMainWnd::RestoreDefaultKeyAssignment() {
  CMarluneUSBDevice* page = MacroPage();
  CKeySetControlUI* panel = KeySetPanel(page);
  if (!panel) {
    SetKeyEditState(false, false);
    return;
  }
  panel->ShowDefaultAssignment();
  // The keyboard takes the default at once; the mouse only shows it until
  // the user applies and saves it.
  if (page->GetDeviceKind() != kDeviceKeyboard) {
    SetKeyEditState(false, false);
    return;
  }
  CommitKeyAssignment();
  SaveKeysToDevice([this] { SetKeyEditState(false, false); });
}

void CMainWnd::CancelKeyAssignment() {
  if (CKeySetControlUI* panel = KeySetPanel(GetCurrentDevice())) panel->ShowCurrentAssignment();
  // Cancel drops only what the panel shows: a change applied before it is
  // still to be saved to the device.
  SetKeyEditState(false, !m_bKeysUnsent);
}

void CMainWnd::SaveKeysToDevice(const std::function<void()>& after) {
  CMarluneUSBDevice* page = GetCurrentDevice();
  if (!page) {
    SetKeyEditState(false, true);
    if (after) after();
    return;
  }
  // Only keyboards and mice hold a key table.
  const bool holdsKeys = MacroPage() != nullptr;
  // The device's answers come on the UI thread: the macros first, then the
  // key table that points into them.
  page->SendMacros(page->GetMacroList(), [this, page, holdsKeys, after](int macros) {
    // Macros that do not fit stop here: the key table would point at them.
    if (!AcceptMacroResult(macros)) {
      if (after) after();
      return;
    }
    // The key table goes where the device holds another (a macro's save
    // leaves it as it was).
    CDeviceLink::WhereItDiffers only(page->GetLink(), true);
    page->SendCurrentKeyTable(0, [this, page, holdsKeys, macros, after](int keys) {
      const bool written = keys == 1 || !holdsKeys;
      // A key whose hardware key is not known was left as the device had it.
      const bool placed = !page->HasUnplacedKeyChanges();
      if (macros == 0 && written && placed) {
        SetKeyEditState(false, true);
      } else {
        // Not on the device: the buttons stay enabled so the user can save again.
        if (!written) ShowMessageBox(m_hWnd, nullptr, L"message_text_keys_not_sent", m_nDpi, TRUE, 0);
        else if (!placed) ShowMessageBox(m_hWnd, nullptr, L"message_text_keys_not_known", m_nDpi, TRUE, 0);
        SetKeyEditState(false, false);
      }
      if (after) after();
    });
    // The profile keeps the user's keys whether or not the device takes them.
    page->SaveProfileData();
    if (auto* keyboard = dynamic_cast<CMarluneKeyboardDevice*>(page)) keyboard->MarkChangedKeys();
    if (auto* mouse = dynamic_cast<CMarluneMouseDevice*>(page)) mouse->MarkModifiedKeys();
  });
}

void CMainWnd::SendResetKeyTable(CMarluneUSBDevice* page) {
  // Every key goes back to its default, but one whose hardware key is not
  // known keeps what was set up elsewhere.
  page->NoteUnplacedKeys();
  page->SendCurrentKeyTable(0, [this, page](int keys) {
    if (keys == 1 && page->HasUnplacedKeyChanges())
      ShowMessageBox(m_hWnd, nullptr, L"message_text_keys_not_known", m_nDpi, TRUE, 0);
  });
}

void CMainWnd::OnKeyCaptured(WPARAM, LPARAM lParam) {
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  if (!key) return;
  const int row = FindKeyRowByScanCode(static_cast<std::uint8_t>(key->scanCode), (key->flags & LLKHF_EXTENDED) ? 1 : 0);
  if (row < 0 || KeyCodeTable[row].type != kKeyTypeKeyboard) return;
  KeyAssignment record{};
  record.type = KeyCodeTable[row].type;
  record.code1 = KeyCodeTable[row].code1;
  record.code2 = KeyCodeTable[row].code2;
  if (CKeySetControlUI* panel = KeySetPanel(GetCurrentDevice())) {
    if (row >= kFirstPlainKeyRow) {
      // A plain key keeps the modifiers chosen with the options.
      if (panel->GetModifierCheck() == -1) {
        panel->SelectModifierCheck(0);
      } else {
        record.code1 = panel->GetKeyAssignment().assignment.code1;
      }
      panel->SetKeyNameText(KeyCodeNameTable[row]);
    } else {
      // Rows 0-7: left and right Ctrl, Shift, Alt, Win choose their option.
      panel->SelectModifierCheck((row + 1) % 5 + (row + 1) / 5);
      panel->GetKeyAssignment();
      panel->SetKeyNameText(L"");
    }
    panel->SetCurrentAssignment(record);
  }
  CommitKeyAssignment();
}
