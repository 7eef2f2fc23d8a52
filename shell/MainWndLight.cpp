// The lighting panel's forwarders: each reads the new value from the panel,
// shows it, writes it into the current page's light record and ends in the
// light tail (the record saved, applied to the preview and sent). Most of
// them take the page out of light synchronisation; the same-mode choice puts
// every open page into it.
#include <string>

#include "core/TextHelpers.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "panels/LightControlUI.h"
#include "shell/LightSyncModes.h"
#include "shell/MainWnd.h"
#include "shell/PanelsOfPage.h"

using namespace DuiLib;

namespace {

CDuiString Decimal(int value) { return CDuiString(std::to_wstring(value).c_str()); }

DWORD Opaque(const LightInfo& r) {
  return 0xFF000000u | static_cast<DWORD>(r.red) << 16 | static_cast<DWORD>(r.green) << 8 | r.blue;
}

// The page leaves the synchronisation, and its same-mode option says so.
void SyncOff(CMarluneUSBDevice* page) {
  page->GetCommandChannel().SetLightSync(false);
  if (CLightControlUI* panel = LightPanelOf(page)) panel->SetSameModeChecked(false);
}

}  // namespace

CMarluneKeyboardDevice* CMainWnd::CurrentKeyboard() {
  CMarluneUSBDevice* device = GetCurrentDevice();
  return device && device->GetDeviceKind() == kDeviceKeyboard ? dynamic_cast<CMarluneKeyboardDevice*>(device) : nullptr;
}

void CMainWnd::SendProfileBlock(CMarluneUSBDevice* page) {
  page->SendProfileSettings(0, 0, 1, m_ScreenWidth, m_ScreenHeight);
}

void CMainWnd::ChangeLight(CMarluneUSBDevice* page, const std::function<void(LightInfo&)>& change,
                           const std::function<void(const LightInfo&)>& shown, LightApply apply) {
  LightInfo record = page->GetLightSettings();
  change(record);
  page->SetLightSettings(record);
  page->SaveProfileData();
  if (apply == LightApply::kApply) page->ApplyProfileLighting();
  if (shown) shown(record);
  SendProfileBlock(page);
}

void CMainWnd::OnLightModeSelected() {
  CMarluneUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = LightPanelOf(page);
  if (!panel) return;
  // No item chosen: the stored mode stays.
  const int m = panel->GetSelectedMode();
  if (m < 0) return;
  SyncOff(page);
  panel->SelectMode(m);
  ChangeLight(page, [m](LightInfo& r) { r.mode = static_cast<std::uint8_t>(m); });
}

void CMainWnd::OnCustomLightSlotSelected() {
  CMarluneKeyboardDevice* keyboard = CurrentKeyboard();
  CLightControlUI* panel = LightPanelOf(keyboard);
  if (!panel) return;
  const int slot = panel->GetSelectedCustomMode();
  if (slot < 0) return;
  keyboard->SetCustomLightSlot(slot);
  // The slot's colours come from the device after the send, not from the preview.
  ChangeLight(
      keyboard, [slot](LightInfo& r) { r.customGroup = static_cast<std::uint8_t>(slot); }, {}, LightApply::kSkip);
  keyboard->ReloadCustomColors();
}

void CMainWnd::OnZZCCModeSelected() {
  CMarluneKeyboardDevice* keyboard = CurrentKeyboard();
  CLightControlUI* panel = LightPanelOf(keyboard);
  if (!panel) return;
  const int z = panel->GetZZCCMode();
  if (z < 0) return;
  panel->SelectZZCCMode(z);
  ChangeLight(keyboard, [z](LightInfo& r) { r.zzccLedMode = static_cast<std::uint8_t>(z); });
}

void CMainWnd::OnLightBrightnessChanged() {
  CMarluneUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = LightPanelOf(page);
  if (!panel) return;
  const int b = panel->GetBrightness();
  SyncOff(page);
  panel->SetBrightness(b);
  ChangeLight(page, [b](LightInfo& r) { r.brightness = static_cast<std::uint8_t>(b); });
}

void CMainWnd::OnLightSpeedChanged() {
  CMarluneUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = LightPanelOf(page);
  if (!panel) return;
  const int s = panel->GetSpeed();
  SyncOff(page);
  panel->SetSpeed(s);
  ChangeLight(page, [s](LightInfo& r) { r.speed = static_cast<std::uint8_t>(s); });
}

void CMainWnd::OnLightDirectionChanged(int direction) {
  CMarluneUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = LightPanelOf(page);
  if (!panel) return;
  // The two options form no group: the panel keeps them exclusive.
  panel->SetDirection(direction);
  SyncOff(page);
  ChangeLight(page, [direction](LightInfo& r) { r.direction = static_cast<std::uint8_t>(direction); });
}

void CMainWnd::OnLightColorfulChanged() {
  CMarluneUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = LightPanelOf(page);
  if (!panel) return;
  const bool k = panel->IsColorfulChecked();
  SyncOff(page);
  panel->SetColorfulChecked(k);
  ChangeLight(page, [k](LightInfo& r) { r.multiColor = k ? 1 : 0; });
}

void CMainWnd::OnLightColor(DWORD color, bool fromPalette) {
  CMarluneUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = LightPanelOf(page);
  if (!panel) return;
  // A picked colour takes the page out of synchronisation: the effect's
  // frames would cover it on a device whose own frames show the colour.
  SyncOff(page);
  ChangeLight(
      page,
      [color](LightInfo& r) {
        r.red = static_cast<std::uint8_t>(color >> 16);
        r.green = static_cast<std::uint8_t>(color >> 8);
        r.blue = static_cast<std::uint8_t>(color);
        r.multiColor = 0;
      },
      [panel, color, fromPalette](const LightInfo& r) {
        panel->SetRedText(Decimal(r.red));
        panel->SetGreenText(Decimal(r.green));
        panel->SetBlueText(Decimal(r.blue));
        panel->SetColorfulChecked(false);
        if (fromPalette) {
          panel->SetColorButtonColor(color);
        } else {
          panel->SetPaletteColor(color);
        }
      });
}

void CMainWnd::OnLightPaletteColor() {
  if (CLightControlUI* panel = LightPanelOf(GetCurrentDevice())) OnLightColor(panel->GetPaletteColor(), true);
}

void CMainWnd::OnLightPresetColor(int n) {
  if (CLightControlUI* panel = LightPanelOf(GetCurrentDevice())) OnLightColor(panel->GetPresetColor(n), false);
}

void CMainWnd::OnLightColorEdit(int component) {
  CMarluneUSBDevice* page = GetCurrentDevice();
  CLightControlUI* panel = LightPanelOf(page);
  if (!panel) return;
  const CDuiString text = component == 0   ? panel->GetRedText()
                          : component == 1 ? panel->GetGreenText()
                                           : panel->GetBlueText();
  // A colour component is 0..255: text that is no number, empty or negative
  // stores 0, a larger number 255, and the edit shows what was stored.
  const int typed = WideToInt(text.GetData());
  const int v = typed < 0 ? 0 : typed > 255 ? 255 : typed;
  if (text != Decimal(v)) {
    if (component == 0) panel->SetRedText(Decimal(v));
    if (component == 1) panel->SetGreenText(Decimal(v));
    if (component == 2) panel->SetBlueText(Decimal(v));
  }
  SyncOff(page);
  ChangeLight(
      page,
      [component, v](LightInfo& r) {
        std::uint8_t& c = component == 0 ? r.red : component == 1 ? r.green : r.blue;
        c = static_cast<std::uint8_t>(v);
        r.multiColor = 0;
      },
      [panel](const LightInfo& r) {
        panel->SetColorfulChecked(false);
        panel->SetPaletteColor(Opaque(r));
      });
}

void CMainWnd::OnLightRedEdit() { OnLightColorEdit(0); }
void CMainWnd::OnLightGreenEdit() { OnLightColorEdit(1); }
void CMainWnd::OnLightBlueEdit() { OnLightColorEdit(2); }

void CMainWnd::OnSameModeOption(bool ticked) {
  if (ticked) {
    ApplyLightToAllDevices();
  } else {
    StopLightSync();
  }
}

void CMainWnd::StopLightSync() {
  CMarluneUSBDevice* current = GetCurrentDevice();
  for (auto* list : {&m_KeyboardPages, &m_MousePages, &m_MousePadPages, &m_HeadsetPages}) {
    for (CMarluneUSBDevice* page : *list) {
      page->GetCommandChannel().SetLightSync(false);
      // The clicked option flips itself after the click.
      if (page == current) continue;
      if (CLightControlUI* panel = LightPanelOf(page)) panel->SetSameModeChecked(false);
    }
  }
}

void CMainWnd::ApplyLightToAllDevices() {
  CMarluneUSBDevice* current = GetCurrentDevice();
  if (!current) return;
  LightInfo r = current->GetLightSettings();
  const int kind = current->GetDeviceKind();
  int type = m_LightSyncSettings.Get().type;
  const DeviceModel* model = ModelOfKind(kind);
  if (model && model->Kind() == kind) {
    type = SyncTypeOfMode(kind, r.mode);
    // A mode without a synchronised form changes nothing.
    if (type < 0) return;
  }
  LightSyncSettings s;
  s.type = static_cast<std::uint8_t>(type);
  s.brightness = r.brightness;
  s.speed = r.speed;
  s.direction = r.direction;
  s.multiColor = r.multiColor;
  s.red = r.red;
  s.green = r.green;
  s.blue = r.blue;
  SetLightSyncSettings(ClampLightSync(s));
  const struct {
    std::vector<CMarluneUSBDevice*>* pages;
    int kind;
  } lists[] = {{&m_KeyboardPages, kDeviceKeyboard},
               {&m_MousePages, kDeviceMouse},
               {&m_MousePadPages, kDeviceMousePad},
               {&m_HeadsetPages, kDeviceHeadset}};
  for (const auto& list : lists) {
    const int mode = ModeOfSyncType(list.kind, type);
    if (mode < 0) continue;
    r.mode = static_cast<std::uint8_t>(mode);
    for (CMarluneUSBDevice* page : *list.pages) {
      if (!page->GetCommandChannel().IsOpen()) continue;
      page->GetCommandChannel().SetLightSync(true);
      // The current page's option flips itself after the click.
      if (CLightControlUI* panel = LightPanelOf(page); panel && page != current) panel->SetSameModeChecked(true);
      // Every page takes the current page's whole record, its own mode apart.
      ChangeLight(page, [page, &r](LightInfo& record) {
        record = r;
        if (CLightControlUI* panel = LightPanelOf(page)) panel->ShowLightSettings(record);
      });
    }
  }
}

void CMainWnd::FillCustomKeyColors(bool on) {
  if (CMarluneKeyboardDevice* keyboard = CurrentKeyboard()) keyboard->FillCustomColors(on);
}
