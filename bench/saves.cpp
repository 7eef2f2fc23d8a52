// A burst of saves on a slow disk: the mouse's page, its data folder on a
// disk where every write, sync and rename takes --ms milliseconds (a
// preloaded slow disk), and --clicks clicks on a DPI slider as fast as
// xdotool makes them. The slowest answer to the X pings sent from the first
// click until the profile file stops changing, and the time until it does
// (every save landed).
//
//   bench_saves [--ms N] [--clicks N] [--bin DIR]
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/harness.h"
#include "platform/cmdline.h"

namespace {

namespace fs = std::filesystem;

// The first DPI stage's slider of the mouse page at 96 DPI (scaled by width / 1000).
constexpr int kSliderLeft = 430, kSliderRight = 520, kSliderY = 257;
// The folder stops changing for this long: every save has landed.
constexpr double kQuietMs = 3000;

// What tells one state of the profile folder from another: its files' sizes,
// times and inodes, and the temporaries of writes under way.
std::string FolderState(const fs::path& folder) {
  std::string state;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    struct stat st {};
    if (stat(e.path().c_str(), &st) != 0) continue;
    state += e.path().filename().string() + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
             std::to_string(st.st_mtim.tv_nsec) + ";";
  }
  return state;
}

}  // namespace

int main(int argc, char** argv) {
  int ms = 100;
  int clicks = 30;
  std::string bin = bench::BinDir();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ms" && i + 1 < argc) {
      ms = std::clamp(std::atoi(argv[++i]), 0, 2000);
    } else if (arg == "--clicks" && i + 1 < argc) {
      clicks = std::clamp(std::atoi(argv[++i]), 1, 200);
    } else if (arg == "--bin" && i + 1 < argc) {
      bin = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::fputs("usage: bench_saves [--ms N] [--clicks N] [--bin DIR]\n", stdout);
      return 0;
    } else {
      return platform::cmdline::Refuse("bench_saves", arg, {"--ms", "--clicks", "--bin"});
    }
  }
  bench::Scratch scratch;
  bench::Display display;
  if (!display.ok()) {
    std::fprintf(stderr, "bench_saves: Xvfb did not start\n");
    return 1;
  }
  bench::Devsim devsim(scratch, {"mouse"}, {}, bin);
  if (!devsim.ok()) {
    std::fprintf(stderr, "bench_saves: zelmora-devsim did not start\n");
    return 1;
  }
  bench::Tray tray(scratch);
  std::vector<std::string> env = scratch.Env();
  if (tray.ok()) env.push_back(tray.Env());
  env.push_back("ZELMORA_HID_SOCKET=" + devsim.socket());
  env.push_back("LD_PRELOAD=" + bench::BinDir() + "/libzel_slow_disk.so");
  env.push_back("ZEL_SLOW_DISK_DIR=" + scratch.file("data"));
  env.push_back("ZEL_SLOW_DISK_MS=" + std::to_string(ms));
  const double started = bench::NowMs();
  const pid_t pid = bench::Spawn({bin + "/zelmora"}, env, scratch.file("program.out"), &display);
  const unsigned long window = bench::WaitMapped(display, pid, 60000);
  int width = 0, height = 0;
  if (!window || !bench::WindowSize(display, window, &width, &height)) {
    std::fprintf(stderr, "bench_saves: no window within 60 s\n");
    bench::Stop(pid);
    return 1;
  }
  const double mapped = bench::NowMs();
  bench::Pinger pinger(display.name(), window);
  const fs::path folder = fs::path(scratch.file("data")) / "ZELMORA" / "mouse";
  // The first start writes its default files: the window answers meanwhile.
  auto settle = [&](double from) {
    std::string last = FolderState(folder);
    double changed = bench::NowMs();
    while (bench::NowMs() - changed < kQuietMs && bench::NowMs() - from < 120000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::string now = FolderState(folder);
      if (now != last) {
        last = now;
        changed = bench::NowMs();
      }
    }
    return changed;
  };
  const double startLanded = settle(started);
  const double startPing = pinger.Slowest(mapped, bench::NowMs());

  const double scale = width / 1000.0;
  const std::string id = std::to_string(window);
  const double t0 = bench::NowMs();
  for (int i = 0; i < clicks; ++i) {
    const int x = i % 2 ? kSliderLeft + (i * 7) % 30 : kSliderRight - (i * 5) % 30;
    bench::Xdo(display, {"mousemove", "--window", id, std::to_string(static_cast<int>(x * scale)),
                         std::to_string(static_cast<int>(kSliderY * scale)), "click", "1"});
  }
  const double clicked = bench::NowMs();
  const double landed = settle(clicked);
  const double burstPing = pinger.Slowest(t0, landed);

  std::printf("saves_disk_ms %d\n", ms);
  std::printf("saves_clicks %d\n", clicks);
  std::printf("saves_first_start_slowest_ping_ms %.1f\n", startPing);
  std::printf("saves_first_start_landed_ms %.1f\n", startLanded - started);
  std::printf("saves_burst_clicks_ms %.1f\n", clicked - t0);
  std::printf("saves_burst_slowest_ping_ms %.1f\n", burstPing);
  std::printf("saves_burst_landed_ms %.1f\n", landed - t0);
  std::fflush(stdout);
  bench::Stop(pid);
  return 0;
}
