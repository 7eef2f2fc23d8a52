// What became of the program's saves, for the user: a file that could not
// be written is told once, on the main window's status line and on the
// standard error, with the system's reason, until it lands; and a file that
// another program left damaged is told once, with where its bytes were kept.
// Every file write of the process is seen (platform::SetWriteObserver), on
// the writer's thread; the window learns of a change by a posted message and
// tells it from the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace savestatus {

struct Failure {
  std::string path;  // file-system path
  int error = 0;     // errno
  // Nothing will write the file again for it (a file the user chose): it
  // goes with the next save that works.
  bool abandoned = false;
  bool told = false;  // on the standard error
};

// Starts watching the writes; each change of what is to be told posts message to hwnd.
void Install(HWND hwnd, UINT message);
// Stops watching when hwnd is the window it tells.
void Uninstall(HWND hwnd);
// The files that failed and have not landed since, oldest first.
std::vector<Failure> Failures();
// The failures not yet told on the standard error, now marked told.
std::vector<Failure> TakeUntold();
// Another program left path damaged: its bytes were kept as kept (empty:
// there was nothing to keep) and the page's values written back. Told on
// the standard error now and on the status line until the next save after
// the write-back lands.
void Damaged(const std::string& path, const std::string& kept);
// A file found unreadable (at a start, or as a page read it) was kept aside
// (platform::KeepAside) and replaced: told on the status line with what the
// program uses instead, and once on the standard error (TakeUntoldFound),
// until the file is written again after its replacement.
std::wstring TakeUntoldFound();
// The language text of a reason: "no space left", "permission denied",
// "read-only file system", else the system's own words.
std::wstring ReasonText(int error);
// The status line: the newest failure, else the damaged file; empty when
// there is nothing to tell. File names longer than longest characters are
// shortened in the middle.
std::wstring StatusLine(size_t longest = SIZE_MAX);
// A path as the user is told it: relative to the program's data folder when
// it lies there, its file name shortened in the middle past longest
// characters (at least 12), so that the reason after it stays in sight.
std::wstring ShownPath(const std::string& path, size_t longest = SIZE_MAX);
// While the end waits for the saves: the status line naming the file that
// waits, and the question asked when the disk refuses it.
std::wstring EndWaitLine(const std::string& path);
std::wstring EndQuestion(const std::string& path, int error);

}  // namespace savestatus
