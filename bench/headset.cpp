// The headset page's cost: share of one core and context switches per
// second over all threads with zelmora-devsim's headset alone, its page
// shown (the only page), then with the window hidden; and the LED reports
// the headset received per second in each.
//
//   bench_headset [--seconds S] [--bin DIR]
//
// --bin takes the program, zelmora-devsim and the fake audio chip from DIR
// (another build) instead of from beside the benchmark.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cmdline.h"
#include "bench/harness.h"

namespace {

// LED reports (ff 22 / ff 44) the headset has logged so far.
long LedReports(const std::string& log) {
  std::ifstream in(log);
  long n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("headset out ff 22 ") != std::string::npos || line.find("headset out ff 44 ") != std::string::npos)
      ++n;
  return n;
}

void Measure(const char* name, pid_t pid, const std::string& log, double seconds) {
  const bench::Usage a = bench::Sample(pid);
  const long reports0 = LedReports(log);
  const double t0 = bench::NowMs();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const bench::Usage b = bench::Sample(pid);
  const long reports1 = LedReports(log);
  const double s = (bench::NowMs() - t0) / 1000;
  std::printf("%s_core_percent %.3f\n", name, (b.run_ns - a.run_ns) / (s * 1e9) * 100);
  std::printf("%s_switches_per_s %.1f\n", name, (b.switches - a.switches) / s);
  std::printf("%s_led_reports_per_s %.1f\n", name, (reports1 - reports0) / s);
  std::printf("%s_threads %d\n", name, b.threads);
  std::fflush(stdout);
}

void Settle() { std::this_thread::sleep_for(std::chrono::seconds(3)); }

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  std::string bin = bench::BinDir();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--bin" && i + 1 < argc) {
      bin = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::fputs("usage: bench_headset [--seconds S] [--bin DIR]\n", stdout);
      return 0;
    } else {
      return platform::cmdline::Refuse("bench_headset", arg, {"--seconds", "--bin"});
    }
  }
  bench::Scratch scratch;
  bench::Display display;
  if (!display.ok()) {
    std::fprintf(stderr, "bench_headset: Xvfb did not start\n");
    return 1;
  }
  const std::string log = scratch.file("devsim.log");
  bench::Devsim devsim(scratch, {"headset"}, {"--log", log}, bin);
  if (!devsim.ok()) {
    std::fprintf(stderr, "bench_headset: zelmora-devsim did not start\n");
    return 1;
  }
  // Without a tray the close button would end the program.
  bench::Tray tray(scratch);
  if (!tray.ok()) {
    std::fprintf(stderr, "bench_headset: no session bus with a tray (dbus-daemon)\n");
    return 1;
  }
  std::vector<std::string> env = scratch.Env();
  env.push_back(tray.Env());
  env.push_back("ZELMORA_HID_SOCKET=" + devsim.socket());
  env.push_back("ZELMORA_AUDIO_LIBRARY=" + bin + "/libzelmora-fakeaudio.so");
  env.push_back("ZELMORA_FAKE_AUDIO_LOG=" + scratch.file("audio.log"));
  const pid_t pid = bench::Spawn({bin + "/zelmora"}, env, scratch.file("program.out"), &display);
  unsigned long window = bench::WaitMapped(display, pid, 60000);
  int width = 0, height = 0;
  if (!window || !bench::WindowSize(display, window, &width, &height)) {
    std::fprintf(stderr, "bench_headset: no window within 60 s\n");
    bench::Stop(pid);
    return 1;
  }
  Settle();
  Measure("headset_page", pid, log, seconds);

  // The close button hides the window; the headset's lights go on.
  const double scale = width / 1000.0;
  bench::Xdo(display, {"mousemove", "--window", std::to_string(window), std::to_string(int(width - 26 * scale)),
                       std::to_string(int(24 * scale)), "click", "1"});
  const double end = bench::NowMs() + 30000;
  while (bench::LargestWindow(display, pid) && bench::NowMs() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (bench::LargestWindow(display, pid)) std::fprintf(stderr, "bench_headset: the window did not hide\n");
  Settle();
  Measure("hidden", pid, log, seconds);
  bench::Stop(pid);
  return 0;
}
