// The software light engine every device page runs: built-in frames, the
// per-key effect buffer, the custom light-step player and the per-key light
// modes, over one engine state per page.
//
// Threads: the page's light thread runs the frames and the player; the UI
// thread paints from the LED colours and replaces settings. What both touch is
// atomic (LED colours, effect buffer bytes) or guarded by the engine's two
// locks (step list, per-LED light list). The frame state itself (phases,
// flash state, player state) belongs to the light thread alone.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/LightTables.h"
#include "platform/sync/sync.h"

namespace light {

constexpr int kMaxLeds = 170;
constexpr int kMaxBrightness = 13;
constexpr int kMaxSpeed = 4;
constexpr int kPresetColorCount = 4;
constexpr int kRingSize = 23;
// Ring positions the base page lights from the ring.
constexpr int kPressedRingKeys = 9;

// The part of a light record the frames read. Build it with MakeSetting so
// brightness and speed are already inside their tables.
struct Setting {
  std::uint8_t mode = 0;
  std::uint8_t brightness = 0;
  std::uint8_t speed = 0;
  std::uint8_t direction = 0;
  std::uint8_t multiColor = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Setting&, const Setting&) = default;
};

// Brightness above 13 becomes 13, speed above 4 becomes 4.
Setting MakeSetting(int mode, int brightness, int speed, int direction, int multiColor, int red, int green, int blue);
// Eight bytes in one word, so a light record can cross threads in one atomic.
std::uint64_t PackSetting(const Setting& s);
Setting UnpackSetting(std::uint64_t word);

// One entry of the per-LED light list.
struct KeyLight {
  Setting setting;
  bool present = false;
};

// One step of a custom light effect.
struct Step {
  Setting setting;
  std::int32_t durationMs = 0;
};

// Packed LED colour: bytes in memory order red, green, blue, brightness.
constexpr std::uint32_t PackLed(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t level) {
  return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16 |
         static_cast<std::uint32_t>(level) << 24;
}
constexpr std::uint8_t LedRed(std::uint32_t c) { return c & 0xFF; }
constexpr std::uint8_t LedGreen(std::uint32_t c) { return (c >> 8) & 0xFF; }
constexpr std::uint8_t LedBlue(std::uint32_t c) { return (c >> 16) & 0xFF; }
constexpr std::uint8_t LedLevel(std::uint32_t c) { return c >> 24; }
// The overlay colour a key button takes: red | blue << 8 | green << 16.
constexpr std::uint32_t TintOf(std::uint32_t c) {
  return static_cast<std::uint32_t>(LedRed(c)) | static_cast<std::uint32_t>(LedBlue(c)) << 8 |
         static_cast<std::uint32_t>(LedGreen(c)) << 16;
}

// Phase step on bytes. up: value + step, 0 once it reaches limit. down:
// value - step, limit - step once that (as a byte) is not below limit.
std::uint8_t StepWrap(bool up, std::uint8_t limit, std::uint8_t value, std::uint8_t step);
// BrightnessLevels[brightness], brightness clamped to 13.
std::uint8_t Level(int brightness);
// Byte row * 15 + speed of a tick table, speed clamped to 0..4 and rows past
// the table reading 0.
template <std::size_t N>
std::uint8_t SpeedTicks(const std::array<std::uint8_t, N>& table, int row, int speed) {
  const int s = speed < 0 ? 0 : (speed > kMaxSpeed ? kMaxSpeed : speed);
  const std::size_t at = static_cast<std::size_t>(row) * kLightSpeedRowBytes + s;
  return row >= 0 && at < N ? table[at] : 0;
}
// x * y >> 8, the engine's scaling of levels by factors.
constexpr std::uint8_t Scale(int x, int y) { return static_cast<std::uint8_t>((x * y) >> 8); }

// The LED colour list shared by the light thread (writes) and the painter
// (reads). Up to kMaxLeds words; each word is one atomic.
class LedColors {
 public:
  LedColors();
  // Clamps n to 0..kMaxLeds and zeroes every word.
  void Reset(int n);
  int Count() const { return count_.load(std::memory_order_relaxed); }
  // 0 outside the list.
  std::uint32_t Get(int i) const;
  // False (nothing stored) outside the list.
  bool Set(int i, std::uint32_t packed);
  void Put(int i, const LightRgb& c, std::uint8_t level) { Set(i, PackLed(c.red, c.green, c.blue, level)); }
  void Clear();

 private:
  std::array<std::atomic<std::uint32_t>, kMaxLeds> words_;
  std::atomic<int> count_;
};

// Per-key intensities and hues and the rotating effect ring. Light frames,
// device-event threads and the painter share them byte by byte.
struct EffectBuffer {
  EffectBuffer();
  std::array<std::atomic<std::uint8_t>, kMaxLeds> intensity;
  std::array<std::atomic<std::uint8_t>, kMaxLeds> hue;
  std::array<std::atomic<std::uint8_t>, kRingSize> ring;
};

// What the engine reads of the outside world; tests put in fakes.
struct Environment {
  std::function<DWORD()> now;   // milliseconds; GetTickCount when empty
  std::function<int()> random;  // non-negative; rand() when empty
};

// State of the built-in frames.
struct FrameState {
  std::uint8_t phase = 0;
  std::uint8_t colorIndex = 0;
  std::uint8_t effectByte = 0;  // free for a page's own engine
  std::uint8_t flashOn = 0;
  DWORD lastFlashToggle = 0;
};

// State of the light-step player.
struct PlayerState {
  bool started = false;
  std::uint8_t tick = 0;
  std::uint8_t phase = 0;
  DWORD stepStart = 0;
  std::int32_t durationMs = 0;
  Step current;
  std::uint8_t flashOn = 0;
  std::uint8_t flashWheel = 0;
  DWORD flashToggle = 0;
};

// State of the per-key light modes, one slot per LED.
struct KeyModeState {
  std::array<std::uint8_t, kMaxLeds> breathPhase{};
  std::array<std::uint8_t, kMaxLeds> breathHue{};
  std::array<DWORD, kMaxLeds> flashPeriod{};
  std::array<std::uint8_t, kMaxLeds> flashOn{};
  std::array<DWORD, kMaxLeds> flashToggle{};
  std::array<std::uint8_t, kMaxLeds> flashHue{};
  std::array<std::uint8_t, kMaxLeds> cyclePeriod{};
  std::array<std::uint8_t, kMaxLeds> cycleTick{};
  std::array<std::uint8_t, kMaxLeds> cycleHue{};
};

class LightEngine {
 public:
  explicit LightEngine(Environment env = {});
  ~LightEngine();
  LightEngine(const LightEngine&) = delete;
  LightEngine& operator=(const LightEngine&) = delete;

  LedColors& Leds() { return leds_; }
  const LedColors& Leds() const { return leds_; }
  EffectBuffer& Effects() { return effects_; }
  FrameState& Frame() { return frame_; }
  PlayerState& Player() { return player_; }
  KeyModeState& KeyModes() { return keyModes_; }
  void SetEnvironment(Environment env);
  DWORD Now() const;
  // A non-negative number from the random source.
  int Random() const;
  // A random hue 0..191.
  std::uint8_t RandomHue() const;

  // Sizes the LED colours and the per-LED light list to n (clamped) and zeroes both.
  void ResetLeds(int n);

  // Built-in frames; each writes every LED and returns the LED count.
  int FrameBreathing(const Setting& light);
  int FrameBreathingCycle(const Setting& light);
  int FrameStatic(const Setting& light);
  int FrameSpectrum(const Setting& light);
  int FrameFlash(const Setting& light);
  int FrameFlashCycle(const Setting& light);
  int FrameOff();
  // Every LED the same colour and level.
  int FillAll(const LightRgb& c, std::uint8_t level);

  // Effect buffer.
  void LightPressedKeys();
  void DecayKeyEffect(int key, int mode);
  // Rotates the first n ring bytes (clamped to 1..23) by one position.
  void RotateRing(bool towardEnd, int n = kRingSize);
  void ClearEffectBuffers();

  // Light-step list, under the step lock.
  CRITICAL_SECTION* StepLock() { return &stepLock_; }
  // Replaces the list; the step count becomes its size and the index 0.
  void ReplaceSteps(std::vector<Step> steps);
  int StepIndex();
  int StepCount();
  // One tick of the player; the page's light speed times its flash steps.
  void PlayLightSequence(const Setting& pageLight);

  // Step frames over a step's setting and a phase.
  int StepFrameBreathing(const Setting& step, std::uint8_t phase);
  int StepFrameStatic(const Setting& step);
  int StepFrameFlash(const Setting& step, std::uint8_t phase, int pageSpeed);
  int StepFrameWave(const Setting& step, std::uint8_t phase);
  int StepFrameSpectrum(const Setting& step, std::uint8_t phase);

  // Per-LED light list, under the key-light lock.
  CRITICAL_SECTION* KeyLightLock() { return &keyLightLock_; }
  // Replaces the list (cut to kMaxLeds).
  void ReplaceKeyLights(std::vector<KeyLight> list);
  std::vector<KeyLight> KeyLights();
  // Per-key modes over a list; the caller holds whatever lock guards it.
  // A reset call restarts the mode's state, then paints as any call does.
  void KeyLightBreathing(const std::vector<KeyLight>& list, bool reset);
  void KeyLightStatic(const std::vector<KeyLight>& list);
  void KeyLightSpectrum(const std::vector<KeyLight>& list, bool reset);
  void KeyLightFlash(const std::vector<KeyLight>& list, bool reset);
  void KeyLightOff(const std::vector<KeyLight>& list);
  // Restarts breathing, colour cycle and flash of the engine's own list.
  void ResetKeyOverlays();
  // Runs every per-key mode once over the engine's own list.
  void PaintKeyOverlays();

 private:
  int PaintableKeys(const std::vector<KeyLight>& list) const;

  Environment env_;
  LedColors leds_;
  EffectBuffer effects_;
  FrameState frame_;
  PlayerState player_;
  KeyModeState keyModes_;

  CRITICAL_SECTION stepLock_;
  std::vector<Step> steps_;
  int stepIndex_ = 0;
  int stepCount_ = 0;

  CRITICAL_SECTION keyLightLock_;
  std::vector<KeyLight> keyLights_;
};

}  // namespace light
