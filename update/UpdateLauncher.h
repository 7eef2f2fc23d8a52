// Starting what the update downloaded: a firmware updater as a child
// process whose end is waited for (the wait stops when asked), and an
// application package handed to the desktop's own handler.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/win32.h"

enum class UpdaterRun {
  kEnded,       // the updater ran and ended
  kNotStarted,  // it could not be started
  kStopped,     // the stop event was set; the updater runs on by itself
};

class IUpdateLauncher {
 public:
  virtual ~IUpdateLauncher() = default;
  virtual UpdaterRun RunAndWait(const std::wstring& file, HANDLE stop) = 0;
  // Not waited for; false when no handler could be started.
  virtual bool OpenPackage(const std::wstring& file) = 0;
};

// The real one: posix_spawn in a process group of its own, and xdg-open.
class CProcessLauncher : public IUpdateLauncher {
 public:
  UpdaterRun RunAndWait(const std::wstring& file, HANDLE stop) override;
  bool OpenPackage(const std::wstring& file) override;
};

// The firmware updater's state, shared by the settings window and its
// workers: 1 from a start until it reports, 0 after success, -1 after
// failure (and at program start).
int GetFirmwareUpdaterState();
void SetFirmwareUpdaterState(int state);

// Remembers the process group of the updater that runs now (a launcher
// calls this when it starts one).
void SetRunningUpdaterGroup(pid_t group);
// Whether a report from another process may be taken: an updater is running
// (state 1) and the sender belongs to its process group.
bool AcceptFirmwareUpdaterReport(pid_t sender);
