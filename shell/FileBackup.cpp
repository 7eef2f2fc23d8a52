#include "shell/FileBackup.h"

#include "core/JsonFileHelper.h"
#include "core/TextHelpers.h"
#include "platform/shell/folders.h"

bool KeepUnreadableFile(const std::wstring& path, const wchar_t* what) {
  JsonFileState state = JsonFileState::kMissing;
  const Json::Value doc = CJsonFileHelper().LoadJsonFile(path, &state);
  if (state == JsonFileState::kUnreadable) {
    DebugOutput(std::wstring(what) + L": " + path + L" cannot be read; it is not written over\n");
    return false;
  }
  const bool unread = CJsonFileHelper::HoldsUnreadData(state) || (!doc.isNull() && !doc.isObject());
  if (!unread) return true;
  std::wstring kept;
  if (!platform::KeepAside(path, &kept)) {
    DebugOutput(std::wstring(what) + L": could not keep a copy of the unreadable file " + path + L"\n");
    return false;
  }
  DebugOutput(std::wstring(what) + L": the unreadable file " + path + L" was kept as " + kept + L"\n");
  return true;
}
