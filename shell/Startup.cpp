#include "shell/Startup.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/TextHelpers.h"
#include "dui/UIlib.h"
#include "platform/gtk/fonts.h"
#include "platform/hook/desktop.h"
#include "platform/msg/bus.h"
#include "platform/shell/folders.h"
#include "shell/ControlRegistry.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"

using namespace DuiLib;

namespace {

gboolean EndOnSignal(gpointer data) {
  static bool ending = false;
  if (!ending) {
    ending = true;
    platform::hook::EndDesktopCapture();
    auto* main = static_cast<CMainWnd*>(data);
    main->CloseChildWindows();
    main->Close(0);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::string NoWindowReason() {
  const std::string& why = CWindowWnd::LastCreateFailure();
  return "zelmora: cannot open a window: " + (why.empty() ? std::string("the window was not made") : why) + "\n";
}

PrivateFont::PrivateFont() : m_Path(CPaintManagerUI::GetInstancePath().GetData()) {}

bool PrivateFont::Load(const wchar_t* relativePath) {
  m_Path += relativePath;
  m_bLoaded = platform::AddPrivateFontFile(m_Path);
  return m_bLoaded;
}

void PrivateFont::Unload() {
  if (m_bLoaded) platform::RemovePrivateFontFile(m_Path);
  m_bLoaded = false;
}

void InitSkinResources() {
  CPaintManagerUI::SetResourceType(1);
  const CDuiString path = CPaintManagerUI::GetInstancePath() + L"skin\\";
  CPaintManagerUI::SetResourcePath(path.GetData());
  CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
  RegisterOwnControls();
}

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  PrivateFont fonts[4];
  fonts[0].Load(L"Font\\Simplified_Chinese.ttf");
  fonts[1].Load(L"Font\\Brakken-Regular.otf");
  fonts[2].Load(L"Font\\NotoSansThai-Regular.ttf");
  fonts[3].Load(L"Font\\NotoSansCJKtc-Regular.otf");
  auto unloadFonts = [&] {
    for (int i = 3; i >= 0; --i) fonts[i].Unload();
  };

  RegisterSingleInstanceMessage();
  const UINT single = ShellMessages().singleInstance;
  DebugOutput(L"Gaming device message " + std::to_wstring(single));
  if (single < 0xC000 || single > 0xFFFF) {
    std::fputs("zelmora: the desktop bus gave no message number for the single-instance rule\n", stderr);
    unloadFonts();
    return 1;
  }
  platform::bus::Start();
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Gaming device");
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    // Another copy runs: it comes to the front, this one ends.
    platform::bus::Envelope e;
    e.message = single;
    e.wparam = 0;
    e.lparam = 1;
    platform::bus::PostToAllOthers(e);
    CloseHandle(mutex);
    platform::bus::Stop();
    unloadFonts();
    return 0;
  }
  if (!mutex) {
    // No lock could be made: a copy that runs is still found over the bus and
    // woken, rather than a second one driving the same devices.
    DebugOutput(L"the single-instance lock could not be made; looking for a running copy");
    if (HWND running = FindWindowW(L"MainWnd", L"ZELMORA")) {
      PostMessageW(running, single, 0, 1);
      platform::bus::Stop();
      unloadFonts();
      return 0;
    }
  }

  // Saves cut short by a kill leave their temporary files; those of copies
  // that no longer run go now.
  platform::RemoveStaleTemporaries(platform::LocalAppDataFolder() + L"/ZELMORA", 2);
  platform::RemoveStaleTemporaries(platform::ConfigFolder() + L"/ZELMORA", 1);

  CPaintManagerUI::SetInstance(instance);
  InitSkinResources();
  RegisterGuidMessages();

  auto* main = new CMainWnd();
  if (!main->Create(nullptr, L"ZELMORA", 0x96CA0000, 0, 0, 0, 800, 572)) {
    // Started from a menu or a service, a silent success would hide why no
    // window came.
    std::fputs(NoWindowReason().c_str(), stderr);
    delete main;
    if (mutex) CloseHandle(mutex);
    platform::bus::Stop();
    unloadFonts();
    return 1;
  }
  main->CenterWindow();
  // Ended by the session at logout or from a terminal: the program ends as
  // after "Exit" in the tray menu, with its windows closed and its devices
  // let go in order.
  const guint onTerm = g_unix_signal_add(SIGTERM, EndOnSignal, main);
  const guint onInt = g_unix_signal_add(SIGINT, EndOnSignal, main);
  CPaintManagerUI::MessageLoop();
  g_source_remove(onTerm);
  g_source_remove(onInt);

  delete main;
  CResourceManager::GetInstance()->Release();
  if (mutex) CloseHandle(mutex);
  platform::bus::Stop();
  unloadFonts();
  return 0;
}
