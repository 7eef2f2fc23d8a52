// The audio light styles: four named red, green, blue styles with one
// selected, kept under "Device" / "AudioLightInfo" of "AudioFile.json", and
// what the main window and the audio-record program exchange about the music
// light: the style colour block, the spectrum's band levels and the device
// list for the "WorkTool" window.
#pragma once

#include <json/json.h>

#include <array>
#include <cstdint>

#include "audiorecord/AudioRecordProtocol.h"
#include "core/DeviceTables.h"
#include "dui/UIString.h"

constexpr int kAudioStyles = 4;
// The music window edits each colour value in 0..9.
constexpr int kAudioStyleMaxValue = 9;

struct AudioLightInfo {
  std::uint8_t style = 0;  // selected style 0..3
  DuiLib::CDuiString names[kAudioStyles];
  std::uint8_t colors[kAudioStyles][3] = {};  // red, green, blue of each style
};

// The record under "AudioLightInfo" of the "Device" object; a new record when
// it is absent or null. Numbers keep their low 8 bits, members that are
// missing or of another type read as 0 or empty text, and a selected style
// outside 0..3 reads as 0 (it indexes the styles and the window's tabs).
AudioLightInfo ReadAudioLightInfo(const Json::Value& device);
// Replaces "AudioLightInfo" of the "Device" object (made an object when it is not one).
void WriteAudioLightInfo(Json::Value& device, const AudioLightInfo& info);

namespace audiolink {

constexpr unsigned long kWorkToolKind = 5;
constexpr int kKeyboardBands = 25;
constexpr int kMouseBands = 10;
// A band sums the first four of its five spectrum values.
constexpr int kValuesPerBand = 5;
constexpr int kValuesSummed = 4;
constexpr int kWorkToolBlockBytes = 1024;

// The selected style's red, green and blue as little-endian int32 (a green of
// 0 goes as 1), then zeros.
std::array<std::uint8_t, audiorecord::kStyleBlockBytes> StyleColorBlock(const AudioLightInfo& info);

// diff[i] = |spectrum[i] - previous[i]|, worked out in 64 bits; previous takes
// the spectrum.
void TakeSpectrumDiff(const std::int32_t* spectrum, std::int32_t* previous, std::int64_t* diff);
// Each band keeps a quarter of its level: level[b] = (level[b] + the sum of
// diff[5b] .. diff[5b + 3]) / 4, at most the int32 maximum.
void UpdateBandLevels(const std::int64_t* diff, std::int32_t* levels, int bands);

// Stamp 2, 3, 0, 2, the row count, then each row's vendor id, product id and
// device kind, all little-endian int32; the rest zero.
std::array<std::uint8_t, kWorkToolBlockBytes> WorkToolBlock(const DeviceOptionRow* rows, int count);

}  // namespace audiolink
