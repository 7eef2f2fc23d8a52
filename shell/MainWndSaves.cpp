// What the window does about its files beyond the pages' own saves: tells
// the saves that failed on the status line, writes again what waited for
// the disk, and reads again the files another program changed.
#include <cctype>
#include <string>

#include "core/TextHelpers.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "devices/page/MarluneUSBDevice.h"
#include "panels/MacroControlUI.h"
#include "panels/ShootControlUI.h"
#include "platform/shell/folders.h"
#include "platform/text.h"
#include "shell/DataFolderWatch.h"
#include "shell/MainWnd.h"
#include "shell/PanelsOfPage.h"
#include "shell/SaveStatus.h"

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

}  // namespace

void CMainWnd::ShowSaveStatus() {
  if (savestatus::TakeRecovered()) RetryPendingSaves();
  CControlUI* label = Find(L"status_text");
  if (!label) return;
  const std::wstring line = savestatus::StatusLine();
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

void CMainWnd::RetryPendingSaves() {
  for (const auto* pages : {&m_KeyboardPages, &m_MousePages}) {
    for (CMarluneUSBDevice* page : *pages) {
      auto* macros =
          page ? dynamic_cast<CMacroControlUI*>(m_pm.FindSubControlByName(page, L"MacroControlItem")) : nullptr;
      if (macros) macros->WritePendingList();
    }
  }
}

void CMainWnd::StartDataFolderWatch() {
  const std::string root = platform::NativePath(GetUserDataFolder().GetData());
  m_pDataWatch = std::make_unique<CDataFolderWatch>(root, [this](const std::string& path) { OnDataFileChanged(path); });
  m_pDataWatch->Start();
}

void CMainWnd::OnDataFolderMade(const std::string& folder) {
  for (const auto* pages : {&m_KeyboardPages, &m_MousePages, &m_MousePadPages, &m_HeadsetPages}) {
    for (CMarluneUSBDevice* page : *pages) {
      if (!page || !m_pDataWatch || PageFolder(m_pDataWatch->Root(), *page) != folder + "/") continue;
      // The folder was removed under the page and a save made it again:
      // the lists are written again from what the page holds.
      if (CDeviceProfileUI* profiles = ProfilePanelOf(page)) profiles->RestoreList();
      if (auto* macros = dynamic_cast<CMacroControlUI*>(m_pm.FindSubControlByName(page, L"MacroControlItem")))
        macros->RestoreList();
      auto* mouse = dynamic_cast<CMarluneMouseDevice*>(page);
      if (auto* shoot = mouse ? dynamic_cast<CShootControlUI*>(mouse->GetShootPanel()) : nullptr)
        shoot->ReloadPatterns();
    }
  }
}

void CMainWnd::OnDataFileChanged(const std::string& path) {
  if (platform::IsDirectory(platform::FromUtf8(path))) {
    OnDataFolderMade(path);
    return;
  }
  const std::string folder = FolderOf(path);
  const std::string name = path.substr(folder.size());
  for (const auto* pages : {&m_KeyboardPages, &m_MousePages, &m_MousePadPages, &m_HeadsetPages}) {
    for (CMarluneUSBDevice* page : *pages) {
      if (!page || !m_pDataWatch || PageFolder(m_pDataWatch->Root(), *page) != folder) continue;
      if (name == platform::NativePath(page->GetProfileFileName().GetData()) + ".Json") {
        // The page shows what the other program wrote and the device gets
        // it; the next change is made on top of it. One that is no longer
        // a profile is kept aside by the load, as at start.
        DebugOutput(L"profile: " + platform::FromUtf8(path) + L" changed on disk; read again\n");
        LoadSelectedProfile(page);
      } else if (name == "macro.config") {
        auto* macros = dynamic_cast<CMacroControlUI*>(m_pm.FindSubControlByName(page, L"MacroControlItem"));
        if (!macros) continue;
        DebugOutput(L"macros: " + platform::FromUtf8(path) + L" changed on disk; read again\n");
        macros->ReloadMacroList();
        page->RevalidateMacroKeys();
        page->SendMacros(page->GetMacroList(), [this, page](int result) {
          if (AcceptMacroResult(result)) page->SendCurrentKeyTable(0);
        });
      } else if (EndsWithNoCase(name, ".Shoot")) {
        auto* mouse = dynamic_cast<CMarluneMouseDevice*>(page);
        auto* shoot = mouse ? dynamic_cast<CShootControlUI*>(mouse->GetShootPanel()) : nullptr;
        if (!shoot) continue;
        DebugOutput(L"recoil: " + platform::FromUtf8(path) + L" changed on disk; read again\n");
        shoot->ReloadPatterns();
        mouse->SendShootData();
      }
    }
  }
}
