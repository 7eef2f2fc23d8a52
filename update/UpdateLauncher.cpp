#include "update/UpdateLauncher.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/sync/sync.h"
#include "platform/text.h"

extern char** environ;

namespace {

std::atomic<int> g_updaterState{-1};
std::atomic<pid_t> g_updaterGroup{0};

constexpr int kPollMs = 50;

// A child nobody waits for any more is reaped in the background, so it
// never lingers as a zombie.
void ReapLater(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
}

bool Spawn(const char* path, char* const argv[], bool search, bool ownGroup, pid_t* pid) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (ownGroup) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  const int r = search ? posix_spawnp(pid, path, nullptr, &attr, argv, environ)
                       : posix_spawn(pid, path, nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  return r == 0;
}

enum class ChildWait { kEnded, kStopped, kTimedOut };

// Waits for the child, the stop event or the limit (none when 0); the
// child's wait status lands in *status once it ended (unchanged when the
// child cannot be waited for).
ChildWait WaitForChild(pid_t pid, HANDLE stop, DWORD limitMs, int* status) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const int stopFd = stop ? platform::EventPollFd(stop) : -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  ChildWait result = ChildWait::kEnded;
  while (true) {
    int got = 0;
    const pid_t done = ::waitpid(pid, &got, WNOHANG);
    if (done == pid) {
      *status = got;
      break;
    }
    if (done < 0 && errno != EINTR) break;
    if (stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) {
      result = ChildWait::kStopped;
      break;
    }
    if (limitMs > 0 && std::chrono::steady_clock::now() >= deadline) {
      result = ChildWait::kTimedOut;
      break;
    }
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    ::poll(fds, 2, kPollMs);
  }
  if (pidfd >= 0) ::close(pidfd);
  return result;
}

}  // namespace

bool CProcessLauncher::Start(const std::wstring& file) {
  const std::string path = platform::ToUtf8(file);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  m_pid.store(0);
  if (!Spawn(path.c_str(), argv, false, true, &pid)) return false;
  SetRunningUpdaterGroup(pid);
  m_pid.store(pid);
  return true;
}

UpdaterRun CProcessLauncher::Wait(HANDLE stop) {
  const pid_t pid = m_pid.exchange(0);
  if (pid <= 0) return UpdaterRun::kNotStarted;
  int status = 0;
  if (WaitForChild(pid, stop, 0, &status) == ChildWait::kEnded) return UpdaterRun::kEnded;
  // Cutting a firmware update short could leave the device unusable: the
  // updater finishes on its own and is reaped when it does.
  ReapLater(pid);
  return UpdaterRun::kStopped;
}

bool CProcessLauncher::OpenPackage(const std::wstring& file) {
  const std::string path = platform::ToUtf8(file);
  char opener[] = "xdg-open";
  char* argv[] = {opener, const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  m_openerPid.store(0);
  if (!Spawn(opener, argv, true, false, &pid)) return false;
  m_openerPid.store(pid);
  return true;
}

PackageOpen CProcessLauncher::WaitOpened(HANDLE stop) {
  const pid_t pid = m_openerPid.exchange(0);
  if (pid <= 0) return PackageOpen::kFailed;
  int status = -1;  // no normal end, unless the wait says otherwise
  switch (WaitForChild(pid, stop, m_nOpenerLimitMs, &status)) {
    case ChildWait::kEnded:
      break;
    case ChildWait::kStopped:
      ReapLater(pid);
      return PackageOpen::kStopped;
    case ChildWait::kTimedOut:
      // Where the opener runs the handler itself it lasts as long as the
      // handler: it is left to finish, and reaped when it does.
      ReapLater(pid);
      return PackageOpen::kNoAnswer;
  }
  if (!WIFEXITED(status)) return PackageOpen::kFailed;
  // The opener's own statuses: 0 done, 3 no tool on this desktop opens the file.
  switch (WEXITSTATUS(status)) {
    case 0:
      return PackageOpen::kOpened;
    case 3:
      return PackageOpen::kNoHandler;
    default:
      return PackageOpen::kFailed;
  }
}

int GetFirmwareUpdaterState() { return g_updaterState.load(); }
void SetFirmwareUpdaterState(int state) { g_updaterState.store(state); }

void SetRunningUpdaterGroup(pid_t group) { g_updaterGroup.store(group); }

bool AcceptFirmwareUpdaterReport(pid_t sender) {
  const pid_t group = g_updaterGroup.load();
  if (g_updaterState.load() == 0 || group <= 0 || sender <= 0) return false;
  return sender == group || ::getpgid(sender) == group;
}
