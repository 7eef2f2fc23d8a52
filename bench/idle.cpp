// Idle cost: share of one core and context switches per second over all
// threads with four simulated devices: the keyboard's page showing the
// keyboard's wave (its first slot), the mouse's page showing the mouse's
// wave, then the keyboard's page with nothing animating (its effect set to
// Static) with the window shown, and with the window hidden.
//
//   bench_idle [--seconds S] [--devices LIST] [--threads] [--bin DIR] [-- PROGRAM ARGS...]
//
// Each figure comes for the whole process tree and for the UI thread alone
// (_ui_); with --threads also per thread name (_thread_NAME_, threads of one
// name added up). LIST: the simulated devices, comma-separated (default
// keyboard,mouse,mousepad,headset; the keyboard and the mouse are needed).
// With a program it measures that program's process tree with its window
// shown. --bin takes the program, zelmora-devsim and the fake audio chip from
// DIR (another build) instead of from beside the benchmark.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cmdline.h"
#include "bench/harness.h"

namespace {

bool g_threads = false;

void Measure(const char* name, pid_t pid, double seconds) {
  const bench::Usage a = bench::Sample(pid);
  const double t0 = bench::NowMs();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const bench::Usage b = bench::Sample(pid);
  const double s = (bench::NowMs() - t0) / 1000;
  std::printf("%s_core_percent %.3f\n", name, (b.run_ns - a.run_ns) / (s * 1e9) * 100);
  std::printf("%s_switches_per_s %.1f\n", name, (b.switches - a.switches) / s);
  std::printf("%s_threads %d\n", name, b.threads);
  std::printf("%s_ui_core_percent %.3f\n", name, (b.ui_run_ns - a.ui_run_ns) / (s * 1e9) * 100);
  std::printf("%s_ui_switches_per_s %.1f\n", name, (b.ui_switches - a.ui_switches) / s);
  if (g_threads) {
    for (const auto& [thread, after] : b.by_name) {
      auto before = a.by_name.find(thread);
      const bench::ThreadUsage zero;
      const bench::ThreadUsage& was = before == a.by_name.end() ? zero : before->second;
      std::printf("%s_thread_%s_core_percent %.3f\n", name, thread.c_str(),
                  (after.run_ns - was.run_ns) / (s * 1e9) * 100);
      std::printf("%s_thread_%s_switches_per_s %.1f\n", name, thread.c_str(), (after.switches - was.switches) / s);
    }
  }
  std::fflush(stdout);
}

void Settle() { std::this_thread::sleep_for(std::chrono::seconds(3)); }

}  // namespace

int main(int argc, char** argv) {
  double seconds = 30;
  std::vector<std::string> devices = {"keyboard", "mouse", "mousepad", "headset"};
  std::vector<std::string> program;
  std::string bin = bench::BinDir();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--devices" && i + 1 < argc) {
      devices.clear();
      std::istringstream list(argv[++i]);
      for (std::string d; std::getline(list, d, ',');) devices.push_back(d);
    } else if (arg == "--threads") {
      g_threads = true;
    } else if (arg == "--bin" && i + 1 < argc) {
      bin = argv[++i];
    } else if (arg == "--") {
      program.assign(argv + i + 1, argv + argc);
      break;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs("usage: bench_idle [--seconds S] [--devices LIST] [--threads] [--bin DIR] [-- PROGRAM ARGS...]\n",
                 stdout);
      return 0;
    } else {
      return platform::cmdline::Refuse("bench_idle", arg, {"--seconds", "--devices", "--bin"});
    }
  }
  bench::Scratch scratch;
  bench::Display display;
  if (!display.ok()) {
    std::fprintf(stderr, "bench_idle: Xvfb did not start\n");
    return 1;
  }
  // Without a tray the close button would end the program.
  bench::Tray tray(scratch);
  if (!tray.ok()) {
    std::fprintf(stderr, "bench_idle: no session bus with a tray (dbus-daemon)\n");
    return 1;
  }
  std::vector<std::string> env = scratch.Env();
  env.push_back(tray.Env());
  if (!program.empty()) {
    const pid_t pid = bench::Spawn(program, env, scratch.file("program.out"), &display);
    if (!bench::WaitMapped(display, pid, 60000)) {
      std::fprintf(stderr, "bench_idle: no window within 60 s\n");
      bench::Stop(pid);
      return 1;
    }
    Settle();
    Measure("shown", pid, seconds);
    bench::Stop(pid);
    return 0;
  }

  bench::Devsim devsim(scratch, devices, {}, bin);
  if (!devsim.ok()) {
    std::fprintf(stderr, "bench_idle: zelmora-devsim did not start\n");
    return 1;
  }
  env.push_back("ZELMORA_HID_SOCKET=" + devsim.socket());
  // The headset's chip is the fake one, never the machine's sound cards.
  env.push_back("ZELMORA_AUDIO_LIBRARY=" + bin + "/libzelmora-fakeaudio.so");
  env.push_back("ZELMORA_FAKE_AUDIO_LOG=" + scratch.file("audio.log"));
  const std::string zelmora = bin + "/zelmora";
  const pid_t pid = bench::Spawn({zelmora}, env, scratch.file("program.out"), &display);
  unsigned long window = bench::WaitMapped(display, pid, 60000);
  int width = 0, height = 0;
  if (!window || !bench::WindowSize(display, window, &width, &height)) {
    std::fprintf(stderr, "bench_idle: no window within 60 s\n");
    bench::Stop(pid);
    return 1;
  }
  const double scale = width / 1000.0;
  const std::string id = std::to_string(window);
  // The device list's tabs: the mouse's first, the keyboard's second.
  auto tab = [&](int x) {
    bench::Xdo(display, {"mousemove", "--window", id, std::to_string(int(x * scale)), std::to_string(int(85 * scale)),
                         "click", "1"});
  };
  tab(191);
  Settle();
  Measure("keyboard_page", pid, seconds);

  tab(103);
  Settle();
  Measure("mouse_page", pid, seconds);
  tab(191);

  // Static chosen in the lighting panel's effect list: nothing on the page
  // moves. (A slot switch made on the keyboard changes the slot alone, not
  // the lighting the page shows.)
  auto click = [&](int x, int y) {
    bench::Xdo(display, {"mousemove", "--window", id, std::to_string(int(x * scale)), std::to_string(int(y * scale)),
                         "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  };
  for (int tries = 0; tries < 3; ++tries) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    click(189, 477);  // the effect list
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    click(142, 326);  // its "Static"
    if (bench::Still(display, window, 1000)) break;
  }
  if (!bench::Still(display, window, 1000)) std::fprintf(stderr, "bench_idle: the keyboard's page is not still\n");
  Settle();
  Measure("shown", pid, seconds);

  // The close button hides the window; the program keeps watching devices.
  bench::Xdo(display, {"mousemove", "--window", id, std::to_string(int(width - 26 * scale)),
                       std::to_string(int(24 * scale)), "click", "1"});
  const double end = bench::NowMs() + 30000;
  while (bench::LargestWindow(display, pid) && bench::NowMs() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (bench::LargestWindow(display, pid)) std::fprintf(stderr, "bench_idle: the window did not hide\n");
  Settle();
  Measure("hidden", pid, seconds);
  bench::Stop(pid);
  return 0;
}
