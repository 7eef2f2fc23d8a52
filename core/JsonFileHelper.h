// Every JSON file of the program is read and written through this helper.
// A missing, empty or unparsable file reads as a null value, and so does one
// larger than its kind can be, or anything but a regular file (a named pipe
// or a device is never opened to wait on). Writes are handed to the
// program's writer (platform/shell/writer.h), which writes a temporary file
// in the same folder and renames it over the old one, so an interrupted
// write never leaves a half-written file; a read sees what waits.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <string>

#include "dui/UIString.h"
#include "platform/shell/writer.h"

// Why a file read as it did.
enum class JsonFileState {
  kParsed,      // a JSON document
  kMissing,     // no file
  kEmpty,       // a file of blanks only: nothing to keep
                // (blanks before a zero byte and more after it are kUnparsable)
  kUnparsable,  // text that is no JSON document
  kTooLarge,    // larger than its kind can be; not read
  kUnreadable,  // there, but no regular file, or not readable (permissions)
};

class CJsonFileHelper {
 public:
  // The largest file of the kind path names: "ProfileList.ini" and the macro
  // lists, recoil patterns, macros, profiles, other files (8 MiB).
  static std::size_t SizeLimit(const std::wstring& path);
  // A file's bytes hold nothing a rewrite could lose: blanks only, or a bare null.
  static bool HoldsNothing(const std::string& bytes);
  // Whether a file in this state holds something a rewrite would lose.
  static bool HoldsUnreadData(JsonFileState state) {
    return state == JsonFileState::kUnparsable || state == JsonFileState::kTooLarge;
  }

  // Local time as "%d_%02d_%02d_%02d_%02d_%02d_%03d": ids of new profiles and macros.
  std::string MakeTimeStampId();
  // The whole file's bytes up to the first zero byte, or empty.
  std::string readjsonFile(const std::wstring& path);
  Json::Value LoadJsonFile(const std::wstring& path);
  Json::Value LoadJsonFile(const std::wstring& path, JsonFileState* state);
  // Hands the document to the writer and returns at once: 1, or 0 for no
  // path. It lands, or stays due (and is told) until it does; a file outside
  // the program's folders is tried once. ticket (may be null) gets its number.
  int WriteJsonFile(const std::wstring& path, const Json::Value& value, platform::WriteTicket* ticket = nullptr);
  // The file name without folder and extension.
  DuiLib::CDuiString FileTitle(const std::wstring& path);
  // The styled text WriteJsonFile writes: three blanks per level, CR LF line ends.
  static std::string StyledText(const Json::Value& value);
};
