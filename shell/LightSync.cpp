/*
 * Turns the shared settings into one colour and level per step. The settings cross threads packed
 * into a single word, PassDue paces the steps, and the effect methods work out the colour.
 * Breathing, blink and colour cycle each keep their own position, which Begin does not reset, so
 * an effect resumes where it stopped.
 */
#include "shell/LightSync.h"

#include "core/LightEngine.h"
#include "core/LightTables.h"

namespace {

constexpr int kBreathingSteps = 128;
constexpr int kWheelColours = 192;
constexpr std::uint8_t kBreathingWheelStep = 16;
constexpr std::uint8_t kBlinkWheelStep = 14;
constexpr DWORD kBlinkUnitMs = 200;
constexpr DWORD kPassMs = 2;

}  // namespace

LightSyncSettings ClampLightSync(LightSyncSettings s) {
  if (s.brightness > light::kMaxBrightness) s.brightness = light::kMaxBrightness;
  if (s.speed > light::kMaxSpeed) s.speed = light::kMaxSpeed;
  return s;
}

void CSharedLightSyncSettings::Set(const LightSyncSettings& in) {
  const LightSyncSettings s = ClampLightSync(in);
  // Eight one-byte fields fill the word exactly, type lowest: brightness 13 and speed 2 alone give
  // 0x020D00. Relaxed order is enough because no other data is published with the word.
  const std::uint64_t word = std::uint64_t{s.type} | std::uint64_t{s.brightness} << 8 | std::uint64_t{s.speed} << 16 |
                             std::uint64_t{s.direction} << 24 | std::uint64_t{s.multiColor} << 32 |
                             std::uint64_t{s.red} << 40 | std::uint64_t{s.green} << 48 | std::uint64_t{s.blue} << 56;
  word_.store(word, std::memory_order_relaxed);
}

LightSyncSettings CSharedLightSyncSettings::Get() const {
  const std::uint64_t w = word_.load(std::memory_order_relaxed);
  auto byte = [w](int i) { return static_cast<std::uint8_t>(w >> (8 * i)); };
  // The bytes must stay in the order LightSyncSettings declares its fields.
  return ClampLightSync({byte(0), byte(1), byte(2), byte(3), byte(4), byte(5), byte(6), byte(7)});
}

std::uint8_t CLightSyncEffect::StepInterval(int type, int speed) {
  // One row per type; rows past the table read 0.
  return light::SpeedTicks(LightSpeedTable, type, speed);
}

void CLightSyncEffect::Begin(DWORD now) {
  passes_ = 0;
  lastPass_ = now;
}

bool CLightSyncEffect::PassDue(const LightSyncSettings& s, DWORD now) {
  // Unsigned subtraction survives the tick count's wrap. A late call still counts as one pass, so
  // lost time is not caught up.
  if (now - lastPass_ >= kPassMs) {
    lastPass_ = now;
    ++passes_;
  }
  // An interval of 0 makes every call due.
  if (passes_ < StepInterval(s.type, s.speed)) return false;
  passes_ = 0;
  return true;
}

SyncColour CLightSyncEffect::Breathing(const LightSyncSettings& s) {
  phase_ = light::StepWrap(s.direction != 0, kBreathingSteps, phase_, 1);
  LightRgb c{s.red, s.green, s.blue};
  if (s.multiColor) {
    // Each run through the curve meets both phases, so the wheel moves twice per run.
    if (phase_ == 0 || phase_ == 1) {
      breathingWheel_ = light::StepWrap(true, kWheelColours, breathingWheel_, kBreathingWheelStep);
    }
    c = ColorWheel[breathingWheel_];
  }
  // A curve value of 128 halves the level.
  const int level = light::Level(s.brightness) * BreathingCurve[phase_] / 256;
  return {c.red, c.green, c.blue, static_cast<std::uint8_t>(level)};
}

SyncColour CLightSyncEffect::Static(const LightSyncSettings& s) const {
  return {s.red, s.green, s.blue, light::Level(s.brightness)};
}

SyncColour CLightSyncEffect::Blink(const LightSyncSettings& s, DWORD now) {
  // Blink borrows the breathing row: an interval of 3 there means 600 ms on, then 600 ms off.
  const DWORD period = DWORD{StepInterval(kSyncBreathing, s.speed)} * kBlinkUnitMs;
  if (!blinkStarted_ || now - lastToggle_ >= period) {
    blinkStarted_ = true;
    blinkOn_ = !blinkOn_;
    lastToggle_ = now;
    const int next = blinkWheel_ + kBlinkWheelStep;
    // The wheel moves on both toggles and restarts after 182, as 196 is past the end; from a fresh
    // start the lit halves show 14, 42 and so on up to 182, seven colours.
    blinkWheel_ = static_cast<std::uint8_t>(next >= kWheelColours ? 0 : next);
  }
  if (!blinkOn_) return Off();
  const LightRgb c = s.multiColor ? ColorWheel[blinkWheel_] : LightRgb{s.red, s.green, s.blue};
  return {c.red, c.green, c.blue, light::Level(s.brightness)};
}

// Only brightness is read from the settings; the chosen colour and direction play no part.
SyncColour CLightSyncEffect::ColourCycle(const LightSyncSettings& s) {
  cycleWheel_ = light::StepWrap(true, kWheelColours, cycleWheel_, 1);
  const LightRgb c = ColorWheel[cycleWheel_];
  return {c.red, c.green, c.blue, light::Level(s.brightness)};
}
