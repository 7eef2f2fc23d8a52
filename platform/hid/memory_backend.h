// In-process HID devices for tests and simulators. A MemoryDevice is one USB
// device with one or more interfaces, each with its own report descriptor.
// Once plugged, its interfaces appear in EnumeratePaths under the backend
// "mem" and open like any other device:
//
//   auto dev = std::make_shared<MemoryDevice>(0x1209, 0x0001);
//   int cmd = dev->AddInterface({1, descriptor, [&](auto& report) { ... reply ... }});
//   dev->Plug();
//   dev->InjectInput(cmd, reply, sizeof reply);
//
// Output reports (Write and SetOutputReport) reach the interface's callbacks
// on the writing thread, with no lock held, so a callback may inject the reply
// at once. Each open connection with read access queues its own copy of every
// input report injected while it is open, as each hidraw reader does. Unplug
// makes pending and later I/O fail and blocked reads return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/backend.h"

namespace platform::hid {

using ReportCallback = std::function<void(const std::vector<std::uint8_t>& report)>;

struct MemoryInterface {
  int interface_number = -1;  // -1: not part of a composite device (no "&mi_")
  std::vector<std::uint8_t> report_descriptor;
  ReportCallback on_output;      // reports sent with Write, id byte first
  ReportCallback on_set_output;  // reports sent with SetOutputReport; on_output when empty
};

struct MemoryDeviceState;

class MemoryDevice {
 public:
  MemoryDevice(std::uint16_t vendor_id, std::uint16_t product_id, std::uint16_t version = 0x0100,
               std::string name = "");
  ~MemoryDevice();
  MemoryDevice(const MemoryDevice&) = delete;
  MemoryDevice& operator=(const MemoryDevice&) = delete;

  // Adds an interface (before Plug) and returns its index for InjectInput.
  int AddInterface(MemoryInterface interface);
  // Makes the device visible; a device unplugged earlier comes back under new
  // nodes, as a re-attached device does. Destruction unplugs.
  void Plug();
  void Unplug();
  bool IsPlugged() const;

  // Queues one input report, as the device sends it (report id byte first
  // when the interface numbers its reports), for every open reader of the
  // interface. Returns the number of readers that got it.
  int InjectInput(int interface_index, const void* report, std::size_t length);
  // Open connections on the interface (any access).
  int OpenCount(int interface_index) const;
  // Blocks until at least count connections with read access are open on the
  // interface or timeout_ms passes; true when they are.
  bool WaitForReaders(int interface_index, int count, int timeout_ms) const;

 private:
  std::shared_ptr<MemoryDeviceState> state_;
};

// The process-wide backend that lists plugged MemoryDevices.
std::shared_ptr<Backend> MemoryBackendInstance();

}  // namespace platform::hid
