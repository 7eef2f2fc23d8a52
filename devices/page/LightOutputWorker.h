// A page's light output off the UI thread: the LED-frame timer computes a
// frame on the UI thread and posts what sends it; one thread of the page's
// own sends it. The latest frame wins: a frame not yet sent is replaced,
// never queued behind others, so a slow or silent device costs frames, not
// the window's time.
//
// A frame is a callable that sends one whole frame and says whether every
// report went out. It must own what it sends (the frame's bytes by value) and
// touch only what outlives the worker (the page's transport or channel).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/win32.h"

class CLightOutputWorker {
 public:
  // The longest one light report may wait on the device before it is dropped.
  static constexpr DWORD kSendBoundMs = 100;

  // True when the whole frame reached the device.
  using Frame = std::function<bool()>;

  struct Counts {
    std::uint64_t sent = 0;      // frames that went out whole
    std::uint64_t failed = 0;    // frames a report of which was dropped or refused
    std::uint64_t replaced = 0;  // frames replaced by a later one before they went out
  };

  CLightOutputWorker() = default;
  ~CLightOutputWorker();
  CLightOutputWorker(const CLightOutputWorker&) = delete;
  CLightOutputWorker& operator=(const CLightOutputWorker&) = delete;

  // Hands a frame over without waiting; the thread starts with the first.
  // Ignored once stopped.
  void Post(Frame frame);
  // Ends the thread for good: a frame in hand finishes (its reports are
  // bounded), a waiting one is dropped, later posts are ignored.
  void Stop();

  Counts GetCounts() const;
  // True once per failed frame since the last call: the page's back-off.
  bool TakeFailure();
  // Until nothing waits and nothing is being sent, or limit_ms has passed
  // (real time); for tests and for the end of a page.
  bool WaitIdle(DWORD limit_ms);
  bool IsRunning() const;

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  Frame pending_;
  bool busy_ = false;
  bool stopping_ = false;
  bool stopped_ = false;
  std::uint64_t unreported_failures_ = 0;
  Counts counts_;
  std::thread thread_;
};
