#include "sim/SimDescriptors.h"

namespace sim {
namespace {

// clang-format off
using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

const Bytes kSystemControl = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x80,        // Usage (System Control)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x01,        //   Report ID (1)
    0x19, 0x81,        //   Usage Minimum (0x81)
    0x29, 0x83,        //   Usage Maximum (0x83)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x03,        //   Report Count (3)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x95, 0x05,        //   Report Count (5)
    0x81, 0x01,        //   Input (Constant)
    0xC0,              // End Collection
};

const Bytes kVendorCollection = {
    0x06, 0x00, 0xFF,  // Usage Page (Vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x02,        //   Report ID (2)
    0x09, 0x02,        //   Usage (2)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x07,        //   Report Count (7)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0xC0,              // End Collection
};


// 16 data bytes behind report id 0xFF: the headset's LED registers.
const Bytes kLedItems = {
    0x85, 0xFF,        //   Report ID (0xFF)
    0x09, 0x03,        //   Usage (3)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x10,        //   Report Count (16)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
};

// The command reports under the vendor usage page, which the receiver's and
// the headset's collections do not name before.
const Bytes kCommandItems = [] {
  Bytes items = {0x06, 0x1C, 0xFF};  //   Usage Page (Vendor 0xFF1C)
  Append(items, kCommandReportItems);
  return items;
}();

Bytes Collection(const Bytes& head, const Bytes& items) {
  Bytes out = head;
  Append(out, {0xA1, 0x01});
  Append(out, items);
  out.push_back(0xC0);
  return out;
}

Bytes FourCollections(bool receiver) {
  Bytes d = kSystemControl;
  Append(d, kVendorCollection);
  Append(d, Collection({0x05, 0x0C, 0x09, 0x01}, kEventReportItems));
  // The receiver's command collection has no usage of its own.
  const Bytes command_head = receiver ? Bytes{0x05, 0x00, 0x09, 0x00}
                                      : Bytes{0x06, 0x1C, 0xFF, 0x09, 0x92};
  Append(d, Collection(command_head, kCommandItems));
  return d;
}

}  // namespace

std::vector<SimInterface> InterfacesOf(Kind kind) {
  if (kind == Kind::Headset) {
    Bytes items = kEventReportItems;
    Append(items, kCommandItems);
    Append(items, kLedItems);
    return {{CommandInterface(kind), Collection({0x05, 0x0C, 0x09, 0x01}, items)}};
  }
  return {{CommandInterface(kind), FourCollections(IsReceiver(kind))}};
}
// clang-format on

}  // namespace sim
