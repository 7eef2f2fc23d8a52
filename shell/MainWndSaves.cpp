// What the window does about its files beyond the pages' own saves: tells
// the saves that failed on the status line, reads again the files another
// program changed, and writes back what the page holds over one it damaged.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "core/BasicProfiledata.h"
#include "core/JsonFileHelper.h"
#include "core/ProfiledataJson.h"
#include "core/TextHelpers.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "devices/page/MarluneUSBDevice.h"
#include "panels/MacroControlUI.h"
#include "panels/MacroStore.h"
#include "controls/MsgWnd.h"
#include "panels/ShootControlUI.h"
#include "platform/shell/folders.h"
#include "platform/shell/writer.h"
#include "platform/text.h"
#include "shell/DataFolderWatch.h"
#include "shell/FileBackup.h"
#include "shell/MainWnd.h"
#include "shell/PanelsOfPage.h"
#include "shell/SaveStatus.h"
#include "shell/ShellMessages.h"

using namespace DuiLib;

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  }
  return true;
}

// Asked without the page's own folder query, which makes the folder: a
// folder removed under the program is made again only by a save.
std::string PageFolder(const std::string& root, const CMarluneUSBDevice& page) {
  return root + "/" + platform::NativePath(page.GetDeviceFolderName().GetData()) + "/";
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

CMacroControlUI* MacroPanelOf(CPaintManagerUI& pm, CMarluneUSBDevice* page) {
  return page ? dynamic_cast<CMacroControlUI*>(pm.FindSubControlByName(page, L"MacroControlItem")) : nullptr;
}

CShootControlUI* ShootPanelOf(CMarluneUSBDevice* page) {
  auto* mouse = dynamic_cast<CMarluneMouseDevice*>(page);
  return mouse ? dynamic_cast<CShootControlUI*>(mouse->GetShootPanel()) : nullptr;
}

// A profile the page can take: an object whose "Device"[0] is a section.
bool HoldsProfile(const Json::Value& doc) {
  const Json::Value* device = profjson::Get(doc, "Device");
  return device && device->isArray() && !device->empty() && (*device)[0].isObject();
}

// The gun a recoil file is for, or -1.
int GunOf(const std::string& name) {
  const std::string prefix = "ShootData_";
  if (name.size() != prefix.size() + 7 || name.compare(0, prefix.size(), prefix) != 0) return -1;
  const char digit = name[prefix.size()];
  return digit >= '0' && digit < '0' + CShootControlUI::kGunCount ? digit - '0' : -1;
}

}  // namespace

void CMainWnd::ShowSaveStatus() {
  // Told from here, the UI thread, once per file and reason.
  for (const savestatus::Failure& f : savestatus::TakeUntold()) {
    std::fprintf(stderr, "zelmora: could not save %s: %s\n", f.path.c_str(), std::strerror(f.error));
    std::fflush(stderr);
  }
  const std::wstring found = savestatus::TakeUntoldFound();
  if (!found.empty()) {
    std::fprintf(stderr, "zelmora: %s\n", platform::ToUtf8(found).c_str());
    std::fflush(stderr);
  }
  // Shown again when its oldest notice has been there long enough.
  const int left = savestatus::NoticeMsLeft();
  if (left > 0) ::SetTimer(m_hWnd, kTimerSaveNotice, static_cast<UINT>(left), nullptr);
  FitStatusLine();
}

void CMainWnd::FitStatusLine() {
  CControlUI* label = Find(L"status_text");
  if (!label) return;
  std::wstring line = savestatus::StatusLine();
  // A line wider than the bar gives up the middle of its file names, never
  // its reason; fitted to the bar as it is laid out now (OnWindowSize fits
  // it again at every new size).
  if (auto* text = dynamic_cast<CLabelUI*>(label)) {
    const RECT at = text->GetPos();
    const RECT pad = text->GetTextPadding();
    const LONG room = at.right - at.left - pad.left - pad.right;
    for (const size_t longest : {24, 16, 12}) {
      if (line.empty() || room <= 0) break;
      if (CRenderEngine::GetTextSize(nullptr, &m_pm, line.c_str(), text->GetFont(), DT_SINGLELINE).cx <= room) break;
      line = savestatus::StatusLine(longest);
    }
  }
  if (line.empty() && m_bEndWaiting) {
    const std::vector<std::string> due = platform::DueFiles();
    if (!due.empty()) line = savestatus::EndWaitLine(due);
  }
  if (line.empty()) {
    label->SetResourceText(true);
    label->SetText(L"status_bar_text");
    label->SetToolTip(L"");
  } else {
    // The file's name and the system's reason are no language keys.
    label->SetResourceText(false);
    label->SetText(line.c_str());
    label->SetToolTip(line.c_str());
  }
}

void CMainWnd::EndWhenSaved() {
  CloseChildWindows();
  if (platform::DueFiles().empty()) {
    Close(0);
    return;
  }
  // Asked for again: a question closed before is asked again.
  m_EndClosedFor.clear();
  if (!m_bEndWaiting) {
    m_bEndWaiting = true;
    // Ended from the tray with the window hidden: it comes to say what it waits for.
    if (!::IsWindowVisible(m_hWnd)) BringToFrontAndRefresh(0);
    ::SetTimer(m_hWnd, kTimerEndWait, kEndWaitMs, nullptr);
  }
  platform::RetryDueWrites();
  ShowSaveStatus();
}

void CMainWnd::KeepRunning() {
  if (!m_bEndWaiting) return;
  m_bEndWaiting = false;
  m_EndClosedFor.clear();
  ::KillTimer(m_hWnd, kTimerEndWait);
  ShowSaveStatus();
}

void CMainWnd::OnEndWaitTimer() {
  if (!m_bEndWaiting || m_bEndAsking) return;
  if (platform::DueFiles().empty()) {
    ::KillTimer(m_hWnd, kTimerEndWait);
    Close(0);
    return;
  }
  const std::vector<savestatus::Failure> failures = savestatus::Failures();
  if (!platform::AnyFailed() || failures.empty()) {
    ShowSaveStatus();
    return;
  }
  // Every file the disk refused is named, and only those are given up.
  const std::vector<std::string> due = platform::DueFiles();
  std::vector<savestatus::Failure> named;
  for (const savestatus::Failure& f : failures)
    if (std::find(due.begin(), due.end(), f.path) != due.end()) named.push_back(f);
  const bool closedBefore = std::all_of(named.begin(), named.end(), [&](const savestatus::Failure& f) {
    return std::find(m_EndClosedFor.begin(), m_EndClosedFor.end(), f.path) != m_EndClosedFor.end();
  });
  if (named.empty() || closedBefore) {
    ShowSaveStatus();
    return;
  }
  m_bEndAsking = true;
  const int answer =
      AskMessageBoxOrClose(m_hWnd, savestatus::EndQuestion(named), L"save_end_retry_btn", L"save_end_drop_btn", m_nDpi);
  m_bEndAsking = false;
  // Ended meanwhile (a signal), or started again: nothing more to do here.
  if (!m_bEndWaiting || !::IsWindow(m_hWnd)) return;
  // Closing the question is no answer: the end waits on, and asks again
  // while the disk still refuses.
  if (answer == kMsgBoxClosed) {
    for (const savestatus::Failure& f : named) m_EndClosedFor.push_back(f.path);
  }
  if (answer != 0) {
    platform::RetryDueWrites();
    ShowSaveStatus();
    return;
  }
  std::vector<std::string> paths;
  for (const savestatus::Failure& f : named) paths.push_back(f.path);
  for (const std::string& path : platform::DropFailedWrites(paths)) {
    std::fprintf(stderr, "zelmora: %s was not saved: the program was ended without it\n", path.c_str());
  }
  std::fflush(stderr);
  // What still waits is only slow, or failed after the question: the wait goes on for it.
  OnEndWaitTimer();
}

void CMainWnd::StartDataFolderWatch() {
  const std::string root = platform::NativePath(GetUserDataFolder().GetData());
  m_pDataWatch = std::make_unique<CDataFolderWatch>(root, [this](const std::string& path) { OnDataFileChanged(path); });
  // From here on the watch tells other programs' edits: a change made here
  // takes what the program holds of a file instead of looking at the disk.
  // Where some folder cannot be watched, the disk is looked at as before.
  if (m_pDataWatch->Start()) platform::SetWatchedFolder(root);
}

void CMainWnd::OnDataFolderMade(const std::string& folder) {
  for (const auto* pages : {&m_KeyboardPages, &m_MousePages, &m_MousePadPages, &m_HeadsetPages}) {
    for (CMarluneUSBDevice* page : *pages) {
      if (!page || !m_pDataWatch || PageFolder(m_pDataWatch->Root(), *page) != folder + "/") continue;
      // The folder was removed under the page and a save made it again:
      // the lists are written again from what the page holds.
      if (CDeviceProfileUI* profiles = ProfilePanelOf(page)) profiles->RestoreList();
      if (CMacroControlUI* macros = MacroPanelOf(m_pm, page)) macros->RestoreList();
      if (CShootControlUI* shoot = ShootPanelOf(page)) shoot->ReloadPatterns();
    }
  }
}

void CMainWnd::OnDataFileChanged(const std::string& path) {
  platform::NoteOutsideChange();
  if (platform::IsDirectory(platform::FromUtf8(path))) {
    OnDataFolderMade(path);
    return;
  }
  const std::string folder = FolderOf(path);
  const std::string name = path.substr(folder.size());
  const std::wstring wide = platform::FromUtf8(path);
  // A light library is read again at the next light change.
  if (EndsWithNoCase(name, ".config") && name != "macro.config") CBasicProfiledata::LightLibrariesChanged();
  CJsonFileHelper json;
  // A file that no longer reads as its kind: its bytes kept aside, the
  // page's content written back by write_back, and the user told.
  auto restore = [&](const std::function<void()>& write_back) {
    // Told once kept, on the writer's thread, before the write-back lands.
    if (!KeepDamagedFile(path, [path](const std::string& kept) { savestatus::Damaged(path, kept); })) return;
    write_back();
    ShowSaveStatus();
  };
  for (const auto* pages : {&m_KeyboardPages, &m_MousePages, &m_MousePadPages, &m_HeadsetPages}) {
    for (CMarluneUSBDevice* page : *pages) {
      if (!page || !m_pDataWatch || PageFolder(m_pDataWatch->Root(), *page) != folder) continue;
      if (name == platform::NativePath(page->GetProfileFileName().GetData()) + ".Json") {
        if (!HoldsProfile(json.LoadJsonFile(wide))) {
          // The page, the device and the last good settings stay.
          restore([page] { page->SaveProfileData(); });
          continue;
        }
        // The page shows what the other program wrote and the device gets
        // it; the next change is made on top of it.
        DebugOutput(L"profile: " + wide + L" changed on disk; read again\n");
        LoadSelectedProfile(page);
      } else if (name == "ProfileList.ini") {
        CDeviceProfileUI* profiles = ProfilePanelOf(page);
        if (!profiles) continue;
        // The page follows the list's choice, also one a profile command
        // took up before this report of the change.
        if (!profiles->TakeChangedList()) restore([profiles] { profiles->WriteBackList(); });
        else if (profiles->GetCurrentProfileId() != page->GetProfileFileName()) LoadSelectedProfile(page, true);
      } else if (name == "macro.config") {
        CMacroControlUI* macros = MacroPanelOf(m_pm, page);
        if (!macros) continue;
        bool whole = false;
        macros::ReadList(json, platform::FromUtf8(folder), &whole);
        if (!whole) {
          restore([macros] { macros->WriteBackList(); });
          continue;
        }
        DebugOutput(L"macros: " + wide + L" changed on disk; read again\n");
        macros->ReloadMacroList();
        page->RevalidateMacroKeys();
        page->SendMacros(page->GetMacroList(), [this, page](int result) {
          if (AcceptMacroResult(result)) page->SendCurrentKeyTable(0);
        });
      } else if (EndsWithNoCase(name, ".mac")) {
        // A macro that reads whole is taken at its next use; a damaged one
        // is kept aside and told, and written back from what the panel
        // holds of it (the one shown), else it is empty from now on.
        const std::string guid = name.substr(0, name.size() - 4);
        if (!macros::IsMacroGuid(guid) || !macros::ReadImport(json, wide).isNull()) continue;
        CMacroControlUI* macros = MacroPanelOf(m_pm, page);
        if (macros && macros->HoldsMacro(guid)) {
          restore([macros, guid] { macros->WriteBackMacro(guid); });
          continue;
        }
        KeepDamagedFile(path, [path](const std::string& kept) { savestatus::Damaged(path, kept, false); });
        ShowSaveStatus();
      } else if (name == "KeyLayout.json") {
        // The layouts the page learnt stand; one not read yet is learnt again.
        JsonFileState state = JsonFileState::kMissing;
        const Json::Value doc = json.LoadJsonFile(wide, &state);
        if (!CJsonFileHelper::HoldsUnreadData(state) && (doc.isNull() || doc.isObject())) continue;
        if (page->HoldsKeyLayouts()) {
          restore([page] { page->WriteBackKeyLayouts(); });
          continue;
        }
        KeepDamagedFile(path, [path](const std::string& kept) { savestatus::Damaged(path, kept, false); });
        ShowSaveStatus();
      } else if (EndsWithNoCase(name, ".Shoot")) {
        CShootControlUI* shoot = ShootPanelOf(page);
        if (!shoot) continue;
        const int gun = GunOf(name);
        if (gun >= 0 && !CShootControlUI::IsRecoilPattern(json.LoadJsonFile(wide)) && shoot->HasLastGood(gun)) {
          // The mouse keeps the pattern it has: nothing is sent.
          restore([shoot, gun] { shoot->WriteBackPattern(gun); });
          continue;
        }
        DebugOutput(L"recoil: " + wide + L" changed on disk; read again\n");
        shoot->ReloadPatterns();
        static_cast<CMarluneMouseDevice*>(page)->SendShootData();
      }
    }
  }
}
