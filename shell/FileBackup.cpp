#include "shell/FileBackup.h"

#include "core/JsonFileHelper.h"
#include "core/TextHelpers.h"
#include "platform/shell/folders.h"

namespace {

// Text without the blanks around it.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

void KeepUnreadableFile(const std::wstring& path, const wchar_t* what) {
  // An empty file, or one holding only null, has nothing to keep.
  const std::string content = Trimmed(CJsonFileHelper().readjsonFile(path));
  if (content.empty() || content == "null") return;
  std::wstring target = path + L".bak";
  for (int n = 2; n <= 9 && PathFileExistsW(target.c_str()); ++n) target = path + L".bak" + std::to_wstring(n);
  if (CopyFileW(path.c_str(), target.c_str(), FALSE)) {
    DebugOutput(std::wstring(what) + L": the unreadable file " + path + L" was kept as " + target);
  } else {
    DebugOutput(std::wstring(what) + L": could not keep a copy of the unreadable file " + path);
  }
}
