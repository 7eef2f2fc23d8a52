// Construction, the base bodies of the virtual interface, setters and folders.
#include "devices/page/MarluneUSBDevice.h"

#include <algorithm>

#include "platform/msg/window.h"
#include "platform/shell/folders.h"

namespace {

int ClampCount(int n) { return std::clamp(n, 0, light::kMaxLeds); }

}  // namespace

DuiLib::CControlUI* CreateMarluneUSBDevice() { return new CMarluneUSBDevice(); }

CMarluneUSBDevice::CMarluneUSBDevice() = default;

CMarluneUSBDevice::~CMarluneUSBDevice() {
  CloseHandle(m_hLightPassesWanted);
  m_pKeyPanel = nullptr;
  m_pOptionPanel = nullptr;
  m_pPowerWidget = nullptr;
  m_KeyButtons.clear();
  m_LedButtons.clear();
  m_KeyToHardware.clear();
  m_KeyToLed.clear();
  m_KeyNameMap.clear();
}

LPCTSTR CMarluneUSBDevice::GetClass() const { return L"MarluneUSBDevice"; }

LPVOID CMarluneUSBDevice::GetInterface(LPCTSTR name) { return DuiLib::CHorizontalLayoutUI::GetInterface(name); }

int CMarluneUSBDevice::ApplyProfileLighting() { return 0; }
void CMarluneUSBDevice::OnDeviceAttached() {}
void CMarluneUSBDevice::ReloadFromDevice() {}
void CMarluneUSBDevice::OnTimer1003() {}
void CMarluneUSBDevice::OnTimer1004() {}
void CMarluneUSBDevice::UpdatePowerStatus() {}
bool CMarluneUSBDevice::IsLinkUp() { return true; }
int CMarluneUSBDevice::LoadProfileData() { return 0; }
int CMarluneUSBDevice::ReservedQuery() { return 0; }
void CMarluneUSBDevice::RefreshPage() {}
void CMarluneUSBDevice::ReservedAction1() {}
void CMarluneUSBDevice::ReservedAction2() {}
void CMarluneUSBDevice::RevalidateMacroKeys() {}
void CMarluneUSBDevice::RestoreDefaultProfile() {}
std::vector<int> CMarluneUSBDevice::GetMacroList() { return {}; }
int CMarluneUSBDevice::SendKeyTable(int, std::vector<KeyAssignPair>) { return 0; }
int CMarluneUSBDevice::SendCurrentKeyTable(int) { return 0; }
int CMarluneUSBDevice::SendCurrentAltKeyTable(int) { return 0; }
int CMarluneUSBDevice::SendAltKeyTable(int, std::vector<KeyAssignPair>) { return 0; }
int CMarluneUSBDevice::SendMacros(std::vector<int>) { return 0; }
int CMarluneUSBDevice::SendProfileSettings(int, int, int, int, int) { return 0; }
void CMarluneUSBDevice::InitProfileData() {}
void CMarluneUSBDevice::SetKeyNameMap(std::map<int, CDuiString> names) { m_KeyNameMap = std::move(names); }
int CMarluneUSBDevice::GetFeatureTab() { return m_nFeatureTab; }
void CMarluneUSBDevice::SetProfilePaths() {}
CDuiString CMarluneUSBDevice::GetProfilePath() { return CDuiString(); }
void CMarluneUSBDevice::SaveProfileData() {}
void CMarluneUSBDevice::SetDefaultDataIndex(int index) { m_nDefaultDataIndex = index; }
int CMarluneUSBDevice::GetDefaultDataIndex() { return m_nDefaultDataIndex; }
void CMarluneUSBDevice::SelectKey(int key) { m_nSelectedKey = key; }
void CMarluneUSBDevice::SelectAltKey(int key) { m_nSelectedAltKey = key; }
void CMarluneUSBDevice::FeedAudioLevels(const int*, int) {}
void CMarluneUSBDevice::SetExternalColor(const int*, int) {}
int CMarluneUSBDevice::BuildDevicePage() { return 0; }
void CMarluneUSBDevice::OpenSyncListener(const CDuiString&, int) {}
void CMarluneUSBDevice::CloseSyncListener(int) {}
void CMarluneUSBDevice::ReopenSyncListener(const CDuiString&, int) {}
bool CMarluneUSBDevice::IsSyncListenerRunning(int) { return false; }

void CMarluneUSBDevice::SetLedColor(int index, DWORD color) {
  m_Engine.Leds().Set(index, color);
  WakeLightPreview();
}

void CMarluneUSBDevice::SetLightPassesWanted(bool wanted) {
  // Every event signal wakes each waiting thread to look: only changes signal.
  if (m_bLightPassesWanted.exchange(wanted) == wanted) return;
  if (wanted) {
    SetEvent(m_hLightPassesWanted);
  } else {
    ResetEvent(m_hLightPassesWanted);
  }
}

bool CMarluneUSBDevice::WaitForLightPasses(HANDLE stop) {
  if (m_bLightPassesWanted.load()) return false;
  const HANDLE handles[2] = {stop, m_hLightPassesWanted};
  return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
}

bool CMarluneUSBDevice::IsLightPreviewStill() { return false; }

bool CMarluneUSBDevice::TakesLedFrames() { return false; }

void CMarluneUSBDevice::WakeLightPreview() {
  m_bLightPreviewChanged.store(true);
  // Stopped LED frames start again on the entry's timer, as when the page is shown.
  constexpr UINT kFirstFrameMs = 5;
  if (!m_bLightPassesWanted.load() && platform::msg::IsUiThread() && m_pOptionControl && m_pOptionControl->GetManager())
    m_pOptionControl->GetManager()->SetTimer(m_pOptionControl, kTimerLedFrame, kFirstFrameMs);
}

DWORD CMarluneUSBDevice::GetLedColor(int index) { return m_Engine.Leds().Get(index); }

void CMarluneUSBDevice::SetLightSettings(LightInfo info) {
  m_LightInfo = info;
  m_LightWord.store(light::PackSetting(ToSetting(info)), std::memory_order_relaxed);
  WakeLightPreview();
}

LightInfo CMarluneUSBDevice::GetLightSettings() { return m_LightInfo; }

light::Setting CMarluneUSBDevice::LightSetting() const {
  return light::UnpackSetting(m_LightWord.load(std::memory_order_relaxed));
}

light::Setting CMarluneUSBDevice::ToSetting(const LightInfo& info) {
  return light::MakeSetting(info.mode, info.brightness, info.speed, info.direction, info.multiColor, info.red,
                            info.green, info.blue);
}

void CMarluneUSBDevice::SetAudioLightInfo(AudioLightSettings info) {
  m_AudioLight = info;
  WakeLightPreview();
  if (m_pLightPanel) m_pLightPanel->SetAudioLightInfo(info);
}

AudioLightSettings CMarluneUSBDevice::GetAudioLightInfo(bool updateColor) {
  if (m_pLightPanel) m_AudioLight = m_pLightPanel->GetAudioLightInfo(updateColor);
  return m_AudioLight;
}

void CMarluneUSBDevice::SetKeyCount(int n) {
  n = ClampCount(n);
  if (n == m_nKeyCount) return;
  m_nKeyCount = n;
  m_KeyButtons.resize(static_cast<std::size_t>(n), nullptr);
}

void CMarluneUSBDevice::SetLightCount(int n) {
  n = ClampCount(n);
  if (n != GetLightCount()) m_LedButtons.resize(static_cast<std::size_t>(n), nullptr);
  // Sizes both LED lists to n and zeroes every colour and per-LED light.
  m_Engine.ResetLeds(n);
}

void CMarluneUSBDevice::SetDeviceKind(int kind, int subKind) {
  m_nDeviceKind.store(kind, std::memory_order_relaxed);
  m_nSubKind.store(subKind, std::memory_order_relaxed);
}

void CMarluneUSBDevice::SetSubKind(int subKind) {
  if (subKind != GetSubKind()) m_nSubKind.store(subKind, std::memory_order_relaxed);
}

void CMarluneUSBDevice::SetLightOutputEnabled(int on) {
  m_nLightOutput.store(on, std::memory_order_relaxed);
  if (on && GetDeviceKind() == kDeviceKeyboard) m_CommandChannel.StartLightOutput();
}

void CMarluneUSBDevice::SetPowerWidget(IPowerPanel* widget) {
  m_pPowerWidget = widget;
  if (m_pPowerWidget) m_pPowerWidget->ShowLayout(GetPowerDisplay() != 0);
}

void CMarluneUSBDevice::SetPowerDisplay(int on) {
  m_nPowerDisplay.store(on, std::memory_order_relaxed);
  if (m_pPowerWidget) m_pPowerWidget->ShowLayout(on != 0);
}

void CMarluneUSBDevice::SuspendPowerPoll(int on) {
  if (GetPowerDisplay()) m_nPowerPollSuspended.store(on, std::memory_order_relaxed);
}

void CMarluneUSBDevice::SetDeviceInfo(DeviceIdentity identity) {
  m_DeviceIdentity = identity;
  SetDeviceKind(m_DeviceIdentity.deviceKind, 0);
  SetSubKind(m_DeviceIdentity.subKind);
}

CDuiString CMarluneUSBDevice::GetDefaultDataFolder() const {
  return DuiLib::CPaintManagerUI::GetInstancePath() + L"DefaultData" + L"\\";
}

CDuiString CMarluneUSBDevice::GetDefaultProfilePath() const {
  return GetDefaultDataFolder() + m_strDeviceFolderName + L".Json";
}

CDuiString CMarluneUSBDevice::GetUserDataFolder() const {
  wchar_t base[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, base, CSIDL_LOCAL_APPDATA, TRUE);
  // A folder that cannot be made is not reported: the callers' file operations fail quietly.
  CDuiString folder = CDuiString(base) + L"\\" + L"ZELMORA";
  if (!PathFileExistsW(folder)) CreateDirectoryW(folder, nullptr);
  folder += L"\\";
  folder += m_strDeviceFolderName;
  if (!PathFileExistsW(folder)) CreateDirectoryW(folder, nullptr);
  folder += L"\\";
  return folder;
}
