// The mouse's light preview: its own frames (wave and marquee over its seven
// LED zones, the reactive fade), the reactive trigger of device event 0x403,
// and the painting of the LED buttons and the logo. The mouse shows its
// effects itself; none of this is sent to it.
#include "controls/DeviceKeyButtonUI.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "devices/mouse/MouseTables.h"

namespace {

using mouse::kZoneCount;
using mouse::MouseLedGroupTable;

constexpr std::uint8_t kWheelLength = 192;
constexpr std::uint8_t kWaveLength = 96;
constexpr int kZoneStep = 7;
constexpr int kMarqueeZoneStep = 12;
constexpr int kFadeStep = 15;
constexpr std::uint8_t kReactiveRising = 1;
constexpr std::uint8_t kReactiveFalling = 2;
constexpr int kReactiveMode = 6;

// Subtracts the length once only, so k must stay below twice the length; both callers add at most
// 7 to a value already in range.
std::uint8_t Wrap(int k, int length) { return static_cast<std::uint8_t>(k >= length ? k - length : k); }

}  // namespace

int CMarluneMouseDevice::LightFrameBreathingCycle() { return CMarluneUSBDevice::LightFrameBreathingCycle(); }
int CMarluneMouseDevice::LightFrameFlashCycle() { return CMarluneUSBDevice::LightFrameFlashCycle(); }

// Each zone takes one position k, and the next zone stands seven further on. In multicolour k
// picks a wheel colour at full level; otherwise the set colour stays and WaveCurve scales its
// brightness. With phase 190 on the 192-step wheel, zone 0 uses 191 and zone 1 uses 198 - 192 = 6.
int CMarluneMouseDevice::LightFrameWave() {
  const light::Setting s = LightSetting();
  light::FrameState& f = m_Engine.Frame();
  light::LedColors& leds = m_Engine.Leds();
  const std::uint8_t level = light::Level(s.brightness);
  const int length = s.multiColor ? kWheelLength : kWaveLength;
  f.phase = light::StepWrap(s.direction != 0, static_cast<std::uint8_t>(length), f.phase, 1);
  int k = Wrap(f.phase + 1, length);
  for (int z = 0; z < kZoneCount; ++z) {
    for (int led : MouseLedGroupTable[z]) {
      // A negative entry names no LED, but entries after it still count, so the loop goes on.
      if (led < 0) continue;
      if (s.multiColor) leds.Put(led, ColorWheel[static_cast<std::size_t>(k)], level);
      else leds.Put(led, {s.red, s.green, s.blue}, light::Scale(level, WaveCurve[static_cast<std::size_t>(k)]));
    }
    k = Wrap(k + kZoneStep, length);
  }
  return leds.Count();
}

int CMarluneMouseDevice::LightFrameZoneMarquee() {
  const light::Setting s = LightSetting();
  light::FrameState& f = m_Engine.Frame();
  light::LedColors& leds = m_Engine.Leds();
  light::EffectBuffer& fx = m_Engine.Effects();
  const std::uint8_t level = light::Level(s.brightness);
  const int count = leds.Count();
  f.phase = light::StepWrap(s.direction != 0, kWheelLength, f.phase, 1);
  LightPressedKeys();
  // The ring is moved after the pressed keys are lit and before the zones read their intensity
  // below, so a zone shows this frame's position.
  RotateKeyEffectRing(s.direction != 0);
  for (int z = 0; z < kZoneCount; ++z) {
    DecayKeyEffect(z, s.mode);
    const std::uint8_t intensity = fx.intensity[static_cast<std::size_t>(z)].load(std::memory_order_relaxed);
    std::uint32_t colour = light::PackLed(s.red, s.green, s.blue, 0);
    if (s.multiColor) {
      // The shared phase itself moves on with each zone, so the next frame starts from where zone
      // 6 left it. The byte may pass the wheel's end, and k folds it back: 200 reads entry 8.
      f.phase = static_cast<std::uint8_t>(f.phase + kMarqueeZoneStep);
      const int k = f.phase >= kWheelLength ? f.phase - kWheelLength : f.phase;
      // The leader is at one end of the seven zones, chosen by the direction.
      const int leader = s.direction ? 0 : 6;
      if (fx.intensity[leader].load(std::memory_order_relaxed) != 0) {
        // While the leading zone is lit every zone keeps the colour it shows.
        const int first = MouseLedGroupTable[z][0];
        // Skips the whole zone when its first LED, which stands for the zone's colour, can't be
        // read. The phase has already moved, so the zones after it keep their spacing.
        if (first < 0 || first >= count) continue;
        colour = leds.Get(first);
      } else {
        const LightRgb& c = ColorWheel[static_cast<std::size_t>(k)];
        colour = light::PackLed(c.red, c.green, c.blue, 0);
      }
    }
    for (int led : MouseLedGroupTable[z]) {
      if (led < 0 || led >= count) continue;
      leds.Put(led, {light::LedRed(colour), light::LedGreen(colour), light::LedBlue(colour)},
               light::Scale(level, intensity));
    }
  }
  return count;
}

// Works on the intensity, hue and phase that TriggerLed sets. A trigger starts at 255, so the
// first frame shows full light and only turns the phase to falling; the next shows 240, and after
// 17 falling frames the LED is dark. An LED with neither phase keeps its intensity.
int CMarluneMouseDevice::LightFrameReactiveFade() {
  const light::Setting s = LightSetting();
  light::LedColors& leds = m_Engine.Leds();
  light::EffectBuffer& fx = m_Engine.Effects();
  const std::uint8_t level = light::Level(s.brightness);
  const int count = leds.Count();
  for (int i = 0; i < count; ++i) {
    auto& phase = m_ReactivePhase[static_cast<std::size_t>(i)];
    auto& intensity = fx.intensity[static_cast<std::size_t>(i)];
    int v = intensity.load(std::memory_order_relaxed);
    if (phase.load(std::memory_order_relaxed) == kReactiveRising) {
      if (v < 255) v = std::min(v + kFadeStep, 255);
      if (v == 255) phase.store(kReactiveFalling, std::memory_order_relaxed);
    } else if (phase.load(std::memory_order_relaxed) == kReactiveFalling && v > 0) {
      v = std::max(v - kFadeStep, 0);
    }
    intensity.store(static_cast<std::uint8_t>(v), std::memory_order_relaxed);
    const LightRgb c = s.multiColor ? ColorWheel[fx.hue[static_cast<std::size_t>(i)].load(std::memory_order_relaxed)]
                                    : LightRgb{s.red, s.green, s.blue};
    leds.Put(i, c, light::Scale(level, v));
  }
  return count;
}

// Both arguments are ignored: every light is triggered, and each draws its own hue.
void CMarluneMouseDevice::TriggerAllLeds(int, int) {
  for (int i = 0; i < GetLightCount(); ++i) TriggerLedIfReactive(i, kReactiveRising);
}

// The mode is checked at each trigger, so outside reactive mode the intensities other effects use
// are left alone.
void CMarluneMouseDevice::TriggerLedIfReactive(int led, int phase) {
  if (LightSetting().mode == kReactiveMode) TriggerLed(led, phase);
}

// A trigger during a fade restarts it at full intensity with a new hue.
void CMarluneMouseDevice::TriggerLed(int led, int phase) {
  const auto i = static_cast<std::uint8_t>(led);
  if (i >= light::kMaxLeds) return;
  m_ReactivePhase[i].store(static_cast<std::uint8_t>(phase), std::memory_order_relaxed);
  m_Engine.Effects().intensity[i].store(255, std::memory_order_relaxed);
  m_Engine.Effects().hue[i].store(m_Engine.RandomHue(), std::memory_order_relaxed);
}

// An index out of range gives 0, which is neither rising nor falling.
std::uint8_t CMarluneMouseDevice::ReactivePhase(int led) const {
  return led >= 0 && led < light::kMaxLeds ? m_ReactivePhase[static_cast<std::size_t>(led)].load() : 0;
}

void CMarluneMouseDevice::PaintLightFrame() {
  const light::LedColors& leds = m_Engine.Leds();
  // Splits the packed LED value into the tint and the level the button takes separately.
  auto tint = [&](CDeviceKeyButtonUI* button, int led) {
    const std::uint32_t c = leds.Get(led);
    button->SetLightColor(light::TintOf(c), light::LedLevel(c), true);
  };
  // A button's place in the list is its LED number, so an empty slot must stay in the list or the
  // later buttons would show the wrong LED.
  for (std::size_t i = 0; i < m_SecondLedButtons.size(); ++i) {
    CDeviceKeyButtonUI* button = m_SecondLedButtons[i];
    if (button && button->IsVisible()) tint(button, static_cast<int>(i));
  }
  if (m_pLedPanel && IsLedPanelRefresh()) m_pLedPanel->Invalidate();
  // An index of -1 means there is no logo LED to read.
  if (m_pLogoButton && m_pLogoButton->IsVisible() && m_nLogoLedIndex != -1) tint(m_pLogoButton, m_nLogoLedIndex);
  CMarluneUSBDevice::PaintLightFrame();
}
