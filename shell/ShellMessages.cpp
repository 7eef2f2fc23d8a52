/*
 * Obtains the numbers of the registered window messages and keeps them in one set for the process.
 * The hook, mouse and game messages are registered when ShellMessages is first called; the two
 * Register functions add the rest to the same set, whose fields stay 0 until then.
 * HookAndMouseMessages copies a part of it out as a plain list.
 */
#include "shell/ShellMessages.h"

#include "platform/msg/window.h"

namespace {

// The system gives the same number to every program that registers the same string, so these names
// are a contract: changing one here cuts off the programs that still use the old one.
ShellRegisteredMessages MakeStaticSet() {
  ShellRegisteredMessages m;
  m.hookKeySingleKey = RegisterWindowMessageW(L"WM_HOOK_KEY_SINGLEKEY_MSG");
  m.hookKeyHitKey = RegisterWindowMessageW(L"WM_HOOK_KEY_HITKEY_MSG");
  m.hookKeyKbMacro = RegisterWindowMessageW(L"WM_HOOK_KEY_KBMACRO_MSG");
  m.hookKeyMsMacro = RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACRO_MSG");
  m.hookKeyKbMacroSingle = RegisterWindowMessageW(L"WM_HOOK_KEY_KBMACROSINGLE_MSG");
  m.hookKeyKbMacroPrevious = RegisterWindowMessageW(L"WM_HOOK_KEY_KBMACROPREVIOUS_MSG");
  m.hookKeyKbMacroLater = RegisterWindowMessageW(L"WM_HOOK_KEY_KBMACROLATER_MSG");
  m.hookMouSingleKey = RegisterWindowMessageW(L"WM_HOOK_MOU_SINGLEKEY_MSG");
  m.hookMouHitKey = RegisterWindowMessageW(L"WM_HOOK_MOU_HITKEY_MSG");
  m.hookMouKbMacro = RegisterWindowMessageW(L"WM_HOOK_MOU_KBMACRO_MSG");
  m.hookMouMsMacro = RegisterWindowMessageW(L"WM_HOOK_MOU_MSMACRO_MSG");
  m.hookKeyMsMacroSingle = RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACROSINGLE_MSG");
  m.hookKeyMsMacroPrevious = RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG");
  m.hookKeyMsMacroLater = RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACROLATER_MSG");
  m.mouseRButtonDown = RegisterWindowMessageW(L"UWM_MOUSERBUTTONDOWN_USER_MSG");
  m.mouseLButtonUp = RegisterWindowMessageW(L"UWM_MOUSELBUTTONUP_USER_MSG");
  m.mouseLButtonDown = RegisterWindowMessageW(L"UWM_MOUSELBUTTONDOWN_USER_MSG");
  m.mouseRButtonUp = RegisterWindowMessageW(L"UWM_MOUSERBUTTONUP_USER_MSG");
  m.mouseMove = RegisterWindowMessageW(L"UWM_MOUSEMOVE_USER_MSG");
  m.gameStart = RegisterWindowMessageW(L"Game_Start");
  m.gameEnd = RegisterWindowMessageW(L"Game_End");
  m.gameKill = RegisterWindowMessageW(L"Game_Kill");
  m.gameDeath = RegisterWindowMessageW(L"Game_Death");
  return m;
}

}  // namespace

ShellRegisteredMessages& ShellMessages() {
  // Filled once, on the first call. The reference is not const because the Register functions
  // write their numbers through it.
  static ShellRegisteredMessages messages = MakeStaticSet();
  return messages;
}

void RegisterSingleInstanceMessage() { ShellMessages().singleInstance = RegisterWindowMessageW(L"Gaming device"); }

// Until this has run, these five fields hold 0, which is also the value of WM_NULL, so comparing
// an incoming message with them means nothing before then.
void RegisterGuidMessages() {
  ShellRegisteredMessages& m = ShellMessages();
  m.firmwareProgress = RegisterWindowMessageW(kFirmwareReportMessageName);
  m.lightsTaken = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}");
  m.lightControl = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}");
  m.deviceListQuery = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF18}");
  m.audioRecord = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBE19}");
}

// The array parameter is really a pointer, so the compiler does not check its size: the caller
// must provide room for 20 numbers. The game messages are not part of the list.
void HookAndMouseMessages(UINT out[20]) {
  const ShellRegisteredMessages& m = ShellMessages();
  const UINT list[20] = {
      m.hookKeySingleKey,       m.hookKeyHitKey,          m.hookKeyKbMacro,      m.hookKeyMsMacro,
      m.hookKeyKbMacroSingle,   m.hookKeyKbMacroPrevious, m.hookKeyKbMacroLater, m.hookMouSingleKey,
      m.hookMouHitKey,          m.hookMouKbMacro,         m.hookMouMsMacro,      m.hookKeyMsMacroSingle,
      m.hookKeyMsMacroPrevious, m.hookKeyMsMacroLater,    m.mouseRButtonDown,    m.mouseLButtonUp,
      m.mouseLButtonDown,       m.mouseRButtonUp,         m.mouseRButtonDown,    m.mouseMove};
  for (int i = 0; i < 20; ++i) out[i] = list[i];
}
