// Control-to-device forwarders: the
// headset's audio panels, whose notifications reach the current headset page.
#include <cwchar>

#include "controls/MsgWnd.h"
#include "devices/MarluneHS6533Device.h"
#include "shell/MainWnd.h"

using namespace DuiLib;

namespace {

// The n of a name that starts with prefix followed by digits; -1 otherwise.
int NumberAfter(const CDuiString& name, const wchar_t* prefix) {
  const std::size_t n = std::wcslen(prefix);
  if (static_cast<std::size_t>(name.GetLength()) <= n || std::wcsncmp(name.GetData(), prefix, n) != 0) return -1;
  int v = 0;
  for (const wchar_t* p = name.GetData() + n; *p; ++p) {
    if (*p < L'0' || *p > L'9' || v > 1000) return -1;
    v = v * 10 + (*p - L'0');
  }
  return v;
}

}  // namespace

CMarluneHS6533Device* CMainWnd::CurrentHeadset() {
  CMarluneUSBDevice* device = GetCurrentDevice();
  return device && device->GetDeviceKind() == kDeviceHeadset ? static_cast<CMarluneHS6533Device*>(device) : nullptr;
}

bool CMainWnd::RouteForwarders(TNotifyUI& msg) {
  if (!msg.pSender) return false;
  if (RouteMouse(msg)) return true;
  const CDuiString name = msg.pSender->GetName();
  if (msg.sType == L"selectchanged") {
    if (const int n = NumberAfter(name, L"magic_option_"); n >= 0) {
      OnMagicVoiceSelected(n);
    } else if (const int p = NumberAfter(name, L"6533_eq_option_"); p >= 0) {
      OnEqPresetSelected(p);
    } else if (name == L"magic_enable_option") {
      OnMagicVoiceEnable();
    } else if (name == L"6533_MicIn_option") {
      OnMicInToggle();
    } else if (name == L"6533_MicMoniter_option") {
      OnMicMonitorToggle();
    } else {
      return false;
    }
    return true;
  }
  if (msg.sType == L"valuechanged") {
    if (const int n = NumberAfter(name, L"6533_eq_hz_slider_"); n >= 0) {
      OnEqBandChanged(n);
    } else if (name == L"6533_MicIn_slider") {
      OnMicInLevel();
    } else if (name == L"6533_MicMoniter_slider") {
      OnMicMonitorLevel();
    } else {
      return false;
    }
    return true;
  }
  if (msg.sType == L"itemselect" && name == L"custom_eq_name_combo") {
    OnCustomEqSelected();
    return true;
  }
  if (msg.sType == L"click" && name == L"hs_EQ_btn_save") {
    SaveCustomEq();
    return true;
  }
  if (msg.sType == L"click" && name == L"hs_EQ_btn_delete") {
    DeleteCustomEq();
    return true;
  }
  return false;
}

void CMainWnd::OnMagicVoiceEnable() {
  if (CMarluneHS6533Device* hs = CurrentHeadset()) hs->SetMagicVoiceEnabled();
}
void CMainWnd::OnMagicVoiceSelected(int n) {
  if (CMarluneHS6533Device* hs = CurrentHeadset()) hs->SelectMagicVoice(n);
}
void CMainWnd::OnMicInToggle() {
  if (CMarluneHS6533Device* hs = CurrentHeadset()) hs->ToggleMicIn();
}
void CMainWnd::OnMicInLevel() {
  if (CMarluneHS6533Device* hs = CurrentHeadset()) hs->OnMicInLevelChanged();
}
void CMainWnd::OnMicMonitorToggle() {
  if (CMarluneHS6533Device* hs = CurrentHeadset()) hs->ToggleMicMonitor();
}
void CMainWnd::OnMicMonitorLevel() {
  if (CMarluneHS6533Device* hs = CurrentHeadset()) hs->OnMicMonitorLevelChanged();
}
void CMainWnd::OnEqBandChanged(int n) {
  if (CMarluneHS6533Device* hs = CurrentHeadset()) hs->OnEqBandChanged(n);
}
void CMainWnd::OnEqPresetSelected(int n) {
  if (CMarluneHS6533Device* hs = CurrentHeadset()) hs->ApplyEqPreset(n);
}
void CMainWnd::OnCustomEqSelected() {
  if (CMarluneHS6533Device* hs = CurrentHeadset()) hs->ApplyCustomEq();
}
void CMainWnd::SaveCustomEq() {
  CMarluneHS6533Device* hs = CurrentHeadset();
  if (hs && hs->SaveCustomEq() == 0) ShowMessageBox(nullptr, L"message_title", L"message_text_5", 96, TRUE, 0);
}
void CMainWnd::DeleteCustomEq() {
  if (CMarluneHS6533Device* hs = CurrentHeadset()) hs->DeleteCustomEq();
}
