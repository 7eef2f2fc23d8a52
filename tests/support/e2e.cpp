/*
 * Runs the program under test on a private virtual X display and observes it through screenshots,
 * logs and synthetic input. SetUp makes a fresh run folder and starts the server; the other helper
 * processes, the program and one-shot tools are forked by Spawn with their output in that folder.
 * A bus, tray or compositor must be started before the program, because ProgramEnv reads their
 * addresses at launch. Readiness is found by polling with WaitFor, not by fixed delays. TearDown
 * ends what was started and deletes the folder unless the test failed or asked to keep it.
 */
#include "e2e.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "tray_host.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

std::string BinDir() {
  const char* dir = std::getenv("ZELMORA_PROGRAM_DIR");
  return dir ? dir : fs::current_path().string();
}

// Empty entries of the list are skipped, where a shell would take them as the working folder.
bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// A window may vanish between two requests; that is an answer, not a fault.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Display* X(void* x) { return static_cast<Display*>(x); }

// Waits for the child, giving up after the limit.
bool Reap(pid_t pid, int* status, std::chrono::milliseconds limit) {
  // With WNOHANG, waitpid gives 0 while the child runs and -1 when there is no such child. Both
  // count as not ended, so a pid that was already reaped would use up the whole limit.
  return EndToEnd::WaitFor([&] { return waitpid(pid, status, WNOHANG) == pid; }, limit);
}

void End(pid_t pid, int sig) {
  // A failed fork leaves -1 here, and kill() with 0 or -1 would signal a whole process group or
  // every process it may reach.
  if (pid <= 0) return;
  kill(pid, sig);
  int status = 0;
  if (!Reap(pid, &status, kLimit)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

}  // namespace

// A missing file reads as an empty string, so callers can poll an output file before its child has
// created it.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Image Image::Load(const std::string& png) {
  Image image;
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  // Cairo returns an error surface instead of null, so the status decides, and the destroy below
  // is right in both cases. On failure the image stays empty.
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(s);
    image.width_ = cairo_image_surface_get_width(s);
    image.height_ = cairo_image_surface_get_height(s);
    // The stride is the length of a row in bytes and can be more than width * 4, so each source
    // row is found by stride and each target row by width. The mask drops the top byte, which
    // leaves plain 0xRRGGBB values to compare.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    image.pixels_.resize(static_cast<size_t>(image.width_) * image.height_);
    for (int y = 0; y < image.height_; ++y)
      for (int x = 0; x < image.width_; ++x)
        image.pixels_[static_cast<size_t>(y) * image.width_ + x] =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x] & 0xFFFFFF;
  }
  cairo_surface_destroy(s);
  return image;
}

bool Image::Save(const std::string& png) const {
  if (empty()) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height_; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride, &pixels_[static_cast<size_t>(y) * width_],
                static_cast<size_t>(width_) * 4);
  // The pixels were written behind cairo's back; it must be told before it reads the surface
  // again.
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, png.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// Outside the image the answer is black, so callers may probe past an edge without a check of
// their own.
uint32_t Image::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

// The share of pixels in the rectangle that are brighter than the threshold, from 0 to 1. The
// divisor is the whole rectangle: parts outside the image read as black and lower the share for
// thresholds of 0 or more.
double Image::Ink(const Rect& r, double threshold) const {
  if (r.width <= 0 || r.height <= 0) return 0;
  long lit = 0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) {
      const uint32_t p = Pixel(x, y);
      // Weighted brightness from 0 to 1. With a threshold of 0.5, pure green (0x00FF00) gives
      // 0.587 and counts, while pure red (0xFF0000) gives 0.299 and does not.
      const double grey = (0.299 * (p >> 16 & 0xFF) + 0.587 * (p >> 8 & 0xFF) + 0.114 * (p & 0xFF)) / 255.0;
      if (grey > threshold) ++lit;
    }
  return static_cast<double>(lit) / (static_cast<double>(r.width) * r.height);
}

bool EndToEnd::Installed(const std::string& tool) { return OnPath(tool); }

// The condition is called about every 20 ms and may have side effects, such as reaping a child. It
// is not interrupted, so a slow one can run past the limit.
bool EndToEnd::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last look after the deadline catches a change during the final sleep, and gives a limit of
  // zero one check.
  return condition();
}

void EndToEnd::SetUp() {
  // A skip returns while run_ is still empty, which is how TearDown knows there is nothing to
  // undo.
  for (const char* tool : {"Xvfb", "xdotool"})
    if (!OnPath(tool)) GTEST_SKIP() << "needs " << tool;
  std::string tmpl = (fs::temp_directory_path() / "zel-e2e-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so tmpl holds the real folder name only after this
  // call.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  run_ = tmpl;
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  std::ofstream(file("test")) << info->test_suite_name() << "." << info->name() << "\n";
  for (const char* dir : {"data", "config", "cache", "run", "state"}) fs::create_directories(file(dir));
  // XDG_RUNTIME_DIR has to be accessible to its owner alone, and create_directories would leave
  // the mode to the umask.
  fs::permissions(file("run"), fs::perms::owner_all, fs::perm_options::replace);
  ASSERT_TRUE(StartServer()) << "Xvfb did not start; see " << file("xvfb.out");
}

bool EndToEnd::StartServer() {
  // The server picks a free display itself and writes its number once it
  // accepts clients, so parallel tests can never be given the same one.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  fcntl(fds[1], F_SETFD, 0);  // the server's end stays open across exec
  const std::string fd = std::to_string(fds[1]);
  server_ = Spawn({"Xvfb", "-displayfd", fd, "-screen", "0", screen_, "-nolisten", "tcp", "-noreset"}, {}, -1,
                  file("xvfb.out"));
  // The parent's copy of the write end must go. Otherwise the read below would never see end of
  // file when the server dies without writing a number, and the test would hang. An early death
  // then shows as an empty number; "99" and a newline become ":99".
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return false;
  display_ = ":" + number;
  // Xlib's default handler ends the process on an error, for example when a window vanishes
  // between two requests. The handler is shared by all connections of the process.
  XSetErrorHandler(IgnoreXError);
  x_ = XOpenDisplay(display_.c_str());
  return x_ != nullptr;
}

// The order matters: programs, tray and compositor end first, then the simulator, then this
// fixture's own X connection, and the X server last, so that they do not lose their display while
// they shut down.
void EndToEnd::TearDown() {
  if (run_.empty()) return;
  for (Process& p : others_) Stop(p);
  Stop(program_);
  tray_.reset();
  Stop(compositor_);
  // Closing the pipe gives the simulator end of file on its input, its cue to finish by itself. It
  // is killed only if it is still there after the limit.
  if (devsim_in_ >= 0) close(devsim_in_);
  devsim_in_ = -1;
  if (devsim_pid_ > 0) {
    int status = 0;
    if (!Reap(devsim_pid_, &status, kLimit)) End(devsim_pid_, SIGKILL);
  }
  devsim_pid_ = -1;
  if (x_) XCloseDisplay(X(x_));
  x_ = nullptr;
  End(server_, SIGTERM);
  server_ = -1;
  const char* keep = std::getenv("ZELMORA_E2E_KEEP");
  // Any value except an empty one and "0" keeps the folder of a passing test; a failed test keeps
  // it regardless.
  if (HasFailure() || (keep && *keep && std::strcmp(keep, "0") != 0)) {
    std::cout << "end-to-end run kept in " << run_ << "\n";
    RecordProperty("run_folder", run_);
  } else {
    // With an error code, a file that cannot be removed does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(run_, ec);
  }
}

std::string EndToEnd::file(const std::string& name) const { return run_ + "/" + name; }

// Starts a child and returns its pid at once, or -1 if the fork fails. The entries of env replace
// inherited variables of the same name. The desktop's display and bus variables are dropped even
// when env does not name them, so a child cannot reach the user's own session by inheritance. A
// negative in means /dev/null as standard input.
pid_t EndToEnd::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in,
                      const std::string& out) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    const std::string key = var.substr(0, var.find('='));
    bool replaced =
        key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "DBUS_SESSION_BUS_ADDRESS" || key == "GDK_BACKEND";
    // The "=" is part of the comparison so that only whole names match: for the key "XDG" the
    // first four characters of "XDG_DATA_HOME=..." are "XDG_", not "XDG=".
    for (const std::string& o : env) replaced = replaced || o.compare(0, key.size() + 1, key + "=") == 0;
    if (!replaced) vars.push_back(var);
  }
  if (!display_.empty()) vars.push_back("DISPLAY=" + display_);
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char*> args, envp;
  // The pointers lead into argv and vars, so neither may change from here until the exec.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& v : vars) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(nullptr);
  // Append mode keeps earlier text when several runs share one output file, as the xdotool calls
  // do.
  const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // A test that dies or is killed by its time-out leaves nothing running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between the fork and the prctl, its death signal would never come. A
    // changed parent pid shows that case.
    if (getppid() != parent) _exit(127);
    // In a group of its own, the child does not get the signals a terminal sends to the test's
    // group, such as Ctrl-C.
    setpgid(0, 0);
    // dup2 clears close-on-exec on the new descriptor, so the three standard streams survive the
    // exec while the originals close.
    dup2(in >= 0 ? in : nullFd, 0);
    if (outFd >= 0) {
      dup2(outFd, 1);
      dup2(outFd, 2);
    }
    execvpe(args[0], args.data(), envp.data());
    // Reached only if the exec failed. _exit skips the exit handlers and stream buffers copied
    // from the test process, which would otherwise run or be flushed twice.
    _exit(127);
  }
  if (outFd >= 0) close(outFd);
  if (nullFd >= 0) close(nullFd);
  return pid;
}

bool EndToEnd::StartDevsim(const std::vector<std::string>& devices, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {BinDir() + "/zelmora-devsim", "--socket", file("devsim.sock"), "--log",
                                   file("devsim.log")};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), devices.begin(), devices.end());
  int commands[2];
  if (pipe2(commands, O_CLOEXEC) != 0) return false;
  devsim_pid_ = Spawn(argv, {"XDG_RUNTIME_DIR=" + file("run")}, commands[0], file("devsim.out"));
  close(commands[0]);
  devsim_in_ = commands[1];
  // Devsim finds its answer by position in the output, so the count starts again with the new
  // simulator.
  answers_ = 0;
  const bool ready = WaitFor([&] { return ReadText(file("devsim.out")).find("ready ") != std::string::npos; });
  if (!ready) ADD_FAILURE() << "zelmora-devsim did not start: " << ReadText(file("devsim.out"));
  return ready;
}

// Sends one command and waits for its answer line. A failed write returns before the count goes
// up, so the numbering stays in step with the commands that were really sent.
std::string EndToEnd::Devsim(const std::string& command) {
  const std::string line = command + "\n";
  if (devsim_in_ < 0 || write(devsim_in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    ADD_FAILURE() << "zelmora-devsim does not take commands";
    return "";
  }
  ++answers_;
  // Each command is answered by one line, in order.
  std::string answer;
  // Rereads the whole output each time and counts only lines that start with "ok" or "error".
  // After "ready ...", "ok" and "error x", the second command (answers_ is 2) gets "error x".
  const bool answered = WaitFor([&] {
    std::istringstream out(ReadText(file("devsim.out")));
    std::string l;
    int n = 0;
    while (std::getline(out, l))
      if ((l.rfind("ok", 0) == 0 || l.rfind("error", 0) == 0) && ++n == answers_) {
        answer = l;
        return true;
      }
    return false;
  });
  if (!answered) ADD_FAILURE() << "zelmora-devsim did not answer " << command;
  return answer;
}

bool EndToEnd::StartSessionBus() {
  if (!session_bus_.empty()) return true;
  if (!OnPath("dbus-daemon")) {
    ADD_FAILURE() << "needs dbus-daemon (scripts/setup installs it)";
    return false;
  }
  const std::string socket = file("session.bus");
  Process p;
  p.name = "dbus-daemon";
  p.pid = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket}, {}, -1,
                file("dbus.out"));
  // Recorded before the wait, so TearDown stops the daemon even if it never becomes ready.
  others_.push_back(p);
  // The socket's file comes at its bind, before the daemon listens: it is
  // up once a connection is taken.
  auto listening = [&socket] {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a small fixed array and needs room for the closing zero, which comes from the
    // cleared struct. A longer path can never connect and ends as a reported failure.
    if (socket.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, socket.c_str(), socket.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool up = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0) ::close(fd);
    return up;
  };
  // Watching for the daemon's exit as well ends the wait at once when it fails, instead of after
  // the full limit.
  if (!WaitFor([&] { return listening() || Exited(others_.back()); }) || others_.back().exited) {
    ADD_FAILURE() << "dbus-daemon did not start: " << ReadText(file("dbus.out"));
    return false;
  }
  session_bus_ = "unix:path=" + socket;
  return true;
}

// The returned pointer is owned by tray_, and is valid until TearDown or another StartTray
// replaces it.
TrayHost* EndToEnd::StartTray(bool shows) {
  if (!StartSessionBus()) return nullptr;
  auto host = std::make_shared<TrayHost>();
  if (!host->Start(session_bus_, shows)) {
    ADD_FAILURE() << "the tray did not start on " << session_bus_;
    return nullptr;
  }
  tray_ = host;
  return host.get();
}

bool EndToEnd::StartWayland() {
  if (!wayland_.empty()) return true;
  if (!Installed("weston") || !Installed("weston-screenshooter")) {
    ADD_FAILURE() << "needs weston and weston-screenshooter (scripts/setup installs them)";
    return false;
  }
  // One colour and nothing moving: what is not the background is a window.
  char background[16];
  std::snprintf(background, sizeof background, "0xff%06x", static_cast<unsigned>(kWaylandBackground));
  std::ofstream(file("weston.ini")) << "[core]\nidle-time=0\n"
                                    << "[shell]\nbackground-color=" << background << "\npanel-position=none\n"
                                    << "locking=false\nanimation=none\nstartup-animation=none\n"
                                    << "close-animation=none\nfocus-animation=none\n";
  // The pixman renderer needs no GPU; --debug lets the screenshot client in.
  const std::string socket = "zel-wayland";
  compositor_ =
      Process{Spawn({"weston", "--backend=headless-backend.so", "--use-pixman", "--width=1280", "--height=1024",
                     "--socket=" + socket, "--config=" + file("weston.ini"), "--debug", "--log=" + file("weston.log")},
                    {"XDG_RUNTIME_DIR=" + file("run")}, -1, file("weston.out")),
              "weston"};
  const std::string path = file("run/" + socket);
  struct stat st {};
  if (!WaitFor([&] { return stat(path.c_str(), &st) == 0 || Exited(compositor_); }) || compositor_.exited) {
    ADD_FAILURE() << "weston did not start: " << ReadText(file("weston.out")) << ReadText(file("weston.log"));
    return false;
  }
  // Must be set before the wait below, because ScreenshotWayland returns an empty image as long as
  // this is empty.
  wayland_ = socket;
  // The desktop is ready once its background covers the screen.
  const bool ready = WaitFor([&] {
    const Image shot = ScreenshotWayland("desktop");
    if (shot.empty()) return false;
    // Every 16th pixel each way is enough to tell a drawn desktop: 80 by 64 samples on the 1280 by
    // 1024 screen.
    for (int y = 0; y < shot.height(); y += 16)
      for (int x = 0; x < shot.width(); x += 16)
        if (shot.Pixel(x, y) != kWaylandBackground) return false;
    return true;
  });
  if (!ready)
    ADD_FAILURE() << "weston's desktop was never drawn (see desktop.png): " << ReadText(file("screenshooter.out"))
                  << ReadText(file("weston.log"));
  return ready;
}

Image EndToEnd::ScreenshotWayland(const std::string& name) {
  if (wayland_.empty()) return {};
  // The client writes "wayland-screenshot-<time>.png" into its working folder.
  const std::string dir = file("shots");
  std::error_code ec;
  // The file name holds a time and is not known beforehand. Emptying the folder first makes the
  // PNG found there the new one.
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  // The folder is passed as $1 instead of being put into the script, so it needs no quoting. The
  // exec lets the client keep the shell's pid, so a kill after the limit reaches the client
  // itself.
  const pid_t pid =
      Spawn({"sh", "-c", "cd \"$1\" && exec weston-screenshooter", "sh", dir},
            {"XDG_RUNTIME_DIR=" + file("run"), "WAYLAND_DISPLAY=" + wayland_}, -1, file("screenshooter.out"));
  int status = 0;
  if (!Reap(pid, &status, kLimit)) {
    End(pid, SIGKILL);
    return {};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() != ".png") continue;
    fs::rename(entry.path(), file(name + ".png"), ec);
    return ec ? Image{} : Image::Load(file(name + ".png"));
  }
  return {};
}

std::string EndToEnd::DevsimLog() const { return ReadText(file("devsim.log")); }

// Counts the word only with a space on both sides, so "open" does not match "reopened", and a word
// right before a line break is not counted. The search moves on by one character, so neighbours
// may share a space: " open open " gives 2.
int EndToEnd::LogCount(const std::string& word) const {
  const std::string log = DevsimLog();
  const std::string needle = " " + word + " ";
  int n = 0;
  for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
  return n;
}

bool EndToEnd::HandleHeld() const { return LogCount("open") > LogCount("close"); }

std::vector<std::string> EndToEnd::ProgramEnv() const {
  std::vector<std::string> env = {
      "XDG_DATA_HOME=" + file("data"), "XDG_CONFIG_HOME=" + file("config"), "XDG_CACHE_HOME=" + file("cache"),
      "XDG_STATE_HOME=" + file("state"), "XDG_RUNTIME_DIR=" + file("run"),
      // Without a simulator the socket is absent: never real devices.
      "ZELMORA_HID_SOCKET=" + file("devsim.sock"), "ZELMORA_DEBUG=1", "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory",
      // Nor the machine's sound cards: the headset's chip is the fake library.
      "ZELMORA_AUDIO_LIBRARY=" + BinDir() + "/libzelmora-fakeaudio.so", "ZELMORA_FAKE_AUDIO_LOG=" + file("audio.log")};
  // A sanitizer build's programs report as the tests' own binaries do.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  // An empty value counts as unset.
  if (!program_file_.empty()) env.push_back("ZELMORA_PROGRAM_DIR=");
  if (!session_bus_.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + session_bus_);
  // With a compositor, GDK picks its backend itself, as on a desktop.
  if (wayland_.empty()) env.push_back("GDK_BACKEND=x11");
  else env.push_back("WAYLAND_DISPLAY=" + wayland_);
  return env;
}

std::string EndToEnd::ProgramFile() const { return program_file_.empty() ? BinDir() + "/zelmora" : program_file_; }

Process& EndToEnd::Launch(const std::vector<std::string>& args, const std::string& name) {
  return LaunchBinary(ProgramFile(), args, name);
}

// A name without a slash is looked up in the program folder, any other is used as a path. This
// does not wait for a window; TearDown stops the process if it is still running.
Process& EndToEnd::LaunchBinary(const std::string& binary, const std::vector<std::string>& args,
                                const std::string& name) {
  std::vector<std::string> argv = {binary.find('/') == std::string::npos ? BinDir() + "/" + binary : binary};
  argv.insert(argv.end(), args.begin(), args.end());
  Process p;
  p.name = name;
  p.pid = Spawn(argv, ProgramEnv(), -1, file(name + ".out"));
  others_.push_back(p);
  return others_.back();
}

bool EndToEnd::StartProgram(const std::vector<std::string>& args, const std::string& name) {
  std::vector<std::string> argv = {ProgramFile()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Taken before the launch, so that only a query made after it counts as the new icon's arrival.
  const int queries = tray_ ? tray_->HostQueries() : 0;
  // This overwrites the previous entry. A program that still runs must be stopped first, or
  // TearDown will no longer know its pid.
  program_ = Process{Spawn(argv, ProgramEnv(), -1, file(name + ".out")), name};
  // Mapped is not enough: input reaches the controls once they are laid out
  // and drawn.
  const bool shown = WaitFor([&] { return Painted() || Exited(program_); });
  if (!shown || program_.exited) {
    ADD_FAILURE() << "the program's window did not appear; its output:\n" << Output(name);
    return false;
  }
  // With a tray, its icon has found its place too.
  if (tray_ && !WaitFor([&] { return tray_->HostQueries() > queries; })) {
    ADD_FAILURE() << "the program's icon did not reach the tray; its output:\n" << Output(name);
    return false;
  }
  return true;
}

std::string EndToEnd::Output(const std::string& name) const { return ReadText(file(name + ".out")); }

// A child can be reaped only once, so the result is remembered in p; later calls answer from there
// and p.status keeps the raw wait status.
bool EndToEnd::Exited(Process& p) {
  if (p.exited) return true;
  if (p.pid > 0 && waitpid(p.pid, &p.status, WNOHANG) == p.pid) p.exited = true;
  return p.exited;
}

void EndToEnd::Stop(Process& p) {
  if (p.pid <= 0 || Exited(p)) return;
  kill(p.pid, SIGTERM);
  if (!WaitFor([&] { return Exited(p); })) {
    ADD_FAILURE() << p.name << " did not end on SIGTERM";
    kill(p.pid, SIGKILL);
    waitpid(p.pid, &p.status, 0);
    p.exited = true;
  }
}

// The visible top-level windows that name this process in _NET_WM_PID, largest area first. Only
// direct children of the root are looked at. A 1000 by 468 window (468000) comes before a 300 by
// 200 one (60000), and equal areas keep the server's stacking order.
std::vector<unsigned long> EndToEnd::Windows(const Process& p) {
  std::vector<std::pair<long, unsigned long>> found;
  Display* d = X(x_);
  if (!d || p.pid <= 0) return {};
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* value = nullptr;
      // Xlib hands out 32-bit property items as an array of long, even where long has 64 bits,
      // hence the cast to long*.
      if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                             &value) == Success &&
          value && items == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<long*>(value)) == p.pid) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
          found.push_back({static_cast<long>(a.width) * a.height, children[i]});
      }
      if (value) XFree(value);
    }
    if (children) XFree(children);
  }
  std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::vector<unsigned long> windows;
  for (auto& f : found) windows.push_back(f.second);
  return windows;
}

// The largest visible window, or 0 if there is none. It is looked up anew on each call, so a
// bigger window opened later takes its place.
unsigned long EndToEnd::MainWindow() {
  const std::vector<unsigned long> w = Windows(program_);
  return w.empty() ? 0 : w.front();
}

bool EndToEnd::Geometry(unsigned long window, Rect* r) {
  Display* d = X(x_);
  XWindowAttributes a;
  if (!d || !window || !XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable) return false;
  Window child;
  int x = 0, y = 0;
  // The attributes give a position relative to the parent window; the translation gives it on the
  // screen, as Grab needs it.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  *r = {x, y, a.width, a.height};
  return a.width > 0 && a.height > 0;
}

std::string EndToEnd::Title(unsigned long window) {
  Display* d = X(x_);
  char* name = nullptr;
  if (!d || !window || !XFetchName(d, window, &name) || !name) return {};
  std::string title(name);
  XFree(name);
  return title;
}

Image EndToEnd::Grab(const Rect& want) {
  Display* d = X(x_);
  if (!d) return {};
  // Grabbed from this server's root, clipped to its screen: no other
  // test's windows can be there.
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  Rect r = want;
  // The far edges are computed before r.x and r.y change. On a 1280 by 1024 screen, {-10, 20, 100,
  // 50} gives x1 = 90 and y1 = 70, so the result is {0, 20, 90, 50}. XGetImage fails for an area
  // that reaches off the screen.
  const int x1 = std::min(r.x + r.width, sw), y1 = std::min(r.y + r.height, sh);
  r.x = std::max(r.x, 0);
  r.y = std::max(r.y, 0);
  r.width = x1 - r.x;
  r.height = y1 - r.y;
  if (r.width <= 0 || r.height <= 0) return {};
  XImage* xi = XGetImage(d, DefaultRootWindow(d), r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
  if (!xi) return {};
  Image image;
  image.width_ = r.width;
  image.height_ = r.height;
  image.pixels_.resize(static_cast<size_t>(r.width) * r.height);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      image.pixels_[static_cast<size_t>(y) * r.width + x] = static_cast<uint32_t>(XGetPixel(xi, x, y)) & 0xFFFFFF;
  XDestroyImage(xi);
  return image;
}

Image EndToEnd::Screenshot(const std::string& name) {
  Rect r;
  if (!Geometry(MainWindow(), &r)) return {};
  Image image = Grab(r);
  image.Save(file(name + ".png"));
  return image;
}

Image EndToEnd::ScreenshotRoot(const std::string& name) {
  Display* d = X(x_);
  if (!d) return {};
  Image image = Grab({0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))});
  image.Save(file(name + ".png"));
  return image;
}

// A window counts as drawn once a sampled pixel differs from its top left corner, so one that is
// still a single colour does not. Every fourth pixel is looked at in each direction.
bool EndToEnd::Painted() {
  Rect r;
  if (!Geometry(MainWindow(), &r)) return false;
  const Image image = Grab(r);
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
      if (image.Pixel(x, y) != image.Pixel(0, 0)) return true;
  return false;
}

bool EndToEnd::Xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = Spawn(argv, {}, -1, file("xdotool.out"));
  int status = 0;
  if (!Reap(pid, &status, kLimit)) {
    End(pid, SIGKILL);
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool EndToEnd::MoveTo(int x, int y) {
  const unsigned long w = MainWindow();
  return w && Xdo({"mousemove", "--window", std::to_string(w), std::to_string(x), std::to_string(y)});
}

// Coordinates are relative to the main window. Move and click go in one xdotool run, so no second
// start falls between them.
bool EndToEnd::Click(int x, int y, int button) {
  const unsigned long w = MainWindow();
  return w && Xdo({"mousemove", "--window", std::to_string(w), std::to_string(x), std::to_string(y), "click",
                   std::to_string(button)});
}

bool EndToEnd::Key(const std::string& keys) {
  const unsigned long w = MainWindow();
  // windowfocus sets the X input focus directly, which works without a window manager. The keys
  // then go to whichever window has the focus.
  return w && Xdo({"windowfocus", std::to_string(w), "key", keys});
}

bool EndToEnd::Type(const std::string& text) {
  const unsigned long w = MainWindow();
  return w && Xdo({"windowfocus", std::to_string(w), "type", text});
}

}  // namespace e2e

namespace e2e {

bool EndToEnd::SignalDevsim(int signal) { return devsim_pid_ > 0 && ::kill(devsim_pid_, signal) == 0; }

// Sends the close request a window manager sends for its close button. True means the message was
// sent, not that the window closed: the program may still ask or refuse.
bool EndToEnd::CloseByWindowManager(unsigned long window) {
  Display* x = XOpenDisplay(display_.c_str());
  if (!x) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(x, window, False, NoEventMask, &e) != 0;
  // The request may still be in Xlib's buffer; the sync has the server process it before the
  // connection closes.
  XSync(x, False);
  XCloseDisplay(x);
  return sent;
}

// Returns the milliseconds until the window's program answers a _NET_WM_PING, or -1 if it does not
// in time or the display cannot be opened. The answer comes from the program's event loop, so a
// busy one shows as a long time or -1.
int EndToEnd::PingMs(unsigned long window, int limit_ms) {
  // A connection of its own, so the answer is not mixed with other events.
  Display* x = XOpenDisplay(display_.c_str());
  if (!x) return -1;
  const Window root = DefaultRootWindow(x);
  // A program answers by sending the message back to the root window, where only clients that
  // selected these events receive it. So the selection has to come before the ping.
  XSelectInput(x, root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(x, "_NET_WM_PING", False);
  // Each ping carries a new number, so a late answer to an earlier one is not taken for this
  // one's.
  static long serial = 0x5A00;
  const long stamp = ++serial;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = protocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(ping);
  e.xclient.data.l[1] = stamp;
  e.xclient.data.l[2] = static_cast<long>(window);
  const auto start = std::chrono::steady_clock::now();
  XSendEvent(x, window, False, NoEventMask, &e);
  XFlush(x);
  int answered = -1;
  for (;;) {
    // Measured before the queue is read, so the pass that goes over the limit still accepts an
    // answer that is already waiting.
    const int elapsed = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    while (XPending(x) > 0) {
      XEvent got;
      XNextEvent(x, &got);
      if (got.type == ClientMessage && got.xclient.message_type == protocols &&
          static_cast<Atom>(got.xclient.data.l[0]) == ping && got.xclient.data.l[1] == stamp)
        answered = elapsed;
    }
    if (answered >= 0 || elapsed > limit_ms) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  XCloseDisplay(x);
  return answered;
}

}  // namespace e2e
