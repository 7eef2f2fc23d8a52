#include <cstdio>
#include <cstring>

#include "shell/Startup.h"

namespace {

constexpr char kUsage[] =
    "usage: zelmora [--help]\n"
    "Settings of ZELMORA gaming mice, keyboards, mouse pads and headsets.\n"
    "Started again while it runs, it brings its window to the front.\n"
    "  -h, --help   print this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    if (help) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "zelmora: unknown option %s\n%s", argv[1], kUsage);
    return 2;
  }
  return wWinMain(nullptr, nullptr, nullptr, 0);
}
