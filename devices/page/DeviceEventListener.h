// The device-event threads of the device pages: one worker per notification
// interface reads the input reports a device sends by itself (a profile key
// pressed on the device, a key press for the light effects) and hands each
// report's event value to its page; and the hand-over through which such a
// thread has work done on the UI thread, which alone touches controls and
// their timers. The keyboard and the mouse pages both use them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "core/HidDevice.h"
#include "platform/sync/sync.h"

// The first pressed usage of the first item of a report the transport has
// just read, as the device's event value; 0 when nothing is pressed or the
// report cannot be unpacked.
std::uint16_t EventValueOf(CHidDevice& transport, const BYTE* report, DWORD length);

class CDeviceEventListener {
 public:
  static constexpr DWORD kStopMs = 500;

  using Handler = std::function<void(std::uint16_t value)>;

  CDeviceEventListener() = default;
  ~CDeviceEventListener() { Stop(kStopMs); }
  CDeviceEventListener(const CDeviceEventListener&) = delete;
  CDeviceEventListener& operator=(const CDeviceEventListener&) = delete;

  // Starts a thread that, while isOpen() holds, reads one input report after
  // another from transport and calls onEvent with its value. A running
  // thread is stopped first. The transport must stay open and unchanged
  // until Stop has returned.
  void Start(CHidDevice& transport, std::function<bool()> isOpen, Handler onEvent, const std::wstring& name);
  // Sets the stop event, lets a read in progress go (the transport stays
  // open) and waits for the thread however long it takes; true when it
  // ended within timeoutMs (or none ran). Once it has returned the owner
  // may close or reopen the transport.
  bool Stop(DWORD timeoutMs);
  bool IsRunning() const { return worker_.IsRunning(); }

 private:
  platform::WorkerThread worker_;
  CHidDevice* transport_ = nullptr;
};

// Runs closures on the UI thread: posted from any thread, run in order by
// the UI thread's message loop, each after the one before has returned. The
// hold is one for every hand-over of the program: while a closure of any
// runs a loop of its own (a modal box), no closure of any hand-over runs
// inside it; they all run after it returns. A closure that throws is logged
// and the next one runs. Made and destroyed on the UI thread; closures still
// queued when it is destroyed never run.
class CUiHandOver {
 public:
  CUiHandOver();
  ~CUiHandOver();
  CUiHandOver(const CUiHandOver&) = delete;
  CUiHandOver& operator=(const CUiHandOver&) = delete;

  void Post(std::function<void()> work);
  // True while closures wait to run.
  bool HasQueued();

 private:
  void RunQueued();

  HWND window_ = nullptr;
  std::mutex lock_;
  std::deque<std::function<void()>> queue_;
};
