// The macro panel at a user's scale: the keyboard's Macros tab with one macro
// of 40 rows and ten of 4000, selected in turn (the small one before each
// large one). For each size: the time from the click to the action list
// showing the macro's rows and the slowest answer to X pings sent meanwhile
// (medians over the selections), their ratios 4000 / 40, and the growth of
// RssAnon from before the first large macro to after the tenth.
//
//   bench_macro_rows [--rounds N] [--bin DIR] [--shot FILE]
//
// --bin takes the program and zelmora-devsim from DIR (another build);
// --shot saves the window after the last selection as a PNG (ImageMagick).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/harness.h"
#include "platform/cmdline.h"

namespace {

namespace fs = std::filesystem;

// Where things are in the main window at 96 DPI (scaled by width / 1000).
constexpr int kMacrosTabX = 803, kMacrosTabY = 168;
// The first row of the macro list and the height of its rows; nine rows
// show, and the list scrolls by 65 to show the last ones.
constexpr int kNameX = 110, kNameY = 260, kNameRow = 30, kNamesShown = 9, kNamesScroll = 65;
// A band across the action list's first rows.
constexpr int kRowsX = 300, kRowsY = 290, kRowsW = 420, kRowsH = 120;

constexpr int kSmallRows = 40;
constexpr int kLargeRows = 4000;
constexpr int kLarge = 10;

// A macro file: the small one of mouse buttons, the large ones of keys, each
// with its own delays so two large macros look different too.
void WriteMacro(const fs::path& path, const std::string& guid, const std::string& name, int rows, int seed) {
  std::ofstream out(path);
  out << "{\"Guid\": \"" << guid << "\", \"MacroName\": \"" << name << "\", \"Version\": 64, \"Events\": [";
  for (int i = 0; i < rows; ++i) {
    const bool mouse = rows == kSmallRows;
    out << (i ? "," : "") << "{\"Action\": \"" << (i % 2 ? "up" : "down")
        << "\", \"Button\": " << (mouse ? 1 + (i / 2) % 3 : 4 + (i / 2 + seed) % 26)
        << ", \"Type\": " << (mouse ? 1 : 10) << ", \"Delay\": \"" << (seed * 7 + i) % 500 << "\"}";
  }
  out << "]}";
}

std::vector<char> Picture(::Display* x, unsigned long window, int left, int top, int width, int height) {
  std::vector<char> bytes;
  if (XImage* image = XGetImage(x, window, left, top, width, height, AllPlanes, ZPixmap)) {
    bytes.assign(image->data, image->data + image->bytes_per_line * image->height);
    XDestroyImage(image);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = kLarge;
  std::string bin = bench::BinDir();
  std::string shot;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::clamp(std::atoi(argv[++i]), 1, kLarge);
    } else if (arg == "--bin" && i + 1 < argc) {
      bin = argv[++i];
    } else if (arg == "--shot" && i + 1 < argc) {
      shot = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::fputs("usage: bench_macro_rows [--rounds N] [--bin DIR] [--shot FILE]\n", stdout);
      return 0;
    } else {
      return platform::cmdline::Refuse("bench_macro_rows", arg, {"--rounds", "--bin", "--shot"});
    }
  }
  bench::Scratch scratch;
  const fs::path folder = fs::path(scratch.file("data")) / "ZELMORA" / "keyboard";
  fs::create_directories(folder);
  {
    std::ofstream config(folder / "macro.config");
    config << "{\"MacroInfo\": [{\"Guid\": \"small\", \"MacroName\": \"40 rows\"}";
    for (int i = 0; i < kLarge; ++i)
      config << ", {\"Guid\": \"large" << i << "\", \"MacroName\": \"4000 rows " << i << "\"}";
    config << "]}";
  }
  WriteMacro(folder / "small.mac", "small", "40 rows", kSmallRows, 0);
  for (int i = 0; i < kLarge; ++i)
    WriteMacro(folder / ("large" + std::to_string(i) + ".mac"), "large" + std::to_string(i),
               "4000 rows " + std::to_string(i), kLargeRows, i + 1);

  bench::Display display;
  if (!display.ok()) {
    std::fprintf(stderr, "bench_macro_rows: Xvfb did not start\n");
    return 1;
  }
  bench::Devsim devsim(scratch, {"keyboard"}, {}, bin);
  if (!devsim.ok()) {
    std::fprintf(stderr, "bench_macro_rows: zelmora-devsim did not start\n");
    return 1;
  }
  bench::Tray tray(scratch);
  std::vector<std::string> env = scratch.Env();
  if (tray.ok()) env.push_back(tray.Env());
  env.push_back("ZELMORA_HID_SOCKET=" + devsim.socket());
  const pid_t pid = bench::Spawn({bin + "/zelmora"}, env, scratch.file("program.out"), &display);
  const unsigned long window = bench::WaitMapped(display, pid, 60000);
  int width = 0, height = 0;
  if (!window || !bench::WindowSize(display, window, &width, &height)) {
    std::fprintf(stderr, "bench_macro_rows: no window within 60 s\n");
    bench::Stop(pid);
    return 1;
  }
  const double scale = width / 1000.0;
  auto px = [&](int v) { return static_cast<int>(v * scale); };
  const std::string id = std::to_string(window);
  auto click = [&](int x, int y) {
    return bench::Xdo(display,
                      {"mousemove", "--window", id, std::to_string(px(x)), std::to_string(px(y)), "click", "1"});
  };
  std::this_thread::sleep_for(std::chrono::seconds(3));
  click(kMacrosTabX, kMacrosTabY);
  std::this_thread::sleep_for(std::chrono::seconds(1));

  ::Display* x = static_cast<::Display*>(display.x());
  bench::Pinger pinger(display.name(), window);
  struct Shown {
    double ms = -1;
    double ping = 0;
  };
  // Selects the macro in row `row` of the list; the time until the rows band
  // changes (the two sizes look different), and the slowest ping meanwhile.
  int scrolled = -1;
  auto select = [&](int row) {
    const int bottom = row >= kNamesShown ? 1 : 0;
    if (bottom != scrolled) {
      bench::Xdo(display, {"mousemove", "--window", id, std::to_string(px(kNameX)), std::to_string(px(kNameY + 140)),
                           "click", "--repeat", "6", "--delay", "20", bottom ? "5" : "4"});
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      scrolled = bottom;
    }
    const std::vector<char> before = Picture(x, window, px(kRowsX), px(kRowsY), px(kRowsW), px(kRowsH));
    // The click straight through XTest: the time starts when it is sent.
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), px(kNameX),
                          px(kNameY + row * kNameRow - (bottom ? kNamesScroll : 0)), &rx, &ry, &child);
    XTestFakeMotionEvent(x, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XFlush(x);
    const double t0 = bench::NowMs();
    Shown s;
    while (bench::NowMs() - t0 < 10000) {
      if (Picture(x, window, px(kRowsX), px(kRowsY), px(kRowsW), px(kRowsH)) != before) {
        s.ms = bench::NowMs() - t0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // What the click still holds after the rows are shown counts too.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.ping = pinger.Slowest(t0, bench::NowMs());
    return s;
  };

  select(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const bench::Memory start = bench::ReadMemory(pid);
  std::vector<double> smallMs, largeMs, smallPing, largePing;
  bool missed = false;
  for (int i = 0; i < rounds; ++i) {
    const Shown large = select(1 + i);
    const Shown small = select(0);
    missed = missed || large.ms < 0 || small.ms < 0;
    std::fprintf(stderr, "round %d: 4000 rows %.1f ms (ping %.1f), 40 rows %.1f ms (ping %.1f)\n", i, large.ms,
                 large.ping, small.ms, small.ping);
    largeMs.push_back(large.ms);
    largePing.push_back(large.ping);
    smallMs.push_back(small.ms);
    smallPing.push_back(small.ping);
  }
  const bench::Memory end = bench::ReadMemory(pid);
  if (missed) std::fprintf(stderr, "bench_macro_rows: a selection showed no change within 10 s\n");
  if (!shot.empty()) {
    select(rounds);
    bench::Xdo(display, {"mousemove", "0", "0"});
    const pid_t im = bench::Spawn({"import", "-window", id, shot}, {}, "/dev/null", &display);
    bench::Stop(im, 10000);
  }

  const double s = bench::Median(smallMs), l = bench::Median(largeMs);
  const double sp = bench::Median(smallPing), lp = bench::Median(largePing);
  std::printf("macro_rows_n %d\n", rounds);
  std::printf("macro_rows_shown_ms_40 %.1f\n", s);
  std::printf("macro_rows_shown_ms_4000 %.1f\n", l);
  std::printf("macro_rows_shown_ratio %.2f\n", s > 0 ? l / s : 0);
  std::printf("macro_rows_slowest_ping_ms_40 %.1f\n", sp);
  std::printf("macro_rows_slowest_ping_ms_4000 %.1f\n", lp);
  std::printf("macro_rows_slowest_ping_max_ms_4000 %.1f\n", *std::max_element(largePing.begin(), largePing.end()));
  std::printf("macro_rows_slowest_ping_ratio %.2f\n", sp > 0 ? lp / sp : 0);
  std::printf("macro_rows_rss_anon_start_kib %ld\n", start.anon_kib);
  std::printf("macro_rows_rss_anon_growth_kib %ld\n", end.anon_kib - start.anon_kib);
  std::fflush(stdout);
  bench::Stop(pid);
  return missed ? 1 : 0;
}
