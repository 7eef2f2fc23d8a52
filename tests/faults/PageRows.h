// What the fault matrix knows of each device page: the simulated kinds it
// drives, what the page shows (in named parts, each compared on its own),
// and the writes the page makes, each with the change that makes it write
// something new, the device memory it writes and what counts as success.
// A page joins the matrix with its rows here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devices/page/MarluneUSBDevice.h"
#include "sim/SimDevice.h"

namespace faults {

// Named parts of what a page shows, each as text.
using Shown = std::map<std::string, std::string>;

struct Write {
  const char* name;
  // Files the write reads, laid into the page's user folder before attach.
  std::function<void(const std::string& user_folder)> files;
  // The change the user makes before the write.
  std::function<void(CMarluneUSBDevice& page)> change;
  // The write itself, handed to the page with the done that takes its
  // result, and whether that result says it reached the device.
  std::function<int(CMarluneUSBDevice& page, CMarluneUSBDevice::CommandDone done)> write;
  std::function<bool(int result)> succeeded;
  // The device memory the write goes to.
  std::vector<std::uint8_t>& (sim::SimFirmware::*memory)();
  // Where given, the bytes of that memory the page lays (others keep what
  // the device holds once the page has read them: they are not the change).
  std::function<std::vector<bool>(CMarluneUSBDevice& page, std::size_t size)> laid;
};

struct PageRows {
  const char* name;
  std::vector<sim::Kind> kinds;  // wired and through the receiver
  std::function<Shown(CMarluneUSBDevice& page)> shown;
  std::vector<Write> writes;
  // Parts that show what the page last read of the device, not what the
  // user set: after a write they lag behind the device until it is read.
  std::set<std::string> readParts;
  // Whether the attach exchanges anything with the device's commands.
  bool attachExchanges = true;
};

const std::vector<PageRows>& AllPages();

}  // namespace faults
