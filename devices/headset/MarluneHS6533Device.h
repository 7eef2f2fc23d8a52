// The USB headset's page (device kind 7): its picture with 13 LEDs lit by the
// software light frames, which it also sends to the headset as LED output
// reports; its light record kept in step with the headset; and its audio
// chip, driven through the chip's configuration library: microphone and
// monitoring, the voice changer and the ten-band equaliser with twelve
// presets and up to twenty named custom sets kept in the profile.
//
// UI thread, except the frames, which the light thread runs, and the
// equaliser's calls of the chip's library, which its chip worker runs.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/Hs6533Profiledata.h"
#include "devices/headset/HeadsetAudio.h"
#include "devices/headset/HeadsetChipWorker.h"
#include "devices/headset/HeadsetPanels.h"
#include "devices/pad/PadLightDevice.h"

class CMarluneHS6533Device : public CPadLightDevice {
 public:
  static constexpr int kMaxCustomEqNames = 20;
  static constexpr int kVoiceCount = 4;

  CMarluneHS6533Device();
  ~CMarluneHS6533Device() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

  int InitDevicePage() override;
  int BuildDevicePage() override;
  int LoadProfileData() override;
  void RefreshPage() override;
  void OnDeviceAttached() override;
  void PaintLightFrame() override;
  // Its LEDs show the frames: they run while the command channel is open.
  bool TakesLedFrames() override { return true; }
  int LightFrameWave() override;
  std::vector<pagesections::Bound> Sections() override;
  // The chip's calls are the page's commands too.
  bool AreCommandsSettled() override;
  // Until the chip's calls handed over have run, at most limit_ms; for tests.
  bool WaitChipIdle(DWORD limit_ms) { return m_Chip.WaitIdle(limit_ms); }

  // The audio chip (the start sequence, the start-up pass and the read-out).
  // The binding is the process's unless a test hands in another before the
  // page is built.
  void SetAudioBinding(CConfLibBinding* binding) { m_pAudio = binding; }
  void StartAudio();
  void SyncAudioProperties();
  void InitVirtualSurround(const wchar_t* property);
  void InitNoiseCancel(const wchar_t* property);
  void AudioPanelFromDevice();

  // Handlers of the audio panels' controls; they read their input from the panels.
  void OnMicInLevelChanged();
  void ToggleMicIn();
  void OnMicMonitorLevelChanged();
  void ToggleMicMonitor();
  void SetMagicVoiceEnabled();
  void SelectMagicVoice(int voice);

  // The equaliser, a section of the link kept by the chip (the page's table
  // of sections): with a preset or a custom set chosen, the equaliser on and
  // the bands the page shows. The attach reads what the chip plays; a
  // profile made at this start takes it where it is one of the presets, a
  // profile of the user's has its own written where the chip plays another.
  // Writes go on the chip worker and are retried and told as a change the
  // device refused.
  int WriteEqualiser(CommandDone done);
  std::optional<CDeviceLink::Content> BuiltEqualiser();
  bool TakeEqualiser(const std::optional<CDeviceLink::Content>& held);
  void ApplyEqPreset(int preset);
  int OnEqBandChanged(int band);
  void ApplyCustomEq();
  // 1 saved, 0 the typed name exists already, -1 nothing to save into or the list is full.
  int SaveCustomEq();
  void DeleteCustomEq();

  HeadsetSettings GetHeadsetSettings() const { return m_Settings; }
  const std::vector<int>& GetBandList() const { return m_BandList; }
  const std::vector<CDuiString>& GetCustomEqNames() const { return m_CustomNames; }
  CHs6533Profiledata& GetProfileData() { return m_ProfileData; }

 protected:
  CBasicProfiledata& ProfileData() override { return m_ProfileData; }

 private:
  using Buffer = std::array<unsigned char, CONFLIB_BUFFER_BYTES>;
  // Property calls through the page's exchange buffers; 0 on success.
  std::int32_t WriteInt(const ConfLibDevice& device, const wchar_t* name, std::int32_t value,
                        const ConfLibParam& param = ConfLibParam::None());
  std::int32_t WriteFloat(const ConfLibDevice& device, const wchar_t* name, float value, const ConfLibParam& param);
  std::int32_t Read(const ConfLibDevice& device, const wchar_t* name, const ConfLibParam& param, std::wstring* answer);
  // The start-up pass's step for one property: read, and write the default when that fails.
  void ReadOrDefault(const ConfLibDevice& device, const wchar_t* name, const ConfLibParam& param, bool isFloat);
  void StoreSettings();
  static const pagesections::Row<CMarluneHS6533Device> kSections[1];
  bool ChipPlaysEqualiser();
  void ReadEqualiserAtAttach(std::function<void()> then);
  void ShowBands();
  // The microphone and monitoring switches and levels share their handling.
  void ToggleMute(std::int32_t& muteState, std::int32_t& select, const wchar_t* property, bool monitor);
  void OnLevelChanged(const wchar_t* property, int channel, bool monitor);

  CHs6533Profiledata m_ProfileData;
  IVoice6533Panel* m_pVoicePanel = nullptr;
  IMagicPanel* m_pMagicPanel = nullptr;
  HeadsetSettings m_Settings;
  std::int32_t m_nMicMute = 0;
  std::int32_t m_nMonitorMute = 0;
  CConfLibBinding* m_pAudio = nullptr;
  bool m_bAudioStarted = false;
  // Write value, write parameter, read value, read parameter, render-device value.
  std::vector<Buffer> m_Exchange;
  std::vector<int> m_BandList;
  std::vector<CDuiString> m_CustomNames;
  // The chip worker's follow-ups reach the UI thread through it.
  CUiHandOver m_ChipResults;
  CHeadsetChipWorker m_Chip;
};

DuiLib::CControlUI* CreateMarluneHS6533Device();
