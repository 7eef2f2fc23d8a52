/*
 * Translates keys between evdev codes, virtual-key codes and window message parameters, without
 * keeping any state.
 */
#include "platform/hook/keymap.h"

#include "platform/hook/keymap_table.h"

namespace platform::hook {

// Linear search where the first matching row wins; out is left unwritten on false.
bool KeyFromEvdev(unsigned evdev_code, KeyCode* out) {
  for (const KeyRow& row : kKeyRows) {
    if (row.evdev == evdev_code) {
      *out = KeyCode{row.vk, row.scan, row.extended};
      return true;
    }
  }
  return false;
}

DWORD WindowMessageVk(DWORD vk) {
  switch (vk) {
    case 0xA0:
    case 0xA1:
      return 0x10;  // VK_SHIFT
    case 0xA2:
    case 0xA3:
      return 0x11;  // VK_CONTROL
    case 0xA4:
    case 0xA5:
      return 0x12;  // VK_MENU
    default:
      return vk;
  }
}

// Releasing an extended key with scan 0x1D, Alt up, gives 0xC11D0001: a release sets both bit 30
// and bit 31, whatever was_down says.
LPARAM KeyMessageLParam(const KeyCode& key, bool down, bool alt_held, bool was_down) {
  DWORD v = 1 | ((key.scan & 0xFF) << 16);
  if (key.extended) v |= 1u << 24;
  if (alt_held) v |= 1u << 29;
  if (was_down || !down) v |= 1u << 30;
  if (!down) v |= 1u << 31;
  return static_cast<LPARAM>(v);
}

bool IsLockKey(DWORD vk) { return vk == 0x14 || vk == 0x90 || vk == 0x91; }

}  // namespace platform::hook
