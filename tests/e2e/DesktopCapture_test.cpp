// The real program records a macro from keys meant for another program: while
// recording, the keyboard is the program's, the other program gets nothing,
// and afterwards it gets its keys again; a grab held by another program makes
// recording fall back to the program's own window without hanging.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/e2e.h"

// Last: Xlib's macros (None, Bool) would meet the test framework's names.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Where the controls are in the main window at 96 DPI.
constexpr int kMacrosTabX = 803, kMacrosTabY = 168;
constexpr int kAddMacroX = 43, kAddMacroY = 533;
constexpr int kRecordX = 322, kRecordY = 218;
constexpr int kConfirmX = 436, kConfirmY = 389;
constexpr int kStripeX = 302, kStripeY = 234;
constexpr int kRecordMarkX = 280, kRecordMarkY = 218;

// A second small X client: one window in the screen's corner, beside the
// program's, that counts the keys it receives.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& display) {
    x_ = XOpenDisplay(display.c_str());
    if (!x_) return;
    window_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 120, 100, 0, 0, 0xFFFFFF);
    XSelectInput(x_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapRaised(x_, window_);
    XEvent e;
    do XWindowEvent(x_, window_, StructureNotifyMask, &e);
    while (e.type != MapNotify);
  }
  ~OtherProgram() {
    if (x_) XCloseDisplay(x_);
  }
  bool ok() const { return x_ != nullptr; }
  void Focus() {
    XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
    XSync(x_, False);
  }
  int Keys() {
    XSync(x_, False);
    XEvent e;
    while (XCheckWindowEvent(x_, window_, KeyPressMask | KeyReleaseMask, &e)) ++keys_;
    return keys_;
  }
  int GrabKeyboard() {
    const int r = XGrabKeyboard(x_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSync(x_, False);
    return r;
  }
  void UngrabKeyboard() {
    XUngrabKeyboard(x_, CurrentTime);
    XSync(x_, False);
  }

 private:
  Display* x_ = nullptr;
  Window window_ = 0;
  int keys_ = 0;
};

class DesktopCaptureEndToEnd : public e2e::EndToEnd {
 protected:
  fs::path Folder() { return fs::path(file("data")) / "ZELMORA" / "keyboard"; }
  // Whether the pixel is the skin's accent (plain or hot) the message box's
  // title stripe and confirm button are drawn in.
  static bool Accent(const e2e::Image& shot, int x, int y) {
    const uint32_t p = shot.empty() ? 0 : shot.Pixel(x, y);
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > 0xE0 && g < 0x70 && b > 0x40 && b < 0xA0;
  }
  // The record button's red mark shows: the macro panel is in its editing look.
  bool RecordButtonShown() {
    const e2e::Image shot = Screenshot("record_button");
    const uint32_t p = shot.empty() ? 0 : shot.Pixel(kRecordMarkX, kRecordMarkY);
    return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x80;
  }
  // The keyboard page with one new, empty macro selected.
  void OpenMacroPanel() {
    ASSERT_TRUE(StartDevsim({"keyboard"}));
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(WaitFor([&] { return DevsimLog().find(" out 04 02 00 02") != std::string::npos; })) << DevsimLog();
    ASSERT_TRUE(WaitFor([&] { return Click(kMacrosTabX, kMacrosTabY) && RecordButtonShown(); }))
        << "the macros tab did not show the macro panel";
    ASSERT_TRUE(Click(kAddMacroX, kAddMacroY));
    ASSERT_TRUE(WaitFor([&] {
      const e2e::Image shot = Screenshot("macro_confirm");
      return Accent(shot, kStripeX, kStripeY) && Accent(shot, kConfirmX, kConfirmY);
    }));
    ASSERT_TRUE(Click(kConfirmX, kConfirmY));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(Folder() / "macro.config"); }));
  }
  // The saved macro once a recording stopped; empty until it is written.
  std::string SavedMacro() {
    const std::string config = ReadText(Folder() / "macro.config");
    const auto at = config.find("\"Guid\" : \"");
    if (at == std::string::npos) return "";
    const std::string guid = config.substr(at + 10, config.find('"', at + 10) - at - 10);
    return ReadText(Folder() / (guid + ".mac"));
  }
  static size_t Events(const std::string& macro) {
    size_t n = 0;
    for (size_t at = macro.find("\"Action\""); at != std::string::npos; at = macro.find("\"Action\"", at + 1)) ++n;
    return n;
  }
};

TEST_F(DesktopCaptureEndToEnd, KeysForAnotherProgramAreRecordedAndNeverReachIt) {
  OpenMacroPanel();
  OtherProgram other(display());
  ASSERT_TRUE(other.ok());

  ASSERT_TRUE(Click(kRecordX, kRecordY));
  ASSERT_TRUE(WaitFor([&] { return !RecordButtonShown(); }));
  other.Focus();
  ASSERT_TRUE(Xdo({"key", "a"}));
  ASSERT_TRUE(Xdo({"key", "b"}));
  // The recording holds the keyboard: the other program cannot take it.
  EXPECT_NE(other.GrabKeyboard(), GrabSuccess);
  ASSERT_TRUE(Click(kRecordX, kRecordY));  // the stop button
  ASSERT_TRUE(WaitFor([&] { return SavedMacro().find("\"Events\"") != std::string::npos; }))
      << "the recorded macro was not saved";
  EXPECT_EQ(Events(SavedMacro()), 4u) << SavedMacro();  // a and b, a press and a release each
  EXPECT_EQ(other.Keys(), 0);

  // After recording the other program has its keys again.
  other.Focus();
  ASSERT_TRUE(Xdo({"key", "c"}));
  EXPECT_TRUE(WaitFor([&] { return other.Keys() >= 2; }));

  // Ended by a signal while recording: the keyboard is free once it is gone.
  ASSERT_TRUE(Click(kRecordX, kRecordY));
  ASSERT_TRUE(WaitFor([&] { return !RecordButtonShown(); }));
  EXPECT_NE(other.GrabKeyboard(), GrabSuccess);
  Stop(program());
  EXPECT_EQ(other.GrabKeyboard(), GrabSuccess);
  other.UngrabKeyboard();
  EXPECT_EQ(Output().find("key capture:"), std::string::npos) << Output();
}

TEST_F(DesktopCaptureEndToEnd, AGrabHeldByAnotherProgramMakesRecordingFallBack) {
  OpenMacroPanel();
  OtherProgram other(display());
  ASSERT_TRUE(other.ok());
  ASSERT_EQ(other.GrabKeyboard(), GrabSuccess);

  ASSERT_TRUE(Click(kRecordX, kRecordY));
  ASSERT_TRUE(WaitFor([&] { return !RecordButtonShown(); }));
  EXPECT_TRUE(WaitFor([&] { return Output().find("another program holds the keyboard") != std::string::npos; }))
      << Output();
  // The keys are the grabbing program's; the program records none of them and
  // still answers its stop button.
  ASSERT_TRUE(Xdo({"key", "a"}));
  EXPECT_TRUE(WaitFor([&] { return other.Keys() >= 2; }));
  ASSERT_TRUE(Click(kRecordX, kRecordY));
  ASSERT_TRUE(WaitFor([&] { return RecordButtonShown(); }));
  EXPECT_TRUE(WaitFor([&] { return !SavedMacro().empty(); }));
  EXPECT_EQ(Events(SavedMacro()), 0u) << SavedMacro();
  other.UngrabKeyboard();
}

}  // namespace
