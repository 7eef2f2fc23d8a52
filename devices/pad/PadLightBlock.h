// The per-profile light record of the mouse pad and the headset: 21 bytes,
// read from the device as 34 bytes at profile x 33 and written as 21 bytes at
// profile x 64. The page keeps it in page form; the device form differs in
// byte 1 (the mode's device effect code instead of its list position) and
// byte 3 (4 - speed).
//
//   0 active profile   1 light mode   2 brightness 0..4   3 speed 0..4
//   4 the device's own (kept as read)  5 multi-colour flag  6-8 red, green, blue
//   9-20 the device's own (kept as read)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

constexpr int kPadLightBlockSize = 21;
constexpr int kPadLightReadSize = 34;
constexpr int kPadLightReadStride = 33;
constexpr int kPadLightWriteStride = 64;
constexpr int kPadMaxBrightness = 4;
constexpr int kPadMaxSpeed = 4;
// Profile numbers a device may report: the low nibble of its events.
constexpr int kPadMaxProfile = 15;

using PadLightBlock = std::array<std::uint8_t, kPadLightBlockSize>;

// The bytes to write; none when the mode has no effect code. Brightness and
// speed are clamped into the device's range.
std::optional<PadLightBlock> PadBlockToDevice(const PadLightBlock& page, const std::vector<int>& effectCodes);
// The page form of what was read (buffer byte 0 replaced by the active
// profile): a device code becomes the first list position that carries it
// (unknown codes stay as they are), speed and brightness come back clamped.
PadLightBlock PadBlockFromDevice(const std::uint8_t (&read)[kPadLightReadSize], std::uint8_t activeProfile,
                                 const std::vector<int>& effectCodes);
