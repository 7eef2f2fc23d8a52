// The program's one file writer. A save hands the file's new content over and
// returns at once; the writer's thread writes it with WriteFileAtomic. Files
// are written in the order they were handed over; a file handed over again
// while it waits keeps its place and takes the newer content, and what is
// handed over for one file (writes, a removal) happens in its order. A write
// that fails stays due and blocks what follows for that file: it is tried
// again after the next write that lands, every few seconds while any is due,
// and at exit. A write to a place outside the program's own folders (a file
// the user chose) is tried once. While something waits for a file, reading
// it (ReadRegularFile, InspectRegularFile, FileExists) finds what waits, and
// DeleteFileW removes it after what waits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Each thing handed over gets a number; later ones get larger numbers.
using WriteTicket = std::uint64_t;

// Writes data as the file's whole content.
WriteTicket WriteFileLater(const std::string& native_path, std::string data);
// Removes the file once what was handed over before for it is done.
WriteTicket RemoveFileLater(const std::string& native_path);
// Moves what the file holds aside (MoveAside: "<name>.bak" ..) once what was
// handed over before for it is done, and before anything handed over after.
// One that fails stays due and holds what follows for the file, as a failed
// write does; for a file the user chose, what follows is given up with it.
// kept learns where the file went (empty: nothing was there), on the
// writer's thread, before the file's next step. Reads find the file gone
// until something is written there again.
// blank_is_nothing: a file of nothing but white space (or "null") is
// nothing to keep; it is left for what follows to replace, and kept learns
// "" (judged on the writer's thread, as the move is).
using KeptCall = std::function<void(const std::string& kept)>;
WriteTicket KeepFileLater(const std::string& native_path, KeptCall kept = {}, bool blank_is_nothing = false);

enum class Waiting {
  kNothing,  // nothing waits: the disk holds the file's latest state
  kContent,  // a write waits; data gets its content
  kRemoved,  // a removal waits: the file is as good as gone
};
Waiting WaitingFor(const std::string& native_path, std::string* data = nullptr);
// Whether the file is still what the handing over with this ticket made it:
// nothing newer was handed over for it, and it waits, or it landed and the
// file has not changed since.
bool IsStillOurs(const std::string& native_path, WriteTicket ticket);
// The ticket of the last thing handed over for the file that waits or landed
// (0: none); it does not look at the disk. One given up does not count.
WriteTicket LastTicketFor(const std::string& native_path);

// The files whose write waits or failed, in the order they were handed over.
std::vector<std::string> DueFiles();
// Whether any write failed and waits to be tried again.
bool AnyFailed();
// Tries every due write again now (the disk may take them).
void RetryDueWrites();
// Writes what waits, trying what failed again, for at most bound_ms; the
// files still due then. From then on, until EndWrites, the smaller files go
// first, so that one large file on a slow disk does not hold the others
// past the end's bound.
std::vector<std::string> FlushWrites(int bound_ms);
// Gives up the writes of the files named that failed and wait to be tried
// again (the user chose to end without them); the files given up, each told
// to the write observer as abandoned. One that has not failed (it landed, or
// is under way again) is not given up.
std::vector<std::string> DropFailedWrites(const std::vector<std::string>& paths);
// Whether the writer's thread is inside a write or removal now.
bool WriteUnderWay();
// Keeps everything due of the program's own files (each file's newest
// content, or its removal, with each keeping still due before it) in the
// journal file, synced, so that a later start lands it (HandOverKeptWrites);
// with nothing due the journal is removed. Written on the caller's thread,
// beside what the writer does. kept gets the files it holds; false, with
// errno, when the journal could not be written.
bool KeepDueWrites(const std::string& journal, std::vector<std::string>* kept);
// From now on what KeepDueWrites would keep is kept in the file at path
// (the runtime folder, which is memory) at every change of it, from the
// moment a save is handed over until it lands: a kill at any moment leaves
// each save landed or there. The file goes while nothing is due. Empty: none.
void KeepRunningCopy(const std::string& native_path);
struct KeptSavesTaken {
  std::vector<std::string> taken;    // handed over, as the program names them
  std::vector<std::string> refused;  // entries for anything but the program's own saves
  std::string problem;               // why all or some of it was not taken; empty: none
  std::string kept;                  // where it was set aside then (empty: it could not be)
};
// Hands over what a journal of KeepDueWrites holds, as saves of this run:
// reads find it at once, and (remove_when_landed) the journal is removed
// once each of its files landed. Only entries for a file the program saves
// itself below its own folders are taken (IsOwnSave); a journal with any
// other, or that is no journal at all, is set aside (MoveAside) once.
KeptSavesTaken HandOverKeptWrites(const std::string& journal, bool remove_when_landed = true);
// The end of the program: FlushWrites, then the writer's thread is stopped
// once the write under way (which a slow disk may hold past the bound) is
// done, so that nothing of the writer runs while the program's statics go.
// A later handing over starts it again. The files still due then.
std::vector<std::string> EndWrites(int bound_ms);

namespace testing {
// Writes run on the thread that hands them over, at once (the tests that
// read the files right after a change); off by default.
void SetWritesInline(bool inline_writes);
// Waits until nothing waits but what failed, at most limit_ms; false on time-out.
bool WaitForWrites(int limit_ms = 10000);
// How long the writer waits before it tries failed writes again.
void SetRetryPeriod(int ms);
// Drops everything that waits (between tests: a due write of one test's
// folder must not land in the next test).
void ForgetWrites();
}  // namespace testing

}  // namespace platform
