// The library's properties mapped onto a USB headset card's mixer.
//
//   property                 device    element side         value
//   "VolumeControl"          both      the device's volume  float, dB
//   "VolumeScalarControl"    both      the device's volume  float, 0..1 of the range
//   "MuteControl"            both      the device's switch  int32, 1 = muted
//   "AAVolumeControl"        capture   mic playback volume  float, dB
//   "AAVolumeScalarControl"  capture   mic playback volume  float, 0..1
//   "AAMuteControl"          capture   mic playback switch  int32, 1 = muted
//   "GetAAMaxVol"            capture   mic playback volume  read only: the top of its dB range
//   "GetSupportFeature"      both                           read only: "bits,0,0,0,channels,0,roles"
//
// The device's volume is the card's playback element on the render device and
// its capture element on the capture device. The chip's signal processing
// (equaliser, surround, voice changer, noise cancelling, echo) has no mixer
// control, so every other property fails with kUnsupported and the feature
// bits are 0. Feature field 4 is the channel count of the device's volume,
// field 6 says which elements the card has (1 playback, 2 capture, 4 mic
// playback).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/alsa/AlsaMixer.h"

namespace conflib_alsa {

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kBadArgument = -1;
constexpr std::int32_t kUnsupported = -2;
constexpr std::int32_t kNoDevice = -3;
constexpr std::int32_t kMixerError = -4;

enum class Role { kPlayback, kCapture, kMonitor };

// The element of the card that serves a role; -1 when there is none.
int ChooseElement(Role role, const std::vector<MixerElement>& elements);

// One PropertyControl call on a device of flow (0 render, 1 capture) of the
// card behind mixer. value is the value buffer, param the parameter buffer
// or null (both CONFLIB_BUFFER_BYTES).
std::int32_t Control(Mixer& mixer, int flow, const wchar_t* property, void* value, const void* param, int operation);

}  // namespace conflib_alsa
