#include "panels/ProfileStore.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "core/ProfiledataJson.h"
#include "core/TextHelpers.h"
#include "platform/shell/folders.h"

namespace profiles {
namespace {

constexpr std::size_t kMaxIdLength = 64;

bool Taken(const std::wstring& name, const std::vector<std::wstring>& names) {
  for (const std::wstring& n : names) {
    if (CDuiString(n).CompareNoCase(name.c_str()) == 0) return true;
  }
  return false;
}

bool ListIsWhole(const Json::Value& raw, const Json::Value& normalized) {
  if (!raw.isObject()) return false;
  const Json::Value* entries = profjson::Get(raw, "profilelist");
  if (!entries) return true;
  return entries->isArray() && entries->size() == normalized["profilelist"].size();
}

bool KeepCopy(const std::wstring& path) {
  std::wstring target = path + L".bak";
  for (int n = 2; n <= 9 && PathFileExistsW(target.c_str()); ++n) target = path + L".bak" + std::to_wstring(n);
  if (!CopyFileW(path.c_str(), target.c_str(), FALSE)) {
    DebugOutput(L"profiles: could not keep a copy of " + path + L"; it is left as it is");
    return false;
  }
  DebugOutput(L"profiles: the list " + path + L" could not be read whole and was kept as " + target);
  return true;
}

std::uintmax_t FileSize(const std::wstring& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(platform::NativePath(path), ec);
  return ec ? 0 : size;
}

const Json::Value* Section(const Json::Value& doc) {
  const Json::Value* device = profjson::Get(doc, "Device");
  const Json::Value* section = device ? profjson::At(*device, 0) : nullptr;
  return section && section->isObject() ? section : nullptr;
}

}  // namespace

bool IsProfileId(const std::string& id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (char c : id) {
    if (!(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

std::wstring ListPath(const std::wstring& folder) { return folder + kListFileName; }

std::wstring ProfilePath(const std::wstring& folder, const std::string& id) {
  return folder + Utf8ToWide(id.c_str()) + L".Json";
}

Json::Value ReadList(CJsonFileHelper& json, const std::wstring& folder) {
  const Json::Value raw = json.LoadJsonFile(ListPath(folder));
  Json::Value list = raw.isObject() ? raw : Json::Value(Json::objectValue);
  Json::Value entries(Json::arrayValue);
  std::set<std::string> seen;
  const Json::Value* stored = profjson::Get(raw, "profilelist");
  for (unsigned i = 0; stored && stored->isArray() && i < stored->size(); ++i) {
    const Json::Value& e = (*stored)[i];
    if (!e.isObject()) continue;
    const std::string id = profjson::Text(profjson::Get(e, "profileUUID"));
    if (!IsProfileId(id) || !seen.insert(id).second) continue;
    entries.append(e);
  }
  list["profilelist"] = entries;
  return list;
}

bool WriteList(CJsonFileHelper& json, const std::wstring& folder, const Json::Value& list) {
  const std::wstring path = ListPath(folder);
  if (FileSize(path) > 0) {
    const Json::Value raw = json.LoadJsonFile(path);
    if (!ListIsWhole(raw, ReadList(json, folder)) && !KeepCopy(path)) return false;
  }
  return json.WriteJsonFile(path, list) != 0;
}

int Count(const Json::Value& list) { return static_cast<int>(profjson::Size(profjson::Get(list, "profilelist"))); }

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
  return i >= 0 && i < Count(list) ? static_cast<int>(i) : 0;
}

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

void RemoveEntry(Json::Value& list, int index) {
  Json::Value& entries = profjson::Member(list, "profilelist");
  if (!entries.isArray() || index < 0 || index >= static_cast<int>(entries.size())) return;
  Json::Value removed;
  entries.removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
}

void SetName(Json::Value& list, int index, const std::string& name) {
  Json::Value& entries = profjson::Member(list, "profilelist");
  if (!entries.isArray() || index < 0 || index >= static_cast<int>(entries.size())) return;
  entries[static_cast<Json::ArrayIndex>(index)]["profilename"] = name;
}

std::string NewId(CJsonFileHelper& json, const Json::Value& list, const std::wstring& folder) {
  const std::string stamp = json.MakeTimeStampId();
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
  for (int k = 1; Taken(name, names); ++k) name += L"(" + std::to_wstring(k) + L")";
  return name;
}

bool IsProfileFor(const Json::Value& doc, const Json::Value& templ) {
  if (!doc.isObject() || !profjson::Get(doc, "profilename") || !profjson::Get(doc, "profileUUID")) return false;
  const Json::Value* section = Section(doc);
  if (!section) return false;
  const Json::Value* expected = Section(templ);
  if (!expected) return true;
  for (const std::string& key : expected->getMemberNames()) {
    const Json::Value& want = (*expected)[key];
    if (!want.isObject() && !want.isArray()) continue;
    const Json::Value* have = profjson::Get(*section, key.c_str());
    if (!have || have->type() != want.type()) return false;
    if ((key == "KeyList" || key == "LightList") && have->size() != want.size()) return false;
  }
  return true;
}

Json::Value ReadImport(CJsonFileHelper& json, const std::wstring& path, const Json::Value& templ) {
  const std::uintmax_t size = FileSize(path);
  if (size == 0 || size > kMaxImportBytes) {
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
