#include "core/JsonFileMemo.h"

Json::Value CJsonFileMemo::Load(const std::wstring& path, JsonFileState* state) {
  std::lock_guard<std::mutex> hold(lock_);
  const std::string native = platform::NativePath(path);
  // What this memo handed over and the writer still holds is the file: no
  // stat, which on a slow disk would wait behind the writer's own write.
  if (held_ && path == path_ && ticket_ != 0 && platform::WaitingFor(native) == platform::Waiting::kContent &&
      platform::IsStillOurs(native, ticket_)) {
    if (state) *state = JsonFileState::kParsed;
    return document_;
  }
  // In the watched folder, a file nothing was handed over for and no other
  // program changed since is what was read or written: no look at the disk.
  if (held_ && path == path_ && outside_ == platform::OutsideChanges() && platform::IsWatched(native) &&
      platform::LastTicketFor(native) == last_ticket_) {
    if (state) *state = JsonFileState::kParsed;
    return document_;
  }
  // Taken before the read: a change told or handed over meanwhile is read next time.
  const std::uint64_t outside = platform::OutsideChanges();
  const platform::WriteTicket last = platform::LastTicketFor(native);
  // Stamped before the read: a file replaced in between is read again next time.
  platform::FileStamp now;
  const bool there = platform::StampFile(native, &now);
  const bool same = ticket_ != 0 ? platform::IsStillOurs(native, ticket_) : there && now == stamp_;
  if (held_ && path == path_ && same) {
    outside_ = outside;
    last_ticket_ = last;
    if (state) *state = JsonFileState::kParsed;
    return document_;
  }
  JsonFileState read = JsonFileState::kMissing;
  Json::Value document = json_.LoadJsonFile(path, &read);
  // Only a document that parsed is kept: every other state is looked at again.
  const bool parsed = read == JsonFileState::kParsed;
  if (path != path_) good_ = Json::Value();
  held_ = there && parsed && platform::WaitingFor(native) == platform::Waiting::kNothing;
  path_ = path;
  stamp_ = now;
  ticket_ = 0;
  outside_ = outside;
  last_ticket_ = last;
  document_ = held_ ? document : Json::Value();
  if (parsed && !document.isNull()) good_ = document;
  if (state) *state = read;
  return document;
}

int CJsonFileMemo::Write(const std::wstring& path, const Json::Value& document) {
  std::lock_guard<std::mutex> hold(lock_);
  if (path != path_) good_ = Json::Value();
  platform::WriteTicket ticket = 0;
  const std::uint64_t outside = platform::OutsideChanges();
  const int result = json_.WriteJsonFile(path, document, &ticket);
  // A bare value reads back as an empty file: only what reads back the same is kept.
  held_ = result == 1 && (document.isObject() || document.isArray());
  path_ = path;
  ticket_ = ticket;
  outside_ = outside;
  last_ticket_ = ticket;
  document_ = held_ ? document : Json::Value();
  if (held_) good_ = document;
  return result;
}

Json::Value CJsonFileMemo::LastGood(const std::wstring& path) const {
  std::lock_guard<std::mutex> hold(lock_);
  return path == path_ ? good_ : Json::Value();
}
