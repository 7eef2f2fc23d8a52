// zelmora-udev-rule: writes the udev rule that hands the hidraw nodes of the
// devices the administrator's /etc/zelmora/device_ids.json names to the user
// at the local seat, and has udev apply it to the devices attached now. The
// package's own rule covers the shipped ids. The build makes that rule with
// it from one id file (--ids).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DeviceTables.h"
#include "packaging/UdevRule.h"
#include "platform/cmdline.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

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

void Say(const std::string& text) { std::printf("%s: %s\n", kProgram, text.c_str()); }
void Complain(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

// Removes a rule file the tool wrote; true when there was one.
bool RemoveOwnRule(const std::string& path) {
  if (!IsRuleOfTheTool(path)) return false;
  std::error_code ec;
  if (!std::filesystem::remove(path, ec)) {
    Complain("cannot remove " + path);
    return false;
  }
  Say("removed " + path);
  return true;
}

// The rules are read by udev only from the system's folder; elsewhere (an
// image being built, a test) it is not asked. done: what was done to the rule.
int ApplyNow(const std::string& folder, const std::string& done) {
  if (folder != kSystemRules) return 0;
  // Fixed commands: nothing of the input reaches a shell.
  if (std::system("udevadm control --reload-rules") != 0 ||
      std::system("udevadm trigger --subsystem-match=hidraw --action=change") != 0) {
    Complain(done + ", but udev did not take it now; it applies once the devices are plugged in again");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
  const bool made = ids.empty() ? AdminUdevRule(AdminDeviceIdConfigPath(), &rule, &problems)
                                : UdevRuleForFile(platform::FromUtf8(ids), &rule, &problems);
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
    std::fputs(rule.c_str(), stdout);
    return 0;
  }
  if (!output.empty()) {
    if (!platform::WriteFileAtomic(output, rule)) {
      Complain("cannot write " + output);
      return 1;
    }
    return 0;
  }
  // Another rules folder stands in for the system's in the tests, as
  // ZELMORA_SYSCONF_DIR does for /etc/zelmora; udev is then not asked.
  const char* dir = std::getenv("ZELMORA_UDEV_RULES_DIR");
  const std::string folder = dir && *dir ? dir : kSystemRules;
  const std::string target = folder + "/" + kAdminRuleName;
  // An earlier version's full copy hid the package's rule: it goes.
  bool changed = RemoveOwnRule(folder + "/" + kEarlierRuleName);
  if (rule.empty()) {
    changed = RemoveOwnRule(target) || changed;
    return changed ? ApplyNow(folder, "the rule is removed") : 0;
  }
  if (!platform::WriteFileAtomic(target, rule)) {
    Complain("cannot write " + target);
    return 1;
  }
  Say("wrote " + target);
  return ApplyNow(folder, "the rule is in place");
}
