// The files behind a device's macros: "macro.config" (the list, whose entry
// positions are the macro numbers keys refer to) and one "<Guid>.mac" per
// macro beside it, the names of new macros, and the check of imported files.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "core/JsonFileHelper.h"

namespace macros {

constexpr int kMaxMacros = 50;
constexpr int kMaxRows = 4000;
constexpr int kMaxDelay = 65535;
constexpr int kMacroFileVersion = 64;
constexpr const wchar_t* kListFileName = L"macro.config";

// Guids become file names: letters, digits, '_' and '-' only.
bool IsMacroGuid(const std::string& guid);

std::wstring ListPath(const std::wstring& folder);
// folder + guid + ".mac"; empty when the guid is not in the program's form.
std::wstring MacroPath(const std::wstring& folder, const std::string& guid);

// "macro.config" as an object with a "MacroInfo" array; anything else reads
// as a list without entries. present: the file held such a list.
Json::Value ReadList(CJsonFileHelper& json, const std::wstring& folder, bool* present = nullptr);
bool WriteList(CJsonFileHelper& json, const std::wstring& folder, const Json::Value& list);
// The list's entries as (guid, name); a guid not in the program's form reads empty.
struct Entry {
  std::string guid;
  std::string name;
};
std::vector<Entry> Entries(const Json::Value& list);

// Where the list at start came from.
enum class ListSource {
  kFile,     // the file, whole, or no file and no macro files
  kRebuilt,  // damaged, unreadable, or missing beside macro files: rebuilt, to be written
};
struct LoadedList {
  Json::Value list;
  ListSource source = ListSource::kFile;
  bool keep = false;        // what is there is kept aside before the rebuilt list replaces it
  bool unreadable = false;  // no file that can be read: a folder, a pipe, a device, no permission
};
// The list at start. A file that is not whole (cut short, garbage, of other
// types, too large) is rebuilt like a missing one: every entry with a usable
// "Guid" still whole in its text, in order, then every macro file of the
// folder that no entry names, at most kMaxMacros. A whole file keeps its
// entries in place (keys number macros by position); an entry there with a
// usable "Guid" but no name is rebuilt too. A rebuilt entry without a name
// takes its macro file's, else "macro_N". A list that is no regular file or
// cannot be read (it is never opened for reading when it is no file, so a
// pipe or a device is neither waited on nor read) is rebuilt from the macro
// files alone.
LoadedList LoadList(CJsonFileHelper& json, const std::wstring& folder);
// Writes a rebuilt list, what it replaces first set aside as
// "macro.config.bak" (a folder or a pipe is moved whole; nothing is written
// when it cannot be set aside). True when written; *kept: where it went.
bool WriteRebuilt(CJsonFileHelper& json, const std::wstring& folder, const LoadedList& loaded,
                  std::wstring* kept = nullptr);
// The Guids of the folder's macro files ("<Guid>.mac" in the program's form).
std::vector<std::string> MacroIdsInFolder(const std::wstring& folder);

// "macro_" and the smallest free number; the title, then title_1, title_1_2 ...
std::wstring AddName(const std::vector<std::wstring>& names);
std::wstring ImportName(const std::wstring& title, const std::vector<std::wstring>& names);

// An event as macro files hold it: "Action" "down" or "up", "Button" 0..255,
// "Delay" 0..65535 (decimal text or a number), "Type" one of the event kinds.
bool IsEvent(const Json::Value& event);
// The file to import: an object whose "Events", when present, is an array of
// events, no larger than a macro file the program loads (what it exports, it
// imports: a macro may hold more rows than a recording adds); null for
// anything else.
Json::Value ReadImport(CJsonFileHelper& json, const std::wstring& path);

// The decimal number at the start of text, as the C library reads it
// (blanks, a sign, digits; none gives 0), saturated to 32 bits.
long long DecimalPrefix(const std::wstring& text);

}  // namespace macros
