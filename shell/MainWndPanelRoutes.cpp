// Where the notifications of the profile panel, the feature tabs, the keys
// of the device picture and the macro panel lead. Names are compared without
// regard to case, except the spread button's and the move inserts', which
// must match exactly.
#include <cwchar>

#include "core/TextHelpers.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"

using namespace DuiLib;

namespace {

// Ties a control's name to a CMainWnd method without arguments, so a plain button needs only a
// table row. A click that must pass a value or do more afterwards is handled outside the plain
// tables or in a loop of its own.
struct ClickRoute {
  const wchar_t* name;
  void (CMainWnd::*run)();
};

constexpr ClickRoute kProfileClicks[] = {
    {L"default_btn", &CMainWnd::RestoreDefaultSettings}, {L"device_add_btn", &CMainWnd::AddProfile},
    {L"device_sub_btn", &CMainWnd::DeleteProfile},       {L"device_export_btn", &CMainWnd::ExportProfile},
    {L"device_import_btn", &CMainWnd::ImportProfile},    {L"device_copy_btn", &CMainWnd::CopyProfile},
    {L"device_reset_btn", &CMainWnd::ResetAll},          {L"device_profile_edit_save_btn", &CMainWnd::RenameProfile},
};

// The order is part of the meaning: an entry's position plus one is the tab number handed on.
// key_Op_tab comes second and so gives 2, the number OnDeviceKeyClick tests before it selects a
// key; moving entries would change what a key click does.
constexpr const wchar_t* kFeatureTabs[] = {
    L"deng_Op_tab",   L"key_Op_tab",        L"macro_Op_tab", L"system_Op_tab",
    L"cursor_Op_tab", L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab",
};

constexpr ClickRoute kMacroClicks[] = {
    {L"macro_btn_starredio", &CMainWnd::OnStartRecordClick},
    {L"macro_btn_name_add", &CMainWnd::AddMacro},
    {L"macro_btn_name_sub", &CMainWnd::DeleteMacro},
    {L"macro_btn_name_edit", &CMainWnd::RenameMacro},
    {L"macro_btn_save", &CMainWnd::SaveMacro},
    {L"macro_btn_cancel", &CMainWnd::CancelMacroEdit},
    {L"macro_btn_export", &CMainWnd::ExportMacro},
    {L"macro_btn_import", &CMainWnd::ImportMacro},
};

// Action edits; each leaves key editing unfinished.
constexpr ClickRoute kActionClicks[] = {
    {L"macro_btn_up", &CMainWnd::MoveActionUp},       {L"macro_btn_down", &CMainWnd::MoveActionDown},
    {L"macro_btn_uptop", &CMainWnd::MoveActionToTop}, {L"macro_btn_downbottom", &CMainWnd::MoveActionToBottom},
    {L"macro_btn_delete", &CMainWnd::DeleteAction},   {L"macro_btn_deleteall", &CMainWnd::DeleteAllActions},
};

// In milliseconds. Setting a timer again under the same window and id restarts it, so stepping
// quickly through the profile list ends in one expiry, not one for each profile passed.
constexpr UINT kProfileSwitchDelayMs = 400;

}  // namespace

// Returns true once a handler has run, and false for a missing sender or a name and event it has
// no route for.
bool CMainWnd::RouteProfileNotify(TNotifyUI& msg) {
  if (!msg.pSender) return false;
  const CDuiString name = msg.pSender->GetName();
  if (msg.sType == L"click") {
    CDuiString prefix;
    int number = 0;
    // Keys of the picture are matched by pattern instead of by table: a name split into "key_" and
    // 12 calls OnDeviceKeyClick(12).
    if (SplitNameNumber(name, prefix, number) && prefix.CompareNoCase(L"key_") == 0) {
      OnDeviceKeyClick(number);
      return true;
    }
    if (name == L"profile_fun_spread_btn") {
      ToggleProfileMenu();
      return true;
    }
    for (const ClickRoute& r : kProfileClicks) {
      if (name.CompareNoCase(r.name) == 0) {
        (this->*r.run)();
        return true;
      }
    }
  } else if (msg.sType == L"itemselect") {
    if (name.CompareNoCase(L"device_profile_combo") == 0) {
      ::SetTimer(m_hWnd, kTimerApplyProfile, kProfileSwitchDelayMs, nullptr);
      return true;
    }
  } else if (msg.sType == L"selectchanged") {
    // Tabs count from 1 and the array from 0, hence tab - 1: magic_Op_tab at index 6 selects tab
    // 7.
    for (int tab = 1; tab <= static_cast<int>(std::size(kFeatureTabs)); ++tab) {
      if (name.CompareNoCase(kFeatureTabs[tab - 1]) == 0) {
        SelectFeatureTab(tab);
        return true;
      }
    }
  }
  return false;
}

bool CMainWnd::RouteMacroNotify(TNotifyUI& msg) {
  if (!msg.pSender) return false;
  const CDuiString name = msg.pSender->GetName();
  if (msg.sType == L"click") {
    // Not a row of kMacroClicks because the key edit state has to be set too, once the recording
    // has been stopped.
    if (name.CompareNoCase(L"macro_btn_stopredio") == 0) {
      StopMacroRecording();
      SetKeyEditState(false, false);
      return true;
    }
    for (const ClickRoute& r : kMacroClicks) {
      if (name.CompareNoCase(r.name) == 0) {
        (this->*r.run)();
        return true;
      }
    }
    for (const ClickRoute& r : kActionClicks) {
      if (name.CompareNoCase(r.name) == 0) {
        (this->*r.run)();
        SetKeyEditState(false, false);
        return true;
      }
    }
    // One row for each arrow: the up button has horizontal false and first true, so it ends in
    // InsertVerticalMove(true).
    const struct {
      const wchar_t* name;
      bool horizontal;
      bool first;  // left or up
    } moves[] = {{L"macro_inset_moveleftkey_btn", true, true},
                 {L"macro_inset_moverightkey_btn", true, false},
                 {L"macro_inset_moveupkey_btn", false, true},
                 {L"macro_inset_movedownkey_btn", false, false}};
    for (const auto& m : moves) {
      if (name != m.name) continue;
      if (m.horizontal) {
        InsertHorizontalMove(m.first);
      } else {
        InsertVerticalMove(m.first);
      }
      // An inserted move is saved at once, whereas the action edits above only set the key edit
      // state.
      SaveMacro();
      return true;
    }
  } else if (msg.sType == L"itemselect" && name.CompareNoCase(L"macro_name_list") == 0) {
    OnMacroSelected();
    return true;
  } else if (msg.sType == L"killfocus" && name.CompareNoCase(L"macro_delay") == 0) {
    // Leaving the delay field saves the macro, without a click on the save button.
    SaveMacro();
    return true;
  } else if (msg.sType == L"itemactivate" && name.CompareNoCase(L"macro_action") == 0) {
    ShowMacroActionMenu(msg);
    return true;
  }
  // A click that matches no name also ends here, since the later branches test other event types.
  return false;
}
