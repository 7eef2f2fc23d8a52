/*
 * Computes the built-in light frames and keeps the buffers they work on. A frame advances the
 * shared frame_ state, picks a colour and level from the tables and writes all LEDs through
 * FillAll or FrameOff. ResetLeds has to come first: until then the LED count is 0 and a frame
 * paints nothing. Frames share phase and colorIndex but use them with different ranges, so each
 * one brings a leftover value into its own range before indexing a table.
 */
#include "core/LightEngine.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace light {

namespace {

std::uint8_t ClampByte(int v, int max) { return static_cast<std::uint8_t>(std::clamp(v, 0, max)); }

}  // namespace

// Brightness and speed are clamped because they index tables: 20 becomes brightness 13, -1 becomes
// 0. The other values are cut to their low byte, so 256 turns into 0.
Setting MakeSetting(int mode, int brightness, int speed, int direction, int multiColor, int red, int green, int blue) {
  Setting s;
  s.mode = static_cast<std::uint8_t>(mode);
  s.brightness = ClampByte(brightness, kMaxBrightness);
  s.speed = ClampByte(speed, kMaxSpeed);
  s.direction = static_cast<std::uint8_t>(direction);
  s.multiColor = static_cast<std::uint8_t>(multiColor);
  s.red = static_cast<std::uint8_t>(red);
  s.green = static_cast<std::uint8_t>(green);
  s.blue = static_cast<std::uint8_t>(blue);
  return s;
}

std::uint64_t PackSetting(const Setting& s) {
  const std::uint8_t bytes[8] = {s.mode, s.brightness, s.speed, s.direction, s.multiColor, s.red, s.green, s.blue};
  std::uint64_t word = 0;
  // Runs from the last byte down so that mode lands in the lowest one: mode 1 with brightness 13
  // gives 0x0D01 in the low 16 bits. UnpackSetting relies on this order.
  for (int i = 7; i >= 0; --i) word = word << 8 | bytes[i];
  return word;
}

Setting UnpackSetting(std::uint64_t word) {
  auto byte = [word](int i) { return static_cast<int>((word >> (8 * i)) & 0xFF); };
  // Going through MakeSetting clamps again, so a word with brightness byte 200 unpacks to 13.
  return MakeSetting(byte(0), byte(1), byte(2), byte(3), byte(4), byte(5), byte(6), byte(7));
}

// With limit 128 and step 1, up from 127 gives 0, and down from 0 wraps to 255 and gives 127. A
// value already past the limit is pulled back too: from 150, up gives 0 and down gives 127.
std::uint8_t StepWrap(bool up, std::uint8_t limit, std::uint8_t value, std::uint8_t step) {
  if (up) {
    const std::uint8_t v = static_cast<std::uint8_t>(value + step);
    return v < limit ? v : 0;
  }
  const std::uint8_t v = static_cast<std::uint8_t>(value - step);
  return v < limit ? v : static_cast<std::uint8_t>(limit - step);
}

std::uint8_t Level(int brightness) { return BrightnessLevels[std::clamp(brightness, 0, kMaxBrightness)]; }

LedColors::LedColors() : count_(0) {
  for (auto& w : words_) w.store(0, std::memory_order_relaxed);
}

void LedColors::Reset(int n) {
  count_.store(std::clamp(n, 0, kMaxLeds), std::memory_order_relaxed);
  // Zeroes all kMaxLeds words, not just the first n, so a later, larger count uncovers no old
  // colour.
  Clear();
}

std::uint32_t LedColors::Get(int i) const {
  if (i < 0 || i >= Count()) return 0;
  return words_[i].load(std::memory_order_relaxed);
}

bool LedColors::Set(int i, std::uint32_t packed) {
  if (i < 0 || i >= Count()) return false;
  // Colour and level travel in one atomic word, so a reader never mixes parts of two colours.
  words_[i].store(packed, std::memory_order_relaxed);
  return true;
}

void LedColors::Clear() {
  for (auto& w : words_) w.store(0, std::memory_order_relaxed);
}

EffectBuffer::EffectBuffer() {
  for (auto& b : intensity) b.store(0, std::memory_order_relaxed);
  for (auto& b : hue) b.store(0, std::memory_order_relaxed);
  for (auto& b : ring) b.store(0, std::memory_order_relaxed);
}

LightEngine::LightEngine(Environment env) : env_(std::move(env)) {
  InitializeCriticalSection(&stepLock_);
  InitializeCriticalSection(&keyLightLock_);
}

LightEngine::~LightEngine() {
  DeleteCriticalSection(&keyLightLock_);
  DeleteCriticalSection(&stepLock_);
}

void LightEngine::SetEnvironment(Environment env) { env_ = std::move(env); }

DWORD LightEngine::Now() const { return env_.now ? env_.now() : GetTickCount(); }

int LightEngine::Random() const {
  const int r = env_.random ? env_.random() : std::rand();
  // A scripted source may hand out negative numbers; INT_MIN has no positive twin.
  if (r >= 0) return r;
  return r == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -r;
}

std::uint8_t LightEngine::RandomHue() const { return static_cast<std::uint8_t>(Random() % 192); }

void LightEngine::ResetLeds(int n) {
  leds_.Reset(n);
  platform::CsLock lock(&keyLightLock_);
  // Sized from the clamped count, so asking for 200 gives 170 entries, matching the LED colours.
  // Entries set before are lost.
  keyLights_.assign(static_cast<std::size_t>(leds_.Count()), KeyLight{});
}

int LightEngine::FillAll(const LightRgb& c, std::uint8_t level) {
  const int n = leds_.Count();
  for (int i = 0; i < n; ++i) leds_.Put(i, c, level);
  return n;
}

int LightEngine::FrameBreathing(const Setting& light) {
  FrameState& f = frame_;
  // The phase indexes the breathing curve. StepWrap also brings a phase of up to 191, left by
  // FrameSpectrum, below 128.
  f.phase = StepWrap(light.direction != 0, 128, f.phase, 1);
  if (f.phase == 0) {
    // Index 192 is still shown (it equals 0); the wrap happens past it.
    f.colorIndex = static_cast<std::uint8_t>(f.colorIndex + 16);
    if (f.colorIndex > 192) f.colorIndex = 0;
  }
  const LightRgb c = light.multiColor ? ColorWheel[f.colorIndex] : LightRgb{light.red, light.green, light.blue};
  // The curve scales the brightness level: a curve value of 128 with level 200 gives 128 * 200 >>
  // 8 = 100.
  return FillAll(c, Scale(BreathingCurve[f.phase], Level(light.brightness)));
}

int LightEngine::FrameBreathingCycle(const Setting& light) {
  FrameState& f = frame_;
  // Another frame may have left a wheel index here.
  if (f.colorIndex >= kPresetColorCount) f.colorIndex = 0;
  f.phase = StepWrap(light.direction != 0, 128, f.phase, 1);
  if (f.phase == 0) {
    f.colorIndex = static_cast<std::uint8_t>(f.colorIndex + 1);
    if (f.colorIndex >= kPresetColorCount) f.colorIndex = 0;
  }
  return FillAll(PresetColors[f.colorIndex], Scale(BreathingCurve[f.phase], Level(light.brightness)));
}

int LightEngine::FrameStatic(const Setting& light) {
  return FillAll({light.red, light.green, light.blue}, Level(light.brightness));
}

int LightEngine::FrameSpectrum(const Setting& light) {
  // Here the phase is the wheel index itself, so a full turn takes 192 frames.
  frame_.phase = StepWrap(light.direction != 0, 192, frame_.phase, 1);
  return FillAll(ColorWheel[frame_.phase], Level(light.brightness));
}

int LightEngine::FrameFlash(const Setting& light) {
  FrameState& f = frame_;
  const DWORD now = Now();
  // The table's ticks count 200 ms each, so 3 ticks hold a state for 600 ms. The unsigned
  // difference stays right when the millisecond counter wraps to 0.
  if (now - f.lastFlashToggle >= SpeedTicks(LightSpeedTable, 0, light.speed) * 200u) {
    f.flashOn = !f.flashOn;
    f.lastFlashToggle = now;
    // The phase is the wheel index and moves on every toggle, dark ones included: from 0 it lights
    // at 16, goes dark at 32 and lights again at 48.
    const int next = f.phase + 16;
    f.phase = static_cast<std::uint8_t>(next >= 192 ? 0 : next);
  }
  if (!f.flashOn) return FrameOff();
  const LightRgb c = light.multiColor ? ColorWheel[f.phase] : LightRgb{light.red, light.green, light.blue};
  return FillAll(c, Level(light.brightness));
}

int LightEngine::FrameFlashCycle(const Setting& light) {
  FrameState& f = frame_;
  // FrameFlash may leave a wheel index such as 176 here, far beyond the four preset colours.
  if (f.phase >= kPresetColorCount) f.phase = 0;
  const DWORD now = Now();
  if (now - f.lastFlashToggle >= SpeedTicks(LightSpeedTable, 0, light.speed) * 200u) {
    f.flashOn = !f.flashOn;
    f.lastFlashToggle = now;
    f.phase = static_cast<std::uint8_t>(f.phase + 1 >= kPresetColorCount ? 0 : f.phase + 1);
  }
  if (!f.flashOn) return FrameOff();
  return FillAll(PresetColors[f.phase], Level(light.brightness));
}

int LightEngine::FrameOff() {
  const int n = leds_.Count();
  for (int i = 0; i < n; ++i) leds_.Set(i, 0);
  return n;
}

void LightEngine::LightPressedKeys() {
  for (int i = 0; i < kPressedRingKeys; ++i)
    if (effects_.ring[i].load(std::memory_order_relaxed) != 0)
      effects_.intensity[i].store(255, std::memory_order_relaxed);
}

// Takes one fading step; the step size follows from the highest matching bit test, so bright keys
// fall fast and dim ones slowly. In mode 0, 255 goes to 215, 175, 135, 95, 65, 35, 20, 12 and then
// down by ones.
void LightEngine::DecayKeyEffect(int key, int mode) {
  if (key < 0 || key >= kMaxLeds) return;
  auto& cell = effects_.intensity[key];
  const int v = cell.load(std::memory_order_relaxed);
  int step = 0;
  if (mode == 29) {
    // The mask also holds bit 4, so 120 (0x78) still loses 45, while 75 (0x4B) loses 35.
    if (v & 0x90) step = 45;
    else if (v & 0x60) step = 35;
    else if (v > 0) step = 1;
  } else {
    if (v & 0x80) step = 40;
    else if (v & 0x40) step = 30;
    else if (v & 0x20) step = mode == 0 ? 15 : 10;
    else if (v > 16) step = 8;
    else if (v > 0) step = 1;
  }
  // A large step on a small value would wrap to a bright byte; stop at dark.
  cell.store(static_cast<std::uint8_t>(std::max(v - step, 0)), std::memory_order_relaxed);
}

void LightEngine::RotateRing(bool towardEnd, int n) {
  n = std::clamp(n, 1, kRingSize);
  auto& ring = effects_.ring;
  auto at = [&ring](int i) { return ring[i].load(std::memory_order_relaxed); };
  if (towardEnd) {
    // Saved first because the loop overwrites it. Copying starts at the far end so each byte is
    // read before it is replaced: 1, 2, 3 becomes 3, 1, 2, and in the other direction 2, 3, 1.
    // Bytes from n on stay put.
    const std::uint8_t last = at(n - 1);
    for (int i = n - 1; i > 0; --i) ring[i].store(at(i - 1), std::memory_order_relaxed);
    ring[0].store(last, std::memory_order_relaxed);
  } else {
    const std::uint8_t first = at(0);
    for (int i = 0; i < n - 1; ++i) ring[i].store(at(i + 1), std::memory_order_relaxed);
    ring[n - 1].store(first, std::memory_order_relaxed);
  }
}

// The hues are left as they are; only intensities and the ring go to 0.
void LightEngine::ClearEffectBuffers() {
  for (auto& b : effects_.intensity) b.store(0, std::memory_order_relaxed);
  for (auto& b : effects_.ring) b.store(0, std::memory_order_relaxed);
}

}  // namespace light
