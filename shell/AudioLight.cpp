/*
 * Converts the audio light styles between JSON and AudioLightInfo, and builds the fixed-size
 * blocks and band levels for the music light. Reading is tolerant: Member and Number turn missing
 * or unsuitable values into defaults. For the levels, TakeSpectrumDiff runs first and its
 * differences feed UpdateBandLevels; the caller owns the previous spectrum and the levels, and
 * must keep both between rounds.
 */
#include "shell/AudioLight.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/TextHelpers.h"

namespace {

const char* const kNameKeys[kAudioStyles] = {"nStyleName1", "nStyleName2", "nStyleName3", "nStyleName4"};
const char* const kColorKeys[kAudioStyles][3] = {{"nStyleR0", "nStyleG0", "nStyleB0"},
                                                 {"nStyleR1", "nStyleG1", "nStyleB1"},
                                                 {"nStyleR2", "nStyleG2", "nStyleB2"},
                                                 {"nStyleR3", "nStyleG3", "nStyleB3"}};

const Json::Value* Member(const Json::Value& object, const char* key) {
  // Looking up a key in a value that is not an object is an error in JsonCpp, hence the test
  // first. An explicit null counts as absent.
  if (!object.isObject()) return nullptr;
  const Json::Value* v = object.find(key, key + std::strlen(key));
  return v && !v->isNull() ? v : nullptr;
}

// A number's integer value; anything else reads as 0.
long long Number(const Json::Value* v) {
  if (!v) return 0;
  switch (v->type()) {
    case Json::intValue:
      return v->asInt64();
    case Json::uintValue:
      // Clearing the top bit keeps the result from turning negative and leaves the low 8 bits,
      // which the colours use, unchanged.
      return static_cast<long long>(v->asUInt64() & std::numeric_limits<long long>::max());
    case Json::realValue: {
      const double d = v->asDouble();
      if (!std::isfinite(d)) return 0;
      // Converting a double beyond the range of long long is undefined; 9.0e18 lies just below the
      // limit of about 9.22e18.
      return static_cast<long long>(std::clamp(d, -9.0e18, 9.0e18));
    }
    default:
      return 0;
  }
}

// Writes the low byte first on any machine: 0x01020304 becomes 04 03 02 01.
void PutInt32(std::uint8_t* at, std::int64_t value) {
  const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

AudioLightInfo ReadAudioLightInfo(const Json::Value& device) {
  AudioLightInfo info;
  const Json::Value* record = Member(device, "AudioLightInfo");
  if (!record) return info;
  const long long style = Number(Member(*record, "nAudioStyle"));
  // The range is tested before narrowing; otherwise 257 would become 1 and pass as a valid style.
  info.style = style >= 0 && style < kAudioStyles ? static_cast<std::uint8_t>(style) : 0;
  for (int i = 0; i < kAudioStyles; ++i) {
    const Json::Value* name = Member(*record, kNameKeys[i]);
    if (name && name->isString()) info.names[i] = Utf8ToDuiString(name->asString());
    for (int c = 0; c < 3; ++c) {
      // Keeps the low 8 bits without clamping: 300 becomes 44 and -1 becomes 255.
      info.colors[i][c] = static_cast<std::uint8_t>(Number(Member(*record, kColorKeys[i][c])));
    }
  }
  return info;
}

void WriteAudioLightInfo(Json::Value& device, const AudioLightInfo& info) {
  if (!device.isObject()) device = Json::Value(Json::objectValue);
  Json::Value record(Json::objectValue);
  record["nAudioStyle"] = info.style;
  for (int i = 0; i < kAudioStyles; ++i) {
    record[kNameKeys[i]] = WideToUtf8(info.names[i].GetData());
    for (int c = 0; c < 3; ++c) record[kColorKeys[i][c]] = info.colors[i][c];
  }
  // The whole record is replaced, so members other than those written above do not survive.
  device["AudioLightInfo"] = record;
}

namespace audiolink {

std::array<std::uint8_t, audiorecord::kStyleBlockBytes> StyleColorBlock(const AudioLightInfo& info) {
  std::array<std::uint8_t, audiorecord::kStyleBlockBytes> block{};
  const std::uint8_t* rgb = info.colors[info.style < kAudioStyles ? info.style : 0];
  PutInt32(&block[0], rgb[0]);
  PutInt32(&block[4], rgb[1] == 0 ? 1 : rgb[1]);
  PutInt32(&block[8], rgb[2]);
  return block;
}

void TakeSpectrumDiff(const std::int32_t* spectrum, std::int32_t* previous, std::int64_t* diff) {
  for (int i = 0; i < audiorecord::kSpectrumValues; ++i) {
    // The widest gap between two int32 values is 4294967295, which would overflow 32 bits.
    const std::int64_t d = std::int64_t{spectrum[i]} - std::int64_t{previous[i]};
    diff[i] = d < 0 ? -d : d;
    previous[i] = spectrum[i];
  }
}

void UpdateBandLevels(const std::int64_t* diff, std::int32_t* levels, int bands) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
  for (int b = 0; b < bands; ++b) {
    // Levels are never negative; a stored negative one counts as 0.
    std::uint64_t sum = levels[b] > 0 ? static_cast<std::uint64_t>(levels[b]) : 0;
    for (int k = 0; k < kValuesSummed; ++k) sum += static_cast<std::uint64_t>(diff[kValuesPerBand * b + k]);
    // A level of 100 with differences 10, 20, 30 and 40 gives 200 / 4 = 50; with no further change
    // it falls to 12, 3 and 0. Large differences can pass the int32 maximum even after the
    // division, hence the cap.
    levels[b] = static_cast<std::int32_t>(std::min(sum / 4, kMax));
  }
}

std::array<std::uint8_t, kWorkToolBlockBytes> WorkToolBlock(const DeviceOptionRow* rows, int count) {
  std::array<std::uint8_t, kWorkToolBlockBytes> block{};
  constexpr std::uint8_t kStamp[4] = {2, 3, 0, 2};
  for (int i = 0; i < 4; ++i) PutInt32(&block[4 * i], kStamp[i]);
  // Rows past the block's room are left out.
  const int n = std::clamp(count, 0, (kWorkToolBlockBytes - 20) / 12);
  PutInt32(&block[16], n);
  for (int i = 0; i < n; ++i) {
    PutInt32(&block[20 + 12 * i], rows[i].vendorId);
    PutInt32(&block[24 + 12 * i], rows[i].productId);
    PutInt32(&block[28 + 12 * i], rows[i].deviceKind);
  }
  return block;
}

}  // namespace audiolink
