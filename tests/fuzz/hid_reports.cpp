// Input reports of a device, unpacked as a device-event thread unpacks them:
// the input is a descriptor (a little-endian 16-bit length, then its bytes)
// followed by reports. The device is plugged into the in-process HID layer
// and every top-level collection is opened and fed the reports whole and cut
// short.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/HidDevice.h"
#include "platform/hid/backend.h"
#include "platform/hid/memory_backend.h"
#include "tests/fuzz/fuzz_support.h"

namespace hid = platform::hid;

namespace {

constexpr std::uint16_t kProduct = 0x7F01;
constexpr std::size_t kMaxReports = 64;

void FeedReports(CHidDevice& device, const std::uint8_t* reports, std::size_t size) {
  const ULONG count = device.GetInputDataItemCount();
  HidDataItem* items = device.GetInputDataItems();
  const std::size_t length = device.GetCaps().input_report_byte_length;
  if (length == 0) return;
  std::vector<BYTE> report(length);
  std::size_t at = 0;
  for (std::size_t n = 0; n < kMaxReports && at < size; ++n) {
    const std::size_t take = std::min(length, size - at);
    std::fill(report.begin(), report.end(), 0);
    std::copy(reports + at, reports + at + take, report.begin());
    at += take;
    // Whole, then as short as the bytes that came.
    device.UnpackInputReport(report.data(), static_cast<USHORT>(length), HidReportType::Input, items, count);
    device.UnpackInputReport(report.data(), static_cast<USHORT>(take), HidReportType::Input, items, count);
    for (ULONG i = 0; i < count; ++i) {
      const HidDataItem& item = items[i];
      if (!item.IsButton) continue;
      for (USHORT u : item.ButtonData.Usages) {
        if (u == 0) break;
        FUZZ_CHECK(u >= item.ButtonData.UsageMin && u <= item.ButtonData.UsageMax);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Scratch();
  // Only the in-process devices: nothing real is listed or opened.
  hid::UnregisterBackend("hidraw");
  hid::UnregisterBackend("socket");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t length = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
  hid::MemoryInterface port;
  port.interface_number = 1;
  port.report_descriptor.assign(data + 2, data + 2 + length);
  const std::uint8_t* reports = data + 2 + length;
  const std::size_t reports_size = size - 2 - length;

  hid::MemoryDevice device(0x1209, kProduct);
  device.AddInterface(std::move(port));
  device.Plug();
  std::vector<std::wstring> paths;
  hid::EnumeratePaths(&paths);
  for (const std::wstring& path : paths) {
    hid::PathParts parts;
    if (!hid::ParseDevicePath(path, &parts) || parts.product_id != kProduct) continue;
    CHidDevice opened;
    if (!opened.Open(path.c_str(), true, false, false, false)) continue;
    FeedReports(opened, reports, reports_size);
  }
  device.Unplug();
  return 0;
}
