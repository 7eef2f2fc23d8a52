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
// there was nothing to keep) and, held, what the program holds of it was
// written back (else what it uses instead is told). Told on the standard
// error now and on the status line for as long as a user can read it: until
// the next change of another file lands, or about ten seconds; several at
// once are each named.
void Damaged(const std::string& path, const std::string& kept, bool held = true);
// A start could not take a journal of saves, or some of it (why); it was
// set aside as kept. Told as a damaged file is.
void JournalNotTaken(const std::string& journal, const std::string& why, const std::string& kept,
                     const std::vector<std::string>& refused);
// A start took what a journal an ended run left unfinished held, and set it aside as kept.
void JournalUnfinished(const std::string& temp, const std::string& kept);
// A file found unreadable (at a start, or as a page read it) was kept aside
// (platform::KeepAside) and replaced: told on the status line with what the
// program uses instead as a damaged file is, and once on the standard error
// (TakeUntoldFound).
std::wstring TakeUntoldFound();
// How long until the oldest notice goes (the status line is to be shown
// again then); -1: none is shown.
int NoticeMsLeft();
// The end's word on the standard error for a file it could not land: kept
// in where, the journal (keepError 0) or the running copy, or lost.
std::string KeptAtEndText(const std::string& path, bool endedAgain, const std::string& where, int keepError);
// The language text of a reason: "no space left", "permission denied",
// "read-only file system", else the system's own words.
std::wstring ReasonText(int error);
// The status line: the newest failure, else every damaged file told, each
// whole; empty when there is nothing to tell. File names longer than longest
// characters are shortened in the middle, and then only the newest notice is
// told whole, the others by their file's name.
std::wstring StatusLine(size_t longest = SIZE_MAX);
// A path as the user is told it: relative to the program's data folder when
// it lies there, its file name shortened in the middle past longest
// characters (at least 12), so that the reason after it stays in sight.
std::wstring ShownPath(const std::string& path, size_t longest = SIZE_MAX);
// While the end waits for the saves: the status line naming every file that
// waits, and the question asked when the disk refuses some, naming each.
std::wstring EndWaitLine(const std::vector<std::string>& paths);
std::wstring EndQuestion(const std::vector<Failure>& failed);

}  // namespace savestatus
