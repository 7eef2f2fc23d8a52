// Light synchronisation: one effect, computed on the main window's light-sync
// thread, that every page taking part shows on all of its LEDs.
//
// The UI thread fills the settings and the light-sync thread reads them, as
// one atomic word; the effect state belongs to the light-sync thread alone.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32.h"

enum LightSyncType : std::uint8_t {
  kSyncBreathing = 0,
  kSyncStatic = 1,
  kSyncBlink = 2,
  kSyncColourCycle = 3,
  kSyncOff = 4,
};

struct LightSyncSettings {
  std::uint8_t type = kSyncBreathing;
  std::uint8_t brightness = 0;  // 0..13
  std::uint8_t speed = 0;       // 0..4
  std::uint8_t direction = 0;   // non-zero: breathing runs up the curve
  std::uint8_t multiColor = 0;  // non-zero: colours from the wheel
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const LightSyncSettings&, const LightSyncSettings&) = default;
};

// Brightness above 13 becomes 13, speed above 4 becomes 4.
LightSyncSettings ClampLightSync(LightSyncSettings s);

struct SyncColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t level = 0;
  friend bool operator==(const SyncColour&, const SyncColour&) = default;
};

// The settings shared between the thread that fills them and the one that
// steps the effect. Both directions clamp.
class CSharedLightSyncSettings {
 public:
  void Set(const LightSyncSettings& s);
  LightSyncSettings Get() const;

 private:
  std::atomic<std::uint64_t> word_{0};
};

// The effect: its pass count and the state of its steps. Every step advances
// the state and gives the colour and level that all LEDs take.
class CLightSyncEffect {
 public:
  // Restarts the pass count at now.
  void Begin(DWORD now);
  // One pass of the thread. A pass in which at least 2 ms have gone by
  // counts; once the count reaches the type's interval for the speed, the
  // count restarts and true says the step is due.
  bool PassDue(const LightSyncSettings& s, DWORD now);

  SyncColour Breathing(const LightSyncSettings& s);
  SyncColour Static(const LightSyncSettings& s) const;
  // Toggles every interval x 200 ms; the first call toggles at once.
  SyncColour Blink(const LightSyncSettings& s, DWORD now);
  SyncColour ColourCycle(const LightSyncSettings& s);
  static SyncColour Off() { return {}; }

  std::uint8_t BreathingPhase() const { return phase_; }
  std::uint8_t BreathingWheel() const { return breathingWheel_; }
  std::uint8_t CycleWheel() const { return cycleWheel_; }
  std::uint8_t BlinkWheel() const { return blinkWheel_; }
  bool BlinkOn() const { return blinkOn_; }

  // Passes of at least 2 ms each step of a type waits at a speed.
  static std::uint8_t StepInterval(int type, int speed);

 private:
  std::uint8_t phase_ = 0;
  std::uint8_t breathingWheel_ = 0;
  std::uint8_t cycleWheel_ = 0;
  std::uint8_t blinkWheel_ = 0;
  bool blinkOn_ = false;
  bool blinkStarted_ = false;
  DWORD lastToggle_ = 0;
  std::uint32_t passes_ = 0;
  DWORD lastPass_ = 0;
};
