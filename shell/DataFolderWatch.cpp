#include "shell/DataFolderWatch.h"

#include <dirent.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

#include "platform/text.h"

namespace {

void OnMonitorEvent(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer data) {
  // A rename within the folder names the file it became as the other.
  GFile* target = (event == G_FILE_MONITOR_EVENT_RENAMED && other) ? other : file;
  char* path = target ? g_file_get_path(target) : nullptr;
  if (!path) return;
  static_cast<CDataFolderWatch*>(data)->OnEvent(path, static_cast<int>(event));
  g_free(path);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsTemporary(const std::string& name) { return name.find(".tmp-") != std::string::npos; }

}  // namespace

CDataFolderWatch::CDataFolderWatch(std::string root, Changed changed)
    : root_(std::move(root)), changed_(std::move(changed)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

CDataFolderWatch::~CDataFolderWatch() {
  for (auto& [folder, monitor] : monitors_) {
    g_signal_handlers_disconnect_by_data(monitor, this);
    g_file_monitor_cancel(monitor);
    g_object_unref(monitor);
  }
}

void CDataFolderWatch::Start() {
  WatchFolder(root_);
  WatchFoldersIn(false);
}

void CDataFolderWatch::WatchFoldersIn(bool tell) {
  DIR* dir = opendir(root_.c_str());
  if (!dir) return;
  std::vector<std::string> folders;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = root_ + "/" + name;
    if (IsFolder(path)) folders.push_back(path);
  }
  closedir(dir);
  for (const std::string& folder : folders) {
    Forget(folder);
    WatchFolder(folder);
    if (tell && changed_) changed_(folder);
  }
}

void CDataFolderWatch::WatchFolder(const std::string& folder) {
  if (monitors_.count(folder)) return;
  GFile* file = g_file_new_for_path(folder.c_str());
  GError* error = nullptr;
  GFileMonitor* monitor = g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
  g_object_unref(file);
  if (!monitor) {
    if (error) g_error_free(error);
    return;
  }
  g_signal_connect(monitor, "changed", G_CALLBACK(OnMonitorEvent), this);
  monitors_[folder] = monitor;
}

void CDataFolderWatch::Forget(const std::string& folder) {
  auto it = monitors_.find(folder);
  if (it == monitors_.end() || folder == root_) return;
  g_signal_handlers_disconnect_by_data(it->second, this);
  g_file_monitor_cancel(it->second);
  g_object_unref(it->second);
  monitors_.erase(it);
}

void CDataFolderWatch::OnEvent(const std::string& path, int event) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (IsTemporary(name)) return;
  switch (static_cast<GFileMonitorEvent>(event)) {
    case G_FILE_MONITOR_EVENT_DELETED:
    case G_FILE_MONITOR_EVENT_MOVED_OUT:
      // A folder that goes stays watched: GLib tells when it is back.
      seen_.erase(path);
      return;
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
    case G_FILE_MONITOR_EVENT_RENAMED:
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
      break;
    default:
      return;
  }
  if (path == root_) {
    // The data folder itself was made again, and its device folders with it.
    if (IsFolder(path)) WatchFoldersIn(true);
    return;
  }
  if (folder == root_ && IsFolder(path)) {
    Forget(path);
    WatchFolder(path);
    // A device folder made (again): what lived in it may have to be written again.
    if (changed_) changed_(path);
    return;
  }
  // A file made empty and filled later is handed on when it is done.
  if (event == G_FILE_MONITOR_EVENT_CREATED) return;
  platform::FileStamp now;
  if (!platform::StampFile(path, &now) || platform::IsOwnWrite(path)) return;
  auto it = seen_.find(path);
  if (it != seen_.end() && it->second == now) return;
  seen_[path] = now;
  if (changed_) changed_(path);
}
