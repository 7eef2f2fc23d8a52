// Report descriptors of the kinds of interfaces the program meets, written
// item by item, shared by the HID tests.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/SimDescriptors.h"

namespace test_descriptors {

// clang-format off
using Bytes = std::vector<std::uint8_t>;

// Boot keyboard: modifier bits, a reserved byte, six key indices; five LEDs out.
inline const Bytes kBootKeyboard = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x06,        // Usage (Keyboard)
    0xA1, 0x01,        // Collection (Application)
    0x05, 0x07,        //   Usage Page (Keyboard)
    0x19, 0xE0,        //   Usage Minimum (Left Control)
    0x29, 0xE7,        //   Usage Maximum (Right GUI)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x08,        //   Report Count (8)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x95, 0x01,        //   Report Count (1)
    0x75, 0x08,        //   Report Size (8)
    0x81, 0x01,        //   Input (Constant)
    0x95, 0x05,        //   Report Count (5)
    0x75, 0x01,        //   Report Size (1)
    0x05, 0x08,        //   Usage Page (LEDs)
    0x19, 0x01,        //   Usage Minimum (Num Lock)
    0x29, 0x05,        //   Usage Maximum (Kana)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0x95, 0x01,        //   Report Count (1)
    0x75, 0x03,        //   Report Size (3)
    0x91, 0x01,        //   Output (Constant)
    0x95, 0x06,        //   Report Count (6)
    0x75, 0x08,        //   Report Size (8)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x65,        //   Logical Maximum (101)
    0x05, 0x07,        //   Usage Page (Keyboard)
    0x19, 0x00,        //   Usage Minimum (0)
    0x29, 0x65,        //   Usage Maximum (101)
    0x81, 0x00,        //   Input (Data, Array)
    0xC0,              // End Collection
};

// Wheel mouse: three buttons, X, Y and wheel as relative bytes in a pointer collection.
inline const Bytes kWheelMouse = {
    0x05, 0x01,  // Usage Page (Generic Desktop)
    0x09, 0x02,  // Usage (Mouse)
    0xA1, 0x01,  // Collection (Application)
    0x09, 0x01,  //   Usage (Pointer)
    0xA1, 0x00,  //   Collection (Physical)
    0x05, 0x09,  //     Usage Page (Button)
    0x19, 0x01,  //     Usage Minimum (1)
    0x29, 0x03,  //     Usage Maximum (3)
    0x15, 0x00,  //     Logical Minimum (0)
    0x25, 0x01,  //     Logical Maximum (1)
    0x95, 0x03,  //     Report Count (3)
    0x75, 0x01,  //     Report Size (1)
    0x81, 0x02,  //     Input (Data, Variable, Absolute)
    0x95, 0x01,  //     Report Count (1)
    0x75, 0x05,  //     Report Size (5)
    0x81, 0x03,  //     Input (Constant, Variable)
    0x05, 0x01,  //     Usage Page (Generic Desktop)
    0x09, 0x30,  //     Usage (X)
    0x09, 0x31,  //     Usage (Y)
    0x09, 0x38,  //     Usage (Wheel)
    0x15, 0x81,  //     Logical Minimum (-127)
    0x25, 0x7F,  //     Logical Maximum (127)
    0x75, 0x08,  //     Report Size (8)
    0x95, 0x03,  //     Report Count (3)
    0x81, 0x06,  //     Input (Data, Variable, Relative)
    0xC0,        //   End Collection
    0xC0,        // End Collection
};

// Consumer control with 16-bit usages, report id 3: the simulated devices'
// notification collection.
inline const Bytes kConsumer = [] {
  Bytes d = {
      0x05, 0x0C,  // Usage Page (Consumer)
      0x09, 0x01,  // Usage (Consumer Control)
      0xA1, 0x01,  // Collection (Application)
  };
  d.insert(d.end(), sim::kEventReportItems.begin(), sim::kEventReportItems.end());
  d.push_back(0xC0);  // End Collection
  return d;
}();

// Vendor command collection: the simulated devices' command reports, report
// id 4, 63 data bytes each way (64 with the id).
inline const Bytes kVendor = [] {
  Bytes d = {
      0x06, 0x1C, 0xFF,  // Usage Page (0xFF1C)
      0x09, 0x92,        // Usage (0x92)
      0xA1, 0x01,        // Collection (Application)
  };
  d.insert(d.end(), sim::kCommandReportItems.begin(), sim::kCommandReportItems.end());
  d.push_back(0xC0);     // End Collection
  return d;
}();

// Numbered wheel mouse (report id 1) and system control (report id 2), the
// first two collections of the composite interface.
inline const Bytes kNumberedMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09,
    0x19, 0x01, 0x29, 0x05, 0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x03, 0x81, 0x03, 0x05, 0x01, 0x16, 0x01, 0x80, 0x26, 0xFF, 0x7F,
    0x75, 0x10, 0x95, 0x02, 0x09, 0x30, 0x09, 0x31, 0x81, 0x06, 0xC0, 0xC0,
};
inline const Bytes kSystemControl = {
    0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x85, 0x02, 0x19, 0x81, 0x29, 0x83,
    0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x95, 0x05, 0x81, 0x01, 0xC0,
};

inline Bytes Concat(std::initializer_list<const Bytes*> parts) {
  Bytes all;
  for (const Bytes* p : parts) all.insert(all.end(), p->begin(), p->end());
  return all;
}

// One interface with four top-level collections: mouse, system control,
// consumer control and the vendor command collection.
inline const Bytes kComposite = Concat({&kNumberedMouse, &kSystemControl, &kConsumer, &kVendor});

// Three axes declared as one usage range: one value cap covering 0x30..0x32.
inline const Bytes kAxisRange = {
    0x05, 0x01, 0x09, 0x04, 0xA1, 0x01,  // Joystick
    0x19, 0x30, 0x29, 0x32,              //   Usage Minimum (X), Usage Maximum (Z)
    0x15, 0x00, 0x26, 0xFF, 0x03,        //   Logical 0..1023
    0x35, 0x00, 0x46, 0xE8, 0x03,        //   Physical 0..1000
    0x55, 0x0E,                          //   Unit Exponent (-2)
    0x75, 0x10, 0x95, 0x03, 0x81, 0x02,  //   3 x 16 bits, Input (Data, Variable, Absolute)
    0xC0,
};
// clang-format on

}  // namespace test_descriptors
