// The real program records a macro from keys meant for another program: while
// recording, the keyboard is the program's, the other program gets nothing,
// and afterwards it gets its keys again; a grab held by another program makes
// recording fall back to the program's own window without hanging.
#include <gtest/gtest.h>

#include "MacroPanelFixture.h"

// Last: Xlib's macros (None, Bool) would meet the test framework's names.
#include <X11/Xlib.h>

namespace {

using namespace e2e;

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

using DesktopCaptureEndToEnd = e2e::MacroPanelEndToEnd;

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
