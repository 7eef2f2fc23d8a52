// Where the notifications of the profile panel, the feature tabs and the keys
// of the device picture lead. Names are compared without regard to case,
// except the spread button's, which must match exactly.
#include <cwchar>

#include "core/TextHelpers.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"

using namespace DuiLib;

namespace {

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

constexpr const wchar_t* kFeatureTabs[] = {
    L"deng_Op_tab",   L"key_Op_tab",        L"macro_Op_tab", L"system_Op_tab",
    L"cursor_Op_tab", L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab",
};

constexpr UINT kProfileSwitchDelayMs = 400;

}  // namespace

bool CMainWnd::RouteProfileNotify(TNotifyUI& msg) {
  if (!msg.pSender) return false;
  const CDuiString name = msg.pSender->GetName();
  if (msg.sType == L"click") {
    CDuiString prefix;
    int number = 0;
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
    for (int tab = 1; tab <= static_cast<int>(std::size(kFeatureTabs)); ++tab) {
      if (name.CompareNoCase(kFeatureTabs[tab - 1]) == 0) {
        SelectFeatureTab(tab);
        return true;
      }
    }
  }
  return false;
}
