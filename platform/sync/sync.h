// Events, waits, critical sections, worker threads and the tick clock, with the
// Windows names the program uses. Timing follows the Windows default timer:
// GetTickCount() moves in steps of 15.625 ms and short sleeps and waits last
// until the next step. The clock behind all of it is injectable (clock.h).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win32.h"

namespace platform {

// Base of everything a HANDLE can name. Reference counted: CloseHandle drops
// the caller's reference; a running thread holds one on its own handle.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
  void AddRef();
  void Release();
  // True when a wait on the object would succeed now; called under the sync lock.
  virtual bool IsSignalled() const = 0;
  // Called under the sync lock when a wait consumed the signal (auto-reset events).
  virtual void Consume() {}

 private:
  int refs_ = 1;
};

}  // namespace platform

HANDLE CreateEventW(void* security, BOOL manual_reset, BOOL initial_state, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD timeout_ms);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout_ms);

// Recursive lock, as a Windows critical section is.
struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);

DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD ms);
void GetLocalTime(SYSTEMTIME* out);
DWORD GetCurrentThreadId();

namespace platform {

// Sleeps ms milliseconds of the clock, not rounded up to its tick as Sleep
// is: for a pause a device needs, which should last its time and no longer.
void SleepExactly(DWORD ms);

// Holds a critical section for one scope.
class CsLock {
 public:
  explicit CsLock(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
  ~CsLock() { LeaveCriticalSection(cs_); }
  CsLock(const CsLock&) = delete;
  CsLock& operator=(const CsLock&) = delete;

 private:
  CRITICAL_SECTION* cs_;
};

// A file descriptor that is readable while the manual-reset event is set, so
// I/O code can poll() a device and the event together. Owned by the event;
// -1 for handles that are not manual-reset events.
int EventPollFd(HANDLE event);

// A worker thread with its own manual-reset stop event. The body polls (or
// waits on) the stop event and returns by itself; nothing terminates it.
class WorkerThread {
 public:
  WorkerThread();
  ~WorkerThread();  // Stop(1000) when still running
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts the body with the stop event as its argument; a name also names
  // the system thread. False when a thread is
  // still running from an earlier Start or the thread could not be created.
  // The stop event is reset only here, never by the thread.
  bool Start(std::function<void(HANDLE stop_event)> body, const std::wstring& name = L"");
  // Sets the stop event (also before the body first runs: it then sees it set).
  void RequestStop();
  // Waits up to timeout_ms for the body to return. True when it has ended; on
  // a time-out the thread is reported through the debug output, detached, and
  // false is returned. The body must then touch nothing its owner frees.
  bool Join(DWORD timeout_ms);
  // RequestStop then Join.
  bool Stop(DWORD timeout_ms);
  // RequestStop, then waits for the body to return however long it takes,
  // never detaching it: for a body that uses what its owner frees next.
  // True when it ended within report_after_ms; past that it is reported
  // through the debug output, once, and still waited for.
  bool StopAndWait(DWORD report_after_ms);
  bool IsRunning() const;
  HANDLE StopEvent() const { return stop_event_; }
  // Signalled when the body has returned.
  HANDLE Handle() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  HANDLE stop_event_;
};

// Waits on the stop event for up to ms; true when it is set (the body should end).
bool StopRequested(HANDLE stop_event, DWORD ms = 0);

}  // namespace platform
