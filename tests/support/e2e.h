// The fixture of every end-to-end test: the real program on an X server of
// the test's own, against zelmora-devsim, in scratch data folders.
//
//   class KeyboardPage : public e2e::EndToEnd {};
//   TEST_F(KeyboardPage, ShowsTheKeys) {
//     ASSERT_TRUE(StartDevsim({"keyboard"}));
//     ASSERT_TRUE(StartProgram());
//     ASSERT_TRUE(WaitFor([&] { return HandleHeld(); }));
//     e2e::Image shot = Screenshot("keys");
//     ...
//   }
//
// Each test gets a private Xvfb (its display number chosen by the server, so
// tests running side by side never meet), its own run folder with the data,
// config and runtime roots, the simulator's socket, log and output, the
// program's output and the screenshots. Everything is stopped at the end;
// the run folder is removed after a pass and kept after a failure (its place
// is printed). ZELMORA_E2E_KEEP=1 keeps it always. A test that asks for it
// gets a headless Wayland compositor of its own as well (StartWayland).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// Waits are bounds, not pauses: a condition that holds ends the wait at once.
inline constexpr std::chrono::milliseconds kLimit = 60s;

// A file's whole content; empty when it cannot be read.
std::string ReadText(const std::string& path);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// A screenshot in memory (0xRRGGBB pixels).
class Image {
 public:
  Image() = default;
  static Image Load(const std::string& png);
  bool Save(const std::string& png) const;
  bool empty() const { return width_ == 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  uint32_t Pixel(int x, int y) const;
  // Share (0..1) of the rectangle's pixels whose grey level is above
  // `threshold` (0..1); parts outside the image count as not lit.
  double Ink(const Rect& r, double threshold = 0.35) const;

 private:
  friend class EndToEnd;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
};

// A process the fixture started; stopped by the fixture at the end.
struct Process {
  pid_t pid = -1;
  std::string name;
  bool exited = false;
  int status = 0;
};

class TrayHost;

class EndToEnd : public testing::Test {
 public:
  static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kLimit);
  // The tool is on PATH.
  static bool Installed(const std::string& tool);

 protected:
  void SetUp() override;
  void TearDown() override;

  // A file in the run folder.
  std::string file(const std::string& name) const;
  const std::string& display() const { return display_; }

  // zelmora-devsim with these devices (and options such as "--frame-us",
  // "0"), its standard input a command pipe; waits for "ready".
  bool StartDevsim(const std::vector<std::string>& devices, const std::vector<std::string>& options = {});
  // Sends one command line and returns its answer ("ok ..." or "error ...").
  std::string Devsim(const std::string& command);
  std::string DevsimLog() const;
  // Times " open " / " close " (or another word) stands in the simulator's log.
  int LogCount(const std::string& word) const;
  // The program holds an interface open: more opens than closes in the log.
  bool HandleHeld() const;
  // Sends the simulator a signal (SIGSTOP makes every device fall silent,
  // SIGCONT lets them answer again).
  bool SignalDevsim(int signal);

  // A session bus of the test's own (dbus-daemon); programs started after it
  // are on it. Without it they have none (never the desktop's).
  bool StartSessionBus();
  const std::string& session_bus() const { return session_bus_; }
  // A tray on that bus (see tray_host.h) that shows the program's icon, or
  // with `shows` false one that shows nothing; null when it did not start.
  // While a tray shows the icon, the close button only hides the window.
  TrayHost* StartTray(bool shows = true);

  // A headless Wayland compositor (weston) of the test's own, on a plain
  // background without panel or animations: programs started afterwards get
  // it as WAYLAND_DISPLAY beside the X server's DISPLAY and no GDK_BACKEND,
  // as on a Wayland desktop. False when it did not start. Stopped last.
  bool StartWayland();
  const std::string& wayland_display() const { return wayland_; }
  // The background's colour on that compositor.
  static constexpr uint32_t kWaylandBackground = 0x203040;
  // The compositor's whole screen to "<name>.png"; empty when none came.
  Image ScreenshotWayland(const std::string& name);

  // Starts the program (pointed at the simulator when one runs) and waits
  // until its main window is mapped and drawn. Its output goes to "<name>.out".
  bool StartProgram(const std::vector<std::string>& args = {}, const std::string& name = "zelmora");
  // Starts another copy with the same folders, without waiting for a window.
  Process& Launch(const std::vector<std::string>& args, const std::string& name);
  // Starts another program of the build (as "zelmora-audiorecord"), or the
  // one at a path, with the program's folders and environment; its output
  // goes to "<name>.out".
  Process& LaunchBinary(const std::string& binary, const std::vector<std::string>& args, const std::string& name);
  Process& program() { return program_; }
  std::string Output(const std::string& name = "zelmora") const;
  // True once the process has ended; its wait status in p.status.
  bool Exited(Process& p);
  // Asks the process to end (SIGTERM) and waits for it.
  void Stop(Process& p);

  // The process's mapped top-level windows (found by its process id), the
  // largest first.
  std::vector<unsigned long> Windows(const Process& p);
  // The program's largest mapped window; 0 when none is mapped.
  unsigned long MainWindow();
  // Where the window is on the screen; false when it is gone or unmapped.
  bool Geometry(unsigned long window, Rect* r);
  // The window's title (WM_NAME); empty when it has none or is gone.
  std::string Title(unsigned long window);
  // The main window is mapped and drawn (not one plain colour).
  bool Painted();
  // What a window manager sends for Alt+F4 or a taskbar's "Close window"
  // (WM_DELETE_WINDOW); false when it could not be sent.
  bool CloseByWindowManager(unsigned long window);
  // Milliseconds the window took to answer a window manager's ping
  // (_NET_WM_PING); -1 when no answer came within limit_ms.
  int PingMs(unsigned long window, int limit_ms);

  // Grabs the main window (or the screen of this test's server) to
  // "<name>.png" in the run folder and returns it.
  Image Screenshot(const std::string& name);
  Image ScreenshotRoot(const std::string& name);

  // Input on this test's server. Points are relative to the main window.
  bool Click(int x, int y, int button = 1);
  bool MoveTo(int x, int y);
  bool Key(const std::string& keys);
  bool Type(const std::string& text);
  // xdotool with these arguments on this test's display.
  bool Xdo(const std::vector<std::string>& args);

  // The screen of this test's server; a subclass may set another in its
  // constructor.
  std::string screen_ = "1280x1024x24";
  // The program StartProgram and Launch start: the build's when empty. Another
  // copy (an installed one) is started without ZELMORA_PROGRAM_DIR, so it
  // finds its resources by its own place as it would on a desktop.
  std::string program_file_;

 private:
  bool StartServer();
  pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in,
              const std::string& out);
  std::vector<std::string> ProgramEnv() const;
  std::string ProgramFile() const;
  Image Grab(const Rect& r);
  std::string run_;
  std::string display_;
  std::string session_bus_;
  std::shared_ptr<TrayHost> tray_;
  std::string wayland_;  // the compositor's socket, in the run folder
  Process compositor_;
  pid_t server_ = -1;
  void* x_ = nullptr;  // the fixture's own connection to the server
  Process program_;
  std::deque<Process> others_;
  pid_t devsim_pid_ = -1;
  int devsim_in_ = -1;
  int answers_ = 0;
};

}  // namespace e2e
