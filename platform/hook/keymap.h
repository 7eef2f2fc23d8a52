// Physical keys as Windows names them: the virtual-key code a low-level
// keyboard hook reports (left and right modifiers apart), the set-1 scan code
// and the extended flag. Keys are identified by their Linux evdev code, which
// is layout independent; X11 and GDK hardware keycodes are evdev + 8.
#pragma once

#include "platform/win32.h"

namespace platform::hook {

struct KeyCode {
  DWORD vk = 0;
  DWORD scan = 0;
  bool extended = false;
};

// False for keys without a Windows counterpart.
bool KeyFromEvdev(unsigned evdev_code, KeyCode* out);
inline bool KeyFromX11Keycode(unsigned keycode, KeyCode* out) { return keycode >= 8 && KeyFromEvdev(keycode - 8, out); }
// Window messages name modifiers without their side (VK_SHIFT, VK_CONTROL, VK_MENU).
DWORD WindowMessageVk(DWORD vk);
// The lParam of WM_KEYDOWN and its kin: repeat count 1, scan code, extended
// flag, context (Alt held), previous state and transition bits.
LPARAM KeyMessageLParam(const KeyCode& key, bool down, bool alt_held, bool was_down);

// The lock keys, which capture never swallows.
bool IsLockKey(DWORD vk);
// Keys capture reports but never swallows: the lock keys and keys without a
// virtual-key code (vk 0), which go on untouched.
inline bool PassesCapture(DWORD vk) { return vk == 0 || IsLockKey(vk); }

}  // namespace platform::hook
