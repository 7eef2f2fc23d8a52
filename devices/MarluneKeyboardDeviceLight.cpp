// Where the keyboard page meets its software light engine: the light record
// the frames read, the effect start, one pass of the light thread, the key
// presses for the reactive effects and the painting of the LED buttons.
#include "controls/DeviceKeyButtonUI.h"
#include "devices/MarluneKeyboardDevice.h"

namespace {

// Ticks a pass waits before the next frame of an effect; 0 runs every pass.
int FrameTicks(int effect, int speed) {
  // The cycling variants share the pace of their plain effects: 26 reads the breathing row 5, and
  // 27 the flash row 23.
  int row = effect;
  if (effect == 26) row = 5;
  if (effect == 27) row = 23;
  // The sequence modes (19 and above 30) and modes below 1 do not use the speed table.
  if (effect == 19 || effect > 30 || effect < 1) return 0;
  return light::SpeedTicks(KeyboardLightSpeedTable, row, speed);
}

}  // namespace

// The base keeps the whole record; the custom slot is also held in an atomic of its own. Relaxed
// order is enough only while no other data depends on seeing it.
void CMarluneKeyboardDevice::StoreLight(const LightInfo& info) {
  CMarluneUSBDevice::SetLightSettings(info);
  m_nCustomSlot.store(info.customGroup, std::memory_order_relaxed);
}

// Clears what the previous effect left per key, so the next one starts from zero.
void CMarluneKeyboardDevice::ResetLightEffect() {
  light::EffectBuffer& effects = m_Engine.Effects();
  for (int k = 0; k < kbd::kRealKeys; ++k) {
    effects.intensity[static_cast<std::size_t>(k)].store(0, std::memory_order_relaxed);
    effects.hue[static_cast<std::size_t>(k)].store(0, std::memory_order_relaxed);
  }
}

// Only the custom effect, 20, needs colours fetched first: from the keyboard when the change came
// from there, otherwise through LoadCustomColors.
void CMarluneKeyboardDevice::StartLightEffect(int effect, bool fromDevice) {
  ResetLightEffect();
  if (effect != 20) return;
  if (fromDevice) {
    ReadCustomColors();
  } else {
    LoadCustomColors();
  }
}

void CMarluneKeyboardDevice::FinishProfileLighting() {
  if (LightSetting().mode != 24) return;
  for (auto& hue : m_Engine.Effects().hue) hue.store(0, std::memory_order_relaxed);
}

void CMarluneKeyboardDevice::OnKeyMapsChanged() {}

// Call before the first RunLightPass, which measures its first tick from the time taken here.
void CMarluneKeyboardDevice::BeginLightPasses() {
  m_LastTick = ::GetTickCount();
  m_nTicks = 0;
}

void CMarluneKeyboardDevice::RunLightPass() {
  const DWORD now = ::GetTickCount();
  // A pass adds at most one tick, however late it comes, and only after 2 ms or more: from 100, a
  // pass at 101 adds none and one at 102 adds one. The unsigned difference stays right when the
  // tick count wraps to 0.
  if (now - m_LastTick > 1) {
    m_LastTick = now;
    ++m_nTicks;
  }
  const light::Setting s = LightSetting();
  const int ticks = FrameTicks(s.mode, s.speed);
  if (ticks == 0) {
    RunEffectFrame(s.mode);
  } else if (m_nTicks >= ticks) {
    // The test above is >= because a change of speed can shorten the wait below the ticks already
    // counted; the frame then runs at once.
    m_nTicks = 0;
    RunEffectFrame(s.mode);
  }
  // Runs on every pass, also when no new frame was due.
  PaintKeyOverlays();
}

int CMarluneKeyboardDevice::RunEffectFrame(int effect) {
  switch (effect) {
    case 4:
      return LightFrameSpectrum();
    case 5:
      return LightFrameBreathing();
    case 20:
      return LightFrameCustom();
    case 23:
      return LightFrameFlash();
    case 26:
      return LightFrameBreathingCycle();
    case 27:
      return LightFrameFlashCycle();
    case 28:
      return LightFrameOff();
    case 19:
      PlayLightSequence();
      return GetLightCount();
    default:
      // Modes above 30 play a sequence; the remaining ones without a case, 24 among them, show the
      // static frame.
      return effect > 30 ? (PlayLightSequence(), GetLightCount()) : LightFrameStatic();
  }
}

// Turns the hardware key into the page's logical index. The first match wins, and a key without a
// match is dropped, as are actions other than 1 and 2.
void CMarluneKeyboardDevice::OnDeviceKeyEvent(int hardwareKey, int action) {
  if (action != 1 && action != 2) return;
  for (int k = 0; k < kbd::kLogicalKeys; ++k) {
    if (m_HardwareOfKey[k].load(std::memory_order_relaxed) == hardwareKey) {
      OnLightKeyEvent(static_cast<std::uint8_t>(k), action);
      return;
    }
  }
}

void CMarluneKeyboardDevice::OnLightKeyEvent(std::uint8_t, int) {}

void CMarluneKeyboardDevice::PaintLightFrame() {
  if (!IsLightOutputEnabled()) return;
  const bool showColours = GetFeatureTab() == kFeatureLight;
  const light::LedColors& leds = m_Engine.Leds();
  // The LED and button lists may differ in length, so only indexes present in both are painted.
  const int n = std::min(leds.Count(), static_cast<int>(m_LedButtons.size()));
  for (int i = 0; i < n; ++i) {
    CDeviceKeyButtonUI* button = m_LedButtons[static_cast<std::size_t>(i)];
    if (!button) continue;
    if (showColours && button->IsVisible()) {
      const std::uint32_t c = leds.Get(i);
      button->SetLightColor(light::TintOf(c), light::LedLevel(c), true);
    } else {
      // On other tabs, or for a hidden button, the tint is cleared rather than left at its last
      // colour.
      button->SetLightColor(0, 0, true);
    }
  }
}
