#include "shell/DataFolderWatch.h"

#include <dirent.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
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
  if (root_monitor_) {
    g_signal_handlers_disconnect_by_data(root_monitor_, this);
    g_file_monitor_cancel(root_monitor_);
    g_object_unref(root_monitor_);
  }
  if (source_) g_source_remove(source_);
  if (inotify_ >= 0) close(inotify_);
}

void CDataFolderWatch::Deaf() {
  deaf_ = true;
  platform::SetWatchedFolder("");
}

bool CDataFolderWatch::Start() {
  GFile* file = g_file_new_for_path(root_.c_str());
  GError* error = nullptr;
  root_monitor_ = g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
  g_object_unref(file);
  if (error) g_error_free(error);
  if (root_monitor_) g_signal_connect(root_monitor_, "changed", G_CALLBACK(OnMonitorEvent), this);
  // Renames from before the watch are never seen: none may hide a later change.
  platform::ForgetOwnRenamesIn(root_);
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ >= 0) {
    source_ = g_unix_fd_add(
        inotify_, G_IO_IN,
        [](gint, GIOCondition, gpointer self) {
          static_cast<CDataFolderWatch*>(self)->ReadFolderEvents();
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  WatchFoldersIn(false);
  if (!root_monitor_ || inotify_ < 0) deaf_ = true;
  return !deaf_;
}

void CDataFolderWatch::ReadFolderEvents() {
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = read(inotify_, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      const auto it = folders_.find(e->wd);
      if (it == folders_.end()) continue;
      if (e->mask & IN_IGNORED) {
        // The folder went: it is watched again when the root sees it made.
        watches_.erase(it->second);
        folders_.erase(it);
        continue;
      }
      if (e->len == 0 || (e->mask & IN_ISDIR)) continue;
      const std::string path = it->second + "/" + e->name;
      GFileMonitorEvent event;
      if (e->mask & IN_CLOSE_WRITE) event = G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT;
      else if (e->mask & IN_MOVED_TO) event = G_FILE_MONITOR_EVENT_RENAMED;
      else if (e->mask & IN_CREATE) event = G_FILE_MONITOR_EVENT_CREATED;
      else if (e->mask & (IN_DELETE | IN_MOVED_FROM)) event = G_FILE_MONITOR_EVENT_DELETED;
      else continue;
      OnEvent(path, static_cast<int>(event));
    }
  }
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
    if (WatchFolder(folder) && tell) Made(folder);
  }
}

bool CDataFolderWatch::WatchFolder(const std::string& folder) {
  if (inotify_ < 0) return false;
  // Adding a watch on a folder already watched keeps its descriptor and the
  // events queued on it: a folder is never unwatched while it lives, or a
  // change made in the gap would go unheard.
  const int wd = inotify_add_watch(inotify_, folder.c_str(),
                                   IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ONLYDIR);
  if (wd < 0) {
    // A folder that cannot be watched (no inotify watches left) tells no
    // edit: files are looked at on the disk again, wherever they are.
    if (errno != ENOENT) Deaf();
    return false;
  }
  const auto known = watches_.find(folder);
  if (known != watches_.end()) {
    if (known->second == wd) return false;
    // Another folder under the same name: what is still queued of the old
    // one's watch is of a folder that went.
    inotify_rm_watch(inotify_, known->second);
    folders_.erase(known->second);
    watches_.erase(known);
  }
  // A descriptor the kernel gave out again is no longer the old folder's.
  if (const auto old = folders_.find(wd); old != folders_.end()) watches_.erase(old->second);
  folders_[wd] = folder;
  watches_[folder] = wd;
  // Our renames into the folder before it was watched came unseen; one done
  // meanwhile is still told ours by its stamp.
  platform::ForgetOwnRenamesIn(folder);
  return true;
}

void CDataFolderWatch::Made(const std::string& folder) {
  // What another program wrote in the folder before its watch was added
  // raised no event: each file is judged against what was last handed on.
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || IsTemporary(name)) continue;
      std::string path = folder;
      path += '/';
      path += name;
      if (!IsFolder(path)) files.push_back(std::move(path));
    }
    closedir(dir);
  }
  for (const std::string& path : files) Judge(path);
  // A device folder made (again): what lived in it may have to be written again.
  if (changed_) changed_(folder);
}

void CDataFolderWatch::OnEvent(const std::string& path, int event) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (IsTemporary(name)) return;
  switch (static_cast<GFileMonitorEvent>(event)) {
    case G_FILE_MONITOR_EVENT_DELETED:
    case G_FILE_MONITOR_EVENT_MOVED_OUT:
      // A device folder that goes is watched again once the root sees it made.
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
    // Told again of a folder already watched (its end-of-change hint) is no
    // new folder.
    if (WatchFolder(path)) Made(path);
    return;
  }
  // A file made empty and filled later is handed on when it is done.
  if (event == G_FILE_MONITOR_EVENT_CREATED) return;
  // The writer noted its rename before it made it: no look at the disk,
  // which a slow one would hold behind the writer's next write. Our saves
  // come only as renames; a file written in place is never ours.
  const bool renamed = event == G_FILE_MONITOR_EVENT_RENAMED || event == G_FILE_MONITOR_EVENT_MOVED_IN;
  if (renamed && platform::TakeOwnRename(path)) {
    seen_.erase(path);
    return;
  }
  Judge(path);
}

void CDataFolderWatch::Judge(const std::string& path) {
  platform::FileStamp now;
  if (!platform::StampFile(path, &now) || platform::IsOwnWrite(path)) return;
  auto it = seen_.find(path);
  if (it != seen_.end() && it->second == now) return;
  seen_[path] = now;
  if (changed_) changed_(path);
}
