// zelmora-fakeupdater: stands in for a firmware updater in tests and when
// trying updates by hand. It reports to the program's main window over the
// desktop bus, as an updater does, with the registered message
// "{4695579F-999A-41d4-9FAF-EFFCE93EBF15}":
//
//   zelmora-fakeupdater [--pause MS] REPORT...
//
// REPORT is CODE or CODE:VALUE (1 finished, 2 and 3 failed, 4:PERCENT
// progress). Exit status 0 when every report was delivered.
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/cmdline.h"
#include "platform/msg/bus.h"
#include "platform/msg/window.h"
#include "platform/sync/sync.h"

namespace {

constexpr const char* kUsage =
    "usage: zelmora-fakeupdater [--pause MS] REPORT...\n"
    "REPORT: CODE or CODE:VALUE (1 finished, 2 and 3 failed, 4:PERCENT progress)\n";

}  // namespace

int main(int argc, char** argv) {
  DWORD pause = 100;
  int first = 1;
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--pause") {
    return platform::cmdline::Wrong("zelmora-fakeupdater", "--pause needs a value");
  }
  if (argc > 2 && std::string(argv[1]) == "--pause") {
    pause = static_cast<DWORD>(std::atoi(argv[2]));
    first = 3;
  }
  for (int i = first; i < argc; ++i) {
    const std::string r = argv[i];
    if (r.empty() || r[0] < '0' || r[0] > '9') {
      if (r.rfind('-', 0) == 0) return platform::cmdline::Unknown("zelmora-fakeupdater", r);
      return platform::cmdline::Wrong("zelmora-fakeupdater", "not a report: '" + r + "'");
    }
  }
  platform::bus::Start();
  const UINT report = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}");
  const HWND main = FindWindowW(L"MainWnd", nullptr);
  if (!main) {
    std::cerr << "zelmora-fakeupdater: no main window on the bus\n";
    return 1;
  }
  int status = 0;
  for (int i = first; i < argc; ++i) {
    const std::string r = argv[i];
    const size_t colon = r.find(':');
    const WPARAM code = static_cast<WPARAM>(std::atoi(r.substr(0, colon).c_str()));
    const LPARAM value = colon == std::string::npos ? 0 : std::atoi(r.substr(colon + 1).c_str());
    if (!PostMessageW(main, report, code, value)) status = 1;
    Sleep(pause);
  }
  platform::bus::Stop();
  return status;
}
