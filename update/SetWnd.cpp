// The settings window: creation, the language list, rows, the status
// display, buttons, messages and closing. The workers are in SetWndWorkers.cpp.
#include "update/SetWnd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/TextHelpers.h"
#include "platform/debug.h"
#include "platform/http/transfer.h"
#include "platform/msg/bus.h"
#include "platform/shell/folders.h"
#include "update/UpdateInfoListItemUI.h"
#include "update/UpdateLauncher.h"
#include "update/UpdateMessages.h"
#include "update/UpdateSettings.h"
#include "update/UpdateSignature.h"

using namespace DuiLib;

namespace {

// A worker's request to the UI thread; private, so it never crosses processes.
constexpr UINT kMsgUiCall = WM_USER + 0x0BE1;
// InitWindow sets this size, and a click on set_in_update_wnd_btn sets it again; both keep the
// window's position.
constexpr int kWidth = 630;
constexpr int kHeight = 500;
constexpr int kRowHeight = 40;
constexpr const wchar_t* kRowSkin = L"XML\\CustomControlXML\\device_Update_list_item.xml";

// One flag for the whole process, not one per window. It is atomic so that any thread can use it
// through the two functions below without a lock.
std::atomic<bool> g_downloadStart{false};

// The id is assigned at run time, so it cannot be a case label and is compared in
// HandleCustomMessage. It is 0 if registration fails.
UINT FirmwareReportMessage() {
  static const UINT id = RegisterWindowMessageW(kFirmwareReportMessageName);
  return id;
}

// Month and day are not padded, so March gives "3" and not "03". The text is stored and shown as
// it is.
CDuiString Today() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  CDuiString s;
  s.Format(L"%d-%d-%d", t.wYear, t.wMonth, t.wDay);
  return s;
}

// The result ends with a backslash, so callers append a file name directly, and the folder is
// created on each call if need be.
std::wstring UserFolder() {
  const std::wstring folder = platform::LocalAppDataFolder() + L"\\ZELMORA\\";
  platform::CreateDirectories(folder);
  return folder;
}

// The download folder lives in the shared temporary folder, so it is used
// only when it is a real folder of this user that nobody else may enter.
std::wstring PrepareDownloadFolder() {
  const std::wstring folder = platform::TempFolder() + L"/UpdateData";
  const std::string native = platform::NativePath(folder);
  ::mkdir(native.c_str(), 0700);
  // The result of mkdir is not looked at, because the folder may exist already; the checks on st
  // decide in both cases.
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a folder fails S_ISDIR here, where stat
  // would have let it through.
  if (::lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    DebugOutput(L"the download folder is not a private folder of this user; downloads are off");
    // With an empty folder name, SetLocalFile gives the records no local file.
    return {};
  }
  // A folder with mode 0755 gives 0755 & 0077 = 0055, which is not zero, so it is narrowed to
  // 0700.
  if ((st.st_mode & 0077) != 0) ::chmod(native.c_str(), 0700);
  return folder + L"\\";
}

// A row name as a file name: anything but letters, digits, '.', '_' and '-' becomes '_'.
std::wstring FileNameOf(const CDuiString& name) {
  // Separators and dots are replaced along with everything else that is not plain, so the result
  // stays a single piece of a path: "KB 1.2" becomes "KB_1_2". Different names can therefore end
  // up the same, which SetLocalFile allows for.
  std::wstring out = name.str();
  for (wchar_t& c : out) {
    const bool plain =
        (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' || c == L'-';
    if (!plain) c = L'_';
  }
  return out.empty() ? L"update" : out;
}

}  // namespace

bool GetDownloadStartFlag() { return g_downloadStart.load(); }
void SetDownloadStartFlag(bool on) { g_downloadStart.store(on); }

DUI_BEGIN_MESSAGE_MAP(CSetWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CSetWnd::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, CSetWnd::OnItemSelect)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, CSetWnd::OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_WINDOWINIT, CSetWnd::OnWindowInit)
DUI_END_MESSAGE_MAP()

CSetWnd::CSetWnd(std::unique_ptr<IUpdateLauncher> launcher)
    : m_pLauncher(launcher ? std::move(launcher) : std::make_unique<CProcessLauncher>()) {}

// The worker lambdas capture this, so they must have ended before the members go. If the window
// was closed before, StopThreads returns at once.
CSetWnd::~CSetWnd() { StopThreads(); }

HWND CSetWnd::CreateHeadless() { return WindowImplBase::CreateHeadless(L"SetWnd"); }

CControlUI* CSetWnd::Find(LPCTSTR name) { return m_pm.FindControl(name); }

// A value outside the list falls back to 96, the 100 % scale: 100 becomes 96, while 144 is taken
// as it is.
void CSetWnd::SetDPI(int dpi) {
  if (dpi == m_nDpi) return;
  static const int kDpis[] = {48, 72, 96, 120, 144, 168, 192};
  bool known = false;
  for (int d : kDpis) known = known || d == dpi;
  if (!known) {
    OutputDebugStringW(L"SET_WND DPI SET ERROR");
    dpi = 96;
  }
  m_nDpi = dpi;
  m_pm.SetDPI(dpi);
}

// rc starts at zero, so a failed call gives a size of 0 by 0.
SIZE CSetWnd::GetWindowSize() {
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// Call this before the window is initialised: LoadLanguages selects languageIndex in the combo box
// once, and a later call does not move the selection.
void CSetWnd::SetOwner(HWND owner, int languageIndex) {
  m_hOwner = owner;
  m_nLanguageIndex = languageIndex;
}

// With an empty list and no offered row, ApplyCheckResult reports kUpdateNoService instead of "up
// to date".
void CSetWnd::SetDeviceList(const std::vector<UpdateTableEntry>& list) { m_Entries = list; }

void CSetWnd::SetMessageBox(std::function<void(HWND, const wchar_t*)> show) { m_ShowMessage = std::move(show); }

void CSetWnd::ShowTitle() {
  ::SetWindowTextW(m_hWnd, CResourceManager::GetInstance()->GetText(L"settings_window_title"));
}

// A control the skin lacks stays null. OnClick compares these pointers only with a sender that is
// not null, so a missing button matches nothing; the list and the combo box are tested before use.
void CSetWnd::InitWindow() {
  ShowTitle();
  m_pCloseBtn = Find(L"closebtn");
  m_pMaxBtn = Find(L"maxbtn");
  m_pRestoreBtn = Find(L"restorebtn");
  m_pMinBtn = Find(L"minbtn");
  m_pMenuBtn = Find(L"menubtn");
  m_pLaterBtn = Find(L"laterbtn");
  m_pList = static_cast<CListUI*>(Find(L"device_update_list_info"));
  m_pLanguageCombo = static_cast<CComboUI*>(Find(L"Language_combox_info"));
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSetWnd::OnWindowInit(TNotifyUI&) { OnWindowInit(); }

void CSetWnd::OnWindowInit() {
  // The notification may come more than once, but the settings are read and the workers started a
  // single time.
  if (m_bInitDone) return;
  m_bInitDone = true;
  LoadLanguages();
  // Settings are read here, on the UI thread, before any worker runs.
  m_DownloadFolder = PrepareDownloadFolder();
  m_KeyFile = UpdatePublicKeyPath();
  // Checked copies an earlier run left behind; nothing of this run exists yet.
  static std::once_flag staleCopies;
  // This runs once per process, not per window: by the time a second window opens, this run may
  // have checked copies of its own, and they must stay.
  std::call_once(staleCopies, [] { RemoveStaleUpdateCopies(); });
  const std::wstring base = UpdateServiceBase();
  // The refusal is kept so that ShowUpdateStatus can name it as the cause instead of showing the
  // general text for a service that did not answer.
  m_bServiceRefused = !platform::http::UrlAllowed(base + L"updates");
  if (m_bServiceRefused) {
    DebugOutput(L"the update service address is refused: only https goes out (plain http only to this machine): " +
                base);
  }
  const std::wstring dateFile = UserFolder() + L"updatetime.config";
  const Json::Value doc = m_JsonHelper.LoadJsonFile(dateFile);
  const Json::Value* stored = nullptr;
  // Each isObject test guards the subscript after it, so a damaged or hand-edited file ends in the
  // branch below instead of a JSON error. Since doc is const, looking up a missing key inserts
  // nothing.
  if (doc.isObject() && doc["updatelasttime"].isObject() && doc["updatelasttime"]["value"].isString()) {
    stored = &doc["updatelasttime"]["value"];
  }
  if (stored) {
    m_sLastCheckDate = Utf8ToDuiString(stored->asString());
  } else {
    // Without a readable date, today's becomes the starting value and is written at once.
    m_sLastCheckDate = Today();
    WriteLastCheckDate();
  }
  // The workers start last because they run on this object and need the folder, key path and rows'
  // surroundings set up above. Each gets its own stop event, which StopThreads signals.
  m_CheckThread.Start([this](HANDLE stop) { CheckUpdateThreadProc(stop); }, L"update check");
  m_DownloadThread.Start([this](HANDLE stop) { DownloadThreadProc(stop); }, L"update download");
  m_InstallThread.Start([this](HANDLE stop) { InstallThreadProc(stop); }, L"update install");
}

// The file is rewritten whole and holds just this one value. m_sLastCheckDate is left as it is.
void CSetWnd::WriteLastCheckDate() {
  Json::Value doc(Json::objectValue);
  doc["updatelasttime"]["value"] = WideToUtf8(Today().GetData());
  m_JsonHelper.WriteJsonFile(UserFolder() + L"updatetime.config", doc);
}

void CSetWnd::LoadLanguages() {
  if (!m_pLanguageCombo) return;
  const CDuiString file = CPaintManagerUI::GetInstancePath() + L"DefaultData\\Language.config";
  const Json::Value doc = m_JsonHelper.LoadJsonFile(file.GetData());
  if (doc.isObject() && doc["Language"].isArray()) {
    for (const Json::Value& entry : doc["Language"]) {
      // Entries that are not objects are skipped and take up no index. An object without a text
      // still gets an item, with an empty label, so the entries after it keep their positions.
      if (!entry.isObject()) continue;
      auto* item = new CListLabelElementUI();
      // The label is a key into the language texts, not the text to show.
      item->SetResourceText(true);
      item->SetText(
          Utf8ToDuiString(entry["Language_text"].isString() ? entry["Language_text"].asString() : "").GetData());
      // The combo box owns the item from here on.
      m_pLanguageCombo->Add(item);
    }
  }
  m_pLanguageCombo->SelectItem1(m_nLanguageIndex, true, false);
}

// Every item selection in the window arrives here, so the sender's name picks out the language
// box. SendMessageW returns only after the owner has handled the change.
void CSetWnd::OnItemSelect(TNotifyUI& msg) {
  if (!msg.pSender || msg.pSender->GetName().CompareNoCase(L"Language_combox_info") != 0) return;
  if (!m_pLanguageCombo || !m_hOwner) return;
  m_nLanguageIndex = m_pLanguageCombo->GetCurSel();
  ::SendMessageW(m_hOwner, kMsgLanguageChanged, static_cast<WPARAM>(m_nLanguageIndex), 0);
}

int CSetWnd::GetRowCount() { return m_pList ? m_pList->GetCount() : 0; }

// Returns null for an index out of range, negative ones included, and for a list item of another
// kind. Callers rely on this and test the result instead of the index.
CUpdateInfoListItemUI* CSetWnd::GetRow(int index) {
  if (!m_pList || index < 0 || index >= m_pList->GetCount()) return nullptr;
  CControlUI* c = m_pList->GetItemAt(index);
  return c ? static_cast<CUpdateInfoListItemUI*>(c->GetInterface(L"UpdateInfoListItem")) : nullptr;
}

// The pointer leads into m_Records, so it may dangle once AddUpdateRow has appended another
// record.
const UpdateInfo* CSetWnd::GetRecord(int index) const {
  return index >= 0 && index < static_cast<int>(m_Records.size()) ? &m_Records[index] : nullptr;
}

// The index may equal the number of records, as it does when AddUpdateRow calls this before
// appending.
void CSetWnd::SetLocalFile(UpdateInfo& record, int index) const {
  if (m_DownloadFolder.empty()) {
    record.localFile.Empty();
    return;
  }
  // Two rows of one name keep their own files.
  std::wstring file = m_DownloadFolder + FileNameOf(record.name) + L".exe";
  for (int i = 0; i < static_cast<int>(m_Records.size()); ++i) {
    // The row's own entry is left out, so updating a row does not make it clash with itself. If
    // rows 0 and 2 are both called "KB", row 0 keeps KB.exe and row 2 gets KB_2.exe.
    if (i != index && m_Records[i].localFile.str() == file) {
      file = m_DownloadFolder + FileNameOf(record.name) + L"_" + std::to_wstring(index) + L".exe";
      break;
    }
  }
  record.localFile = file;
}

// The list, m_Records and m_Handed share one index per row. The returns before the row is added
// leave all three untouched, so they stay in step.
void CSetWnd::AddUpdateRow(UpdateInfo record) {
  if (!m_pList) return;
  CDialogBuilder builder;
  CControlUI* built = builder.Create(STRINGorID(kRowSkin), nullptr, this, &m_pm);
  auto* row = built ? static_cast<CUpdateInfoListItemUI*>(built->GetInterface(L"UpdateInfoListItem")) : nullptr;
  if (!row) {
    // The skin built something other than an update row. No list owns it yet, so it is freed here;
    // deleting null does no harm.
    delete built;
    return;
  }
  row->SetFixedHeight(kRowHeight);
  row->SetName(record.name);
  row->SetNewRevision(record.serverVersion);
  row->SetOldRevision(record.localVersion);
  row->SetState(record.status);
  // Not asked yet: a row is up to date only once the service said so.
  if (record.status == 7) row->SetStatusText(L"UpdateUncheckedText");
  row->SetUserData(record.path);
  row->SetCheckEnabled(false);
  m_pList->Add(row);
  // Taken before the push_back, the size is the index the new record is about to get.
  SetLocalFile(record, static_cast<int>(m_Records.size()));
  m_Records.push_back(record);
  m_Handed.push_back(false);
  m_nRowCount = m_pList->GetCount();
}

void CSetWnd::UpdateRow(UpdateInfo record, int index, bool checkDone) {
  CUpdateInfoListItemUI* row = GetRow(index);
  // GetRow has already ruled out a negative index, so only the upper end is compared with the
  // records.
  if (!row || index >= static_cast<int>(m_Records.size())) return;
  row->SetFixedHeight(kRowHeight);
  row->SetName(record.name);
  // With status 7 there is nothing newer to offer, so the column for the new revision stays empty.
  row->SetNewRevision(record.status == 7 ? L"" : record.serverVersion.GetData());
  row->SetOldRevision(record.localVersion);
  row->SetState(record.status);
  if (record.status == 7) row->SetStatusText(checkDone ? L"UpdateOkText" : L"UpdateUncheckedText");
  row->SetUserData(record.path);
  row->SetCheckEnabled(false);
  // The name may have changed, so the local file is worked out again before the record replaces
  // the old one.
  SetLocalFile(record, index);
  m_Records[index] = record;
  m_nRowCount = m_pList->GetCount();
  // Only a query the service answered counts as a check.
  if (checkDone) WriteLastCheckDate();
}

void CSetWnd::ShowStartButton(bool show) {
  if (CControlUI* start = Find(L"update_fw_and_ap")) {
    start->SetEnabled(show);
    start->SetVisible(show);
  }
}

void CSetWnd::OnSelectChanged(TNotifyUI& msg) {
  if (!msg.pSender || msg.pSender->GetName().CompareNoCase(L"check_name_select") != 0) return;
  // The start button shows as long as at least one row is ticked, so the search ends at the first
  // one found.
  bool any = false;
  for (int i = 0, n = GetRowCount(); i < n && !any; ++i) {
    CUpdateInfoListItemUI* row = GetRow(i);
    any = row && row->IsChecked();
  }
  ShowStartButton(any);
}

// Ticked rows in state 1 or 2 move to state 3, and unticked ones get their box locked for the time
// of the run. Rows in any other state, such as 7 or 8, are not touched.
void CSetWnd::QueueCheckedRows() {
  for (int i = 0, n = GetRowCount(); i < n; ++i) {
    CUpdateInfoListItemUI* row = GetRow(i);
    if (!row || (row->GetState() != 1 && row->GetState() != 2)) continue;
    if (row->IsChecked()) {
      row->SetState(3);
      // Clearing the mark makes IsBusy count this row again.
      if (i < static_cast<int>(m_Handed.size())) m_Handed[i] = false;
    } else {
      row->SetCheckEnabled(false);
    }
  }
}

void CSetWnd::ApplyCheckResult() {
  bool offered = false;
  for (int i = 0, n = GetRowCount(); i < n; ++i) {
    CUpdateInfoListItemUI* row = GetRow(i);
    if (!row) continue;
    // States 7 and 0 offer nothing to install. A row in any other state counts as offered and
    // starts out ticked.
    if (row->GetState() == 7 || row->GetState() == 0) {
      row->SetCheckEnabled(false);
    } else {
      offered = true;
      row->SetCheckEnabled(true);
      row->SetChecked(true);
      ShowStartButton(true);
    }
  }
  // A failed query never passes for "up to date".
  if (offered) {
    // An offer outranks a failed query: with three devices, one offered and one not answered, the
    // window shows the offer. Only when nothing is offered does the failure decide the text.
    ShowUpdateStatus(kUpdateOffered);
  } else if (m_nQueriesFailed > 0 || m_Entries.empty()) {
    ShowUpdateStatus(kUpdateNoService);
  } else {
    ShowUpdateStatus(kUpdateUpToDate);
  }
}

void CSetWnd::ShowUpdateStatus(int status) {
  // The status serves as the index, so the order of these keys must follow the status constants.
  static const wchar_t* const kKeys[] = {L"GetUpdateInfoText", L"HaveUpdateInfoText", L"NoUpdateInfoText",
                                         L"ISUpdateINGText", L"UpdateIsLastText"};
  if (status < kUpdateChecking || status > kUpdateUpToDate) return;
  m_nUpdateStatus = status;
  if (CControlUI* ring = Find(L"update_status_ring")) ring->SetVisible(status == kUpdateChecking);
  if (CControlUI* image = Find(L"update_status_image")) image->SetVisible(status != kUpdateChecking);
  CControlUI* text = Find(L"Update_Status_text");
  if (!text) return;
  // The branch for kUpdateUpToDate below turns key lookup off, so it must be turned on again
  // before a key is set.
  text->SetResourceText(true);
  text->SetText(status == kUpdateNoService && m_bServiceRefused ? L"UpdateServiceRefusedText" : kKeys[status]);
  if (status == kUpdateUpToDate) {
    // The translated words, then the date, shown as they are.
    CDuiString shown = text->GetText();
    shown += m_sLastCheckDate;
    // Lookup goes off before the joined text is set, because words plus date are no key.
    text->SetResourceText(false);
    text->SetText(shown);
    if (m_hOwner) ::SendMessageW(m_hOwner, kMsgUpdateSeen, 0, 0);
  }
}

void CSetWnd::OnClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  // These two only ask for closing; OnClose can still refuse while a row is busy.
  if (sender == m_pCloseBtn || sender == m_pLaterBtn) {
    SendMessage(WM_CLOSE, 0, 0);
    return;
  }
  if (sender == m_pMinBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return;
  }
  if (sender == m_pMaxBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    return;
  }
  if (sender == m_pRestoreBtn) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    return;
  }
  if (sender == m_pMenuBtn) return;
  const CDuiString name = sender->GetName();
  if (name.CompareNoCase(L"set_in_update_wnd_btn") == 0) {
    if (CControlUI* hint = Find(L"update_tishi_layout")) hint->SetVisible(false);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (name.CompareNoCase(L"update_fw_and_ap") == 0) {
    if (auto* tab = static_cast<CTabLayoutUI*>(Find(L"get_update_tab_layout"))) tab->SelectItem(1);
  } else if (name.CompareNoCase(L"update_OK_btn") == 0) {
    // The rows are queued before the flag goes up, so whoever sees the flag set finds them in
    // state 3 already.
    QueueCheckedRows();
    if (CControlUI* start = Find(L"update_fw_and_ap")) start->SetEnabled(false);
    SetDownloadStartFlag(true);
    if (auto* tab = static_cast<CTabLayoutUI*>(Find(L"get_update_tab_layout"))) tab->SelectItem(0);
  }
}

bool CSetWnd::IsBusy() {
  for (int i = 0, n = GetRowCount(); i < n; ++i) {
    CUpdateInfoListItemUI* row = GetRow(i);
    // A row marked in m_Handed no longer holds the window open, whatever its state.
    if (!row || (i < static_cast<int>(m_Handed.size()) && m_Handed[i])) continue;
    const int s = row->GetState();
    if (s == 0 || s == 3 || s == 4 || s == 5 || s == 6) return true;
  }
  return false;
}

// The search starts behind index, so -1 covers all rows. Only ticked rows in state 3 or 8 count.
bool CSetWnd::HasDownloadAfter(int index) {
  for (int i = index + 1, n = GetRowCount(); i < n; ++i) {
    CUpdateInfoListItemUI* row = GetRow(i);
    if (row && row->IsChecked() && (row->GetState() == 3 || row->GetState() == 8)) return true;
  }
  return false;
}

LRESULT CSetWnd::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  if (!m_bForceClose && IsBusy()) {
    bHandled = TRUE;  // refused: the window stays and the workers keep going
    return 0;
  }
  // The workers must have ended before closing goes on. Leaving bHandled FALSE then lets the
  // default handling close the window.
  StopThreads();
  bHandled = FALSE;
  return 0;
}

LRESULT CSetWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Windows uses the low four bits of wParam internally, so they are masked off: 0xF063 still
  // counts as SC_CLOSE, 0xF060.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    // Closes this window only, also while a row is busy; the program goes on.
    StopThreads();
    // Set before WM_CLOSE is sent, as OnClose would otherwise refuse while a row is in a busy
    // state.
    m_bForceClose = true;
    SendMessage(WM_CLOSE, 0, 0);
    bHandled = TRUE;
    return 0;
  }
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT CSetWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  const bool external = platform::msg::IsExternalMessage();
  // lParam is the address of a function object on the sender's stack, which means something only
  // within this process, so an external message never gets as far as the call.
  if (uMsg == kMsgUiCall && !external) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    bHandled = TRUE;
    return 0;
  }
  if (uMsg == kMsgLanguageChanged && !external) {
    ShowTitle();
    // This text was joined from translated words and a date and is no longer looked up by key, so
    // it has to be built again in the new language.
    if (m_nUpdateStatus == kUpdateUpToDate) ShowUpdateStatus(kUpdateUpToDate);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    if (CControlUI* root = m_pm.GetRoot()) root->NeedUpdate();
    m_pm.NeedUpdate();
    bHandled = TRUE;
    return 0;
  }
  // The test for 0 matters if registration failed: without it, message number 0 would be taken for
  // a report.
  if (uMsg == FirmwareReportMessage() && uMsg != 0) {
    // Only the main window passes reports on; none comes here from outside.
    if (!external) OnFirmwareUpdateMessage(wParam, lParam);
    bHandled = TRUE;
    return 0;
  }
  if (uMsg == WM_DPICHANGED) {
    ApplyDpiChange(wParam, lParam);
    bHandled = TRUE;
    return 0;
  }
  return 0;
}

void CSetWnd::OnFirmwareUpdateMessage(WPARAM wParam, LPARAM lParam) {
  // A report counts only for the row whose updater this window started,
  // while that row waits for it or after it failed.
  CUpdateInfoListItemUI* row = GetRow(m_nCurrentUpdaterRow);
  // If no updater was started or the index is out of range, GetRow gives null and the report is
  // dropped.
  if (!row || (row->GetState() != 6 && row->GetState() != 8)) return;
  if (wParam >= 1 && wParam <= 4) m_bUpdaterReported = true;
  switch (wParam) {
    case 1: {
      // Success moves the new revision into the old column: "0102" and "0103" become "0103" and an
      // empty field.
      row->SetOldRevision(row->GetNewRevision());
      row->SetNewRevision(L"");
      row->SetState(7);
      // Unticked, the row no longer counts in the search for pending rows below.
      row->SetChecked(false);
      SetFirmwareUpdaterState(0);
      bool pending = false;
      for (int i = 0, n = GetRowCount(); i < n && !pending; ++i) {
        CUpdateInfoListItemUI* r = GetRow(i);
        pending = r && r->IsChecked() && r->GetState() != 7;
      }
      // Nothing ticked is left to do. Rows not in state 7 get their boxes back and the status
      // returns to the offer; if there are none, it becomes "up to date".
      if (!pending) {
        bool outside = false;
        for (int i = 0, n = GetRowCount(); i < n; ++i) {
          CUpdateInfoListItemUI* r = GetRow(i);
          if (r && r->GetState() != 7) {
            r->SetCheckEnabled(true);
            outside = true;
          }
        }
        ShowUpdateStatus(outside ? kUpdateOffered : kUpdateUpToDate);
      }
      break;
    }
    case 2:
      // Updater states 0 and 1 keep this report from marking the row as failed.
      if (GetFirmwareUpdaterState() != 0 && GetFirmwareUpdaterState() != 1) row->SetState(8);
      break;
    case 3:
      SetFirmwareUpdaterState(-1);
      row->SetState(8);
      break;
    case 4:
      // The value is clamped while still an LPARAM, before the cast to int, so 250 gives 100 and
      // -5 gives 0.
      row->SetProgress(static_cast<int>(std::clamp<LPARAM>(lParam, 0, 100)));
      break;
    default:
      // An unknown code leaves at once, so it neither settles the window nor asks it to close.
      return;
  }
  // Settling comes before the request to close below. That request is posted, so this handler
  // finishes first, and OnClose still refuses it while a row is busy, for instance after a mere
  // progress report.
  SettleAfterFailure();
  // Closes by itself once nothing is busy any more; a failure stays in view.
  if (!HasFailedRow()) PostMessage(WM_CLOSE, 0, 0);
}

bool CSetWnd::HasFailedRow() {
  for (int i = 0, n = GetRowCount(); i < n; ++i) {
    CUpdateInfoListItemUI* r = GetRow(i);
    if (r && r->GetState() == 8) return true;
  }
  return false;
}

// Once nothing is in progress after a failure, the window is as after the
// check: failed and offered rows can be ticked and started again.
void CSetWnd::SettleAfterFailure() {
  const bool handed = std::find(m_Handed.begin(), m_Handed.end(), true) != m_Handed.end();
  // All of this must hold: a run was shown, no row is busy, no start is waiting to be picked up,
  // and some row has failed or was handed over. Otherwise the window is left as it is.
  if (m_nUpdateStatus != kUpdateRunning || IsBusy() || GetDownloadStartFlag() || !(HasFailedRow() || handed)) return;
  bool ticked = false;
  for (int i = 0, n = GetRowCount(); i < n; ++i) {
    CUpdateInfoListItemUI* r = GetRow(i);
    if (!r || (r->GetState() != 1 && r->GetState() != 2 && r->GetState() != 8)) continue;
    r->SetCheckEnabled(true);
    ticked = ticked || r->IsChecked();
  }
  ShowUpdateStatus(kUpdateOffered);
  // The start button comes back only if one of the reopened rows is still ticked.
  ShowStartButton(ticked);
}

// SendMessageW blocks until the UI thread has run fn, so passing its address is enough and the
// caller can read the results afterwards. Without a window, a call from another thread does
// nothing.
void CSetWnd::OnUi(const std::function<void()>& fn) {
  if (platform::msg::IsUiThread()) {
    fn();
    return;
  }
  if (m_hWnd) ::SendMessageW(m_hWnd, kMsgUiCall, 0, reinterpret_cast<LPARAM>(&fn));
}

// The workers use this window, so each is waited for until it has ended:
// every wait of theirs also ends on the stop event, and the requests they
// make of the UI thread meanwhile are served (and start nothing any more).
void CSetWnd::StopThreads() {
  if (m_bThreadsStopped) return;
  // Set before the waiting starts, because messages served during the wait can lead back here, for
  // example through OnClose.
  m_bThreadsStopped = true;
  platform::WorkerThread* workers[] = {&m_CheckThread, &m_DownloadThread, &m_InstallThread};
  // All three are asked before the first wait, so they wind down side by side and not one after
  // another.
  for (platform::WorkerThread* w : workers) w->RequestStop();
  DebugOutput(L"update workers asked to stop");
  for (platform::WorkerThread* w : workers) {
    if (!w->IsRunning()) continue;
    // A plain wait could hang for good: a worker inside OnUi waits for this thread to answer its
    // message, while this thread waits for the worker to end.
    const DWORD r = platform::msg::WaitServingSentMessages(w->Handle(), INFINITE);
    OutputDebugStringW(r == WAIT_OBJECT_0 ? L"所有对象处于激发状态\n" : L"错误\n");
    w->Join(INFINITE);
  }
}
