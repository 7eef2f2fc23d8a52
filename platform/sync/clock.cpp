/*
 * Gives sleeps and waits their idea of time, from a steady real clock or a fake one moved by hand.
 * A wait turns its length into a deadline through CurrentClock, and on a fake clock that deadline
 * is also noted for tests to read. Moving fake time or swapping the clock takes the sync lock and
 * then notifies the condition shared with sync.cpp, so that blocked threads check their deadlines
 * again.
 */
#include "platform/sync/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

#include "platform/sync/sync_internal.h"

namespace platform {
namespace {

class RealClock : public Clock {
 public:
  std::int64_t NowMicros() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  SYSTEMTIME LocalTime() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    st.wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
    return st;
  }
};

// Null stands for the system clock, so nothing has to be installed at start.
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

// The clock is not owned. A wait or sleep already under way keeps the clock it began with, so a
// replaced clock must outlive it.
void SetClock(Clock* clock) {
  {
    std::lock_guard<std::mutex> lock(detail::SyncMutex());
    g_clock.store(clock);
  }
  detail::SyncCondition().notify_all();
}

Clock& CurrentClock() {
  Clock* c = g_clock.load();
  return c ? *c : SystemClock();
}

namespace {

// With now at 1000000 and ms 10 the target is 1010000, which rounds up to 65 ticks, 1015625; a
// target already on a tick stays. The cast comes before the multiplication because ms * 1000 would
// overflow 32 bits. A length of 0 is neither rounded nor noted.
std::int64_t Deadline(DWORD ms, bool rounded) {
  Clock& clock = CurrentClock();
  std::int64_t now = clock.NowMicros();
  if (ms == 0) return now;
  std::int64_t target = now + static_cast<std::int64_t>(ms) * 1000;
  const std::int64_t deadline = rounded ? (target + kTickMicros - 1) / kTickMicros * kTickMicros : target;
  if (clock.IsManual()) {
    if (auto* fake = dynamic_cast<FakeClock*>(&clock)) fake->NoteDeadline(now, deadline);
  }
  return deadline;
}

}  // namespace

std::int64_t DeadlineAfter(DWORD ms) { return Deadline(ms, true); }
std::int64_t ExactDeadlineAfter(DWORD ms) { return Deadline(ms, false); }

FakeClock::FakeClock(std::int64_t start_micros) : now_(start_micros), wall_base_now_(start_micros) {
  wall_base_ = SYSTEMTIME{2024, 1, 1, 1, 12, 0, 0, 0};
}

std::int64_t FakeClock::NowMicros() { return now_.load(); }

void FakeClock::Advance(std::int64_t ms) { AdvanceMicros(ms * 1000); }

void FakeClock::AdvanceMicros(std::int64_t us) {
  {
    // Under the sync lock so a waiter cannot miss the wake-up between its check and its wait.
    std::lock_guard<std::mutex> lock(detail::SyncMutex());
    now_ += us;
  }
  detail::SyncCondition().notify_all();
}

void FakeClock::SetSleeperThread(std::thread::id thread) { sleeper_.store(thread); }

// Until SetSleeperThread is called the stored id matches no running thread, so each caller gets
// false and has to wait. A deadline already past gives true without moving time back.
bool FakeClock::SleepOnTheSpot(std::int64_t deadline_micros) {
  if (sleeper_.load() != std::this_thread::get_id()) return false;
  const std::int64_t now = now_.load();
  if (deadline_micros > now) AdvanceMicros(deadline_micros - now);
  return true;
}

void FakeClock::NoteDeadline(std::int64_t asked_at, std::int64_t deadline) {
  {
    std::lock_guard<std::mutex> lock(deadlines_mutex_);
    // Kept for the latest waits only, so a long test does not grow it without end.
    if (deadlines_.size() >= 65536) deadlines_.erase(deadlines_.begin(), deadlines_.begin() + 32768);
    deadlines_.push_back(Deadline{asked_at, deadline});
  }
  deadlines_cv_.notify_all();
}

std::vector<FakeClock::Deadline> FakeClock::Deadlines() {
  std::lock_guard<std::mutex> lock(deadlines_mutex_);
  return deadlines_;
}

// n counts the deadlines still in the list, not those added after the call. The time-out runs in
// real time, as fake time may be standing still; false means it ran out.
bool FakeClock::WaitForDeadlines(std::size_t n, int real_timeout_ms) {
  std::unique_lock<std::mutex> lock(deadlines_mutex_);
  return deadlines_cv_.wait_for(lock, std::chrono::milliseconds(real_timeout_ms),
                                [&] { return deadlines_.size() >= n; });
}

void FakeClock::SetLocalTime(const SYSTEMTIME& t) {
  std::lock_guard<std::mutex> lock(wall_mutex_);
  wall_base_ = t;
  // Remembers the fake time that belongs to this wall time; LocalTime adds what has passed since.
  wall_base_now_ = now_.load();
}

SYSTEMTIME FakeClock::LocalTime() {
  std::lock_guard<std::mutex> lock(wall_mutex_);
  // The conversion there and back treats the wall time as UTC, so the machine's time zone and
  // summer time cannot shift it. From 12:00:00.000, advancing 90500 ms gives 12:01:30.500. The
  // weekday is worked out from the date; the one passed to SetLocalTime is ignored.
  tm t{};
  t.tm_year = wall_base_.wYear - 1900;
  t.tm_mon = wall_base_.wMonth - 1;
  t.tm_mday = wall_base_.wDay;
  t.tm_hour = wall_base_.wHour;
  t.tm_min = wall_base_.wMinute;
  t.tm_sec = wall_base_.wSecond;
  std::int64_t total_ms =
      static_cast<std::int64_t>(timegm(&t)) * 1000 + wall_base_.wMilliseconds + (now_.load() - wall_base_now_) / 1000;
  time_t secs = static_cast<time_t>(total_ms / 1000);
  tm r{};
  gmtime_r(&secs, &r);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(r.tm_year + 1900);
  st.wMonth = static_cast<WORD>(r.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(r.tm_wday);
  st.wDay = static_cast<WORD>(r.tm_mday);
  st.wHour = static_cast<WORD>(r.tm_hour);
  st.wMinute = static_cast<WORD>(r.tm_min);
  st.wSecond = static_cast<WORD>(r.tm_sec);
  st.wMilliseconds = static_cast<WORD>(total_ms % 1000);
  return st;
}

}  // namespace platform
