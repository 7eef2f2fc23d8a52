// Where zelmora-audiorecord takes its sound from: what the desktop plays (the
// default output's monitor, through PulseAudio's simple API, which PipeWire
// serves as well), a test tone, or a WAV file played in a loop. Every source
// gives mono samples at kSampleRate, full scale -1..1.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace audiorecord {

class ISoundSource {
 public:
  virtual ~ISoundSource() = default;
  // Gets ready to deliver; false with the reason when it cannot.
  virtual bool Open(std::string* error) = 0;
  // Fills n samples. A source blocks about as long as the samples last, so a
  // reader keeps pace with the sound. False when the source failed (it is
  // then closed and may be opened again).
  virtual bool Read(float* out, std::size_t n, std::string* error) = 0;
  virtual void Close() = 0;
};

// What the desktop plays.
std::unique_ptr<ISoundSource> MakeMonitorSource();

// Keeps a generated source in step with the clock on the wall.
class CPacer {
 public:
  void Reset() { start_ = std::chrono::steady_clock::now(); }
  // Waits until the samples delivered since Reset are due.
  void Wait(std::size_t delivered) const;

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A sine of hz whose loudness swells and fades kToneSwellHz times a second,
// so that its band of the spectrum keeps moving. With paced false it gives
// its samples at once (tests).
inline constexpr double kToneSwellHz = 4.0;
inline constexpr double kToneAmplitude = 0.7;
class CToneSource : public ISoundSource {
 public:
  explicit CToneSource(double hz, bool paced = true);
  bool Open(std::string* error) override;
  bool Read(float* out, std::size_t n, std::string* error) override;
  void Close() override {}

 private:
  double hz_;
  bool paced_;
  std::size_t position_ = 0;
  CPacer pacer_;
};

// A decoded WAV file: mono samples at kSampleRate.
struct WavSound {
  std::vector<float> samples;
};
// Reads PCM (8, 16, 24 or 32-bit integer) or 32-bit float, any channel count
// and rate; the channels are mixed and the rate converted. False with the
// reason for anything else.
bool DecodeWav(const std::vector<unsigned char>& bytes, WavSound* out, std::string* error);

class CWavSource : public ISoundSource {
 public:
  explicit CWavSource(std::string path, bool paced = true);
  bool Open(std::string* error) override;
  bool Read(float* out, std::size_t n, std::string* error) override;
  void Close() override {}

 private:
  std::string path_;
  bool paced_;
  WavSound sound_;
  std::size_t position_ = 0;
  std::size_t delivered_ = 0;
  CPacer pacer_;
};

}  // namespace audiorecord
