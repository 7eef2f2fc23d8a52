// One sound card's mixer as the property mapping sees it: simple elements
// with a playback and a capture side, each with an optional volume and
// switch. OpenCardMixer gives ALSA's mixer of a card; tests give their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace conflib_alsa {

struct MixerElement {
  std::string name;
  bool playback_volume = false;
  bool playback_switch = false;
  bool capture_volume = false;
  bool capture_switch = false;
};

// Channel -1 is every channel on a write and the first channel on a read;
// 0 and 1 are front left (or mono) and front right. dB values are in
// hundredths of a decibel, as ALSA counts them. A switch is 1 when the
// sound passes (not muted).
class Mixer {
 public:
  virtual ~Mixer() = default;
  virtual std::vector<MixerElement> Elements() = 0;
  virtual int Channels(int element, bool capture) = 0;
  virtual bool VolumeRange(int element, bool capture, long* min, long* max) = 0;
  virtual bool GetVolume(int element, bool capture, int channel, long* value) = 0;
  virtual bool SetVolume(int element, bool capture, int channel, long value) = 0;
  virtual bool DbRange(int element, bool capture, long* min, long* max) = 0;
  virtual bool GetDb(int element, bool capture, int channel, long* value) = 0;
  virtual bool SetDb(int element, bool capture, int channel, long value) = 0;
  virtual bool GetSwitch(int element, bool capture, int channel, int* on) = 0;
  virtual bool SetSwitch(int element, bool capture, int channel, int on) = 0;
};

// ALSA's mixer of card number card ("hw:N"); null when it cannot be opened.
std::unique_ptr<Mixer> OpenCardMixer(int card);

}  // namespace conflib_alsa
