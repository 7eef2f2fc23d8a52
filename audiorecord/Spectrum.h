// The spectrum zelmora-audiorecord sends: a 1024-point FFT of the last 1024
// samples at 48 kHz under a Blackman-Harris window. Value i is the level of the band
// around i x 46.875 Hz, from 0 at -60 dBFS or below to kSpectrumFullScale at
// 0 dBFS (a full-scale sine in that band). The keyboard's 25 bands read
// values 0 to 124, so they cover 0 to about 5.9 kHz; a 1 kHz tone falls in
// values 20 to 23, band 4 (counting from 0).
#pragma once

#include <cstdint>
#include <vector>

namespace audiorecord {

inline constexpr int kSampleRate = 48000;
inline constexpr int kFftSize = 1024;
inline constexpr double kFloorDb = -60.0;

class CSpectrumAnalyser {
 public:
  CSpectrumAnalyser();
  ~CSpectrumAnalyser();
  CSpectrumAnalyser(const CSpectrumAnalyser&) = delete;
  CSpectrumAnalyser& operator=(const CSpectrumAnalyser&) = delete;

  // samples: kFftSize mono samples, oldest first, full scale -1..1. out:
  // kSpectrumValues values.
  void Compute(const float* samples, std::int32_t* out);

 private:
  struct Plan;
  Plan* plan_;
  std::vector<double> window_;
};

// The band a frequency falls in: the value index the keyboard reads it from.
int ValueOfFrequency(double hz);

}  // namespace audiorecord
