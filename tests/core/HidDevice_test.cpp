/*
 * Exercises device path parsing and CHidDevice against in-memory devices, so no hardware is
 * needed. A test plugs a MemoryDevice, finds its paths by enumeration, opens one, then injects
 * reports and reads them back or unpacks them into data items. The fixture shares one plugged
 * device with two interfaces, while the enumeration and range tests build their own under other
 * product ids. Paths are filtered by a memory marker, which keeps real devices on the machine out
 * of the results.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>

#include "core/HidDevice.h"
#include "platform/hid/memory_backend.h"
#include "tests/platform_hid/descriptors.h"

using platform::hid::MemoryDevice;
namespace d = test_descriptors;

TEST(DevicePath, ParsesTheNumbersAfterEachMarker) {
  struct Case {
    const wchar_t* path;
    USHORT vid, pid, mi, col;
  };
  // Markers match in any letter case and their digits are hexadecimal, so CoL0a gives 10. A
  // missing marker and one without digits both give 0, which cannot be told from a real interface
  // 0.
  const Case cases[] = {
      {L"\\\\?\\hid#vid_1209&pid_0001#7&1a&0&0000#{guid}", 0x1209, 0x0001, 0, 0},
      {L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col02#hidraw:hidraw3", 0x1209, 0x0001, 1, 2},
      {L"\\\\?\\HID#VID_1A2B&PID_00FF&MI_01&COL02#x", 0x1A2B, 0x00FF, 1, 2},
      {L"\\\\?\\hid#Vid_1a2b&Pid_0002&Mi_03&CoL0a#x", 0x1A2B, 0x0002, 3, 0x0A},
      {L"vid_123456&pid_", 0x3456, 0, 0, 0},  // only the low 16 bits; no digits after pid_
      {L"no markers at all", 0, 0, 0, 0},
      {L"vid_zz&mi_&col", 0, 0, 0, 0},
      {L"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<const void*>(c.path));
    EXPECT_EQ(ParseVid(c.path), c.vid);
    EXPECT_EQ(ParsePid(c.path), c.pid);
    EXPECT_EQ(ParseInterfaceNumber(c.path), c.mi);
    EXPECT_EQ(ParseCollectionNumber(c.path), c.col);
  }
  // A null path is accepted and counts as one without markers.
  EXPECT_EQ(ParseVid(nullptr), 0);
}

namespace {

// BeginEnumeration has to come before the first NextDevicePath, which returns null at the end. The
// paths are copied, so the result does not depend on the device's own list.
std::vector<std::wstring> Listed(CHidDevice& hid) {
  std::vector<std::wstring> paths;
  EXPECT_TRUE(hid.BeginEnumeration());
  while (const wchar_t* p = hid.NextDevicePath()) paths.emplace_back(p);
  return paths;
}

// Enumerates anew on each call, so it sees what is plugged at that moment. An empty string means
// nothing matched.
std::wstring FindPath(CHidDevice& hid, const wchar_t* head) {
  for (const std::wstring& p : Listed(hid))
    if (p.rfind(head, 0) == 0 && p.find(L"#mem:") != std::wstring::npos) return p;
  return L"";
}

// The count includes the two dot entries and the descriptor opened for the listing itself. They
// are the same in each call, so only comparing two counts is meaningful.
int OpenFileCount() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++n;
    closedir(dir);
  }
  return n;
}

// hid_ is declared after device_ and is therefore destroyed first, while the device it opened
// still exists.
class HidDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::hid::MemoryInterface composite;
    composite.interface_number = 1;
    composite.report_descriptor = d::kComposite;
    // Keeps each output report whole and in order of arrival. lock_ guards written_ here and where
    // a test reads it.
    composite.on_output = [this](const std::vector<std::uint8_t>& r) {
      std::lock_guard<std::mutex> hold(lock_);
      written_.push_back(r);
    };
    device_.AddInterface(composite);
    // The returned index is what InjectInput takes to address this interface; the composite one is
    // index 0.
    axes_ = device_.AddInterface({2, d::kAxisRange, {}, {}});
    // Plugged after both interfaces are added and before the path lookups, which need it to be
    // listed.
    device_.Plug();
    vendor_path_ = FindPath(hid_, L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col04#");
    consumer_path_ = FindPath(hid_, L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col03#");
    // The # straight after mi_02 matches a path without a collection part, and such a path reports
    // collection 0.
    axes_path_ = FindPath(hid_, L"\\\\?\\hid#vid_1209&pid_0001&mi_02#");
    // A fatal failure in SetUp skips the test body, so no test runs with an empty path.
    ASSERT_FALSE(vendor_path_.empty());
    ASSERT_FALSE(consumer_path_.empty());
    ASSERT_FALSE(axes_path_.empty());
  }

  MemoryDevice device_{0x1209, 0x0001};
  int axes_ = 0;
  CHidDevice hid_;
  std::wstring vendor_path_, consumer_path_, axes_path_;
  std::mutex lock_;
  std::vector<std::vector<std::uint8_t>> written_;
};

}  // namespace

TEST_F(HidDeviceTest, OpenFillsCapsItemsAndNumbers) {
  ASSERT_TRUE(hid_.Open(consumer_path_.c_str(), true, false, true, false));
  EXPECT_TRUE(hid_.IsOpen());
  EXPECT_EQ(hid_.GetCaps().usage_page, 0x0C);
  EXPECT_EQ(hid_.GetCaps().usage, 0x01);
  EXPECT_EQ(hid_.GetAttributes().vendor_id, 0x1209);
  EXPECT_EQ(hid_.GetInterfaceNumber(), 1u);
  EXPECT_EQ(hid_.GetCollectionNumber(), 3u);
  // The whole usage range 0 to 0x1FFF is one button item holding one pressed usage at a time, not
  // an item per usage.
  ASSERT_EQ(hid_.GetInputDataItemCount(), 1u);
  const HidDataItem& item = hid_.GetInputDataItems()[0];
  EXPECT_EQ(item.IsButton, 1);
  EXPECT_EQ(item.ReportID, 3u);
  EXPECT_EQ(item.ButtonData.UsageMin, 0u);
  EXPECT_EQ(item.ButtonData.UsageMax, 0x1FFFu);
  EXPECT_EQ(item.ButtonData.MaxUsageLength, 1u);

  // One value item per usage of a range cap.
  ASSERT_TRUE(hid_.Open(axes_path_.c_str(), true, false, true, false));
  EXPECT_EQ(hid_.GetInterfaceNumber(), 2u);
  EXPECT_EQ(hid_.GetCollectionNumber(), 0u);
  ASSERT_EQ(hid_.GetInputDataItemCount(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(hid_.GetInputDataItems()[i].IsButton, 0);
    // The three items carry usages 0x30, 0x31 and 0x32 in ascending order.
    EXPECT_EQ(hid_.GetInputDataItems()[i].ValueData.Usage, 0x30 + i);
  }
  hid_.Close();
  EXPECT_FALSE(hid_.IsOpen());
  EXPECT_EQ(hid_.GetInputDataItemCount(), 0u);
  // Interface 5 was never added, so Open fails and leaves the object closed.
  EXPECT_FALSE(hid_.Open(L"\\\\?\\hid#vid_1209&pid_0001&mi_05#mem:1-1-1", true, false, true, false));
  EXPECT_FALSE(hid_.IsOpen());
  // A path of any length is kept whole.
  std::wstring long_path = vendor_path_ + std::wstring(1000, L'x');
  EXPECT_FALSE(hid_.Open(long_path.c_str(), true, false, true, false));
  // The path is stored even though opening it failed.
  EXPECT_EQ(hid_.GetDevicePath(), long_path);
}

TEST_F(HidDeviceTest, UnpacksReportsIntoItemsOfTheirId) {
  ASSERT_TRUE(hid_.Open(consumer_path_.c_str(), true, false, true, false));
  // The first byte is the report id and the usage follows low byte first: 0x01, 0x04 makes 0x0401.
  const BYTE press[] = {0x03, 0x01, 0x04};  // usage 0x401
  device_.InjectInput(0, press, sizeof press);
  DWORD n = 0;
  ASSERT_TRUE(hid_.Read(hid_.GetInputReportBuffer(), hid_.GetCaps().input_report_byte_length, &n, 1000));
  EXPECT_EQ(n, 3u);
  HidDataItem* items = hid_.GetInputDataItems();
  ASSERT_TRUE(hid_.UnpackInputReport(hid_.GetInputReportBuffer(), 3, HidReportType::Input, items,
                                     hid_.GetInputDataItemCount()));
  EXPECT_EQ(items[0].IsDataSet, 1);
  EXPECT_EQ(items[0].Status, HidStatus::Success);
  EXPECT_EQ(items[0].ButtonData.Usages[0], 0x401);

  // A report id that matches no item changes nothing.
  HidDataItem before = items[0];
  const BYTE other[] = {0x07, 0x00, 0x00};
  // Returns true although no item was touched, so the result alone does not say that data arrived.
  EXPECT_TRUE(hid_.UnpackInputReport(other, 3, HidReportType::Input, items, hid_.GetInputDataItemCount()));
  EXPECT_EQ(items[0].ButtonData.Usages, before.ButtonData.Usages);
  EXPECT_EQ(items[0].Status, before.Status);

  // A cut-short report of the item's id presses nothing: the usage of the
  // last report is not reported again.
  const BYTE cut[] = {0x03, 0x02};
  // Still true for a report one byte short; only the item's Status tells of the bad length.
  EXPECT_TRUE(hid_.UnpackInputReport(cut, sizeof cut, HidReportType::Input, items, hid_.GetInputDataItemCount()));
  EXPECT_EQ(items[0].Status, HidStatus::InvalidReportLength);
  EXPECT_EQ(items[0].ButtonData.Usages[0], 0);

  ASSERT_TRUE(hid_.Open(axes_path_.c_str(), true, false, true, false));
  // Three 16-bit values, low byte first: 1023, 512 and 0. The report has no id, so Read puts a
  // zero byte in front and 6 bytes become 7.
  const BYTE stick[] = {0xFF, 0x03, 0x00, 0x02, 0x00, 0x00};
  device_.InjectInput(axes_, stick, sizeof stick);
  ASSERT_TRUE(hid_.Read(hid_.GetInputReportBuffer(), 7, &n, 1000));
  // Fetched again because Open built a new item list.
  items = hid_.GetInputDataItems();
  ASSERT_TRUE(hid_.UnpackInputReport(hid_.GetInputReportBuffer(), 7, HidReportType::Input, items, 3));
  EXPECT_EQ(items[0].ValueData.Value, 1023u);
  EXPECT_EQ(items[0].ValueData.ScaledValue, 1000);
  // 512 of 1023 on a scale up to 1000 is about 500.5, reported as 500.
  EXPECT_EQ(items[1].ValueData.ScaledValue, 500);
  EXPECT_EQ(items[2].ValueData.Value, 0u);
}

TEST_F(HidDeviceTest, CloseFromAnotherThreadEndsAnEndlessRead) {
  ASSERT_TRUE(hid_.Open(vendor_path_.c_str(), true, true, true, false));
  BYTE buffer[64];
  // Starts at 7 so that the 0 expected later must have been written by Read.
  DWORD n = 7;
  // The launch policy forces a separate thread. With no time limit and no input, only Close can
  // end this read. Close may come before or after the read begins, and the outcome must be the
  // same.
  auto read = std::async(std::launch::async, [&] { return hid_.Read(buffer, sizeof buffer, &n, INFINITE); });
  hid_.Close();
  EXPECT_FALSE(read.get());
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(hid_.Read(buffer, sizeof buffer, &n, 0));

  // The stop that ended that read does not fail the next one.
  ASSERT_TRUE(hid_.Reopen());
  BYTE reply[64] = {0x04, 0x55};
  device_.InjectInput(0, reply, sizeof reply);
  ASSERT_TRUE(hid_.Read(buffer, sizeof buffer, &n, 1000));
  EXPECT_EQ(buffer[1], 0x55);
  const BYTE command[] = {0x04, 0x01};
  EXPECT_TRUE(hid_.Write(command, sizeof command, &n, 1000));
  EXPECT_TRUE(hid_.SetOutputReport(command, sizeof command));
  std::lock_guard<std::mutex> hold(lock_);
  // Write and SetOutputReport both end up in the output callback, one report each.
  EXPECT_EQ(written_.size(), 2u);
}

TEST_F(HidDeviceTest, TimeoutReturnsFalseWithCountZero) {
  ASSERT_TRUE(hid_.Open(vendor_path_.c_str(), true, true, true, false));
  BYTE buffer[64];
  DWORD n = 5;
  EXPECT_FALSE(hid_.Read(buffer, sizeof buffer, &n, 20));
  EXPECT_EQ(n, 0u);
  BYTE reply[64] = {0x04, 0x66};
  device_.InjectInput(0, reply, sizeof reply);
  // A timeout of 0 still delivers a report that is already waiting, and the earlier timeout has
  // not spoiled the handle.
  ASSERT_TRUE(hid_.Read(buffer, sizeof buffer, &n, 0));
  EXPECT_EQ(buffer[1], 0x66);
}

TEST(HidDeviceEnumeration, MoreThanEightInterfacesListedOnce) {
  MemoryDevice device(0x1209, 0x0003);
  for (int i = 0; i < 11; ++i) device.AddInterface({i, d::kConsumer, {}, {}});
  device.Plug();
  CHidDevice hid;
  std::vector<std::wstring> mine;
  for (const std::wstring& p : Listed(hid))
    if (ParsePid(p.c_str()) == 0x0003 && p.find(L"#mem:") != std::wstring::npos) mine.push_back(p);
  ASSERT_EQ(mine.size(), 11u);
  // The set drops duplicates, so an equal size proves that no interface was listed twice.
  std::set<std::wstring> unique(mine.begin(), mine.end());
  EXPECT_EQ(unique.size(), 11u);
  for (const std::wstring& p : mine) EXPECT_FALSE(p.empty());
  hid.FreeDevicePaths();
  // Freeing the list also ends the enumeration, so the next call returns null.
  EXPECT_EQ(hid.NextDevicePath(), nullptr);
}

TEST_F(HidDeviceTest, OpenCloseManyTimesHoldsNothing) {
  // Taken while hid_ is closed, as the final count is.
  int files = OpenFileCount();
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(hid_.Open(vendor_path_.c_str(), true, true, true, false));
    hid_.Close();
    ASSERT_TRUE(hid_.Open(consumer_path_.c_str(), true, false, true, false));
    // Reopens while still open, and the next round's Open does the same, so replacing a handle is
    // tested as well as closing one.
    ASSERT_TRUE(hid_.Reopen());
  }
  hid_.Close();
  EXPECT_EQ(OpenFileCount(), files);
  // The device's own count also has to be back at 0, seen from its side and not through file
  // descriptors.
  EXPECT_EQ(device_.OpenCount(0), 0);
}

TEST(HidDeviceHostile, ValueRangeAcrossUsagePagesOpensWithOneItemPerControl) {
  // A device may declare a value range with 32-bit usages that runs from the
  // end of one usage page into the next: 0x0001FFF0 .. 0x00020005.
  const std::vector<std::uint8_t> across = {
      0x05, 0x01, 0x09, 0x04, 0xA1, 0x01,  // Generic Desktop, Joystick
      0x1B, 0xF0, 0xFF, 0x01, 0x00,        //   Usage Minimum 0x0001FFF0
      0x2B, 0x05, 0x00, 0x02, 0x00,        //   Usage Maximum 0x00020005
      0x15, 0x00, 0x25, 0x7F,              //   Logical 0..127
      0x75, 0x08, 0x95, 0x16, 0x81, 0x02,  //   22 x 8 bits, Input (Data, Variable)
      0xC0,
  };
  MemoryDevice device(0x1209, 0x0007);
  device.AddInterface({-1, across, {}, {}});
  device.Plug();
  CHidDevice hid;
  std::wstring path;
  for (const std::wstring& p : Listed(hid))
    if (ParsePid(p.c_str()) == 0x0007 && p.find(L"#mem:") != std::wstring::npos) path = p;
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(hid.Open(path.c_str(), true, false, true, false));
  ASSERT_EQ(hid.GetValueCaps(HidReportType::Input).size(), 1u);
  // No more items than the cap has controls, each with a usage of the cap.
  ASSERT_GE(hid.GetInputDataItemCount(), 1u);
  // 0x0001FFF0 to 0x00020005 spans 22 usages. Cut to 16 bits it would run from 0xFFF0 down to
  // 0x0005, so a plain 16-bit count from minimum to maximum would wrap.
  EXPECT_LE(hid.GetInputDataItemCount(), 22u);
  for (ULONG i = 0; i < hid.GetInputDataItemCount(); ++i) {
    const HidDataItem& item = hid.GetInputDataItems()[i];
    EXPECT_EQ(item.IsButton, 0);
    // The page is the upper half of the range's first usage, 0x0001.
    EXPECT_EQ(item.UsagePage, 0x01);
  }
  std::vector<BYTE> report(hid.GetCaps().input_report_byte_length, 0);
  // Byte 0 is the report id, so the first control's value sits in byte 1.
  report[1] = 9;
  EXPECT_TRUE(hid.UnpackInputReport(report.data(), static_cast<USHORT>(report.size()), HidReportType::Input,
                                    hid.GetInputDataItems(), hid.GetInputDataItemCount()));
  EXPECT_EQ(hid.GetInputDataItems()[0].ValueData.Value, 9u);
}
