// The files behind a device's profile list: "ProfileList.ini" (a JSON
// document despite its name) and one "<id>.Json" per profile beside it, the
// rules for new names and ids, and the check an imported file must pass.
// No controls here; the profile panel keeps its combo in step with these.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/JsonFileHelper.h"

namespace profiles {

constexpr int kMaxProfiles = 50;
constexpr const wchar_t* kListFileName = L"ProfileList.ini";
// A profile file is about 100 KB; anything far larger is not one.
constexpr std::uintmax_t kMaxImportBytes = 8u << 20;

// Ids become file names: only the time-stamp form the program makes (digits
// and underscores) is taken.
bool IsProfileId(const std::string& id);

std::wstring ListPath(const std::wstring& folder);
// folder + id + ".Json".
std::wstring ProfilePath(const std::wstring& folder, const std::string& id);

// The list of folder as an object whose "profilelist" holds only entries that
// are objects with a usable, not yet listed "profileUUID"; a missing file, or
// one of another shape, reads as an object without entries.
Json::Value ReadList(CJsonFileHelper& json, const std::wstring& folder);
// raw with only such entries in "profilelist".
Json::Value Normalized(const Json::Value& raw);
// Whether raw is a list whose every entry was taken, each with a name.
bool IsWholeList(const Json::Value& raw);
// Writes the list; a file there that ReadList could not take whole is first
// kept as "ProfileList.ini.bak" (or .bak2 ... .bak9), and one that cannot be
// read at all (a pipe, a folder, no permission) is never written over. True
// when written.
bool WriteList(CJsonFileHelper& json, const std::wstring& folder, const Json::Value& list);

// Where the list at start came from.
enum class ListSource {
  kFile,        // the file, whole, with entries
  kRebuilt,     // missing, empty or damaged: rebuilt, to be written
  kUnreadable,  // there but not readable: rebuilt in memory only, never written
};
struct LoadedList {
  Json::Value list;
  ListSource source = ListSource::kFile;
};
// The list at start. When the file is not whole (missing, empty, cut short,
// garbage, too large, of other types) it is rebuilt: every entry still whole
// in its text (names included), then every profile file of the folder that
// no entry names (named by its "profilename"), at most kMaxProfiles, the
// first selected. An empty folder gives an empty list.
LoadedList LoadList(CJsonFileHelper& json, const std::wstring& folder);
// The entries whole in a list's text, however damaged the rest is: objects
// with a usable "profileUUID", in text order, each id once.
std::vector<Json::Value> SalvageEntries(const std::string& text);
// The ids of the folder's profile files ("<id>.Json", regular files), sorted.
std::vector<std::string> ProfileIdsInFolder(const std::wstring& folder);

int Count(const Json::Value& list);
std::string IdAt(const Json::Value& list, int index);
std::string NameAt(const Json::Value& list, int index);
// "profileselect" when it names an entry, else 0.
int SelectedIndex(const Json::Value& list);
Json::Value NewEntry(const std::string& name, const std::string& id);
void SetEntry(Json::Value& list, int index, const Json::Value& entry);
void AppendEntry(Json::Value& list, const Json::Value& entry);
void RemoveEntry(Json::Value& list, int index);
void SetName(Json::Value& list, int index, const std::string& name);

// A time-stamp id that neither the list nor a file of the folder uses yet
// (two made in one millisecond get "_1", "_2" ... after the stamp).
std::string NewId(CJsonFileHelper& json, const Json::Value& list, const std::wstring& folder);

// Names of new profiles, given the names shown (compared without regard to case).
std::wstring AddName(const std::vector<std::wstring>& names);
std::wstring CopyName(const std::wstring& base, const std::vector<std::wstring>& names);
std::wstring ImportName(const std::wstring& title, const std::vector<std::wstring>& names);

// Whether doc is a profile of the kind the template is for: an object with
// "profilename" and "profileUUID", whose "Device"[0] holds every object and
// array of the template's "Device"[0] with the same type, and the template's
// number of keys and LEDs.
bool IsProfileFor(const Json::Value& doc, const Json::Value& templ);
// The file read for an import; null when it is too large, unreadable or no
// profile of the template's kind.
Json::Value ReadImport(CJsonFileHelper& json, const std::wstring& path, const Json::Value& templ);

}  // namespace profiles
