// The music light's controls on the current device's lighting panel: its
// layout, which colour is edited (background or foreground), the palette,
// the preset colours, the red, green and blue fields and the switch that
// turns the background off. Each takes the page's audio light settings,
// changes them, shows them, saves the profile and applies its lighting.
#include <algorithm>

#include "core/TextHelpers.h"
#include "devices/page/MarluneUSBDevice.h"
#include "panels/LightControlUI.h"
#include "shell/MainWnd.h"
#include "shell/PanelsOfPage.h"

namespace {

struct Rgb {
  std::uint8_t* red;
  std::uint8_t* green;
  std::uint8_t* blue;
};

// The triple the settings' colour target names: 1 foreground, else background.
Rgb Target(AudioLightSettings& s) {
  if (s.colorType == 1) return {&s.fgRed, &s.fgGreen, &s.fgBlue};
  return {&s.bkRed, &s.bkGreen, &s.bkBlue};
}

// Puts an 0xAARRGGBB colour into the triple; true when it changed.
bool Put(Rgb rgb, DWORD color) {
  const std::uint8_t r = color >> 16 & 0xFF, g = color >> 8 & 0xFF, b = color & 0xFF;
  const bool changed = *rgb.red != r || *rgb.green != g || *rgb.blue != b;
  *rgb.red = r;
  *rgb.green = g;
  *rgb.blue = b;
  return changed;
}

}  // namespace

void CMainWnd::ChangeAudioLight(bool takeButtonColor,
                                const std::function<void(AudioLightSettings&, CLightControlUI*)>& change) {
  CMarluneUSBDevice* page = GetCurrentDevice();
  if (!page) return;
  AudioLightSettings s = page->GetAudioLightInfo(takeButtonColor);
  change(s, LightPanelOf(page));
  page->SetAudioLightInfo(s);
  page->SaveProfileData();
  page->ApplyProfileLighting();
}

void CMainWnd::OnAudioModeChanged() {
  ChangeAudioLight(true, [](AudioLightSettings&, CLightControlUI*) {});
}

void CMainWnd::OnAudioTargetChanged() {
  ChangeAudioLight(false, [](AudioLightSettings&, CLightControlUI*) {});
}

void CMainWnd::OnAudioPaletteColor() {
  ChangeAudioLight(true, [](AudioLightSettings& s, CLightControlUI* panel) {
    if (!panel) return;
    if (Put(Target(s), panel->GetAudioPaletteColor()) && s.colorType == 1) s.sevenColor = 0;
  });
}

void CMainWnd::OnAudioPresetColor(int n) {
  ChangeAudioLight(true, [n](AudioLightSettings& s, CLightControlUI* panel) {
    // A preset the panel does not have reads as 0; an existing one is opaque.
    const DWORD color = panel ? panel->GetLightAudioColor(n) : 0;
    if (color == 0) return;
    Put(Target(s), color);
    if (s.colorType == 1) s.sevenColor = 0;
  });
}

void CMainWnd::OnAudioColorEdit(int channel) {
  if (channel < 0 || channel > 2) return;
  ChangeAudioLight(false, [channel](AudioLightSettings& s, CLightControlUI* panel) {
    if (!panel) return;
    // A leading number; an empty field is 0, and the value stays within 0..255.
    const int value = std::clamp(WideToInt(panel->GetAudioColorText(channel).GetData()), 0, 255);
    const Rgb rgb = Target(s);
    std::uint8_t* component[3] = {rgb.red, rgb.green, rgb.blue};
    *component[channel] = static_cast<std::uint8_t>(value);
    if (s.colorType == 1) s.sevenColor = 0;
  });
}

void CMainWnd::OnAudioBackgroundOff() {
  ChangeAudioLight(true, [](AudioLightSettings& s, CLightControlUI*) { s.bkRed = s.bkGreen = s.bkBlue = 0; });
}
