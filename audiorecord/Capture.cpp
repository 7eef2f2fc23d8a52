/*
 * Moves sound from a source to the analysis: a worker thread reads 10 ms chunks into a ring of
 * kFftSize samples, and Latest copies the ring out for the caller's thread. mutex_ guards the ring
 * and its counters, while only the worker opens, reads and closes the source. Start clears the
 * counters before the thread runs, so Latest never returns samples from an earlier run.
 */
#include "audiorecord/Capture.h"

#include <cstdio>

#include "audiorecord/Spectrum.h"

namespace audiorecord {

namespace {

// 10 ms a read.
constexpr std::size_t kChunk = kSampleRate / 100;
constexpr DWORD kRetryMs = 2000;
constexpr DWORD kStopMs = 1000;

void Say(const std::string& text) { std::fprintf(stderr, "zelmora-audiorecord: %s\n", text.c_str()); }

}  // namespace

CCapture::CCapture(std::unique_ptr<ISoundSource> source) : source_(std::move(source)), ring_(kFftSize) {}

CCapture::~CCapture() { Stop(); }

void CCapture::Start() {
  if (thread_.IsRunning()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_ = 0;
    next_ = 0;
  }
  thread_.Start([this](HANDLE stop) { Run(stop); }, L"sound capture");
}

void CCapture::Stop() { thread_.Stop(kStopMs); }

bool CCapture::Latest(float* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (received_ < ring_.size()) return false;
  // Once the ring is full, next_ is the oldest sample. After 1440 samples it is 416, and reading
  // starts there.
  for (std::size_t i = 0; i < ring_.size(); ++i) out[i] = ring_[(next_ + i) % ring_.size()];
  return true;
}

void CCapture::Push(const float* samples, std::size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < n; ++i) {
    ring_[next_] = samples[i];
    next_ = (next_ + 1) % ring_.size();
  }
  received_ += n;
}

void CCapture::Run(HANDLE stop) {
  std::vector<float> chunk(kChunk);
  bool open = false;
  bool failing = false;
  while (!platform::StopRequested(stop, 0)) {
    std::string error;
    if (!open) {
      if (!source_->Open(&error)) {
        // Said once per outage; failing keeps repeated attempts quiet until an open succeeds.
        if (!failing) Say(error + "; trying again every two seconds");
        failing = true;
        if (platform::StopRequested(stop, kRetryMs)) break;
        continue;
      }
      if (failing) Say("listening again");
      failing = false;
      open = true;
    }
    if (!source_->Read(chunk.data(), chunk.size(), &error)) {
      Say(error + "; trying again every two seconds");
      source_->Close();
      open = false;
      failing = true;
      // The wait doubles as the retry delay, so a stop request cuts it short.
      if (platform::StopRequested(stop, kRetryMs)) break;
      continue;
    }
    Push(chunk.data(), chunk.size());
  }
  if (open) source_->Close();
}

}  // namespace audiorecord
