// zelmora-devsim: serves simulated ZELMORA devices over a Unix socket and
// takes commands, one per line, on standard input until it ends; --help
// prints them (sim::SimServer::CommandHelp) and README.md tells the rest.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/cmdline.h"
#include "sim/SimServer.h"

namespace {

// Asked for (why null): to standard output with status 0; else the complaint
// to standard error with 2.
int Usage(const char* why) {
  // Callers return this result from main, so it is the exit status.
  if (why) return platform::cmdline::Wrong("zelmora-devsim", why);
  std::fprintf(stdout,
               "usage: zelmora-devsim [--socket PATH] [--log FILE] [--frame-us N] DEVICE...\n"
               "DEVICE: keyboard keyboard-receiver mouse mouse-receiver mousepad headset\n"
               "commands, one per line on standard input, each answered \"ok ...\" or \"error ...\":\n%s",
               sim::SimServer::CommandHelp());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string socket_path = sim::DefaultSocketPath();
  std::string log_path;
  long frame_us = 1000;
  std::vector<sim::Kind> kinds;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Checked for all three options at once, so the branches below can take the next argument
    // without a test of their own.
    if ((arg == "--socket" || arg == "--log" || arg == "--frame-us") && i + 1 >= argc)
      return Usage((arg + " needs a value").c_str());
    if (arg == "--socket") {
      socket_path = argv[++i];
    } else if (arg == "--log") {
      log_path = argv[++i];
    } else if (arg == "--frame-us") {
      char* end = nullptr;
      frame_us = std::strtol(argv[++i], &end, 10);
      // The whole argument must be a number: "12x" stops at the x and is refused, as is "-5".
      if (!end || *end || frame_us < 0) return Usage("--frame-us takes a number of microseconds");
    } else if (arg == "--help" || arg == "-h") {
      return Usage(nullptr);
    } else {
      sim::Kind kind;
      // A leading dash marks a mistyped option, which gets its own complaint instead of being
      // looked up as a device.
      if (arg.rfind('-', 0) == 0) return platform::cmdline::Unknown("zelmora-devsim", arg);
      if (!sim::ParseKind(arg, &kind)) return Usage(("unknown device '" + arg + "'").c_str());
      kinds.push_back(kind);
    }
  }
  if (kinds.empty()) return Usage("no device given");

  std::FILE* log = nullptr;
  if (!log_path.empty()) {
    // Appends, so the log of an earlier run is kept.
    log = std::fopen(log_path.c_str(), "a");
    if (!log) {
      std::perror(("zelmora-devsim: " + log_path).c_str());
      return 1;
    }
  }

  sim::SimServer server;
  server.SetFrameMicros(frame_us);
  server.SetLog(log);
  std::vector<std::string> labels;
  // The labels come back in the order of the arguments; two mice are "mouse" and "mouse-2".
  for (sim::Kind kind : kinds) labels.push_back(server.AddDevice(kind));
  std::string error;
  if (!server.Start(socket_path, &error)) {
    std::fprintf(stderr, "zelmora-devsim: %s\n", error.c_str());
    return 1;
  }
  std::string names;
  for (const std::string& l : labels) names += " " + l;
  std::printf("ready %s%s\n", socket_path.c_str(), names.c_str());
  // Output to a pipe is buffered, so without the flush a program waiting for the ready line would
  // not see it. The same holds for each answer below.
  std::fflush(stdout);

  std::string line;
  // The end of standard input is what ends the service.
  while (std::getline(std::cin, line)) {
    // Skipped lines get no answer, so a caller must not wait for one.
    if (line.empty() || line[0] == '#') continue;
    if (server.Command(line, &error)) std::printf("ok %s\n", line.c_str());
    else std::printf("error %s\n", error.c_str());
    std::fflush(stdout);
  }
  // The order matters: the server stops and lets go of the log before the file is closed, so
  // nothing writes to a closed file.
  server.Stop();
  server.SetLog(nullptr);
  if (log) std::fclose(log);
  return 0;
}
