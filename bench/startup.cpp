// Start-up: time from exec to the first mapped window, and the memory the
// process holds a few seconds later (VmRSS, Pss, RssAnon), with four
// simulated devices; the median of several starts.
//
//   bench_startup [--runs N] [--settle S] [-- PROGRAM ARGS...]
//
// Without a program it starts zelmora against zelmora-devsim. With one it
// measures that program the same way (its windows are found by process id).
#include <chrono>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/cmdline.h"
#include "bench/harness.h"

int main(int argc, char** argv) {
  int runs = 10;
  double settle_s = 5;
  std::vector<std::string> program;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (arg == "--settle" && i + 1 < argc) {
      settle_s = std::atof(argv[++i]);
    } else if (arg == "--") {
      program.assign(argv + i + 1, argv + argc);
      break;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs("usage: bench_startup [--runs N] [--settle S] [-- PROGRAM ARGS...]\n", stdout);
      return 0;
    } else {
      return platform::cmdline::Refuse("bench_startup", arg, {"--runs", "--settle"});
    }
  }
  bench::Scratch scratch;
  std::vector<std::string> env = scratch.Env();
  std::unique_ptr<bench::Devsim> devsim;
  if (program.empty()) {
    devsim =
        std::make_unique<bench::Devsim>(scratch, std::vector<std::string>{"keyboard", "mouse", "mousepad", "headset"});
    if (!devsim->ok()) {
      std::fprintf(stderr, "bench_startup: zelmora-devsim did not start\n");
      return 1;
    }
    program = {bench::BinDir() + "/zelmora"};
    env.push_back("ZELMORA_HID_SOCKET=" + devsim->socket());
  }

  std::vector<double> first, rss, pss, anon;
  // One start more than counted: the first one lays out the data folders
  // and warms the file cache.
  for (int run = 0; run <= runs; ++run) {
    // A new X server each time: the first client of a server pays for what
    // GTK learns about it (and leaves there for later clients).
    bench::Display display;
    if (!display.ok()) {
      std::fprintf(stderr, "bench_startup: Xvfb did not start\n");
      return 1;
    }
    bench::Watch(display);
    const double t0 = bench::NowMs();
    const pid_t pid = bench::Spawn(program, env, scratch.file("program.out"), &display);
    const unsigned long window = bench::WaitMapped(display, pid, 60000);
    const double t1 = bench::NowMs();
    if (!window) {
      std::fprintf(stderr, "bench_startup: no window within 60 s (see %s)\n", scratch.file("program.out").c_str());
      bench::Stop(pid);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(settle_s));
    const bench::Memory m = bench::ReadMemory(pid);
    bench::Stop(pid);
    if (run == 0) continue;
    first.push_back(t1 - t0);
    rss.push_back(m.rss_kib / 1024.0);
    pss.push_back(m.pss_kib / 1024.0);
    anon.push_back(m.anon_kib / 1024.0);
  }
  std::printf("first_window_ms %.1f\n", bench::Median(first));
  std::printf("vmrss_mib %.1f\n", bench::Median(rss));
  std::printf("pss_mib %.1f\n", bench::Median(pss));
  std::printf("rss_anon_mib %.1f\n", bench::Median(anon));
  return 0;
}
