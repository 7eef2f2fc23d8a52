#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/debug.h"
#include "platform/msg/bus.h"
#include "platform/shell/folders.h"
#include "platform/sync/sync.h"
#include "platform/text.h"

namespace {

// Holds the lock file open; closing the handle releases the lock.
class NamedMutex : public platform::KernelObject {
 public:
  explicit NamedMutex(int fd) : fd_(fd) {}
  ~NamedMutex() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool IsSignalled() const override { return false; }

 private:
  int fd_;
};

// Names become file names: only plain characters survive.
std::string LockFileName(LPCWSTR name) {
  std::string out;
  for (char c : platform::ToUtf8(name)) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
                 c == '_' || c == '{' || c == '}';
    out += plain ? c : '_';
  }
  return out.empty() ? std::string("_") : out;
}

enum class LockResult { kTaken, kHeld, kUnusable };

// Takes "<name>.lock" in dir. kUnusable (with the reason in *why) when the
// path is no lock file of ours: a folder, a link, another user's file.
LockResult TakeLock(const std::string& dir, const std::string& file, int* out_fd, std::string* why) {
  std::string path = dir + "/" + file;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *why = path + ": " + std::strerror(errno);
    return LockResult::kUnusable;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    *why = path + ": not a file of this user";
    return LockResult::kUnusable;
  }
  ::fchmod(fd, 0600);
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    if (errno == EWOULDBLOCK) return LockResult::kHeld;
    *why = path + ": " + std::strerror(errno);
    return LockResult::kUnusable;
  }
  *out_fd = fd;
  return LockResult::kTaken;
}

// The configuration folder's own place for locks, closed to others.
std::string SecondLockFolder() {
  std::string dir = platform::NativePath(platform::ConfigFolder() + L"/ZELMORA");
  platform::CreateDirectories(platform::FromUtf8(dir));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
  return dir;
}

void Say(const std::string& text) { OutputDebugStringW(platform::FromUtf8("instance lock: " + text + "\n").c_str()); }

}  // namespace

HANDLE CreateMutexW(void* security, BOOL initial_owner, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string file = LockFileName(name) + ".lock";
  // The bus folder first; when the lock cannot be made there (the folder or
  // the lock path is broken), the configuration folder, so that copies of the
  // program still agree on one lock.
  for (int place = 0; place < 2; ++place) {
    const std::string dir = place == 0 ? platform::bus::Directory() : SecondLockFolder();
    if (dir.empty()) continue;
    int fd = -1;
    std::string why;
    switch (TakeLock(dir, file, &fd, &why)) {
      case LockResult::kTaken:
        SetLastError(ERROR_SUCCESS);
        return new NamedMutex(fd);
      case LockResult::kHeld:
        // The other process owns it; this handle only says that it exists.
        SetLastError(ERROR_ALREADY_EXISTS);
        return new NamedMutex(-1);
      case LockResult::kUnusable:
        Say(why);
        break;
    }
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}
