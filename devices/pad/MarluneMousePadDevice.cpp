/*
 * The mouse pad's page on top of the shared pad light page: it loads the profile, reads the device
 * information and supplies the wave frame. Attaching drives the rest: OnDeviceAttached brackets
 * the device reads, shows the profile's light between them and starts the light thread last, once
 * the profile's lighting has been applied.
 */
#include "devices/pad/MarluneMousePadDevice.h"

#include "devices/pad/PadLightFrames.h"

DuiLib::CControlUI* CreateMarluneMousePadDevice() { return new CMarluneMousePadDevice(); }

CMarluneMousePadDevice::CMarluneMousePadDevice() : CPadLightDevice(kDeviceMousePad, L"mousepad_device_key_light") {}

// Stopped here, before the base class and the members are destroyed.
CMarluneMousePadDevice::~CMarluneMousePadDevice() { StopThreads(); }

LPCTSTR CMarluneMousePadDevice::GetClass() const { return L"MarluneMousePadDevice"; }

int CMarluneMousePadDevice::InitDevicePage() {
  BuildDevicePage();
  return 0;
}

int CMarluneMousePadDevice::LoadProfileData() {
  // The paths are set first because the load below asks for the profile path.
  SetProfilePaths();
  m_ProfileData.LoadSection(m_ProfileData.GetProfilePath());
  NoteProfileLoaded(m_ProfileData);
  ApplyProfileLighting();
  return 1;
}

void CMarluneMousePadDevice::RefreshPage() {
  InitProfileData();
  if (m_pLightPanel) m_pLightPanel->ShowLightSettings(m_LightInfo);
}

void CMarluneMousePadDevice::ReadDeviceInfo() {
  if (!m_CommandChannel.IsOpen()) return;
  IssueRead<DeviceInfoBlock>(
      [](CDeviceCommandChannel& ch, DeviceInfoBlock& info) {
        // The session object lives until the lambda returns, so it spans the whole read.
        CConfigSession session(ch);
        return ch.ReadDeviceInfo(&info);
      },
      [this](int result, DeviceInfoBlock& info) {
        NoteAttachRead(result);
        // A failed read is still noted, but the previous device information stays.
        if (result == zelproto::kResultOk) m_DeviceInfo = info;
      });
}

void CMarluneMousePadDevice::OnDeviceAttached() {
  BeginAttachReads();
  ReadDeviceInfo();
  // The page shows the profile's light; the read tells whether the pad holds it.
  LoadProfileData();
  RefreshPage();
  ReadLightBlockAtAttach();
  EndAttachReads();
  StartLightThread();
}

int CMarluneMousePadDevice::LightFrameWave() { return padlight::PadWave(m_Engine, LightSetting()); }
