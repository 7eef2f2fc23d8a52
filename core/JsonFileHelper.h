// Every JSON file of the program is read and written through this helper.
// A missing, empty or unparsable file reads as a null value. Writes go to a
// temporary file in the same folder that is renamed over the old one, so an
// interrupted write never leaves a half-written file.
#pragma once

#include <json/json.h>

#include <string>

#include "dui/UIString.h"

class CJsonFileHelper {
 public:
  // Local time as "%d_%02d_%02d_%02d_%02d_%02d_%03d": ids of new profiles and macros.
  std::string MakeTimeStampId();
  // The whole file's bytes up to the first zero byte, or empty.
  std::string readjsonFile(const std::wstring& path);
  Json::Value LoadJsonFile(const std::wstring& path);
  // 1 when the file was written and renamed into place, 0 otherwise (logged).
  int WriteJsonFile(const std::wstring& path, const Json::Value& value);
  // The file name without folder and extension.
  DuiLib::CDuiString FileTitle(const std::wstring& path);
  // The styled text WriteJsonFile writes: three blanks per level, CR LF line ends.
  static std::string StyledText(const Json::Value& value);
};
