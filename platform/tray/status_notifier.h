// The program's icon in the tray of today's desktops: a StatusNotifierItem
// on the session bus (org.kde.StatusNotifierItem), its menu exported as
// com.canonical.dbusmenu. A desktop shows it once its StatusNotifierWatcher
// has taken the item and reports a host that draws the items.
//
//   platform::tray::StatusNotifierItem item;
//   item.Start({"zelmora", "ZELMORA", "zelmora", "/path/tray.png"}, callbacks);
//   ... callbacks.shown(true) once a host shows it ...
//
// Everything runs on the thread that called Start, from its default main
// context (the UI thread's GTK loop); callbacks are called from that loop,
// never from inside a bus call, so a callback may stop or delete the item.
// Nothing here starts a session bus: without one, Start returns false.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::tray {

struct ItemInfo {
  std::string id;         // the program's id ("zelmora")
  std::string title;      // its name as the desktop shows it
  std::string icon_name;  // a name of the icon theme
  std::string icon_file;  // a PNG, sent as pixels (preferred over the name)
  std::string tooltip;
};

struct ItemCallbacks {
  // The icon was clicked (or activated from the keyboard).
  std::function<void()> activate;
  // A host that draws no menu of its own asks for the program's at a point.
  std::function<void(int x, int y)> context_menu;
  // The labels of the menu's entries as they are now (UTF-8).
  std::function<std::vector<std::string>()> menu;
  // The entry at that position of menu() was chosen.
  std::function<void(std::size_t index)> menu_entry;
  // A host shows the item now (true), or nothing does (false): no watcher,
  // no host, or the bus refused it.
  std::function<void(bool shown)> shown;
};

// The address of the session bus ("" without one). A bus is never started
// for it: only DBUS_SESSION_BUS_ADDRESS and $XDG_RUNTIME_DIR/bus count.
std::string SessionBusAddress();

class StatusNotifierItem {
 public:
  StatusNotifierItem();
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Connects to the session bus and offers the item; false when there is no
  // bus (nothing is called back then). An item started before is stopped.
  bool Start(const ItemInfo& info, ItemCallbacks callbacks);
  // Leaves the bus; no callback comes afterwards.
  void Stop();
  // A host shows the item.
  bool Shown() const;

  void SetTooltip(const std::string& text);
  void SetIconFile(const std::string& png);
  // Hidden items stay registered as "Passive": hosts then leave them out.
  void SetVisible(bool visible);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::tray
