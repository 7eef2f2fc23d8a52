// Writes the udev rule for the ids of a device_ids.json; fails the build on an
// entry the program would not read.
//   zel_udev_rule DEVICE_IDS_JSON RULES_FILE
#include <cstdio>
#include <string>

#include "packaging/UdevRule.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: zel_udev_rule DEVICE_IDS_JSON RULES_FILE\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string rule;
  std::wstring error;
  if (!UdevRuleForFile(platform::FromUtf8(argv[1]), &rule, &error)) {
    std::fprintf(stderr, "zel_udev_rule: %s", platform::ToUtf8(error).c_str());
    return 1;
  }
  if (!platform::WriteFileAtomic(argv[2], rule)) {
    std::fprintf(stderr, "zel_udev_rule: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
