// The clock behind GetTickCount, Sleep, waits and GetLocalTime. Tests install a
// FakeClock and move time by hand; every sleeping or waiting thread re-checks
// its deadline when the fake time moves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32.h"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in microseconds.
  virtual std::int64_t NowMicros() = 0;
  virtual SYSTEMTIME LocalTime() = 0;
  // True when waits must be driven by Advance (no real-time deadline).
  virtual bool IsManual() const { return false; }
};

// The real clock: steady time and the local wall time.
Clock& SystemClock();
// Installs a clock for the whole process; nullptr restores the system clock.
void SetClock(Clock* clock);
Clock& CurrentClock();

// A microsecond-step tick length of the Windows default timer: 1/64 s.
constexpr std::int64_t kTickMicros = 15625;

// Deadline in clock microseconds for a sleep or wait of ms from now:
// rounded up to the next tick step, as the Windows timer does.
std::int64_t DeadlineAfter(DWORD ms);
// The same without the rounding.
std::int64_t ExactDeadlineAfter(DWORD ms);

class FakeClock : public Clock {
 public:
  explicit FakeClock(std::int64_t start_micros = 1000000);
  std::int64_t NowMicros() override;
  SYSTEMTIME LocalTime() override;
  bool IsManual() const override { return true; }
  // Moves time forward and wakes every sleeper and waiter to re-check.
  void Advance(std::int64_t ms);
  void AdvanceMicros(std::int64_t us);
  // Wall time reported by GetLocalTime; it moves together with Advance.
  void SetLocalTime(const SYSTEMTIME& t);
  // A Sleep on this thread moves the time on by itself instead of waiting for
  // Advance: the thread that drives a window's timers may sleep in a handler
  // without waiting for itself. Other threads still wait.
  void SetSleeperThread(std::thread::id thread);
  // True (and time moved to the deadline) when the calling thread is it.
  bool SleepOnTheSpot(std::int64_t deadline_micros);

  // Every deadline a wait, sleep or I/O time-out asked for, with the time it
  // was asked at: tests see how long a thread means to wait before moving
  // the time. WaitForDeadlines waits (real time) until n were asked for.
  struct Deadline {
    std::int64_t asked_at;
    std::int64_t deadline;
  };
  void NoteDeadline(std::int64_t asked_at, std::int64_t deadline);
  std::vector<Deadline> Deadlines();
  bool WaitForDeadlines(std::size_t n, int real_timeout_ms);

 private:
  std::atomic<std::int64_t> now_;
  std::atomic<std::thread::id> sleeper_{};
  std::mutex deadlines_mutex_;
  std::condition_variable deadlines_cv_;
  std::vector<Deadline> deadlines_;
  std::mutex wall_mutex_;
  std::int64_t wall_base_now_;
  SYSTEMTIME wall_base_;
};

}  // namespace platform
