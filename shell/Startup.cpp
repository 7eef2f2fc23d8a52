#include "shell/Startup.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/TextHelpers.h"
#include "dui/UIlib.h"
#include "platform/gtk/fonts.h"
#include "platform/hook/desktop.h"
#include "platform/msg/bus.h"
#include "platform/shell/folders.h"
#include "platform/shell/writer.h"
#include "shell/ControlRegistry.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"

using namespace DuiLib;

namespace {

// How long the end waits for the writer to land what the user changed.
constexpr int kExitFlushMs = 5000;

// The window to end, once it is made; a signal before that ends the start.
CMainWnd* g_main = nullptr;
bool g_ending = false;

gboolean EndOnSignal(gpointer) {
  if (!g_ending) {
    g_ending = true;
    platform::hook::EndDesktopCapture();
    if (g_main) {
      g_main->CloseChildWindows();
      g_main->Close(0);
    }
  }
  return G_SOURCE_CONTINUE;
}

// Writes what waits; a file that still could not be written is named, as
// its change is lost with the program.
void FlushSaves() {
  for (const std::string& path : platform::EndWrites(kExitFlushMs)) {
    std::fprintf(stderr, "zelmora: %s was not saved: the disk did not take it before the end\n", path.c_str());
  }
  std::fflush(stderr);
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

  // Ended by the session at logout or from a terminal: the program ends as
  // after "Exit" in the tray menu, with its windows closed, its devices let
  // go in order and its files written. Caught from here on: the window's
  // making may take a while.
  const guint onTerm = g_unix_signal_add(SIGTERM, EndOnSignal, nullptr);
  const guint onInt = g_unix_signal_add(SIGINT, EndOnSignal, nullptr);

  CPaintManagerUI::SetInstance(instance);
  InitSkinResources();
  RegisterGuidMessages();

  auto* main = new CMainWnd();
  if (!main->Create(nullptr, L"ZELMORA", 0x96CA0000, 0, 0, 0, 800, 572)) {
    // Started from a menu or a service, a silent success would hide why no
    // window came.
    std::fputs(NoWindowReason().c_str(), stderr);
    g_source_remove(onTerm);
    g_source_remove(onInt);
    delete main;
    FlushSaves();
    if (mutex) CloseHandle(mutex);
    platform::bus::Stop();
    unloadFonts();
    return 1;
  }
  main->CenterWindow();
  g_main = main;
  // A signal that came while the window was made: it ends now.
  if (g_ending) {
    main->CloseChildWindows();
    main->Close(0);
  }
  CPaintManagerUI::MessageLoop();
  g_source_remove(onTerm);
  g_source_remove(onInt);

  g_main = nullptr;
  delete main;
  FlushSaves();
  CResourceManager::GetInstance()->Release();
  if (mutex) CloseHandle(mutex);
  platform::bus::Stop();
  unloadFonts();
  return 0;
}
