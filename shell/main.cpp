/*
 * Answers the help and version options on standard output, and without arguments hands over to
 * wWinMain, whose result becomes the exit status.
 */
#include <cstdio>
#include <string>

#include "platform/cmdline.h"
#include "shell/Startup.h"

namespace {

constexpr char kUsage[] =
    "usage: zelmora [--help | --version]\n"
    "Settings of ZELMORA gaming mice, keyboards, mouse pads and headsets.\n"
    "Started again while it runs, it brings its window to the front.\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string arg = argv[1];
    if (arg != "--help" && arg != "-h" && arg != "--version") return platform::cmdline::Unknown("zelmora", arg);
    // Options do not combine: "--help --version" is refused, naming "--version", and prints no
    // help.
    if (argc > 2) return platform::cmdline::Unknown("zelmora", argv[2]);
    if (arg == "--version") {
      std::puts("zelmora " ZEL_VERSION);
    } else {
      std::fputs(kUsage, stdout);
    }
    return 0;
  }
  return wWinMain(nullptr, nullptr, nullptr, 0);
}
