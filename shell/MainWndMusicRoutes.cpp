// The music light's controls: the audio-record program's colour sliders and
// the lighting panel's music-light settings of the current device.
#include <string>

#include "core/TextHelpers.h"
#include "devices/MarluneUSBDevice.h"
#include "panels/LightControlUI.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"

using namespace DuiLib;

namespace {

const wchar_t* const kRecordLabels[3] = {L"R_light_label", L"G_light_label", L"B_light_label"};
const wchar_t* const kRecordLetters[3] = {L"R ", L"G ", L"B "};

// Component 0 red, 1 green, 2 blue of the triple the colour target names:
// the foreground's (target 1) or the background's.
std::uint8_t& Component(AudioLightSettings& s, int channel) {
  const bool fg = s.colorType == 1;
  if (channel == 0) return fg ? s.fgRed : s.bkRed;
  if (channel == 1) return fg ? s.fgGreen : s.bkGreen;
  return fg ? s.fgBlue : s.bkBlue;
}

// A colour 0xAARRGGBB into the target triple; true when the triple changed.
bool SetTarget(AudioLightSettings& s, DWORD color) {
  bool changed = false;
  for (int c = 0; c < 3; ++c) {
    const auto v = static_cast<std::uint8_t>(color >> (16 - 8 * c));
    changed |= Component(s, c) != v;
    Component(s, c) = v;
  }
  return changed;
}

}  // namespace

void CMainWnd::OnAudioRecordSlider(int channel, int value) {
  if (channel < 0 || channel > 2) return;
  if (m_hAudioRecordWnd) {
    ::SendMessageW(m_hAudioRecordWnd, ShellMessages().audioRecord, audiorecord::kCommandRed + channel,
                   static_cast<LPARAM>(value));
  }
  if (CControlUI* label = Find(kRecordLabels[channel])) {
    label->SetText((kRecordLetters[channel] + std::to_wstring(value)).c_str());
  }
}

void CMainWnd::ChangeAudioLight(bool takeButtonColor, const std::function<void(AudioLightSettings&)>& change) {
  CMarluneUSBDevice* page = GetCurrentDevice();
  if (!page) return;
  AudioLightSettings s = page->GetAudioLightInfo(takeButtonColor);
  if (change) change(s);
  page->SetAudioLightInfo(s);
  page->SaveProfileData();
  page->ApplyProfileLighting();
}

void CMainWnd::OnAudioModeChanged() { ChangeAudioLight(true, nullptr); }

void CMainWnd::OnAudioTargetChanged() { ChangeAudioLight(false, nullptr); }

void CMainWnd::OnAudioPaletteColor() {
  CLightControlUI* panel = LightPanelOf(GetCurrentDevice());
  if (!panel) return;
  const DWORD color = panel->GetAudioPaletteColor();
  ChangeAudioLight(true, [color](AudioLightSettings& s) {
    if (SetTarget(s, color) && s.colorType == 1) s.sevenColor = 0;
  });
}

void CMainWnd::OnAudioPresetColor(int n) {
  CLightControlUI* panel = LightPanelOf(GetCurrentDevice());
  if (!panel) return;
  const DWORD color = panel->GetLightAudioColor(n);
  ChangeAudioLight(true, [color](AudioLightSettings& s) {
    SetTarget(s, color);
    if (s.colorType == 1) s.sevenColor = 0;
  });
}

void CMainWnd::OnAudioColorEdit(int channel) {
  CLightControlUI* panel = LightPanelOf(GetCurrentDevice());
  if (!panel || channel < 0 || channel > 2) return;
  // A leading integer; an empty or negative text stores 0, above 255 stores 255.
  const int typed = WideToInt(panel->GetAudioColorText(channel).GetData());
  const auto v = static_cast<std::uint8_t>(typed < 0 ? 0 : typed > 255 ? 255 : typed);
  ChangeAudioLight(false, [channel, v](AudioLightSettings& s) {
    Component(s, channel) = v;
    if (s.colorType == 1) s.sevenColor = 0;
  });
}

void CMainWnd::OnAudioBackgroundOff() {
  ChangeAudioLight(true, [](AudioLightSettings& s) {
    s.bkRed = 0;
    s.bkGreen = 0;
    s.bkBlue = 0;
  });
}
