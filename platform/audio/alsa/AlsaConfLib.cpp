// The configuration library over ALSA: the headset's USB audio card, found by
// the headset's USB ids, is one render and one capture device; each property
// call opens the card's mixer afresh, so a card unplugged meanwhile fails the
// call instead of touching another card.
#include <mutex>
#include <vector>

#include "platform/audio/ConfLib.h"
#include "platform/audio/alsa/AlsaCards.h"
#include "platform/audio/alsa/AlsaMixer.h"
#include "platform/audio/alsa/AlsaProperties.h"

namespace {

// Shared by the entry points below, each of which holds lock for its whole run. ConfLibInit fills
// ids and sets ready, then CreateDeviceList fills cards; property calls need the first step, the
// device queries both.
struct State {
  std::mutex lock;
  bool ready = false;
  conflib_alsa::UsbIds ids;
  std::vector<int> cards;
};

State& Lib() {
  static State state;
  return state;
}

bool ValidFlow(int32_t flow) { return flow == CONFLIB_FLOW_RENDER || flow == CONFLIB_FLOW_CAPTURE; }

}  // namespace

extern "C" {

CONFLIB_API int32_t ConfLibInit(void) {
  State& s = Lib();
  std::lock_guard<std::mutex> hold(s.lock);
  s.ids = conflib_alsa::ReadHeadsetIds(conflib_alsa::ProgramFolder());
  s.ready = true;
  return conflib_alsa::kOk;
}

CONFLIB_API int32_t CreateDeviceList(void) {
  State& s = Lib();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.ready) return conflib_alsa::kBadArgument;
  // Replaces the earlier list, so an index obtained before this call may now mean another card.
  s.cards = conflib_alsa::FindUsbCards(conflib_alsa::kAsoundRoot, s.ids);
  return conflib_alsa::kOk;
}

// Both flows give the same count, since a card serves as one device of each. Before
// CreateDeviceList the count is 0.
CONFLIB_API int32_t GetDeviceCount(int32_t flow, uint32_t* count) {
  State& s = Lib();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!count || !ValidFlow(flow)) return conflib_alsa::kBadArgument;
  *count = static_cast<uint32_t>(s.cards.size());
  return conflib_alsa::kOk;
}

CONFLIB_API int32_t GetDeviceById(int32_t flow, int32_t index, ConfLibDeviceDesc* desc) {
  State& s = Lib();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!desc || !ValidFlow(flow) || index < 0 || index >= static_cast<int32_t>(s.cards.size())) {
    return conflib_alsa::kBadArgument;
  }
  // id is the ALSA card number, not the index, and tag is the flow; PropertyControl relies on
  // both.
  desc->id = s.cards[index];
  desc->type = flow == CONFLIB_FLOW_RENDER ? CONFLIB_TYPE_HEADPHONE : CONFLIB_TYPE_MICROPHONE;
  desc->tag = flow;
  desc->state = CONFLIB_STATE_ACTIVE;
  return conflib_alsa::kOk;
}

CONFLIB_API int32_t PropertyControl(ConfLibDeviceDesc desc, const wchar_t* property, void** value, void** param,
                                    int32_t operation) {
  State& s = Lib();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!value || !*value || !ValidFlow(desc.tag)) return conflib_alsa::kBadArgument;
  // The card number may have passed to other hardware since the list was made, so the usbid file
  // is read again before the mixer is opened.
  if (!s.ready || !conflib_alsa::CardMatches(conflib_alsa::kAsoundRoot, desc.id, s.ids)) {
    return conflib_alsa::kNoDevice;
  }
  std::unique_ptr<conflib_alsa::Mixer> mixer = conflib_alsa::OpenCardMixer(desc.id);
  if (!mixer) return conflib_alsa::kNoDevice;
  // Without a parameter buffer Control addresses all channels. The mixer closes when this returns.
  return conflib_alsa::Control(*mixer, desc.tag, property, *value, param ? *param : nullptr, operation);
}

}  // extern "C"
