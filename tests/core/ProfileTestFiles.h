// Scratch folders and file helpers for the profile data tests.
#pragma once

#include <json/json.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/TextHelpers.h"
#include "platform/debug.h"

namespace proftest {

namespace fs = std::filesystem;

// Owns a temporary folder: made on construction, removed with its contents on destruction.
class ScratchDir {
 public:
  ScratchDir() {
    std::string templ = (fs::temp_directory_path() / "zel-profile-XXXXXX").string();
    // mkdtemp writes the unique name over the X characters in templ itself, so templ is the real
    // path afterwards. On failure path_ stays empty.
    path_ = mkdtemp(templ.data()) ? templ : std::string();
  }
  ~ScratchDir() {
    // With an error code, file system errors are returned and not thrown; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  // A program-style path ("\\" separators are fine: the platform turns them into "/").
  std::wstring File(const std::string& name) const { return Utf8ToWide((path_ + "\\" + name).c_str()); }
  std::string Native(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Replaces an existing file and keeps the bytes as given. The temporary stream closes at the end
// of the statement, so the file can be read as soon as this returns.
inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives null for text that does not parse, whether the reader returns false or throws, and drops
// any partly filled value.
inline Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  try {
    if (!Json::parseFromStream(b, in, &v, &errs)) return Json::Value();
  } catch (const std::exception&) {
    return Json::Value();
  }
  return v;
}

// A file that cannot be opened reads as empty text and so comes out as null.
inline Json::Value ReadJson(const std::string& path) { return Parse(ReadText(path)); }

inline void WriteJson(const std::string& path, const Json::Value& v) {
  Json::StreamWriterBuilder b;
  WriteText(path, Json::writeString(b, v));
}

// Every file of a folder with its bytes, to show that nothing else changed.
inline std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // Sorted by name, so two snapshots compare equal whatever order the folder is listed in.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadText(e.path().string());
  return files;
}

// Collects debug output while alive.
class DebugCapture {
 public:
  DebugCapture() {
    // The sink keeps this object's address, and the destructor clears the sink without restoring
    // an earlier one, so two captures must not overlap.
    platform::SetDebugSink([this](const std::wstring& text) { lines.push_back(text); });
  }
  ~DebugCapture() { platform::SetDebugSink(nullptr); }
  bool Contains(const std::wstring& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::wstring::npos) return true;
    return false;
  }
  std::vector<std::wstring> lines;
};

}  // namespace proftest
