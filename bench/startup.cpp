// Start-up: for 0, 1 and 4 simulated devices, the time from exec to the map
// of the first window and to its first frame on the display (the first
// read-back that is not black), and the memory the process holds a few
// seconds later (VmRSS, Pss, RssAnon) with four devices; medians of several
// starts.
//
//   bench_startup [--runs N] [--settle S] [--devices 0,1,4] [--cpu N] [-- PROGRAM ARGS...]
//
// --cpu N runs each start on core N alone; the X server, zelmora-devsim and
// the benchmark keep the cores the benchmark was given, so a one-core figure
// does not include the server's work (taskset -c 6 bench_startup --cpu 7).
//
// Without a program it starts zelmora against zelmora-devsim. With one it
// measures that program the same way, once (its windows are found by process
// id).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/harness.h"
#include "platform/cmdline.h"

namespace {

struct Figures {
  std::vector<double> map, frame, map_to_frame, black_reads, rss, pss, anon;
};

// One start more than counted: the first one lays out the data folders and
// warms the file cache. False when a start failed (said on stderr).
bool Measure(const std::vector<std::string>& program, const std::vector<std::string>& env, bench::Scratch& scratch,
             int runs, double settle_s, bool memory, int cpu, Figures* out) {
  for (int run = 0; run <= runs; ++run) {
    // A new X server each time: the first client of a server pays for what
    // GTK learns about it (and leaves there for later clients). A desktop's
    // usual screen, where the window takes its large size.
    bench::Display display("1920x1080x24");
    if (!display.ok()) {
      std::fprintf(stderr, "bench_startup: Xvfb did not start\n");
      return false;
    }
    bench::Watch(display);
    const double t0 = bench::NowMs();
    const pid_t pid = bench::Spawn(program, env, scratch.file("program.out"), &display, -1, cpu);
    const unsigned long window = bench::WaitMapped(display, pid, 60000);
    const double mapped = bench::NowMs();
    if (!window) {
      std::fprintf(stderr, "bench_startup: no window within 60 s (see %s)\n", scratch.file("program.out").c_str());
      bench::Stop(pid);
      return false;
    }
    int black = 0;
    const double drawn = bench::WaitDrawn(display, window, 30000, &black);
    if (drawn < 0) {
      std::fprintf(stderr, "bench_startup: the window stayed black for 30 s\n");
      bench::Stop(pid);
      return false;
    }
    bench::Memory m;
    if (memory) {
      std::this_thread::sleep_for(std::chrono::duration<double>(settle_s));
      m = bench::ReadMemory(pid);
    }
    bench::Stop(pid);
    std::fprintf(stderr, "run %d: map %.1f ms, first frame %.1f ms, %d black read-backs\n", run, mapped - t0,
                 drawn - t0, black);
    if (run == 0) continue;
    out->map.push_back(mapped - t0);
    out->frame.push_back(drawn - t0);
    out->map_to_frame.push_back(drawn - mapped);
    out->black_reads.push_back(black);
    out->rss.push_back(m.rss_kib / 1024.0);
    out->pss.push_back(m.pss_kib / 1024.0);
    out->anon.push_back(m.anon_kib / 1024.0);
  }
  return true;
}

void Report(const std::string& suffix, const Figures& f) {
  std::printf("map_ms%s %.1f\n", suffix.c_str(), bench::Median(f.map));
  std::printf("first_frame_ms%s %.1f\n", suffix.c_str(), bench::Median(f.frame));
  std::printf("map_to_frame_ms%s %.1f\n", suffix.c_str(), bench::Median(f.map_to_frame));
  std::printf("black_reads%s %.0f\n", suffix.c_str(), bench::Median(f.black_reads));
}

void ReportMemory(const Figures& f) {
  std::printf("vmrss_mib %.1f\n", bench::Median(f.rss));
  std::printf("pss_mib %.1f\n", bench::Median(f.pss));
  std::printf("rss_anon_mib %.1f\n", bench::Median(f.anon));
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10;
  double settle_s = 5;
  int cpu = -1;
  std::vector<int> counts = {0, 1, 4};
  std::vector<std::string> program;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (arg == "--settle" && i + 1 < argc) {
      settle_s = std::atof(argv[++i]);
    } else if (arg == "--cpu" && i + 1 < argc) {
      cpu = std::atoi(argv[++i]);
    } else if (arg == "--devices" && i + 1 < argc) {
      counts.clear();
      std::istringstream list(argv[++i]);
      for (std::string n; std::getline(list, n, ',');) {
        const int count = std::atoi(n.c_str());
        if (count < 0 || count > 4) {
          std::fprintf(stderr, "bench_startup: --devices takes counts from 0 to 4\n");
          return 2;
        }
        counts.push_back(count);
      }
    } else if (arg == "--") {
      program.assign(argv + i + 1, argv + argc);
      break;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs("usage: bench_startup [--runs N] [--settle S] [--devices 0,1,4] [--cpu N] [-- PROGRAM ARGS...]\n",
                 stdout);
      return 0;
    } else {
      return platform::cmdline::Refuse("bench_startup", arg, {"--runs", "--settle", "--devices", "--cpu"});
    }
  }
  bench::Scratch scratch;
  if (!program.empty()) {
    Figures f;
    if (!Measure(program, scratch.Env(), scratch, runs, settle_s, true, cpu, &f)) return 1;
    Report("", f);
    ReportMemory(f);
    return 0;
  }
  const std::vector<std::string> kinds = {"keyboard", "mouse", "mousepad", "headset"};
  for (const int count : counts) {
    // Each count with its own devices and data, as a first start with them.
    bench::Scratch own;
    std::vector<std::string> env = own.Env();
    std::unique_ptr<bench::Devsim> devsim;
    if (count > 0) {
      devsim = std::make_unique<bench::Devsim>(own, std::vector<std::string>(kinds.begin(), kinds.begin() + count));
      if (!devsim->ok()) {
        std::fprintf(stderr, "bench_startup: zelmora-devsim did not start\n");
        return 1;
      }
      env.push_back("ZELMORA_HID_SOCKET=" + devsim->socket());
    } else {
      // No devices at all: the scan finds an empty socket folder, not the machine's.
      env.push_back("ZELMORA_HID_SOCKET=" + own.file("run/none.sock"));
    }
    const bool memory = count == 4;
    Figures f;
    if (!Measure({bench::BinDir() + "/zelmora"}, env, own, runs, settle_s, memory, cpu, &f)) return 1;
    Report("_" + std::to_string(count) + "dev", f);
    if (memory) ReportMemory(f);
  }
  return 0;
}
