/*
 * Reads, repairs and writes the macro list and checks macro files before they are imported.
 * LoadList takes the list as it stands when it is whole, fills in missing names, or rebuilds it
 * from the entries that survive in the text and then from the folder's macro files. Its result
 * tells through keep whether the file on disk must be set aside, which WriteRebuilt does before it
 * hands the list to WriteList. ReadList is the plain read, which turns anything unusable into an
 * empty list. Guids become file names, so they pass IsMacroGuid before a path is made of them.
 */
#include "panels/MacroStore.h"

#include <cstdint>
#include <cwctype>
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>

#include "core/JsonSalvage.h"
#include "core/ProfiledataJson.h"
#include "core/TextHelpers.h"
#include "platform/shell/folders.h"

namespace macros {
namespace {

constexpr std::size_t kMaxGuidLength = 128;

// Names that differ only in case count as the same.
bool Taken(const std::wstring& name, const std::vector<std::wstring>& names) {
  for (const std::wstring& n : names) {
    if (CDuiString(n).CompareNoCase(name.c_str()) == 0) return true;
  }
  return false;
}

bool IsDelay(const Json::Value& v) {
  if (v.isIntegral()) return v.asLargestInt() >= 0 && v.asLargestInt() <= kMaxDelay;
  if (!v.isString()) return false;
  const std::string text = v.asString();
  // The length limit comes before std::stol, so the number cannot overflow and throw. As only
  // digits pass, "-1", "+5" and an empty text are no delays.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return std::stol(text) <= kMaxDelay;
}

// An object whose "MacroInfo", when there, is an array.
bool IsWholeList(const Json::Value& doc) {
  return doc.isObject() && (!doc.isMember("MacroInfo") || doc["MacroInfo"].isArray());
}

// An entry is a Guid and a name; a longer object is something else.
constexpr std::size_t kMaxEntryText = 16 * 1024;

bool IsUsableName(const Json::Value* name) {
  return name && name->isString() && !IsBlank(Utf8ToDuiString(name->asString()));
}

std::string NameInFile(CJsonFileHelper& json, const std::wstring& folder, const std::string& guid) {
  const Json::Value doc = json.LoadJsonFile(MacroPath(folder, guid));
  const Json::Value* name = profjson::Get(doc, "MacroName");
  return IsUsableName(name) ? name->asString() : std::string();
}

// A name for a macro the list knew none for: its file's, else "macro_N";
// either way not one shown already.
std::string NameFor(CJsonFileHelper& json, const std::wstring& folder, const std::string& guid,
                    std::vector<std::wstring>& names) {
  const std::string inFile = NameInFile(json, folder, guid);
  const std::wstring name = inFile.empty() ? AddName(names) : ImportName(Utf8ToWide(inFile.c_str()), names);
  // Added at once, so the next macro named in the same pass cannot get this name too.
  names.push_back(name);
  return WideToUtf8(name);
}

std::uintmax_t FileBytes(const std::wstring& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(platform::NativePath(path), ec);
  // A size that cannot be read counts as 0, so ReadImport refuses such a file like an empty one.
  return ec ? 0 : size;
}

}  // namespace

// The guid becomes part of a path. With dots, slashes and colons excluded, a text such as "..\x"
// cannot lead out of the macro folder.
bool IsMacroGuid(const std::string& guid) {
  if (guid.empty() || guid.size() > kMaxGuidLength) return false;
  for (char c : guid) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::wstring ListPath(const std::wstring& folder) { return folder + kListFileName; }

std::wstring MacroPath(const std::wstring& folder, const std::string& guid) {
  // The parts are simply joined, so the folder must end with its separator. A guid that is not
  // valid gives an empty path.
  return IsMacroGuid(guid) ? folder + Utf8ToWide(guid.c_str()) + L".mac" : std::wstring();
}

Json::Value ReadList(CJsonFileHelper& json, const std::wstring& folder, bool* present) {
  Json::Value list = json.LoadJsonFile(ListPath(folder));
  const bool whole = IsWholeList(list);
  // Taken before the repairs below, which add an empty array: afterwards a missing list and an
  // empty one would look alike.
  if (present) *present = whole && list.isMember("MacroInfo");
  if (!whole) list = Json::Value(Json::objectValue);
  // The [] operator adds a null member when there is none, so a missing array is replaced here as
  // well.
  if (!list["MacroInfo"].isArray()) list["MacroInfo"] = Json::Value(Json::arrayValue);
  return list;
}

bool WriteList(CJsonFileHelper& json, const std::wstring& folder, const Json::Value& list) {
  const std::wstring path = ListPath(folder);
  JsonFileState state = JsonFileState::kMissing;
  const Json::Value old = json.LoadJsonFile(path, &state);
  // One that cannot be read at all (a pipe, no permission) is never written over.
  if (state == JsonFileState::kUnreadable) {
    DebugOutput(L"macros: the list " + path + L" cannot be read; it is not written over\n");
    return false;
  }
  // One that could not be read whole is kept before it is replaced.
  const bool whole = state != JsonFileState::kParsed || IsWholeList(old) || old.isNull();
  if ((CJsonFileHelper::HoldsUnreadData(state) || !whole) && !platform::KeepAside(path)) return false;
  return json.WriteJsonFile(path, list) != 0;
}

std::vector<std::string> MacroIdsInFolder(const std::wstring& folder) {
  std::vector<std::string> ids = platform::FileTitlesIn(folder, ".mac");
  std::erase_if(ids, [](const std::string& id) { return !IsMacroGuid(id); });
  return ids;
}

// Ends in one of three ways: the file's own list, an empty list when there is neither a list nor a
// macro file, or a rebuilt one marked kRebuilt. Nothing is written here.
LoadedList LoadList(CJsonFileHelper& json, const std::wstring& folder) {
  const std::wstring path = ListPath(folder);
  LoadedList out;
  out.list = Json::Value(Json::objectValue);
  out.list["MacroInfo"] = Json::Value(Json::arrayValue);
  std::string text;
  const platform::FileRead read =
      platform::ReadRegularFile(platform::NativePath(path), CJsonFileHelper::SizeLimit(path), text);
  out.unreadable = read == platform::FileRead::kNotRegular || read == platform::FileRead::kFailed;
  // At first this means that something is on disk that a new list would destroy. It is cleared
  // below once the text proves to be a whole list.
  out.keep = out.unreadable || read == platform::FileRead::kTooLarge ||
             (read == platform::FileRead::kOk && !CJsonFileHelper::HoldsNothing(text));
  const Json::Value raw = out.keep && read == platform::FileRead::kOk
                              ? jsonsalvage::ParseObject(text.substr(0, text.find('\0')))
                              : Json::Value();
  if (out.keep && IsWholeList(raw)) {
    out.keep = false;
    if (!raw.isMember("MacroInfo")) return out;
    out.list = raw;
    Json::Value& info = out.list["MacroInfo"];
    std::vector<std::wstring> names;
    // The names are gathered from the whole list first, so a name made for an early entry cannot
    // repeat one that stands further down.
    for (const Entry& e : Entries(out.list)) names.push_back(Utf8ToWide(e.name.c_str()));
    for (Json::Value& e : info) {
      const std::string guid = profjson::Text(profjson::Get(e, "Guid"));
      if (!IsMacroGuid(guid) || IsUsableName(profjson::Get(e, "MacroName"))) continue;
      e["MacroName"] = NameFor(json, folder, guid, names);
      out.source = ListSource::kRebuilt;
      // Filling in even one name changes the list, so the file as it was must be kept before the
      // new one is written.
      out.keep = true;
    }
    return out;
  }
  const std::vector<std::string> files = MacroIdsInFolder(folder);
  // With no list content and no macro files there is nothing to rebuild, and the empty list is
  // returned without a rebuilt mark.
  if (!out.keep && files.empty()) return out;
  DebugOutput(L"macros: the list " + path +
              (out.unreadable ? L" cannot be read"
               : out.keep     ? L" is damaged"
                              : L" is missing") +
              L"; it is rebuilt from what it holds and the folder's macro files\n");
  out.source = ListSource::kRebuilt;
  Json::Value& info = out.list["MacroInfo"];
  std::set<std::string> listed;
  std::vector<std::wstring> names;
  // Adds one entry unless the list is full or the guid is already in it. The first entry for a
  // guid wins, so entries from the damaged text, added before the files, keep their order and
  // names.
  auto add = [&](Json::Value e, const std::string& guid) {
    if (static_cast<int>(info.size()) >= kMaxMacros || !listed.insert(guid).second) return;
    const Json::Value* name = profjson::Get(e, "MacroName");
    if (IsUsableName(name)) {
      // Two surviving entries both named "fire" become "fire" and "fire_1".
      const std::wstring shown = ImportName(Utf8ToWide(name->asString().c_str()), names);
      names.push_back(shown);
      e["MacroName"] = WideToUtf8(shown);
    } else {
      e["MacroName"] = NameFor(json, folder, guid, names);
    }
    e["Guid"] = guid;
    info.append(std::move(e));
  };
  for (Json::Value& e : jsonsalvage::WholeObjects(text, "Guid", "MacroInfo", kMaxEntryText)) {
    const std::string guid = profjson::Text(profjson::Get(e, "Guid"));
    if (IsMacroGuid(guid)) add(std::move(e), guid);
  }
  // Macro files that no surviving entry named are added last; their empty objects make NameFor
  // look for a name in the file.
  for (const std::string& guid : files) add(Json::Value(Json::objectValue), guid);
  return out;
}

bool WriteRebuilt(CJsonFileHelper& json, const std::wstring& folder, const LoadedList& loaded, std::wstring* kept) {
  // Setting the file aside must succeed first; otherwise the damaged list would be lost under the
  // rebuilt one.
  if (loaded.keep && !platform::KeepAside(ListPath(folder), kept)) {
    DebugOutput(L"macros: the damaged list " + ListPath(folder) + L" could not be kept; it is not written over\n");
    return false;
  }
  return WriteList(json, folder, loaded.list);
}

std::vector<Entry> Entries(const Json::Value& list) {
  std::vector<Entry> out;
  const Json::Value* info = profjson::Get(list, "MacroInfo");
  for (unsigned i = 0, n = profjson::Size(info); i < n; ++i) {
    const Json::Value& e = (*info)[i];
    Entry entry;
    entry.guid = profjson::Text(profjson::Get(e, "Guid"));
    // An entry with an unusable guid stays in the result with an empty one, so that positions here
    // match those in the array.
    if (!IsMacroGuid(entry.guid)) entry.guid.clear();
    entry.name = profjson::Text(profjson::Get(e, "MacroName"));
    out.push_back(std::move(entry));
  }
  return out;
}

// Takes the lowest free number: with "macro_1" and "macro_3" in use the result is "macro_2".
std::wstring AddName(const std::vector<std::wstring>& names) {
  int k = 1;
  std::wstring name = L"macro_1";
  while (Taken(name, names)) name = L"macro_" + std::to_wstring(++k);
  return name;
}

std::wstring ImportName(const std::wstring& title, const std::vector<std::wstring>& names) {
  std::wstring name = title;
  // The suffixes add up: with "jump" and "jump_1" both taken, "jump" becomes "jump_1" and then
  // "jump_1_2".
  for (int k = 1; Taken(name, names); ++k) name += L"_" + std::to_wstring(k);
  return name;
}

// All four members must be there and in range; other members are ignored.
bool IsEvent(const Json::Value& e) {
  if (!e.isObject()) return false;
  const Json::Value* action = profjson::Get(e, "Action");
  const Json::Value* button = profjson::Get(e, "Button");
  const Json::Value* delay = profjson::Get(e, "Delay");
  const Json::Value* type = profjson::Get(e, "Type");
  if (!action || !action->isString() || (action->asString() != "down" && action->asString() != "up")) return false;
  if (!button || !button->isIntegral() || button->asLargestInt() < 0 || button->asLargestInt() > 255) return false;
  if (!delay || !IsDelay(*delay)) return false;
  if (!type || !type->isIntegral()) return false;
  switch (type->asLargestInt()) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    // Types 9 and 10 are the ones recording gives to key events.
    case 9:
    case 10:
      return true;
    default:
      return false;
  }
}

Json::Value ReadImport(CJsonFileHelper& json, const std::wstring& path) {
  // Kind and size are checked before the file is parsed. The limit is that of a ".mac" file,
  // whatever extension the path has.
  if (platform::InspectRegularFile(platform::NativePath(path), CJsonFileHelper::SizeLimit(L".mac")) !=
          platform::FileRead::kOk ||
      FileBytes(path) == 0) {
    DebugOutput(L"macros: " + path + L" is empty, unreadable or too large for a macro; not imported");
    return Json::Value();
  }
  Json::Value doc = json.LoadJsonFile(path);
  bool ok = doc.isObject();
  // An object without events is accepted, while a single bad event refuses the whole file. Refusal
  // is a null value.
  if (ok && doc.isMember("Events")) {
    const Json::Value& events = doc["Events"];
    ok = events.isArray();
    for (unsigned i = 0; ok && i < events.size(); ++i) ok = IsEvent(events[i]);
  }
  if (!ok) {
    DebugOutput(L"macros: " + path + L" is no macro file; not imported");
    return Json::Value();
  }
  return doc;
}

// Reads as many digits as there are after optional blanks and a sign: "12ab" gives 12, "-3" gives
// -3 and "abc" gives 0.
long long DecimalPrefix(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long v = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    v = v * 10 + (text[i] - L'0');
    if (v > std::numeric_limits<std::int32_t>::max()) {
      // Stops at the 32-bit limits, 2147483647 or -2147483648; the extra 1 is there because the
      // negative range reaches one further. Leaving the loop here also keeps v from overflowing on
      // long digit runs.
      v = std::numeric_limits<std::int32_t>::max() + (negative ? 1LL : 0LL);
      break;
    }
  }
  return negative ? -v : v;
}

}  // namespace macros
