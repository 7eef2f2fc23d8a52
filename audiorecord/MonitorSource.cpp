// What the desktop plays: the monitor of the default output, read through
// PulseAudio's simple API (PipeWire's PulseAudio server answers it too).
#include <pulse/error.h>
#include <pulse/simple.h>

#include <vector>

#include "audiorecord/SoundSources.h"
#include "audiorecord/Spectrum.h"

namespace audiorecord {

namespace {

constexpr int kChannels = 2;
// Reads of 10 ms keep the analysis close behind the sound.
constexpr std::uint32_t kFragmentBytes = kSampleRate / 100 * kChannels * sizeof(float);

// stream_ is null while closed. A failed read closes the stream itself, so the caller can go
// straight to Open again.
class CMonitorSource : public ISoundSource {
 public:
  ~CMonitorSource() override { Close(); }

  bool Open(std::string* error) override {
    // Frees a stream left from an earlier Open, which the assignment below would otherwise leak.
    Close();
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = kSampleRate;
    spec.channels = kChannels;
    pa_buffer_attr attr{};
    // All bits set leaves the buffer's maximum length to the server. Only the fragment size is
    // asked for: 480 frames of two floats, 3840 bytes.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = kFragmentBytes;
    int code = 0;
    stream_ = pa_simple_new(nullptr, "zelmora-audiorecord", PA_STREAM_RECORD, "@DEFAULT_MONITOR@", "music light", &spec,
                            nullptr, &attr, &code);
    if (!stream_) {
      *error = std::string("cannot listen to the desktop's sound: ") + pa_strerror(code);
      return false;
    }
    return true;
  }

  bool Read(float* out, std::size_t n, std::string* error) override {
    if (!stream_) return false;
    buffer_.resize(n * kChannels);
    int code = 0;
    // Blocks until the whole buffer is filled, which keeps the reader in step with the sound
    // without a pacer.
    if (pa_simple_read(stream_, buffer_.data(), buffer_.size() * sizeof(float), &code) < 0) {
      *error = std::string("the desktop's sound stopped: ") + pa_strerror(code);
      Close();
      return false;
    }
    // Averaging left and right keeps the sum within full scale: 0.8 and 0.2 give 0.5.
    for (std::size_t i = 0; i < n; ++i) out[i] = 0.5f * (buffer_[2 * i] + buffer_[2 * i + 1]);
    return true;
  }

  void Close() override {
    if (stream_) pa_simple_free(stream_);
    stream_ = nullptr;
  }

 private:
  pa_simple* stream_ = nullptr;
  std::vector<float> buffer_;
};

}  // namespace

std::unique_ptr<ISoundSource> MakeMonitorSource() { return std::make_unique<CMonitorSource>(); }

}  // namespace audiorecord
