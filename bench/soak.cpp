// Hot-plug soak: the program (its AddressSanitizer build) against
// zelmora-devsim with all six simulated kinds, through cycles of unplug and
// plug (for a receiver also the link going and coming) with random pauses.
// It prints the program's open file descriptors, threads and resident memory
// after start and after the cycles, and what LeakSanitizer says when the
// program ends.
//
//   bench_soak [--cycles N] [--seed S] [--program PATH]
//
// PATH defaults to build-address/bin/zelmora beside this build
// (SANITIZE=address scripts/build --target zelmora).
#include <dirent.h>
#include <sys/wait.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/harness.h"

namespace {

const std::vector<std::string> kDevices = {"keyboard",       "keyboard-receiver", "mouse",
                                           "mouse-receiver", "mousepad",          "headset"};

int OpenDescriptors(pid_t pid) {
  int n = 0;
  if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// A "Name:  value" line of /proc/<pid>/status.
long Status(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  }
  return -1;
}

void Print(const char* when, pid_t pid) {
  std::printf("%s_open_fds %d\n", when, OpenDescriptors(pid));
  std::printf("%s_threads %ld\n", when, Status(pid, "Threads"));
  std::printf("%s_rss_kib %ld\n", when, Status(pid, "VmRSS"));
  std::fflush(stdout);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  int cycles = 1000;
  unsigned seed = 29;
  std::string program = (std::filesystem::path(bench::BinDir()) / "../../build-address/bin/zelmora").lexically_normal();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cycles" && i + 1 < argc) {
      cycles = std::atoi(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = static_cast<unsigned>(std::atol(argv[++i]));
    } else if (arg == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else {
      std::fprintf(stderr, "usage: bench_soak [--cycles N] [--seed S] [--program PATH]\n");
      return 2;
    }
  }
  if (!std::filesystem::exists(program)) {
    std::fprintf(stderr, "bench_soak: no program at %s (SANITIZE=address scripts/build --target zelmora)\n",
                 program.c_str());
    return 2;
  }
  bench::Scratch scratch;
  bench::Display display;
  if (!display.ok()) {
    std::fprintf(stderr, "bench_soak: Xvfb did not start\n");
    return 1;
  }
  bench::Devsim devsim(scratch, kDevices, {"--frame-us", "0"});
  if (!devsim.ok()) {
    std::fprintf(stderr, "bench_soak: zelmora-devsim did not start\n");
    return 1;
  }
  std::vector<std::string> env = scratch.Env();
  env.push_back("ZELMORA_HID_SOCKET=" + devsim.socket());
  // Whole stacks, so the desktop libraries' lifetime memory can be told from ours.
  env.push_back("ASAN_OPTIONS=fast_unwind_on_malloc=0:detect_leaks=1");
  env.push_back("LSAN_OPTIONS=suppressions=" ZEL_SOURCE_DIR "/tests/gui/lsan.supp");
  const std::string out = scratch.file("program.out");
  const pid_t pid = bench::Spawn({program}, env, out, &display);
  if (!bench::WaitMapped(display, pid, 120000)) {
    std::fprintf(stderr, "bench_soak: no window within 120 s\n");
    bench::Stop(pid);
    return 1;
  }
  // Every device found and read before the first figures.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  Print("start", pid);

  std::mt19937 random(seed);
  auto pause = [&](int most_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, most_ms)(random)));
  };
  const double t0 = bench::NowMs();
  int failed = 0;
  for (int c = 0; c < cycles; ++c) {
    const std::string& device = kDevices[random() % kDevices.size()];
    const bool link = device.find("receiver") != std::string::npos && random() % 2 == 0;
    failed += !devsim.Command(link ? "link " + device + " off" : "unplug " + device);
    pause(400);
    failed += !devsim.Command(link ? "link " + device + " on" : "plug " + device);
    pause(300);
  }
  std::printf("cycles %d\n", cycles);
  std::printf("cycle_seconds %.1f\n", (bench::NowMs() - t0) / 1000);
  std::printf("commands_failed %d\n", failed);
  // Every device back and read again before the last figures.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  Print("end", pid);

  // Ended as the session ends it, so LeakSanitizer looks at its exit.
  kill(pid, SIGTERM);
  int status = 0;
  bool ended = false;
  for (const double end = bench::NowMs() + 60000; !ended && bench::NowMs() < end;) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ended) {
    std::printf("program_exit did not end within 60 s of SIGTERM\n");
    bench::Stop(pid);
    return 1;
  }
  if (WIFEXITED(status)) {
    std::printf("program_exit_status %d\n", WEXITSTATUS(status));
  } else {
    std::printf("program_exit_signal %d\n", WTERMSIG(status));
  }
  const std::string text = ReadAll(out);
  const auto leak = text.find("ERROR: LeakSanitizer");
  const auto error = text.find("ERROR: AddressSanitizer");
  if (error != std::string::npos) {
    std::printf("address_sanitizer %s\n", text.substr(error, text.find('\n', error) - error).c_str());
  } else {
    std::printf("address_sanitizer clean\n");
  }
  if (leak == std::string::npos) {
    std::printf("leak_sanitizer no leaks\n");
  } else {
    const auto summary = text.find("SUMMARY: AddressSanitizer:", leak);
    std::printf("leak_sanitizer %s\n", summary == std::string::npos
                                           ? "leaks (no summary)"
                                           : text.substr(summary, text.find('\n', summary) - summary).c_str());
    std::fprintf(stderr, "%s\n", text.substr(leak, 4000).c_str());
  }
  return error == std::string::npos && leak == std::string::npos && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0
                                                                                                                  : 1;
}
