// The headset's audio chip off the UI thread. The chip's library is not the
// HID channel (it drives the headset's sound card, and each of its calls
// opens the card's mixer): its calls run on one thread of the page's own, in
// the order they were handed over, beside the channel's worker, so that a
// silent headset's HID commands never hold the chip back, nor the chip the
// window. Each call's follow-up runs on the UI thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/win32.h"

class CHeadsetChipWorker {
 public:
  // The library's calls of one command: they own what they pass and touch
  // nothing of the page. Their result goes to the done, on the UI thread.
  using Calls = std::function<int()>;
  using Done = std::function<void(int result)>;
  using Deliver = std::function<void(std::function<void()>)>;

  explicit CHeadsetChipWorker(Deliver deliver) : deliver_(std::move(deliver)) {}
  ~CHeadsetChipWorker() { Stop(); }
  CHeadsetChipWorker(const CHeadsetChipWorker&) = delete;
  CHeadsetChipWorker& operator=(const CHeadsetChipWorker&) = delete;

  // Hands the calls over; the thread starts with the first. Calls of a slot
  // (not 0) replace those of the slot still waiting, whose done then gets
  // the result of the ones that replaced them: a slider dragged gives the
  // chip its last place, not every one it passed. Ignored once stopped;
  // when the thread cannot start, the done gets kNotStarted.
  void Post(Calls calls, Done done, int slot = 0);
  // Ends the thread for good: the command in hand finishes, the waiting ones
  // are dropped without their done.
  void Stop();
  // Until nothing waits and nothing runs (its follow-up handed on), or
  // limit_ms of real time; for tests.
  bool WaitIdle(DWORD limit_ms);
  bool IsIdle() const;

  static constexpr int kNotStarted = -1;

 private:
  struct Command {
    Calls calls;
    Done done;
    int slot = 0;
  };
  void Run();

  Deliver deliver_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Command> queue_;
  bool busy_ = false;
  bool stopped_ = false;
  std::thread thread_;
};
