// One JSON file as the program last read or wrote it. It is read again only
// when the file changed since (its size, its time of change or, once
// replaced, its inode differ), so a file asked for again and again, or read
// before each rewrite, is read once per change, whoever made the change.
// Every writer of the program replaces a file whole (a new inode); only an
// edit in place that keeps the size within one step of the file system's
// clock would go unseen.
#pragma once

#include <json/json.h>

#include <mutex>
#include <string>

#include "core/JsonFileHelper.h"
#include "platform/shell/folders.h"

class CJsonFileMemo {
 public:
  // The document at path, as CJsonFileHelper::LoadJsonFile reads it.
  Json::Value Load(const std::wstring& path, JsonFileState* state = nullptr);
  // CJsonFileHelper::WriteJsonFile; what it wrote is what the file now holds.
  int Write(const std::wstring& path, const Json::Value& document);

 private:
  std::mutex lock_;
  CJsonFileHelper json_;
  bool held_ = false;  // document_ is what the file at path_ held at stamp_
  std::wstring path_;
  platform::FileStamp stamp_;
  Json::Value document_;
};
