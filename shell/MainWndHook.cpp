// The key-capture hook of the main window and the messages it sends. The
// hook switch (0x041E) and recording put the hook on and off; the hook
// messages go to the key field and to the current device's macro editor,
// only while the hook that sends them is installed.
#include "devices/page/MarluneUSBDevice.h"
#include "platform/msg/window.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"

namespace {

constexpr int kKindKeyboard = 1;
constexpr int kKindMouse = 2;

// The mouse message the hook library sends in a recording mode; 0 for others.
UINT MouseMessageOfMode(int mode) {
  const ShellRegisteredMessages& m = ShellMessages();
  switch (mode) {
    case kHookRecord:
      return m.hookKeyMsMacro;
    case kHookInsertBefore:
      return m.hookKeyMsMacroPrevious;
    case kHookInsertAfter:
      return m.hookKeyMsMacroLater;
    case kHookReplace:
      return m.hookKeyMsMacroSingle;
    default:
      return 0;
  }
}

}  // namespace

void CMainWnd::InstallKeyHook(int mode) {
  m_Hook.Install(mode, m_hWnd, true, true);
  m_bHookInstalled = true;
}

void CMainWnd::RemoveKeyHook() {
  m_Hook.Uninstall();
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
    // Only what the installed hook sends right now, in its own mode, goes on.
    const int mode = CDeviceHook::Mode();
    const bool fromHook = (CDeviceHook::KeyboardHookInstalled() && CDeviceHook::KeyMessageOfMode(mode) == uMsg) ||
                          (CDeviceHook::LibraryHookInstalled() && MouseMessageOfMode(mode) == uMsg);
    if (route.forward && fromHook) (this->*route.forward)(wParam, lParam);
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
