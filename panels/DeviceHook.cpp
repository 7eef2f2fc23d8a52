/*
 * Routes captured key events to one window as a registered window message picked by the capture
 * mode. Install stores the mode and the target in one process-wide state, and the key procedure
 * reads both for each event, so changing either takes another Install. All CDeviceHook objects act
 * on that same state, so destroying one of them also takes down a hook that another installed.
 */
#include "panels/DeviceHook.h"

#include "platform/hook/capture.h"
#include "platform/hook/desktop.h"
#include "platform/hook/keymap.h"
#include "platform/msg/window.h"

namespace {

struct HookState {
  int mode = 0;
  HWND target = nullptr;
  bool keyboardHook = false;
  bool libraryHook = false;
};
HookState g_hook;

// The position matters: Messages() registers the names in this order and KeyMessageOfMode() picks
// by index, so a name inserted in the middle would shift the modes behind it to wrong messages.
constexpr const wchar_t* kMessageNames[CDeviceHook::kMessageCount] = {
    L"WM_HOOK_KEY_SINGLEKEY_MSG",       L"WM_HOOK_KEY_HITKEY_MSG",        L"WM_HOOK_KEY_KBMACRO_MSG",
    L"WM_HOOK_KEY_MSMACRO_MSG",         L"WM_HOOK_KEY_KBMACROSINGLE_MSG", L"WM_HOOK_KEY_KBMACROPREVIOUS_MSG",
    L"WM_HOOK_KEY_KBMACROLATER_MSG",    L"WM_HOOK_MOU_SINGLEKEY_MSG",     L"WM_HOOK_MOU_HITKEY_MSG",
    L"WM_HOOK_MOU_KBMACRO_MSG",         L"WM_HOOK_MOU_MSMACRO_MSG",       L"WM_HOOK_KEY_MSMACROSINGLE_MSG",
    L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG", L"WM_HOOK_KEY_MSMACROLATER_MSG",  L"UWM_MOUSERBUTTONDOWN_USER_MSG",
    L"UWM_MOUSELBUTTONUP_USER_MSG",     L"UWM_MOUSELBUTTONDOWN_USER_MSG", L"UWM_MOUSERBUTTONUP_USER_MSG",
    L"UWM_MOUSERBUTTONDOWN_USER_MSG",   L"UWM_MOUSEMOVE_USER_MSG",
};

// The low-level keyboard procedure: the event goes to the target in the
// stored mode, whole and at once; every key but the lock keys is swallowed.
bool LowLevelKeyboardProc(const platform::hook::KeyEvent& event) {
  if (const UINT message = CDeviceHook::KeyMessageOfMode(g_hook.mode)) {
    // The target gets a pointer to this local record. SendMessageW returns only after the target
    // has handled the message, so the record outlives its use; a posted message would leave the
    // pointer dangling.
    KBDLLHOOKSTRUCT record = platform::hook::ToHookStruct(event);
    ::SendMessageW(g_hook.target, message, event.message, reinterpret_cast<LPARAM>(&record));
  }
  return !platform::hook::PassesCapture(event.vk);
}

void RemoveKeyboardHook() {
  platform::hook::ReleaseDesktopKeys();
  platform::hook::SetKeyCapture(nullptr);
  g_hook.keyboardHook = false;
}

}  // namespace

CDeviceHook::~CDeviceHook() { Uninstall(); }

const UINT* CDeviceHook::Messages() {
  static const struct Registered {
    UINT ids[kMessageCount];
    Registered() : ids{} {
      for (int i = 0; i < kMessageCount; ++i) ids[i] = RegisterWindowMessageW(kMessageNames[i]);
    }
  } registered;
  return registered.ids;
}

UINT CDeviceHook::KeyMessageOfMode(int mode) {
  const UINT* m = Messages();
  // The modes look like bit flags but are not combined: 1 | 2 gives 3, which matches no case and
  // yields 0, so no message is sent.
  switch (mode) {
    case kHookSingleKey:
      return m[0];
    case kHookHitKey:
      return m[1];
    case kHookRecord:
      return m[2];
    case kHookInsertBefore:
      return m[5];
    case kHookInsertAfter:
      return m[6];
    case kHookReplace:
      return m[4];
    case kHookMouseSingleKey:
      return m[7];
    case kHookMouseHitKey:
      return m[8];
    case kHookMouseRecord:
      return m[9];
    default:
      return 0;
  }
}

int CDeviceHook::Install(int mode, HWND target, bool keyboardHook, bool libraryHook) {
  // The flags tell which hooks are in place, so a second Install replaces them instead of
  // stacking.
  if (g_hook.keyboardHook) RemoveKeyboardHook();
  if (g_hook.libraryHook) {
    ::UnInstallHook(target);
    g_hook.libraryHook = false;
  }
  if (keyboardHook) {
    platform::hook::SetKeyCapture(&LowLevelKeyboardProc);
    // The whole desktop where the X server allows it, else the program's
    // own windows (the reason is in the debug output).
    platform::hook::GrabDesktopKeys(target);
    g_hook.keyboardHook = true;
  }
  if (libraryHook) {
    ::InstallHook(target, mode);
    g_hook.libraryHook = true;
  }
  g_hook.mode = mode;
  g_hook.target = target;
  return 1;
}

int CDeviceHook::Uninstall() {
  int result = 0;
  // Only the keyboard hook counts for the result.
  if (g_hook.keyboardHook) {
    RemoveKeyboardHook();
    result = 1;
  }
  ::UnInstallHook(g_hook.target);
  g_hook.libraryHook = false;
  return result;
}

int CDeviceHook::Mode() { return g_hook.mode; }
HWND CDeviceHook::Target() { return g_hook.target; }
bool CDeviceHook::KeyboardHookInstalled() { return g_hook.keyboardHook; }
bool CDeviceHook::LibraryHookInstalled() { return g_hook.libraryHook; }
