// Starting what the update downloaded: a firmware updater as a child
// process whose end is waited for (the wait stops when asked), and an
// application package handed to the desktop's own handler.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

#include "platform/win32.h"

enum class UpdaterRun {
  kEnded,       // the updater ran and ended
  kNotStarted,  // it could not be started
  kStopped,     // the stop event was set; the updater runs on by itself
};

// How the desktop's opener of a package ended.
enum class PackageOpen {
  kOpened,     // it ended well: a handler has the package
  kNoHandler,  // nothing on this desktop opens such a package
  kFailed,     // it ended with another failure
  kNoAnswer,   // still running when the row stopped waiting; it runs on
  kStopped,    // the stop event was set; it runs on
};

// Starting and waiting are apart, so the settings window can start on its UI
// thread, where a close cannot come between its last look at the stop event
// and the start.
class IUpdateLauncher {
 public:
  virtual ~IUpdateLauncher() = default;
  // Starts a firmware updater; false when it cannot be started. Quick.
  virtual bool Start(const std::wstring& file) = 0;
  // Waits for the updater the last Start began, or for the stop event.
  virtual UpdaterRun Wait(HANDLE stop) = 0;
  // Hands an application package to the desktop's opener; false when the
  // opener cannot be started. Quick.
  virtual bool OpenPackage(const std::wstring& file) = 0;
  // Waits for the opener the last OpenPackage began, a while at most.
  virtual PackageOpen WaitOpened(HANDLE stop) = 0;
};

// The real one: posix_spawn in a process group of its own, and xdg-open.
class CProcessLauncher : public IUpdateLauncher {
 public:
  // How long an opener may take before the row stops waiting for it.
  static constexpr DWORD kOpenerLimitMs = 10000;
  explicit CProcessLauncher(DWORD openerLimitMs = kOpenerLimitMs) : m_nOpenerLimitMs(openerLimitMs) {}
  bool Start(const std::wstring& file) override;
  UpdaterRun Wait(HANDLE stop) override;
  bool OpenPackage(const std::wstring& file) override;
  PackageOpen WaitOpened(HANDLE stop) override;

 private:
  std::atomic<pid_t> m_pid{0};
  std::atomic<pid_t> m_openerPid{0};
  DWORD m_nOpenerLimitMs;
};

// The firmware updater's state, shared by the settings window and its
// workers: 1 from a start until it reports, 0 after success, -1 after
// failure (and at program start).
int GetFirmwareUpdaterState();
void SetFirmwareUpdaterState(int state);

// Remembers the process group of the updater started last (a launcher
// calls this when it starts one).
void SetRunningUpdaterGroup(pid_t group);
// Whether a report from another process may be taken: the sender belongs to
// the process group of the updater started last, and that updater has not
// reported success yet (state 1, or -1 after a failure).
bool AcceptFirmwareUpdaterReport(pid_t sender);
