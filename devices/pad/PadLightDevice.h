// What the mouse pad and the headset pages share: the per-profile light
// record (PadLightBlock) kept in step with the device, the name lists, the
// profile's light settings applied to the preview, the marquee and wave
// frames, the power read, and the two worker threads (the light thread that
// computes frames and the device-event thread that asks for a reload).
//
// Threads: the light thread reads the light mode and speed through one
// atomic word and writes the engine's LED colours and effect buffer; the
// device-event thread touches only the notification channel's transport and
// hands its reload request to the UI thread. Everything else runs on the UI
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/BasicProfiledata.h"
#include "devices/page/DeviceEventListener.h"
#include "devices/page/MarluneUSBDevice.h"
#include "devices/pad/PadLightBlock.h"

// Named after the pad, whose page it was written for, but also the headset
// page's base (CMarluneHS6533Device): read it as "a page with a light strip".
class CPadLightDevice : public CMarluneUSBDevice {
 public:
  // The reload a device event asks for runs this long after the last one.
  static constexpr UINT kReloadDelayMs = 500;
  static constexpr DWORD kThreadStopMs = 1000;

  CPadLightDevice(int kind, const wchar_t* keyLightContainer);
  ~CPadLightDevice() override;

  int ApplyProfileLighting() override;
  int LightFrameBreathing() override;
  int LightFrameStatic() override;
  int LightFrameSpectrum() override;
  int LightFrameFlash() override;
  void ReloadFromDevice() override;
  void UpdatePowerStatus() override;
  void RestoreDefaultProfile() override;
  int SendProfileSettings(int profile, int option2, int option3, int screenWidth, int screenHeight,
                          CommandDone done = {}) override;
  void InitProfileData() override;
  void LightPressedKeys() override;
  void SetProfilePaths() override;
  CDuiString GetProfilePath() override;
  void SaveProfileData() override;
  void SetDefaultDataIndex(int index) override;
  void SetLightSettings(LightInfo info) override;
  int BuildDevicePage() override;

  // The three frame slots after GetLightSettings: light modes 0, 7 and 6.
  virtual int LightFrameWave() = 0;
  virtual int LightFrameZoneMarquee();
  virtual int LightFrameMarquee();

  // Reads the active profile's light record (byte 0 the profile number);
  // then gets 1 when both reads succeeded, else 0 and the record stays as it
  // was.
  void ReadActiveProfile(CommandDone then);
  // One of the attach's reads: the record the page writes (profile 0's, its
  // byte 0 the active profile). The device's own bytes are kept in the light
  // block; where the light the page shows differs from what the device
  // holds, the page's goes to it after the attach's reads.
  void ReadLightBlockAtAttach();
  void ReadPowerStatus();

  // The light thread: started at each attach (a running one is replaced).
  void StartLightThread();
  void StopLightThread();
  bool IsLightThreadRunning() const;
  // The notification interface: opened on its path with its device-event
  // thread, closed with it.
  void OpenSyncListener(const CDuiString& path, int kind) override;
  void CloseSyncListener(int kind) override;
  void ReopenSyncListener(const CDuiString& path, int kind) override;
  bool IsSyncListenerRunning(int kind) override;
  void StartSyncThread();
  void StopSyncThread();

  PadLightBlock GetLightBlock() const { return m_LightBlock; }
  void SetLightBlock(const PadLightBlock& block);

  // One pass of the light thread's loop after its stop check; tick is the
  // thread's own count. Tests drive it directly.
  void LightThreadPass(HANDLE stop, int& tick);
  // What a device-event value asks for: 0x401 arms the reload.
  void OnDeviceEvent(std::uint16_t value);

 protected:
  virtual CBasicProfiledata& ProfileData() = 0;
  // The light panel's mode list and the feature tab, shared by both builds.
  void BindProfileAndLightPanels();
  std::uint8_t& RingCounter() { return m_RingCounter; }

  // Stops both threads; the page classes call it first in their destructors,
  // before their own members go.
  void StopThreads();
  // The page's sections (one: the light record), as the attach decides
  // them; the headset adds its equaliser.
  std::vector<pagesections::Bound> Sections() override;

 private:
  void BindLedButtons(DuiLib::CControlUI* container);
  // The light block's section writer: the record as the page then holds it.
  SectionWriter LightBlockWriter(int profile);
  static const pagesections::Row<CPadLightDevice> kSections[1];
  std::optional<CDeviceLink::Content> BuiltLightRecord();
  int WriteLightRecord(CommandDone done);
  // The record the device holds, into the page and the profile (saved).
  void TakeLightBlock(const PadLightBlock& held);
  void ArmReload();
  void RunLightFrame(int mode);

  const wchar_t* m_pszKeyLightContainer;
  PadLightBlock m_LightBlock{};
  // Bytes 1 and 3 of the light block for the light thread: mode | speed << 8.
  std::atomic<std::uint16_t> m_ThreadModeSpeed{0};
  std::uint8_t m_RingCounter = 0;
  platform::WorkerThread m_LightThread;
  CDeviceEventListener m_SyncListener;
  std::unique_ptr<CUiHandOver> m_pHandOver;
};
