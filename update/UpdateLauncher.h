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
  // Not waited for; false when no handler could be started.
  virtual bool OpenPackage(const std::wstring& file) = 0;
};

// The real one: posix_spawn in a process group of its own, and xdg-open.
class CProcessLauncher : public IUpdateLauncher {
 public:
  bool Start(const std::wstring& file) override;
  UpdaterRun Wait(HANDLE stop) override;
  bool OpenPackage(const std::wstring& file) override;

 private:
  std::atomic<pid_t> m_pid{0};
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
