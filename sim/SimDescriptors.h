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

struct SimInterface {
  int number = 0;
  std::vector<std::uint8_t> descriptor;
};

std::vector<SimInterface> InterfacesOf(Kind kind);

}  // namespace sim
