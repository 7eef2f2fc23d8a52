// The key-capture hook: while installed, every key event of the desktop (on
// X11, through a keyboard grab; elsewhere of the program's windows) goes to
// one target window as the registered message of the capture mode, and every
// key but the lock keys is swallowed; the hook library does the same for
// mouse buttons during recording. One hook per process; its
// state is process-wide. UI thread only.
#pragma once

#include "platform/win32.h"

// Capture modes; the hook compares the whole value.
enum HookMode {
  kHookSingleKey = 1,
  kHookHitKey = 2,
  kHookRecord = 4,
  kHookInsertBefore = 8,
  kHookInsertAfter = 16,
  kHookReplace = 32,
  kHookMouseSingleKey = 256,
  kHookMouseHitKey = 512,
  kHookMouseRecord = 1024,
};

class CDeviceHook {
 public:
  CDeviceHook() = default;
  CDeviceHook(const CDeviceHook&) = delete;
  CDeviceHook& operator=(const CDeviceHook&) = delete;
  virtual ~CDeviceHook();

  // Replaces any hook by one in this mode for target: 1 on success.
  int Install(int mode, HWND target, bool keyboardHook, bool libraryHook);
  // 1 when a keyboard hook was removed, else 0.
  int Uninstall();

  // The process-wide state.
  static int Mode();
  static HWND Target();
  static bool KeyboardHookInstalled();
  static bool LibraryHookInstalled();
  // The registered message the keyboard hook sends in a mode; 0 for none.
  static UINT KeyMessageOfMode(int mode);
  // The twenty hook and mouse messages in their registration order.
  static const UINT* Messages();
  static constexpr int kMessageCount = 20;
};
