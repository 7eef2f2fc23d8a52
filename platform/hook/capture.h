// Key and mouse capture for the program's own windows. The window host feeds
// every key and mouse event here before its normal dispatch; an installed
// capture sees each one by value and may swallow it, so no window receives it.
// Lock keys (Caps Lock, Num Lock, Scroll Lock) are reported but always pass,
// so they keep toggling. One key capture and one mouse capture per process;
// installing replaces the previous one. UI thread only.
#pragma once

#include <functional>

#include "platform/win32.h"

namespace platform::hook {

struct KeyEvent {
  UINT message = 0;  // WM_KEYDOWN 0x0100, WM_KEYUP 0x0101, WM_SYSKEYDOWN 0x0104, WM_SYSKEYUP 0x0105
  DWORD vk = 0;      // left and right modifiers apart, as a low-level hook reports them
  DWORD scan = 0;
  bool extended = false;
  bool down = false;
  DWORD time = 0;    // milliseconds, the tick count of the event
};

struct MouseEvent {
  UINT message = 0;  // WM_MOUSEMOVE, WM_LBUTTONDOWN ... WM_XBUTTONUP, WM_MOUSEWHEEL
  POINT point{};     // screen coordinates
  WORD xbutton = 0;  // 1 or 2 for the X buttons, else 0
  short wheel = 0;   // wheel delta (120 per notch) for WM_MOUSEWHEEL
  DWORD time = 0;
};

// Returns true to swallow the event.
using KeyCapture = std::function<bool(const KeyEvent&)>;
using MouseCapture = std::function<bool(const MouseEvent&)>;

void SetKeyCapture(KeyCapture capture);  // an empty function removes it
void SetMouseCapture(MouseCapture capture);
bool HasKeyCapture();
bool HasMouseCapture();

// Called by the window host for each event before it dispatches it. True when
// the event was swallowed and must go no further.
bool FeedKey(const KeyEvent& event);
bool FeedMouse(const MouseEvent& event);

}  // namespace platform::hook
