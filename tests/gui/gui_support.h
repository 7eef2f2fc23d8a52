// Helpers of the GUI tests: a private runtime folder per test, a display
// check, pumping GTK's loop until something happened, and input injected
// through the X server with xdotool.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win32.h"

namespace guitest {

// Gives the test its own bus and message registry, so tests running side by
// side do not see each other's windows.
class GuiTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string runtime_dir_;
  std::string saved_runtime_;
};

// True when GTK could open the display (the test skips otherwise).
bool HaveDisplay();
// Runs GTK's loop until pred() holds; false after timeout_ms.
bool PumpUntil(const std::function<bool()>& pred, int timeout_ms = 5000);
// Runs the loop for what is pending now.
void PumpPending();
// xdotool with these arguments; true when it ran.
bool Xdo(const std::string& args);
// Moves the pointer to a point of the screen and clicks the left button.
bool ClickAt(POINT screen);
// The X window id of a window's GTK window, for xdotool.
unsigned long XidOf(HWND hwnd);
// Waits until the window is on the screen where it says it is.
bool WaitShown(HWND hwnd);

}  // namespace guitest
