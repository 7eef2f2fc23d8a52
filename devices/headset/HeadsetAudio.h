// The headset page's binding to the audio chip's configuration library: the
// library loaded once per process, the chosen render (playback) and capture
// (recording) devices with their feature words, and one property call with
// the value and parameter buffers the library expects.
//
// UI thread, but for the property calls, which the headset's chip worker
// makes as well: they work in the caller's buffers and read only what Start
// and SelectAudioDevices set before any of them, and the library takes its
// calls one at a time (both of this tree's builds lock around each).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/ConfLibLoader.h"

// A chosen device: its descriptor (type 0: none chosen) and the decimal
// values of fields 0, 4 and 6 of its "GetSupportFeature" answer.
struct ConfLibDevice {
  ConfLibDeviceDesc descriptor{};
  std::int32_t features[3] = {};

  bool Chosen() const { return descriptor.type != CONFLIB_TYPE_NONE; }
};

// What passes as a property call's parameter block.
struct ConfLibParam {
  enum Kind { kNone, kChannel, kSurround };
  Kind kind = kNone;
  std::int32_t values[3] = {};

  static ConfLibParam None() { return {}; }
  static ConfLibParam Channel(std::int32_t channel) { return {kChannel, {channel, 0, 0}}; }
  // The surround property's block (effect, channel, reserved).
  static ConfLibParam Surround(std::int32_t effect, std::int32_t channel, std::int32_t reserved) {
    return {kSurround, {effect, channel, reserved}};
  }
};

// The pieces of text between separators, empty pieces dropped.
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& separator);
// The decimal integer at the start of text: leading white space and a sign
// allowed, parsing stops at the first non-digit, no digits give 0; values
// beyond 32 bits saturate.
std::int32_t ParseDecimalInt(const std::wstring& text);
// A decimal fraction ("0.37", " 5"); 0 when the text holds none.
double ParseDecimalFraction(const std::wstring& text);
// Feature words from a "GetSupportFeature" answer: false (words untouched)
// with fewer than seven fields.
bool ParseSupportFeatures(const std::wstring& answer, std::int32_t features[3]);

class CConfLibBinding {
 public:
  // Message boxes of the binding ("ConfLibInit called failed!", ...).
  using MessageFn = std::function<void(const std::wstring& text)>;

  // A binding to the library file at path; nothing is loaded yet.
  explicit CConfLibBinding(std::string path);
  CConfLibBinding(const CConfLibBinding&) = delete;
  CConfLibBinding& operator=(const CConfLibBinding&) = delete;

  // The process's binding, to the library the program folder's rule names.
  static CConfLibBinding& Process();

  void SetMessageFunction(MessageFn show) { m_Show = std::move(show); }

  // Loads the library and initialises it, both once: true while it can be
  // called. A failed initialisation shows its message and counts as not
  // loaded, so nothing is called afterwards.
  bool Start();
  bool IsLoaded() const { return m_bUsable; }

  // Builds the library's device lists and returns the number of render
  // devices (0 when not loaded).
  std::uint32_t CreateDeviceList();
  // Chooses the render and capture devices and queries their features.
  void SelectAudioDevices();
  void QuerySupportFeatures(ConfLibDevice& record);

  ConfLibDevice& Render() { return m_Render; }
  ConfLibDevice& Capture() { return m_Capture; }

  // Property calls through the caller's 1024-byte value and parameter
  // buffers, both cleared first: 0 on success. Nothing is called while the
  // library is not loaded or no device was chosen on that record (-1). A
  // read's answer is cut at the end of the buffer, whatever the library wrote.
  std::int32_t WriteInt(const ConfLibDevice& device, const wchar_t* name, std::int32_t value, const ConfLibParam& param,
                        void* valueBuffer, void* paramBuffer);
  std::int32_t WriteFloat(const ConfLibDevice& device, const wchar_t* name, float value, const ConfLibParam& param,
                          void* valueBuffer, void* paramBuffer);
  std::int32_t Read(const ConfLibDevice& device, const wchar_t* name, const ConfLibParam& param, void* valueBuffer,
                    void* paramBuffer, std::wstring* answer);

 private:
  // The first device of flow whose type matches (and whose state is active,
  // when checked); false when none.
  bool FindDevice(int flow, std::int32_t type, bool checkState, ConfLibDeviceDesc* found);
  void Show(const std::wstring& text);
  std::int32_t Call(const ConfLibDevice& device, const wchar_t* name, void* valueBuffer, void* paramBuffer,
                    const ConfLibParam& param, int operation);

  std::string m_strPath;
  platform::audio::ConfLibApi m_Api;
  bool m_bTried = false;
  bool m_bUsable = false;
  ConfLibDevice m_Render;
  ConfLibDevice m_Capture;
  MessageFn m_Show;
};
