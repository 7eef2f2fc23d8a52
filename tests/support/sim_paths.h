// Where the shell would find a simulated device's HID collections.
#pragma once

#include <string>
#include <vector>

#include "platform/hid/hid.h"
#include "sim/SimBus.h"

namespace simtest {

// The listed path of one collection of the simulated device (0 where it has
// only one); empty when it is not listed.
inline std::wstring CollectionPath(const sim::SimDevice& device, int collection) {
  std::vector<std::wstring> paths;
  platform::hid::EnumeratePaths(&paths);
  for (const std::wstring& p : paths) {
    platform::hid::PathParts parts;
    if (platform::hid::ParseDevicePath(p, &parts) && parts.backend == "sim" && parts.product_id == device.ProductId() &&
        parts.collection == collection)
      return p;
  }
  return L"";
}

}  // namespace simtest
