// Settings, effect starts, the light pass, fronts, key-event routing and the
// frame output of the keyboard's light engine.
#include "devices/keyboard/KeyboardLight.h"

#include <algorithm>

#include "controls/DeviceKeyButtonUI.h"
#include "core/DeviceCommandChannel.h"
#include "devices/page/LightOutputWorker.h"

using namespace kbdlight;

namespace {

// Marks a key that has no entry in either map. MapToArray stores only values below it, so a real
// index cannot be mistaken for it.
constexpr std::uint8_t kNoLed = 255;

// Puts the eight settings into one word, so that a single atomic load gives a set that belongs
// together. The loop runs from the last byte down, which leaves the effect in the lowest byte:
// effect 1 with brightness 2 ends in 0x0201.
std::uint64_t PackCopies(const KeyboardEffectCopies& c) {
  const std::uint8_t bytes[8] = {c.effect, c.brightness, c.speed, c.colourful, c.red, c.green, c.blue, c.customSlot};
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = word << 8 | bytes[i];
  return word;
}

KeyboardEffectCopies UnpackCopies(std::uint64_t word) {
  // Byte numbers follow the order of the array in PackCopies; the two have to change together.
  auto byte = [word](int i) { return static_cast<std::uint8_t>((word >> (8 * i)) & 0xFF); };
  return {byte(0), byte(1), byte(2), byte(3), byte(4), byte(5), byte(6), byte(7)};
}

// Entries out of range are dropped instead of cut to a byte: a value of 300 leaves the key
// unmapped, where a plain cast would have made it 44.
std::array<std::uint8_t, kKeyCount> MapToArray(const std::map<int, int>& map) {
  std::array<std::uint8_t, kKeyCount> out;
  out.fill(kNoLed);
  for (const auto& [key, value] : map)
    if (key >= 0 && key < kKeyCount && value >= 0 && value < kNoLed) out[key] = static_cast<std::uint8_t>(value);
  return out;
}

}  // namespace

// Until SetKeyMaps is called, device key events find no key and live frames stay dark.
CKeyboardLight::CKeyboardLight(light::LightEngine& engine) : engine_(engine) {
  toHardware_.fill(kNoLed);
  toLed_.fill(kNoLed);
}

void CKeyboardLight::SetLightRecord(const LightInfo& info) {
  // Packed into one value, so a reader gets mode, speed and colour of the same record. The LED
  // mode below is a store of its own.
  record_.store(light::PackSetting(light::MakeSetting(info.mode, info.brightness, info.speed, info.direction,
                                                      info.multiColor, info.red, info.green, info.blue)),
                std::memory_order_relaxed);
  zzccLedMode_.store(info.zzccLedMode, std::memory_order_relaxed);
}

light::Setting CKeyboardLight::LightRecord() const {
  return light::UnpackSetting(record_.load(std::memory_order_relaxed));
}

KeyboardEffectCopies CKeyboardLight::CopiesOf(const LightInfo& info) {
  return {info.mode, info.brightness, info.speed, info.multiColor, info.red, info.green, info.blue, info.customGroup};
}

void CKeyboardLight::SetEffectCopies(KeyboardEffectCopies copies) {
  // Limited here because RunLightPass passes the speed on to the speed table without another
  // check.
  copies.brightness = std::min(copies.brightness, kMaxLightBrightness);
  copies.speed = std::min(copies.speed, kMaxLightSpeed);
  copies_.store(PackCopies(copies), std::memory_order_relaxed);
}

KeyboardEffectCopies CKeyboardLight::EffectCopies() const {
  return UnpackCopies(copies_.load(std::memory_order_relaxed));
}

void CKeyboardLight::SetAudioSettings(const AudioLightSettings& settings) {
  // A light pass holds the same mutex, so the settings do not change in the middle of a frame.
  Lock lock(mutex_);
  audio_ = settings;
}

void CKeyboardLight::SetKeyMaps(const std::map<int, int>& toHardware, const std::map<int, int>& toLed) {
  Lock lock(mutex_);
  toHardware_ = MapToArray(toHardware);
  toLed_ = MapToArray(toLed);
}

// The key is used as an index unchecked; callers must keep it within the engine's arrays.
std::uint8_t CKeyboardLight::Intensity(int key) const {
  return engine_.Effects().intensity[key].load(std::memory_order_relaxed);
}

// Only the low byte is kept, so 256 is stored as 0; a caller that counts up has to stop at 255
// itself.
void CKeyboardLight::SetIntensity(int key, int value) {
  engine_.Effects().intensity[key].store(static_cast<std::uint8_t>(value), std::memory_order_relaxed);
}

std::uint8_t CKeyboardLight::Hue(int key) const { return engine_.Effects().hue[key].load(std::memory_order_relaxed); }

// The cast wraps the hue round: 262 is stored as 6.
void CKeyboardLight::SetHue(int key, int value) {
  engine_.Effects().hue[key].store(static_cast<std::uint8_t>(value), std::memory_order_relaxed);
}

LightRgb CKeyboardLight::KeyColour(int key, const light::Setting& s) const {
  return s.multiColor ? ColorWheel[Hue(key)] : LightRgb{s.red, s.green, s.blue};
}

// Places off the grid answer kNone, so a caller may ask for the neighbours of an edge key without
// testing the borders.
std::uint8_t CKeyboardLight::GridKey(int column, int row) {
  if (column < 0 || column >= kGridColumns || row < 0 || row >= kGridRows) return kNone;
  return KeyGrid[column][row];
}

// The search goes column by column and the first cell wins. The outputs are written only on a hit.
bool CKeyboardLight::FindInGrid(std::uint8_t key, int* column, int* row) const {
  if (key >= kKeyCount) return false;
  for (int c = 0; c < kGridColumns; ++c)
    for (int r = 0; r < kGridRows; ++r)
      if (KeyGrid[c][r] == key) {
        *column = c;
        *row = r;
        return true;
      }
  return false;
}

// Answers with the key itself when it is in the key order, not with its position there.
std::uint8_t CKeyboardLight::FindInKeyOrder(std::uint8_t key) {
  if (key == kNone) return kNone;
  return std::find(KeyOrder.begin(), KeyOrder.end(), key) != KeyOrder.end() ? key : kNone;
}

std::uint8_t CKeyboardLight::KeyPhase(int key) const {
  Lock lock(mutex_);
  return key >= 0 && key < kKeyCount ? keyPhase_[key] : 0;
}

bool CKeyboardLight::IsKeyHeld(int key) const {
  Lock lock(mutex_);
  return key >= 0 && key < kKeyCount && keyHeld_[key] != 0;
}

std::uint8_t CKeyboardLight::KeyCounter(int key) const {
  Lock lock(mutex_);
  return key >= 0 && key < kKeyCount ? keyCounter_[key] : 0;
}

std::uint8_t CKeyboardLight::SequencePhase() const {
  Lock lock(mutex_);
  return sequencePhase_;
}

// StartEffect calls this while it holds the lock, so mutex_ must allow the same thread to lock it
// again; many methods here nest in this way.
void CKeyboardLight::ResetLightEffect() {
  Lock lock(mutex_);
  engine_.Frame().phase = 0;
  sequencePhase_ = 0;
  for (int k = 0; k < kBoardKeys; ++k) {
    SetHue(k, 0);
    SetIntensity(k, 0);
    keyPhase_[k] = 0;
  }
  for (auto& map : fronts_) map.fill(0);
  ClearAudioBuffers();
}

void CKeyboardLight::StartEffect(int effect) {
  Lock lock(mutex_);
  // The reset has to come first, as it would wipe the hues that the start functions below fill in.
  ResetLightEffect();
  switch (CatalogueEntry(effect).start) {
    case Start::HueSpread:
      InitHueSpread();
      break;
    case Start::CentreSweep:
      InitCentreSweep();
      break;
    case Start::FadeTable:
      InitFadeTable();
      break;
    case Start::Sweep:
      InitSweep();
      break;
    case Start::HueMatrix:
      InitHueMatrix();
      break;
    case Start::CustomColors:
      break;
  }
}

void CKeyboardLight::InitHueSpread() {
  Lock lock(mutex_);
  std::uint8_t h = 0;
  for (int k = 0; k < kKeyCount; ++k) {
    // Steps of 33, with a larger one between 160 and 222 that wraps past 255. From 0 the hues run
    // 33, 66, 99, 132, 165, then 165 + 97 = 262 becomes 6, and on to 39.
    h = static_cast<std::uint8_t>(h < 160 || h > 222 ? h + 33 : h + 97);
    SetHue(k, h);
  }
}

void CKeyboardLight::FinishProfileLighting() {
  Lock lock(mutex_);
  // Effect 24 begins with all hues at zero; other effects keep the hues they have, and the phase
  // restarts for every effect.
  if (EffectNumber() == 24)
    for (int k = 0; k < kKeyCount; ++k) SetHue(k, 0);
  engine_.Frame().phase = 0;
}

void CKeyboardLight::BeginLightPasses() {
  Lock lock(mutex_);
  // Sets the time from which RunLightPass measures its first tick.
  lastTick_ = engine_.Now();
  ticks_ = 0;
}

void CKeyboardLight::RunLightPass() {
  Lock lock(mutex_);
  const DWORD now = engine_.Now();
  // A tick is one step of the system tick count.
  if (now - lastTick_ > 1) {
    // A pass adds at most one tick however long the gap was: 50 ms count as 1, so a delayed thread
    // slows the effect instead of making it jump. The unsigned difference also holds when the tick
    // count wraps.
    lastTick_ = now;
    ++ticks_;
  }
  // Loaded once, so that effect and speed belong together. The copies choose the frame and its
  // pace, while the frame's colours come from the light record read in RunFrame.
  const KeyboardEffectCopies copies = EffectCopies();
  const EffectEntry& entry = CatalogueEntry(copies.effect);
  if (entry.speedRow == kEveryPass) {
    // The tick counter is not cleared on this path, so a paced effect chosen next may draw on its
    // first pass.
    RunFrame(entry.frame);
  } else if (entry.speedRow == kEverySecondTick) {
    if (ticks_ >= 2) {
      ticks_ = 0;
      RunFrame(entry.frame);
    }
  } else if (ticks_ >= light::SpeedTicks(KeyboardLightSpeedTable, entry.speedRow, copies.speed)) {
    // Ticks beyond the threshold are dropped, not carried over to the next frame.
    ticks_ = 0;
    RunFrame(entry.frame);
  }
  // Painted on each pass, also when no new frame was due.
  PaintKeyOverlays();
}

int CKeyboardLight::RunFrame(Frame frame) {
  Lock lock(mutex_);
  // Handed to the frames the shared engine draws; the keyboard's own frames take no argument.
  const light::Setting record = LightRecord();
  switch (frame) {
    case Frame::ColumnWave:
      return LightFrameColumnWave();
    case Frame::ColumnWave2:
      return LightFrameColumnWave2();
    case Frame::KeyOrderWave:
      return LightFrameKeyOrderWave();
    case Frame::Spectrum:
      return engine_.FrameSpectrum(record);
    case Frame::Breathing:
      return LightFrameBreathing();
    case Frame::Static:
      return LightFrameStatic();
    case Frame::KeyFade:
      return LightFrameKeyFade();
    case Frame::Ripple:
      return LightFrameRipple();
    case Frame::Reactive:
      return LightFrameReactive();
    case Frame::Stars:
      return LightFrameStars();
    case Frame::HueCycle:
      return LightFrameHueCycle();
    case Frame::RowWave:
      return LightFrameRowWave();
    case Frame::CentreSweep:
      return LightFrameCentreSweep();
    case Frame::KeySequence:
      return LightFrameKeySequence();
    case Frame::RandomFade:
      return LightFrameRandomFade();
    case Frame::Sweep:
      return LightFrameSweep();
    case Frame::PresetColor:
      return LightFramePresetColor();
    case Frame::Rings:
      return LightFrameRings();
    case Frame::StepPlayer:
      // The player's result is not used, so the LED count stands in as the return value.
      PlayLightSequence();
      return engine_.Leds().Count();
    case Frame::Custom:
      return LightFrameCustom();
    case Frame::Snake:
      return LightFrameSnake();
    case Frame::HueCounters:
      return LightFrameHueCounters();
    case Frame::Flash:
      return engine_.FrameFlash(record);
    case Frame::Rain:
      return LightFrameRain();
    case Frame::BreathingCycle:
      return engine_.FrameBreathingCycle(record);
    case Frame::FlashCycle:
      return engine_.FrameFlashCycle(record);
    case Frame::Off:
      return engine_.FrameOff();
    case Frame::Music:
      return LightFrameMusic();
    case Frame::ExternalColor:
      return LightFrameExternalColor();
  }
  return engine_.Leds().Count();
}

// Takes no lock; MarkKeyFront holds it around the call.
void CKeyboardLight::SetAllFronts(int column, int row) {
  // Row r is bit r of a column's byte, so row 2 sets 0x04. All four maps get the point because
  // AdvanceFronts moves each of them in a different pair of directions.
  for (auto& map : fronts_) map[column] = static_cast<std::uint8_t>(map[column] | 1u << row);
}

std::uint8_t CKeyboardLight::Front(int map, int column) const {
  Lock lock(mutex_);
  if (map < 0 || map >= kFronts || column < 0 || column >= kGridColumns) return 0;
  return fronts_[map][column];
}

void CKeyboardLight::FrontsToIntensity() {
  Lock lock(mutex_);
  const bool colourful = LightRecord().multiColor != 0;
  for (int c = 0; c < kGridColumns; ++c) {
    // A key lights when a front in any of the four maps covers its cell.
    const unsigned on = fronts_[0][c] | fronts_[1][c] | fronts_[2][c] | fronts_[3][c];
    for (int r = 0; r < kGridRows; ++r) {
      const std::uint8_t k = KeyGrid[c][r];
      // The shift binds tighter than the and, so this tests bit r. Cells that hold no valid key
      // are skipped before the number is used as an index.
      if (!(on & 1u << r) || k >= kKeyCount) continue;
      SetIntensity(k, 255);
      if (colourful) SetHue(k, engine_.RandomHue());
    }
  }
}

// Moves the fronts one step outward. Each map spreads along its column and into one neighbouring
// column, and the four together form a growing diamond. In the first map a point at column 5, row
// 2 (0x04) becomes 0x02 in column 5 and 0x04 in column 4; the others do the same for the remaining
// directions.
void CKeyboardLight::AdvanceFronts() {
  Lock lock(mutex_);
  auto& f1 = fronts_[0];
  auto& f2 = fronts_[1];
  auto& f3 = fronts_[2];
  auto& f4 = fronts_[3];
  constexpr int last = kGridColumns - 1;
  // Ascending for the maps that read the next column, descending for those
  // that read the previous one, so each reads its old value.
  for (int c = 0; c < last; ++c) {
    f1[c] = static_cast<std::uint8_t>(f1[c] >> 1 | f1[c + 1]);
    f4[c] = static_cast<std::uint8_t>(f4[c] << 1 | f4[c + 1]);
  }
  // The last column has no next one to take from, so its points only move along the column.
  f1[last] = static_cast<std::uint8_t>(f1[last] >> 1);
  f4[last] = static_cast<std::uint8_t>(f4[last] << 1);
  for (int c = last; c > 0; --c) {
    f2[c] = static_cast<std::uint8_t>(f2[c] >> 1 | f2[c - 1]);
    f3[c] = static_cast<std::uint8_t>(f3[c] << 1 | f3[c - 1]);
  }
  f2[0] = static_cast<std::uint8_t>(f2[0] >> 1);
  f3[0] = static_cast<std::uint8_t>(f3[0] << 1);
}

// Keeps two of the maps and moves them along the rows, one to each side: a point at column 5 shows
// at 4 and 6, then at 3 and 7.
void CKeyboardLight::SpreadFrontsSideways() {
  Lock lock(mutex_);
  auto& f2 = fronts_[1];
  auto& f4 = fronts_[3];
  fronts_[0].fill(0);
  fronts_[2].fill(0);
  constexpr int last = kGridColumns - 1;
  for (int c = 0; c < last; ++c) f4[c] = f4[c + 1];
  // Without this the edge column would keep its value and feed it in again on each step.
  f4[last] = 0;
  for (int c = last; c > 0; --c) f2[c] = f2[c - 1];
  f2[0] = 0;
}

void CKeyboardLight::MarkKeyFront(std::uint8_t key, int action) {
  // A release leaves no front.
  if (action != 1) return;
  Lock lock(mutex_);
  int c = 0, r = 0;
  if (FindInGrid(key, &c, &r)) SetAllFronts(c, r);
}

void CKeyboardLight::OnDeviceKeyEvent(int hardwareKey, int action) {
  if (action != 1 && action != 2) return;
  Lock lock(mutex_);
  // Searches the map backwards, from hardware key to logical key; the first match takes the event.
  // Unmapped keys are passed over, so an event for key 255 reaches none of them.
  for (int k = 0; k < kKeyCount; ++k)
    if (toHardware_[k] != kNoLed && toHardware_[k] == hardwareKey) {
      OnLightKeyEvent(static_cast<std::uint8_t>(k), action);
      return;
    }
}

void CKeyboardLight::OnLightKeyEvent(std::uint8_t key, int action) {
  // The reaction follows the mode in the light record, not the effect copies that choose the frame
  // in RunLightPass.
  switch (CatalogueEntry(LightRecord().mode).keys) {
    case KeyReaction::Spark:
      OnKeySpark(key, action);
      break;
    case KeyReaction::Front:
      MarkKeyFront(key, action);
      break;
    case KeyReaction::Ripple:
      OnKeyRipple(key, action);
      break;
    case KeyReaction::None:
      break;
  }
}

void CKeyboardLight::PlayLightSequence() {
  Lock lock(mutex_);
  engine_.PlayLightSequence(LightRecord());
}

void CKeyboardLight::PaintKeyOverlays() {
  Lock lock(mutex_);
  engine_.PaintKeyOverlays();
}

void CKeyboardLight::TintButtons(const std::vector<DuiLib::CDeviceKeyButtonUI*>& buttons, bool showColours) const {
  const light::LedColors& leds = engine_.Leds();
  // The list may be shorter than the LEDs or hold null entries; both are passed over.
  const int n = std::min(leds.Count(), static_cast<int>(buttons.size()));
  for (int k = 0; k < n; ++k) {
    DuiLib::CDeviceKeyButtonUI* button = buttons[static_cast<std::size_t>(k)];
    if (!button) continue;
    if (showColours && button->IsVisible()) {
      const std::uint32_t c = leds.Get(k);
      button->SetLightColor(light::TintOf(c), light::LedLevel(c), true);
    } else {
      // Hidden buttons, and all buttons while colours are off, are set to no light so that an old
      // tint does not remain.
      button->SetLightColor(0, 0, true);
    }
  }
}

bool CKeyboardLight::StreamsLiveFrame() const {
  const int mode = LightRecord().mode;
  // In other modes SendLiveFrame returns at once without building a frame.
  return mode == 29 || mode == 30;
}

int CKeyboardLight::BuildLiveFrame(int keyCount, std::array<std::uint8_t, kLiveFrameBytes>& frame) const {
  // LEDs that no key maps to stay dark, since the loop writes only mapped places.
  frame.fill(0);
  const light::LedColors& leds = engine_.Leds();
  Lock lock(mutex_);
  const int n = std::min(leds.Count(), kKeyCount);
  for (int k = 0; k < n; ++k) {
    const int i = toLed_[k];
    // An LED index past the frame's 170 places would write beyond it.
    if (i >= kKeyCount) continue;
    const std::uint32_t c = leds.Get(k);
    const std::uint8_t level = light::LedLevel(c);
    // The frame has no byte for brightness, so the level is worked into each colour.
    frame[3 * i] = light::Scale(light::LedRed(c), level);
    frame[3 * i + 1] = light::Scale(light::LedGreen(c), level);
    frame[3 * i + 2] = light::Scale(light::LedBlue(c), level);
  }
  // The length follows keyCount, not the LEDs written: 100 keys give 300 bytes, and LEDs from
  // index 100 on lie outside it.
  return 3 * std::clamp(keyCount, 0, kKeyCount);
}

// Returns 0 when no frame is sent, 1 when one was handed to the worker, and otherwise the
// channel's own result.
int CKeyboardLight::SendLiveFrame(int keyCount, CDeviceCommandChannel& channel, CLightOutputWorker* output) {
  if (!StreamsLiveFrame()) return 0;
  const DWORD now = engine_.Now();
  // The worker writes later, so a failure found here belongs to an earlier frame. It starts the
  // pause now, and the test below then holds back the current frame too.
  if (output && output->TakeFailure()) {
    liveFrameHeld_ = true;
    liveFrameFailedAt_ = now;
  }
  if (liveFrameHeld_ && now - liveFrameFailedAt_ < kLiveFrameBackoffMs) return 0;
  // The pause is over and one frame is tried again; another failure starts a new pause.
  liveFrameHeld_ = false;
  std::array<std::uint8_t, kLiveFrameBytes> frame;
  const int bytes = BuildLiveFrame(keyCount, frame);
  if (output) {
    // The channel outlives the worker; the frame goes by value.
    output->Post([&channel, frame, bytes] { return channel.WriteLightFrame(frame.data(), bytes) == 1; });
    // Means handed over, not written; a failed write shows in TakeFailure on a later call.
    return 1;
  }
  // The write waits on the device; the engine's lock is not held for it.
  const int result = channel.WriteLightFrame(frame.data(), bytes);
  // Without a worker the result is known at once, so the pause starts here and the next calls skip
  // their frames.
  if (result != 1) {
    liveFrameHeld_ = true;
    liveFrameFailedAt_ = now;
  }
  return result;
}
