// zelmora-udev-rule: writes the udev rule that hands the hidraw nodes of the
// devices the administrator's /etc/zelmora/device_ids.json names to the user
// at the local seat, and has udev apply it to the devices attached now. The
// package's own rule covers the shipped ids. The build makes that rule with
// it from one id file (--ids).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DeviceTables.h"
#include "packaging/UdevRule.h"
#include "platform/cmdline.h"
#include "platform/text.h"

extern char** environ;

namespace {

constexpr char kProgram[] = "zelmora-udev-rule";
constexpr char kSystemRules[] = "/etc/udev/rules.d";

constexpr char kUsage[] =
    "usage: zelmora-udev-rule [--print | --output FILE] [--ids FILE] [--replace]\n"
    "Writes the udev rule that gives the user at the local seat the hidraw\n"
    "nodes of the devices /etc/zelmora/device_ids.json names, to\n"
    "/etc/udev/rules.d/70-zelmora-local.rules, and has udev apply it to the\n"
    "devices attached now. The package's own rule covers the shipped ids and\n"
    "follows them through upgrades; this one holds only the ids of the entries\n"
    "of /etc/zelmora/device_ids.json. Without that file it removes the rule.\n"
    "  --print        print the rule instead of writing it\n"
    "  --output FILE  write it to FILE; udev is not asked to apply it. A new\n"
    "                 file is made, a rule file it wrote replaced; a descriptor\n"
    "                 (/dev/stdout), a pipe or a terminal is written into;\n"
    "                 anything else is left alone\n"
    "  --ids FILE     the rule for every id of FILE, which must have every entry\n"
    "                 (the package's rule is made so)\n"
    "  --replace      replace a file at the rule's place that it did not write\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n";

// Every status and error line goes to standard error, so that --print
// leaves only the rule on standard output; one stream keeps their order.
void Say(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }
void Complain(const std::string& text) { Say(text); }

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// What became of a rule file the tool would remove.
enum class Removal { kNone, kRemoved, kNotOurs, kFailed };

// Removes a rule file the tool wrote; one that is not its own stays.
Removal RemoveOwnRule(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    if (!ec) return Removal::kNone;
    Complain("cannot look at " + path + ": " + ec.message() + "; not removed");
    return Removal::kFailed;
  }
  switch (RuleOwner(path)) {
    case RuleFile::kOthers:
      return Removal::kNotOurs;
    case RuleFile::kUnreadable:
      Complain("cannot read " + path + " to tell whether zelmora-udev-rule wrote it; not removed");
      return Removal::kFailed;
    case RuleFile::kOurs:
      break;
  }
  if (!std::filesystem::remove(path, ec)) {
    if (!ec) return Removal::kNone;  // gone meanwhile
    Complain("cannot remove " + path + ": " + ec.message() + "; it stays");
    return Removal::kFailed;
  }
  Say("removed " + path);
  return Removal::kRemoved;
}

std::string Why(int error) { return error ? std::string(": ") + std::strerror(error) : std::string(); }

// Writes all of it into what is open at fd; false with errno set.
bool WriteAll(int fd, const std::string& data) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// How long --output waits for a reader of a pipe that has none yet.
constexpr int kPipeWaitMs = 3000;

// Opens a pipe for writing, waiting a while for its reader; -1 with errno.
int OpenPipe(const std::string& path) {
  for (int waited = 0;; waited += 50) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO || waited >= kPipeWaitMs) return -1;
    ::usleep(50 * 1000);
  }
}

// Into what the user named that is no file to replace (a descriptor of
// ours such as /dev/stdout, a pipe, a terminal): written into where it
// stands (appended where it appends), never replaced.
bool WriteInto(const std::string& path, int fd, const std::string& rule) {
  errno = 0;
  const bool ok = WriteAll(fd, rule);
  if (!ok) Complain("cannot write the rule into " + path + Why(errno) + "; the rule is not whole there");
  return ok;
}

bool OpenAndWriteInto(const std::string& path, bool pipe, const std::string& rule) {
  const int fd = pipe ? OpenPipe(path) : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (pipe && errno == ENXIO) {
      Complain("cannot write " + path + ": nobody read the pipe in " + std::to_string(kPipeWaitMs / 1000) +
               " s; nothing was written");
    } else {
      Complain("cannot open " + path + Why(errno));
    }
    return false;
  }
  bool ok = WriteInto(path, fd, rule);
  if (::close(fd) != 0 && ok) {
    Complain("cannot write the rule into " + path + Why(errno) + "; the rule is not whole there");
    ok = false;
  }
  return ok;
}

bool AllDigits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// The descriptor of this process a resolved path names (/proc/PID/fd/N or
// /proc/PID/task/TID/fd/N, where /dev/stdout and /dev/fd/N lead); -1: none.
int DescriptorOf(const std::string& path) {
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
  if (path.rfind(own, 0) != 0) return -1;
  std::string rest = path.substr(own.size());
  if (rest.rfind("task/", 0) == 0) {
    const std::size_t slash = rest.find('/', 5);
    if (slash == std::string::npos || !AllDigits(rest.substr(5, slash - 5))) return -1;
    rest = rest.substr(slash + 1);
  }
  if (rest.rfind("fd/", 0) != 0 || !AllDigits(rest.substr(3)) || rest.size() > 12) return -1;
  return std::stoi(rest.substr(3));
}

// Where a path leads once its links are followed.
struct Lead {
  std::string end;      // the path that is no link
  int descriptor = -1;  // or the descriptor of ours it names
  bool linked = false;  // reached through a link
};

// False, with why, when the links lead nowhere that can be named.
bool Follow(const std::string& path, Lead* lead, std::string* why) {
  namespace fs = std::filesystem;
  std::string at = path;
  for (int hops = 0; hops <= 40; ++hops) {
    const fs::path p(at);
    const fs::path parent = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::error_code ec;
    const fs::path folder = fs::canonical(parent, ec);
    if (ec) {
      *why = ec.value() == ELOOP ? "it is reached through a loop of links" : "there is no folder " + parent.string();
      return false;
    }
    lead->end = (folder / p.filename()).string();
    lead->descriptor = DescriptorOf(lead->end);
    struct stat st {};
    if (lead->descriptor >= 0 || ::lstat(lead->end.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string to(4096, '\0');
    const ssize_t n = ::readlink(lead->end.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) {
      *why = "its link cannot be read" + Why(errno);
      return false;
    }
    to.resize(static_cast<std::size_t>(n));
    at = to[0] == '/' ? to : (folder / to).string();
    lead->linked = true;
  }
  *why = "it is a loop of links";
  return false;
}

// Replaces the file at target (or makes it: old is null) through a
// temporary beside it that nobody can have put there first; a replaced
// file keeps its owner and mode.
bool Replace(const std::string& target, const std::string& rule, const struct stat* old) {
  const mode_t mode = old ? old->st_mode & 07777 : 0644;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = target + ".tmp-" + std::to_string(::getpid());
    if (attempt) temp += '-' + std::to_string(attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    Complain("cannot write " + target + Why(errno));
    return false;
  }
  errno = 0;
  std::string failed;
  if (!WriteAll(fd, rule) || ::fsync(fd) != 0) failed = "cannot write " + target + Why(errno);
  if (failed.empty() && old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
      ::fchown(fd, old->st_uid, old->st_gid) != 0)
    failed = "cannot keep the owner of " + target + Why(errno);
  if (failed.empty() && ::fchmod(fd, mode) != 0) failed = "cannot keep the mode of " + target + Why(errno);
  if (::close(fd) != 0 && failed.empty()) failed = "cannot write " + target + Why(errno);
  if (failed.empty() && ::rename(temp.c_str(), target.c_str()) != 0) failed = "cannot write " + target + Why(errno);
  if (!failed.empty()) {
    ::unlink(temp.c_str());
    Complain(failed + (old ? "; it stays as it was" : ""));
    return false;
  }
  const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

// Writes the rule; says why when it cannot. Only a regular file the tool
// wrote (or none; any with replaceOthers) is replaced by a new one; whatever
// else stands at the path stays what it is.
bool WriteRule(const std::string& path, const std::string& rule, bool replaceOthers) {
  const std::string folder = FolderOf(path);
  if (!folder.empty() && !IsFolder(folder)) {
    Complain("cannot write " + path + ": there is no folder " + folder +
             (folder == kSystemRules ? " (udev is not installed?)" : ""));
    return false;
  }
  Lead lead;
  std::string why;
  if (!Follow(path, &lead, &why)) {
    Complain("cannot write " + path + ": " + why + "; it stays");
    return false;
  }
  if (lead.descriptor >= 0) {
    if (::fcntl(lead.descriptor, F_GETFD) < 0) {
      Complain("cannot write " + path + ": descriptor " + std::to_string(lead.descriptor) + " is not open");
      return false;
    }
    return WriteInto(path, lead.descriptor, rule);
  }
  struct stat st {};
  if (::lstat(lead.end.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      Complain("cannot write " + path + Why(errno));
      return false;
    }
    if (lead.linked) {
      Complain("cannot write " + path + ": it is a link to nothing (" + lead.end + "); it stays");
      return false;
    }
    return Replace(lead.end, rule, nullptr);
  }
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return OpenAndWriteInto(lead.end, S_ISFIFO(st.st_mode), rule);
  if (!S_ISREG(st.st_mode)) {
    const char* what = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                                              : "not a regular file";
    Complain("cannot write " + path + ": it is " + what + "; it stays");
    return false;
  }
  if (!replaceOthers) {
    switch (RuleOwner(lead.end)) {
      case RuleFile::kOurs:
        break;
      case RuleFile::kOthers:
        Complain("cannot write " + path + ": " + (lead.linked ? lead.end + ", where it leads," : std::string("it")) +
                 " is not a rule zelmora-udev-rule wrote; it stays (--replace replaces it)");
        return false;
      case RuleFile::kUnreadable:
        Complain("cannot read " + lead.end + " to tell whether zelmora-udev-rule wrote it; it stays");
        return false;
    }
  }
  // Through a link to the tool's rule file: the file is replaced, the link stays.
  return Replace(lead.end, rule, &st);
}

// Runs udevadm with these arguments, without a shell; "" when it ran and
// succeeded, else why not.
std::string RunUdevadm(const std::string& udevadm, std::vector<std::string> args) {
  args.insert(args.begin(), udevadm);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, udevadm.c_str(), nullptr, nullptr, argv.data(), environ);
  if (spawned == ENOENT) return "there is no " + udevadm + " (udev is not installed?)";
  if (spawned != 0) return "cannot run " + udevadm + ": " + std::strerror(spawned);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "lost " + udevadm;
  }
  std::string command = udevadm;
  for (std::size_t i = 1; i + 1 < argv.size(); ++i) command += std::string(" ") + argv[i];
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "there is no " + udevadm + " (udev is not installed?)";
  return command + (WIFEXITED(status) ? " failed with status " + std::to_string(WEXITSTATUS(status)) : " was killed");
}

// The rules are read by udev only from the system's folder; elsewhere (an
// image being built, a test) it is not asked, unless ZELMORA_UDEVADM names
// the udevadm to ask. later: what holds until udev takes the change.
int ApplyNow(const std::string& folder, const char* later) {
  const char* named = std::getenv("ZELMORA_UDEVADM");
  if (folder != kSystemRules && !(named && *named)) return 0;
  const std::string udevadm = named && *named ? named : "udevadm";
  std::string why = RunUdevadm(udevadm, {"control", "--reload-rules"});
  if (why.empty()) why = RunUdevadm(udevadm, {"trigger", "--subsystem-match=hidraw", "--action=change"});
  if (why.empty()) return 0;
  Complain("udev did not take it now: " + why + "; " + later);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away is a failed write, said and ended with status 1.
  std::signal(SIGPIPE, SIG_IGN);
  bool print = false, replace = false, toFile = false;
  std::string output, ids;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("zelmora-udev-rule " ZEL_VERSION);
      return 0;
    }
    if (arg == "--print") {
      print = true;
    } else if (arg == "--replace") {
      replace = true;
    } else if ((arg == "--output" || arg == "--ids") && i + 1 < argc) {
      const std::string value = argv[++i];
      // An empty name would otherwise read as no --output: the system's rule.
      if (value.empty()) return platform::cmdline::Wrong(kProgram, arg + " needs a file name, not an empty one");
      (arg == "--output" ? output : ids) = value;
      toFile = toFile || arg == "--output";
    } else {
      return platform::cmdline::Refuse(kProgram, arg, {"--output", "--ids"});
    }
  }
  if (print && toFile) return platform::cmdline::Wrong(kProgram, "give one of --print and --output");

  const std::string admin = platform::ToUtf8(AdminDeviceIdConfigPath());
  std::string rule;
  std::vector<std::wstring> problems;
  const bool made = ids.empty() ? AdminUdevRule(AdminDeviceIdConfigPath(), &rule, &problems)
                                : UdevRuleForFile(platform::FromUtf8(ids), &rule, &problems, IdFileOrigin(ids));
  if (!made) {
    for (const std::wstring& p : problems) Complain(platform::ToUtf8(p));
    Complain(std::string(print ? "nothing printed" : "no rule written") + ": mend " + (ids.empty() ? admin : ids) +
             " and run zelmora-udev-rule again");
    return 1;
  }
  if (rule.empty()) {
    // No administrator's entries: the package's rule is all there is to apply.
    std::error_code ec;
    const bool present = std::filesystem::exists(admin, ec);
    Say((present ? "no device in " + admin : "there is no " + admin) + ": the package's rule covers the shipped ids");
    if (print || toFile) return 0;
  }
  if (print) {
    // A full disk or a closed pipe must not leave an empty rule file behind a status of 0.
    errno = 0;
    if (std::fputs(rule.c_str(), stdout) < 0 || std::fflush(stdout) != 0 || std::ferror(stdout)) {
      const int error = errno;
      Complain(std::string("cannot write the rule to standard output") +
               (error ? std::string(": ") + std::strerror(error) : std::string()) + "; the rule is not whole there");
      return 1;
    }
    return 0;
  }
  if (toFile) return WriteRule(output, rule, replace) ? 0 : 1;
  // Another rules folder stands in for the system's in the tests, as
  // ZELMORA_SYSCONF_DIR does for /etc/zelmora; udev is then not asked.
  const char* dir = std::getenv("ZELMORA_UDEV_RULES_DIR");
  const std::string folder = dir && *dir ? dir : kSystemRules;
  const std::string target = folder + "/" + kAdminRuleName;
  // An earlier version's full copy hid the package's rule: it goes.
  const Removal earlier = RemoveOwnRule(folder + "/" + kEarlierRuleName);
  bool changed = earlier == Removal::kRemoved;
  const bool failed = earlier == Removal::kFailed;
  if (rule.empty()) {
    const Removal own = RemoveOwnRule(target);
    if (own == Removal::kNotOurs) Say("nothing to do: " + target + " is not one zelmora-udev-rule wrote; it stays");
    if (own == Removal::kNone && !failed) Say("nothing to do: there is no " + target);
    changed = changed || own == Removal::kRemoved;
    const int applied = changed ? ApplyNow(folder, "the devices keep their access until they are plugged in again") : 0;
    if (own == Removal::kFailed || failed) {
      Complain("the devices keep their access: run zelmora-udev-rule again as root");
      return 1;
    }
    return applied;
  }
  if (!WriteRule(target, rule, replace)) return 1;
  Say("wrote " + target);
  const int applied = ApplyNow(folder, "it applies once the devices are plugged in again");
  if (failed) {
    Complain(folder + "/" + kEarlierRuleName + " still hides the package's rule: run zelmora-udev-rule again as root");
    return 1;
  }
  return applied;
}
