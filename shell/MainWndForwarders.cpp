// The headset's audio panels: their controls reach the current headset page.
// Only the headset's forwarders live here: the notification routes
// (NotifyRoutes.cpp) send the audio panels' controls to the main window, which
// passes each to the headset page shown; other pages' controls are routed
// elsewhere in the MainWnd*.cpp files.
#include "controls/MsgWnd.h"
#include "devices/headset/MarluneHS6533Device.h"
#include "shell/MainWnd.h"

using namespace DuiLib;

CMarluneHS6533Device* CMainWnd::CurrentHeadset() {
  CMarluneUSBDevice* device = GetCurrentDevice();
  return device && device->GetDeviceKind() == kDeviceHeadset ? static_cast<CMarluneHS6533Device*>(device) : nullptr;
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
  if (hs && hs->SaveCustomEq() == 0) ShowMessageBox(nullptr, nullptr, L"message_text_5", m_nDpi, TRUE, 0);
}
void CMainWnd::DeleteCustomEq() {
  if (CMarluneHS6533Device* hs = CurrentHeadset()) hs->DeleteCustomEq();
}
