// A slow disk for the program under a benchmark or by hand: preloaded
// (LD_PRELOAD), it makes every write(), fsync() and rename() on a file at
// or below $ZEL_SLOW_DISK_DIR take $ZEL_SLOW_DISK_MS milliseconds longer, as a
// network home or a busy disk would.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* Folder() {
  static const char* folder = std::getenv("ZEL_SLOW_DISK_DIR");
  return folder && *folder ? folder : nullptr;
}

void Pause() {
  static const int ms = [] {
    const char* v = std::getenv("ZEL_SLOW_DISK_MS");
    return v ? std::atoi(v) : 100;
  }();
  if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
}

bool Below(const char* path) {
  const char* folder = Folder();
  return folder && path && std::strncmp(path, folder, std::strlen(folder)) == 0;
}

// Only regular files: the X connection and the devices are sockets and pass.
bool SlowFd(int fd) {
  struct stat st {};
  if (!Folder() || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = 0;
  return Below(path);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (SlowFd(fd)) Pause();
  return next(fd, data, size);
}

int fsync(int fd) {
  static auto next = Next<int (*)(int)>("fsync");
  if (SlowFd(fd)) Pause();
  return next(fd);
}

int rename(const char* from, const char* to) noexcept {
  static auto next = Next<int (*)(const char*, const char*)>("rename");
  if (Below(to)) Pause();
  return next(from, to);
}

}  // extern "C"
