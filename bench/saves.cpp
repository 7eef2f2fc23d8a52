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
// The folder stops changing for this long, and for longer than a save's
// write, sync and rename take on the slow disk: every save has landed.
constexpr double kQuietMs = 3000;

// What tells one state of the profile folder from another: its files' sizes,
// times and inodes, and the temporaries of writes under way.
std::string FolderState(const fs::path& folder, bool landed_only = false) {
  std::string state;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
    if (landed_only && e.path().filename().string().find(".tmp-") != std::string::npos) continue;
    struct stat st {};
    if (stat(e.path().c_str(), &st) != 0) continue;
    state += e.path().string() + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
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
  // The whole data folder: the writer lands files in order, and the mouse's
  // saves may wait behind files elsewhere in it.
  const fs::path folder = fs::path(scratch.file("data")) / "ZELMORA";
  // The first start writes its default files: the window answers meanwhile.
  // How often the folder changed while settling: a burst that changes
  // nothing saved nothing, and its pings say nothing about saves.
  int changes = 0;
  const double quiet = std::max(kQuietMs, 3.0 * ms + 1000);
  auto settle = [&](double from) {
    changes = 0;
    std::string last = FolderState(folder);
    double changed = bench::NowMs();
    while (bench::NowMs() - changed < quiet && bench::NowMs() - from < 120000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::string now = FolderState(folder);
      if (now != last) {
        ++changes;
        last = now;
        changed = bench::NowMs();
      }
    }
    return changed;
  };
  const double startLanded = settle(started);
  const double startPing = pinger.Slowest(mapped, bench::NowMs());

  const std::string before = FolderState(folder, true);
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
  const bool saved = FolderState(folder, true) != before;

  std::printf("saves_disk_ms %d\n", ms);
  std::printf("saves_clicks %d\n", clicks);
  std::printf("saves_first_start_slowest_ping_ms %.1f\n", startPing);
  std::printf("saves_first_start_landed_ms %.1f\n", startLanded - started);
  std::printf("saves_burst_clicks_ms %.1f\n", clicked - t0);
  std::printf("saves_burst_slowest_ping_ms %.1f\n", burstPing);
  std::printf("saves_burst_landed_ms %.1f\n", landed - t0);
  std::printf("saves_burst_folder_changes %d\n", changes);
  std::fflush(stdout);
  bench::Stop(pid);
  if (!saved) {
    std::fprintf(stderr, "bench_saves: the clicks saved nothing (no file of the folder was replaced)\n");
    return 1;
  }
  return 0;
}
