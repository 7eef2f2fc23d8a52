// The key-capture hook of the main window and the messages it sends. The
// hook switch (0x041E) and recording put the capture on and off; the hook
// messages go to the key field and to the current device's macro editor.
#include "devices/MarluneUSBDevice.h"
#include "platform/hook/capture.h"
#include "platform/msg/window.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"

namespace {

constexpr int kKindKeyboard = 1;
constexpr int kKindMouse = 2;

// The message the keyboard capture sends in a mode; 0 for modes that send none.
UINT KeyMessageOfMode(int mode) {
  const ShellRegisteredMessages& m = ShellMessages();
  switch (mode) {
    case 1:
      return m.hookKeySingleKey;
    case 2:
      return m.hookKeyHitKey;
    case 4:
      return m.hookKeyKbMacro;
    case 8:
      return m.hookKeyKbMacroPrevious;
    case 16:
      return m.hookKeyKbMacroLater;
    case 32:
      return m.hookKeyKbMacroSingle;
    case 256:
      return m.hookMouSingleKey;
    case 512:
      return m.hookMouHitKey;
    case 1024:
      return m.hookMouKbMacro;
    default:
      return 0;
  }
}

bool IsLockKey(DWORD vk) { return vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL; }

}  // namespace

void CMainWnd::InstallKeyHook(int mode) {
  RemoveKeyHook();
  const UINT message = KeyMessageOfMode(mode);
  const HWND target = m_hWnd;
  // Every key event goes to the window at once, as a low-level hook sends it;
  // all but the lock keys are swallowed, so no window of the program types.
  platform::hook::SetKeyCapture([message, target](const platform::hook::KeyEvent& e) {
    if (message) {
      KBDLLHOOKSTRUCT record = platform::hook::ToHookStruct(e);
      ::SendMessageW(target, message, e.message, reinterpret_cast<LPARAM>(&record));
    }
    return !IsLockKey(e.vk);
  });
  ::InstallHook(target, mode);
  m_bHookInstalled = true;
}

void CMainWnd::RemoveKeyHook() {
  platform::hook::SetKeyCapture(nullptr);
  ::UnInstallHook(m_hWnd);
  m_bHookInstalled = false;
}

bool CMainWnd::DispatchHookMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  const ShellRegisteredMessages& m = ShellMessages();
  if (!uMsg) return false;
  using Forwarder = void (CMainWnd::*)(WPARAM, LPARAM);
  const struct {
    UINT message;
    Forwarder forward;
  } routes[] = {
      {m.hookKeySingleKey, &CMainWnd::OnKeyCaptured},     {m.hookKeyHitKey, nullptr},
      {m.hookKeyKbMacro, &CMainWnd::OnKbMacro},           {m.hookKeyKbMacroPrevious, &CMainWnd::OnKbMacroPrevious},
      {m.hookKeyKbMacroLater, &CMainWnd::OnKbMacroLater}, {m.hookKeyKbMacroSingle, &CMainWnd::OnKbMacroSingle},
      {m.hookKeyMsMacro, &CMainWnd::OnMsMacro},           {m.hookKeyMsMacroPrevious, &CMainWnd::OnMsMacroPrevious},
      {m.hookKeyMsMacroLater, &CMainWnd::OnMsMacroLater}, {m.hookKeyMsMacroSingle, &CMainWnd::OnMsMacroSingle},
  };
  for (const auto& route : routes) {
    if (route.message != uMsg) continue;
    if (route.forward) (this->*route.forward)(wParam, lParam);
    return true;
  }
  return false;
}

CMarluneUSBDevice* CMainWnd::MacroPage() {
  CMarluneUSBDevice* page = GetCurrentDevice();
  if (!page || (page->GetDeviceKind() != kKindKeyboard && page->GetDeviceKind() != kKindMouse)) return nullptr;
  return page;
}

void CMainWnd::ForwardMacroEvent(const HookMessageReceivers::MacroFn& receiver, WPARAM wParam, LPARAM lParam) {
  CMarluneUSBDevice* page = MacroPage();
  if (page && receiver) receiver(page, wParam, lParam);
}

void CMainWnd::OnKbMacro(WPARAM w, LPARAM l) { ForwardMacroEvent(m_HookReceivers.kbMacro, w, l); }
void CMainWnd::OnKbMacroPrevious(WPARAM w, LPARAM l) { ForwardMacroEvent(m_HookReceivers.kbMacroPrevious, w, l); }
void CMainWnd::OnKbMacroLater(WPARAM w, LPARAM l) { ForwardMacroEvent(m_HookReceivers.kbMacroLater, w, l); }
void CMainWnd::OnKbMacroSingle(WPARAM w, LPARAM l) { ForwardMacroEvent(m_HookReceivers.kbMacroSingle, w, l); }
void CMainWnd::OnMsMacro(WPARAM w, LPARAM l) { ForwardMacroEvent(m_HookReceivers.msMacro, w, l); }
void CMainWnd::OnMsMacroPrevious(WPARAM w, LPARAM l) { ForwardMacroEvent(m_HookReceivers.msMacroPrevious, w, l); }
void CMainWnd::OnMsMacroLater(WPARAM w, LPARAM l) { ForwardMacroEvent(m_HookReceivers.msMacroLater, w, l); }
void CMainWnd::OnMsMacroSingle(WPARAM w, LPARAM l) { ForwardMacroEvent(m_HookReceivers.msMacroSingle, w, l); }
