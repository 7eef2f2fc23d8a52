// Writes the udev rule for the ids of a device_ids.json; fails the build on an
// entry the program would not read.
//   zel_udev_rule DEVICE_IDS_JSON RULES_FILE
#include <cstdio>
#include <string>

#include "packaging/UdevRule.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zel_udev_rule DEVICE_IDS_JSON RULES_FILE\n");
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
