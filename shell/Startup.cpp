#include "shell/Startup.h"

#include <glib-unix.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/TextHelpers.h"
#include "dui/UIlib.h"
#include "platform/gtk/fonts.h"
#include "platform/hook/desktop.h"
#include "platform/msg/bus.h"
#include "platform/shell/folders.h"
#include "platform/shell/writer.h"
#include "shell/ControlRegistry.h"
#include "shell/MainWnd.h"
#include "shell/SaveStatus.h"
#include "shell/ShellMessages.h"

using namespace DuiLib;

namespace {

// How long the end waits for the writer to land what the user changed: a
// session that ends sends SIGKILL a few seconds after SIGTERM. What has not
// landed by then is kept in the journal for the next start.
constexpr int kExitFlushMs = 3000;
// A second start waits this long for a copy that ends.
constexpr int kWaitForEndMs = 30000;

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

// A signal once the window is gone: the end stops waiting for the disk.
volatile std::sig_atomic_t g_signalled = 0;
void OnSignalAtEnd(int) { g_signalled = 1; }

void CatchSignalsAtEnd() {
  struct sigaction act {};
  act.sa_handler = OnSignalAtEnd;
  sigemptyset(&act.sa_mask);
  sigaction(SIGTERM, &act, nullptr);
  sigaction(SIGINT, &act, nullptr);
}

// Where the saves that did not land are kept for the next start: the state
// folder, this computer's own (the data folder goes with syncs and backups
// to other computers); meanwhile every due save is in the running copy.
std::string StateJournal() { return platform::NativePath(platform::StateFolder() + L"/ZELMORA/pending-saves"); }

// Tells what the end could not land: kept in where (the journal, else the
// running copy), or lost.
void TellKept(const std::vector<std::string>& due, const std::string& where, int keepError) {
  for (const std::string& path : due) {
    std::fputs(savestatus::KeptAtEndText(path, g_signalled != 0, where, keepError).c_str(), stderr);
  }
  std::fflush(stderr);
}

// Lands what waits, small files first, within the end's bound or until a
// signal; what has not landed then is kept in the journal, or named as lost
// where neither that nor the running copy holds it. The running copy holds
// each save meanwhile, so a kill at any moment of the end loses nothing.
// True when nothing waits any more: false, the writer may still be inside a
// write and the process must end without running its statics' destructors
// (EndProcess).
bool FlushSaves() {
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<std::string> due = platform::FlushWrites(0);
  while (!due.empty() && !g_signalled && elapsed() < kExitFlushMs) {
    due = platform::FlushWrites(100);
    if (platform::AnyFailed() && !platform::WriteUnderWay()) break;
  }
  due = platform::DueFiles();
  if (due.empty()) {
    platform::EndWrites(0);
    return true;
  }
  // One synced write, of everything still due.
  std::vector<std::string> kept;
  if (platform::KeepDueWrites(StateJournal(), &kept)) {
    TellKept(kept, StateJournal(), 0);
  } else {
    const int error = errno;
    TellKept(kept, RunningCopyPath(), error);
  }
  return false;
}

// The end once the saves are told: the writer may still be inside a slow
// write, which a normal return would race with the statics it uses.
[[noreturn]] void EndProcess(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

// Another copy holds the lock. It comes to the front when its window is
// there; a copy whose window is gone is ending: this start waits for it and
// goes on. False when this start ends (the other copy runs on).
bool WaitForEndingCopy(HANDLE* mutex, UINT single) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (HWND running = FindWindowW(L"MainWnd", L"ZELMORA")) {
      PostMessageW(running, single, 0, 1);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    HANDLE again = CreateMutexW(nullptr, TRUE, L"Gaming device");
    if (again && GetLastError() != ERROR_ALREADY_EXISTS) {
      *mutex = again;
      return true;
    }
    if (again) CloseHandle(again);
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kWaitForEndMs)) {
      std::fputs("zelmora: another copy runs and neither shows its window nor ends\n", stderr);
      return false;
    }
  }
}

}  // namespace

std::string RunningCopyPath() {
  const std::wstring run = platform::RuntimeFolder();
  return run.empty() ? std::string() : platform::NativePath(run + L"/ZELMORA/pending-saves");
}

namespace {

// Tells what a start could not take of a journal: once, as it is set aside.
void TellNotTaken(const std::string& journal, const platform::KeptSavesTaken& adopted) {
  if (adopted.problem.empty()) return;
  for (const std::string& path : adopted.refused) {
    std::fprintf(stderr, "zelmora: %s in %s was not taken: it is no file the program saves in its own folders\n",
                 path.c_str(), journal.c_str());
  }
  savestatus::JournalNotTaken(journal, adopted.problem, adopted.kept, adopted.refused);
}

}  // namespace

void LandKeptSaves() {
  struct Journal {
    std::string path;
    bool removeWhenLanded = true;  // else it goes now (the running copy is written over)
    bool unfinished = false;       // left by an end or a run that was cut short while it wrote it
  };
  // Oldest first, each taking over from the one before: journals an older
  // version kept in the data or configuration folder, the state folder's,
  // then the running copy of a run this login session that was killed or
  // crashed; each followed by one its writer left unfinished.
  std::vector<Journal> journals;
  auto add = [&](const std::string& path, bool removeWhenLanded) {
    if (path.empty()) return;
    journals.push_back({path, removeWhenLanded, false});
    for (const std::string& temp : platform::StaleTemporariesOf(path)) journals.push_back({temp, false, true});
  };
  add(platform::NativePath(platform::LocalAppDataFolder() + L"/ZELMORA/pending-saves"), true);
  add(platform::NativePath(platform::ConfigFolder() + L"/ZELMORA/pending-saves"), true);
  add(StateJournal(), true);
  const std::string copy = RunningCopyPath();
  add(copy, false);
  for (const Journal& journal : journals) {
    const platform::KeptSavesTaken adopted = platform::HandOverKeptWrites(journal.path, journal.removeWhenLanded);
    TellNotTaken(journal.path, adopted);
    // What it held is handed over now; the file itself goes aside, told.
    if (journal.unfinished && adopted.problem.empty()) {
      std::string kept;
      if (platform::MoveAside(journal.path, &kept)) savestatus::JournalUnfinished(journal.path, kept);
    }
    for (const std::string& path : adopted.taken) {
      DebugOutput(L"saving " + platform::FromUtf8(path) + L", kept by the last run");
    }
  }
  // From here on each save is in the running copy until it lands.
  platform::KeepRunningCopy(copy);
  std::fflush(stderr);
}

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
  const bool reachable = platform::bus::Start();
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Gaming device");
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    // Another copy runs: it comes to the front, this one ends.
    platform::bus::Envelope e;
    e.message = single;
    e.wparam = 0;
    e.lparam = 1;
    platform::bus::PostToAllOthers(e);
    CloseHandle(mutex);
    mutex = nullptr;
    // Without the bus no window of the other copy can be seen, so an ending
    // copy cannot be told from a running one: that one runs on.
    if (!reachable || !WaitForEndingCopy(&mutex, single)) {
      platform::bus::Stop();
      unloadFonts();
      return 0;
    }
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
  LandKeptSaves();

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
    CatchSignalsAtEnd();
    delete main;
    const bool landed = FlushSaves();
    if (mutex) CloseHandle(mutex);
    platform::bus::Stop();
    unloadFonts();
    if (!landed) EndProcess(1);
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
  CatchSignalsAtEnd();

  g_main = nullptr;
  delete main;
  const bool landed = FlushSaves();
  CResourceManager::GetInstance()->Release();
  if (mutex) CloseHandle(mutex);
  platform::bus::Stop();
  unloadFonts();
  if (!landed) EndProcess(0);
  return 0;
}
