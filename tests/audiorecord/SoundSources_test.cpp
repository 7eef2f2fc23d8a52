// WAV files zelmora-audiorecord can play and those it refuses, and the
// capture keeping the latest samples of a source.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audiorecord/Capture.h"
#include "audiorecord/SoundSources.h"
#include "audiorecord/Spectrum.h"

namespace audiorecord {
namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& b, int v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
// Byte by byte: a range insert here trips a false -Wstringop-overflow in GCC 12.
void Tag(Bytes& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(t[i]));
}

// A WAV file of the given format around the data bytes; extra chunks go
// before "data". The extensible form names the format in its sub-format.
Bytes Wav(int format, int channels, std::uint32_t rate, int bits, const Bytes& data, const Bytes& extra = {},
          bool extensible = false) {
  Bytes fmt;
  Put16(fmt, extensible ? 0xFFFE : format);
  Put16(fmt, channels);
  Put32(fmt, rate);
  Put32(fmt, rate * channels * bits / 8);
  Put16(fmt, channels * bits / 8);
  Put16(fmt, bits);
  if (extensible) {
    Put16(fmt, 22);
    Put16(fmt, bits);
    Put32(fmt, 4);
    Put16(fmt, format);
    fmt.insert(fmt.end(), 14, 0x55);
  }
  Bytes b;
  Tag(b, "RIFF");
  Put32(b, 0);  // readers must not rely on the RIFF size
  Tag(b, "WAVE");
  Tag(b, "fmt ");
  Put32(b, static_cast<std::uint32_t>(fmt.size()));
  b.insert(b.end(), fmt.begin(), fmt.end());
  b.insert(b.end(), extra.begin(), extra.end());
  Tag(b, "data");
  Put32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(Wav, PlayableFormatsDecodeToMonoAtTheAnalysersRate) {
  Bytes pcm16;
  for (int v : {0, 16384, -32768, 32767}) Put16(pcm16, v);
  Bytes stereo8 = {128, 128, 255, 1, 0, 0};  // three frames: silence, left up right down, both down
  Bytes float32;
  for (float f : {0.25f, -0.5f}) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(float32, u);
  }
  Bytes odd;  // an odd-sized chunk before the data is padded to even
  Tag(odd, "LIST");
  Put32(odd, 3);
  odd.insert(odd.end(), {1, 2, 3, 0});
  struct Case {
    const char* what;
    Bytes file;
    std::vector<float> first;
    std::size_t length;
  } cases[] = {
      {"16-bit mono at 48 kHz", Wav(1, 1, kSampleRate, 16, pcm16), {0.0f, 0.5f, -1.0f}, 4},
      {"8-bit stereo at 24 kHz", Wav(1, 2, kSampleRate / 2, 8, stereo8), {0.0f, 0.0f, 0.0f}, 6},
      {"float mono at 48 kHz", Wav(3, 1, kSampleRate, 32, float32), {0.25f, -0.5f}, 2},
      {"after an odd chunk", Wav(1, 1, kSampleRate, 16, pcm16, odd), {0.0f, 0.5f}, 4},
      {"extensible 16-bit", Wav(1, 1, kSampleRate, 16, pcm16, {}, true), {0.0f, 0.5f}, 4},
  };
  for (const Case& c : cases) {
    WavSound sound;
    std::string error;
    ASSERT_TRUE(DecodeWav(c.file, &sound, &error)) << c.what << ": " << error;
    EXPECT_EQ(sound.samples.size(), c.length) << c.what;
    for (std::size_t i = 0; i < c.first.size(); ++i)
      EXPECT_NEAR(sound.samples[i], c.first[i], 1e-3) << c.what << " " << i;
  }
}

TEST(Wav, EverythingElseIsRefusedWithAReason) {
  Bytes pcm16 = {0, 0, 0, 64};
  Bytes badAlign = Wav(1, 2, kSampleRate, 16, pcm16);
  badAlign[32] = 3;  // block align 3 for two 16-bit channels
  Bytes noData = Wav(1, 1, kSampleRate, 16, {});
  Bytes noFmt = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 2, 0, 0, 0, 1, 2};
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"not RIFF", Bytes{'O', 'g', 'g', 'S', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {"compressed", Wav(2, 1, kSampleRate, 4, pcm16)},
      {"64-bit float", Wav(3, 1, kSampleRate, 64, Bytes(16, 0))},
      {"no channels", Wav(1, 0, kSampleRate, 16, pcm16)},
      {"absurd rate", Wav(1, 1, 5, 16, pcm16)},
      {"inconsistent block", badAlign},
      {"no sound", noData},
      {"no format chunk", noFmt},
  };
  for (const Case& c : cases) {
    WavSound sound;
    std::string error;
    EXPECT_FALSE(DecodeWav(c.file, &sound, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// A source that never opens.
class Unavailable : public ISoundSource {
 public:
  bool Open(std::string* error) override {
    *error = "no sound here";
    return false;
  }
  bool Read(float*, std::size_t, std::string*) override { return false; }
  void Close() override {}
};

bool WaitUntil(const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(Capture, KeepsTheLatestSamplesOfItsSource) {
  CCapture capture(std::make_unique<CToneSource>(1000.0, /*paced=*/false));
  std::vector<float> samples(kFftSize);
  EXPECT_FALSE(capture.Latest(samples.data()));
  capture.Start();
  ASSERT_TRUE(WaitUntil([&] { return capture.Latest(samples.data()); }));
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.0f);
  EXPECT_LE(peak, kToneAmplitude);
  capture.Stop();
  EXPECT_FALSE(capture.IsRunning());
}

TEST(Capture, ASourceThatCannotOpenDeliversNothingAndStillStops) {
  CCapture capture(std::make_unique<Unavailable>());
  capture.Start();
  ASSERT_TRUE(WaitUntil([&] { return capture.IsRunning(); }));
  capture.Stop();  // from inside the two-second wait for the next try
  EXPECT_FALSE(capture.IsRunning());
  std::vector<float> samples(kFftSize);
  EXPECT_FALSE(capture.Latest(samples.data()));
}

}  // namespace
}  // namespace audiorecord
