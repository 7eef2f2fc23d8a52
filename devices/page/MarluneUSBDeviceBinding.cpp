// Button binding from the page skin, feature tabs, notification pass-through,
// LED tinting and the light engine seen through the page.
#include "controls/DeviceKeyButtonUI.h"
#include "devices/page/MarluneUSBDevice.h"
#include "devices/page/PageNames.h"
#include "platform/debug.h"

using pagenames::IndexedName;
using pagenames::IsClass;

// Without a page skin path there is nothing to bind, so the key count and the engine's LEDs go to
// zero and both button tables are emptied, which makes GetKeyButton and GetLedButton return null
// for every index. With a path, this only binds: the tables are not sized here and must already
// have their length.
int CMarluneUSBDevice::InitDevicePage() {
  if (m_strPageXmlPath.IsEmpty()) {
    m_nKeyCount = 0;
    m_Engine.ResetLeds(0);
    m_LedButtons.clear();
    m_KeyButtons.clear();
    return 0;
  }
  BindKeyPanel();
  return 0;
}

void CMarluneUSBDevice::BindKeyPanel() {
  // Cleared first, so that binding again on a page without a panel does not leave the old pointer
  // behind.
  m_pKeyPanel = nullptr;
  for (int i = 0; i < GetCount(); ++i) {
    DuiLib::CControlUI* child = GetItemAt(i);
    // Only direct children are looked at and the first match wins. The class check is what makes
    // the static_cast below valid.
    if (IsClass(child, L"SelectPanel")) {
      m_pKeyPanel = static_cast<CSelectPanelUI*>(child);
      break;
    }
  }
  if (!m_pKeyPanel) return;
  for (int i = 0; i < m_pKeyPanel->GetCount(); ++i) {
    DuiLib::CControlUI* child = m_pKeyPanel->GetItemAt(i);
    if (!IsClass(child, L"DeviceKeyButton")) continue;
    BindPictureButton(static_cast<CDeviceKeyButtonUI*>(child), false);
  }
}

// Enters one button under up to one key index and two LED indexes. The table sizes handed to
// IndexedName are the only upper bound on the indexes used here, so an empty table takes no
// button. If two buttons carry the same index, the later one replaces the earlier.
void CMarluneUSBDevice::BindPictureButton(CDeviceKeyButtonUI* button, bool lightByName) {
  const int key = IndexedName(button->GetName(), L"key_", m_KeyButtons.size());
  if (key >= 0) m_KeyButtons[static_cast<std::size_t>(key)] = button;
  const int named = lightByName ? IndexedName(button->GetName(), L"light_", m_LedButtons.size()) : -1;
  // The user data is read in either case, the name only with lightByName; -1 marks a source that
  // gave no LED.
  for (int led : {named, IndexedName(button->GetUserData(), L"light_", m_LedButtons.size())}) {
    if (led < 0) continue;
    m_LedButtons[static_cast<std::size_t>(led)] = button;
    button->SetLightColor(0xFFFFFF, 255, true);
  }
}

CDeviceKeyButtonUI* CMarluneUSBDevice::GetKeyButton(int key) const {
  return key >= 0 && static_cast<std::size_t>(key) < m_KeyButtons.size() ? m_KeyButtons[static_cast<std::size_t>(key)]
                                                                         : nullptr;
}

CDeviceKeyButtonUI* CMarluneUSBDevice::GetLedButton(int led) const {
  return led >= 0 && static_cast<std::size_t>(led) < m_LedButtons.size() ? m_LedButtons[static_cast<std::size_t>(led)]
                                                                         : nullptr;
}

void CMarluneUSBDevice::SelectFeatureTab(int tab) {
  // Stored before the lookups, so the chosen tab is remembered even when the return below leaves
  // the pages unswitched.
  m_nFeatureTab = tab;
  DuiLib::CPaintManagerUI* manager = GetManager();
  // Looked up until found, then kept for later calls.
  if (manager && !m_pFeatureSwitch)
    m_pFeatureSwitch =
        static_cast<DuiLib::CTabLayoutUI*>(manager->FindSubControlByName(this, L"device_function_switch"));
  if (manager && !m_pKeyFeatureSwitch)
    m_pKeyFeatureSwitch =
        static_cast<DuiLib::CTabLayoutUI*>(manager->FindSubControlByName(this, L"device_key_function_switch"));
  if (!m_pFeatureSwitch || !m_pKeyFeatureSwitch) return;

  // Outer and inner page per tab; -1 keeps the inner page.
  int outer = 0;
  int inner = 0;
  switch (tab) {
    case kFeatureKeys:
      inner = 1;
      break;
    case kFeatureMacros:
      outer = 1;
      inner = -1;
      break;
    case kFeatureSystem:
      // On a keyboard or mouse this tab has an outer page of its own (3); other kinds stay on
      // outer page 0 and show inner page 2, the one kFeatureVoiceChanger also uses.
      if (GetDeviceKind() == kDeviceKeyboard || GetDeviceKind() == kDeviceMouse) {
        outer = 3;
        inner = -1;
      } else {
        inner = 2;
      }
      break;
    case kFeatureCursor:
      outer = 2;
      inner = -1;
      break;
    case kFeatureVoice:
      inner = 1;
      break;
    case kFeatureVoiceChanger:
      inner = 2;
      break;
    case kFeatureSurround:
      outer = 1;
      inner = -1;
      break;
    default:
      break;
  }
  m_pFeatureSwitch->SelectItem(outer);
  if (inner >= 0) m_pKeyFeatureSwitch->SelectItem(inner);
}

void CMarluneUSBDevice::Notify(DuiLib::TNotifyUI& msg) {
  DuiLib::CPaintManagerUI* manager = GetManager();
  if (!manager || !msg.pSender) return;
  // Passes on only a sender that the lookup by name within this page gives back. A control outside
  // the page, or one hidden behind another of the same name, is dropped.
  if (manager->FindSubControlByName(this, msg.pSender->GetName()) != msg.pSender) return;
  OutputDebugStringW(L"测试成功   、n");
  NotifyPump(msg);
}

void CMarluneUSBDevice::PaintLightFrame() {
  if (!IsLightOutputEnabled()) return;
  const light::LedColors& leds = m_Engine.Leds();
  // LED i belongs to slot i, and the shorter side sets the end: with 100 LEDs and 80 slots, 0 to
  // 79 are painted.
  const int n = std::min(leds.Count(), static_cast<int>(m_LedButtons.size()));
  for (int i = 0; i < n; ++i) {
    CDeviceKeyButtonUI* button = m_LedButtons[static_cast<std::size_t>(i)];
    // Slots may be unbound. A hidden button keeps its last tint until a frame is painted while it
    // is visible.
    if (!button || !button->IsVisible()) continue;
    const std::uint32_t c = leds.Get(i);
    button->SetLightColor(light::TintOf(c), light::LedLevel(c), true);
  }
}

// The setting is fetched anew for each frame, so a changed setting shows from the next frame on.
int CMarluneUSBDevice::LightFrameBreathing() { return m_Engine.FrameBreathing(LightSetting()); }
int CMarluneUSBDevice::LightFrameBreathingCycle() { return m_Engine.FrameBreathingCycle(LightSetting()); }
int CMarluneUSBDevice::LightFrameStatic() { return m_Engine.FrameStatic(LightSetting()); }
int CMarluneUSBDevice::LightFrameSpectrum() { return m_Engine.FrameSpectrum(LightSetting()); }
int CMarluneUSBDevice::LightFrameFlash() { return m_Engine.FrameFlash(LightSetting()); }
int CMarluneUSBDevice::LightFrameFlashCycle() { return m_Engine.FrameFlashCycle(LightSetting()); }
int CMarluneUSBDevice::LightFrameOff() { return m_Engine.FrameOff(); }

void CMarluneUSBDevice::DecayKeyEffect(int key, int mode) { m_Engine.DecayKeyEffect(key, mode); }
void CMarluneUSBDevice::LightPressedKeys() { m_Engine.LightPressedKeys(); }
void CMarluneUSBDevice::RotateKeyEffectRing(bool towardEnd) { m_Engine.RotateRing(towardEnd); }
void CMarluneUSBDevice::ClearKeyEffectBuffers() { m_Engine.ClearEffectBuffers(); }
// The engine takes these two arguments in the opposite order.
void CMarluneUSBDevice::RotateEffectRing(int n, bool towardEnd) { m_Engine.RotateRing(towardEnd, n); }

std::uint8_t CMarluneUSBDevice::StepWrap(bool up, std::uint8_t limit, std::uint8_t value, std::uint8_t step) {
  return light::StepWrap(up, limit, value, step);
}

// The step frames use the setting the caller passes, not the page's own LightSetting().
int CMarluneUSBDevice::StepFrameStatic(const light::Setting& step) { return m_Engine.StepFrameStatic(step); }
int CMarluneUSBDevice::StepFrameWave(const light::Setting& step, std::uint8_t phase) {
  return m_Engine.StepFrameWave(step, phase);
}
int CMarluneUSBDevice::StepFrameSpectrum(const light::Setting& step, std::uint8_t phase) {
  return m_Engine.StepFrameSpectrum(step, phase);
}

void CMarluneUSBDevice::KeyLightStatic(const std::vector<light::KeyLight>& list) { m_Engine.KeyLightStatic(list); }
void CMarluneUSBDevice::KeyLightOff(const std::vector<light::KeyLight>& list) { m_Engine.KeyLightOff(list); }

void CMarluneUSBDevice::SetLightSteps(const std::vector<LightEffectStep>& steps) {
  std::vector<light::Step> out;
  out.reserve(steps.size());
  for (const LightEffectStep& s : steps) out.push_back({ToSetting(s.light), s.timeMs});
  // The finished list replaces the old one in a single call, and the preview is woken only
  // afterwards, so it finds the new steps.
  m_Engine.ReplaceSteps(std::move(out));
  WakeLightPreview();
}

void CMarluneUSBDevice::SetKeyLights(const std::vector<LightInfo>& lights) {
  std::vector<light::KeyLight> out;
  out.reserve(lights.size());
  // Keys that are not present are passed on too, flagged false, so each entry keeps its position
  // in the list.
  for (const LightInfo& l : lights) out.push_back({ToSetting(l), l.present != 0});
  m_Engine.ReplaceKeyLights(std::move(out));
  WakeLightPreview();
}

void CMarluneUSBDevice::PlayLightSequence() { m_Engine.PlayLightSequence(LightSetting()); }
void CMarluneUSBDevice::PaintKeyOverlays() { m_Engine.PaintKeyOverlays(); }
