// The lighted mouse pad's page (device kind 3): its picture with 15 LEDs lit
// by the software light frames and its light record kept in step with the
// pad, which runs its effects itself from that record.
//
// UI thread, except the frames, which the light thread runs.
#pragma once

#include "core/BasicProfiledata.h"
#include "devices/pad/PadLightDevice.h"

class CMarluneMousePadDevice : public CPadLightDevice {
 public:
  CMarluneMousePadDevice();
  ~CMarluneMousePadDevice() override;

  LPCTSTR GetClass() const override;

  int InitDevicePage() override;
  int LoadProfileData() override;
  void RefreshPage() override;
  void OnDeviceAttached() override;
  int LightFrameWave() override;

  // Reads the pad's information block (0x03) inside a session.
  void ReadDeviceInfo();

 protected:
  CBasicProfiledata& ProfileData() override { return m_ProfileData; }

 private:
  CBasicProfiledata m_ProfileData;
};

DuiLib::CControlUI* CreateMarluneMousePadDevice();
