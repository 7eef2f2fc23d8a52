// The spectrum zelmora-audiorecord sends: where a tone lands, how loud reads
// how high, and that a swelling tone keeps its band (and only its band) moving.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "audiorecord/AudioRecordProtocol.h"
#include "audiorecord/SoundSources.h"
#include "audiorecord/Spectrum.h"

namespace audiorecord {
namespace {

using Spectrum = std::vector<std::int32_t>;

Spectrum Analyse(const std::vector<float>& samples) {
  CSpectrumAnalyser analyser;
  Spectrum out(kSpectrumValues);
  analyser.Compute(samples.data(), out.data());
  return out;
}

std::vector<float> Sine(double hz, double amplitude) {
  std::vector<float> s(kFftSize);
  for (int i = 0; i < kFftSize; ++i)
    s[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / kSampleRate));
  return s;
}

// The sum of the four values of keyboard band b the main window reads.
std::int64_t Band(const Spectrum& s, int b) {
  std::int64_t sum = 0;
  for (int k = 0; k < 4; ++k) sum += s[5 * b + k];
  return sum;
}

TEST(Spectrum, ATonePeaksInItsBandAndLeavesTheOthersSilent) {
  struct Case {
    double hz;
    int band;
  } cases[] = {{70.3, 0}, {1000.0, 4}, {2414.0, 10}, {5460.0, 23}};
  for (const Case& c : cases) {
    const Spectrum s = Analyse(Sine(c.hz, 0.5));
    EXPECT_EQ(ValueOfFrequency(c.hz) / 5, c.band) << c.hz;
    EXPECT_GT(s[ValueOfFrequency(c.hz)], 7000) << c.hz;
    for (int b = 0; b < 25; ++b) {
      if (b == c.band) continue;
      EXPECT_LT(Band(s, b), Band(s, c.band) / 8) << c.hz << " Hz leaked into band " << b;
    }
  }
}

TEST(Spectrum, LevelsRunFromSilenceToFullScale) {
  const Spectrum silence = Analyse(std::vector<float>(kFftSize, 0.0f));
  for (std::int32_t v : silence) ASSERT_EQ(v, 0);
  // A full-scale sine in the middle of value 32; -20 dB reads a third lower.
  const double hz = 32.0 * kSampleRate / kFftSize;
  EXPECT_NEAR(Analyse(Sine(hz, 1.0))[32], kSpectrumFullScale, 20);
  EXPECT_NEAR(Analyse(Sine(hz, 0.1))[32], kSpectrumFullScale * 2 / 3, 20);
  // Samples past full scale or not numbers do not break the scale.
  std::vector<float> wild = Sine(hz, 40.0);
  wild[3] = std::nanf("");
  wild[9] = INFINITY;
  for (std::int32_t v : Analyse(wild)) ASSERT_LE(v, kSpectrumFullScale);
}

TEST(Spectrum, TheSwellingToneKeepsItsBandMovingAndNoOther) {
  CToneSource tone(1000.0, /*paced=*/false);
  std::string error;
  ASSERT_TRUE(tone.Open(&error)) << error;
  // A second of spectra, one every 10 ms over the last 1024 samples.
  std::vector<float> samples(kFftSize);
  ASSERT_TRUE(tone.Read(samples.data(), samples.size(), &error));
  Spectrum previous = Analyse(samples);
  std::vector<std::int64_t> movement(25, 0);
  const int hop = kSampleRate / kSpectraPerSecond;
  for (int n = 0; n < kSpectraPerSecond; ++n) {
    std::vector<float> fresh(hop);
    ASSERT_TRUE(tone.Read(fresh.data(), fresh.size(), &error));
    samples.erase(samples.begin(), samples.begin() + hop);
    samples.insert(samples.end(), fresh.begin(), fresh.end());
    const Spectrum s = Analyse(samples);
    for (int b = 0; b < 25; ++b) {
      for (int k = 0; k < 4; ++k) movement[b] += std::abs(s[5 * b + k] - previous[5 * b + k]);
    }
    previous = s;
  }
  EXPECT_GT(movement[4] / kSpectraPerSecond, 1000) << "band 4 hardly moved";
  for (int b = 0; b < 25; ++b) {
    if (b != 4) {
      EXPECT_LT(movement[b], movement[4] / 10) << "band " << b << " moved";
    }
  }
}

TEST(ToneSource, RefusesFrequenciesItCannotPlay) {
  for (double hz : {0.0, -5.0, 24000.0, 1e9, std::nan("")}) {
    CToneSource tone(hz, false);
    std::string error;
    EXPECT_FALSE(tone.Open(&error)) << hz;
    EXPECT_FALSE(error.empty()) << hz;
  }
}

}  // namespace
}  // namespace audiorecord
