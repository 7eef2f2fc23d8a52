// Watches the program's data folder and the device folders in it for files
// that another program writes (a synchroniser, a restore, an editor): each
// such file is handed on once per change; what this process wrote itself is
// not (platform::TakeOwnRename, else platform::IsOwnWrite), nor the
// temporary files of a write under way.
// Events come through GLib's main context (the UI thread). The root is
// watched through GLib; the device folders through inotify itself, since
// GLib's monitor of a folder removed and made again can stay deaf to it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/shell/folders.h"

typedef struct _GFileMonitor GFileMonitor;

class CDataFolderWatch {
 public:
  // path: the changed file, or a device folder that was made, a file-system path.
  using Changed = std::function<void(const std::string& path)>;

  CDataFolderWatch(std::string root, Changed changed);
  ~CDataFolderWatch();
  CDataFolderWatch(const CDataFolderWatch&) = delete;
  CDataFolderWatch& operator=(const CDataFolderWatch&) = delete;

  // Watches root and each folder in it; a folder made later is watched when
  // it appears, and one made again after its removal too.
  // False when some of the folder cannot be watched: its edits are not told.
  bool Start();
  const std::string& Root() const { return root_; }
  // A file event of a watched folder (GLib's callback ends here).
  void OnEvent(const std::string& path, int event);

 private:
  // Whether the folder is watched anew (not the same watch as before).
  bool WatchFolder(const std::string& folder);
  void Deaf();
  // Watches each folder in the root (again); tell: hands each watched anew on as made.
  void WatchFoldersIn(bool tell);
  // A device folder watched anew: its files, then the folder, are handed on.
  void Made(const std::string& folder);
  // Hands the file on unless it is our own or as last handed on.
  void Judge(const std::string& path);
  // Reads what the device folders' inotify descriptor has (GLib's fd source).
  void ReadFolderEvents();

  std::string root_;
  Changed changed_;
  GFileMonitor* root_monitor_ = nullptr;
  int inotify_ = -1;
  // Some folder could not be watched: the program's files are no longer
  // trusted to be as it left them.
  bool deaf_ = false;
  unsigned source_ = 0;
  // The watched device folders by their watch descriptor, and back.
  std::map<int, std::string> folders_;
  std::map<std::string, int> watches_;
  // The state of each file last handed on: a change told twice (a rename
  // and its end-of-change hint) is handed on once.
  std::map<std::string, platform::FileStamp> seen_;
};
