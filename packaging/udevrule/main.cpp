// zelmora-udev-rule: writes the udev rule that hands the devices' hidraw
// nodes to the user at the local seat, for the ids the program uses, and has
// udev apply it to the devices attached now. The build makes the package's
// rule with it from one id file (--ids).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/DeviceTables.h"
#include "packaging/UdevRule.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

namespace {

constexpr char kRules[] = "/etc/udev/rules.d/70-zelmora.rules";

constexpr char kUsage[] =
    "usage: zelmora-udev-rule [--print | --output FILE] [--ids FILE]\n"
    "Writes the udev rule that gives the user at the local seat the ZELMORA\n"
    "devices' hidraw nodes, for the ids zelmora uses (the shipped ones, with\n"
    "those of /etc/zelmora/device_ids.json in their place), to\n"
    "/etc/udev/rules.d/70-zelmora.rules, where it takes the place of the\n"
    "package's rule, and has udev apply it to the devices attached now.\n"
    "  --print        print the rule instead of writing it\n"
    "  --output FILE  write it to FILE; udev is not asked to apply it\n"
    "  --ids FILE     the ids of FILE alone, which must have every entry\n"
    "  -h, --help     print this help and exit\n";

int Usage(const char* complaint) {
  std::fprintf(stderr, "zelmora-udev-rule: %s\n%s", complaint, kUsage);
  return 2;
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
    if (arg == "--print") {
      print = true;
    } else if ((arg == "--output" || arg == "--ids") && i + 1 < argc) {
      (arg == "--output" ? output : ids) = argv[++i];
    } else {
      return Usage(("unknown or incomplete option " + arg).c_str());
    }
  }
  if (print && !output.empty()) return Usage("give one of --print and --output");

  std::string rule;
  std::wstring error;
  const bool made = ids.empty() ? UdevRuleForProgram(DeviceIdConfigPath(), AdminDeviceIdConfigPath(), &rule, &error)
                                : UdevRuleForFile(platform::FromUtf8(ids), &rule, &error);
  if (!made) {
    std::fprintf(stderr, "zelmora-udev-rule: %s", platform::ToUtf8(error).c_str());
    return 1;
  }
  if (print) {
    std::fputs(rule.c_str(), stdout);
    return 0;
  }
  const std::string target = output.empty() ? kRules : output;
  if (!platform::WriteFileAtomic(target, rule)) {
    std::fprintf(stderr, "zelmora-udev-rule: cannot write %s\n", target.c_str());
    return 1;
  }
  if (!output.empty()) return 0;
  std::printf("zelmora-udev-rule: wrote %s\n", kRules);
  // Fixed commands: nothing of the input reaches a shell.
  if (std::system("udevadm control --reload-rules") != 0 ||
      std::system("udevadm trigger --subsystem-match=hidraw --action=change") != 0) {
    std::fprintf(stderr,
                 "zelmora-udev-rule: udev did not take the rule now; it applies once the devices are plugged in "
                 "again\n");
    return 1;
  }
  return 0;
}
