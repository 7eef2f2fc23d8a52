#include "core/JsonFileMemo.h"

Json::Value CJsonFileMemo::Load(const std::wstring& path, JsonFileState* state) {
  std::lock_guard<std::mutex> hold(lock_);
  // Stamped before the read: a file replaced in between is read again next time.
  platform::FileStamp now;
  const bool there = platform::StampFile(platform::NativePath(path), &now);
  if (held_ && there && path == path_ && now == stamp_) {
    if (state) *state = JsonFileState::kParsed;
    return document_;
  }
  JsonFileState read = JsonFileState::kMissing;
  Json::Value document = json_.LoadJsonFile(path, &read);
  // Only a document that parsed is kept: every other state is looked at again.
  held_ = there && read == JsonFileState::kParsed;
  path_ = path;
  stamp_ = now;
  document_ = held_ ? document : Json::Value();
  if (state) *state = read;
  return document;
}

int CJsonFileMemo::Write(const std::wstring& path, const Json::Value& document) {
  std::lock_guard<std::mutex> hold(lock_);
  platform::FileStamp written;
  const int result = json_.WriteJsonFile(path, document, &written);
  // A bare value reads back as an empty file: only what reads back the same is kept.
  held_ = result == 1 && (document.isObject() || document.isArray());
  path_ = path;
  stamp_ = written;
  document_ = held_ ? document : Json::Value();
  return result;
}
