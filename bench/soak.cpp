// Hot-plug soak: the program (its AddressSanitizer build) against
// zelmora-devsim with all six simulated kinds, through cycles of unplug and
// plug (for a receiver also the link going and coming) with random pauses.
// It prints the program's open file descriptors, threads and resident memory
// after start, every 250 cycles and after the cycles (each time with every
// device back and read), and what LeakSanitizer says when the program ends.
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cmdline.h"
#include "bench/harness.h"

namespace {

const std::vector<std::string> kDevices = {"keyboard",       "keyboard-receiver", "mouse",
                                           "mouse-receiver", "mousepad",          "headset"};

// The open descriptors by what they are (socket, pipe, eventfd, a file's folder ...).
std::map<std::string, int> OpenDescriptors(pid_t pid) {
  std::map<std::string, int> kinds;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      char target[4096];
      const ssize_t n = readlink((folder + "/" + e->d_name).c_str(), target, sizeof target - 1);
      std::string what = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
      if (what.rfind("socket:", 0) == 0) what = "socket";
      else if (what.rfind("pipe:", 0) == 0) what = "pipe";
      else if (what[0] == '/') what = std::filesystem::path(what).parent_path().string();
      ++kinds[what];
    }
    closedir(d);
  }
  return kinds;
}

// The threads by name.
std::map<std::string, int> ThreadNames(pid_t pid) {
  std::map<std::string, int> names;
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(folder + "/" + e->d_name + "/comm");
      std::string name;
      std::getline(in, name);
      ++names[name];
    }
    closedir(d);
  }
  return names;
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

// The device handles the program holds, from the simulator's log of opens
// and closes ("<time> <device> open <path>"), read on from where it stopped.
class Handles {
 public:
  explicit Handles(const std::string& log) : log_(log) {}
  void Update() {
    if (!in_.is_open()) in_.open(log_);
    in_.clear();
    std::string line;
    for (std::streampos at = in_.tellg(); std::getline(in_, line); at = in_.tellg()) {
      // A line still being written is read again whole next time.
      if (in_.eof()) {
        in_.clear();
        in_.seekg(at);
        break;
      }
      for (const char* what : {" open ", " close "}) {
        const auto found = line.find(what);
        if (found == std::string::npos) continue;
        const auto label = line.rfind(' ', found - 1);
        const std::string key =
            line.substr(label + 1, found - label - 1) + ":" + line.substr(found + std::strlen(what));
        open_[key] += what[1] == 'o' ? 1 : -1;
        break;
      }
    }
  }
  std::string Text() const {
    std::string text;
    for (const auto& [key, n] : open_) {
      if (n != 0) text += " " + key + "=" + std::to_string(n);
    }
    return text;
  }
  // How many devices the program holds a handle of.
  std::size_t Held() const {
    std::set<std::string> devices;
    for (const auto& [key, n] : open_) {
      if (n > 0) devices.insert(key.substr(0, key.find(':')));
    }
    return devices.size();
  }

 private:
  std::string log_;
  std::ifstream in_;
  std::map<std::string, int> open_;
};

void Print(const std::string& name, pid_t pid, Handles& handles) {
  const char* when = name.c_str();
  const std::map<std::string, int> fds = OpenDescriptors(pid);
  int total = 0;
  std::string kinds;
  for (const auto& [what, n] : fds) {
    total += n;
    kinds.append(" ").append(what).append("=").append(std::to_string(n));
  }
  std::printf("%s_open_fds %d\n", when, total);
  std::printf("%s_fd_kinds%s\n", when, kinds.c_str());
  std::printf("%s_threads %ld\n", when, Status(pid, "Threads"));
  std::string names;
  for (const auto& [name, n] : ThreadNames(pid)) names.append(" ").append(name).append("=").append(std::to_string(n));
  std::printf("%s_thread_names%s\n", when, names.c_str());
  std::printf("%s_rss_kib %ld\n", when, Status(pid, "VmRSS"));
  handles.Update();
  std::printf("%s_devices_held %zu\n", when, handles.Held());
  std::printf("%s_device_handles%s\n", when, handles.Text().c_str());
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
    } else if (arg == "--help" || arg == "-h") {
      std::fputs("usage: bench_soak [--cycles N] [--seed S] [--program PATH]\n", stdout);
      return 0;
    } else {
      return platform::cmdline::Refuse("bench_soak", arg, {"--cycles", "--seed", "--program"});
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
  const std::string devsim_log = scratch.file("devsim.log");
  bench::Devsim devsim(scratch, kDevices, {"--frame-us", "0", "--log", devsim_log});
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
  std::mt19937 random(seed);
  auto pause = [&](int most_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, most_ms)(random)));
  };
  int failed = 0;
  auto cycle = [&](const std::string& device, bool link) {
    failed += !devsim.Command(link ? "link " + device + " off" : "unplug " + device);
    pause(400);
    failed += !devsim.Command(link ? "link " + device + " on" : "plug " + device);
    pause(300);
  };
  // Every device comes and goes once in a fixed order and is found and read
  // again before each figures: a page holds the transports it keeps from its
  // first attach on, and which connections of a device wired and through its
  // receiver are open depends on the order they came (a receiver that comes
  // while the cable holds the device is not opened), so the receivers come
  // first and the figures are taken in the same state each time: once the
  // program holds every device (two minutes at most) and has had the time to
  // read them.
  Handles handles(devsim_log);
  auto settle = [&] {
    for (bool receivers : {true, false}) {
      for (const std::string& device : kDevices) {
        if ((device.find("receiver") != std::string::npos) != receivers) continue;
        cycle(device, false);
        if (receivers) cycle(device, true);
      }
    }
    for (const double end = bench::NowMs() + 120000; bench::NowMs() < end;) {
      handles.Update();
      if (handles.Held() == kDevices.size()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
  };
  // The first round moves the program from the devices it found at its start
  // to the state every later round leaves; the start figures follow a second.
  settle();
  settle();
  Print("start", pid, handles);

  const double t0 = bench::NowMs();
  for (int c = 1; c <= cycles; ++c) {
    const std::string& device = kDevices[random() % kDevices.size()];
    cycle(device, device.find("receiver") != std::string::npos && random() % 2 == 0);
    if (c % 250 == 0 && c < cycles) {
      settle();
      Print("cycle_" + std::to_string(c), pid, handles);
    }
  }
  std::printf("cycles %d\n", cycles);
  std::printf("cycle_seconds %.1f\n", (bench::NowMs() - t0) / 1000);
  std::printf("commands_failed %d\n", failed);
  settle();
  Print("end", pid, handles);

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
  const auto undefined = text.find("runtime error:");
  if (undefined != std::string::npos) {
    const auto from = text.rfind('\n', undefined) + 1;
    std::printf("undefined_behaviour_sanitizer %s\n", text.substr(from, text.find('\n', undefined) - from).c_str());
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
