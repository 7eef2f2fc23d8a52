#include "shell/NotifyRoutes.h"

#include <cwchar>

#include "core/TextHelpers.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"

using DuiLib::CControlUI;
using DuiLib::CDuiString;

namespace notifyroutes {
namespace {

using W = CMainWnd;
using C = CControlUI*;

void EditActions(W& w, void (CMainWnd::*edit)()) {
  (w.*edit)();
  w.MacroEdited();
}

void InsertMove(W& w, bool horizontal, bool leftOrUp) {
  if (horizontal) {
    w.InsertHorizontalMove(leftOrUp);
  } else {
    w.InsertVerticalMove(leftOrUp);
  }
  w.SaveMacro();
}

constexpr PrefixRoute kClickPrefixes[] = {
    {L"key_", [](W& w, C, int n) { w.OnDeviceKeyClick(n); }},
    {L"color_option_", [](W& w, C, int n) { w.OnLightPresetColor(n); }},
    {L"audiocolor_option_", [](W& w, C, int n) { w.OnAudioPresetColor(n); }},
    {L"windowdeviceset_", [](W& w, C, int n) { w.OpenInputControlPanel(n); }},
    {L"DPI_color_option_", [](W& w, C, int n) { w.ShowColourPicker(n); }},
};

constexpr NameRoute kClickNames[] = {
    {L"default_btn", [](W& w, C) { w.RestoreDefaultSettings(); }},
    {L"reset_repeat_btn", [](W& w, C) { w.ClearRepeatTestInput(); }},
    {L"device_add_btn", [](W& w, C) { w.AddProfile(); }},
    {L"device_sub_btn", [](W& w, C) { w.DeleteProfile(); }},
    {L"device_export_btn", [](W& w, C) { w.ExportProfile(); }},
    {L"device_import_btn", [](W& w, C) { w.ImportProfile(); }},
    {L"device_copy_btn", [](W& w, C) { w.CopyProfile(); }},
    {L"device_reset_btn", [](W& w, C) { w.ResetAll(); }},
    {L"device_profile_edit_save_btn", [](W& w, C) { w.RenameProfile(); }},
    {L"key_butt_keysave", [](W& w, C) { w.CommitKeyAssignment(); }},
    {L"key_butt_keydefalut", [](W& w, C) { w.RestoreDefaultKeyAssignment(); }},
    {L"key_butt_keycancel", [](W& w, C) { w.CancelKeyAssignment(); }},
    {L"key_butt_prosave", [](W& w, C) { w.SaveKeysToDevice(); }},
    {L"macro_btn_starredio", [](W& w, C) { w.OnStartRecordClick(); }},
    {L"macro_btn_stopredio",
     [](W& w, C) {
       w.StopMacroRecording();
       w.MacroEdited();
     }},
    {L"macro_btn_name_add", [](W& w, C) { w.AddMacro(); }},
    {L"macro_btn_name_sub", [](W& w, C) { w.DeleteMacro(); }},
    {L"macro_btn_name_edit", [](W& w, C) { w.RenameMacro(); }},
    // A saved macro a key plays is a change the device has yet to get.
    {L"macro_btn_save",
     [](W& w, C) {
       w.SaveMacro();
       w.MacroEdited();
     }},
    {L"macro_btn_cancel", [](W& w, C) { w.CancelMacroEdit(); }},
    {L"macro_btn_export", [](W& w, C) { w.ExportMacro(); }},
    {L"macro_btn_import", [](W& w, C) { w.ImportMacro(); }},
    // An action edit leaves key editing unfinished where a key plays the macro.
    {L"macro_btn_up", [](W& w, C) { EditActions(w, &CMainWnd::MoveActionUp); }},
    {L"macro_btn_down", [](W& w, C) { EditActions(w, &CMainWnd::MoveActionDown); }},
    {L"macro_btn_uptop", [](W& w, C) { EditActions(w, &CMainWnd::MoveActionToTop); }},
    {L"macro_btn_downbottom", [](W& w, C) { EditActions(w, &CMainWnd::MoveActionToBottom); }},
    {L"macro_btn_delete", [](W& w, C) { EditActions(w, &CMainWnd::DeleteAction); }},
    {L"macro_btn_deleteall", [](W& w, C) { EditActions(w, &CMainWnd::DeleteAllActions); }},
    {L"shootdate_save_btn", [](W& w, C) { w.SendRecoilPatterns(); }},
    {L"shootdate_reset_btn", [](W& w, C) { w.ResetGun(); }},
    {L"shootdate_import_btn", [](W& w, C) { w.ImportShootData(); }},
    {L"shootdate_export_btn", [](W& w, C) { w.ExportShootData(); }},
    {L"bullet_selected_prev", [](W& w, C) { w.StepBullet(false); }},
    {L"bullet_selected_next", [](W& w, C) { w.StepBullet(true); }},
    {L"custom_bright_color_btn", [](W& w, C) { w.FillCustomKeyColors(true); }},
    {L"custom_off_color_btn", [](W& w, C) { w.FillCustomKeyColors(false); }},
    // The click comes before the option flips: ticked now means it is being unticked.
    {L"deng_same_mode",
     [](W& w, C sender) {
       auto* option = sender ? static_cast<DuiLib::COptionUI*>(sender->GetInterface(L"Option")) : nullptr;
       w.OnSameModeOption(!(option && option->IsSelected()));
     }},
    {L"hs_EQ_btn_save", [](W& w, C) { w.SaveCustomEq(); }},
    {L"hs_EQ_btn_delete", [](W& w, C) { w.DeleteCustomEq(); }},
    {L"profile_fun_spread_btn", [](W& w, C) { w.ToggleProfileMenu(); }, true},
    {L"macro_inset_moveleftkey_btn", [](W& w, C) { InsertMove(w, true, true); }, true},
    {L"macro_inset_moverightkey_btn", [](W& w, C) { InsertMove(w, true, false); }, true},
    {L"macro_inset_moveupkey_btn", [](W& w, C) { InsertMove(w, false, true); }, true},
    {L"macro_inset_movedownkey_btn", [](W& w, C) { InsertMove(w, false, false); }, true},
    {L"device_select_prev", [](W& w, C) { w.SelectPrevDevice(); }},
    {L"device_select_next", [](W& w, C) { w.SelectNextDevice(); }},
    {L"Close_bkColor_btn", [](W& w, C) { w.OnAudioBackgroundOff(); }},
    {L"music_setting_btn", [](W& w, C) { w.ShowMusicLightWindow(); }},
};

constexpr PrefixRoute kSelectPrefixes[] = {
    {L"DPI_enable_check_", [](W& w, C, int n) { w.OnDpiStageEnableChanged(n); }},
    {L"DPI_select_check_", [](W& w, C, int n) { w.OnDpiStageSelected(n); }},
    {L"polling_rate_option_", [](W& w, C, int n) { w.OnPollingRateSelected(n); }},
    {L"repeat_delay_check_", [](W& w, C, int n) { w.OnRepeatDelaySelected(n); }},
    {L"mouse_device_seting_option_", [](W& w, C, int n) { w.OnMouseOptionTab(n); }},
    {L"shoot_gun_op_", [](W& w, C, int n) { w.OnGunSelected(n); }},
    {L"bullet_op_", [](W& w, C, int n) { w.OnBulletSelected(n); }},
    {L"magic_option_", [](W& w, C, int n) { w.OnMagicVoiceSelected(n); }},
    {L"6533_eq_option_", [](W& w, C, int n) { w.OnEqPresetSelected(n); }},
    {L"key_ComBox_check_", [](W& w, C, int n) { w.OnModifierOptionSelected(n); }},
};

constexpr NameRoute kSelectNames[] = {
    {L"pointer_precision_check", [](W& w, C) { w.OnPointerPrecisionChanged(); }},
    {L"scrolls_page_check", [](W& w, C) { w.OnScrollPageChanged(); }},
    {L"winlockflag_option", [](W& w, C) { w.OnWinLockChanged(); }},
    {L"wflag_option", [](W& w, C) { w.OnWFlagChanged(); }},
    {L"6flag_option", [](W& w, C) { w.OnSixKeyChanged(); }},
    {L"device_select", [](W& w, C) { w.OnDeviceSelectChanged(); }},
    {L"deng_Op_tab", [](W& w, C) { w.SelectFeatureTab(1); }},
    {L"key_Op_tab", [](W& w, C) { w.SelectFeatureTab(2); }},
    {L"macro_Op_tab", [](W& w, C) { w.SelectFeatureTab(3); }},
    {L"system_Op_tab", [](W& w, C) { w.SelectFeatureTab(4); }},
    {L"cursor_Op_tab", [](W& w, C) { w.SelectFeatureTab(5); }},
    {L"6533_voice_Op_tab", [](W& w, C) { w.SelectFeatureTab(6); }},
    {L"magic_Op_tab", [](W& w, C) { w.SelectFeatureTab(7); }},
    {L"Virtual7.1_Op_tab", [](W& w, C) { w.SelectFeatureTab(8); }},
    {L"deng_FXL_check", [](W& w, C) { w.OnLightDirectionChanged(1); }},
    {L"deng_FXR_check", [](W& w, C) { w.OnLightDirectionChanged(0); }},
    {L"deng_7color_check", [](W& w, C) { w.OnLightColorfulChanged(); }},
    {L"bullet_x_check", [](W& w, C) { w.OnBulletXDirection(); }},
    {L"bullet_y_check", [](W& w, C) { w.OnBulletYDirection(); }},
    {L"magic_enable_option", [](W& w, C) { w.OnMagicVoiceEnable(); }},
    {L"6533_MicIn_option", [](W& w, C) { w.OnMicInToggle(); }},
    {L"6533_MicMoniter_option", [](W& w, C) { w.OnMicMonitorToggle(); }},
    {L"deng_7audiocolor_check", [](W& w, C) { w.OnAudioModeChanged(); }},
    {L"audio_BkColor_check", [](W& w, C) { w.OnAudioTargetChanged(); }},
    {L"audio_FgColor_check", [](W& w, C) { w.OnAudioTargetChanged(); }},
};

constexpr NameRoute kItemSelectNames[] = {
    {L"device_profile_combo", [](W& w, C) { w.ArmProfileSwitch(); }},
    {L"light_combo_modeSelect", [](W& w, C) { w.OnLightModeSelected(); }},
    {L"light_combo_custommodeSelect", [](W& w, C) { w.OnCustomLightSlotSelected(); }},
    {L"keyset_function_combo", [](W& w, C) { w.OnKeyFunctionSelected(); }},
    {L"keyset_macro_over_combo", [](W& w, C) { w.OnMacroRepeatModeSelected(); }},
    {L"macro_name_list", [](W& w, C) { w.OnMacroSelected(); }},
    {L"custom_eq_name_combo", [](W& w, C) { w.OnCustomEqSelected(); }},
    {L"light_combo_ZZCCmodeSelect", [](W& w, C) { w.OnZZCCModeSelected(); }},
    {L"light_combo_audiomodeSelect", [](W& w, C) { w.OnAudioModeChanged(); }},
};

// The value of a slider (or any progress control) that sent a notification.
int ValueOf(C sender) {
  auto* progress = sender ? static_cast<DuiLib::CProgressUI*>(sender->GetInterface(L"Progress")) : nullptr;
  return progress ? progress->GetValue() : 0;
}

constexpr PrefixRoute kValuePrefixes[] = {
    {L"DPI_slider_", [](W& w, C, int n) { w.OnDpiSliderChanged(n); }},
    {L"6533_eq_hz_slider_", [](W& w, C, int n) { w.OnEqBandChanged(n); }},
};

constexpr NameRoute kValueNames[] = {
    {L"pointer_speed_slider", [](W& w, C) { w.OnPointerSpeedChanged(); }},
    {L"scroll_speed_slider", [](W& w, C) { w.OnScrollSpeedChanged(); }},
    {L"double_click_slider", [](W& w, C) { w.OnDoubleClickChanged(); }},
    {L"repeat_rate_slider", [](W& w, C) { w.OnRepeatRateChanged(); }},
    {L"deng_light_slider", [](W& w, C) { w.OnLightBrightnessChanged(); }},
    {L"deng_speed_slider", [](W& w, C) { w.OnLightSpeedChanged(); }},
    {L"6533_MicIn_slider", [](W& w, C) { w.OnMicInLevel(); }},
    {L"6533_MicMoniter_slider", [](W& w, C) { w.OnMicMonitorLevel(); }},
    {L"R_light_slider", [](W& w, C s) { w.OnAudioRecordSlider(0, ValueOf(s)); }},
    {L"G_light_slider", [](W& w, C s) { w.OnAudioRecordSlider(1, ValueOf(s)); }},
    {L"B_light_slider", [](W& w, C s) { w.OnAudioRecordSlider(2, ValueOf(s)); }},
};

constexpr PrefixRoute kMovePrefixes[] = {
    {L"drumo_DPI_slider_", [](W& w, C, int n) { w.OnSecondDpiSliderMoving(n); }},
    {L"DPI_slider_", [](W& w, C, int n) { w.OnDpiSliderMoving(n); }},
};

constexpr NameRoute kColorNames[] = {
    {L"deng_Color_Pallet", [](W& w, C) { w.OnLightPaletteColor(); }},
    {L"deng_audioColor_Pallet", [](W& w, C) { w.OnAudioPaletteColor(); }},
};

constexpr PrefixRoute kKillFocusPrefixes[] = {
    {L"drumo_DPI_edit_", [](W& w, C, int n) { w.OnSecondDpiEditDone(n); }},
    {L"DPI_edit_", [](W& w, C, int n) { w.OnDpiEditDone(n); }},
};

constexpr NameRoute kKillFocusNames[] = {
    {L"deng_edit_R", [](W& w, C) { w.OnLightRedEdit(); }},
    {L"deng_edit_G", [](W& w, C) { w.OnLightGreenEdit(); }},
    {L"deng_edit_B", [](W& w, C) { w.OnLightBlueEdit(); }},
    {L"deng_audioedit_R", [](W& w, C) { w.OnAudioColorEdit(0); }},
    {L"deng_audioedit_G", [](W& w, C) { w.OnAudioColorEdit(1); }},
    {L"deng_audioedit_B", [](W& w, C) { w.OnAudioColorEdit(2); }},
    // The key field gives up the key capture with its focus.
    {L"keyset_keyboard_text_edit", [](W& w, C) { ::SendMessageW(w.GetHWND(), kMsgHookSwitch, 0, 0); }},
    {L"bullet_x_eidt", [](W& w, C) { w.SaveBullet(); }},
    {L"bullet_y_eidt", [](W& w, C) { w.SaveBullet(); }},
    {L"bullet_delay_eidt", [](W& w, C) { w.SaveBullet(); }},
    {L"macro_delay", [](W& w, C) { w.SaveMacro(); }},
};

constexpr const wchar_t* kCommitCombos[] = {
    L"keyset_function_combo",   L"keyset_mousekey_combo", L"keyset_mouseswing_combo", L"keyset_mousewheel_combo",
    L"keyset_mousedpi_combo",   L"keyset_media_combo",    L"keyset_system_combo",     L"keyset_macro_combo",
    L"keyset_macro_over_combo", L"keyset_gunkey_combo",   L"keyset_combokey_combo",
};

constexpr const wchar_t* kCommitEdits[] = {
    L"keyset_mouseswing_num_edit",     L"keyset_mouseswing_delay_edit", L"keyset_mouseswing_speed_edit",
    L"keyset_mousewheel_num_edit",     L"keyset_mousewheel_delay_edit", L"keyset_mousewheel_speed_edit",
    L"keyset_mousefire_interval_edit", L"keyset_mousefire_num_edit",    L"keyset_macro_cycle_edit",
};

}  // namespace

const RouteList kClick{kClickPrefixes, kClickNames};
const RouteList kSelectChanged{kSelectPrefixes, kSelectNames};
const RouteList kItemSelect{{}, kItemSelectNames};
const RouteList kValueChanged{kValuePrefixes, kValueNames};
const RouteList kMoveValueChanged{kMovePrefixes, {}};
const RouteList kColorChanged{{}, kColorNames};
const RouteList kKillFocus{kKillFocusPrefixes, kKillFocusNames};
const std::span<const wchar_t* const> kCommitOnItemSelect{kCommitCombos};
const std::span<const wchar_t* const> kCommitOnKillFocus{kCommitEdits};

}  // namespace notifyroutes

bool RunRoutes(const RouteList& routes, CMainWnd& window, CControlUI* sender, const CDuiString& name) {
  bool ran = false;
  CDuiString prefix;
  int number = 0;
  if (!routes.prefixes.empty() && SplitNameNumber(name, prefix, number)) {
    for (const PrefixRoute& r : routes.prefixes) {
      if (prefix.CompareNoCase(r.prefix) != 0) continue;
      r.run(window, sender, number);
      ran = true;
      break;
    }
  }
  for (const NameRoute& r : routes.names) {
    if (r.exact ? name != r.name : name.CompareNoCase(r.name) != 0) continue;
    r.run(window, sender);
    ran = true;
    break;
  }
  return ran;
}

bool IsNamed(std::span<const wchar_t* const> names, const CDuiString& name) {
  for (const wchar_t* n : names) {
    if (name.CompareNoCase(n) == 0) return true;
  }
  return false;
}
