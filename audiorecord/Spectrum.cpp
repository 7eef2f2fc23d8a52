#include "audiorecord/Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audiorecord/AudioRecordProtocol.h"

namespace audiorecord {

namespace {
constexpr double kWindowA0 = 0.35875;
}  // namespace

struct CSpectrumAnalyser::Plan {
  double* in = nullptr;
  fftw_complex* out = nullptr;
  fftw_plan plan = nullptr;
};

CSpectrumAnalyser::CSpectrumAnalyser() : plan_(new Plan), window_(kFftSize) {
  plan_->in = fftw_alloc_real(kFftSize);
  plan_->out = fftw_alloc_complex(kFftSize / 2 + 1);
  // Planning is not thread-safe in FFTW: one plan, made here, used by one thread.
  plan_->plan = fftw_plan_dft_r2c_1d(kFftSize, plan_->in, plan_->out, FFTW_ESTIMATE);
  // Blackman-Harris: its side lobes lie below the -60 dB floor, so a tone
  // stays within the five values around it.
  for (int i = 0; i < kFftSize; ++i) {
    const double x = 2.0 * std::numbers::pi * i / kFftSize;
    window_[i] = kWindowA0 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
  }
}

CSpectrumAnalyser::~CSpectrumAnalyser() {
  fftw_destroy_plan(plan_->plan);
  fftw_free(plan_->out);
  fftw_free(plan_->in);
  delete plan_;
}

void CSpectrumAnalyser::Compute(const float* samples, std::int32_t* out) {
  for (int i = 0; i < kFftSize; ++i) {
    const float s = samples[i];
    plan_->in[i] = std::isfinite(s) ? std::clamp(static_cast<double>(s), -1.0, 1.0) * window_[i] : 0.0;
  }
  fftw_execute(plan_->plan);
  // A full-scale sine under the window peaks at N / 2 times its mean.
  constexpr double kReference = kFftSize / 2.0 * kWindowA0;
  for (int k = 0; k < kSpectrumValues; ++k) {
    const double re = plan_->out[k][0], im = plan_->out[k][1];
    const double magnitude = std::sqrt(re * re + im * im) / kReference;
    const double db = magnitude > 0 ? 20.0 * std::log10(magnitude) : kFloorDb;
    const double share = std::clamp((db - kFloorDb) / -kFloorDb, 0.0, 1.0);
    out[k] = static_cast<std::int32_t>(std::lround(share * kSpectrumFullScale));
  }
}

int ValueOfFrequency(double hz) { return static_cast<int>(std::lround(hz * kFftSize / kSampleRate)); }

}  // namespace audiorecord
