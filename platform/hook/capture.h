// Key and mouse capture. The window host feeds every key and mouse event of
// the program's windows here before its normal dispatch, and on X11 those of
// the whole desktop while it is grabbed (platform/hook/desktop.h); an
// installed capture sees each one by value and may swallow it, so no window
// receives it. Lock keys (Caps Lock, Num Lock, Scroll Lock) and keys without a
// virtual-key code (vk 0) are reported but always pass, so the lock keys keep
// toggling. One key capture and one mouse capture per process; installing
// replaces the previous one. UI thread only.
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
  DWORD time = 0;  // milliseconds, the tick count of the event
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

// --- The records the hook messages point to ---------------------------------
// Receivers of the hook messages get a pointer to one of these in lParam,
// valid only while they handle the message; they copy what they need.

#define LLKHF_EXTENDED 0x00000001
#define LLKHF_INJECTED 0x00000010
#define LLKHF_ALTDOWN 0x00000020
#define LLKHF_UP 0x00000080

struct KBDLLHOOKSTRUCT {
  DWORD vkCode;
  DWORD scanCode;
  DWORD flags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};
using PKBDLLHOOKSTRUCT = KBDLLHOOKSTRUCT*;

struct MOUSEHOOKSTRUCT {
  POINT pt;
  HWND hwnd;
  UINT wHitTestCode;
  ULONG_PTR dwExtraInfo;
};
struct MOUSEHOOKSTRUCTEX : MOUSEHOOKSTRUCT {
  DWORD mouseData;  // high word: the X button (1 or 2)
};

namespace platform::hook {
// The low-level hook record of a key event.
KBDLLHOOKSTRUCT ToHookStruct(const KeyEvent& event);
// The mouse hook record of a mouse event over the window.
MOUSEHOOKSTRUCTEX ToHookStruct(const MouseEvent& event, HWND hwnd);
}  // namespace platform::hook

// The mouse hook library: while installed for a window, every mouse button
// event of the program's windows (of the whole desktop on X11) is sent (SendMessageW, at once) to that
// window as the registered message of the mode, wParam the mouse message and
// lParam a MOUSEHOOKSTRUCTEX*: mode 4 "WM_HOOK_KEY_MSMACRO_MSG", 8
// "WM_HOOK_KEY_MSMACROPREVIOUS_MSG", 16 "WM_HOOK_KEY_MSMACROLATER_MSG", 32
// "WM_HOOK_KEY_MSMACROSINGLE_MSG"; other modes send nothing. The events still
// reach their windows. Uses the process's one mouse capture. Result 1.
int InstallHook(HWND hwnd, int mode);
// Ends it when it was installed for that window. Result 1 when it was.
int UnInstallHook(HWND hwnd);
