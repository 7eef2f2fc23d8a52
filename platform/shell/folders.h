// Folders and files. The program builds paths with "\\"; every function here
// turns "\\" into "/" at the boundary. Roots can be moved by environment:
//   program folder   ZELMORA_PROGRAM_DIR, else the executable's folder, else
//                    the install's <prefix>/share/zelmora (layout.h)
//   local app data   XDG_DATA_HOME, else ~/.local/share   (CSIDL_LOCAL_APPDATA)
//   configuration    XDG_CONFIG_HOME, else ~/.config       (registry store)
//   state            XDG_STATE_HOME, else ~/.local/state   (this computer's own)
//   runtime          XDG_RUNTIME_DIR, only a folder of ours (memory, one login)
//   temporary        TMPDIR, else /tmp
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/shell/writer.h"
#include "platform/win32.h"

#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_APPDATA 0x001a
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

namespace platform {
// A path of the program turned into a file-system path (UTF-8, "/" separators).
std::string NativePath(const std::wstring& path);
// Folders without a trailing separator.
// The folder of the program's resources (skin, DefaultData, Font, SDK).
std::wstring ProgramFolder();
// The folder of the running executable, where the companion programs are.
std::wstring ExecutableFolder();
std::wstring LocalAppDataFolder();
std::wstring ConfigFolder();
std::wstring StateFolder();
// Empty when XDG_RUNTIME_DIR names no folder of this user's that only they may enter.
std::wstring RuntimeFolder();
std::wstring TempFolder();
bool IsDirectory(const std::wstring& path);
bool FileExists(const std::wstring& path);
// Creates the folder and its missing parents.
bool CreateDirectories(const std::wstring& path);
// What tells one state of a file from another without reading it: writing
// the file, or replacing it (a rename brings another inode), changes it.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of what is at the path now; false when nothing is there.
bool StampFile(const std::string& native_path, FileStamp* stamp);
// Writes data to a temporary file in the same folder, syncs it and renames it
// over path; the old file stays intact when anything fails before the rename.
// written (may be null) gets the stamp of the file it made. A missing folder
// inside the program's own data or configuration folder is made again first.
// A path that is a symbolic link to a file in a folder of the user's own
// keeps the link: the link's target is replaced, through a temporary beside
// it; a link elsewhere is replaced by the file. Blocks for as long as the
// disk takes: the program's saves go through the writer (writer.h).
bool WriteFileAtomic(const std::string& native_path, const std::string& data, FileStamp* written = nullptr);
// Removes the file; a missing one counts as removed. False with errno set.
bool RemoveFile(const std::string& native_path);
// The errno of this thread's last failed WriteFileAtomic or CreateDirectories.
int LastWriteError();
// Told of every WriteFileAtomic: the path and 0, or the errno of its failure;
// kWriteAbandoned when a caller gives up a write that failed (nothing will
// write that file again for it). Called on the writing thread, which may be any.
constexpr int kWriteAbandoned = -1;
using WriteObserver = void (*)(const std::string& native_path, int error);
void SetWriteObserver(WriteObserver observer);
// Tells the observer that the failed write of the file is given up.
void AbandonWrite(const std::string& native_path);
// Tells the observer of a write or removal that failed (error) or landed (0).
void TellWriteObserver(const std::string& native_path, int error);
// Whether the path lies in the program's own data or configuration folder.
bool IsInOwnFolders(const std::string& native_path);
// Whether path names a file the program saves itself below its own ZELMORA
// folders (data, configuration) once ".." and every link of its folders are
// resolved; a last link is followed only where a save follows it (a file of
// the user's own). own gets the path as the program spells it.
bool IsOwnSave(const std::string& native_path, std::string* own = nullptr);
// Writes a file of the program's own state (the saves' journals) in one
// write, through a temporary made afresh (no link followed), synced first
// when sync; its folder is made, for this user only. False with errno.
bool WriteStateFile(const std::string& native_path, const std::string& data, bool sync);
// Whether the file at the path is the one this process last wrote there:
// a change seen on it is then our own.
bool IsOwnWrite(const std::string& native_path);
// Whether a change seen at the path is the rename of one of this process's
// own writes or keepings not seen since; told once for each, without looking
// at the disk (the writer's thread noted it before the rename).
bool TakeOwnRename(const std::string& native_path);
// Forgets the renames not seen yet in the folder: a folder watched anew has
// missed their changes.
void ForgetOwnRenamesIn(const std::string& folder);
// The folder whose changes by other programs a watch tells (NoteOutsideChange);
// empty: none is watched. What the program holds of a file in it is the file
// until a change is told, so it need not look at the disk to know.
void SetWatchedFolder(const std::string& root);
bool IsWatched(const std::string& native_path);
// A change the watch saw (a file, or a folder made again); a folder watched
// anew counts as one too, as its changes meanwhile went unseen.
void NoteOutsideChange();
// How many such changes were told; what was known at one count still holds
// while the count stays.
std::uint64_t OutsideChanges();

// What reading a user's file found. Only a regular file (after links) is
// ever opened, and without waiting: a named pipe, a device or a folder in a
// file's place is kNotRegular and never blocks the caller.
enum class FileRead {
  kOk,
  kMissing,     // nothing there
  kNotRegular,  // a pipe, a device, a folder, a socket
  kTooLarge,    // larger than the caller's limit; not read
  kFailed,      // there, but it could not be opened or read (permissions, I/O)
};
// Reads the whole file when it is a regular file of at most max_bytes; a
// file the writer still has to write reads as what waits.
// error: the Windows-style code of a failed open (0 otherwise).
FileRead ReadRegularFile(const std::string& native_path, std::size_t max_bytes, std::string& out, int* error = nullptr);
// What ReadRegularFile would find, without reading.
FileRead InspectRegularFile(const std::string& native_path, std::size_t max_bytes);
// ReadRegularFile without a size limit; true for kOk.
bool ReadWholeFile(const std::string& native_path, std::string& out, int* error = nullptr);
// Keeps a file the program is about to replace: it is moved to "<path>.bak"
// (or the first free "<path>.bak2" .. "<path>.bak9"; the last is reused when
// all are taken) by the writer (writer.h, KeepFileLater), in order with the
// saves of the file: a save handed over after it lands after the move, and
// one handed over before it is what is moved. A rename: a file of any size is
// kept at once. done, when given, learns where the file went (empty: nothing
// was there) on the writer's thread, before the file's next save. kept gets
// that place when the move is done by the time this returns (writes run
// inline), else stays empty. False when that move found nothing to keep.
bool KeepAside(const std::wstring& path, std::wstring* kept = nullptr, KeptCall done = {},
               bool blank_is_nothing = false);
// The move itself, at once, on the caller's thread: false, with errno and the
// file left where it is, when nothing is there or it cannot be moved. Only
// the writer calls it; everything else keeps through KeepAside.
bool MoveAside(const std::string& native_path, std::string* kept);
// Told of every file KeepAside moved: its path and where it is kept.
using KeptObserver = void (*)(const std::string& native_path, const std::string& kept);
void SetKeptObserver(KeptObserver observer);
// The names, without the extension, of the regular files (after links) in
// folder whose names end with extension (case as given), sorted.
std::vector<std::string> FileTitlesIn(const std::wstring& folder, const std::string& extension);
// Removes the temporary files WriteFileAtomic leaves when its process dies
// between writing and renaming ("<name>.tmp-<pid>"), in folder and the
// folders below it down to depth levels, for every pid that no longer runs.
// Returns how many were removed.
int RemoveStaleTemporaries(const std::wstring& folder, int depth);
// The temporaries ("<path>.tmp-<pid>", regular files) of path that processes
// no longer running left.
std::vector<std::string> StaleTemporariesOf(const std::string& native_path);

namespace testing {
// Called after the temporary file is written and before the rename; returning
// false makes the write fail there, as a crash at that moment would.
using BeforeRenameHook = bool (*)(const std::string& temp_path);
void SetBeforeRenameHook(BeforeRenameHook hook);
// Told of every StampFile, on the thread that asks, before it looks.
using StampHook = void (*)(const std::string& native_path);
void SetStampHook(StampHook hook);
// Every file write and folder creation at or below prefix fails with error
// (ENOSPC, EACCES, EROFS ...), as a full, locked or read-only disk would make
// it; error 0 ends it.
void SetWriteFault(const std::string& prefix, int error);
// Every file write at or below prefix waits delay_ms before it writes, before
// it syncs and before it renames, as a slow disk or network home would make
// it; 0 ends it.
void SetWriteDelay(const std::string& prefix, int delay_ms);
}  // namespace testing
}  // namespace platform

// Windows calls with their usual results; paths may use "\\" or "/".
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
DWORD GetTempPathW(DWORD length, LPWSTR buffer);  // with a trailing "/"
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
BOOL CreateDirectoryW(LPCWSTR path, void* security);
BOOL DeleteFileW(LPCWSTR path);
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists);
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
DWORD GetFileAttributesW(LPCWSTR path);
BOOL PathFileExistsW(LPCWSTR path);
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);
