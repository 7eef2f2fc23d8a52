/*
 * Both functions answer whether the caller may go on to replace a file: the first loads it and
 * judges the result here, the second only probes it and leaves the judging to the writer's thread.
 */
#include "shell/FileBackup.h"

#include <cstdint>
#include <utility>

#include "core/JsonFileHelper.h"
#include "core/TextHelpers.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

bool KeepUnreadableFile(const std::wstring& path, const wchar_t* what) {
  JsonFileState state = JsonFileState::kMissing;
  const Json::Value doc = CJsonFileHelper().LoadJsonFile(path, &state);
  if (state == JsonFileState::kUnreadable) {
    DebugOutput(std::wstring(what) + L": " + path + L" cannot be read; it is not written over\n");
    return false;
  }
  // Parsing is not enough: a top-level array such as [1,2] is neither null nor an object, so it is
  // kept aside too.
  const bool unread = CJsonFileHelper::HoldsUnreadData(state) || (!doc.isNull() && !doc.isObject());
  if (!unread) return true;
  // The callback may run after this returns, so it holds copies, not the caller's pointer.
  const std::wstring name = what;
  return platform::KeepAside(path, nullptr, [name, path](const std::string& kept) {
    if (!kept.empty())
      DebugOutput(name + L": the unreadable file " + path + L" was kept as " + platform::FromUtf8(kept) + L"\n");
  });
}

bool KeepDamagedFile(const std::string& path, std::function<void(const std::string& kept)> done) {
  // Only looked at here; what it holds is judged, and kept, on the writer's thread.
  const platform::FileRead there = platform::InspectRegularFile(path, SIZE_MAX);
  // Nothing to move: done runs at once, on the caller's thread.
  if (there == platform::FileRead::kMissing) {
    if (done) done({});
    return true;
  }
  if (there != platform::FileRead::kOk) {
    DebugOutput(L"files: " + platform::FromUtf8(path) + L" is damaged and cannot be kept aside; left as it is\n");
    return false;
  }
  platform::KeepAside(platform::FromUtf8(path), nullptr, std::move(done), true);
  return true;
}
