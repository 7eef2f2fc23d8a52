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
#include "platform/shell/folders.h"
#include "platform/text.h"

extern char** environ;

namespace {

constexpr char kProgram[] = "zelmora-udev-rule";
constexpr char kSystemRules[] = "/etc/udev/rules.d";

constexpr char kUsage[] =
    "usage: zelmora-udev-rule [--print | --output FILE] [--ids FILE]\n"
    "Writes the udev rule that gives the user at the local seat the hidraw\n"
    "nodes of the devices /etc/zelmora/device_ids.json names, to\n"
    "/etc/udev/rules.d/70-zelmora-local.rules, and has udev apply it to the\n"
    "devices attached now. The package's own rule covers the shipped ids and\n"
    "follows them through upgrades; this one holds only the ids of the entries\n"
    "of /etc/zelmora/device_ids.json. Without that file it removes the rule.\n"
    "  --print        print the rule instead of writing it\n"
    "  --output FILE  write it to FILE; udev is not asked to apply it\n"
    "  --ids FILE     the rule for every id of FILE, which must have every entry\n"
    "                 (the package's rule is made so)\n"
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

// Into a device node or a pipe the user named (/dev/stdout, a process's
// pipe): written into, never replaced by a file.
bool WriteInto(const std::string& path, const std::string& rule) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Complain("cannot open " + path + Why(errno));
    return false;
  }
  errno = 0;
  bool ok = WriteAll(fd, rule);
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) Complain("cannot write the rule into " + path + Why(error) + "; the rule is not whole there");
  return ok;
}

// Writes the rule; says why when it cannot. Only a regular file (or none) is
// replaced by a new one; whatever else stands at the path stays what it is.
bool WriteRule(const std::string& path, const std::string& rule) {
  const std::string folder = FolderOf(path);
  if (!folder.empty() && !IsFolder(folder)) {
    Complain("cannot write " + path + ": there is no folder " + folder +
             (folder == kSystemRules ? " (udev is not installed?)" : ""));
    return false;
  }
  std::string target = path;
  struct stat link {};
  struct stat st {};
  if (::lstat(path.c_str(), &link) == 0) {
    if (::stat(path.c_str(), &st) != 0) {
      Complain("cannot write " + path + ": it is a link to nothing" + Why(errno) + "; it stays");
      return false;
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return WriteInto(path, rule);
    if (!S_ISREG(st.st_mode)) {
      const char* what = S_ISDIR(st.st_mode) ? "a folder" : S_ISSOCK(st.st_mode) ? "a socket" : "not a regular file";
      Complain("cannot write " + path + ": it is " + what + "; it stays");
      return false;
    }
    // A link to a rule file: the file is replaced, the link stays.
    std::error_code ec;
    if (S_ISLNK(link.st_mode)) target = std::filesystem::canonical(path, ec).string();
    if (ec) {
      Complain("cannot write " + path + ": " + ec.message());
      return false;
    }
  } else if (errno != ENOENT) {
    Complain("cannot write " + path + Why(errno));
    return false;
  }
  errno = 0;
  if (platform::WriteFileAtomic(target, rule)) return true;
  Complain("cannot write " + path + Why(errno));
  return false;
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
  bool print = false;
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
    } else if ((arg == "--output" || arg == "--ids") && i + 1 < argc) {
      (arg == "--output" ? output : ids) = argv[++i];
    } else {
      return platform::cmdline::Refuse(kProgram, arg, {"--output", "--ids"});
    }
  }
  if (print && !output.empty()) return platform::cmdline::Wrong(kProgram, "give one of --print and --output");

  const std::string admin = platform::ToUtf8(AdminDeviceIdConfigPath());
  std::string rule;
  std::vector<std::wstring> problems;
  const bool made =
      ids.empty() ? AdminUdevRule(AdminDeviceIdConfigPath(), &rule, &problems)
                  : UdevRuleForFile(platform::FromUtf8(ids), &rule, &problems,
                                    print || !output.empty() ? std::string(kBuildOrigin)
                                                             : std::string(kRuleMarker + 2) + "from " + ids + ".");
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
    if (print || !output.empty()) return 0;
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
  if (!output.empty()) return WriteRule(output, rule) ? 0 : 1;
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
  if (!WriteRule(target, rule)) return 1;
  Say("wrote " + target);
  const int applied = ApplyNow(folder, "it applies once the devices are plugged in again");
  if (failed) {
    Complain(folder + "/" + kEarlierRuleName + " still hides the package's rule: run zelmora-udev-rule again as root");
    return 1;
  }
  return applied;
}
