/*
 * Produces mono samples from a computed sine or from a WAV file decoded whole into memory. In both
 * sources Open checks its input and resets the position and the pacer; Read then fills the buffer
 * and, when paced, sleeps until the samples handed out so far are due. DecodeWav walks the file's
 * chunks, checks the format, mixes the channels and converts the rate. A WAV source must be opened
 * successfully before Read, which needs at least one sample.
 */
#include "audiorecord/SoundSources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>
#include <thread>

#include "audiorecord/Spectrum.h"

namespace audiorecord {

namespace {

// The file is loaded whole, so this also bounds the memory for its bytes.
constexpr std::size_t kMaxWavBytes = 256u << 20;
// Longer files play their first ten minutes.
constexpr std::size_t kMaxWavSamples = static_cast<std::size_t>(kSampleRate) * 600;

// The top byte is widened to unsigned first, because shifting 128 or more by 24 doesn't fit a
// signed int.
std::uint32_t U32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// One sample of the given format, full scale -1..1.
float SampleAt(const unsigned char* p, int bits, bool isFloat) {
  if (isFloat) {
    float f;
    std::memcpy(&f, p, 4);
    // A NaN would pass through clamp and spoil the whole mixed frame, so it becomes silence.
    return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
  }
  switch (bits) {
    case 8:
      // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1 and 255 about 0.99.
      return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
      return static_cast<std::int16_t>(U16(p)) / 32768.0f;
    case 24: {
      std::int32_t v = p[0] | p[1] << 8 | p[2] << 16;
      // Extends the sign of the 24-bit value: 0xFFFFFF becomes -1.
      if (v & 0x800000) v -= 0x1000000;
      return v / 8388608.0f;
    }
    default:
      return static_cast<float>(static_cast<std::int32_t>(U32(p)) / 2147483648.0);
  }
}

}  // namespace

void CPacer::Wait(std::size_t delivered) const {
  // Due times come from the total since Reset, so oversleeping in one read doesn't add up: 480
  // samples are due at 10 ms, 4800 at 100 ms. A time already past returns at once.
  const auto due = start_ + std::chrono::microseconds(static_cast<long long>(delivered) * 1000000 / kSampleRate);
  std::this_thread::sleep_until(due);
}

CToneSource::CToneSource(double hz, bool paced) : hz_(hz), paced_(paced) {}

bool CToneSource::Open(std::string* error) {
  // Written as a negated range so that NaN is refused too.
  if (!(hz_ >= 1.0 && hz_ < kSampleRate / 2.0)) {
    *error = "the tone must lie between 1 and " + std::to_string(kSampleRate / 2 - 1) + " Hz";
    return false;
  }
  pacer_.Reset();
  position_ = 0;
  return true;
}

bool CToneSource::Read(float* out, std::size_t n, std::string*) {
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(position_ + i) / kSampleRate;
    // Runs from 0 at the start to 1 after an eighth of a second and back to 0 at a quarter.
    // position_ carries on between reads, so the wave has no jumps at their borders.
    const double swell = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * kToneSwellHz * t);
    out[i] = static_cast<float>(kToneAmplitude * swell * std::sin(2.0 * std::numbers::pi * hz_ * t));
  }
  position_ += n;
  if (paced_) pacer_.Wait(position_);
  return true;
}

bool DecodeWav(const std::vector<unsigned char>& bytes, WavSound* out, std::string* error) {
  const unsigned char* b = bytes.data();
  if (bytes.size() < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
    *error = "not a WAV file (no RIFF/WAVE header)";
    return false;
  }
  int format = 0, channels = 0, bits = 0, blockAlign = 0;
  std::uint32_t rate = 0;
  const unsigned char* data = nullptr;
  std::size_t dataSize = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = U32(b + at + 4);
    const std::size_t body = at + 8;
    // A chunk that claims more than the file holds is cut to what is there, so a truncated file
    // still plays.
    const std::size_t have = std::min<std::size_t>(size, bytes.size() - body);
    if (std::memcmp(b + at, "fmt ", 4) == 0 && have >= 16) {
      format = U16(b + body);
      channels = U16(b + body + 2);
      rate = U32(b + body + 4);
      blockAlign = U16(b + body + 12);
      bits = U16(b + body + 14);
      // The extensible form names its real format in its sub-format.
      if (format == 0xFFFE && have >= 26) format = U16(b + body + 24);
    } else if (std::memcmp(b + at, "data", 4) == 0) {
      // The walk ends at the first data chunk. A format chunk must come before it, or format stays
      // 0 and is refused below.
      data = b + body;
      dataSize = have;
      break;
    }
    // Chunks are padded to an even length: a size of 5 moves on by 6.
    at = body + size + (size & 1);
  }
  const bool isFloat = format == 3 && bits == 32;
  if (!(format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) && !isFloat) {
    *error = "unsupported WAV format " + std::to_string(format) + " with " + std::to_string(bits) +
             " bits (PCM 8, 16, 24 or 32-bit or 32-bit float only)";
    return false;
  }
  // blockAlign must match the channels and bits (2 channels of 16 bits: 4), since the mixing loop
  // steps by it and reads each channel inside it.
  if (channels < 1 || channels > 32 || rate < 1000 || rate > 768000 || blockAlign != channels * bits / 8) {
    *error = "the WAV file's format chunk is inconsistent";
    return false;
  }
  // At least one whole frame, or frames - 1 below would wrap around.
  if (!data || dataSize < static_cast<std::size_t>(blockAlign)) {
    *error = "the WAV file holds no sound";
    return false;
  }
  const std::size_t frames = dataSize / blockAlign;
  std::vector<float> mono(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) sum += SampleAt(data + f * blockAlign + c * (bits / 8), bits, isFloat);
    mono[f] = sum / channels;
  }
  // Linear interpolation to the analyser's rate.
  const double step = static_cast<double>(rate) / kSampleRate;
  // One second at 44100 Hz has a step of 0.91875 and gives 48000 samples. A very short sound still
  // gives one.
  const std::size_t count =
      std::min<std::size_t>(kMaxWavSamples, std::max<std::size_t>(1, static_cast<std::size_t>(frames / step)));
  out->samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double x = i * step;
    const std::size_t k = std::min(static_cast<std::size_t>(x), frames - 1);
    // The last frame has no successor and is blended with itself.
    const std::size_t next = std::min(k + 1, frames - 1);
    const double frac = x - static_cast<double>(k);
    out->samples[i] = static_cast<float>(mono[k] * (1.0 - frac) + mono[next] * frac);
  }
  return true;
}

CWavSource::CWavSource(std::string path, bool paced) : path_(std::move(path)), paced_(paced) {}

bool CWavSource::Open(std::string* error) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path_;
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 when the size can't be found, and that ends here too.
  if (size < 0 || static_cast<std::size_t>(size) > kMaxWavBytes) {
    *error = path_ + " is too large (at most 256 MiB)";
    return false;
  }
  in.seekg(0);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    *error = "cannot read " + path_;
    return false;
  }
  std::string why;
  if (!DecodeWav(bytes, &sound_, &why)) {
    *error = path_ + ": " + why;
    return false;
  }
  position_ = 0;
  delivered_ = 0;
  pacer_.Reset();
  return true;
}

bool CWavSource::Read(float* out, std::size_t n, std::string*) {
  // The file plays in a loop.
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = sound_.samples[position_];
    position_ = (position_ + 1) % sound_.samples.size();
  }
  // Counted apart from position_, which wraps at the end of the file, while the pacer needs a
  // total that keeps growing.
  delivered_ += n;
  if (paced_) pacer_.Wait(delivered_);
  return true;
}

}  // namespace audiorecord
