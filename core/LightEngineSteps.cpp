// The light-step player, its step frames and the per-key light modes.
#include <algorithm>

#include "core/LightEngine.h"

namespace light {

namespace {

// +1, back to 0 once the limit is reached; a phase left higher by another
// step's limit also restarts at 0.
std::uint8_t Advance(std::uint8_t phase, int limit) {
  const int next = phase + 1;
  return static_cast<std::uint8_t>(next >= limit ? 0 : next);
}

LightRgb ColorOf(const Setting& s) { return {s.red, s.green, s.blue}; }

}  // namespace

void LightEngine::ReplaceSteps(std::vector<Step> steps) {
  platform::CsLock lock(&stepLock_);
  steps_ = std::move(steps);
  stepCount_ = static_cast<int>(steps_.size());
  stepIndex_ = 0;
}

int LightEngine::StepIndex() {
  platform::CsLock lock(&stepLock_);
  return stepIndex_;
}

int LightEngine::StepCount() {
  platform::CsLock lock(&stepLock_);
  return stepCount_;
}

void LightEngine::PlayLightSequence(const Setting& pageLight) {
  PlayerState& p = player_;
  // The first call stamps the clock, so the first step gets its whole duration instead of being
  // measured from whatever stepStart held.
  if (!p.started) {
    p.started = true;
    p.stepStart = Now();
  }
  {
    platform::CsLock lock(&stepLock_);
    // The index is checked against both count and vector before use. The step is then copied into
    // p.current, so a non-empty list's frame is drawn after the lock is released.
    if (stepIndex_ >= stepCount_ || stepIndex_ >= static_cast<int>(steps_.size())) stepIndex_ = 0;
    if (steps_.empty()) {
      FrameOff();
      return;
    }
    p.current = steps_[static_cast<std::size_t>(stepIndex_)];
    p.durationMs = p.current.durationMs;
  }
  const Setting& step = p.current.setting;
  const int s = step.speed;
  // The tick counts calls. With a threshold of 8, seven calls leave the LEDs alone and the eighth
  // moves the phase, draws and restarts the count.
  p.tick = static_cast<std::uint8_t>(p.tick + 1);
  switch (step.mode) {
    case 0:
      if (p.tick >= SpeedTicks(LightSpeedTable, 2, s)) {
        p.phase = Advance(p.phase, 128);
        StepFrameBreathing(step, p.phase);
        p.tick = 0;
      }
      break;
    case 1:
      if (p.tick >= SpeedTicks(LightSpeedTable, 3, s)) {
        p.phase = Advance(p.phase, 9);
        StepFrameStatic(step);
        p.tick = 0;
      }
      break;
    case 2:
      // The flash runs on every call because it times itself by the clock, at the page light's
      // speed; the step's own speed only decides when the tick restarts.
      p.phase = Advance(p.phase, 128);
      StepFrameFlash(step, p.phase, pageLight.speed);
      if (p.tick >= SpeedTicks(LightSpeedTable, 4, s)) p.tick = 0;
      break;
    case 4:
      if (p.tick >= SpeedTicks(LightSpeedTable, 4, s)) {
        p.phase = Advance(p.phase, 192);
        StepFrameWave(step, p.phase);
        p.tick = 0;
      }
      break;
    case 5:
      if (p.tick >= SpeedTicks(KeyboardLightSpeedTable, 1, s)) {
        p.phase = Advance(p.phase, 192);
        StepFrameSpectrum(step, p.phase);
        p.tick = 0;
      }
      break;
    // Mode 3 and unknown modes draw nothing, but the duration check below still runs, so the
    // player moves on to the next step.
    default:
      break;
  }
  if (p.tick == 255) p.tick = 0;

  const DWORD now = Now();
  // A negative duration from a file counts as zero, not as forever.
  const DWORD duration = static_cast<DWORD>(std::max<std::int32_t>(p.durationMs, 0));
  // The unsigned difference stays right when the clock wraps: start 0xFFFFFFF0 and now 0x10 give
  // 32. The test is strict, so a zero duration ends only once the clock has moved.
  if (now - p.stepStart > duration) {
    platform::CsLock lock(&stepLock_);
    // The count is read again because the list can change while the frame is drawn; an emptied
    // list gives 0, not a division by zero. With three steps, index 2 goes back to 0.
    stepIndex_ = stepCount_ > 0 ? (stepIndex_ + 1) % stepCount_ : 0;
    p.stepStart = now;
  }
}

int LightEngine::StepFrameBreathing(const Setting& step, std::uint8_t phase) {
  phase = phase >= 128 ? 0 : phase;
  // A multi-colour step breathes in the wheel's first colour.
  const LightRgb c = step.multiColor ? ColorWheel[0] : ColorOf(step);
  return FillAll(c, Scale(BreathingCurve[phase], Level(step.brightness)));
}

int LightEngine::StepFrameStatic(const Setting& step) { return FillAll(ColorOf(step), Level(step.brightness)); }

int LightEngine::StepFrameFlash(const Setting& step, std::uint8_t phase, int pageSpeed) {
  PlayerState& p = player_;
  const DWORD now = Now();
  // The table value counts units of 200 ms: 8 waits 1600 ms between flips. The wheel position is
  // taken only at a flip, so the colour holds through the lit half although the phase moves on
  // every call.
  if (now - p.flashToggle >= SpeedTicks(LightSpeedTable, 0, pageSpeed) * 200u) {
    p.flashOn = !p.flashOn;
    p.flashToggle = now;
    const int wheel = phase + 14;
    p.flashWheel = static_cast<std::uint8_t>(wheel >= 192 ? 0 : wheel);
  }
  if (!p.flashOn) return FrameOff();
  const LightRgb c = step.multiColor ? ColorWheel[p.flashWheel] : ColorOf(step);
  return FillAll(c, Level(step.brightness));
}

int LightEngine::StepFrameWave(const Setting& step, std::uint8_t phase) {
  const int ph = phase % 192;
  int d;
  if (step.direction == 0) {
    d = ph + 1 == 192 ? 0 : ph + 1;
  } else {
    // Counting down, phase 1 gives 191 and phase 191 gives 1; phase 0 would give 192 and is held
    // at 191, inside the wheel.
    d = 192 - ph == 192 ? 191 : 192 - ph;
  }
  const std::uint8_t level = Level(step.brightness);
  const int n = leds_.Count();
  for (int i = 0; i < n; ++i) {
    // Neighbouring LEDs lie 12 entries apart, so colours repeat after 16 LEDs (192 / 12) and the
    // single-colour brightness hump after 8 (96 / 12). With d at 0, LED 1 shows hue 12.
    if (step.multiColor) leds_.Put(i, ColorWheel[(d + 12 * i) % 192], level);
    else leds_.Put(i, ColorOf(step), Scale(WaveCurve[(d + 12 * (i + 1)) % 96], level));
  }
  return n;
}

int LightEngine::StepFrameSpectrum(const Setting& step, std::uint8_t phase) {
  return FillAll(ColorWheel[phase], Level(step.brightness));
}

void LightEngine::ReplaceKeyLights(std::vector<KeyLight> list) {
  if (list.size() > static_cast<std::size_t>(kMaxLeds)) list.resize(kMaxLeds);
  platform::CsLock lock(&keyLightLock_);
  keyLights_ = std::move(list);
}

std::vector<KeyLight> LightEngine::KeyLights() {
  platform::CsLock lock(&keyLightLock_);
  return keyLights_;
}

int LightEngine::PaintableKeys(const std::vector<KeyLight>& list) const {
  return std::min({static_cast<int>(list.size()), leds_.Count(), kMaxLeds});
}

void LightEngine::KeyLightBreathing(const std::vector<KeyLight>& list, bool reset) {
  KeyModeState& k = keyModes_;
  if (reset) {
    k.breathPhase.fill(0);
    k.breathHue.fill(0);
  }
  const int n = PaintableKeys(list);
  for (int i = 0; i < n; ++i) {
    const KeyLight& e = list[static_cast<std::size_t>(i)];
    if (!e.present || e.setting.mode != 0) continue;
    const LightRgb c = e.setting.multiColor ? ColorWheel[k.breathHue[i]] : ColorOf(e.setting);
    // The speed is the stride through the curve: speed 0 adds 4 per call and needs 32 calls for a
    // breath, speed 4 adds 8 and needs 16. The hue moves only when the phase returns to 0, where
    // the curve is 0, so the colour changes in the dark.
    const int next = k.breathPhase[i] + e.setting.speed + 4;
    if (next >= 128) {
      k.breathPhase[i] = 0;
      k.breathHue[i] = static_cast<std::uint8_t>(k.breathHue[i] + 1);
      if (k.breathHue[i] > 192) k.breathHue[i] = 191;
    } else {
      k.breathPhase[i] = static_cast<std::uint8_t>(next);
    }
    leds_.Put(i, c, Scale(BreathingCurve[k.breathPhase[i]], Level(e.setting.brightness)));
  }
}

void LightEngine::KeyLightStatic(const std::vector<KeyLight>& list) {
  const int n = PaintableKeys(list);
  for (int i = 0; i < n; ++i) {
    const KeyLight& e = list[static_cast<std::size_t>(i)];
    if (e.setting.mode == 1) leds_.Put(i, ColorOf(e.setting), Level(e.setting.brightness));
  }
}

void LightEngine::KeyLightSpectrum(const std::vector<KeyLight>& list, bool reset) {
  KeyModeState& k = keyModes_;
  const int count = std::min(static_cast<int>(list.size()), kMaxLeds);
  if (reset) {
    for (int i = 0; i < count; ++i) {
      const KeyLight& e = list[static_cast<std::size_t>(i)];
      if (!e.present) continue;
      k.cycleTick[i] = 0;
      k.cycleHue[i] = 0;
      // The period is taken only on a reset, so a list put in by ReplaceKeyLights keeps the
      // earlier pace until the next one.
      k.cyclePeriod[i] = SpeedTicks(KeyLightSpeedTable, 2, e.setting.speed);
    }
  }
  const int n = PaintableKeys(list);
  for (int i = 0; i < n; ++i) {
    const KeyLight& e = list[static_cast<std::size_t>(i)];
    if (!e.present || e.setting.mode != 3) continue;
    k.cycleTick[i] = static_cast<std::uint8_t>(k.cycleTick[i] + 1);
    if (k.cycleTick[i] >= k.cyclePeriod[i]) {
      k.cycleTick[i] = 0;
      k.cycleHue[i] = static_cast<std::uint8_t>(k.cycleHue[i] + 1 > 191 ? 0 : k.cycleHue[i] + 1);
    }
    leds_.Put(i, ColorWheel[k.cycleHue[i]], Level(e.setting.brightness));
  }
}

void LightEngine::KeyLightFlash(const std::vector<KeyLight>& list, bool reset) {
  KeyModeState& k = keyModes_;
  const int count = std::min(static_cast<int>(list.size()), kMaxLeds);
  if (reset) {
    for (int i = 0; i < count; ++i) {
      // A toggle time of 0 normally lies more than a period back, so the loop below flips the key
      // to lit in this same call.
      k.flashToggle[i] = 0;
      k.flashOn[i] = 0;
      k.flashHue[i] = 0;
      k.flashPeriod[i] = SpeedTicks(KeyLightSpeedTable, 0, list[static_cast<std::size_t>(i)].setting.speed) * 200u;
    }
  }
  const DWORD now = Now();
  for (int i = 0; i < count; ++i) {
    if (now - k.flashToggle[i] >= k.flashPeriod[i]) {
      k.flashOn[i] = !k.flashOn[i];
      k.flashToggle[i] = now;
      // The hue moves on lit and dark flips alike, so visible flashes lie 28 apart: after a reset
      // 14, 42 and so on to 182, then 14 again, the step to 0 falling in a dark half.
      const int hue = k.flashHue[i] + 14;
      k.flashHue[i] = static_cast<std::uint8_t>(hue > 191 ? 0 : hue);
    }
  }
  const int n = PaintableKeys(list);
  for (int i = 0; i < n; ++i) {
    const KeyLight& e = list[static_cast<std::size_t>(i)];
    if (e.setting.mode != 2) continue;
    if (!k.flashOn[i]) {
      leds_.Set(i, 0);
      continue;
    }
    const LightRgb c = e.setting.multiColor ? ColorWheel[k.flashHue[i]] : ColorOf(e.setting);
    leds_.Put(i, c, Level(e.setting.brightness));
  }
}

void LightEngine::KeyLightOff(const std::vector<KeyLight>& list) {
  const int n = PaintableKeys(list);
  for (int i = 0; i < n; ++i)
    if (list[static_cast<std::size_t>(i)].setting.mode == 4) leds_.Set(i, 0);
}

void LightEngine::ResetKeyOverlays() {
  // The mode functions do not lock, so keyLightLock_ is held here while they read keyLights_. Each
  // reset call also paints a frame; static and off keys keep no state to reset.
  platform::CsLock lock(&keyLightLock_);
  KeyLightBreathing(keyLights_, true);
  KeyLightFlash(keyLights_, true);
  KeyLightSpectrum(keyLights_, true);
}

void LightEngine::PaintKeyOverlays() {
  // Modes 0 to 4 have one pass each, so an entry is drawn at most once per call and the order of
  // the passes does not change the result.
  platform::CsLock lock(&keyLightLock_);
  KeyLightBreathing(keyLights_, false);
  KeyLightStatic(keyLights_);
  KeyLightSpectrum(keyLights_, false);
  KeyLightFlash(keyLights_, false);
  KeyLightOff(keyLights_);
}

}  // namespace light
