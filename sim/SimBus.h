// Simulated devices plugged into this process's HID layer: once plugged, a
// device's interfaces are listed by platform::hid::EnumeratePaths under the
// backend "sim" and open like attached hardware.
#pragma once

#include <memory>
#include <vector>

#include "sim/SimDevice.h"

namespace sim {

// Creates a device of the kind and plugs it in.
std::shared_ptr<SimDevice> PlugDevice(Kind kind);
// Plugs an existing device (again); its interfaces come back under new nodes,
// as a re-attached device's do.
void PlugDevice(const std::shared_ptr<SimDevice>& device);
// Unplugs the device and forgets it.
void RemoveDevice(const std::shared_ptr<SimDevice>& device);
// Unplugs and forgets every device.
void RemoveAllDevices();

}  // namespace sim
