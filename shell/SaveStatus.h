// What became of the program's saves, for the user: a file that could not
// be written is told once, on the main window's status line and on the
// standard error, with the system's reason, until it is written again.
// Every file write of the process is seen (platform::SetWriteObserver), on
// whatever thread it runs; the window learns of a change by a posted message.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace savestatus {

struct Failure {
  std::string path;  // file-system path
  int error = 0;     // errno
  // Nothing will write the file again for it (a profile that was not
  // added): it goes with the next save that works.
  bool abandoned = false;
};

// Starts watching the writes; each change of the failed set posts message to hwnd.
void Install(HWND hwnd, UINT message);
// Stops watching when hwnd is the window it tells.
void Uninstall(HWND hwnd);
// The files that failed and are not written since, oldest first.
std::vector<Failure> Failures();
// Whether a file was written since the last call while others had failed:
// what waits for a save that can be made (a list kept in memory) may try
// again now.
bool TakeRecovered();
// The language text of a reason: "no space left", "permission denied",
// "read-only file system", else the system's own words.
std::wstring ReasonText(int error);
// The status line for the newest failure; empty when none is left.
std::wstring StatusLine();

}  // namespace savestatus
