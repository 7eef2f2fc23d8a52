/*
 * Runs programs under test against a private X server, device simulator and session bus, then
 * times their windows and reads their cost from /proc. Spawn starts these helpers, and the
 * destructors of their owners end them through Stop, so a Scratch must outlive the Devsim and Tray
 * whose files lie in it. For an exact map time the order is Display, Watch, Spawn, WaitMapped; the
 * window returned then goes to WaitDrawn, Still or a Pinger. Tree is the common base of the window
 * search and of Sample and ReadMemory: it is rebuilt from /proc on each call, so results describe
 * the processes alive at that moment.
 */
#include "bench/harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/tray_host.h"

extern char** environ;

namespace bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened gives an empty string, which callers treat as nothing to read; a
// process may vanish between listing /proc and reading it. Streaming to the end matters because
// /proc files report a size of zero.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Xlib's default handler ends the process on a protocol error. Windows of other programs can
// disappear between a query and its use, so errors are dropped here and callers look at the return
// values instead.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

::Display* X(const Display& d) { return static_cast<::Display*>(d.x()); }

// Polls because waitpid has no timeout of its own. A negative result, such as for a child that was
// already reaped, also counts as gone.
bool Reaped(pid_t pid, int limit_ms) {
  const double end = NowMs() + limit_ms;
  int status = 0;
  while (NowMs() < end) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || r < 0) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

pid_t WindowPid(::Display* x, Window w) {
  static Atom atom = XInternAtom(x, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* value = nullptr;
  pid_t pid = -1;
  // Xlib hands back format 32 items as an array of long, even where long has 64 bits, hence the
  // cast through long. A window without the property leaves pid at -1.
  if (XGetWindowProperty(x, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &value) == Success &&
      value && items == 1 && format == 32)
    pid = static_cast<pid_t>(*reinterpret_cast<long*>(value));
  if (value) XFree(value);
  return pid;
}

// Icons, input-method and leader windows are not what a user sees as the
// program's window.
bool Sizeable(::Display* x, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(x, w, &a) && a.width >= 100 && a.height >= 100;
}

bool InTree(pid_t pid, pid_t root) {
  // A window without a process id arrives here as -1 and belongs to no tree.
  if (pid <= 0) return false;
  for (pid_t p : Tree(root))
    if (p == pid) return true;
  return false;
}

}  // namespace

std::string BinDir() {
  char self[4096];
  // readlink adds no terminating zero, so one byte is held back for it.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = 0;
  return fs::path(self).parent_path().string();
}

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Scratch::Scratch() {
  // mkdtemp writes the chosen name over the X characters in place, so it needs a writable string,
  // and tmpl holds the real path afterwards.
  std::string tmpl = (fs::temp_directory_path() / "zel-bench-XXXXXX").string();
  path_ = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
  for (const char* d : {"data", "config", "cache", "run", "etc"}) fs::create_directories(file(d));
  // Programs may refuse an XDG_RUNTIME_DIR that others can enter, so the mode is set outright
  // rather than left to the umask.
  fs::permissions(file("run"), fs::perms::owner_all, fs::perm_options::replace);
}

Scratch::~Scratch() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::vector<std::string> Scratch::Env() const {
  // An empty settings folder too: the machine's /etc/zelmora may name other device ids.
  return {"XDG_DATA_HOME=" + file("data"),  "XDG_CONFIG_HOME=" + file("config"),  "XDG_CACHE_HOME=" + file("cache"),
          "XDG_RUNTIME_DIR=" + file("run"), "ZELMORA_SYSCONF_DIR=" + file("etc"), "NO_AT_BRIDGE=1",
          "GSETTINGS_BACKEND=memory"};
}

// Returns the child's pid, or -1 when fork fails. A failed exec is not reported here: the child
// just exits with 127, so callers notice it by a missing sign of life or by the exit status. The
// caller has to reap the child, with Stop or waitpid.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out,
            const Display* display, int in, int cpu) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    // The key keeps its '=' so that whole names are compared: "HOME=" does not match an entry
    // "HOMEPAGE=x". Inherited variables that env sets again are left out, as duplicates would make
    // it unclear which one the child sees.
    const std::string key = var.substr(0, var.find('=') + 1);
    // The desktop's own displays are dropped even when no display is given, so a child cannot open
    // a window on the user's screen by inheritance.
    bool replaced = key == "DISPLAY=" || key == "WAYLAND_DISPLAY=";
    for (const std::string& o : env) replaced = replaced || o.compare(0, key.size(), key) == 0;
    if (!replaced) vars.push_back(var);
  }
  if (display) vars.push_back("DISPLAY=" + display->name());
  vars.insert(vars.end(), env.begin(), env.end());
  // These arrays point into argv and vars, which must stay unchanged until the exec. They are
  // built before fork so that the child need not allocate; another thread, such as a Pinger's,
  // could hold the allocator's lock at the fork.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& v : vars) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(nullptr);
  const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The kernel kills the child when the thread that started it ends, so a crashed benchmark
    // leaves no servers behind. Spawn from a thread that lives as long as the child should.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal would ever come; a changed parent id
    // reveals that case.
    if (getppid() != parent) _exit(127);
    if (cpu >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(126);
    }
    // dup2 clears close-on-exec on the copy, so descriptors 0 to 2 survive the exec while the
    // originals close by themselves.
    dup2(in >= 0 ? in : nullFd, 0);
    if (outFd >= 0) {
      dup2(outFd, 1);
      dup2(outFd, 2);
    }
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  if (outFd >= 0) close(outFd);
  if (nullFd >= 0) close(nullFd);
  return pid;
}

void Stop(pid_t pid, int limit_ms) {
  // kill treats 0 and negative ids as process groups, and -1 as every process it may signal, so
  // the pid of a failed Spawn must not get through.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!Reaped(pid, limit_ms)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

Display::Display(const std::string& screen) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // Xvfb must inherit the write end to report its display number, so close-on-exec is taken off
  // this end alone.
  fcntl(fds[1], F_SETFD, 0);
  pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"}, {},
               "/dev/null");
  // With our copy closed, the read below meets end of file if Xvfb dies before writing. With it
  // open, that read would block for good.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  // No number means that Xvfb did not start; x_ stays null and ok() is false. Otherwise an answer
  // of "99" and a newline makes the name ":99".
  if (number.empty()) return;
  name_ = ":" + number;
  // The handler is process-wide, so it also covers the connections that Pinger opens.
  XSetErrorHandler(IgnoreXError);
  x_ = XOpenDisplay(name_.c_str());
}

Display::~Display() {
  if (x_) XCloseDisplay(static_cast<::Display*>(x_));
  Stop(pid_);
}

Devsim::Devsim(const Scratch& scratch, const std::vector<std::string>& devices, const std::vector<std::string>& options,
               const std::string& bin) {
  out_ = scratch.file("devsim.out");
  socket_ = scratch.file("devsim.sock");
  std::vector<std::string> argv = {(bin.empty() ? BinDir() : bin) + "/zelmora-devsim", "--socket", socket_};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), devices.begin(), devices.end());
  int pipe_fds[2];
  // The pipe becomes the simulator's standard input, which carries the lines of Command.
  // Close-on-exec keeps later children from holding the write end, which would hide the end of
  // file that the destructor relies on.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  pid_ = Spawn(argv, scratch.Env(), out_, nullptr, pipe_fds[0]);
  close(pipe_fds[0]);
  in_ = pipe_fds[1];
  // The simulator's output goes to a file, so readiness is found by rereading that file until
  // "ready " appears. After 30 seconds ok_ stays false.
  const double end = NowMs() + 30000;
  while (NowMs() < end && !(ok_ = ReadFile(out_).find("ready ") != std::string::npos))
    std::this_thread::sleep_for(10ms);
}

Devsim::~Devsim() {
  // Closing the pipe gives the simulator end of file and 10 seconds to finish by itself; signals
  // follow only if it is still running then.
  if (in_ >= 0) close(in_);
  if (pid_ > 0 && !Reaped(pid_, 10000)) Stop(pid_);
}

Tray::Tray(const Scratch& scratch) {
  const std::string socket = scratch.file("run/session.bus");
  bus_ = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket}, {},
               scratch.file("dbus.out"));
  // The socket's appearance shows that the bus has begun to listen. Without it address_ stays
  // empty and ok_ false.
  const double end = NowMs() + 10000;
  while (NowMs() < end && !fs::exists(socket)) std::this_thread::sleep_for(10ms);
  if (!fs::exists(socket)) return;
  address_ = "unix:path=" + socket;
  auto host = std::make_shared<e2e::TrayHost>();
  ok_ = host->Start(address_);
  // The shared_ptr<void> keeps the deleter of TrayHost, so the header needs no knowledge of that
  // type.
  host_ = host;
}

Tray::~Tray() {
  // The tray host goes first, while the bus it is connected to still runs.
  host_.reset();
  if (bus_ > 0) Stop(bus_);
}

bool Devsim::Command(const std::string& line) {
  const std::string text = line + "\n";
  if (in_ < 0 || write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  // Answers are matched by position: the third command sent waits for the third line starting with
  // "ok" or "error". The count stays raised after a timeout, so a late answer is not taken for
  // that of the next command.
  ++answers_;
  const double end = NowMs() + 30000;
  while (NowMs() < end) {
    std::istringstream out(ReadFile(out_));
    std::string l;
    int n = 0;
    while (std::getline(out, l))
      if ((l.rfind("ok", 0) == 0 || l.rfind("error", 0) == 0) && ++n == answers_) return l.rfind("ok", 0) == 0;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

void Watch(const Display& display) {
  ::Display* x = X(display);
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  // The round trip makes sure the server has the selection before the caller starts a program, so
  // that no map event is missed.
  XSync(x, False);
}

unsigned long WaitMapped(const Display& display, pid_t root, int limit_ms) {
  ::Display* x = X(display);
  const double end = NowMs() + limit_ms;
  while (NowMs() < end) {
    while (XPending(x)) {
      XEvent e;
      XNextEvent(x, &e);
      if (e.type == MapNotify && InTree(WindowPid(x, e.xmap.window), root) && Sizeable(x, e.xmap.window))
        return e.xmap.window;
    }
    // The map may have come before Watch: look at what is mapped now.
    if (unsigned long w = LargestWindow(display, root)) return w;
    // The wait is short because the queries above can move events into Xlib's own queue, where
    // poll on the socket does not see them.
    pollfd p{ConnectionNumber(x), POLLIN, 0};
    poll(&p, 1, 5);
  }
  return 0;
}

unsigned long LargestWindow(const Display& display, pid_t root) {
  ::Display* x = X(display);
  Window r, parent, *children = nullptr;
  unsigned int count = 0;
  unsigned long best = 0;
  long best_area = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &r, &parent, &children, &count)) return 0;
  // Taken once for all windows, since each Tree call walks the whole of /proc.
  const std::vector<pid_t> tree = Tree(root);
  for (unsigned int i = 0; i < count; ++i) {
    const pid_t pid = WindowPid(x, children[i]);
    if (std::find(tree.begin(), tree.end(), pid) == tree.end()) continue;
    XWindowAttributes a;
    // The strict comparison keeps the earlier window, lower in the stacking order, when two have
    // equal areas.
    if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable && a.width >= 100 && a.height >= 100 &&
        static_cast<long>(a.width) * a.height > best_area) {
      best_area = static_cast<long>(a.width) * a.height;
      best = children[i];
    }
  }
  if (children) XFree(children);
  return best;
}

namespace {

// Share of the pixels of a few rows across the window that are not black
// (0 when it cannot be read).
double LitShare(::Display* x, Window window) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(x, window, &a) || a.map_state != IsViewable || a.width <= 0 || a.height <= 0) return 0;
  // Rows, not the whole picture: a read-back must cost the program under
  // test (on the same core) next to nothing.
  constexpr int kRows = 16;
  long lit = 0, all = 0;
  for (int r = 0; r < kRows; ++r) {
    // Takes the middle of each of 16 equal bands: a height of 800 gives rows 25, 75 and so on to
    // 775.
    const int y = (2 * r + 1) * a.height / (2 * kRows);
    XImage* row = XGetImage(x, window, 0, y, a.width, 1, AllPlanes, ZPixmap);
    if (!row) return 0;
    // The mask keeps the 24 colour bits, so a set top byte in a 32-bit pixel does not make black
    // count as lit.
    for (int px = 0; px < a.width; ++px) lit += (XGetPixel(row, px, 0) & 0xFFFFFF) != 0;
    all += a.width;
    XDestroyImage(row);
  }
  return all ? static_cast<double>(lit) / all : 0;
}

}  // namespace

double WaitDrawn(const Display& display, unsigned long window, int limit_ms, int* black_reads) {
  ::Display* x = X(display);
  const double end = NowMs() + limit_ms;
  int black = 0;
  while (NowMs() < end) {
    const double share = LitShare(x, window);
    // Taken after the read-back, so the result includes its cost but not the sleep. A window that
    // cannot be read has a share of 0 and counts as a black read.
    const double at = NowMs();
    if (share > 0.5) {
      if (black_reads) *black_reads = black;
      return at;
    }
    ++black;
    std::this_thread::sleep_for(2ms);
  }
  if (black_reads) *black_reads = black;
  return -1;
}

bool WindowSize(const Display& display, unsigned long window, int* width, int* height) {
  XWindowAttributes a;
  // Window 0, which WaitMapped gives on a timeout, is refused here, and width and height are left
  // untouched.
  if (!window || !XGetWindowAttributes(X(display), window, &a)) return false;
  *width = a.width;
  *height = a.height;
  return true;
}

bool Still(const Display& display, unsigned long window, int interval_ms) {
  ::Display* x = X(display);
  XWindowAttributes a;
  // The size is read once for both pictures. If the window shrinks in between, the second read
  // fails and gives no bytes, which differs from the first, so the result is false.
  if (!XGetWindowAttributes(x, window, &a)) return false;
  auto picture = [&] {
    std::vector<char> bytes;
    if (XImage* image = XGetImage(x, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
      bytes.assign(image->data, image->data + image->bytes_per_line * image->height);
      XDestroyImage(image);
    }
    return bytes;
  };
  const std::vector<char> first = picture();
  std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
  // Two failed reads would compare as equal, hence the test for an empty first picture.
  return !first.empty() && picture() == first;
}

bool Xdo(const Display& display, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = Spawn(argv, {}, "/dev/null", &display);
  int status = 0;
  // Waits without a limit, so the input has been sent when this returns. A missing xdotool shows
  // up as exit status 127 and gives false.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<pid_t> Tree(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* e = readdir(proc)) {
      // Entries that are not processes, such as "self", turn into 0 and are skipped.
      const pid_t pid = std::atoi(e->d_name);
      if (pid <= 0) continue;
      const std::string stat = ReadFile("/proc/" + std::string(e->d_name) + "/stat");
      // The name in parentheses may itself hold spaces and parentheses, so parsing starts after
      // the last one. From "12 (a (b)) S 7" the rest is "S 7", which gives parent 7.
      const size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 2));
      std::string state;
      pid_t ppid = 0;
      rest >> state >> ppid;
      children[ppid].push_back(pid);
    }
    closedir(proc);
  }
  std::vector<pid_t> tree = {root};
  // The list grows while it is walked, so children of children are reached too; an index stays
  // valid when push_back moves the storage. A process whose parent has exited gets a new parent
  // and drops out of the tree.
  for (size_t i = 0; i < tree.size(); ++i)
    for (pid_t c : children[tree[i]]) tree.push_back(c);
  return tree;
}

// The counters run from each thread's start, so the cost of an interval is the difference of two
// samples. Threads that ended in between are missing from the second one.
Usage Sample(pid_t root) {
  Usage u;
  for (pid_t pid : Tree(root)) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
      // On Linux the first thread's id equals the process id, which singles it out without relying
      // on its name.
      const bool ui = pid == root && task.path().filename() == std::to_string(root);
      std::string name = ui ? "ui" : ReadFile(task.path().string() + "/comm");
      while (!name.empty() && name.back() == '\n') name.pop_back();
      // Makes each name a single word; names that become equal this way share one entry.
      std::replace(name.begin(), name.end(), ' ', '_');
      ThreadUsage& named = u.by_name[name];
      ++named.threads;
      std::istringstream sched(ReadFile(task.path().string() + "/schedstat"));
      std::int64_t ns = 0;
      // The first field of schedstat is the time spent on a CPU, in nanoseconds.
      if (sched >> ns) {
        u.run_ns += ns;
        named.run_ns += ns;
        if (ui) u.ui_run_ns = ns;
      }
      std::istringstream status(ReadFile(task.path().string() + "/status"));
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
          const std::int64_t n = std::atoll(line.c_str() + line.find(':') + 1);
          u.switches += n;
          named.switches += n;
          // Added rather than assigned, because the voluntary and involuntary counts come on
          // separate lines.
          if (ui) u.ui_switches += n;
        }
      }
      ++u.threads;
    }
  }
  return u;
}

// Resident size counts a shared page in full for each process, while Pss divides it among its
// users: 4000 KiB shared by two processes of the tree add 8000 to rss_kib but 4000 to pss_kib.
Memory ReadMemory(pid_t root) {
  Memory m;
  for (pid_t pid : Tree(root)) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::istringstream status(ReadFile(dir + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) m.rss_kib += std::atol(line.c_str() + 6);
      if (line.rfind("RssAnon:", 0) == 0) m.anon_kib += std::atol(line.c_str() + 8);
    }
    // When the rollup cannot be read, the process adds nothing to pss_kib, though it still counts
    // in the other two sums.
    std::istringstream rollup(ReadFile(dir + "/smaps_rollup"));
    for (std::string line; std::getline(rollup, line);)
      if (line.rfind("Pss:", 0) == 0) m.pss_kib += std::atol(line.c_str() + 4);
  }
  return m;
}

// Takes a copy because it sorts. An even count averages the middle pair, so 4, 1, 3, 2 gives 2.5;
// an empty list gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Pinger::Pinger(const std::string& display, unsigned long window) : window_(window) {
  x_ = XOpenDisplay(display.c_str());
  // Started in the body because mutex_ and pings_ are declared after thread_ and would not exist
  // yet in the initializer list. Without a connection there is no thread, and Slowest returns 0.
  if (x_) thread_ = std::thread([this] { Run(); });
}

Pinger::~Pinger() {
  stop_ = true;
  // Run uses the connection until it returns, so the join has to come before the close.
  if (thread_.joinable()) thread_.join();
  if (x_) XCloseDisplay(static_cast<::Display*>(x_));
}

double Pinger::Slowest(double from, double to) {
  std::lock_guard<std::mutex> lock(mutex_);
  double worst = 0;
  for (const auto& [sent, answered] : pings_) {
    // For the range 100 to 200, a ping sent at 90 and answered at 130 counts 40, and one sent at
    // 150 and still out counts 50. One sent at 190 and answered at 260 counts its full 70.
    const double end = answered < 0 ? to : answered;
    if (end < from || sent > to) continue;
    worst = std::max(worst, end - sent);
  }
  return worst;
}

void Pinger::Run() {
  ::Display* x = static_cast<::Display*>(x_);
  const Window root = DefaultRootWindow(x);
  // A program answers _NET_WM_PING by sending the message back to the root window, and this mask
  // lets the connection receive it.
  XSelectInput(x, root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(x, "_NET_WM_PING", False);
  long stamp = 0x6100;
  while (!stop_) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping);
    // Each ping has its own stamp, which the answer repeats, so an answer to someone else's ping
    // is not mistaken for this one.
    e.xclient.data.l[1] = ++stamp;
    e.xclient.data.l[2] = static_cast<long>(window_);
    size_t slot = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before sending, so Slowest can already see a ping that the window is slow to
      // answer. The lock is needed because Slowest runs on another thread while this vector grows.
      pings_.emplace_back(NowMs(), -1.0);
      slot = pings_.size() - 1;
    }
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(x, window_, False, NoEventMask, &e);
    XFlush(x);
    bool answered = false;
    // There is no timeout: a hung window keeps a single ping open, whose time grows in Slowest,
    // until an answer or the destructor ends the wait.
    while (!answered && !stop_) {
      while (XPending(x) > 0) {
        XEvent got;
        XNextEvent(x, &got);
        if (got.type == ClientMessage && got.xclient.message_type == protocols &&
            static_cast<Atom>(got.xclient.data.l[0]) == ping && got.xclient.data.l[1] == stamp)
          answered = true;
      }
      // This polling step limits the precision: an answer may be noted a millisecond or more after
      // it arrived.
      if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (answered) {
      std::lock_guard<std::mutex> lock(mutex_);
      pings_[slot].second = NowMs();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
}

}  // namespace bench
