/*
 * Puts ALSA's simple mixer elements behind the Mixer interface. OpenCardMixer opens and loads a
 * card's mixer and hands the handle to an AlsaMixer, which lists the active elements once and
 * closes the handle when destroyed. Callers name an element by its index in that list; Elem turns
 * the index into ALSA's pointer and Channel turns a channel number into ALSA's channel id. ALSA's
 * error codes become false here, as do an index or channel that the element does not have.
 */
#include "platform/audio/alsa/AlsaMixer.h"

#include <alsa/asoundlib.h>

namespace conflib_alsa {
namespace {

class AlsaMixer : public Mixer {
 public:
  // Takes over the handle, which must already be loaded, or the walk finds no elements. Inactive
  // elements are left out, so an index counts active ones only.
  explicit AlsaMixer(snd_mixer_t* handle) : handle_(handle) {
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle_); e; e = snd_mixer_elem_next(e)) {
      if (snd_mixer_selem_is_active(e)) elems_.push_back(e);
    }
  }
  // Closing the mixer also frees its elements, so the pointers in elems_ end with it.
  ~AlsaMixer() override { snd_mixer_close(handle_); }

  // Keeps the order of elems_, so a position in the result is the element index the other methods
  // take.
  std::vector<MixerElement> Elements() override {
    std::vector<MixerElement> out;
    for (snd_mixer_elem_t* e : elems_) {
      MixerElement m;
      m.name = snd_mixer_selem_get_name(e);
      m.playback_volume = snd_mixer_selem_has_playback_volume(e);
      m.playback_switch = snd_mixer_selem_has_playback_switch(e);
      m.capture_volume = snd_mixer_selem_has_capture_volume(e);
      m.capture_switch = snd_mixer_selem_has_capture_switch(e);
      out.push_back(m);
    }
    return out;
  }

  // Gives 0 for a bad index, 1 for a mono side, else the number of channels present: front left
  // and front right give 2. The count can exceed 2 on a multichannel element, though Channel
  // reaches only the first two.
  int Channels(int element, bool capture) override {
    snd_mixer_elem_t* e = Elem(element);
    if (!e) return 0;
    if (capture ? snd_mixer_selem_is_capture_mono(e) : snd_mixer_selem_is_playback_mono(e)) return 1;
    int n = 0;
    for (int ch = SND_MIXER_SCHN_FRONT_LEFT; ch <= SND_MIXER_SCHN_LAST; ++ch) {
      auto id = static_cast<snd_mixer_selem_channel_id_t>(ch);
      if (capture ? snd_mixer_selem_has_capture_channel(e, id) : snd_mixer_selem_has_playback_channel(e, id)) ++n;
    }
    return n;
  }

  bool VolumeRange(int element, bool capture, long* min, long* max) override {
    snd_mixer_elem_t* e = Elem(element);
    if (!e) return false;
    return (capture ? snd_mixer_selem_get_capture_volume_range(e, min, max)
                    : snd_mixer_selem_get_playback_volume_range(e, min, max)) == 0;
  }
  bool GetVolume(int element, bool capture, int channel, long* value) override {
    snd_mixer_elem_t* e = Elem(element);
    snd_mixer_selem_channel_id_t id;
    // id is set only once Channel has run, so this test has to come before the ALSA call.
    if (!e || !Channel(e, capture, channel, &id)) return false;
    return (capture ? snd_mixer_selem_get_capture_volume(e, id, value)
                    : snd_mixer_selem_get_playback_volume(e, id, value)) == 0;
  }
  bool SetVolume(int element, bool capture, int channel, long value) override {
    snd_mixer_elem_t* e = Elem(element);
    snd_mixer_selem_channel_id_t id;
    if (!e) return false;
    // All channels must be handled before Channel, which would turn -1 into 0 and change only the
    // left one.
    if (channel < 0) {
      return (capture ? snd_mixer_selem_set_capture_volume_all(e, value)
                      : snd_mixer_selem_set_playback_volume_all(e, value)) == 0;
    }
    if (!Channel(e, capture, channel, &id)) return false;
    return (capture ? snd_mixer_selem_set_capture_volume(e, id, value)
                    : snd_mixer_selem_set_playback_volume(e, id, value)) == 0;
  }
  bool DbRange(int element, bool capture, long* min, long* max) override {
    snd_mixer_elem_t* e = Elem(element);
    if (!e) return false;
    return (capture ? snd_mixer_selem_get_capture_dB_range(e, min, max)
                    : snd_mixer_selem_get_playback_dB_range(e, min, max)) == 0;
  }
  bool GetDb(int element, bool capture, int channel, long* value) override {
    snd_mixer_elem_t* e = Elem(element);
    snd_mixer_selem_channel_id_t id;
    if (!e || !Channel(e, capture, channel, &id)) return false;
    return (capture ? snd_mixer_selem_get_capture_dB(e, id, value) : snd_mixer_selem_get_playback_dB(e, id, value)) ==
           0;
  }
  bool SetDb(int element, bool capture, int channel, long value) override {
    snd_mixer_elem_t* e = Elem(element);
    snd_mixer_selem_channel_id_t id;
    if (!e) return false;
    if (channel < 0) {
      // The last argument is ALSA's rounding direction; 0 prefers neither the step above nor the
      // one below.
      return (capture ? snd_mixer_selem_set_capture_dB_all(e, value, 0)
                      : snd_mixer_selem_set_playback_dB_all(e, value, 0)) == 0;
    }
    if (!Channel(e, capture, channel, &id)) return false;
    return (capture ? snd_mixer_selem_set_capture_dB(e, id, value, 0)
                    : snd_mixer_selem_set_playback_dB(e, id, value, 0)) == 0;
  }
  bool GetSwitch(int element, bool capture, int channel, int* on) override {
    snd_mixer_elem_t* e = Elem(element);
    snd_mixer_selem_channel_id_t id;
    if (!e || !Channel(e, capture, channel, &id)) return false;
    return (capture ? snd_mixer_selem_get_capture_switch(e, id, on) : snd_mixer_selem_get_playback_switch(e, id, on)) ==
           0;
  }
  bool SetSwitch(int element, bool capture, int channel, int on) override {
    snd_mixer_elem_t* e = Elem(element);
    snd_mixer_selem_channel_id_t id;
    if (!e) return false;
    // As in SetVolume, a negative channel switches the whole side in one call.
    if (channel < 0) {
      return (capture ? snd_mixer_selem_set_capture_switch_all(e, on)
                      : snd_mixer_selem_set_playback_switch_all(e, on)) == 0;
    }
    if (!Channel(e, capture, channel, &id)) return false;
    return (capture ? snd_mixer_selem_set_capture_switch(e, id, on) : snd_mixer_selem_set_playback_switch(e, id, on)) ==
           0;
  }

 private:
  // Null for an index outside the list, which includes the -1 that ChooseElement gives for no
  // match.
  snd_mixer_elem_t* Elem(int element) const {
    return element >= 0 && element < static_cast<int>(elems_.size()) ? elems_[element] : nullptr;
  }
  // -1 reads the first channel; a mono element has only channel 0.
  static bool Channel(snd_mixer_elem_t* e, bool capture, int channel, snd_mixer_selem_channel_id_t* id) {
    if (channel < 0) channel = 0;
    if (channel > 1) return false;
    *id = static_cast<snd_mixer_selem_channel_id_t>(channel);
    // Mono is decided first, so channel 1 of a mono side is refused without asking ALSA for a
    // right channel.
    bool mono = capture ? snd_mixer_selem_is_capture_mono(e) : snd_mixer_selem_is_playback_mono(e);
    if (mono) return channel == 0;
    return capture ? snd_mixer_selem_has_capture_channel(e, *id) : snd_mixer_selem_has_playback_channel(e, *id);
  }

  // Owned; closed in the destructor.
  snd_mixer_t* handle_;
  // Borrowed from handle_ and fixed at construction, which keeps indexes stable for the life of
  // the object.
  std::vector<snd_mixer_elem_t*> elems_;
};

}  // namespace

// The order matters: attach names the card, register sets up the simple element class, and load
// fills in the elements that the constructor walks. A failure after opening closes the handle
// here, because no AlsaMixer owns it yet.
std::unique_ptr<Mixer> OpenCardMixer(int card) {
  snd_mixer_t* handle = nullptr;
  if (snd_mixer_open(&handle, 0) < 0) return nullptr;
  std::string name = "hw:" + std::to_string(card);
  if (snd_mixer_attach(handle, name.c_str()) < 0 || snd_mixer_selem_register(handle, nullptr, nullptr) < 0 ||
      snd_mixer_load(handle) < 0) {
    snd_mixer_close(handle);
    return nullptr;
  }
  return std::make_unique<AlsaMixer>(handle);
}

}  // namespace conflib_alsa
