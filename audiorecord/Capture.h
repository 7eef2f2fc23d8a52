// Reads a sound source on a worker thread and keeps its latest samples for
// the analysis. A source that cannot be opened, or fails, is tried again
// every two seconds until the capture stops.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audiorecord/SoundSources.h"
#include "platform/sync/sync.h"

namespace audiorecord {

class CCapture {
 public:
  explicit CCapture(std::unique_ptr<ISoundSource> source);
  ~CCapture();
  CCapture(const CCapture&) = delete;
  CCapture& operator=(const CCapture&) = delete;

  void Start();
  void Stop();
  bool IsRunning() const { return thread_.IsRunning(); }
  // The latest kFftSize samples, oldest first; false until that many came in
  // since Start.
  bool Latest(float* out) const;

 private:
  void Run(HANDLE stop);
  void Push(const float* samples, std::size_t n);

  std::unique_ptr<ISoundSource> source_;
  platform::WorkerThread thread_;
  mutable std::mutex mutex_;
  std::vector<float> ring_;
  std::size_t next_ = 0;
  std::uint64_t received_ = 0;
};

}  // namespace audiorecord
