// The keyboard's software light engine: thirty numbered effects that give
// every key a colour and a level in the page's LED colours, the reactions to
// keys pressed on the keyboard, the music and external-colour displays, and
// the live frame those two stream to the keyboard.
//
// It works on the page's shared light engine (LED colours, key intensities
// and hues, frame counters, clock and random source, light-step player and
// per-key overlays) and keeps the keyboard's own state beside it.
//
// Threads: the light thread runs the passes and frames, the device-event
// thread the key events, the UI thread the effect starts, the settings, the
// music feed and the painting. The engine state sits behind one lock taken
// by every operation; the painter reads only the LED colours, which are
// atomic. Lock order: this engine's lock before the shared engine's step and
// key-light locks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "core/LightEngine.h"
#include "core/ProfiledataRecords.h"
#include "devices/keyboard/KeyboardLightTables.h"

class CDeviceCommandChannel;
class CLightOutputWorker;
namespace DuiLib {
class CDeviceKeyButtonUI;
}

// The engine's own copy of the light settings: the light thread picks the
// frame and its timing from it.
struct KeyboardEffectCopies {
  std::uint8_t effect = 0;
  std::uint8_t brightness = 0;  // 0..13
  std::uint8_t speed = 0;       // 0..4
  std::uint8_t colourful = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t customSlot = 0;
  friend bool operator==(const KeyboardEffectCopies&, const KeyboardEffectCopies&) = default;
};

class CKeyboardLight {
 public:
  static constexpr int kBands = 25;
  static constexpr int kLiveFrameBytes = 512;
  // A failed live frame holds the next one back this long.
  static constexpr DWORD kLiveFrameBackoffMs = 200;
  // Front maps F1..F4: F1 spreads toward column 0 and row 0, F2 toward column
  // 22 and row 0, F3 toward column 22 and higher rows, F4 toward column 0 and
  // higher rows.
  static constexpr int kFronts = 4;

  explicit CKeyboardLight(light::LightEngine& engine);
  CKeyboardLight(const CKeyboardLight&) = delete;
  CKeyboardLight& operator=(const CKeyboardLight&) = delete;

  light::LightEngine& Engine() { return engine_; }

  // Settings the page hands over. The light record is the page's light
  // settings, which the frames read; brightness and speed are clamped here.
  void SetLightRecord(const LightInfo& info);
  light::Setting LightRecord() const;
  void SetEffectCopies(KeyboardEffectCopies copies);
  // Effect number, brightness, speed, colourful flag, colour and custom slot of a record.
  static KeyboardEffectCopies CopiesOf(const LightInfo& info);
  KeyboardEffectCopies EffectCopies() const;
  int EffectNumber() const { return EffectCopies().effect; }
  void SetAudioSettings(const AudioLightSettings& settings);
  // Logical key -> hardware key and logical key -> LED index; absent or 255 is none.
  void SetKeyMaps(const std::map<int, int>& toHardware, const std::map<int, int>& toLed);

  // Effect start.
  void ResetLightEffect();
  // ResetLightEffect and the catalogue's start operation of the effect. The
  // custom colours of effect 20 are the page's to load.
  void StartEffect(int effect);
  void InitHueSpread();
  void InitCentreSweep();
  void InitFadeTable();
  void InitSweep();
  void InitHueMatrix();
  // After a profile's lighting is applied: the rain starts from hue 0
  // everywhere, and every effect from frame 0.
  void FinishProfileLighting();

  // Light thread: BeginLightPasses when the thread starts, then one
  // RunLightPass per pass. A pass counts a tick per step of the clock, runs
  // the current effect's frame when its ticks are due, then the overlays.
  void BeginLightPasses();
  void RunLightPass();
  // The frame operation of a catalogue entry; returns the LED count.
  int RunFrame(kbdlight::Frame frame);

  // Fronts.
  void FrontsToIntensity();
  void AdvanceFronts();
  void SpreadFrontsSideways();
  void MarkKeyFront(std::uint8_t key, int action);
  std::uint8_t Front(int map, int column) const;
  // Key order position of a key: the key itself when it stands in the key order, else 170.
  static std::uint8_t FindInKeyOrder(std::uint8_t key);

  // Key presses: action 1 press, 2 release.
  void OnDeviceKeyEvent(int hardwareKey, int action);
  void OnLightKeyEvent(std::uint8_t key, int action);
  void OnKeySpark(std::uint8_t key, int action);
  void OnKeyRipple(std::uint8_t key, int action);
  bool IsNeighbourHeld(int column, int row, std::uint8_t except) const;
  std::uint8_t KeyPhase(int key) const;
  bool IsKeyHeld(int key) const;
  std::uint8_t KeyCounter(int key) const;
  std::uint8_t SequencePhase() const;

  // Pattern and wave frames (each returns the LED count).
  int LightFrameColumnWave();
  int LightFrameColumnWave2();
  int LightFrameKeyOrderWave();
  int LightFrameBreathing();
  int LightFrameStatic();
  int LightFrameStars();
  int LightFrameHueCycle();
  int LightFrameRowWave();
  int LightFrameCentreSweep();
  int LightFrameKeySequence();
  int LightFrameRandomFade();
  int LightFrameSweep();
  int LightFramePresetColor();
  int LightFrameRings();
  int LightFrameSnake();
  int LightFrameHueCounters();
  int LightFrameRain();
  // Custom per-key colours: the colours stay, the level follows the brightness.
  int LightFrameCustom();
  // Key-press frames.
  int LightFrameKeyFade();
  int LightFrameRipple();
  int LightFrameReactive();

  // Music and external colour. The feeds take at most 25 levels and six
  // values; missing ones count as zero.
  void FeedAudioLevels(const int* levels, int count);
  void SetExternalColor(const int* values, int count);
  void ClearAudioBuffers();
  int LightFrameMusic();
  int LightFrameExternalColor();
  void MusicFrameMode0();
  void MusicFrameMode1();
  void MusicFrameMode2();
  void MusicFrameMode3();
  void MusicFrameMode4();
  void MusicFrameMode5();
  void MusicFrameMode6();
  int BandLevel(int band) const;
  int ColumnLatch(int column) const;

  // Light-step player and per-key overlays of the shared engine.
  void PlayLightSequence();
  void PaintKeyOverlays();

  // Painting (UI thread). Each LED button takes its LED's tint while
  // showColours, else a dark tint; absent buttons are passed over.
  void TintButtons(const std::vector<DuiLib::CDeviceKeyButtonUI*>& buttons, bool showColours) const;
  // Effects 29 and 30 stream their frames to the keyboard.
  bool StreamsLiveFrame() const;
  // The live frame: red, green, blue of each key's LED index, scaled by the
  // key's level. Returns the bytes to send, 3 per key of keyCount (at most 170).
  int BuildLiveFrame(int keyCount, std::array<std::uint8_t, kLiveFrameBytes>& frame) const;
  // Builds and sends the live frame when the effect streams; a failed write
  // holds the next frames back for kLiveFrameBackoffMs. Returns the channel's
  // result, or 0 when nothing was sent. With an output worker the write is
  // handed to it (1 when handed over) and a failure it saw starts the hold.
  int SendLiveFrame(int keyCount, CDeviceCommandChannel& channel, CLightOutputWorker* output = nullptr);

 private:
  using Lock = std::lock_guard<std::recursive_mutex>;

  std::uint8_t Intensity(int key) const;
  void SetIntensity(int key, int value);
  std::uint8_t Hue(int key) const;
  void SetHue(int key, int value);
  void Decay(int key, int mode) { engine_.DecayKeyEffect(key, mode); }
  LightRgb KeyColour(int key, const light::Setting& s) const;
  void Put(int key, const LightRgb& c, std::uint8_t level) { engine_.Leds().Put(key, c, level); }
  void SetAllFronts(int column, int row);
  bool FindInGrid(std::uint8_t key, int* column, int* row) const;
  static std::uint8_t GridKey(int column, int row);
  void TakeBands(std::int64_t (&v)[kBands]);
  LightRgb Foreground(std::uint8_t hue) const;
  void DimRule(int key, std::uint8_t hue, std::uint8_t level);
  void LitRule(int key, std::uint8_t hue, std::uint8_t level);

  light::LightEngine& engine_;
  mutable std::recursive_mutex mutex_;

  std::atomic<std::uint64_t> record_{0};
  std::atomic<std::uint8_t> zzccLedMode_{0};
  std::atomic<std::uint64_t> copies_{0};
  AudioLightSettings audio_{};
  std::array<std::uint8_t, kbdlight::kKeyCount> toHardware_;
  std::array<std::uint8_t, kbdlight::kKeyCount> toLed_;

  std::array<std::uint8_t, kbdlight::kKeyCount> keyPhase_{};
  std::array<std::uint8_t, kbdlight::kKeyCount> keyHeld_{};
  std::array<std::uint8_t, kbdlight::kKeyCount> keyCounter_{};
  std::array<std::array<std::uint8_t, kbdlight::kGridColumns>, kFronts> fronts_{};
  std::uint8_t sequencePhase_ = 0;

  std::array<int, kBands> bands_{};
  std::array<int, kBands> latches_{};
  std::array<int, 6> external_{};
  std::int32_t beat_ = 0;

  DWORD lastTick_ = 0;
  std::uint32_t ticks_ = 0;
  DWORD liveFrameFailedAt_ = 0;
  bool liveFrameHeld_ = false;
};
