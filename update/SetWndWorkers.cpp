// The three workers of the settings window: the update check (once per
// opening), the downloads and the installations. They stop when their stop
// event is set: a transfer is cut short, a wait for an updater ends (the
// updater runs on), every pause is a wait on the stop event. Whatever they
// start is started on the UI thread after a last look at the stop event, so
// a closed window starts nothing.
#include <algorithm>

#include "core/TextHelpers.h"
#include "platform/debug.h"
#include "update/SetWnd.h"
#include "update/UpdateInfoListItemUI.h"
#include "update/UpdateLauncher.h"
#include "update/UpdateSignature.h"

using namespace DuiLib;

namespace {

// Starts of one updater that ends without reporting, the first one included.
constexpr int kMaxUpdaterStarts = 3;
// How long an updater's last report may take to arrive after it ended.
constexpr DWORD kReportGraceMs = 3000;
constexpr DWORD kReportPollMs = 20;
constexpr DWORD kIdleMs = 200;
constexpr DWORD kAfterDownloadMs = 4000;
constexpr DWORD kBeforeInstallMs = 1000;
constexpr const wchar_t* kUpdateFailed = L"Update failed!";

struct DownloadContext {
  CSetWnd* window;
  CUpdateInfoListItemUI* row;
};

// The row's text for why its download failed.
const wchar_t* FailureText(DownloadFailure why) {
  switch (why) {
    case DownloadFailure::kNoConnection:
      return L"UpdateFailNoLinkText";
    case DownloadFailure::kNotOnService:
      return L"UpdateFailNoFileText";
    case DownloadFailure::kServiceAnswer:
      return L"UpdateFailAnswerText";
    case DownloadFailure::kTooLarge:
      return L"UpdateFailTooLargeText";
    case DownloadFailure::kCutShort:
      return L"UpdateFailCutText";
    case DownloadFailure::kCannotSave:
      return L"UpdateFailSaveText";
    case DownloadFailure::kNone:
    case DownloadFailure::kStopped:
      break;
  }
  return L"UpdateFailText";
}

}  // namespace

UpdateInfo CSetWnd::FirstPassRecord(const UpdateTableEntry& entry) const {
  UpdateInfo r;
  r.name = entry.modelCode.CompareNoCase(L"ALL") == 0 ? CDuiString(L"AP") : entry.listName;
  if (entry.category != 0) {
    r.localVersion.Format(L"V%04x", static_cast<unsigned>(entry.version));
  } else {
    r.localVersion = entry.versionText;
  }
  r.status = 7;
  return r;
}

void CSetWnd::CheckUpdateThreadProc(HANDLE stop) {
  OnUi([this] { ShowUpdateStatus(kUpdateChecking); });
  // The entries were set before the workers started and do not change.
  const std::vector<UpdateTableEntry> entries = m_Entries;
  for (const UpdateTableEntry& entry : entries) {
    const UpdateInfo record = FirstPassRecord(entry);
    OnUi([this, &record] { AddUpdateRow(record); });
  }
  // Every query that brought no whole answer counts as failed, whatever went wrong.
  int failed = 0;
  for (int k = 0; k < static_cast<int>(entries.size()); ++k) {
    if (platform::StopRequested(stop)) return;
    const UpdateTableEntry& entry = entries[k];
    bool answered = false;
    UpdateInfo record =
        m_Client.QueryUpdate(m_Client.BuildAppKey(entry), entry.version, entry.category, stop, &answered);
    if (platform::StopRequested(stop)) return;
    if (record.name.CompareNoCase(L"NO_LINK_SERVER") == 0) record.name.Empty();
    if (!answered) ++failed;
    if (record.name.IsEmpty()) {
      record.localVersion = FirstPassRecord(entry).localVersion;
      record.serverVersion.Empty();
      record.status = 7;
    }
    record.name = entry.listName;
    OnUi([this, &record, k, answered] { UpdateRow(record, k, answered); });
  }
  OnUi([this, failed] {
    m_nQueriesFailed = failed;
    ApplyCheckResult();
  });
}

void CSetWnd::OnDownloadProgress(double total, double received, void* context) {
  auto* ctx = static_cast<DownloadContext*>(context);
  if (!ctx || !ctx->row) return;
  ctx->window->OnUi([ctx, total, received] {
    if (total > 0) {
      ctx->row->SetProgress(static_cast<int>(received * 100 / total));
      if (received >= total) ctx->row->SetState(5);
    } else {
      ctx->row->SetState(8);
      ctx->window->SettleAfterFailure();
    }
  });
}

void CSetWnd::DownloadThreadProc(HANDLE stop) {
  while (!platform::StopRequested(stop, 1)) {
    if (!GetDownloadStartFlag()) {
      if (platform::StopRequested(stop, kIdleMs)) return;
      continue;
    }
    int rows = 0;
    OnUi([this, &rows] { rows = GetRowCount(); });
    for (int i = 0; i < rows; ++i) {
      CUpdateInfoListItemUI* row = nullptr;
      std::wstring url, file;
      OnUi([&, i] {
        CUpdateInfoListItemUI* r = GetRow(i);
        if (!r || !r->IsChecked() || (r->GetState() != 3 && r->GetState() != 8)) return;
        OutputDebugStringW(L"等待下载\n");
        r->SetState(4);
        ShowUpdateStatus(kUpdateRunning);
        url = r->GetUserData().str();
        file = m_Records[i].localFile.str();
        row = r;
      });
      if (!row) continue;
      DownloadContext ctx{this, row};
      DownloadFailure why = DownloadFailure::kCannotSave;
      if (file.empty()) {
        OnDownloadProgress(0, 0, &ctx);  // no private download folder
      } else {
        m_Client.DownloadFile(url, file, &CSetWnd::OnDownloadProgress, &ctx, stop, &why);
      }
      bool more = false;
      OnUi([&, i] {
        if (row->GetState() == 8) row->SetStatusText(FailureText(why));
        more = HasDownloadAfter(i);
      });
      // The pause spaces one download from the next; after the last one the
      // pass ends at once, so the header follows the rows.
      if (platform::StopRequested(stop, more ? kAfterDownloadMs : 0)) return;
    }
    SetDownloadStartFlag(false);
    OnUi([this] { SettleAfterFailure(); });
  }
}

void CSetWnd::InstallThreadProc(HANDLE stop) {
  std::vector<int> starts;
  // The checked copy of each row: kept while the row may start it again.
  std::vector<std::wstring> copies;
  bool stopped = false;
  while (!stopped && !platform::StopRequested(stop, 1)) {
    int rows = 0;
    OnUi([this, &rows] { rows = GetRowCount(); });
    starts.resize(static_cast<size_t>(rows), 0);
    copies.resize(static_cast<size_t>(rows));
    for (int i = 0; i < rows && !stopped; ++i) {
      int state = -1;
      bool checked = false, handed = false, current = false;
      OnUi([&, i] {
        CUpdateInfoListItemUI* r = GetRow(i);
        if (!r) return;
        state = r->GetState();
        checked = r->IsChecked();
        handed = m_Handed[i];
        current = m_nCurrentUpdaterRow == i;
      });
      if (state != 6 && !copies[i].empty()) {
        RemoveVerifiedCopy(copies[i]);
        copies[i].clear();
      }
      if (!checked || handed) continue;
      if (state == 6) {
        if (GetFirmwareUpdaterState() == 1 && current) {
          // Its updater ended without reporting.
          if (starts[i] >= kMaxUpdaterStarts) {
            OnUi([this, i] {
              SetFirmwareUpdaterState(-1);
              if (CUpdateInfoListItemUI* r = GetRow(i)) r->SetState(8);
              SettleAfterFailure();
            });
          } else if (RunUpdater(i, copies[i], stop, starts) == UpdaterRun::kStopped) {
            copies[i].clear();  // still in use; a later start removes it
          }
        }
        break;
      }
      if (state == 5) stopped = !InstallRow(i, stop, starts, copies);
    }
  }
  for (const std::wstring& copy : copies) RemoveVerifiedCopy(copy);
}

bool CSetWnd::InstallRow(int index, HANDLE stop, std::vector<int>& starts, std::vector<std::wstring>& copies) {
  OutputDebugStringW(L"下载成功\n");
  if (platform::StopRequested(stop, kBeforeInstallMs)) return false;
  std::wstring url, local;
  SignedOffer offer;
  bool newer = false;
  OnUi([&, index] {
    CUpdateInfoListItemUI* r = GetRow(index);
    if (!r) return;
    r->SetState(6);
    ShowUpdateStatus(kUpdateRunning);
    m_nCurrentUpdaterRow = index;
    const UpdateInfo& record = m_Records[index];
    // The application's package is opened, not updated by us: no progress
    // comes, and the row and the header say what runs.
    if (record.device_id == 1) {
      r->SetProgressVisible(false);
      r->SetStatusText(L"InstallerOpeningText");
      if (CControlUI* header = Find(L"Update_Status_text")) header->SetText(L"InstallerOpeningText");
    }
    url = r->GetUserData().str();
    local = record.localFile.str();
    offer.version = record.offeredVersion.str();
    offer.deviceId = record.device_id;
    if (index < static_cast<int>(m_Entries.size())) {
      newer = IsNewerOffer(offer.version, m_Entries[index].version, m_Entries[index].category);
      offer.appKey = m_Client.BuildAppKey(m_Entries[index]).str();
    }
  });
  offer.fileName = FileNameOfUrl(url);
  auto fail = [this, index](bool tell, const wchar_t* text) {
    OnUi([this, index, tell, text] {
      if (CUpdateInfoListItemUI* r = GetRow(index)) {
        r->SetState(8);
        r->SetStatusText(text);
      }
      if (tell) ShowFailure();
      SettleAfterFailure();
    });
  };
  // Only a file whose signature verifies for this very offer runs, only an
  // offer newer than what is installed, and only the bytes checked.
  if (!newer) {
    DebugOutput(L"update not started: the offer is not newer than what is installed");
    fail(false, L"UpdateFailNotNewerText");
    return true;
  }
  const std::string signature = m_Client.FetchSignature(url, stop);
  if (platform::StopRequested(stop)) return false;
  VerifiedCopy copy;
  std::wstring why;
  if (!MakeVerifiedCopy(local, signature, m_KeyFile, offer, &copy, &why)) {
    DebugOutput(L"update not started: " + why);
    fail(false, L"UpdateFailSignatureText");
    return true;
  }
  RemoveVerifiedCopy(copies[index]);
  copies[index] = copy.path;
  if (offer.deviceId == 1) return OpenPackage(index, copy.path, stop, copies, fail);
  if (RunUpdater(index, copy.path, stop, starts) == UpdaterRun::kStopped) {
    copies[index].clear();  // still in use; a later start removes it
  }
  return !platform::StopRequested(stop);
}

bool CSetWnd::OpenPackage(int index, const std::wstring& file, HANDLE stop, std::vector<std::wstring>& copies,
                          const std::function<void(bool, const wchar_t*)>& fail) {
  // The application's package goes to the desktop's opener; the row says it
  // was opened only once the opener says so.
  bool closed = true, started = false;
  OnUi([&] {
    if (platform::StopRequested(stop)) return;
    closed = false;
    started = m_pLauncher->OpenPackage(file);
  });
  if (closed) return false;
  if (!started) {
    fail(true, L"UpdateFailOpenText");
    return true;
  }
  const PackageOpen how = m_pLauncher->WaitOpened(stop);
  // A handler, or an opener still running, may read the package at any
  // time: it is kept, and a later start removes it.
  if (how == PackageOpen::kOpened || how == PackageOpen::kNoAnswer || how == PackageOpen::kStopped)
    copies[index].clear();
  if (how == PackageOpen::kStopped) return false;
  if (how == PackageOpen::kNoHandler) {
    fail(true, L"UpdateFailNoOpenerText");
    return true;
  }
  if (how == PackageOpen::kFailed) {
    fail(true, L"UpdateFailOpenText");
    return true;
  }
  if (how == PackageOpen::kNoAnswer) {
    fail(false, L"UpdateFailOpenerSilentText");
    return true;
  }
  bool gone = true;
  OnUi([&, index] {
    if (platform::StopRequested(stop)) return;
    gone = false;
    // The installer runs beside this program, which goes on running:
    // nothing here updates any more, and the row can be started again.
    m_Handed[index] = true;
    if (CUpdateInfoListItemUI* r = GetRow(index)) {
      r->SetState(1);
      r->SetStatusText(L"InstallerOpenedText");
      r->SetCheckEnabled(true);
    }
    if (m_nCurrentUpdaterRow == index) m_nCurrentUpdaterRow = -1;
    SettleAfterFailure();
  });
  return !gone;
}

UpdaterRun CSetWnd::RunUpdater(int index, const std::wstring& file, HANDLE stop, std::vector<int>& starts) {
  ++starts[static_cast<size_t>(index)];
  bool closed = true, started = false;
  OnUi([&] {
    if (platform::StopRequested(stop)) return;
    closed = false;
    SetFirmwareUpdaterState(1);
    m_bUpdaterReported = false;
    started = m_pLauncher->Start(file);
  });
  if (closed) return UpdaterRun::kNotStarted;
  if (!started) {
    OnUi([this] { ShowFailure(); });
    return UpdaterRun::kNotStarted;
  }
  if (m_pLauncher->Wait(stop) == UpdaterRun::kStopped) return UpdaterRun::kStopped;
  // The updater's last report may still be on its way through the main window.
  for (DWORD waited = 0; waited < kReportGraceMs && GetFirmwareUpdaterState() == 1; waited += kReportPollMs) {
    if (platform::StopRequested(stop, kReportPollMs)) return UpdaterRun::kEnded;
  }
  // One that reported (a failure, its progress) and ended without its final
  // word has failed: it is not started again over what it left.
  OnUi([this, index] {
    CUpdateInfoListItemUI* r = GetRow(index);
    if (!r || GetFirmwareUpdaterState() != 1 || !m_bUpdaterReported || m_nCurrentUpdaterRow != index ||
        r->GetState() != 6)
      return;
    SetFirmwareUpdaterState(-1);
    r->SetState(8);
    r->SetStatusText(L"UpdateFailEndedText");
    SettleAfterFailure();
  });
  return UpdaterRun::kEnded;
}

void CSetWnd::ShowFailure() {
  if (m_ShowMessage) {
    m_ShowMessage(m_hWnd, kUpdateFailed);
  } else {
    DebugOutput(kUpdateFailed);
  }
}
