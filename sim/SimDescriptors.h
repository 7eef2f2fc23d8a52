// The HID interfaces each simulated kind presents, with their report
// descriptors. Interface 1 of keyboard, mouse, mouse pad and the receivers
// holds four top-level collections: system control, a vendor collection, the
// notification collection (third) and the command collection (fourth). The
// headset has one collection on interface 3 that carries its events, its
// command reports and its LED output reports.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/SimKind.h"

namespace sim {

// Report ids.
constexpr std::uint8_t kSystemReportId = 0x01;
constexpr std::uint8_t kVendorReportId = 0x02;
constexpr std::uint8_t kEventReportId = 0x03;
constexpr std::uint8_t kCommandReportId = 0x04;
constexpr std::uint8_t kLedReportId = 0xFF;
constexpr std::size_t kLedReportSize = 17;

// clang-format off
// The device events of every kind: one 16-bit consumer usage per input
// report behind report id 3, in the notification collection.
inline const std::vector<std::uint8_t> kEventReportItems = {
    0x85, 0x03,        //   Report ID (3)
    0x19, 0x00,        //   Usage Minimum (0)
    0x2A, 0xFF, 0x1F,  //   Usage Maximum (0x1FFF)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x1F,  //   Logical Maximum (0x1FFF)
    0x75, 0x10,        //   Report Size (16)
    0x95, 0x01,        //   Report Count (1)
    0x81, 0x00,        //   Input (Data, Array, Absolute)
};
// The command reports of every kind: 63 data bytes each way behind report id
// 4 (64 with the id), in a collection under the vendor usage page. The HID
// layer's tests make their consumer and vendor collections of these items.
inline const std::vector<std::uint8_t> kCommandReportItems = {
    0x85, 0x04,        //   Report ID (4)
    0x09, 0x01,        //   Usage (1)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x3F,        //   Report Count (63)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x02,        //   Usage (2)
    0x95, 0x3F,        //   Report Count (63)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
};
// clang-format on

struct SimInterface {
  int number = 0;
  std::vector<std::uint8_t> descriptor;
};

std::vector<SimInterface> InterfacesOf(Kind kind);

}  // namespace sim
