// The headset page: building, profile load and refresh, attach, LED reports.
#include "devices/headset/MarluneHS6533Device.h"

#include <algorithm>

#include "controls/DeviceKeyButtonUI.h"
#include "devices/headset/HeadsetLedReport.h"
#include "devices/pad/PadLightFrames.h"
#include "platform/msg/window.h"

DuiLib::CControlUI* CreateMarluneHS6533Device() { return new CMarluneHS6533Device(); }

CMarluneHS6533Device::CMarluneHS6533Device()
    : CPadLightDevice(kDeviceHeadset, L"hs6533_device_key_light"),
      m_Exchange(5),
      m_BandList(kEqBandCount, 0),
      m_Chip([this](std::function<void()> work) {
        m_ChipResults.Post([work = std::move(work)] {
          platform::msg::CheckUiThread("a chip call's follow-up");
          work();
        });
      }) {}

CMarluneHS6533Device::~CMarluneHS6533Device() {
  m_Chip.Stop();
  StopThreads();
}

bool CMarluneHS6533Device::AreCommandsSettled() {
  return CPadLightDevice::AreCommandsSettled() && m_Chip.IsIdle() && !m_ChipResults.HasQueued();
}

LPCTSTR CMarluneHS6533Device::GetClass() const { return L"MarluneHS6533Device"; }

LPVOID CMarluneHS6533Device::GetInterface(LPCTSTR name) { return CPadLightDevice::GetInterface(name); }

int CMarluneHS6533Device::InitDevicePage() {
  BuildDevicePage();
  StartAudio();
  return 0;
}

int CMarluneHS6533Device::BuildDevicePage() {
  if (!CPadLightDevice::BuildDevicePage()) return 0;
  m_pMagicPanel = FindPanel<IMagicPanel>(L"MagicControlItem");
  if (m_pMagicPanel) m_pMagicPanel->SetDeviceType(kDeviceHeadset);
  m_pVoicePanel = FindPanel<IVoice6533Panel>(L"Voice6533ControlItem");
  if (m_pVoicePanel) m_pVoicePanel->SetDeviceType(kDeviceHeadset);
  return 1;
}

int CMarluneHS6533Device::LoadProfileData() {
  SetProfilePaths();
  m_ProfileData.LoadSection(m_ProfileData.GetProfilePath());
  NoteProfileLoaded(m_ProfileData);
  ApplyProfileLighting();
  m_Settings = m_ProfileData.GetHeadsetSettings();
  m_BandList = m_Settings.eqType == kEqTypeCustom ? m_ProfileData.GetCustomEqBandValues(m_Settings.customEqSelectIndex)
                                                  : m_ProfileData.GetEqBandValues(m_Settings.eqType);
  m_BandList.resize(kEqBandCount, 0);
  m_CustomNames = m_ProfileData.GetCustomEqNames();
  return 1;
}

void CMarluneHS6533Device::RefreshPage() {
  InitProfileData();
  if (m_pLightPanel) m_pLightPanel->ShowLightSettings(m_LightInfo);
  if (m_pMagicPanel) {
    m_pMagicPanel->SetMagicEnabled(m_Settings.magicEnable != 0);
    m_pMagicPanel->SelectVoice(m_Settings.magicType);
  }
  if (!m_pVoicePanel) return;
  m_pVoicePanel->SetMicInEnabled(m_Settings.micInSelect != 0);
  m_pVoicePanel->SetMicInLevel(m_Settings.micInValue);
  m_pVoicePanel->SetMicMonitorEnabled(m_Settings.micMonitorSelect != 0);
  m_pVoicePanel->SetMicMonitorLevel(m_Settings.micMonitorValue);
  m_pVoicePanel->SelectEqPreset(m_Settings.eqType);
  m_pVoicePanel->RemoveAllCustomEq();
  for (const CDuiString& name : m_CustomNames) m_pVoicePanel->AddCustomEqName(name);
  m_pVoicePanel->SelectCustomEq(m_Settings.customEqSelectIndex);
  m_pVoicePanel->SetCustomEqLayoutEnabled(m_Settings.eqType == kEqTypeCustom);
  ShowBands();
}

void CMarluneHS6533Device::OnDeviceAttached() {
  LoadProfileData();
  // The audio devices were chosen once at start-up; an attach reads the chip
  // through them and chooses nothing again.
  AudioPanelFromDevice();
  RefreshPage();
  StartLightThread();
  // The light record the headset keeps and the equaliser its chip plays:
  // the profile's go to them where they hold others.
  BeginAttachReads();
  ReadLightBlockAtAttach();
  ReadEqualiserAtAttach([this] { EndAttachReads(); });
}

int CMarluneHS6533Device::LightFrameWave() { return padlight::HeadsetWave(m_Engine, LightSetting()); }

void CMarluneHS6533Device::PaintLightFrame() {
  if (!IsLightOutputEnabled()) return;
  const light::LedColors& leds = m_Engine.Leds();
  const int n = std::min(leds.Count(), 16);
  std::uint32_t colors[16] = {};
  for (int i = 0; i < n; ++i) {
    colors[i] = leds.Get(i);
    CDeviceKeyButtonUI* button = GetLedButton(i);
    if (button && button->IsVisible())
      button->SetLightColor(light::TintOf(colors[i]), light::LedLevel(colors[i]), true);
  }
  CHidDevice& transport = m_CommandChannel.WiredTransport();
  if (!transport.IsOpen()) return;
  // The reports go out on the page's light-output thread: a headset that
  // stops answering costs frames, never the window's time.
  // The frame's reports go as one run: a transport that can hands them on at
  // once, and the headset still takes them one by one, in order. Nothing
  // reads what became of them (the next tick sends a whole frame again), so
  // no answer is waited for where the transport can do without.
  const HeadsetLedFrame frame = BuildHeadsetLedFrame(colors, n);
  std::vector<std::vector<BYTE>> run;
  run.reserve(frame.size());
  for (const HeadsetLedReport& report : frame) run.emplace_back(report.begin(), report.end());
  m_LightOutput.Post([&transport, run = std::move(run)] {
    return transport.PostOutputReports(run, CLightOutputWorker::kSendBoundMs);
  });
}
