// The headset's audio chip: the start sequence, the start-up pass that reads
// every property once, the read-out into the page's settings, and the
// microphone, monitoring and voice changer handlers.
#include <algorithm>
#include <cmath>

#include "devices/headset/MarluneHS6533Device.h"

namespace {

// Indexes into m_Exchange, the buffers handed to the audio library. A non-empty m_Exchange must
// therefore hold an entry for each of these.
enum Exchange { kWriteValue, kWriteParam, kReadValue, kReadParam, kRenderValue };

constexpr int kAllChannels = CONFLIB_CHANNEL_ALL;

// A level the chip answers (0..1) as the slider's 0..100, to the nearest step.
std::int32_t LevelOf(const std::wstring& answer) {
  // Rounds before clamping: 0.456 becomes 46, and an answer of 1.2 becomes 120 and then 100.
  const double v = std::lround(ParseDecimalFraction(answer) * 100.0);
  return static_cast<std::int32_t>(std::clamp(v, 0.0, 100.0));
}

}  // namespace

// Returns 0 on success. Without a binding or buffers it gives -1, which callers treat like any
// other failed write.
std::int32_t CMarluneHS6533Device::WriteInt(const ConfLibDevice& device, const wchar_t* name, std::int32_t value,
                                            const ConfLibParam& param) {
  if (!m_pAudio || m_Exchange.empty()) return -1;
  return m_pAudio->WriteInt(device, name, value, param, m_Exchange[kWriteValue].data(), m_Exchange[kWriteParam].data());
}

std::int32_t CMarluneHS6533Device::WriteFloat(const ConfLibDevice& device, const wchar_t* name, float value,
                                              const ConfLibParam& param) {
  if (!m_pAudio || m_Exchange.empty()) return -1;
  return m_pAudio->WriteFloat(device, name, value, param, m_Exchange[kWriteValue].data(),
                              m_Exchange[kWriteParam].data());
}

std::int32_t CMarluneHS6533Device::Read(const ConfLibDevice& device, const wchar_t* name, const ConfLibParam& param,
                                        std::wstring* answer) {
  if (!m_pAudio || m_Exchange.empty()) return -1;
  // The render device is recognised by its address, so pass the binding's own Render() reference;
  // a copy would be read through the capture side's buffer.
  const Exchange value = &device == &m_pAudio->Render() ? kRenderValue : kReadValue;
  return m_pAudio->Read(device, name, param, m_Exchange[value].data(), m_Exchange[kReadParam].data(), answer);
}

// Hands the settings to the profile data only; the handlers below follow it with SaveProfileData.
void CMarluneHS6533Device::StoreSettings() { m_ProfileData.SetHeadsetSettings(m_Settings); }

// Runs once per page: the flag is set before anything can fail, so a failed start is not repeated
// by a later call. The devices must be selected before properties are exchanged, and the defaults
// are written before the panel's values are read.
void CMarluneHS6533Device::StartAudio() {
  if (m_bAudioStarted) return;
  m_bAudioStarted = true;
  if (!m_pAudio) m_pAudio = &CConfLibBinding::Process();
  if (!m_pAudio->Start()) return;
  if (m_pAudio->CreateDeviceList() == 0) return;
  m_pAudio->SelectAudioDevices();
  SyncAudioProperties();
  AudioPanelFromDevice();
}

// Only probes the property: a successful answer is dropped and the chip keeps its value. Zero is
// written only when the read fails.
void CMarluneHS6533Device::ReadOrDefault(const ConfLibDevice& device, const wchar_t* name, const ConfLibParam& param,
                                         bool isFloat) {
  std::wstring answer;
  if (Read(device, name, param, &answer) == 0) return;
  if (isFloat) WriteFloat(device, name, 0.0f, param);
  else WriteInt(device, name, 0, param);
}

// Acts on the enable name alone, so the room and mode names that SyncAudioProperties also passes
// return here without an exchange.
void CMarluneHS6533Device::InitVirtualSurround(const wchar_t* property) {
  if (!m_pAudio || std::wcscmp(property, L"XearSurrHP_Enable") != 0) return;
  ReadOrDefault(m_pAudio->Render(), L"VirtualSurroundEffectControl", ConfLibParam::Surround(4, -1, 0), false);
}

// Reads with channel 0 but writes with WriteInt's default parameter, whereas ReadOrDefault would
// use one parameter for both.
void CMarluneHS6533Device::InitNoiseCancel(const wchar_t* property) {
  if (!m_pAudio) return;
  std::wstring answer;
  if (Read(m_pAudio->Capture(), property, ConfLibParam::Channel(0), &answer) != 0)
    WriteInt(m_pAudio->Capture(), property, 0);
}

void CMarluneHS6533Device::SyncAudioProperties() {
  if (!m_pAudio) return;
  const ConfLibDevice& render = m_pAudio->Render();
  const ConfLibDevice& capture = m_pAudio->Capture();
  for (const wchar_t* name : {L"XearSurrHP_Enable", L"XearSurrHP_Room", L"XearSurrHP_Mode"}) InitVirtualSurround(name);
  InitNoiseCancel(L"Enable_ENC_LFX");
  ReadOrDefault(capture, L"VolumeControl", ConfLibParam::Channel(kAllChannels), true);
  ReadOrDefault(render, L"Enable_EQ_GFX", ConfLibParam::None(), false);
  // The chip's band names count from 1: EQ_Slider1 is the first.
  for (int band = 1; band <= kEqBandCount; ++band) {
    const std::wstring name = L"EQ_Slider" + std::to_wstring(band);
    ReadOrDefault(render, name.c_str(), ConfLibParam::None(), false);
  }
  for (const wchar_t* name : {L"Enable_RFX_GFX", L"RFX_ENVIRONMENT", L"RFX_ROOMSIZE"})
    ReadOrDefault(render, name, ConfLibParam::None(), false);
  ReadOrDefault(capture, L"MuteControl", ConfLibParam::None(), false);
  ReadOrDefault(capture, L"VolumeScalarControl", ConfLibParam::Channel(kAllChannels), true);
  ReadOrDefault(capture, L"AAVolumeControl", ConfLibParam::Channel(0), true);
  ReadOrDefault(capture, L"AAMuteControl", ConfLibParam::None(), false);
  ReadOrDefault(capture, L"AAVolumeScalarControl", ConfLibParam::Channel(0), true);
  ReadOrDefault(capture, L"Enable_MAGICVOICE", ConfLibParam::None(), false);
  ReadOrDefault(capture, L"MagicVoice_Selection", ConfLibParam::None(), false);
}

// Each setting changes only when its own read succeeds; otherwise the value already in m_Settings
// stands. Nothing is stored in the profile here.
void CMarluneHS6533Device::AudioPanelFromDevice() {
  if (!m_pAudio) return;
  const ConfLibDevice& capture = m_pAudio->Capture();
  std::wstring answer;
  if (Read(capture, L"MuteControl", ConfLibParam::None(), &answer) == 0) {
    m_nMicMute = ParseDecimalInt(answer);
    // The chip reports mute while the page keeps "switched on", so the two are opposites: mute 0
    // gives select 1.
    m_Settings.micInSelect = m_nMicMute == 0 ? 1 : 0;
  }
  if (Read(capture, L"VolumeScalarControl", ConfLibParam::Channel(kAllChannels), &answer) == 0)
    m_Settings.micInValue = LevelOf(answer);
  // Serves as a gate: the monitoring values are read only if this property answers, and its answer
  // itself is not used.
  if (Read(capture, L"GetAAMaxVol", ConfLibParam::None(), &answer) == 0) {
    if (Read(capture, L"AAMuteControl", ConfLibParam::None(), &answer) == 0) {
      m_nMonitorMute = ParseDecimalInt(answer);
      m_Settings.micMonitorSelect = m_nMonitorMute == 0 ? 1 : 0;
    }
    if (Read(capture, L"AAVolumeScalarControl", ConfLibParam::Channel(0), &answer) == 0)
      m_Settings.micMonitorValue = LevelOf(answer);
  }
  // An answer alone is not enough; the capture device must also carry the voice changer feature
  // bit.
  if (Read(capture, L"Enable_MAGICVOICE", ConfLibParam::None(), &answer) == 0 &&
      (capture.features[0] & CONFLIB_FEATURE_VOICE_CHANGER) != 0) {
    m_Settings.magicEnable = ParseDecimalInt(answer);
  }
  if (Read(capture, L"MagicVoice_Selection", ConfLibParam::None(), &answer) == 0) {
    const std::int32_t v = ParseDecimalInt(answer);
    // The chip counts voices from 0 and the page from 1, so answer 2 selects voice 3. An answer
    // out of range leaves the chosen voice alone.
    if (v >= 0 && v < kVoiceCount) m_Settings.magicType = v + 1;
  }
}

// Sends the slider's 0..100 as a fraction, 35 as 0.35. The setting is stored only after the chip
// accepts it, so a failed write leaves the profile at its former level.
void CMarluneHS6533Device::OnLevelChanged(const wchar_t* property, int channel, bool monitor) {
  if (!m_pVoicePanel || !m_pAudio) return;
  const int level = monitor ? m_pVoicePanel->GetMicMonitorLevel() : m_pVoicePanel->GetMicInLevel();
  const double scalar = level / 100.0;
  if (WriteFloat(m_pAudio->Capture(), property, static_cast<float>(scalar), ConfLibParam::Channel(channel)) != 0)
    return;
  (monitor ? m_Settings.micMonitorValue : m_Settings.micInValue) = level;
  StoreSettings();
  SaveProfileData();
}

void CMarluneHS6533Device::OnMicInLevelChanged() { OnLevelChanged(L"VolumeScalarControl", kAllChannels, false); }

void CMarluneHS6533Device::OnMicMonitorLevelChanged() { OnLevelChanged(L"AAVolumeScalarControl", 0, true); }

// muteState and select refer to the page's own fields, so the flips below change them directly.
// Unmuted, for example, 0 becomes 1, the switch goes off and 1 is written; on success select
// becomes 0 and the profile is saved.
void CMarluneHS6533Device::ToggleMute(std::int32_t& muteState, std::int32_t& select, const wchar_t* property,
                                      bool monitor) {
  auto showSwitch = [&](bool on) {
    if (!m_pVoicePanel) return;
    if (monitor) m_pVoicePanel->SetMicMonitorEnabled(on);
    else m_pVoicePanel->SetMicInEnabled(on);
  };
  muteState = muteState ? 0 : 1;
  showSwitch(muteState == 0);
  if (!m_pAudio || WriteInt(m_pAudio->Capture(), property, muteState ? 1 : 0) != 0) {
    // The chip kept its state: so do the page and the switch.
    muteState = muteState ? 0 : 1;
    // Puts the switch back as well, since it was already moved before the write. The profile is
    // not touched on this path.
    showSwitch(muteState == 0);
    return;
  }
  select = muteState == 0 ? 1 : 0;
  StoreSettings();
  SaveProfileData();
}

void CMarluneHS6533Device::ToggleMicIn() { ToggleMute(m_nMicMute, m_Settings.micInSelect, L"MuteControl", false); }

void CMarluneHS6533Device::ToggleMicMonitor() {
  ToggleMute(m_nMonitorMute, m_Settings.micMonitorSelect, L"AAMuteControl", true);
}

void CMarluneHS6533Device::SetMagicVoiceEnabled() {
  if (!m_pMagicPanel || !m_pAudio) return;
  const bool on = m_pMagicPanel->IsMagicEnabled();
  m_pMagicPanel->SetLayoutEnabled(on);
  // The choice is the user's and stays in the profile even where the chip
  // (or an audio library without a voice changer) does not take it.
  WriteInt(m_pAudio->Capture(), L"Enable_MAGICVOICE", on ? 1 : 0);
  // Switching the voice changer on also turns the microphone echo off; switching it off leaves the
  // echo as it is.
  if (on) WriteInt(m_pAudio->Capture(), L"Enable_MICECHO", 0);
  m_Settings.magicEnable = on ? 1 : 0;
  StoreSettings();
  SaveProfileData();
}

// Takes voices from 1 to kVoiceCount and sends them counted from 0, so voice 3 is written as 2.
// The write's result is not checked: the choice is shown and saved even if the chip refuses it,
// but without a binding nothing changes.
void CMarluneHS6533Device::SelectMagicVoice(int voice) {
  if (voice < 1 || voice > kVoiceCount || !m_pAudio) return;
  WriteInt(m_pAudio->Capture(), L"MagicVoice_Selection", voice - 1);
  m_Settings.magicType = voice;
  if (m_pMagicPanel) m_pMagicPanel->SelectVoice(voice);
  StoreSettings();
  SaveProfileData();
}
