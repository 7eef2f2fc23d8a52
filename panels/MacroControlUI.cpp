// The macro panel as a control, and its list side: load, add, import,
// export, rename, delete and select macros.
#include "panels/MacroControlUI.h"

#include <cwchar>

#include "core/TextHelpers.h"
#include "panels/MacroStore.h"
#include "platform/shell/folders.h"
#include "platform/shell/writer.h"

using namespace DuiLib;

namespace {

constexpr int kItemHeight = 30;

// Enabled while a macro is selected.
constexpr const wchar_t* kMacroControls[] = {L"macro_action_layout", L"mouse_move_layout", L"macro_btn_export",
                                             L"macro_btn_name_sub", L"macro_btn_name_edit"};

}  // namespace

CControlUI* CreateMacroControlUI() { return new CMacroControlUI(); }

// Uses the pointer that ActionList kept instead of looking the list up by name while the panel is
// being destroyed.
CMacroControlUI::~CMacroControlUI() {
  // The list goes after the panel: it must not call back into it.
  if (m_pActions) m_pActions->SetSource(nullptr);
}

LPCTSTR CMacroControlUI::GetClass() const { return L"MacroControlUI"; }

LPVOID CMacroControlUI::GetInterface(LPCTSTR name) {
  if (std::wcscmp(name, L"MacroControl") == 0) return this;
  // The cast is needed because the result travels as a void pointer: the interface part may lie at
  // another address than the object, and the receiver cannot correct for that.
  if (std::wcscmp(name, IMacroPanel::kInterface) == 0) return static_cast<IMacroPanel*>(this);
  return CHorizontalLayoutUI::GetInterface(name);
}

// The scroll timer is stopped when it first fires, so it brings the selected action into view once
// for each start. The event still goes on to the base class.
void CMacroControlUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == kScrollTimer) {
    if (m_pManager) m_pManager->KillTimer(this, kScrollTimer);
    if (CListUI* list = ActionList(); list && list->GetCurSel() >= 0) list->EnsureVisible(list->GetCurSel());
  }
  CHorizontalLayoutUI::DoEvent(event);
}

// Searches below this panel and gives null before a manager is set, so callers have to expect null
// even for controls that the layout contains.
CControlUI* CMacroControlUI::Find(LPCTSTR name) {
  return m_pManager ? m_pManager->FindSubControlByName(this, name) : nullptr;
}

CListUI* CMacroControlUI::NameList() {
  CControlUI* c = Find(L"macro_name_list");
  return c ? static_cast<CListUI*>(c->GetInterface(L"List")) : nullptr;
}

// Each lookup also makes this panel the source of the list's rows and renews m_pActions for the
// destructor. Going through Find instead would skip both.
CVirtualListUI* CMacroControlUI::ActionList() {
  CControlUI* c = Find(L"macro_action_list");
  auto* list = c ? static_cast<CVirtualListUI*>(c->GetInterface(L"VirtualList")) : nullptr;
  if (list) list->SetSource(this);
  m_pActions = list;
  return list;
}

// Rows and list are emptied together; clearing one alone would leave the list with indexes that
// m_Rows does not have.
void CMacroControlUI::ClearActions() {
  m_Rows.clear();
  if (CVirtualListUI* list = ActionList()) list->ResetRows(0);
}

std::vector<std::wstring> CMacroControlUI::ItemNames() {
  std::vector<std::wstring> names;
  CListUI* list = NameList();
  for (int i = 0; list && i < list->GetCount(); ++i) names.push_back(list->GetItemAt(i)->GetText().str());
  return names;
}

// The guid is kept in the list item's user data and becomes part of a file name, so text that does
// not pass IsMacroGuid is treated like no selection: both give an empty string.
std::string CMacroControlUI::SelectedGuid() {
  CListUI* list = NameList();
  const int sel = list ? list->GetCurSel() : -1;
  if (sel < 0) return {};
  const std::string guid = WideToUtf8(list->GetItemAt(sel)->GetUserData().str());
  return macros::IsMacroGuid(guid) ? guid : std::string();
}

void CMacroControlUI::SetMacroFolder(const CDuiString& folder) { m_strFolder = folder.str(); }

// Adds the stored macros to the name list without emptying it first; ReloadMacroList does that
// before it calls here. A list that had to be rebuilt is written back at once, and its first macro
// is selected and loaded.
void CMacroControlUI::LoadMacroList() {
  CListUI* list = NameList();
  if (!m_strFolder.empty() && list) {
    const macros::LoadedList loaded = macros::LoadList(m_Json, m_strFolder);
    const bool rebuilt = loaded.source == macros::ListSource::kRebuilt;
    std::wstring kept;
    const bool written = rebuilt && macros::WriteRebuilt(m_Json, m_strFolder, loaded, &kept);
    if (loaded.keep) ShowListNotice(written, kept);
    // A rebuilt list that could not be written is written with the next save.
    m_bListPending = rebuilt && !written && !loaded.unreadable;
    for (const macros::Entry& e : macros::Entries(loaded.list)) {
      auto* item = new CListTextElementUI();
      item->SetFixedHeight(kItemHeight);
      list->Add(item);
      const CDuiString name = Utf8ToDuiString(e.name);
      item->SetText(name);
      item->SetUserData(Utf8ToDuiString(e.guid));
      m_MacroNames.push_back(name);
    }
    // Macros found again are shown at once. No notification: the page is
    // being built and need not be the current one.
    if (rebuilt && list->GetCount() > 0) {
      list->SelectItem(0, false, false);
      OnMacroSelected();
    }
  }
  ShowRecordingTarget();
}

void CMacroControlUI::ShowListNotice(bool written, const std::wstring& kept) {
  CControlUI* notice = Find(L"macro_list_notice");
  if (!notice) return;
  // Said where the macros are: the user learns that the list was made again
  // and where the old one went, or that changes are not kept.
  CDuiString text;
  if (written) {
    // Just the file name is shown. Without a separator the search gives npos, and adding 1 makes
    // that 0, so the whole text is used.
    const std::wstring name = kept.substr(kept.find_last_of(L"/\\") + 1);
    text.Format(CResourceManager::GetInstance()->GetText(L"macro_list_kept_text"), name.c_str());
  } else {
    text = CResourceManager::GetInstance()->GetText(L"macro_list_not_replaced_text");
  }
  notice->SetText(text);
  notice->SetToolTip(text);
  notice->SetVisible(true);
}

// An empty list counts as having no selection, whatever index the control still reports.
int CMacroControlUI::GetSelectedMacroIndex() {
  CListUI* list = NameList();
  return list && list->GetCount() > 0 ? list->GetCurSel() : -1;
}

// Returns the list document with entry i belonging to item i on screen, which lets callers change
// entries by the selected index. The file is used when its count matches and no change is pending:
// three entries against four items means the entries are built anew from the items. Other members
// of the document are kept.
Json::Value CMacroControlUI::ListInStep() {
  bool present = false;
  Json::Value doc = macros::ReadList(m_Json, m_strFolder, &present);
  CListUI* list = NameList();
  const int items = list ? list->GetCount() : 0;
  // A change the file did not get is in the items only.
  if (present && !m_bListPending && static_cast<int>(doc["MacroInfo"].size()) == items) return doc;
  // The file went missing or out of step: the list on screen is what the keys number.
  Json::Value info(Json::arrayValue);
  for (int i = 0; i < items; ++i) {
    Json::Value e(Json::objectValue);
    e["MacroName"] = WideToUtf8(list->GetItemAt(i)->GetText().str());
    e["Guid"] = WideToUtf8(list->GetItemAt(i)->GetUserData().str());
    info.append(e);
  }
  doc["MacroInfo"] = info;
  return doc;
}

// A failed write leaves the pending flag set, which makes the next ListInStep read the items
// instead of the stale file. A good write also hides the notice about the list.
bool CMacroControlUI::WriteMacroList(const Json::Value& doc) {
  m_bListPending = !macros::WriteList(m_Json, m_strFolder, doc);
  if (!m_bListPending) {
    if (CControlUI* notice = Find(L"macro_list_notice")) notice->SetVisible(false);
  }
  return !m_bListPending;
}

// True means that nothing is left to write. Without a folder a pending change stays pending and
// the result is false.
bool CMacroControlUI::WritePendingList() {
  if (!m_bListPending || m_strFolder.empty()) return !m_bListPending;
  return WriteMacroList(ListInStep());
}

// Writes the list again when its file is gone while macros are still on screen. An empty list is
// left alone.
void CMacroControlUI::RestoreList() {
  CListUI* list = NameList();
  if (m_strFolder.empty() || !list || list->GetCount() == 0 || platform::FileExists(macros::ListPath(m_strFolder)))
    return;
  m_bListPending = true;
  WritePendingList();
}

void CMacroControlUI::WriteBackList() {
  if (m_strFolder.empty() || !NameList()) return;
  // Without the flag WritePendingList would return at once; it also makes the items the source,
  // not the file.
  m_bListPending = true;
  WritePendingList();
}

void CMacroControlUI::ReloadMacroList() {
  CListUI* list = NameList();
  if (!list) return;
  list->RemoveAll();
  if (CListUI* actions = ActionList()) actions->RemoveAll();
  m_MacroNames.clear();
  // A pending change lived in the items just removed, so it is dropped with them. LoadMacroList
  // sets the flag again if it has reason to.
  m_bListPending = false;
  LoadMacroList();
  // After a rebuild LoadMacroList has already selected the first macro, so this covers the other
  // cases.
  if (list->GetCount() > 0 && GetSelectedMacroIndex() < 0) list->SelectItem(0, false, false);
  OnMacroSelected();
}

// An id must be free both in the list and on disk, so a macro file that no entry names is not
// overwritten. If stamp "S" is taken, "S_1" is tried next, then "S_2".
std::string CMacroControlUI::NewGuid(const Json::Value& list) {
  const std::string stamp = m_Json.MakeTimeStampId();
  auto used = [&](const std::string& id) {
    for (const macros::Entry& e : macros::Entries(list)) {
      if (e.guid == id) return true;
    }
    return platform::FileExists(macros::MacroPath(m_strFolder, id));
  };
  std::string id = stamp;
  for (int k = 1; used(id); ++k) id = stamp + "_" + std::to_string(k);
  return id;
}

// Adds the macro to the screen and to the list file and selects it; the macro's own file is not
// written here. Returns an empty name when the list is missing or full.
CDuiString CMacroControlUI::AppendMacro(const std::wstring& name) {
  CListUI* list = NameList();
  if (!list || list->GetCount() >= macros::kMaxMacros) return CDuiString();
  if (auto* ex = static_cast<CListExUI*>(list->GetInterface(L"ListEx"))) ex->InitListCtrl();
  // Read before the new item is added. Afterwards the items would be one ahead of the file, and
  // the rebuild would take in the new item before it has its guid.
  Json::Value doc = ListInStep();
  const int n = list->GetCount();
  auto* item = new CListTextElementUI();
  item->SetFixedHeight(kItemHeight);
  list->Add(item);
  item->SetText(name.c_str());
  const std::string guid = NewGuid(doc);
  Json::Value entry(Json::objectValue);
  entry["MacroName"] = WideToUtf8(name);
  entry["Guid"] = guid;
  doc["MacroInfo"][static_cast<Json::ArrayIndex>(n)] = entry;
  item->SetUserData(Utf8ToDuiString(guid));
  WriteMacroList(doc);
  // Selecting waits until the item carries its guid, because whatever reacts to the selection
  // reads it through SelectedGuid.
  list->SelectItem(n, false, true);
  ShowRecordingTarget();
  return CDuiString(name);
}

CDuiString CMacroControlUI::AddMacro() {
  if (m_strFolder.empty()) return CDuiString();
  return AppendMacro(macros::AddName(ItemNames()));
}

// Takes the name from m_strImportPath, so ImportMacro has to set that path first.
CDuiString CMacroControlUI::AddImportedMacroEntry() {
  if (m_strFolder.empty()) return CDuiString();
  return AppendMacro(macros::ImportName(m_Json.FileTitle(m_strImportPath).str(), ItemNames()));
}

CDuiString CMacroControlUI::ImportMacro(const CDuiString& path) {
  if (path.IsEmpty()) return CDuiString();
  CListUI* list = NameList();
  if (!list || list->GetCount() >= macros::kMaxMacros) return CDuiString();
  // Read and checked before anything is added: a file that is no macro adds nothing.
  Json::Value doc = macros::ReadImport(m_Json, path.str());
  if (doc.isNull()) return CDuiString();
  m_strImportPath = path.str();
  const CDuiString name = AddImportedMacroEntry();
  if (name.IsEmpty()) return name;
  // AppendMacro has selected the new item, so this is the new macro's guid. It replaces the one in
  // the imported file, and importing the same file twice gives two separate macros.
  const std::string guid = SelectedGuid();
  doc["Guid"] = guid;
  doc["MacroName"] = WideToUtf8(name.str());
  doc["Version"] = macros::kMacroFileVersion;
  m_Json.WriteJsonFile(macros::MacroPath(m_strFolder, guid), doc);
  // When the entry was selected its file did not exist yet, so the macro is loaded now that it has
  // been written.
  OnMacroSelected();
  return name;
}

// Copies the stored file as it is; changes in the rows that were not saved are not exported.
void CMacroControlUI::ExportSelectedMacro(const CDuiString& path) {
  if (path.IsEmpty() || GetSelectedMacroIndex() < 0) return;
  const std::wstring source = macros::MacroPath(m_strFolder, SelectedGuid());
  // A macro never saved has no file yet: its export is an empty file.
  std::string bytes;
  if (!source.empty()) platform::ReadWholeFile(platform::NativePath(source), bytes);
  platform::WriteFileLater(platform::NativePath(path.str()), std::move(bytes));
}

// Index and result together tell the outcome: -1 with an empty name means no selection, -1 with
// "IsEmpty" a blank name, the selected index with an empty name a name already in use, and the
// index with a name success.
CDuiString CMacroControlUI::RenameSelectedMacro(int& index) {
  index = -1;
  CListUI* list = NameList();
  const int sel = GetSelectedMacroIndex();
  if (!list || sel < 0) return CDuiString();
  CControlUI* edit = Find(L"macro_edit_macroname");
  const CDuiString name = edit ? edit->GetText() : CDuiString();
  if (IsBlank(name)) return CDuiString(L"IsEmpty");
  index = sel;
  for (int i = 0; i < list->GetCount(); ++i) {
    // Case is ignored and the selected macro is compared too, so a name that is unchanged or
    // differs in case alone is turned down.
    if (list->GetItemAt(i)->GetText().CompareNoCase(name) == 0) return CDuiString();
  }
  Json::Value doc = ListInStep();
  list->GetItemAt(sel)->SetText(name);
  doc["MacroInfo"][static_cast<Json::ArrayIndex>(sel)]["MacroName"] = WideToUtf8(name.str());
  WriteMacroList(doc);
  if (edit) edit->SetText(name);
  return name;
}

// Removes the macro's file, item and entry, then selects the first macro left. Returns the index
// it had, or -1 when none was selected.
int CMacroControlUI::DeleteSelectedMacro() {
  CListUI* list = NameList();
  const int sel = GetSelectedMacroIndex();
  if (!list || sel < 0) return -1;
  // The document and the path are both fetched while the item is still there: the entries must
  // match the old indexes, and SelectedGuid needs the selection.
  Json::Value doc = ListInStep();
  const std::wstring file = macros::MacroPath(m_strFolder, SelectedGuid());
  if (!file.empty()) DeleteFileW(file.c_str());
  list->RemoveAt(sel);
  ClearActions();
  list->SelectItem(0, false, true);
  Json::Value removed;
  doc["MacroInfo"].removeIndex(static_cast<Json::ArrayIndex>(sel), &removed);
  WriteMacroList(doc);
  CControlUI* edit = Find(L"macro_edit_macroname");
  const std::vector<macros::Entry> left = macros::Entries(doc);
  // The first entry left is the macro selected above, so its name goes into the edit.
  if (edit) edit->SetText(left.empty() ? CDuiString() : Utf8ToDuiString(left[0].name));
  if (list->GetCount() == 0) {
    EnableMacroControls(false);
    if (edit) edit->SetText(L"");
  }
  ShowRecordingTarget();
  return sel;
}

void CMacroControlUI::EnableMacroControls(bool enabled) {
  for (const wchar_t* name : kMacroControls) {
    if (CControlUI* c = Find(name)) c->SetEnabled(enabled);
  }
}

bool CMacroControlUI::HasRecordingTarget() { return !SelectedGuid().empty(); }

void CMacroControlUI::ShowRecordingTarget() {
  // What is recorded lives only in the rows until it is saved into the
  // selected macro: without one a recording would be lost.
  const bool target = HasRecordingTarget();
  for (const wchar_t* name : {L"macro_btn_starredio", L"macro_btn_save"}) {
    if (CControlUI* c = Find(name)) c->SetEnabled(target);
  }
  if (CControlUI* hint = Find(L"macro_record_hint")) hint->SetVisible(!target);
}

// Brings the panel in line with the selection: the recording buttons, the macro's controls, its
// rows and the name in the edit. Without a selection the rows are cleared, so no actions of an
// earlier macro stay behind.
void CMacroControlUI::OnMacroSelected() {
  ShowRecordingTarget();
  CListUI* list = NameList();
  const int sel = GetSelectedMacroIndex();
  CControlUI* edit = Find(L"macro_edit_macroname");
  if (!list || sel < 0) {
    if (edit) edit->SetText(L" ");
    ClearActions();
    return;
  }
  const std::string guid = SelectedGuid();
  if (guid.empty()) return;
  EnableMacroControls(true);
  LoadMacroFile(macros::MacroPath(m_strFolder, guid).c_str());
  const std::vector<macros::Entry> entries = macros::Entries(ListInStep());
  if (edit && sel < static_cast<int>(entries.size())) edit->SetText(Utf8ToDuiString(entries[sel].name));
}
