// The mouse page built from its real skin in a paint manager without a
// screen, with its user data under a scratch folder and the simulated mouse
// on the in-process HID layer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/mouse/MarluneMouseDevice.h"
#include "dui/UIDlgBuilder.h"
#include "dui/UIManager.h"
#include "sim/SimBus.h"
#include "tests/support/page_commands.h"
#include "tests/support/temp_dir.h"

namespace mousetest {

// A command request the mouse took: command, length, address.
struct Sent {
  std::uint8_t command, length;
  std::uint16_t address;
  bool operator==(const Sent& o) const { return command == o.command && length == o.length && address == o.address; }
};
std::ostream& operator<<(std::ostream& os, const Sent& s);

class MousePage {
 public:
  MousePage();
  ~MousePage();

  CMarluneMouseDevice& page() { return *page_; }
  DuiLib::CPaintManagerUI& pm() { return pm_; }
  DuiLib::CControlUI* Find(const wchar_t* name) { return pm_.FindSubControlByName(page_, name); }
  template <class T>
  T* Get(const wchar_t* name) {
    DuiLib::CControlUI* c = Find(name);
    return c ? dynamic_cast<T*>(c) : nullptr;
  }
  std::wstring UserFolder() const { return data_.wpath() + L"/ZELMORA/mouse/"; }
  std::string UserFile(const std::string& name) const { return data_.path() + "/ZELMORA/mouse/" + name; }
  // The page's profile as a file the user already had (the default one's
  // copy): an attach gives the mouse what it holds otherwise.
  void KeepUsersProfile();

  // The mouse (or the mouse through its receiver) plugged in and opened on
  // the page's command channel as the main window opens it.
  std::shared_ptr<sim::SimDevice> Plug(sim::Kind kind);
  void Unplug();
  sim::SimDevice& device() { return *device_; }
  // Requests the mouse took since the last ClearLog.
  std::vector<Sent> Requests() const;
  std::vector<std::vector<std::uint8_t>> RawRequests() const;
  // Every begun session was ended, and nothing was written outside one.
  void ExpectSessionsEnded() const;
  // Runs what the page's threads handed to the UI thread.
  void Pump();

 private:
  TempDir data_;
  ScopedEnv env_;
  ScopedEnv config_;
  HWND hwnd_ = nullptr;
  DuiLib::CPaintManagerUI pm_;
  CMarluneMouseDevice* page_ = nullptr;
  std::shared_ptr<sim::SimDevice> device_;
};

// The device path of a collection of the simulated device.
std::wstring DevicePath(const sim::SimDevice& device, int collection);

}  // namespace mousetest
