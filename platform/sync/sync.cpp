/*
 * Builds Win32-style events, waits, sleeps and tick counts on one process-wide mutex and
 * condition. Setting an event changes its state under the mutex and then wakes the waiters, each
 * of which checks its own handles and deadline again. WorkerThread rests on two such events: one
 * asks the body to stop, the other tells that the body has returned. Time comes from CurrentClock,
 * so a fake clock drives the timed waits too.
 */
#include "platform/sync/sync.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/debug.h"
#include "platform/sync/clock.h"
#include "platform/sync/sync_internal.h"
#include "platform/text.h"

namespace platform {
namespace detail {
// Never destroyed: a detached worker may still wait or signal while the process exits.
std::mutex& SyncMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// Shared by all events and by the clock, hence notify_all at each signal: waking a single thread
// could pick one that waits for something else.
std::condition_variable& SyncCondition() {
  static auto* cv = new std::condition_variable;
  return *cv;
}
}  // namespace detail

namespace {

// An event whose state can also be watched through a descriptor, made on first request. The
// descriptor mirrors state_, and fd_armed_ tells whether it holds an unread count.
class EventObject : public KernelObject {
 public:
  EventObject(bool manual, bool state) : manual_(manual), state_(state) {}
  ~EventObject() override {
    if (fd_ >= 0) close(fd_);
  }
  bool IsSignalled() const override { return state_; }
  void Consume() override {
    if (!manual_) state_ = false;
  }
  // All below run under the sync lock.
  void Set() {
    state_ = true;
    // Written once per signalled spell, so that a single read in Reset makes the descriptor
    // unreadable again.
    if (fd_ >= 0 && !fd_armed_) {
      std::uint64_t one = 1;
      if (write(fd_, &one, sizeof one) == sizeof one) fd_armed_ = true;
    }
  }
  void Reset() {
    state_ = false;
    if (fd_ >= 0 && fd_armed_) {
      std::uint64_t v;
      if (read(fd_, &v, sizeof v) == sizeof v) fd_armed_ = false;
    }
  }
  int PollFd() {
    // Consume does not drain the descriptor, so for an auto-reset event it would stay readable
    // after a wait had taken the signal.
    if (!manual_) return -1;
    if (fd_ < 0) {
      fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      // An event set before the descriptor existed must arm it now, or a poll would miss the
      // signal.
      if (fd_ >= 0 && state_) {
        std::uint64_t one = 1;
        fd_armed_ = write(fd_, &one, sizeof one) == sizeof one;
      }
    }
    return fd_;
  }

 private:
  bool manual_;
  bool state_;
  int fd_ = -1;
  bool fd_armed_ = false;
};

EventObject* AsEvent(HANDLE h) {
  // Both values are sorted out first because dynamic_cast reads the object; a live handle of
  // another kind gives null.
  if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
  return dynamic_cast<EventObject*>(h);
}

bool ValidHandle(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }

}  // namespace

void KernelObject::AddRef() {
  std::lock_guard<std::mutex> lock(detail::SyncMutex());
  ++refs_;
}

void KernelObject::Release() {
  bool last;
  {
    std::lock_guard<std::mutex> lock(detail::SyncMutex());
    last = --refs_ == 0;
  }
  // Deleted after the lock is let go, so a destructor may use calls that take the sync lock, which
  // is not recursive.
  if (last) delete this;
}

// The event owns the descriptor and closes it when destroyed, so callers must not close it or poll
// it after that.
int EventPollFd(HANDLE event) {
  EventObject* e = AsEvent(event);
  if (!e) return -1;
  std::lock_guard<std::mutex> lock(detail::SyncMutex());
  return e->PollFd();
}

// With ms 0 this just looks; with a longer time it serves as a sleep that a stop request cuts
// short.
bool StopRequested(HANDLE stop_event, DWORD ms) { return WaitForSingleObject(stop_event, ms) == WAIT_OBJECT_0; }

// ---- Worker threads ----

struct WorkerThread::State {
  std::thread thread;
  // Manual-reset and set once the body has returned, so it can be waited on repeatedly, with a
  // time-out that std::thread::join lacks.
  HANDLE done = nullptr;
  std::wstring name;
};

WorkerThread::WorkerThread() : stop_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// A body that overruns the second is detached and runs on, so whatever it captured by reference
// must outlive it.
WorkerThread::~WorkerThread() {
  if (state_ && state_->thread.joinable()) Stop(1000);
  if (state_ && state_->done) CloseHandle(state_->done);
  CloseHandle(stop_event_);
}

// Returns false while the previous body still runs, or when the system cannot create a thread. The
// body must not throw: an exception leaving the thread ends the program.
bool WorkerThread::Start(std::function<void(HANDLE)> body, const std::wstring& name) {
  if (state_ && state_->thread.joinable()) {
    if (WaitForSingleObject(state_->done, 0) != WAIT_OBJECT_0) return false;
    // A finished thread still has to be joined, since destroying a joinable std::thread terminates
    // the program.
    state_->thread.join();
  }
  if (state_ && state_->done) CloseHandle(state_->done);
  state_ = std::make_shared<State>();
  state_->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  state_->name = name;
  // Clears the request that stopped the previous run; otherwise the new body would see it at once.
  ResetEvent(stop_event_);
  // The thread keeps its own references, so a detached thread never touches freed handles.
  HANDLE stop = stop_event_;
  HANDLE done = state_->done;
  // Taken before the thread exists, as it may finish before this function goes on. If creation
  // fails, the catch gives both back.
  stop->AddRef();
  done->AddRef();
  try {
    state_->thread = std::thread([body = std::move(body), stop, done]() {
      body(stop);
      SetEvent(done);
      stop->Release();
      done->Release();
    });
    // The name shows in ps and debuggers (the system keeps 15 bytes).
    if (!name.empty()) pthread_setname_np(state_->thread.native_handle(), platform::ToUtf8(name).substr(0, 15).c_str());
  } catch (const std::system_error&) {
    stop->Release();
    done->Release();
    return false;
  }
  return true;
}

void WorkerThread::RequestStop() { SetEvent(stop_event_); }

// False means the thread was detached and may still be running; a later Join then finds nothing to
// join and returns true.
bool WorkerThread::Join(DWORD timeout_ms) {
  if (!state_ || !state_->thread.joinable()) return true;
  if (WaitForSingleObject(state_->done, timeout_ms) == WAIT_OBJECT_0) {
    state_->thread.join();
    return true;
  }
  std::wstring text =
      L"worker thread '" + state_->name + L"' did not end within " + std::to_wstring(timeout_ms) + L" ms; detached\n";
  OutputDebugStringW(text.c_str());
  state_->thread.detach();
  return false;
}

bool WorkerThread::Stop(DWORD timeout_ms) {
  RequestStop();
  return Join(timeout_ms);
}

// Unlike Stop it does not detach: on return the body has ended, however long that took. The result
// tells just whether it ended within report_after_ms.
bool WorkerThread::StopAndWait(DWORD report_after_ms) {
  RequestStop();
  if (!state_ || !state_->thread.joinable()) return true;
  const bool inTime = WaitForSingleObject(state_->done, report_after_ms) == WAIT_OBJECT_0;
  if (!inTime) {
    std::wstring text = L"worker thread '" + state_->name + L"' did not end within " +
                        std::to_wstring(report_after_ms) + L" ms; waiting for it\n";
    OutputDebugStringW(text.c_str());
    WaitForSingleObject(state_->done, INFINITE);
  }
  state_->thread.join();
  return inTime;
}

// A detached worker counts as not running, even if its body has not returned.
bool WorkerThread::IsRunning() const {
  return state_ && state_->thread.joinable() && WaitForSingleObject(state_->done, 0) != WAIT_OBJECT_0;
}

// Signalled once the body has returned. The handle still belongs to this object, and the next
// Start closes it, so it must not be kept across one.
HANDLE WorkerThread::Handle() const { return state_ ? state_->done : nullptr; }

}  // namespace platform

using platform::detail::SyncCondition;
using platform::detail::SyncMutex;

// The name is ignored: two calls with the same name give two separate events.
HANDLE CreateEventW(void*, BOOL manual_reset, BOOL initial_state, LPCWSTR) {
  return new platform::EventObject(manual_reset != FALSE, initial_state != FALSE);
}

BOOL SetEvent(HANDLE event) {
  auto* e = platform::AsEvent(event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(SyncMutex());
    e->Set();
  }
  SyncCondition().notify_all();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto* e = platform::AsEvent(event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Nobody is notified, because clearing an event cannot complete a wait.
  std::lock_guard<std::mutex> lock(SyncMutex());
  e->Reset();
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  if (!platform::ValidHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Drops one reference; a worker thread holding its own keeps the object alive.
  handle->Release();
  return TRUE;
}

// No references are taken on the handles, so the caller must keep them open until the wait
// returns.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout_ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (!platform::ValidHandle(handles[i])) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  platform::Clock& clock = platform::CurrentClock();
  const bool infinite = timeout_ms == INFINITE;
  // Fixed once before the loop, so wake-ups meant for others do not lengthen the wait.
  const std::int64_t deadline = infinite ? 0 : platform::DeadlineAfter(timeout_ms);
  std::unique_lock<std::mutex> lock(SyncMutex());
  for (;;) {
    if (wait_all) {
      // Nothing is consumed until all are signalled in the same check, so a wait that goes on has
      // not used up an auto-reset event.
      bool all = true;
      for (DWORD i = 0; i < count && all; ++i) all = handles[i]->IsSignalled();
      if (all) {
        for (DWORD i = 0; i < count; ++i) handles[i]->Consume();
        return WAIT_OBJECT_0;
      }
    } else {
      // The lowest signalled index wins: with handles 1 and 2 set, the result is WAIT_OBJECT_0 + 1
      // and handle 2 keeps its signal.
      for (DWORD i = 0; i < count; ++i) {
        if (handles[i]->IsSignalled()) {
          handles[i]->Consume();
          return WAIT_OBJECT_0 + i;
        }
      }
    }
    if (timeout_ms == 0) return WAIT_TIMEOUT;
    std::int64_t now = clock.NowMicros();
    if (!infinite && now >= deadline) return WAIT_TIMEOUT;
    // Fake time has no real length to wait for; Advance notifies the condition and the loop
    // compares the deadline again.
    if (infinite || clock.IsManual()) {
      SyncCondition().wait(lock);
    } else {
      SyncCondition().wait_for(lock, std::chrono::microseconds(deadline - now));
    }
  }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeout_ms) {
  return WaitForMultipleObjects(1, &handle, FALSE, timeout_ms);
}

// Nothing to set up or tear down: the mutex is a member of the structure.
void InitializeCriticalSection(CRITICAL_SECTION*) {}
void DeleteCriticalSection(CRITICAL_SECTION*) {}
void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.unlock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->mutex.try_lock() ? TRUE : FALSE; }

// Wraps to 0 after 2^32 ms, about 49.7 days, so compare ticks by unsigned difference.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG GetTickCount64() {
  std::int64_t now = platform::CurrentClock().NowMicros();
  // Rounds down to a whole tick, then to milliseconds: 1020000 becomes 1015625 and gives 1015.
  // Successive values therefore step by 15 or 16.
  return static_cast<ULONGLONG>(now / platform::kTickMicros * platform::kTickMicros / 1000);
}

namespace {

void SleepUntil(std::int64_t deadline) {
  platform::Clock& clock = platform::CurrentClock();
  if (clock.IsManual()) {
    // Must come before the sync lock is taken, because SleepOnTheSpot moves the time through
    // AdvanceMicros, which locks it too.
    if (auto* fake = dynamic_cast<platform::FakeClock*>(&clock); fake && fake->SleepOnTheSpot(deadline)) return;
    std::unique_lock<std::mutex> lock(SyncMutex());
    while (clock.NowMicros() < deadline) SyncCondition().wait(lock);
    return;
  }
  // Reads the clock again after each sleep, so one that ends short of the deadline is continued.
  for (std::int64_t now = clock.NowMicros(); now < deadline; now = clock.NowMicros()) {
    std::this_thread::sleep_for(std::chrono::microseconds(deadline - now));
  }
}

}  // namespace

void Sleep(DWORD ms) {
  // Gives up the processor without asking for a deadline. Even 1 ms lasts until a tick: from
  // 1000000 it ends at 1015625.
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  SleepUntil(platform::DeadlineAfter(ms));
}

// Without the rounding, 1 ms from 1000000 ends at 1001000.
void platform::SleepExactly(DWORD ms) {
  if (ms == 0) return;
  SleepUntil(platform::ExactDeadlineAfter(ms));
}

void GetLocalTime(SYSTEMTIME* out) {
  if (out) *out = platform::CurrentClock().LocalTime();
}

// The kernel's thread id, the one that ps and debuggers show, not the pthread handle.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }
