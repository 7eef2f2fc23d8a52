/*
 * Finds the user's folders and does the program's file work on POSIX calls, with Windows-style
 * functions on top for code written against those. Saves go to a temporary file that is then
 * renamed into place, so a reader sees either the old content or the new. Each such save is
 * recorded by stamp and by renamed path, which lets a folder watch tell the program's own changes
 * from those of others. Reads and existence checks first ask the writer about content still
 * waiting to be written, and only then look at the disk. Failures travel through errno, a
 * per-thread error and the Windows last error together.
 */
#include "platform/shell/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/debug.h"
#include "platform/shell/layout.h"
#include "platform/shell/writer.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

std::atomic<testing::BeforeRenameHook> g_before_rename{nullptr};

// A lone slash stays, so the root folder does not become an empty path: "/a//" gives "/a" and "/"
// gives "/".
std::wstring StripTrailingSlash(std::wstring p) {
  while (p.size() > 1 && (p.back() == L'/' || p.back() == L'\\')) p.pop_back();
  return p;
}

// A variable that is set but empty counts as unset. Without HOME the fallback lies below /tmp, for
// example "/tmp/.config".
std::wstring EnvFolder(const char* var, const char* home_relative) {
  const char* v = std::getenv(var);
  if (v && *v) return StripTrailingSlash(FromUtf8(v));
  const char* home = std::getenv("HOME");
  std::string base = (home && *home) ? home : "/tmp";
  return StripTrailingSlash(FromUtf8(base + "/" + home_relative));
}

std::string ExecutablePath() {
  char buf[4096];
  // readlink does not end the text with a null, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

// Errors without a case here pass through as their plain errno number, so a caller may see values
// that are not Windows codes.
DWORD ErrnoToWin(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    default:
      return static_cast<DWORD>(e);
  }
}

BOOL CopyOut(const std::wstring& value, LPWSTR buffer, DWORD size) {
  // size counts the terminating null: a value of 3 characters needs a size of 4. A value that does
  // not fit leaves the buffer untouched rather than cut short.
  if (!buffer || value.size() + 1 > size) return FALSE;
  std::wmemcpy(buffer, value.c_str(), value.size() + 1);
  return TRUE;
}

}  // namespace

std::string NativePath(const std::wstring& path) {
  std::string p = ToUtf8(path);
  // Replacing single bytes is sound in UTF-8, where every byte of a multi-byte character is 0x80
  // or above and so cannot equal a backslash.
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

std::wstring ExecutableFolder() {
  std::string exe = ExecutablePath();
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return L".";
  return FromUtf8(exe.substr(0, slash));
}

// The environment variable, when not empty, wins over the folder derived from where the executable
// lies.
std::wstring ProgramFolder() {
  const char* v = std::getenv("ZELMORA_PROGRAM_DIR");
  if (v && *v) return StripTrailingSlash(FromUtf8(v));
  return FromUtf8(ResourceFolderFor(ToUtf8(ExecutableFolder())));
}

std::wstring LocalAppDataFolder() { return EnvFolder("XDG_DATA_HOME", ".local/share"); }
std::wstring ConfigFolder() { return EnvFolder("XDG_CONFIG_HOME", ".config"); }
std::wstring StateFolder() { return EnvFolder("XDG_STATE_HOME", ".local/state"); }

std::wstring RuntimeFolder() {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  // Another user's folder, or one others may enter, would show them the saves.
  if (!v || *v != '/' || stat(v, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return {};
  return StripTrailingSlash(FromUtf8(v));
}

std::wstring TempFolder() {
  const char* v = std::getenv("TMPDIR");
  if (v && *v) return StripTrailingSlash(FromUtf8(v));
  return L"/tmp";
}

bool IsDirectory(const std::wstring& path) {
  struct stat st {};
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The writer's queue is asked before the disk: a file whose content still waits counts as present,
// and one whose removal waits counts as gone, whatever stat would say.
bool FileExists(const std::wstring& path) {
  const std::string native = NativePath(path);
  switch (WaitingFor(native)) {
    case Waiting::kContent:
      return true;
    case Waiting::kRemoved:
      return false;
    case Waiting::kNothing:
      break;
  }
  struct stat st {};
  return stat(native.c_str(), &st) == 0;
}

namespace {

// Kept per thread, so a write failing on one thread does not change what LastWriteError() reports
// on another.
thread_local int t_last_write_error = 0;
std::atomic<WriteObserver> g_write_observer{nullptr};
std::atomic<KeptObserver> g_kept_observer{nullptr};

// The lock and the texts it guards are built on first use, so they are ready even when called
// while other static objects are being set up.
std::mutex& FaultLock() {
  static std::mutex lock;
  return lock;
}
std::string& FaultPrefix() {
  static std::string prefix;
  return prefix;
}
int g_fault_error = 0;  // under FaultLock()
std::string& DelayPrefix() {
  static std::string prefix;
  return prefix;
}
int g_delay_ms = 0;  // under FaultLock()

// Matches whole path parts: the prefix "/a/b" covers "/a/b" and "/a/b/c" but not "/a/bc". An empty
// prefix covers nothing, which is how an unset fault, delay or watched folder has no effect.
bool Below(const std::string& path, const std::string& prefix) {
  if (prefix.empty() || path.compare(0, prefix.size(), prefix) != 0) return false;
  return path.size() == prefix.size() || prefix.back() == '/' || path[prefix.size()] == '/';
}

// The error a test has the writes at path fail with, or 0.
int FaultFor(const std::string& path) {
  std::lock_guard<std::mutex> hold(FaultLock());
  return g_fault_error != 0 && Below(path, FaultPrefix()) ? g_fault_error : 0;
}

// The pause of a slow disk a test has the writes at path take.
void SlowDown(const std::string& path) {
  int ms = 0;
  {
    std::lock_guard<std::mutex> hold(FaultLock());
    if (Below(path, DelayPrefix())) ms = g_delay_ms;
  }
  // The sleep comes after the lock is released, so one slowed write does not hold up fault checks
  // or writes on other threads.
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::mutex& OwnLock() {
  static std::mutex lock;
  return lock;
}
// What this process last wrote at each path: a change seen there that leaves
// the file as it was written is our own.
std::map<std::string, FileStamp>& OwnWrites() {
  static std::map<std::string, FileStamp> writes;
  return writes;
}
// The paths our own renames brought a file to and whose change the watch has
// not seen yet (under OwnLock()): it tells them without looking at the disk.
std::set<std::string>& UnseenRenames() {
  static std::set<std::string> paths;
  return paths;
}

// Returns false in every case so that callers can write "return Fail(e)". It sets the thread's
// write error, errno and the Windows last error from one value, which keeps the three in step.
bool Fail(int error) {
  t_last_write_error = error;
  errno = error;
  SetLastError(ErrnoToWin(error));
  return false;
}

// Empty both for a name without a slash and for a file directly in the root, so callers test for
// empty before using the result as a folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace

// The folder is looked at again after the attempt, because the state on disk decides and not the
// reported error: another process may have made it meanwhile. If no error was given and still no
// folder is there, ENOTDIR stands for the reason. A folder that already exists succeeds even under
// a test fault.
bool CreateDirectories(const std::wstring& path) {
  const std::string native = NativePath(path);
  if (IsDirectory(path)) return true;
  if (const int fault = FaultFor(native)) return Fail(fault);
  std::error_code ec;
  fs::create_directories(native, ec);
  if (IsDirectory(path)) return true;
  return Fail(ec ? ec.value() : ENOTDIR);
}

bool RemoveFile(const std::string& native_path) {
  if (const int fault = FaultFor(native_path)) return Fail(fault);
  // A file that is already missing counts as removed, so calling this twice does no harm.
  return unlink(native_path.c_str()) == 0 || errno == ENOENT || Fail(errno);
}

int LastWriteError() { return t_last_write_error; }

void SetWriteObserver(WriteObserver observer) { g_write_observer.store(observer); }

void TellWriteObserver(const std::string& native_path, int error) {
  // The pointer is loaded once into a local, so an observer cleared on another thread between the
  // test and the call cannot lead to a call through null.
  if (WriteObserver observer = g_write_observer.load()) observer(native_path, error);
}

void AbandonWrite(const std::string& native_path) { TellWriteObserver(native_path, kWriteAbandoned); }

// The program's own folders are made again when something removed them;
// a folder elsewhere (a target the user chose) is not.
bool IsInOwnFolders(const std::string& native_path) {
  for (const std::wstring& root : {LocalAppDataFolder(), ConfigFolder()}) {
    if (Below(native_path, NativePath(root))) return true;
  }
  return false;
}

// Consumes the entry: the first question after a rename gets true, and a second one for the same
// path gets false until another rename is noted.
bool TakeOwnRename(const std::string& native_path) {
  std::lock_guard<std::mutex> hold(OwnLock());
  return UnseenRenames().erase(native_path) != 0;
}

// Counts as a change from outside and then drops the notes for the folder and all below it, so
// later changes there are no longer told as our own by TakeOwnRename().
void ForgetOwnRenamesIn(const std::string& folder) {
  NoteOutsideChange();
  std::lock_guard<std::mutex> hold(OwnLock());
  std::erase_if(UnseenRenames(), [&](const std::string& path) { return Below(path, folder); });
}

namespace {
std::atomic<std::uint64_t> g_outside_changes{0};
std::string& WatchedRoot() {
  static std::string root;
  return root;
}
}  // namespace

void SetWatchedFolder(const std::string& root) {
  std::lock_guard<std::mutex> hold(OwnLock());
  WatchedRoot() = root;
}

// An empty root means that nothing is watched, so this is false for every path until
// SetWatchedFolder() names a folder.
bool IsWatched(const std::string& native_path) {
  std::lock_guard<std::mutex> hold(OwnLock());
  return !WatchedRoot().empty() && Below(native_path, WatchedRoot());
}

// The release here pairs with the acquire in OutsideChanges(): a thread that reads the new count
// also sees what this thread wrote before raising it.
void NoteOutsideChange() { g_outside_changes.fetch_add(1, std::memory_order_acq_rel); }

std::uint64_t OutsideChanges() { return g_outside_changes.load(std::memory_order_acquire); }

// Compares the file as it is now with the stamp kept at our last write. The stamp is taken before
// the lock, so a slow disk does not hold up the threads that record writes. A file that cannot be
// looked at is not ours.
bool IsOwnWrite(const std::string& native_path) {
  FileStamp now;
  if (!StampFile(native_path, &now)) return false;
  std::lock_guard<std::mutex> hold(OwnLock());
  const auto it = OwnWrites().find(native_path);
  return it != OwnWrites().end() && it->second == now;
}

namespace {

FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::int64_t>(st.st_size);
  // Seconds and nanoseconds join into one number: 2 s and 5 ns give 2,000,000,005. Two writes
  // within the same second can thus still differ.
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return s;
}

// A temporary file made by this open and no other: whatever another program
// put at its name (a link above all, which would take the write elsewhere)
// goes first, and a second one planted meanwhile fails the write.
int OpenAfresh(const std::string& temp, mode_t mode) {
  // O_EXCL makes the open fail if anything, even a dangling link, already has the name; O_CLOEXEC
  // keeps the descriptor out of programs started meanwhile.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(temp.c_str(), flags, mode);
  if (fd >= 0 || errno != EEXIST) return fd;
  if (unlink(temp.c_str()) != 0) {
    // Reports the name as taken instead of the reason the removal failed.
    errno = EEXIST;
    return -1;
  }
  return open(temp.c_str(), flags, mode);
}

// The temporary file beside path, opened for writing; -1 with errno set.
int OpenTemporary(const std::string& native_path, const std::string& temp) {
  if (const int fault = FaultFor(native_path)) {
    errno = fault;
    return -1;
  }
  int fd = OpenAfresh(temp, 0644);
  // Only a missing folder is worth a second attempt; any other error goes back to the caller with
  // errno as open left it.
  if (fd >= 0 || errno != ENOENT) return fd;
  const std::string folder = FolderOf(native_path);
  if (folder.empty() || !IsInOwnFolders(folder)) {
    errno = ENOENT;
    return -1;
  }
  // The folder's own reason (a read-only disk) is the write's.
  if (!CreateDirectories(FromUtf8(folder))) {
    errno = LastWriteError();
    return -1;
  }
  const std::wstring text = L"the folder " + FromUtf8(folder) + L" was gone; it was made again\n";
  OutputDebugStringW(text.c_str());
  return OpenAfresh(temp, 0644);
}

// Whether a folder is the user's own: theirs, and nobody else may write in it.
bool IsUsersOwnFolder(const std::string& folder) {
  struct stat st {};
  // Mode 0755 passes and 0775 does not, since the group could then put files or links into the
  // folder.
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Where a write of path goes: path itself, or the target of the symbolic
// link path is when that target is a file (or nothing yet) in a folder of
// the user's own. A link elsewhere is replaced by the file, as any file is.
std::string WriteTarget(const std::string& native_path) {
  struct stat link {};
  // lstat looks at the link itself where stat would follow it. Anything that is not a link,
  // including a path where nothing stands yet, is written under its own name.
  if (lstat(native_path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return native_path;
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(native_path, ec);
  if (ec) return native_path;
  struct stat st {};
  const bool there = stat(target.c_str(), &st) == 0;
  // An existing target must be a regular file owned by this user, and its folder must pass as
  // well; if either fails, the rename later replaces the link and leaves the target alone.
  if ((there && (!S_ISREG(st.st_mode) || st.st_uid != geteuid())) || !IsUsersOwnFolder(target.parent_path().string())) {
    OutputDebugStringW(
        (L"the link " + FromUtf8(native_path) + L" leads out of the user's own folders; the file takes its place\n")
            .c_str());
    return native_path;
  }
  return target.string();
}

// Writes, syncs and closes the temporary file, notes the save as our own, then renames. The first
// error is kept and skips the steps that follow, except the close and the removal of the temporary
// file. written is filled only on success.
bool WriteTemporaryAndRename(const std::string& native_path, const std::string& data, FileStamp* written) {
  const std::string target = WriteTarget(native_path);
  // The file lies in the target's folder so that the rename stays on one file system and replaces
  // the target in one step. The pid keeps processes apart and lets the cleanup tell whether the
  // writer still runs.
  const std::string temp = target + ".tmp-" + std::to_string(getpid());
  SlowDown(native_path);
  const int fd = OpenTemporary(native_path, temp);
  if (fd < 0) return Fail(errno);
  int error = 0;
  size_t done = 0;
  while (done < data.size()) {
    // write may take fewer bytes than asked, so the loop goes on from done; an interrupted call is
    // simply repeated.
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing sets no errno, so a full disk is reported in its place and the
      // loop cannot spin.
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error == 0) SlowDown(native_path);
  // The data must be on the disk before the rename; otherwise a crash could leave the final name
  // on an empty or partial file.
  if (error == 0 && fsync(fd) != 0) error = errno;
  // The file as it will stand once renamed: a rename keeps inode, size and time.
  struct stat st {};
  if (error == 0 && fstat(fd, &st) != 0) error = errno;
  // The descriptor is closed whatever happened before, and an error from close counts only if
  // there was no earlier one to report.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0) {
    testing::BeforeRenameHook hook = g_before_rename.load();
    // A test hook that returns false makes the save fail just before the rename, with its errno
    // or, if that is 0, with EIO.
    if (hook && !hook(temp)) error = errno != 0 ? errno : EIO;
  }
  if (error == 0) SlowDown(native_path);
  const FileStamp stamp = StampOf(st);
  // Known as ours before it is in place: a watch that sees the rename at once
  // must not take it for another program's.
  FileStamp before;
  // The previous stamp is kept so that a failed rename can put the record back: the old file is
  // then still in place and still counts as ours.
  bool had = false;
  if (error == 0) {
    std::lock_guard<std::mutex> hold(OwnLock());
    const auto it = OwnWrites().find(native_path);
    had = it != OwnWrites().end();
    if (had) before = it->second;
    // The stamp is filed under the path the caller asked for, the rename under the path where the
    // file lands. The two differ when a link is followed, since the change then shows at the
    // target.
    OwnWrites()[native_path] = stamp;
    UnseenRenames().insert(target);
  }
  if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    std::lock_guard<std::mutex> hold(OwnLock());
    if (had) OwnWrites()[native_path] = before;
    else OwnWrites().erase(native_path);
    UnseenRenames().erase(target);
  }
  if (error != 0) {
    unlink(temp.c_str());
    return Fail(error);
  }
  if (written) *written = stamp;
  return true;
}

}  // namespace

namespace {
std::atomic<testing::StampHook> g_stamp_hook{nullptr};
}  // namespace

void testing::SetStampHook(StampHook hook) { g_stamp_hook.store(hook); }

// False means that the file could not be looked at, and *stamp is then left as it was. The test
// hook runs before the look, so a test can change the file at that moment.
bool StampFile(const std::string& native_path, FileStamp* stamp) {
  if (testing::StampHook hook = g_stamp_hook.load()) hook(native_path);
  struct stat st {};
  if (stat(native_path.c_str(), &st) != 0) return false;
  *stamp = StampOf(st);
  return true;
}

// The observer is told of both outcomes, on the calling thread and after the file is in place or
// the attempt is over.
bool WriteFileAtomic(const std::string& native_path, const std::string& data, FileStamp* written) {
  const bool ok = WriteTemporaryAndRename(native_path, data, written);
  if (ok) t_last_write_error = 0;
  TellWriteObserver(native_path, ok ? 0 : t_last_write_error);
  // The observer may have changed errno, so the write's own error is put back for the caller.
  if (!ok) errno = t_last_write_error;
  return ok;
}

namespace {

// The kinds of file the program saves in its own folders.
bool IsSavedName(const std::string& name) {
  if (name.empty() || name[0] == '.' || name.find(".tmp-") != std::string::npos) return false;
  for (const char* kind : {".Json", ".json", ".ini", ".config", ".mac", ".Shoot", ".light"}) {
    const std::string end = kind;
    if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) return true;
  }
  return false;
}

// The folder with every link and ".." resolved; a part that does not exist
// yet (a folder a save makes again) is taken as written, without ".." or ".".
bool ResolveFolder(const std::string& folder, std::string* resolved) {
  std::string there = folder;
  std::string rest;
  for (;;) {
    char buf[PATH_MAX];
    if (realpath(there.empty() ? "/" : there.c_str(), buf)) {
      *resolved = std::string(buf) + rest;
      if (resolved->size() > 1 && resolved->back() == '/') resolved->pop_back();
      return true;
    }
    // Only a missing part lets the climb go on. Any other error, such as a folder that may not be
    // entered, refuses the path, as does running out of parts.
    if (errno != ENOENT || there.empty()) return false;
    const size_t slash = there.rfind('/');
    const std::string part = there.substr(slash + 1);
    if (part.empty() || part == "." || part == "..") return false;
    rest.insert(0, part);
    rest.insert(0, 1, '/');
    there = there.substr(0, slash);
  }
}

}  // namespace

// Tells whether the path is a place where the program itself saves. The folder is compared in
// resolved form, so links and ".." cannot make a path seem to lie inside. The name must be of a
// saved kind, and what stands there now must be able to take a save.
bool IsOwnSave(const std::string& native_path, std::string* own) {
  if (native_path.empty() || native_path[0] != '/') return false;
  const size_t slash = native_path.rfind('/');
  const std::string name = native_path.substr(slash + 1);
  std::string folder;
  if (!IsSavedName(name) || !ResolveFolder(native_path.substr(0, slash), &folder)) return false;
  for (const std::wstring& wide : {LocalAppDataFolder(), ConfigFolder()}) {
    const std::string root = NativePath(wide) + "/ZELMORA";
    std::string real;
    if (!ResolveFolder(root, &real) || !Below(folder, real)) continue;
    std::string path = root;
    // The answer is spelled from the configured root, not the resolved one. If the root resolves
    // to /data/Z and the folder to /data/Z/p, the part "/p" is added to the root, followed by the
    // name.
    path.append(folder, real.size()).append("/").append(name);
    // What stands there now: nothing, a file, or a link, which a save
    // replaces or follows to a file of the user's own, one of the kinds the
    // program saves (a profile kept with the user's other settings); a
    // folder or a device never takes a save.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
      const std::string target = S_ISLNK(st.st_mode) ? WriteTarget(path) : path;
      // Where a save would follow the link, the file it reaches must have a saved kind of name
      // too. A link that WriteTarget() does not follow gives the path itself and needs no such
      // test.
      if (target != path && !IsSavedName(target.substr(target.rfind('/') + 1))) return false;
    }
    if (own) *own = path;
    return true;
  }
  return false;
}

// A simpler save than WriteFileAtomic(): file and folder are private to the user, a link at the
// path is replaced and not followed, and neither the own-write records nor the write observer hear
// of it.
bool WriteStateFile(const std::string& native_path, const std::string& data, bool sync) {
  if (const int fault = FaultFor(native_path)) return Fail(fault);
  const std::string folder = FolderOf(native_path);
  std::error_code ec;
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    // The parents get the default mode and only the last folder is made with 0700. EEXIST is
    // accepted because another process may make the folder between the check and the mkdir.
    fs::create_directories(FolderOf(folder), ec);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Fail(errno);
  }
  const std::string temp = native_path + ".tmp-" + std::to_string(getpid());
  SlowDown(native_path);
  const int fd = OpenAfresh(temp, 0600);
  if (fd < 0) return Fail(errno);
  int error = 0;
  size_t done = 0;
  // One write for the whole: a slow disk takes each call as long as the next.
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Without sync the rename still swaps whole files for running readers, but after a crash of the
  // system the new content may be missing.
  if (error == 0 && sync && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), native_path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temp.c_str());
    return Fail(error);
  }
  return true;
}

namespace {

FileRead Classify(const struct stat& st, std::size_t max_bytes) {
  if (!S_ISREG(st.st_mode) || st.st_size < 0) return FileRead::kNotRegular;
  // The limit is inclusive: a file of exactly max_bytes is accepted. The negative sizes are gone
  // by now, so the cast to unsigned keeps the value.
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return FileRead::kTooLarge;
  return FileRead::kOk;
}

// ENOTDIR means that a part of the path is a file, so nothing can exist below it; that counts as
// missing, not as a failure.
FileRead MissingOrFailed(int e) { return e == ENOENT || e == ENOTDIR ? FileRead::kMissing : FileRead::kFailed; }

}  // namespace

// Judges by type and size without opening the file. Content still waiting in the writer is
// measured in place of what is on the disk.
FileRead InspectRegularFile(const std::string& native_path, std::size_t max_bytes) {
  std::string waiting;
  switch (WaitingFor(native_path, &waiting)) {
    case Waiting::kContent:
      return waiting.size() > max_bytes ? FileRead::kTooLarge : FileRead::kOk;
    case Waiting::kRemoved:
      return FileRead::kMissing;
    case Waiting::kNothing:
      break;
  }
  struct stat st {};
  if (stat(native_path.c_str(), &st) != 0) return MissingOrFailed(errno);
  return Classify(st, max_bytes);
}

// Gives either the whole file with kOk or an empty out with the reason. Waiting content is served
// from memory first; otherwise the file is checked, opened, checked again and read. error receives
// a code as ErrnoToWin() maps it, and stays 0 for a wrong type or a file that is too large.
FileRead ReadRegularFile(const std::string& native_path, std::size_t max_bytes, std::string& out, int* error) {
  out.clear();
  if (error) *error = 0;
  switch (WaitingFor(native_path, &out)) {
    case Waiting::kContent:
      if (out.size() <= max_bytes) return FileRead::kOk;
      out.clear();
      return FileRead::kTooLarge;
    case Waiting::kRemoved:
      return FileRead::kMissing;
    case Waiting::kNothing:
      break;
  }
  // Looked at before the open: opening a pipe waits for a writer, and opening
  // some devices does things of its own.
  const FileRead before = InspectRegularFile(native_path, max_bytes);
  if (before != FileRead::kOk) {
    if (error && before != FileRead::kNotRegular && before != FileRead::kTooLarge) {
      *error = static_cast<int>(ErrnoToWin(errno));
    }
    return before;
  }
  // O_NONBLOCK: should the file have been swapped for a pipe meanwhile, the
  // open still returns at once, and the check below refuses it.
  int fd = open(native_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    if (error) *error = static_cast<int>(ErrnoToWin(e));
    return MissingOrFailed(e);
  }
  struct stat st {};
  // This looks at the open descriptor, so the type and size belong to the very file that is read,
  // even if the name has come to mean another one since the first check.
  FileRead result = fstat(fd, &st) == 0 ? Classify(st, max_bytes) : FileRead::kFailed;
  if (result == FileRead::kOk) {
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = read(fd, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // The end of the file before st_size bytes means that it shrank during the read; the count
      // below then turns the result into a failure, so no partial content is handed out.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done != out.size()) result = FileRead::kFailed;
  }
  close(fd);
  if (result != FileRead::kOk) out.clear();
  return result;
}

// SIZE_MAX lifts the size limit, and every outcome other than a complete read becomes false.
bool ReadWholeFile(const std::string& native_path, std::string& out, int* error) {
  return ReadRegularFile(native_path, SIZE_MAX, out, error) == FileRead::kOk;
}

// Renames the file to a free backup name beside it and gives that name in kept, which stays empty
// on failure. lstat is used so that a dangling link, too, counts as a file to move and as a name
// already taken.
bool MoveAside(const std::string& native_path, std::string* kept) {
  kept->clear();
  struct stat st {};
  if (lstat(native_path.c_str(), &st) != 0) return false;
  std::string target = native_path + ".bak";
  // Tries ".bak", then ".bak2" up to ".bak9". The loop ends with ".bak9" untested, so once all
  // nine exist the rename replaces that one.
  for (int n = 2; n <= 9 && lstat(target.c_str(), &st) == 0; ++n) target = native_path + ".bak" + std::to_string(n);
  if (const int fault = FaultFor(native_path)) return Fail(fault);
  {
    // The watch tells the kept file as ours, as it does our writes.
    std::lock_guard<std::mutex> hold(OwnLock());
    UnseenRenames().insert(target);
  }
  if (rename(native_path.c_str(), target.c_str()) != 0) {
    const int error = errno;
    {
      std::lock_guard<std::mutex> hold(OwnLock());
      UnseenRenames().erase(target);
    }
    OutputDebugStringW((L"could not set aside " + FromUtf8(native_path) + L"; it is left as it is\n").c_str());
    return Fail(error);
  }
  OutputDebugStringW(
      (L"the unreadable file " + FromUtf8(native_path) + L" was kept as " + FromUtf8(target) + L"\n").c_str());
  *kept = target;
  if (KeptObserver observer = g_kept_observer.load()) observer(native_path, target);
  return true;
}

// Hands the keeping to the writer. False comes back only if it has already run and kept nothing;
// while it is still pending the result is true, *kept is empty, and done brings the outcome later.
bool KeepAside(const std::wstring& path, std::wstring* kept, KeptCall done, bool blank_is_nothing) {
  // Filled when the keeping is done by the time the handing over returns
  // (writes that run inline): the caller then learns where it went.
  struct Outcome {
    std::mutex lock;
    bool ran = false;
    std::string kept;
  };
  // Shared ownership, because the callback may run after this function has returned and still
  // needs somewhere to store its result.
  auto outcome = std::make_shared<Outcome>();
  KeepFileLater(
      NativePath(path),
      [outcome, done = std::move(done)](const std::string& target) {
        {
          std::lock_guard<std::mutex> hold(outcome->lock);
          outcome->ran = true;
          outcome->kept = target;
        }
        // Called after the lock is released, so a slow callback does not keep the caller waiting
        // at the lock below.
        if (done) done(target);
      },
      blank_is_nothing);
  std::lock_guard<std::mutex> hold(outcome->lock);
  if (kept) *kept = FromUtf8(outcome->kept);
  return !outcome->ran || !outcome->kept.empty();
}

void SetKeptObserver(KeptObserver observer) { g_kept_observer.store(observer); }

namespace {

// The pid of a name WriteFileAtomic gives its temporary file, or 0.
pid_t TemporaryOwner(const std::string& name) {
  const size_t at = name.rfind(".tmp-");
  if (at == std::string::npos || at == 0) return 0;
  const std::string digits = name.substr(at + 5);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<pid_t>(std::stol(digits));
}

// Signal 0 sends nothing and only tests whether the process exists; EPERM means that it does, but
// belongs to another user.
bool Runs(pid_t pid) { return pid == getpid() || kill(pid, 0) == 0 || errno == EPERM; }

// Returns how many files were removed. depth is the number of levels below folder to enter, so 0
// stays in the folder itself. A folder that cannot be opened adds nothing and does not stop the
// rest.
int RemoveStaleIn(const std::string& folder, int depth) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    // With lstat a link to a folder is not taken for a folder, so the descent cannot leave the
    // tree or run in circles.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth > 0) removed += RemoveStaleIn(path, depth - 1);
      continue;
    }
    const pid_t owner = S_ISREG(st.st_mode) ? TemporaryOwner(name) : 0;
    // A file goes only if its name carries a pid and no such process runs. A writer still at work
    // thus keeps its temporary file, and so does a file whose pid is in use again.
    if (owner > 0 && !Runs(owner) && unlink(path.c_str()) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

}  // namespace

// Lists the names without their extension, sorted because readdir promises no order. An empty
// folder text means the current folder, and links to regular files are included.
std::vector<std::string> FileTitlesIn(const std::wstring& folder, const std::string& extension) {
  std::vector<std::string> titles;
  const std::string native = NativePath(folder);
  DIR* dir = opendir(native.empty() ? "." : native.c_str());
  if (!dir) return titles;
  const std::string prefix = native.empty() || native.back() == '/' ? native : native + "/";
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    // The name must be longer than the extension, so a file called just ".json" does not yield an
    // empty title.
    if (name.size() <= extension.size() || !name.ends_with(extension)) continue;
    struct stat st {};
    const std::string path = prefix + name;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      titles.push_back(name.substr(0, name.size() - extension.size()));
  }
  closedir(dir);
  std::sort(titles.begin(), titles.end());
  return titles;
}

std::vector<std::string> StaleTemporariesOf(const std::string& native_path) {
  std::vector<std::string> stale;
  const std::string folder = FolderOf(native_path);
  // For "/a/b.json" the folder is "/a" and the prefix "b.json.tmp-", so temporaries of other files
  // in the same folder are passed over.
  const std::string prefix = native_path.substr(folder.size() + 1) + ".tmp-";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return stale;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string path = folder;
    path.append("/").append(name);
    struct stat st {};
    const pid_t owner = TemporaryOwner(name);
    // The same test as in RemoveStaleIn(), but the paths are only reported; removing them is up to
    // the caller.
    if (owner > 0 && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !Runs(owner)) stale.push_back(path);
  }
  closedir(dir);
  std::sort(stale.begin(), stale.end());
  return stale;
}

int RemoveStaleTemporaries(const std::wstring& folder, int depth) {
  // The slash is taken off first because RemoveStaleIn() joins folder and name with one of its
  // own.
  const int removed = RemoveStaleIn(NativePath(StripTrailingSlash(folder)), depth);
  if (removed > 0) {
    const std::wstring text =
        std::to_wstring(removed) + L" temporary file(s) of ended writes removed from " + folder + L"\n";
    OutputDebugStringW(text.c_str());
  }
  return removed;
}

namespace testing {
void SetBeforeRenameHook(BeforeRenameHook hook) { g_before_rename.store(hook); }
// The prefix and the error change under one lock, so a write cannot see the new prefix with the
// old error. An error of 0 or an empty prefix ends the fault.
void SetWriteFault(const std::string& prefix, int error) {
  std::lock_guard<std::mutex> hold(FaultLock());
  FaultPrefix() = prefix;
  g_fault_error = error;
}
void SetWriteDelay(const std::string& prefix, int delay_ms) {
  std::lock_guard<std::mutex> hold(FaultLock());
  DelayPrefix() = prefix;
  g_delay_ms = delay_ms;
}
}  // namespace testing

}  // namespace platform

// Both supported ids lead to the same data folder and any other id fails. The outcome of creating
// the folder does not affect the result, which is FALSE only for an unknown id, a null buffer or a
// path that does not fit MAX_PATH.
BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
  std::wstring folder;
  if (csidl == CSIDL_LOCAL_APPDATA || csidl == CSIDL_APPDATA) {
    folder = platform::LocalAppDataFolder();
  } else {
    return FALSE;
  }
  if (create) platform::CreateDirectories(folder);
  return platform::CopyOut(folder, path, MAX_PATH);
}

DWORD GetTempPathW(DWORD length, LPWSTR buffer) {
  std::wstring t = platform::TempFolder();
  if (t.empty() || t.back() != L'/') t += L'/';
  // The two results count differently: with "/tmp/" a successful call returns 5, the length
  // without the null, while a null or too small buffer returns 6, the size it would need.
  if (!buffer || t.size() + 1 > length) return static_cast<DWORD>(t.size() + 1);
  std::wmemcpy(buffer, t.c_str(), t.size() + 1);
  return static_cast<DWORD>(t.size());
}

DWORD GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size) {
  std::string exe = platform::ExecutablePath();
  std::wstring name = platform::FromUtf8(exe.substr(exe.rfind('/') == std::string::npos ? 0 : exe.rfind('/') + 1));
  std::wstring full = platform::ExecutableFolder() + L"/" + name;
  if (!buffer || size == 0) return 0;
  // A path that is too long is cut and still ended with a null: for "/a/bc" and a size of 4, three
  // characters are copied and 3 is returned.
  size_t n = std::min<size_t>(full.size(), size - 1);
  std::wmemcpy(buffer, full.c_str(), n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

// Makes a single level, so the parent must exist, and an existing folder is an error, unlike in
// CreateDirectories().
BOOL CreateDirectoryW(LPCWSTR path, void*) {
  if (!path) return FALSE;
  const std::string native = platform::NativePath(path);
  if (const int fault = platform::FaultFor(native)) {
    SetLastError(platform::ErrnoToWin(fault));
    return FALSE;
  }
  if (mkdir(native.c_str(), 0755) != 0) {
    SetLastError(platform::ErrnoToWin(errno));
    return FALSE;
  }
  return TRUE;
}

// TRUE for a file with waiting work says that its removal was handed to the writer, not that the
// file is already gone from the disk.
BOOL DeleteFileW(LPCWSTR path) {
  // A file the writer has yet to write goes after that write, not before it.
  if (path && platform::WaitingFor(platform::NativePath(path)) != platform::Waiting::kNothing) {
    platform::RemoveFileLater(platform::NativePath(path));
    return TRUE;
  }
  if (!path || unlink(platform::NativePath(path).c_str()) != 0) {
    // errno says nothing about a null path, since no system call was made, so that case gets its
    // own code.
    SetLastError(path ? platform::ErrnoToWin(errno) : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  // rmdir takes only empty folders; one that still has entries stays and the call fails.
  if (!path || rmdir(platform::NativePath(path).c_str()) != 0) {
    SetLastError(path ? platform::ErrnoToWin(errno) : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) {
  if (!from || !to) return FALSE;
  std::error_code ec;
  // With none, an existing destination makes copy_file report an error instead of replacing the
  // file.
  auto opt = fail_if_exists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
  bool ok = fs::copy_file(platform::NativePath(from), platform::NativePath(to), opt, ec);
  // copy_file can also return false without an error code; access denied then stands in, so that
  // the failure does not carry a code for success.
  if (!ok) SetLastError(ec ? platform::ErrnoToWin(ec.value()) : ERROR_ACCESS_DENIED);
  return ok ? TRUE : FALSE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
  if (!from || !to) return FALSE;
  std::string dst = platform::NativePath(to);
  struct stat st {};
  // rename would silently replace an existing file, so the destination is checked first and the
  // move refused.
  if (stat(dst.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (rename(platform::NativePath(from).c_str(), dst.c_str()) != 0) {
    SetLastError(platform::ErrnoToWin(errno));
    return FALSE;
  }
  return TRUE;
}

// Reports just two kinds, folder or normal; links are followed, so a link to a folder counts as a
// folder and a dangling one as missing.
DWORD GetFileAttributesW(LPCWSTR path) {
  struct stat st {};
  if (!path || stat(platform::NativePath(path).c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL PathFileExistsW(LPCWSTR path) { return path && platform::FileExists(path) ? TRUE : FALSE; }

// The mode is reduced to what fopen knows: "rt, ccs=UTF-8" becomes "r", as the "t" is skipped and
// the comma ends the scan, while "wb" stays as it is.
FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
  if (!path || !mode) return nullptr;
  std::string m;
  for (const wchar_t* p = mode; *p; ++p) {
    // Text and binary are the same here; "t" and "ccs=" flags are dropped.
    if (*p == L',') break;
    if (*p != L't') m += static_cast<char>(*p);
  }
  FILE* f = std::fopen(platform::NativePath(path).c_str(), m.c_str());
  if (!f) SetLastError(platform::ErrnoToWin(errno));
  return f;
}
