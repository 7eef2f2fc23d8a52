// One JSON file as the program last read or wrote it. It is read again only
// when the file changed since (its size, its time of change or, once
// replaced, its inode differ), so a file asked for again and again, or read
// before each rewrite, is read once per change, whoever made the change.
// What it wrote is taken as the file's content while the writer holds it and
// once it landed, until the file changes. Every writer of the program
// replaces a file whole (a new inode); only an edit in place that keeps the
// size within one step of the file system's clock would go unseen.
// In the folder a watch keeps (platform::SetWatchedFolder), the file is not
// even looked at until the watch tells a change or something else of the
// program hands a save of it over: a look would wait behind a slow write.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "core/JsonFileHelper.h"
#include "platform/shell/folders.h"

class CJsonFileMemo {
 public:
  // The document at path, as CJsonFileHelper::LoadJsonFile reads it.
  Json::Value Load(const std::wstring& path, JsonFileState* state = nullptr);
  // CJsonFileHelper::WriteJsonFile; what it hands over is what the file holds.
  int Write(const std::wstring& path, const Json::Value& document);
  // The last document of path that parsed or was written (null when none):
  // what a file another program damaged held before.
  Json::Value LastGood(const std::wstring& path) const;

 private:
  mutable std::mutex lock_;
  CJsonFileHelper json_;
  bool held_ = false;  // document_ is what the file at path_ holds
  std::wstring path_;
  platform::FileStamp stamp_;         // of the file read, when ticket_ is 0
  platform::WriteTicket ticket_ = 0;  // of the write handed over
  // What was known at the read or write: the count of changes the folder's
  // watch told, and the writer's last ticket for the file.
  std::uint64_t outside_ = 0;
  platform::WriteTicket last_ticket_ = 0;
  Json::Value document_;
  Json::Value good_;
};
