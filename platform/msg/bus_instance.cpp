#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/msg/bus.h"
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

}  // namespace

HANDLE CreateMutexW(void* security, BOOL initial_owner, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string dir = platform::bus::Directory();
  if (dir.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::string path = dir + "/" + LockFileName(name) + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  ::fchmod(fd, 0600);
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  SetLastError(r == 0 ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  if (r != 0) {
    // The other process owns it; this handle only says that it exists.
    ::close(fd);
    fd = -1;
  }
  return new NamedMutex(fd);
}
