// The real program in an X server with zelmora-devsim: a keyboard plugged in
// shows its tab, unplugged hides it. The simulator's log shows the program
// opening and closing the keyboard's interfaces; screenshots show the tab.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string BinDir() {
  const char* dir = std::getenv("ZELMORA_PROGRAM_DIR");
  return dir ? dir : fs::current_path().string();
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls until the condition holds or the time is up (the processes run on
// real time; this is a bound, not a pause).
template <typename F>
bool WaitFor(F condition, std::chrono::milliseconds limit = 15000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

pid_t Spawn(const std::vector<std::string>& args, int stdinFd, const std::string& outFile,
            const std::vector<std::string>& env) {
  pid_t pid = fork();
  if (pid == 0) {
    if (stdinFd >= 0) dup2(stdinFd, 0);
    FILE* out = fopen(outFile.c_str(), "w");
    if (out) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Opens and closes of interface handles in the simulator's log.
int Count(const std::string& log, const std::string& what) {
  int n = 0;
  for (size_t at = log.find(" " + what + " "); at != std::string::npos; at = log.find(" " + what + " ", at + 1)) ++n;
  return n;
}

// The program holds a handle: an interface opened and not yet closed.
bool HandleHeld(const std::string& log) { return Count(log, "open") > Count(log, "close"); }

// An X server of the test's own, so windows of tests running beside this one
// never cover the program's window.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    if (Shell("command -v Xvfb").empty()) return;
    // Xvfb picks a free display itself and writes its number to the pipe.
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      Stop();
      return;
    }
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
  }
  ~PrivateDisplay() { Stop(); }
  bool ok() const { return !name_.empty(); }

 private:
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  std::string name_;
  pid_t pid_ = -1;
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

bool MainWindowGeometry(Geometry* g) {
  const std::string id = Shell("xdotool search --onlyvisible --name '^ZELMORA$' 2>/dev/null | head -1");
  if (id.empty()) return false;
  const std::string info = Shell("xdotool getwindowgeometry --shell " + id);
  std::istringstream in(info);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("X=", 0) == 0) g->x = std::atoi(line.c_str() + 2);
    if (line.rfind("Y=", 0) == 0) g->y = std::atoi(line.c_str() + 2);
    if (line.rfind("WIDTH=", 0) == 0) g->width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) g->height = std::atoi(line.c_str() + 7);
  }
  return g->width > 0 && g->height > 0;
}

// Share of pixels in the device list (below the caption bar) that differ
// from the bar's dark background: icons and captions of shown tabs.
double DeviceListInk(const std::string& shot, const Geometry& g) {
  const int scale = g.width >= 1400 ? 3 : 2;  // 144 or 96 DPI layouts
  const int top = g.y + 48 * scale / 2;
  const int height = 96 * scale / 2;
  const std::string crop = std::to_string(g.width * 6 / 10) + "x" + std::to_string(height) + "+" +
                           std::to_string(g.x + 40 * scale / 2) + "+" + std::to_string(top);
  const std::string out = Shell("convert '" + shot + "' -crop " + crop +
                                " -colorspace Gray -threshold 35% -format '%[fx:mean]' info: 2>/dev/null");
  return std::atof(out.c_str());
}

TEST(EndToEnd, KeyboardTabFollowsPlugAndUnplug) {
  if (Shell("command -v xdotool").empty() || Shell("command -v import").empty())
    GTEST_SKIP() << "needs xdotool and import";
  PrivateDisplay display;
  if (!display.ok()) GTEST_SKIP() << "needs Xvfb";
  TempDir dir;
  const std::string bin = BinDir();
  const std::string socket = dir.file("devsim.sock");
  const std::string log = dir.file("devsim.log");
  const std::string shots = bin + "/e2e";
  fs::create_directories(shots);

  int commands[2];
  ASSERT_EQ(pipe2(commands, O_CLOEXEC), 0);
  const pid_t devsim = Spawn({bin + "/zelmora-devsim", "--socket", socket, "--log", log, "keyboard"}, commands[0],
                             dir.file("devsim.out"), {});
  close(commands[0]);
  auto command = [&](const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(commands[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  };
  ASSERT_TRUE(WaitFor([&] { return ReadFile(dir.file("devsim.out")).find("ready") != std::string::npos; }));
  // Start with the keyboard out, so the program sees it arrive.
  command("unplug keyboard");

  const std::string dataHome = "XDG_DATA_HOME=" + dir.file("data");
  const std::string configHome = "XDG_CONFIG_HOME=" + dir.file("config");
  const std::string runtime = "XDG_RUNTIME_DIR=" + dir.file("run");
  fs::create_directories(dir.file("run"));
  fs::permissions(dir.file("run"), fs::perms::owner_all);
  const pid_t program = Spawn({bin + "/zelmora"}, -1, dir.file("zelmora.out"),
                              {"ZELMORA_HID_SOCKET=" + socket, dataHome, configHome, runtime});
  Geometry g;
  ASSERT_TRUE(WaitFor([&] { return MainWindowGeometry(&g); })) << ReadFile(dir.file("zelmora.out"));

  const std::string before = shots + "/keyboard_absent.png";
  const std::string plugged = shots + "/keyboard_plugged.png";
  const std::string unplugged = shots + "/keyboard_unplugged.png";
  auto screenshot = [&](const std::string& file) { Shell("import -window root '" + file + "'"); };

  screenshot(before);
  command("plug keyboard");
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(ReadFile(log)); })) << ReadFile(log);
  ASSERT_TRUE(WaitFor([&] {
    screenshot(plugged);
    MainWindowGeometry(&g);
    return DeviceListInk(plugged, g) > DeviceListInk(before, g) + 0.002;
  })) << "keyboard tab not shown; see "
      << plugged;

  command("unplug keyboard");
  ASSERT_TRUE(WaitFor([&] {
    const std::string l = ReadFile(log);
    return Count(l, "open") > 0 && !HandleHeld(l);
  })) << ReadFile(log);
  ASSERT_TRUE(WaitFor([&] {
    screenshot(unplugged);
    return DeviceListInk(unplugged, g) < DeviceListInk(plugged, g) - 0.002;
  })) << "keyboard tab still shown; see "
      << unplugged;

  kill(program, SIGTERM);
  int status = 0;
  waitpid(program, &status, 0);
  close(commands[1]);
  waitpid(devsim, &status, 0);
}

bool Exited(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }

TEST(EndToEnd, ASecondStartBringsBackTheHiddenWindowAndEnds) {
  if (Shell("command -v xdotool").empty()) GTEST_SKIP() << "needs xdotool";
  PrivateDisplay display;
  if (!display.ok()) GTEST_SKIP() << "needs Xvfb";
  TempDir dir;
  const std::string bin = BinDir();
  fs::create_directories(dir.file("run"));
  fs::permissions(dir.file("run"), fs::perms::owner_all);
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + dir.file("data"), "XDG_CONFIG_HOME=" + dir.file("config"),
                                        "XDG_RUNTIME_DIR=" + dir.file("run"),
                                        "ZELMORA_HID_SOCKET=" + dir.file("none.sock")};
  const pid_t first = Spawn({bin + "/zelmora"}, -1, dir.file("first.out"), env);
  Geometry g;
  ASSERT_TRUE(WaitFor([&] { return MainWindowGeometry(&g); })) << ReadFile(dir.file("first.out"));

  // The instance lock belongs to this user alone.
  struct stat st {};
  ASSERT_EQ(stat((dir.file("run") + "/zelmora/Gaming device.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The close button only hides the window.
  const int scale100 = g.width * 100 / 1000;
  const std::string id = Shell("xdotool search --onlyvisible --name '^ZELMORA$' | head -1");
  Shell("xdotool mousemove --window " + id.substr(0, id.find('\n')) + " " +
        std::to_string(g.width - 26 * scale100 / 100) + " " + std::to_string(24 * scale100 / 100) + " click 1");
  ASSERT_TRUE(WaitFor([&] {
    Geometry h;
    return !MainWindowGeometry(&h);
  })) << "the window did not hide";
  int status = 0;
  EXPECT_FALSE(Exited(first, &status));

  const pid_t second = Spawn({bin + "/zelmora"}, -1, dir.file("second.out"), env);
  ASSERT_TRUE(WaitFor([&] { return Exited(second, &status); })) << "the second start did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(WaitFor([&] { return MainWindowGeometry(&g); })) << "the first window did not come back";

  kill(first, SIGTERM);
  waitpid(first, &status, 0);
}

}  // namespace
