// Simulated devices as the program's HID layer sees them.
#include "sim/SimBus.h"

#include <gtest/gtest.h>

#include <future>

#include "core/HidDevice.h"
#include "platform/hid/hid.h"

namespace sim {
namespace {

// Keeps the raw path beside its parsed form, so a test can check the ids and then open that same
// path.
struct Found {
  std::wstring path;
  platform::hid::PathParts parts;
};

// Filters the full HID listing down to simulated entries with the device's product id. Two plugged
// devices sharing a product id would both be returned. Listing order is kept, because the tests
// below index the result by position.
std::vector<Found> PathsOf(const SimDevice& device) {
  std::vector<std::wstring> paths;
  platform::hid::EnumeratePaths(&paths);
  std::vector<Found> out;
  for (const std::wstring& p : paths) {
    platform::hid::PathParts parts;
    if (platform::hid::ParseDevicePath(p, &parts) && parts.backend == "sim" && parts.product_id == device.ProductId())
      out.push_back({p, parts});
  }
  return out;
}

class SimBusTest : public testing::Test {
 protected:
  // A failed ASSERT leaves a test before its own RemoveDevice. Without this, the leftover device
  // would still be listed and PathsOf in a later test could pick it up by product id.
  void TearDown() override { RemoveAllDevices(); }
};

TEST_F(SimBusTest, KindsPresentTheCollectionsTheDeviceTableExpects) {
  struct Collection {
    int interface, collection;
    std::uint16_t usage_page, usage, input_length, output_length;
  };
  struct Case {
    Kind kind;
    std::uint16_t pid;
    std::vector<Collection> collections;
  };
  const std::vector<Collection> wired = {
      {1, 1, 0x01, 0x80, 2, 0},
      {1, 2, 0xFF00, 0x01, 8, 0},
      {1, 3, 0x0C, 0x01, 3, 0},
      {1, 4, 0xFF1C, 0x92, 64, 64},
  };
  // A receiver differs from the wired layout in its fourth collection alone: usage page and usage
  // are 0 there, while the 64-byte report lengths stay.
  std::vector<Collection> receiver = wired;
  receiver[3].usage_page = 0;
  receiver[3].usage = 0;
  const std::vector<Case> cases = {
      {Kind::Keyboard, 0x0001, wired},
      {Kind::KeyboardReceiver, 0x0002, receiver},
      {Kind::Mouse, 0x0003, wired},
      {Kind::MouseReceiver, 0x0004, receiver},
      {Kind::MousePad, 0x0005, wired},
      // One collection for events, commands and the 17-byte LED reports.
      {Kind::Headset, 0x0006, {{3, 0, 0x0C, 0x01, 64, 64}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KindName(c.kind));
    auto device = PlugDevice(c.kind);
    const auto found = PathsOf(*device);
    ASSERT_EQ(found.size(), c.collections.size());
    // Entries are matched by index, so the listing has to come in the table's collection order as
    // well as hold the right entries.
    for (std::size_t i = 0; i < found.size(); ++i) {
      const Collection& want = c.collections[i];
      EXPECT_EQ(found[i].parts.vendor_id, 0x1209);
      EXPECT_EQ(found[i].parts.product_id, c.pid);
      EXPECT_EQ(found[i].parts.interface_number, want.interface);
      EXPECT_EQ(found[i].parts.collection, want.collection);
      auto opened = platform::hid::Open(found[i].path, false, false, false);
      ASSERT_TRUE(opened);
      const platform::hid::Caps& caps = platform::hid::GetCaps(*opened);
      EXPECT_EQ(caps.usage_page, want.usage_page) << i;
      EXPECT_EQ(caps.usage, want.usage) << i;
      EXPECT_EQ(caps.input_report_byte_length, want.input_length) << i;
      EXPECT_EQ(caps.output_report_byte_length, want.output_length) << i;
    }
    // The shared pointer keeps the object alive after removal, so PathsOf can still ask it for its
    // product id.
    RemoveDevice(device);
    EXPECT_TRUE(PathsOf(*device).empty());
  }
}

// Reads one device event on the notification collection as the device-event threads do.
TEST_F(SimBusTest, EventsArriveAsOneConsumerUsage) {
  struct Case {
    Kind kind;
    std::uint16_t usage;
  };
  // The sums put a number in the low byte: 0x0500 + 125 is the usage 0x057D.
  const Case cases[] = {{Kind::Keyboard, 0x0401}, {Kind::Keyboard, 0x0500 + 125}, {Kind::Keyboard, 0x0600 + 3},
                        {Kind::Mouse, 0x1123},    {Kind::MouseReceiver, 0x0403},  {Kind::Headset, 0x0401}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << KindName(c.kind) << " " << std::hex << c.usage);
    auto device = PlugDevice(c.kind);
    // The headset has a single collection, numbered 0. On the other kinds events come on
    // collection 3, the one with usage page 0x0C and 3-byte input reports.
    const int collection = c.kind == Kind::Headset ? 0 : 3;
    std::wstring path;
    for (const Found& f : PathsOf(*device))
      if (f.parts.collection == collection) path = f.path;
    CHidDevice events;
    ASSERT_TRUE(events.Open(path.c_str(), true, true, true, false));
    // Sent after the handle is open and before the read, so the event has to wait on the handle
    // until Read asks for it. The finite 5000 timeout turns a lost event into a failure instead of
    // a hang.
    device->SendEvent(c.usage);
    DWORD got = 0;
    ASSERT_TRUE(events.Read(events.GetInputReportBuffer(), events.GetCaps().input_report_byte_length, &got, 5000));
    ASSERT_TRUE(events.UnpackInputReport(
        events.GetInputReportBuffer(), static_cast<USHORT>(events.GetCaps().input_report_byte_length),
        HidReportType::Input, events.GetInputDataItems(), events.GetInputDataItemCount()));
    ASSERT_GT(events.GetInputDataItemCount(), 0u);
    // Checked with ASSERT because the next line indexes the first usage.
    ASSERT_FALSE(events.GetInputDataItems()[0].ButtonData.Usages.empty());
    EXPECT_EQ(events.GetInputDataItems()[0].ButtonData.Usages[0], c.usage);
    RemoveDevice(device);
  }
}

TEST_F(SimBusTest, UnplugEndsABlockedRead) {
  auto device = PlugDevice(Kind::Mouse);
  std::wstring path;
  for (const Found& f : PathsOf(*device))
    if (f.parts.collection == 3) path = f.path;
  CHidDevice events;
  ASSERT_TRUE(events.Open(path.c_str(), true, true, true, false));
  // With an INFINITE timeout only the unplug can end this read. The future is declared after
  // events, so on leaving the test it is destroyed first and waits for the thread that still uses
  // events by reference.
  auto read = std::async(std::launch::async, [&] {
    DWORD got = 0;
    return events.Read(events.GetInputReportBuffer(), events.GetCaps().input_report_byte_length, &got, INFINITE);
  });
  device->Unplug();
  EXPECT_FALSE(read.get());
  EXPECT_FALSE(platform::hid::IsPresent(path));
  // Plugged again, the device comes back under new paths.
  PlugDevice(device);
  const auto again = PathsOf(*device);
  ASSERT_EQ(again.size(), 4u);
  // The listing starts at collection 1, so index 2 is collection 3 and the comparison is with the
  // same collection's earlier path.
  EXPECT_NE(again[2].path, path);
}

}  // namespace
}  // namespace sim
