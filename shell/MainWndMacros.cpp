// The macro commands of the main window: the macro list's buttons, the
// action edits and inserts, recording with the key-capture hook, the macro
// action menu, and deleting a macro with the keys of every profile that use it.
#include <vector>

#include "controls/MsgWnd.h"
#include "core/BasicProfiledata.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "dui/UIMenu.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/MacroControlUI.h"
#include "shell/MainWnd.h"
#include "shell/PanelsOfPage.h"

using namespace DuiLib;

namespace {

constexpr int kKindKeyboard = 1;
constexpr int kKindMouse = 2;
// Label and pattern are separate strings, each ended by a null. The literal's own terminator
// supplies the extra null that closes the list.
constexpr wchar_t kMacroFilter[] = L"Macro Files(*.mac)\0*.mac;\0";

// Two type values mark a macro key. In both, code1 holds the macro's place in the macro list, so
// it can be compared with the panel's selected index.
bool IsMacroKey(const KeyAssignment& a) { return a.type == 0x70 || a.type == 0x71; }

// Keys of macro x go back to their defaults, keys of later macros follow
// them down one number; true when a key changed.
bool Rebind(std::vector<KeyAssignPair>& keys, int x) {
  bool changed = false;
  for (KeyAssignPair& k : keys) {
    if (!IsMacroKey(k.assignment)) continue;
    // With x = 2, keys on macros 1, 2 and 3 end on macro 1, their default and macro 2. Run it once
    // for each deleted macro: a second pass would shift the later keys again.
    if (k.assignment.code1 == x) {
      k.assignment = k.defaultAssignment;
      changed = true;
    } else if (k.assignment.code1 > x) {
      --k.assignment.code1;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

// Null when there is no macro page or the page has no such control, so callers test the result
// before they use it.
CMacroControlUI* CMainWnd::MacroPanel() {
  CMarluneUSBDevice* page = MacroPage();
  return page ? dynamic_cast<CMacroControlUI*>(m_pm.FindSubControlByName(page, L"MacroControlItem")) : nullptr;
}

void CMainWnd::InstallMacroReceivers() {
  auto on = [this](void (CMacroControlUI::*handler)(WPARAM, LPARAM)) {
    // The panel is looked up when an event arrives, not when the receiver is installed, so events
    // go to the page that is current then, or nowhere if it has no panel. The handler is captured
    // by value because it is a parameter that is gone once this returns.
    return [this, handler](CMarluneUSBDevice*, WPARAM w, LPARAM l) {
      if (CMacroControlUI* panel = MacroPanel()) (panel->*handler)(w, l);
    };
  };
  m_HookReceivers.kbMacro = on(&CMacroControlUI::OnRecordKeyEvent);
  m_HookReceivers.kbMacroPrevious = on(&CMacroControlUI::OnInsertKeyEventBefore);
  m_HookReceivers.kbMacroLater = on(&CMacroControlUI::OnInsertKeyEventAfter);
  m_HookReceivers.kbMacroSingle = on(&CMacroControlUI::OnReplaceKeyEvent);
  m_HookReceivers.msMacro = on(&CMacroControlUI::OnRecordMouseEvent);
  m_HookReceivers.msMacroPrevious = on(&CMacroControlUI::OnInsertMouseEventBefore);
  m_HookReceivers.msMacroLater = on(&CMacroControlUI::OnInsertMouseEventAfter);
  m_HookReceivers.msMacroSingle = on(&CMacroControlUI::OnReplaceMouseEvent);
}

void CMainWnd::OnMacroSelected() {
  if (CMacroControlUI* panel = MacroPanel()) panel->OnMacroSelected();
}

void CMainWnd::AddMacro() {
  if (Ask(m_hWnd, L"message_text_28") != 1) return;
  CMacroControlUI* panel = MacroPanel();
  if (!panel) return;
  const CDuiString name = panel->AddMacro();
  // An empty name means that no macro was added, so the key panel's list must not grow either:
  // both lists are addressed by the same index.
  if (name.IsEmpty()) return;
  if (CKeySetControlUI* keys = KeySetPanel(MacroPage())) keys->AddMacroName(name);
  MacroPage()->InitProfileData();
}

void CMainWnd::RenameMacro() {
  CMacroControlUI* panel = MacroPanel();
  if (!panel) return;
  // The panel reports the index through this reference. If it stays -1 the rename ends silently; a
  // valid index with an empty text brings the message box instead.
  int index = -1;
  const CDuiString text = panel->RenameSelectedMacro(index);
  if (index == -1) return;
  if (text.IsEmpty()) {
    ShowMessageBox(nullptr, nullptr, L"message_text_5", m_nDpi, TRUE, 0);
    return;
  }
  CMarluneUSBDevice* page = MacroPage();
  // Keys refer to a macro by index, so a rename leaves their assignments alone. Only the name in
  // the key panel and the labels drawn from it have to follow.
  if (CKeySetControlUI* keys = KeySetPanel(page)) keys->RenameMacroAt(index, text);
  page->InitProfileData();
  if (auto* keyboard = dynamic_cast<CMarluneKeyboardDevice*>(page)) keyboard->LabelKeys();
  if (auto* mouse = dynamic_cast<CMarluneMouseDevice*>(page)) mouse->RefreshKeyInfoList();
}

void CMainWnd::ImportMacro() {
  if (!GetCurrentDevice()) return;
  CDuiString path;
  if (!PickOpenFile(kMacroFilter, m_hWnd, path, 1) || path.IsEmpty()) return;
  CMacroControlUI* panel = MacroPanel();
  // Without a panel the name is empty too, so that case leaves by the same exit as an import that
  // gave no macro.
  const CDuiString name = panel ? panel->ImportMacro(path) : CDuiString();
  if (name.IsEmpty()) return;
  if (CKeySetControlUI* keys = KeySetPanel(MacroPage())) keys->AddMacroName(name);
  MacroPage()->InitProfileData();
}

void CMainWnd::ExportMacro() {
  CMacroControlUI* panel = MacroPanel();
  // Tested before the file dialog opens, so nobody picks a path when there is nothing to export.
  if (!panel || panel->GetSelectedMacroIndex() == -1) return;
  CDuiString path;
  if (PickSaveFile(kMacroFilter, m_hWnd, path, 1) && !path.IsEmpty()) panel->ExportSelectedMacro(path);
}

void CMainWnd::SaveMacro() {
  if (CMacroControlUI* panel = MacroPanel()) panel->OnSaveMacro();
}

// Marks the keys as unsent when at least one key runs the selected macro. The first match is
// enough, and a macro that no key uses leaves the edit state as it is.
void CMainWnd::MacroEdited() {
  CMarluneUSBDevice* page = MacroPage();
  CMacroControlUI* panel = MacroPanel();
  const int x = panel ? panel->GetSelectedMacroIndex() : -1;
  if (!page || x < 0) return;
  auto* keyboard = dynamic_cast<CMarluneKeyboardDevice*>(page);
  auto* mouse = dynamic_cast<CMarluneMouseDevice*>(page);
  const std::vector<KeyAssignPair> keys = keyboard ? keyboard->GetKeyTable()
                                          : mouse  ? mouse->GetKeyAssignments()
                                                   : std::vector<KeyAssignPair>();
  for (const KeyAssignPair& k : keys) {
    if (IsMacroKey(k.assignment) && k.assignment.code1 == x) {
      SetKeyEditState(false, false);
      m_bKeysUnsent = true;  // Cancel does not make the device's copy new
      return;
    }
  }
}

void CMainWnd::CancelMacroEdit() {
  if (CMacroControlUI* panel = MacroPanel()) panel->OnCancelMacroEdit();
}

void CMainWnd::MoveActionUp() {
  if (CMacroControlUI* panel = MacroPanel()) panel->MoveActionUp();
  // SaveMacro looks the panel up itself and does nothing without one, so it can follow
  // unconditionally.
  SaveMacro();
}

void CMainWnd::MoveActionDown() {
  if (CMacroControlUI* panel = MacroPanel()) panel->MoveActionDown();
  SaveMacro();
}

void CMainWnd::MoveActionToTop() {
  if (CMacroControlUI* panel = MacroPanel()) panel->MoveActionToTop();
  SaveMacro();
}

void CMainWnd::MoveActionToBottom() {
  if (CMacroControlUI* panel = MacroPanel()) panel->MoveActionToBottom();
  SaveMacro();
}

void CMainWnd::DeleteAction() {
  if (CMacroControlUI* panel = MacroPanel()) panel->DeleteSelectedAction();
  SaveMacro();
}

void CMainWnd::DeleteAllActions() {
  if (CMacroControlUI* panel = MacroPanel()) panel->DeleteAllActions();
  SaveMacro();
}

// Takes names made of a button and an ending, compared without regard to case; other names insert
// nothing. A click is a down followed by an up: "left_click" calls InsertLeftDown, then
// InsertLeftUp. Nothing is saved here, so the caller has to do that.
void CMainWnd::InsertMouseAction(const CDuiString& item) {
  CMacroControlUI* panel = MacroPanel();
  if (!panel) return;
  const struct {
    const wchar_t* name;
    void (CMacroControlUI::*down)();
    void (CMacroControlUI::*up)();
  } buttons[] = {
      {L"left", &CMacroControlUI::InsertLeftDown, &CMacroControlUI::InsertLeftUp},
      {L"right", &CMacroControlUI::InsertRightDown, &CMacroControlUI::InsertRightUp},
      {L"middle", &CMacroControlUI::InsertMiddleDown, &CMacroControlUI::InsertMiddleUp},
      {L"forward", &CMacroControlUI::InsertForwardDown, &CMacroControlUI::InsertForwardUp},
      {L"back", &CMacroControlUI::InsertBackDown, &CMacroControlUI::InsertBackUp},
  };
  for (const auto& b : buttons) {
    const std::wstring base = b.name;
    if (item.CompareNoCase((base + L"_down").c_str()) == 0) (panel->*b.down)();
    if (item.CompareNoCase((base + L"_up").c_str()) == 0) (panel->*b.up)();
    if (item.CompareNoCase((base + L"_click").c_str()) == 0) {
      (panel->*b.down)();
      (panel->*b.up)();
    }
  }
}

void CMainWnd::InsertHorizontalMove(bool left) {
  if (CMacroControlUI* panel = MacroPanel()) panel->InsertHorizontalMove(left);
}

void CMainWnd::InsertVerticalMove(bool up) {
  if (CMacroControlUI* panel = MacroPanel()) panel->InsertVerticalMove(up);
}

void CMainWnd::OnStartRecordClick() {
  CMacroControlUI* panel = MacroPanel();
  StartMacroRecording(panel && panel->IsFixedTimeChecked() ? 2 : 1, kHookRecord);
}

void CMainWnd::StartMacroRecording(int delayMode, int hookMode) {
  // What is recorded is saved into the selected macro: without one it would be lost.
  CMacroControlUI* panel = MacroPanel();
  if (!panel || !panel->HasRecordingTarget()) return;
  // The panel is put into recording before the hook goes in, so the first captured event already
  // finds it ready.
  panel->BeginRecording(delayMode);
  SetRecordingHook(hookMode, true, true, true);
  m_bRecording = true;
}

void CMainWnd::StopMacroRecording() {
  // The hook always goes and the device list and profile panel come back,
  // even when the device went away while recording.
  CMacroControlUI* panel = MacroPanel();
  if (panel) panel->EndRecording();
  // When switching off, the mode and the two hook flags are not read, so this one call also ends
  // the insert and replace recordings.
  SetRecordingHook(kHookRecord, false, true, true);
  m_bRecording = false;
  // Saved last, after the panel has ended the recording and the hook is gone.
  if (panel) SaveMacro();
}

void CMainWnd::SetRecordingHook(int hookMode, bool on, bool keyboardHook, bool libraryHook) {
  if (on) {
    m_Hook.Install(hookMode, m_hWnd, keyboardHook, libraryHook);
    m_bHookInstalled = true;
  } else {
    m_Hook.Uninstall();
    m_bHookInstalled = false;
  }
  // The end of a recording gives the selector back; keys applied before it
  // are still to be saved to the device.
  const bool unsent = m_bKeysUnsent;
  // The unsent flag is read before this call and set again after the next one, so it ends true
  // whatever the calls do to it. Stopping with unsent keys runs (true, true), then (false, false),
  // then sets the flag.
  SetKeyEditState(true, !on);
  if (!on && unsent) {
    SetKeyEditState(false, false);
    m_bKeysUnsent = true;
  }
}

// Both questions come before the first write, so a "no" to either leaves profiles, keys and macros
// untouched. After that the other profiles' files are rewritten, then the page's own keys, then
// the macro and its name are removed.
void CMainWnd::DeleteMacro() {
  if (!GetCurrentDevice()) return;
  if (Ask(m_hWnd, L"message_text_4") != 1) return;
  CMarluneUSBDevice* page = MacroPage();
  CMacroControlUI* panel = MacroPanel();
  if (!page || !panel) return;
  // Kept from before the deletion, because the key rebinding and RemoveMacroAt both need the old
  // index.
  const int x = panel->GetSelectedMacroIndex();
  if (x == -1) return;
  auto* keyboard = dynamic_cast<CMarluneKeyboardDevice*>(page);
  auto* mouse = dynamic_cast<CMarluneMouseDevice*>(page);
  // A working copy: the page sees the changes only when the table is handed back below. A page
  // that is neither keyboard nor mouse gives an empty list.
  std::vector<KeyAssignPair> keys = keyboard ? keyboard->GetKeyTable()
                                    : mouse  ? mouse->GetKeyAssignments()
                                             : std::vector<KeyAssignPair>();
  for (const KeyAssignPair& k : keys) {
    if (IsMacroKey(k.assignment) && k.assignment.code1 == x) {
      if (Ask(m_hWnd, L"message_text_2") != 1) return;
      // One question covers all keys that use the macro.
      break;
    }
  }
  // Every other profile of the device, rewritten only where a key changed;
  // read apart from the page so the page's own lists stay as they are.
  if (CDeviceProfileUI* profiles = ProfilePanelOf(page)) {
    const int selected = profiles->GetSelectedIndex();
    for (int j = 0, n = profiles->ProfileCount(); j < n; ++j) {
      // The selected profile is changed through the page's live key table further down.
      if (j == selected) continue;
      const std::wstring path = profiles->ProfileFilePath(j).str();
      if (path.empty()) continue;
      CBasicProfiledata other;
      other.SetDefaultProfilePath(page->GetDefaultProfilePath().str());
      other.LoadSecondSection(path);
      std::vector<KeyAssignPair> list = other.GetSecondKeyList();
      if (!Rebind(list, x)) continue;
      other.SetSecondKeyList(list);
      other.SaveSecondTo(path);
    }
  }
  // This can be true even though the second question never came up: deleting macro 1 moves a key
  // on macro 3 to macro 2, and that new number must reach the device as well.
  const bool changed = Rebind(keys, x);
  if (changed && keyboard) keyboard->ReplaceKeyTable(keys);
  if (changed && mouse) mouse->SetKeyAssignments(keys);
  panel->DeleteSelectedMacro();
  if (CKeySetControlUI* keyPanel = KeySetPanel(page)) keyPanel->RemoveMacroAt(x);
  page->InitProfileData();
  // With no key changed, the labels and the device's key data still hold.
  if (!changed) return;
  if (keyboard) keyboard->LabelKeys();
  if (mouse) mouse->RefreshKeyInfoList();
  SaveKeysToDevice();
}

void CMainWnd::ShowMacroActionMenu(TNotifyUI& msg) {
  if (!msg.pSender || msg.pSender->GetName().CompareNoCase(L"macro_action") != 0) return;
  // The previous menu is destroyed before its successor is created.
  m_pMacroMenu.reset();
  POINT at{};
  ::GetCursorPos(&at);
  m_pMacroMenu = std::make_unique<CMenuWnd>();
  m_pMacroMenu->Init(nullptr, STRINGorID(L"XML\\Menus\\macro_action_menu.xml"), at, &m_pm, nullptr, 6);
}

// Returns true when the item belongs to the macro menu, which stops OnMenuCommand from trying its
// own items.
bool CMainWnd::OnMacroMenuCommand(const CDuiString& item) {
  CMacroControlUI* panel = MacroPanel();
  const bool fixed = panel && panel->IsFixedTimeChecked();
  const struct {
    const wchar_t* name;
    int delayMode;  // 0: the constant-delay option decides between 1 and 2
    int hookMode;
  } recordings[] = {
      {L"redio_previous_record_time", 0, kHookInsertBefore},
      {L"redio_previous_constant_time", 2, kHookInsertBefore},
      {L"redio_previous_ignore_time", 3, kHookInsertBefore},
      {L"redio_later_record_time", 0, kHookInsertAfter},
      {L"redio_later_constant_time", 2, kHookInsertAfter},
      {L"redio_later_ignore_time", 3, kHookInsertAfter},
      {L"macro_action_edit", 3, kHookReplace},
  };
  for (const auto& r : recordings) {
    if (item.CompareNoCase(r.name) != 0) continue;
    if (r.delayMode == 0) {
      // The item counts as handled even though no recording starts.
      if (!GetCurrentDevice()) return true;
      if (fixed) SetKeyEditState(false, false);
    }
    // "redio_later_record_time" has mode 0, which becomes 2 with the fixed-time box checked and 1
    // without; "redio_later_ignore_time" stays 3.
    StartMacroRecording(r.delayMode == 0 ? (fixed ? 2 : 1) : r.delayMode, r.hookMode);
    return true;
  }
  // Builds the same fifteen names that InsertMouseAction understands, so a new button or ending
  // has to be added in both places.
  for (const wchar_t* button : {L"left", L"middle", L"right", L"forward", L"back"}) {
    for (const wchar_t* what : {L"_down", L"_up", L"_click"}) {
      if (item.CompareNoCase((std::wstring(button) + what).c_str()) != 0) continue;
      InsertMouseAction(item);
      SaveMacro();
      return true;
    }
  }
  return false;
}
