// What the process benchmarks share: a private X server, child processes in
// scratch folders, zelmora-devsim, the first mapped window of a process tree,
// and the CPU time, context switches and memory of that tree from /proc.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

// The folder of the benchmark binaries (the program and zelmora-devsim sit
// beside them).
std::string BinDir();

// A temporary folder with data, config, cache, run (0700) and an empty etc;
// removed at the end.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // XDG_* variables and ZELMORA_SYSCONF_DIR pointing into it.
  std::vector<std::string> Env() const;

 private:
  std::string path_;
};

// Xvfb on a display number it picks itself, with a connection of our own.
class Display {
 public:
  explicit Display(const std::string& screen = "1280x1024x24");
  ~Display();
  bool ok() const { return x_ != nullptr; }
  const std::string& name() const { return name_; }
  void* x() const { return x_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  void* x_ = nullptr;
};

// Starts argv with the environment plus env (and DISPLAY when display is
// given); standard output and error go to out (appended). With cpu >= 0 it
// runs on that core alone.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out,
            const Display* display = nullptr, int in = -1, int cpu = -1);
// SIGTERM, then SIGKILL after limit_ms; reaps it.
void Stop(pid_t pid, int limit_ms = 10000);
// Milliseconds of a steady clock.
double NowMs();

// zelmora-devsim serving these devices on a socket in the scratch folder.
class Devsim {
 public:
  // bin: the folder of zelmora-devsim (default: beside the benchmark).
  Devsim(const Scratch& scratch, const std::vector<std::string>& devices, const std::vector<std::string>& options = {},
         const std::string& bin = "");
  ~Devsim();
  bool ok() const { return ok_; }
  const std::string& socket() const { return socket_; }
  // Sends one command line and waits for its answer.
  bool Command(const std::string& line);

 private:
  std::string out_;
  std::string socket_;
  pid_t pid_ = -1;
  int in_ = -1;
  int answers_ = 0;
  bool ok_ = false;
};

// A private session bus with a tray that shows the program's icon, so the
// close button hides the window instead of ending the program.
class Tray {
 public:
  explicit Tray(const Scratch& scratch);
  ~Tray();
  bool ok() const { return ok_; }
  // DBUS_SESSION_BUS_ADDRESS for the program.
  std::string Env() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

 private:
  pid_t bus_ = -1;
  std::string address_;
  std::shared_ptr<void> host_;
  bool ok_ = false;
};

// Waits until a window of the process (or of one of its children), at
// least 100 x 100, is mapped and returns it; 0 after limit_ms. Watch() must come before the start for
// the time of the map to be exact.
void Watch(const Display& display);
unsigned long WaitMapped(const Display& display, pid_t root, int limit_ms);
// The largest mapped top-level window of the tree (at least 100 x 100); 0
// when none.
unsigned long LargestWindow(const Display& display, pid_t root);
bool WindowSize(const Display& display, unsigned long window, int* width, int* height);
// Reads the window back until its picture is no longer black (most of a few
// rows across it are not), the first frame on the display; the time of that
// read-back (NowMs), or a negative value after limit_ms. *black_reads: the
// read-backs before it that were black.
double WaitDrawn(const Display& display, unsigned long window, int limit_ms, int* black_reads = nullptr);
// True when two pictures of the window taken interval_ms apart are alike.
bool Still(const Display& display, unsigned long window, int interval_ms = 500);
// xdotool on the display; true when it succeeded.
bool Xdo(const Display& display, const std::vector<std::string>& args);

// The process and every descendant.
std::vector<pid_t> Tree(pid_t root);
struct ThreadUsage {
  std::int64_t run_ns = 0;
  std::int64_t switches = 0;
  int threads = 0;
};
struct Usage {
  std::int64_t run_ns = 0;    // CPU time of every thread
  std::int64_t switches = 0;  // voluntary and involuntary context switches
  int threads = 0;
  // The root process's first thread alone (a GTK program's UI thread).
  std::int64_t ui_run_ns = 0;
  std::int64_t ui_switches = 0;
  // The same per thread name (threads of one name added up; the UI thread
  // under "ui").
  std::map<std::string, ThreadUsage> by_name;
};
Usage Sample(pid_t root);
struct Memory {
  long rss_kib = 0, pss_kib = 0, anon_kib = 0;
};
Memory ReadMemory(pid_t root);

double Median(std::vector<double> values);

// Pings a window (_NET_WM_PING) back to back on a connection of its own,
// from a thread of its own, and keeps each ping's send and answer times.
class Pinger {
 public:
  Pinger(const std::string& display, unsigned long window);
  ~Pinger();
  Pinger(const Pinger&) = delete;
  Pinger& operator=(const Pinger&) = delete;
  // The slowest ping that was out at some time in [from, to] (one still out
  // counts as long as it has been out at to).
  double Slowest(double from, double to);

 private:
  void Run();

  void* x_ = nullptr;
  unsigned long window_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::pair<double, double>> pings_;  // sent, answered (negative: out)
};

}  // namespace bench
