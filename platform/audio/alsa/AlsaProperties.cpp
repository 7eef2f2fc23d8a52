/*
 * Carries out one property call on a card's mixer. Control looks the name up in kProperties,
 * checks flow and operation, lets ChooseElement pick the mixer element for the role, and then
 * reads or writes it according to the property's kind. The value buffer has two formats: a write
 * takes a binary float or int32 from it, while a read puts zero-terminated wide text into it. No
 * state is kept between calls, so the element is chosen anew each time.
 */
#include "platform/audio/alsa/AlsaProperties.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/audio/ConfLib.h"

namespace conflib_alsa {
namespace {

enum class Kind { kDb, kScalar, kMute, kMaxDb, kFeatures };

struct Property {
  const wchar_t* name;
  bool monitor;  // the mic playback element, capture device only
  Kind kind;
};

// Names are matched exactly, case included. A name missing here ends as kUnsupported in Control.
constexpr Property kProperties[] = {
    {L"VolumeControl", false, Kind::kDb},
    {L"VolumeScalarControl", false, Kind::kScalar},
    {L"MuteControl", false, Kind::kMute},
    {L"AAVolumeControl", true, Kind::kDb},
    {L"AAVolumeScalarControl", true, Kind::kScalar},
    {L"AAMuteControl", true, Kind::kMute},
    {L"GetAAMaxVol", true, Kind::kMaxDb},
    {L"GetSupportFeature", false, Kind::kFeatures},
};

// Lowers ASCII letters only, whatever the locale; part must already be in lower case.
bool Contains(const std::string& name, const char* part) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find(part) != std::string::npos;
}

bool IsMicName(const std::string& name) { return Contains(name, "mic") || Contains(name, "sidetone"); }

// The order of names outranks the order in the mixer: with "Speaker" at 0 and "PCM" at 1, both
// fitting, playback gets 1. If no listed name fits, the first fitting element of any name is
// taken. names must end with a null pointer.
int FirstOf(const std::vector<MixerElement>& elements, const char* const* names, bool (*fits)(const MixerElement&)) {
  for (const char* const* n = names; *n; ++n) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (elements[i].name == *n && fits(elements[i])) return static_cast<int>(i);
    }
  }
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (fits(elements[i])) return static_cast<int>(i);
  }
  return -1;
}

// Cuts the text to leave room for the zero, so at most CONFLIB_BUFFER_WCHARS characters are
// written; the caller's buffer must hold that many.
void Answer(void* value, const std::wstring& text) {
  auto* out = static_cast<wchar_t*>(value);
  std::size_t n = std::min<std::size_t>(text.size(), CONFLIB_BUFFER_WCHARS - 1);
  std::wmemcpy(out, text.data(), n);
  out[n] = L'\0';
}

// Not through the C library's locale: the program's may use a decimal comma.
std::wstring Number(double v) {
  char buf[64];
  // Six significant digits without trailing zeros: -12.5 gives "-12.5" and one third gives
  // "0.333333". to_chars adds no terminating zero, hence the range up to end.
  auto [end, error] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return error == std::errc() ? std::wstring(buf, end) : L"0";
}

// Succeeds even when no element fits. A stereo headset with all three roles reads "0,0,0,0,2,0,7"
// (1 + 2 + 4).
std::int32_t Features(Mixer& mixer, const std::vector<MixerElement>& elements, int flow, void* value) {
  int own = ChooseElement(flow == CONFLIB_FLOW_RENDER ? Role::kPlayback : Role::kCapture, elements);
  int roles = (ChooseElement(Role::kPlayback, elements) >= 0 ? 1 : 0) |
              (ChooseElement(Role::kCapture, elements) >= 0 ? 2 : 0) |
              (ChooseElement(Role::kMonitor, elements) >= 0 ? 4 : 0);
  int channels = own >= 0 ? mixer.Channels(own, flow == CONFLIB_FLOW_CAPTURE) : 0;
  Answer(value, L"0,0,0,0," + std::to_wstring(channels) + L",0," + std::to_wstring(roles));
  return kOk;
}

}  // namespace

int ChooseElement(Role role, const std::vector<MixerElement>& elements) {
  static const char* const kPlaybackNames[] = {"PCM", "Headset", "Headphone", "Speaker", "Master", nullptr};
  static const char* const kCaptureNames[] = {"Mic", "Headset", "Capture", nullptr};
  static const char* const kMonitorNames[] = {"Mic", "Sidetone", nullptr};
  switch (role) {
    case Role::kPlayback:
      // A microphone element may have a playback volume too, so it is kept out here and left to
      // kMonitor. With "Mic" (both volumes) and "Headset" (playback volume), playback is "Headset"
      // while capture and monitor are both "Mic".
      return FirstOf(elements, kPlaybackNames,
                     [](const MixerElement& e) { return e.playback_volume && !IsMicName(e.name); });
    case Role::kCapture:
      return FirstOf(elements, kCaptureNames, [](const MixerElement& e) { return e.capture_volume; });
    case Role::kMonitor:
      return FirstOf(elements, kMonitorNames,
                     [](const MixerElement& e) { return e.playback_volume && IsMicName(e.name); });
  }
  return -1;
}

std::int32_t Control(Mixer& mixer, int flow, const wchar_t* property, void* value, const void* param, int operation) {
  if (!property || !value || (flow != CONFLIB_FLOW_RENDER && flow != CONFLIB_FLOW_CAPTURE)) return kBadArgument;
  if (operation != CONFLIB_OP_READ && operation != CONFLIB_OP_WRITE) return kBadArgument;
  const Property* p = nullptr;
  for (const Property& candidate : kProperties) {
    if (std::wcscmp(candidate.name, property) == 0) p = &candidate;
  }
  // A monitor property asked of the render device gets the same answer as an unknown name.
  if (!p || (p->monitor && flow != CONFLIB_FLOW_CAPTURE)) return kUnsupported;
  bool readOnly = p->kind == Kind::kMaxDb || p->kind == Kind::kFeatures;
  if (readOnly && operation == CONFLIB_OP_WRITE) return kBadArgument;

  std::vector<MixerElement> elements = mixer.Elements();
  if (p->kind == Kind::kFeatures) return Features(mixer, elements, flow, value);

  Role role = p->monitor ? Role::kMonitor : flow == CONFLIB_FLOW_RENDER ? Role::kPlayback : Role::kCapture;
  int element = ChooseElement(role, elements);
  if (element < 0) return kUnsupported;
  // The monitor role belongs to the capture device but works on the playback side of its element,
  // so capture stays false for it.
  bool capture = role == Role::kCapture;
  int channel = CONFLIB_CHANNEL_ALL;
  // Copied rather than cast, since param is an untyped buffer. Without one, the call covers all
  // channels.
  if (param) std::memcpy(&channel, param, sizeof channel);
  if (channel < CONFLIB_CHANNEL_ALL || channel > 1) return kBadArgument;

  long min = 0, max = 0, raw = 0;
  bool write = operation == CONFLIB_OP_WRITE;
  switch (p->kind) {
    case Kind::kDb: {
      if (write) {
        float db = 0;
        std::memcpy(&db, value, sizeof db);
        // lround has no usable result for NaN or infinity.
        if (!std::isfinite(db)) return kBadArgument;
        // Rounded, not truncated: 0.7 as a float is slightly below 0.7, and truncation would give
        // 69 hundredths instead of 70.
        return mixer.SetDb(element, capture, channel, std::lround(db * 100.0)) ? kOk : kMixerError;
      }
      if (!mixer.GetDb(element, capture, channel, &raw)) return kMixerError;
      Answer(value, Number(raw / 100.0));
      return kOk;
    }
    case Kind::kScalar: {
      // An empty range would make the read below divide by zero.
      if (!mixer.VolumeRange(element, capture, &min, &max) || max <= min) return kMixerError;
      if (write) {
        float s = 0;
        std::memcpy(&s, value, sizeof s);
        // This has to precede the clamp, where fmax would turn NaN into 0 and so set the lowest
        // volume.
        if (!std::isfinite(s)) return kBadArgument;
        double clamped = std::fmin(1.0, std::fmax(0.0, s));
        // On a range of 0 to 37, 0.5 gives 18.5, rounded to step 19; reading it back gives
        // "0.513514".
        long v = min + std::lround(clamped * static_cast<double>(max - min));
        return mixer.SetVolume(element, capture, channel, v) ? kOk : kMixerError;
      }
      if (!mixer.GetVolume(element, capture, channel, &raw)) return kMixerError;
      Answer(value, Number(static_cast<double>(raw - min) / static_cast<double>(max - min)));
      return kOk;
    }
    case Kind::kMute: {
      // Elements are chosen by their volume, so the chosen one may have no switch on this side.
      bool hasSwitch = capture ? elements[element].capture_switch : elements[element].playback_switch;
      if (!hasSwitch) return kUnsupported;
      if (write) {
        std::int32_t muted = 0;
        std::memcpy(&muted, value, sizeof muted);
        // The meaning flips: the property is 1 when muted, the mixer's switch is 1 when sound
        // passes. The read below flips it back.
        return mixer.SetSwitch(element, capture, channel, muted ? 0 : 1) ? kOk : kMixerError;
      }
      int on = 0;
      if (!mixer.GetSwitch(element, capture, channel, &on)) return kMixerError;
      Answer(value, on ? L"0" : L"1");
      return kOk;
    }
    case Kind::kMaxDb:
      if (!mixer.DbRange(element, capture, &min, &max)) return kMixerError;
      Answer(value, Number(max / 100.0));
      return kOk;
    // Already answered before an element was chosen; the case keeps every Kind listed.
    case Kind::kFeatures:
      break;
  }
  return kUnsupported;
}

}  // namespace conflib_alsa
