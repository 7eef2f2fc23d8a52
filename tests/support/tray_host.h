// A desktop's tray as today's desktops have it, for the end-to-end tests: a
// StatusNotifierWatcher on a private session bus that takes the program's
// item and, when asked to, reports a host that shows it. The test then acts
// as that host: it activates the item and opens and clicks its menu.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

class TrayHost {
 public:
  TrayHost();
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  // Serves org.kde.StatusNotifierWatcher on the bus at that address; with
  // `host` false it reports that nothing shows the items.
  bool Start(const std::string& bus_address, bool host = true);
  void Stop();

  // The bus names of the items registered so far.
  std::vector<std::string> Items() const;
  // Times an item asked whether a host shows it (it knows its place then).
  int HostQueries() const;
  // A string property of the item's object ("" when it has none).
  std::string ItemProperty(const std::string& item, const std::string& name);
  // What a click on the icon calls; false when the call failed.
  bool Activate(const std::string& item);
  // The entries of the item's menu (id, label), as a host reads them.
  std::vector<std::pair<int, std::string>> Menu(const std::string& item);
  // A click on the menu's entry with that id.
  bool Click(const std::string& item, int id);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace e2e
