// The Linux hidraw backend: one hidraw node per HID interface. It lists
// <sys_root>/hidrawN (device/uevent, device/report_descriptor and the USB
// interface above it) and opens <dev_root>/hidrawN. Tests point both roots at
// a fake tree.
#pragma once

#include <memory>
#include <string>

#include "platform/hid/backend.h"

namespace platform::hid {

inline constexpr const char kHidrawSysRoot[] = "/sys/class/hidraw";
inline constexpr const char kHidrawDevRoot[] = "/dev";

std::shared_ptr<Backend> CreateHidrawBackend(const std::string& sys_root, const std::string& dev_root);

}  // namespace platform::hid
