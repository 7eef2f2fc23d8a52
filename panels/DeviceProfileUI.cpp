/*
 * Keeps the profiles of a device in step across a JSON list on disk, its copy m_List and the items
 * of a combo, with one JSON file per profile. An index means the same profile in m_List and in the
 * combo, so whatever changes one must change the other. Adding, renaming and deleting first call
 * Refresh to take over edits by other programs, then change a copy of the list, write it through
 * WriteListInStep and touch the combo only after that succeeded. SetPaths must come before
 * LoadProfileList, which reads from those paths.
 */
#include "panels/DeviceProfileUI.h"

#include <cwchar>

#include "controls/MsgWnd.h"
#include "core/DeviceTables.h"
#include "core/ProfiledataJson.h"
#include "core/TextHelpers.h"
#include "devices/page/MarluneUSBDevice.h"
#include "panels/ProfileStore.h"
#include "platform/shell/folders.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kTabNames[CDeviceProfileUI::kFeatureTabCount] = {
    L"deng_Op_tab",   L"key_Op_tab",        L"macro_Op_tab", L"system_Op_tab",
    L"cursor_Op_tab", L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab",
};

// Tab numbers hidden and shown when the list is loaded, by device kind.
struct KindTabs {
  int kind;
  std::vector<int> hidden;
  std::vector<int> shown;
};
// The numbers count from 1, so 5 is kTabNames[4], the cursor tab. A keyboard hides just that one,
// while a headset hides 5, 3, 4 and 2 and shows 6, 7 and 8. A kind without a row keeps the
// visibility the tabs already have.
const KindTabs kKindTabs[] = {
    {kDeviceKeyboard, {5}, {}},           {kDeviceMousePad, {5, 3, 4, 2}, {}},       {kDeviceHub, {5, 3, 4, 2}, {}},
    {kDeviceOtherHeadset, {5, 3, 2}, {}}, {kDeviceHeadset, {5, 3, 4, 2}, {6, 7, 8}},
};

constexpr int kItemHeight = 30;

}  // namespace

CControlUI* CreateDeviceProfileUI() { return new CDeviceProfileUI(); }

CDeviceProfileUI::~CDeviceProfileUI() = default;

LPCTSTR CDeviceProfileUI::GetClass() const { return L"DeviceProfileUI"; }

// The result is an untyped pointer, so the caller must cast it to exactly the type that belongs to
// the name. The cast to IProfilePanel is needed because that base may lie at another address than
// the object itself.
LPVOID CDeviceProfileUI::GetInterface(LPCTSTR name) {
  if (std::wcscmp(name, L"DeviceProfile") == 0) return this;
  if (std::wcscmp(name, IProfilePanel::kInterface) == 0) return static_cast<IProfilePanel*>(this);
  return CHorizontalLayoutUI::GetInterface(name);
}

void CDeviceProfileUI::SetPaths(CDuiString folder, CDuiString templatePath) {
  m_strFolder = folder.str();
  m_strTemplate = templatePath.str();
}

// Only a hit is stored, so a lookup made before the control exists is tried again at the next
// call. A stored pointer is not checked again, so the named control must live as long as the panel
// uses it.
CControlUI* CDeviceProfileUI::Find(CControlUI*& cache, LPCTSTR name) {
  if (!cache && m_pManager) cache = m_pManager->FindSubControlByName(this, name);
  return cache;
}

CComboUI* CDeviceProfileUI::Combo() {
  CControlUI* c = Find(m_pCombo, L"device_profile_combo");
  return c ? static_cast<CComboUI*>(c->GetInterface(L"Combo")) : nullptr;
}

COptionUI* CDeviceProfileUI::FeatureTab(int tab) {
  if (tab < 1 || tab > kFeatureTabCount) return nullptr;
  CControlUI*& cache = m_pTabs[tab - 1];
  if (!cache && m_pManager) {
    // The tabs may lie outside this panel, so the search starts at the nearest enclosing device
    // page. That also keeps it from finding tabs of the same name on another page. Without such a
    // parent it searches the panel itself.
    CControlUI* scope = this;
    for (CControlUI* p = GetParent(); p; p = p->GetParent()) {
      if (dynamic_cast<CMarluneUSBDevice*>(p)) {
        scope = p;
        break;
      }
    }
    cache = m_pManager->FindSubControlByName(scope, kTabNames[tab - 1]);
  }
  return cache ? static_cast<COptionUI*>(cache->GetInterface(L"Option")) : nullptr;
}

std::vector<std::wstring> CDeviceProfileUI::ItemNames() {
  std::vector<std::wstring> names;
  CComboUI* combo = Combo();
  for (int i = 0; combo && i < combo->GetCount(); ++i) names.push_back(combo->GetItemAt(i)->GetText().str());
  return names;
}

void CDeviceProfileUI::AddItem(const std::wstring& name) {
  CComboUI* combo = Combo();
  if (!combo) return;
  auto* item = new CListLabelElementUI();
  item->SetFixedHeight(kItemHeight);
  item->SetText(name.c_str());
  item->SetUserData(name.c_str());
  combo->Add(item);
}

std::wstring CDeviceProfileUI::ProfileFile(const std::string& id) const {
  return profiles::ProfilePath(m_strFolder, id);
}

bool CDeviceProfileUI::RefuseWhenReadOnly() {
  if (m_bListReadOnly) DebugOutput(L"profiles: the list cannot be written; the profiles are left as they are\n");
  return m_bListReadOnly;
}

// Read-only is checked first, so that case ends with debug output and no message box. At exactly
// kMaxProfiles items the panel counts as full.
bool CDeviceProfileUI::RefuseWhenFull() {
  if (RefuseWhenReadOnly()) return true;
  CComboUI* combo = Combo();
  if (combo && combo->GetCount() < profiles::kMaxProfiles) return false;
  // 144 is 96 times 1.5, for a scale of 150; other scales pass 96.
  const int dpi = m_pManager && m_pManager->GetDPIObj()->GetScale() == 150 ? 144 : 96;
  ShowMessageBox(nullptr, nullptr, L"message_text_30", dpi, TRUE, 0);
  return true;
}

// An unreadable list makes the panel read-only, an empty one gets a first profile from the
// template, and a rebuilt one is written back. Items are appended to what the combo holds, so it
// should be empty at this point.
void CDeviceProfileUI::LoadProfileList() {
  CComboUI* combo = Combo();
  if (!combo) return;
  profiles::LoadedList loaded = profiles::LoadList(m_Json, m_strFolder);
  m_List = std::move(loaded.list);
  m_bListReadOnly = loaded.source == profiles::ListSource::kUnreadable;
  if (m_bListReadOnly) {
    // Nothing is made beside a list that cannot be read: every start would add a profile.
    DebugOutput(L"profiles: " + profiles::ListPath(m_strFolder) +
                L" cannot be read or written; profiles are neither added nor kept in it\n");
  } else if (profiles::Count(m_List) == 0) {
    const std::string id = profiles::NewId(m_Json, m_List, m_strFolder);
    Json::Value doc = m_Json.LoadJsonFile(m_strTemplate);
    if (!doc.isObject()) doc = Json::Value(Json::objectValue);
    doc["profilename"] = "Profile1";
    doc["profileUUID"] = id;
    m_Json.WriteJsonFile(ProfileFile(id), doc);
    m_List["profilelist"] = Json::Value(Json::arrayValue);
    profiles::SetEntry(m_List, 0, profiles::NewEntry("Profile1", id));
    m_List["profileselect"] = 0;
    // Without a written list the new file would belong to no entry, and the next start would make
    // another. So the file is deleted, the entry dropped and the panel turned read-only.
    if (!profiles::WriteList(m_Json, m_strFolder, m_List)) {
      DeleteFileW(ProfileFile(id).c_str());
      m_List["profilelist"] = Json::Value(Json::arrayValue);
      m_bListReadOnly = true;
    } else {
      m_strMadeId = Utf8ToDuiString(id);
    }
  } else if (loaded.source == profiles::ListSource::kRebuilt) {
    profiles::WriteList(m_Json, m_strFolder, m_List);
  }
  for (int i = 0, n = profiles::Count(m_List); i < n; ++i) AddItem(Utf8ToWide(profiles::NameAt(m_List, i).c_str()));
  SelectInList(profiles::SelectedIndex(m_List), false);
  ApplyTabsForKind();
}

void CDeviceProfileUI::ApplyTabsForKind() {
  for (const KindTabs& k : kKindTabs) {
    if (k.kind != m_nDeviceKind) continue;
    for (int t : k.hidden) {
      if (COptionUI* o = FeatureTab(t)) o->SetVisible(false);
    }
    for (int t : k.shown) {
      if (COptionUI* o = FeatureTab(t)) o->SetVisible(true);
    }
  }
}

// The index counts in the list as it was before Refresh, which may renumber it, so the id is taken
// first and looked up afterwards. If another program removed entry 0, a choice of 2 becomes 1.
void CDeviceProfileUI::SelectProfile(int index, bool raiseEvent) {
  // The profile chosen, wherever another program moved it meanwhile.
  const std::string wanted = profiles::IdAt(m_List, index);
  Refresh();
  for (int i = 0, n = profiles::Count(m_List); !wanted.empty() && i < n; ++i) {
    if (profiles::IdAt(m_List, i) == wanted) index = i;
  }
  // A profile another program took off the list goes once another is chosen.
  const int orphan = OrphanIndex();
  CComboUI* combo = Combo();
  if (orphan >= 0 && index != orphan && combo) {
    profiles::RemoveEntry(m_List, orphan);
    combo->RemoveAt(orphan);
    m_strOrphanId.clear();
    // Entries behind the removed one move up. With the orphan at 3 and a profile added later at 4,
    // choosing 4 must select 3.
    if (index > orphan) --index;
  }
  SelectInList(index, raiseEvent);
}

// An index outside the combo, such as -1, falls back to the first item. The name field and
// m_strCurrentId are set along with the selection, since Adopt later finds the page's profile by
// that id.
void CDeviceProfileUI::SelectInList(int index, bool raiseEvent) {
  CComboUI* combo = Combo();
  if (!combo || combo->GetCount() == 0) return;
  if (index < 0 || index >= combo->GetCount()) index = 0;
  combo->SelectItem(index, true, raiseEvent);
  SetNameEditText(combo->GetItemAt(index)->GetText());
  m_strCurrentId = Utf8ToDuiString(profiles::IdAt(m_List, index));
  // The list does not name a profile another program took off it.
  if (index == OrphanIndex()) return;
  const Json::Value* stored = profjson::Get(m_List, "profileselect");
  // The list already holds this choice, so the file is not written again, for instance at each
  // load.
  if (stored && stored->isIntegral() && profjson::Int(stored) == index) return;
  m_List["profileselect"] = index;
  if (!m_bListReadOnly) WriteListInStep(m_List);
}

int CDeviceProfileUI::GetSelectedIndex() {
  CComboUI* combo = Combo();
  return combo ? combo->GetCurSel() : -1;
}

CDuiString CDeviceProfileUI::GetNameEditText() {
  CControlUI* edit = Find(m_pNameEdit, L"device_profile_name_edit");
  return edit ? edit->GetText() : CDuiString();
}

void CDeviceProfileUI::SetNameEditText(const CDuiString& text) {
  if (CControlUI* edit = Find(m_pNameEdit, L"device_profile_name_edit")) edit->SetText(text);
}

void CDeviceProfileUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (DuiLib::IsName(name, L"openwidth")) {
    m_nOpenWidth = DuiLib::ParseInt(value);
    return;
  }
  if (DuiLib::IsName(name, L"openhide")) {
    m_strOpenHide = value;
    return;
  }
  CHorizontalLayoutUI::SetAttribute(name, value);
}

void CDeviceProfileUI::ShowProfileMenu(bool show) {
  // The running profile stays in view: in the combo, or, where the header
  // has room for the commands only, in the name field beside them.
  CControlUI* menu = Find(m_pMenuLayout, L"profile_menu_layout");
  // This return also protects m_nClosedWidth: opening a menu that is already open would store the
  // open width as the closed one, and the header would never shrink back.
  if (!menu || menu->IsVisible() == show) return;
  if (m_nOpenWidth > 0) {
    if (show) m_nClosedWidth = m_cxyFixed.cx;
    SetFixedWidth(show ? m_nOpenWidth : m_nClosedWidth);
  }
  if (!m_strOpenHide.IsEmpty() && m_pManager) {
    if (CControlUI* hidden = m_pManager->FindSubControlByName(this, m_strOpenHide.GetData())) hidden->SetVisible(!show);
  }
  menu->SetVisible(show);
}

bool CDeviceProfileUI::IsProfileMenuVisible() {
  CControlUI* menu = Find(m_pMenuLayout, L"profile_menu_layout");
  return menu && menu->IsVisible();
}

// Takes the snapshot that ProfileFilePath reads, so call this first. A walk over the indexes then
// stays consistent even if a Refresh changes m_List on the way.
int CDeviceProfileUI::ProfileCount() {
  Refresh();
  m_SecondList = m_List;
  return profiles::Count(m_SecondList);
}

CDuiString CDeviceProfileUI::ProfileFilePath(int index) {
  const std::string id = profiles::IdAt(m_SecondList, index);
  return id.empty() ? CDuiString() : CDuiString(ProfileFile(id));
}

// The orphan is the selected profile after another program took it off the list: it stays in
// m_List and the combo but is left out of what is written. The result is -1 when there is none.
int CDeviceProfileUI::OrphanIndex() const {
  if (m_strOrphanId.empty()) return -1;
  for (int i = 0, n = profiles::Count(m_List); i < n; ++i) {
    if (profiles::IdAt(m_List, i) == m_strOrphanId) return i;
  }
  return -1;
}

// May replace m_List and refill the combo, so an index read before this call can be stale
// afterwards. True does not mean that something changed: a missing or unreadable file, a read-only
// panel and an equal list give it too. False means that the file's content is no usable list, or
// one without entries.
bool CDeviceProfileUI::Refresh() {
  // Another program may have reordered, renamed, added or removed entries:
  // a list that reads whole is the list. One that does not (missing,
  // damaged) leaves the panel's own.
  if (m_bListReadOnly) return true;
  JsonFileState state = JsonFileState::kMissing;
  const Json::Value raw = m_Json.LoadJsonFile(profiles::ListPath(m_strFolder), &state);
  if (state != JsonFileState::kParsed || !profiles::IsWholeList(raw)) {
    return state == JsonFileState::kMissing || state == JsonFileState::kUnreadable;
  }
  Json::Value disk = profiles::Normalized(raw);
  if (profiles::Count(disk) == 0) return false;
  // The orphan is never on disk, so it is left out of the comparison; otherwise each call would
  // see a difference and rebuild the combo.
  Json::Value own = m_List;
  if (const int orphan = OrphanIndex(); orphan >= 0) profiles::RemoveEntry(own, orphan);
  if (disk == own) return true;
  Adopt(std::move(disk));
  return true;
}

// Takes over a list read from disk, settling which profile stays selected before m_List is
// replaced, because the old list is still needed for the comparison and for the orphan's entry.
void CDeviceProfileUI::Adopt(Json::Value list) {
  CComboUI* combo = Combo();
  if (!combo) return;
  std::string current = WideToUtf8(m_strCurrentId.str());
  // Another program chose a profile: the page switches to it, as to any
  // other edit of the list. A choice left as it was while entries went
  // keeps the page's profile.
  const Json::Value* choice = profjson::Get(list, "profileselect");
  const Json::Value* own = profjson::Get(m_List, "profileselect");
  // If the panel's list had 1 selected and the new one has 2, entry 2 becomes current. If both say
  // 1, the current id stays, even where it now sits at another index.
  if (choice && choice->isIntegral() && (!own || *own != *choice) && profiles::Count(list) > 0) {
    current = profiles::IdAt(list, profiles::SelectedIndex(list));
  }
  int selected = -1;
  for (int i = 0, n = profiles::Count(list); i < n; ++i) {
    if (profiles::IdAt(list, i) == current) selected = i;
  }
  // A former orphan that is back in the list becomes a normal entry again; one that is still
  // absent is marked anew below.
  m_strOrphanId.clear();
  if (selected < 0 && !current.empty()) {
    // The selected profile keeps its file and its page until another is chosen.
    const Json::Value* entries = profjson::Get(m_List, "profilelist");
    for (int i = 0, n = profiles::Count(m_List); entries && i < n; ++i) {
      if (profiles::IdAt(m_List, i) != current) continue;
      // Appending at the end keeps the indexes of the entries that came from disk.
      profiles::AppendEntry(list, (*entries)[static_cast<Json::ArrayIndex>(i)]);
      m_strOrphanId = current;
      selected = profiles::Count(list) - 1;
    }
  }
  DebugOutput(L"profiles: " + profiles::ListPath(m_strFolder) + L" changed on disk; the combo follows it\n");
  m_List = std::move(list);
  combo->RemoveAll();
  for (int i = 0, n = profiles::Count(m_List); i < n; ++i) AddItem(Utf8ToWide(profiles::NameAt(m_List, i).c_str()));
  if (selected < 0) selected = profiles::SelectedIndex(m_List);
  if (combo->GetCount() > 0) {
    // The selection is set without raising an event, unlike a choice made through SelectProfile
    // with raiseEvent set.
    combo->SelectItem(selected, false, false);
    SetNameEditText(combo->GetItemAt(selected)->GetText());
    m_strCurrentId = Utf8ToDuiString(profiles::IdAt(m_List, selected));
  }
}

bool CDeviceProfileUI::TakeChangedList() { return Refresh(); }

void CDeviceProfileUI::WriteBackList() {
  if (!m_bListReadOnly) WriteListInStep(m_List);
}

// Writes the list without the orphan but keeps the orphan in m_List. m_List is replaced only after
// the write succeeded, so on false the caller can return with memory and combo still matching.
bool CDeviceProfileUI::WriteListInStep(const Json::Value& list) {
  Json::Value written = list;
  if (!m_strOrphanId.empty()) {
    // Going backwards, a removal does not shift the entries still to be checked.
    for (int i = profiles::Count(written) - 1; i >= 0; --i) {
      if (profiles::IdAt(written, i) == m_strOrphanId) profiles::RemoveEntry(written, i);
    }
  }
  if (!profiles::WriteList(m_Json, m_strFolder, written)) return false;
  m_List = list;
  return true;
}

// Writes the list anew when its file has vanished. Entries whose profile file is gone as well are
// dropped, from the list first and from the combo once the write succeeded.
void CDeviceProfileUI::RestoreList() {
  CComboUI* combo = Combo();
  if (!combo || m_bListReadOnly || platform::FileExists(profiles::ListPath(m_strFolder))) return;
  const int sel = combo->GetCurSel();
  // Only once the page has written its profile: a list never names a missing file.
  if (sel < 0 || !platform::FileExists(ProfileFile(profiles::IdAt(m_List, sel)))) return;
  Json::Value list = m_List;
  Json::Value entries(Json::arrayValue);
  std::vector<int> gone;
  int selected = 0;
  for (int i = 0, n = profiles::Count(m_List); i < n; ++i) {
    if (i == sel || platform::FileExists(ProfileFile(profiles::IdAt(m_List, i)))) {
      // The place in the shortened array, not the old index: with 3 selected and entry 1 gone,
      // this is 2.
      if (i == sel) selected = static_cast<int>(entries.size());
      entries.append(m_List["profilelist"][static_cast<Json::ArrayIndex>(i)]);
    } else {
      gone.push_back(i);
    }
  }
  list["profilelist"] = entries;
  list["profileselect"] = selected;
  if (!WriteListInStep(list)) return;
  // The highest index goes first, so the remaining ones stay valid: for 1 and 3, item 3 is
  // removed, then item 1.
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    if (*it < combo->GetCount()) combo->RemoveAt(*it);
  }
  if (!gone.empty()) SelectInList(selected, false);
}

// The shared end of adding, copying and importing. Name and id in the document are overwritten, so
// a copy never carries the id of its source. A document that is no object, such as a template that
// did not load, is replaced by an empty one.
bool CDeviceProfileUI::AppendProfile(const std::wstring& name, Json::Value doc) {
  CComboUI* combo = Combo();
  if (!combo) return false;
  Json::Value list = m_List;
  const std::string id = profiles::NewId(m_Json, list, m_strFolder);
  if (!doc.isObject()) doc = Json::Value(Json::objectValue);
  doc["profilename"] = WideToUtf8(name);
  doc["profileUUID"] = id;
  // The file first: the writer lands them in this order, so a list entry
  // never names a file that was not written.
  const std::wstring file = ProfileFile(id);
  m_Json.WriteJsonFile(file, doc);
  // "profileselect" stays: the window keeps the profile the device runs,
  // and so does the next start.
  profiles::AppendEntry(list, profiles::NewEntry(WideToUtf8(name), id));
  if (!WriteListInStep(list)) {
    // No list entry names the file just written, so it is removed again.
    DeleteFileW(file.c_str());
    return false;
  }
  AddItem(name);
  return true;
}

bool CDeviceProfileUI::AddProfile() {
  if (!Combo() || RefuseWhenFull()) return false;
  Refresh();
  return AppendProfile(profiles::AddName(ItemNames()), m_Json.LoadJsonFile(m_strTemplate));
}

bool CDeviceProfileUI::CopyProfile() {
  CComboUI* combo = Combo();
  if (!combo || RefuseWhenFull()) return false;
  Refresh();
  // Read after Refresh, which may have moved the selection to another index.
  const int sel = combo->GetCurSel();
  if (sel < 0) return false;
  const std::wstring name = profiles::CopyName(combo->GetItemAt(sel)->GetText().str(), ItemNames());
  return AppendProfile(name, m_Json.LoadJsonFile(ProfileFile(profiles::IdAt(m_List, sel))));
}

bool CDeviceProfileUI::ImportProfile(const CDuiString& source) {
  if (!Combo() || RefuseWhenFull()) return false;
  // The source is read before the list is touched, so a file that gives no profile ends the import
  // without any change.
  Json::Value doc = profiles::ReadImport(m_Json, source.str(), m_Json.LoadJsonFile(m_strTemplate));
  if (doc.isNull()) return false;
  Refresh();
  return AppendProfile(profiles::ImportName(m_Json.FileTitle(source.str()).str(), ItemNames()), std::move(doc));
}

bool CDeviceProfileUI::ExportProfile(const CDuiString& target) {
  Refresh();
  const int sel = GetSelectedIndex();
  if (sel < 0 || target.IsEmpty()) return false;
  const Json::Value doc = m_Json.LoadJsonFile(ProfileFile(profiles::IdAt(m_List, sel)));
  if (!doc.isObject()) return false;
  return m_Json.WriteJsonFile(target.str(), doc) != 0;
}

// Returns 1 when renamed, 2 for a blank name and 3 when the list cannot be written. 0 covers the
// rest: no combo, a read-only list, no selection or a name already taken. The result does not tell
// whether the profile file took the name too.
int CDeviceProfileUI::RenameProfile(const CDuiString& name) {
  CComboUI* combo = Combo();
  if (!combo || RefuseWhenReadOnly()) return 0;
  Refresh();
  const int sel = combo->GetCurSel();
  if (sel < 0) return 0;
  if (IsBlank(name)) return 2;
  for (int i = 0; i < combo->GetCount(); ++i) {
    // Names are compared without regard to case, but the profile's own item is skipped, so "game"
    // can still become "Game".
    if (i != sel && combo->GetItemAt(i)->GetText().CompareNoCase(name) == 0) return 0;
  }
  // The list first: the combo shows the new name only once the list holds it.
  Json::Value list = m_List;
  const std::string id = profiles::IdAt(list, sel);
  profiles::SetName(list, sel, WideToUtf8(name.str()));
  if (!WriteListInStep(list)) return 3;
  CControlUI* item = combo->GetItemAt(sel);
  item->SetText(name);
  item->SetUserData(name);
  SetNameEditText(name);
  combo->Invalidate();

  // A file that is there but unreadable is left for the profile data, which
  // keeps a copy of it before it seeds a new one.
  const std::wstring path = ProfileFile(id);
  Json::Value doc = m_Json.LoadJsonFile(path);
  if (!id.empty() && (doc.isObject() || !platform::FileExists(path))) {
    if (!doc.isObject()) doc = Json::Value(Json::objectValue);
    doc["profilename"] = WideToUtf8(name.str());
    m_Json.WriteJsonFile(path, doc);
  }
  return 1;
}

void CDeviceProfileUI::DeleteProfile() {
  CComboUI* combo = Combo();
  if (!combo || RefuseWhenReadOnly()) return;
  Refresh();
  const int sel = combo->GetCurSel();
  // The last remaining profile is never deleted.
  if (sel < 0 || combo->GetCount() < 2) return;
  // The neighbour before takes over, so deleting 3 selects 2. Deleting 0 selects 0 again, which is
  // then the former second profile. Both are indexes in the shortened list.
  const int next = sel == 0 ? 0 : sel - 1;
  Json::Value list = m_List;
  const std::string id = profiles::IdAt(list, sel);
  profiles::RemoveEntry(list, sel);
  list["profileselect"] = next;
  if (id == m_strOrphanId) m_strOrphanId.clear();
  // The list first: it never names a file that is gone, and a list that
  // cannot be written leaves the profile, its file and its item in place.
  if (!WriteListInStep(list)) return;
  if (!id.empty()) DeleteFileW(ProfileFile(id).c_str());
  combo->RemoveAt(sel);
  SelectInList(next, false);
}

// Rebuilds the selected profile's file from the template but keeps its name and id, so the list
// and the combo need no change.
void CDeviceProfileUI::ResetProfile() {
  Refresh();
  const int sel = GetSelectedIndex();
  if (sel < 0) return;
  const std::string id = profiles::IdAt(m_List, sel);
  if (id.empty()) return;
  Json::Value doc = m_Json.LoadJsonFile(m_strTemplate);
  if (!doc.isObject()) doc = Json::Value(Json::objectValue);
  doc["profilename"] = profiles::NameAt(m_List, sel);
  doc["profileUUID"] = id;
  // A headset keeps its custom equalizer names and values over a reset. They are copied from the
  // first "Device" element of the old file, which must therefore be read before the write below
  // replaces it.
  if (m_nDeviceKind == kDeviceHeadset) {
    const Json::Value current = m_Json.LoadJsonFile(ProfileFile(id));
    const Json::Value* device = profjson::Get(current, "Device");
    const Json::Value* section = device ? profjson::At(*device, 0) : nullptr;
    Json::Value* target = profjson::Element(profjson::Member(doc, "Device"), 0);
    if (section && section->isObject() && target) {
      for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"}) {
        if (const Json::Value* kept = profjson::Get(*section, key)) profjson::Member(*target, key) = *kept;
      }
    }
  }
  m_Json.WriteJsonFile(ProfileFile(id), doc);
}

void CDeviceProfileUI::SelectFeatureTab(int tab) {
  COptionUI* options[kFeatureTabCount] = {};
  // All tabs are looked up before one is changed, so a missing tab leaves the selection as it was.
  for (int t = 1; t <= kFeatureTabCount; ++t) {
    options[t - 1] = FeatureTab(t);
    if (!options[t - 1]) return;
  }
  const bool known = tab >= 1 && tab <= kFeatureTabCount;
  // For a number outside the range, such as 0, the tabs are deselected except the last, which
  // keeps its state.
  const int last = known ? kFeatureTabCount : kFeatureTabCount - 1;
  for (int t = 1; t <= last; ++t) options[t - 1]->Selected(t == tab, false);
}
