// Where the keyboard page meets its software light engine (CKeyboardLight):
// the light record and the engine's copies, the effect start, the light
// thread's passes, the key presses for the reactive effects, the music and
// external-colour feeds, and the painting of the LED buttons.
#include "devices/keyboard/MarluneKeyboardDevice.h"

void CMarluneKeyboardDevice::StoreLight(const LightInfo& info) {
  CMarluneUSBDevice::SetLightSettings(info);
  m_Light.SetLightRecord(info);
  m_Light.SetEffectCopies(CKeyboardLight::CopiesOf(info));
}

int CMarluneKeyboardDevice::CustomSlot() const { return m_Light.EffectCopies().customSlot; }

void CMarluneKeyboardDevice::StartLightEffect(int effect, bool fromDevice) {
  m_Light.StartEffect(effect);
  WakeLightPreview();
  if (effect != 20) return;
  if (fromDevice) {
    ReadCustomColors();
  } else {
    LoadCustomColors();
  }
}

// The page's breathing and static frames are the keyboard's own, whoever
// calls them through the page base.
int CMarluneKeyboardDevice::LightFrameBreathing() { return m_Light.LightFrameBreathing(); }

int CMarluneKeyboardDevice::LightFrameStatic() { return m_Light.LightFrameStatic(); }

void CMarluneKeyboardDevice::OnDeviceKeyEvent(int hardwareKey, int action) {
  m_Light.OnDeviceKeyEvent(hardwareKey, action);
}

void CMarluneKeyboardDevice::FeedAudioLevels(const int* levels, int count) { m_Light.FeedAudioLevels(levels, count); }

void CMarluneKeyboardDevice::SetExternalColor(const int* data, int count) { m_Light.SetExternalColor(data, count); }

bool CMarluneKeyboardDevice::IsLightPreviewStill() {
  // One colour per key that stands, with no key of its own light over it.
  const kbdlight::Frame frame = kbdlight::CatalogueEntry(m_Light.EffectNumber()).frame;
  if (frame != kbdlight::Frame::Static && frame != kbdlight::Frame::Off && frame != kbdlight::Frame::Custom)
    return false;
  for (const light::KeyLight& key : m_Engine.KeyLights())
    if (key.present) return false;
  return true;
}

void CMarluneKeyboardDevice::PaintLightFrame() {
  if (!IsLightOutputEnabled()) return;
  m_Light.TintButtons(m_LedButtons, GetFeatureTab() == kFeatureLight);
  m_Light.SendLiveFrame(m_DeviceInfo.KeyCount(), m_CommandChannel, &m_LightOutput);
}
