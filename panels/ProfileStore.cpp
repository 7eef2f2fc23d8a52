/*
 * Loads, repairs, edits and writes a device's list of profiles, and picks names and ids for new
 * ones. LoadList is for the start and can rebuild a damaged list; ReadList only drops entries it
 * cannot use. The editing functions change a list in memory by position, and nothing reaches the
 * disk until WriteList. Both reading and writing go through Normalized, whose result is compared
 * with the raw document to tell whether entries would be lost. No state is kept between calls: the
 * caller holds the list and passes it in.
 */
#include "panels/ProfileStore.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "core/JsonSalvage.h"
#include "core/ProfiledataJson.h"
#include "core/TextHelpers.h"
#include "platform/shell/folders.h"

namespace profiles {
namespace {

constexpr std::size_t kMaxIdLength = 64;

// Compares without regard to case, so "Game" is taken when "game" is listed.
bool Taken(const std::wstring& name, const std::vector<std::wstring>& names) {
  for (const std::wstring& n : names) {
    if (CDuiString(n).CompareNoCase(name.c_str()) == 0) return true;
  }
  return false;
}

// Every entry was taken, each with a name.
bool ListIsWhole(const Json::Value& raw, const Json::Value& normalized) {
  if (!raw.isObject()) return false;
  const Json::Value* entries = profjson::Get(raw, "profilelist");
  // A list without this member has no entries to lose and counts as whole.
  if (!entries) return true;
  // Normalized drops unusable and repeated entries, so a smaller size shows a loss: three stored
  // entries, two with the same id, leave two, and the list is not whole.
  if (!entries->isArray() || entries->size() != normalized["profilelist"].size()) return false;
  for (const Json::Value& e : *entries) {
    const Json::Value* name = profjson::Get(e, "profilename");
    if (!name || !name->isString()) return false;
  }
  return true;
}

// An entry is a handful of short members; a longer object is something else.
constexpr std::size_t kMaxEntryText = 16 * 1024;

std::string NameInFile(CJsonFileHelper& json, const std::wstring& folder, const std::string& id) {
  // Get points into the temporary document, so the text must be taken within this one expression.
  return profjson::Text(profjson::Get(json.LoadJsonFile(ProfilePath(folder, id)), "profilename"));
}

// A name shown once: blank names take the next "profileN", a taken one a "(k)".
std::string UniqueName(const std::string& wanted, std::vector<std::wstring>& names) {
  // The chosen name joins names, which makes the next call avoid it: "Game" wanted twice gives
  // "Game" and "Game(1)".
  const std::wstring w = Utf8ToWide(wanted.c_str());
  const std::wstring name = IsBlank(CDuiString(w)) ? AddName(names) : ImportName(w, names);
  names.push_back(name);
  return WideToUtf8(name);
}

std::uintmax_t FileSize(const std::wstring& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(platform::NativePath(path), ec);
  // An error and an empty file both give 0, which ReadImport refuses alike.
  return ec ? 0 : size;
}

// The result points into doc and lives no longer than it; null when "Device"[0] is not an object.
const Json::Value* Section(const Json::Value& doc) {
  const Json::Value* device = profjson::Get(doc, "Device");
  const Json::Value* section = device ? profjson::At(*device, 0) : nullptr;
  return section && section->isObject() ? section : nullptr;
}

}  // namespace

bool IsProfileId(const std::string& id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (char c : id) {
    // With no dot or separator allowed, an id stays a single file title within the folder.
    if (!(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

// The folder is joined as it stands here and in ProfilePath, so it must end with a separator.
std::wstring ListPath(const std::wstring& folder) { return folder + kListFileName; }

std::wstring ProfilePath(const std::wstring& folder, const std::string& id) {
  return folder + Utf8ToWide(id.c_str()) + L".Json";
}

Json::Value ReadList(CJsonFileHelper& json, const std::wstring& folder) {
  return Normalized(json.LoadJsonFile(ListPath(folder)));
}

Json::Value Normalized(const Json::Value& raw) {
  // Other members of the document, such as "profileselect", are carried over; only the entries are
  // filtered.
  Json::Value list = raw.isObject() ? raw : Json::Value(Json::objectValue);
  Json::Value entries(Json::arrayValue);
  std::set<std::string> seen;
  const Json::Value* stored = profjson::Get(raw, "profilelist");
  for (unsigned i = 0; stored && stored->isArray() && i < stored->size(); ++i) {
    const Json::Value& e = (*stored)[i];
    if (!e.isObject()) continue;
    const std::string id = profjson::Text(profjson::Get(e, "profileUUID"));
    // The id is checked before it enters the set, and of two entries with one id the first stays.
    if (!IsProfileId(id) || !seen.insert(id).second) continue;
    entries.append(e);
  }
  list["profilelist"] = entries;
  return list;
}

bool IsWholeList(const Json::Value& raw) { return ListIsWhole(raw, Normalized(raw)); }

bool WriteList(CJsonFileHelper& json, const std::wstring& folder, const Json::Value& list) {
  const std::wstring path = ListPath(folder);
  JsonFileState state = JsonFileState::kMissing;
  const Json::Value raw = json.LoadJsonFile(path, &state);
  // Nothing can be said about the content of such a file, so it is neither moved nor replaced.
  if (state == JsonFileState::kUnreadable) {
    DebugOutput(L"profiles: the list " + path + L" cannot be read; it is not written over\n");
    return false;
  }
  const bool whole = state != JsonFileState::kParsed || raw.isNull() || ListIsWhole(raw, Normalized(raw));
  // If the old file cannot be set aside, the write is given up, so its content is not lost to the
  // new list.
  if ((CJsonFileHelper::HoldsUnreadData(state) || !whole) && !platform::KeepAside(path)) return false;
  // Only entries are written: a hole would shift every later entry against the combo.
  Json::Value written = list;
  Json::Value entries(Json::arrayValue);
  if (const Json::Value* given = profjson::Get(list, "profilelist"); given && given->isArray()) {
    for (const Json::Value& e : *given) {
      if (e.isObject()) entries.append(e);
    }
  }
  profjson::Member(written, "profilelist") = entries;
  return json.WriteJsonFile(path, written) != 0;
}

std::vector<Json::Value> SalvageEntries(const std::string& text) {
  std::vector<Json::Value> entries;
  std::set<std::string> seen;
  for (Json::Value& e : jsonsalvage::WholeObjects(text, "profileUUID", "profilelist", kMaxEntryText)) {
    const std::string id = profjson::Text(profjson::Get(e, "profileUUID"));
    // The first entry with an id wins, as in Normalized, which keeps the order and names of the
    // text.
    if (IsProfileId(id) && seen.insert(id).second) entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<std::string> ProfileIdsInFolder(const std::wstring& folder) {
  std::vector<std::string> ids = platform::FileTitlesIn(folder, ".Json");
  // Files with the right extension but another kind of title are not profiles of this list and are
  // left out.
  std::erase_if(ids, [](const std::string& id) { return !IsProfileId(id); });
  return ids;
}

LoadedList LoadList(CJsonFileHelper& json, const std::wstring& folder) {
  const std::wstring path = ListPath(folder);
  LoadedList out;
  std::string text;
  const platform::FileRead read =
      platform::ReadRegularFile(platform::NativePath(path), CJsonFileHelper::SizeLimit(path), text);
  if (read == platform::FileRead::kOk) {
    // Read once: the text is parsed here and salvaged below when it must be.
    const Json::Value raw = jsonsalvage::ParseObject(text.substr(0, text.find('\0')));
    out.list = Normalized(raw);
    // A whole list without entries is not accepted either: the folder may still hold profile
    // files, and the rebuild below finds them.
    if (ListIsWhole(raw, out.list) && Count(out.list) > 0) return out;
  }
  // The source tells the caller whether the rebuilt list may be written; here it stays in memory
  // when the file could not be read.
  const bool unreadable = read == platform::FileRead::kNotRegular || read == platform::FileRead::kFailed;
  out.source = unreadable ? ListSource::kUnreadable : ListSource::kRebuilt;
  if (read != platform::FileRead::kMissing) {
    DebugOutput(unreadable ? L"profiles: the list " + path + L" cannot be read; the folder's profiles are shown\n"
                           : L"profiles: the list " + path +
                                 L" is damaged; it is rebuilt from what it holds and "
                                 L"the folder's profile files\n");
  }

  Json::Value entries(Json::arrayValue);
  std::set<std::string> listed;
  std::vector<std::wstring> names;
  // Shared by both passes below. The limit is tested first, then the id is claimed, so a profile
  // found in the text and again as a file is added once. Without a wanted name the one in the
  // profile's own file is used.
  auto add = [&](const std::string& id, Json::Value e, const std::string& wanted) {
    if (static_cast<int>(entries.size()) >= kMaxProfiles || !listed.insert(id).second) return;
    const std::string name = UniqueName(wanted.empty() ? NameInFile(json, folder, id) : wanted, names);
    // A salvaged entry keeps its further members and only has its name replaced; a bare file gets
    // a fresh entry.
    if (!e.isObject()) e = NewEntry(name, id);
    e["profilename"] = name;
    entries.append(std::move(e));
  };
  // Entries from the text go first, so their order and names win over what the folder offers.
  for (Json::Value& e : SalvageEntries(text)) {
    const std::string id = profjson::Text(profjson::Get(e, "profileUUID"));
    const Json::Value* name = profjson::Get(e, "profilename");
    add(id, e, name && name->isString() ? name->asString() : std::string());
  }
  for (const std::string& id : ProfileIdsInFolder(folder)) add(id, Json::Value(), std::string());
  out.list = Json::Value(Json::objectValue);
  out.list["profilelist"] = entries;
  // Positions may have changed in the rebuild, so an old selection would be meaningless.
  out.list["profileselect"] = 0;
  return out;
}

int Count(const Json::Value& list) { return static_cast<int>(profjson::Size(profjson::Get(list, "profilelist"))); }

// An index without an entry gives an empty id, and NameAt treats names the same way.
std::string IdAt(const Json::Value& list, int index) {
  const Json::Value* entries = profjson::Get(list, "profilelist");
  const Json::Value* e = entries ? profjson::At(*entries, index) : nullptr;
  return e ? profjson::Text(profjson::Get(*e, "profileUUID")) : std::string();
}

std::string NameAt(const Json::Value& list, int index) {
  const Json::Value* entries = profjson::Get(list, "profilelist");
  const Json::Value* e = entries ? profjson::At(*entries, index) : nullptr;
  return e ? profjson::Text(profjson::Get(*e, "profilename")) : std::string();
}

int SelectedIndex(const Json::Value& list) {
  const Json::Value* select = profjson::Get(list, "profileselect");
  if (!select || !select->isIntegral()) return 0;
  const long long i = profjson::Int(select);
  // The range is tested in 64 bits before narrowing, so a huge number cannot wrap into a valid
  // index. With three entries, 2 is kept and 3 gives 0.
  return i >= 0 && i < Count(list) ? static_cast<int>(i) : 0;
}

// The member names go into the file as spelled here, so correcting one would change the format.
Json::Value NewEntry(const std::string& name, const std::string& id) {
  Json::Value e(Json::objectValue);
  e["profilename"] = name;
  e["profileUUID"] = id;
  e["profileislink"] = 0;
  e["profilelinkmame"] = "";
  return e;
}

void SetEntry(Json::Value& list, int index, const Json::Value& entry) {
  if (Json::Value* slot = profjson::Element(profjson::Member(list, "profilelist"), index)) *slot = entry;
}

// Creates the array when it is missing. kMaxProfiles is applied in LoadList's rebuild, not here.
void AppendEntry(Json::Value& list, const Json::Value& entry) {
  Json::Value& entries = profjson::Member(list, "profilelist");
  if (!entries.isArray()) entries = Json::Value(Json::arrayValue);
  entries.append(entry);
}

// Later entries move down one place: after removing 1, the former 2 is 1. "profileselect" is not
// adjusted, so the caller has to set it.
void RemoveEntry(Json::Value& list, int index) {
  Json::Value& entries = profjson::Member(list, "profilelist");
  if (!entries.isArray() || index < 0 || index >= static_cast<int>(entries.size())) return;
  Json::Value removed;
  entries.removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
}

// Changes the list entry alone; the "profilename" inside the profile's own file stays as it was.
void SetName(Json::Value& list, int index, const std::string& name) {
  Json::Value& entries = profjson::Member(list, "profilelist");
  if (!entries.isArray() || index < 0 || index >= static_cast<int>(entries.size())) return;
  entries[static_cast<Json::ArrayIndex>(index)]["profilename"] = name;
}

std::string NewId(CJsonFileHelper& json, const Json::Value& list, const std::wstring& folder) {
  const std::string stamp = json.MakeTimeStampId();
  // Both places are asked, because an entry can lack its file and a file can lack an entry.
  auto used = [&](const std::string& id) {
    for (int i = 0, n = Count(list); i < n; ++i) {
      if (IdAt(list, i) == id) return true;
    }
    return platform::FileExists(ProfilePath(folder, id));
  };
  std::string id = stamp;
  for (int k = 1; used(id); ++k) id = stamp + "_" + std::to_string(k);
  return id;
}

// Takes the lowest free number: with "profile1" and "profile3" shown, the result is "profile2".
std::wstring AddName(const std::vector<std::wstring>& names) {
  int n = 1;
  std::wstring name = L"profile1";
  while (Taken(name, names)) name = L"profile" + std::to_wstring(++n);
  return name;
}

std::wstring CopyName(const std::wstring& base, const std::vector<std::wstring>& names) {
  std::wstring name = base + L" copy";
  while (Taken(name, names)) name += L" copy";
  return name;
}

std::wstring ImportName(const std::wstring& title, const std::vector<std::wstring>& names) {
  std::wstring name = title;
  // Suffixes add up instead of being replaced: with "Game" and "Game(1)" both taken, the result is
  // "Game(1)(2)".
  for (int k = 1; Taken(name, names); ++k) name += L"(" + std::to_wstring(k) + L")";
  return name;
}

bool IsProfileFor(const Json::Value& doc, const Json::Value& templ) {
  if (!doc.isObject() || !profjson::Get(doc, "profilename") || !profjson::Get(doc, "profileUUID")) return false;
  const Json::Value* section = Section(doc);
  if (!section) return false;
  const Json::Value* expected = Section(templ);
  // A template without such a section sets no further conditions.
  if (!expected) return true;
  for (const std::string& key : expected->getMemberNames()) {
    const Json::Value& want = (*expected)[key];
    // Plain values are not compared, so a profile may lack one or hold it in another type.
    if (!want.isObject() && !want.isArray()) continue;
    const Json::Value* have = profjson::Get(*section, key.c_str());
    if (!have || have->type() != want.type()) return false;
    // Keys and LEDs must match in number; other arrays may differ in length.
    if ((key == "KeyList" || key == "LightList") && have->size() != want.size()) return false;
  }
  return true;
}

Json::Value ReadImport(CJsonFileHelper& json, const std::wstring& path, const Json::Value& templ) {
  const std::uintmax_t size = FileSize(path);
  // The file is inspected before it is parsed, so a folder or an oversized file is refused without
  // being loaded.
  if (size == 0 ||
      platform::InspectRegularFile(platform::NativePath(path), kMaxImportBytes) != platform::FileRead::kOk) {
    DebugOutput(L"profiles: " + path + L" is empty, unreadable or too large for a profile; not imported");
    return Json::Value();
  }
  Json::Value doc = json.LoadJsonFile(path);
  if (!IsProfileFor(doc, templ)) {
    DebugOutput(L"profiles: " + path + L" is no profile of this device; not imported");
    return Json::Value();
  }
  return doc;
}

}  // namespace profiles
