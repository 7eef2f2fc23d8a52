/*
 * Drives the HID layer through in-process devices that other code cannot tell from its own: they
 * are plugged in, listed, opened by path, fed input reports and unplugged. The fixture builds one
 * device with two interfaces and keeps its five paths in listing order, so the tests pick a
 * collection by position. Input flows from InjectInput to Read, while Write and SetOutputReport
 * end in two callbacks that record what the device received. Interfaces are added before Plug, and
 * paths are listed after it. A last test asks a socket backend for a device when nothing is
 * listening.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "platform/hid/hid.h"
#include "platform/hid/memory_backend.h"
#include "platform/sync/clock.h"
#include "platform/sync/sync.h"
#include "platform/text.h"
#include "tests/platform_hid/descriptors.h"
#include "tests/support/temp_dir.h"

using namespace platform::hid;
namespace d = test_descriptors;

namespace {

// Enumeration covers the backends in use, so the "#mem:" filter keeps other devices on the machine
// out of the counts. Listing order is kept, because the tests index the result.
std::vector<std::wstring> MemPaths() {
  std::vector<std::wstring> all, mine;
  EnumeratePaths(&all);
  for (const std::wstring& p : all)
    if (p.find(L"#mem:") != std::wstring::npos) mine.push_back(p);
  return mine;
}

// Cuts at the last '#', dropping the backend and node, which differ from one plug-in to the next.
// What remains identifies device, interface and collection, and can be compared with fixed text.
std::wstring Head(const std::wstring& path) { return path.substr(0, path.rfind(L'#')); }

// A keyboard-like device: interface 0 a boot keyboard, interface 1 the
// four-collection composite whose vendor collection echoes every command.
class MemDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    device_ = std::make_unique<MemoryDevice>(0x1209, 0x0001, 0x0102);
    device_->AddInterface({0, d::kBootKeyboard, {}, {}});
    // The returned index is what InjectInput needs to address this interface. The first callback
    // receives what Write sends, the second what SetOutputReport sends. Both only record, so a
    // test that wants a reply injects it itself.
    composite_ = device_->AddInterface({1, d::kComposite,
                                        [this](const std::vector<std::uint8_t>& r) {
                                          std::lock_guard<std::mutex> hold(lock_);
                                          written_.push_back(r);
                                        },
                                        [this](const std::vector<std::uint8_t>& r) {
                                          std::lock_guard<std::mutex> hold(lock_);
                                          set_.push_back(r);
                                        }});
    device_->Plug();
    paths_ = MemPaths();
    // One path for the keyboard plus four for the composite. A fatal failure here keeps the test
    // body from running, so indexing paths_ up to 4 is within bounds.
    ASSERT_EQ(paths_.size(), 5u);
  }

  // Index 0 is the keyboard; 1 to 4 are the composite's col01 to col04, so 3 is consumer control
  // and 4 the vendor collection. The open is shared, which lets a test hold several handles at
  // once.
  DevicePtr OpenCollection(int index, bool read = true, bool write = true) {
    return Open(paths_[index], read, write, false);
  }

  std::unique_ptr<MemoryDevice> device_;
  int composite_ = 0;
  std::vector<std::wstring> paths_;
  // Guards written_ and set_, which the callbacks fill and the test bodies read.
  std::mutex lock_;
  std::vector<std::vector<std::uint8_t>> written_, set_;
};

}  // namespace

TEST_F(MemDeviceTest, OnePathPerTopLevelCollection) {
  // The keyboard interface has a single top-level collection, so its path carries no "&col" part;
  // the composite's are numbered from 1.
  const wchar_t* expected[] = {
      L"\\\\?\\hid#vid_1209&pid_0001&mi_00",       L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col01",
      L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col02", L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col03",
      L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col04",
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Head(paths_[i]), expected[i]);

  DevicePtr vendor = OpenCollection(4);
  ASSERT_TRUE(vendor);
  EXPECT_EQ(GetCaps(*vendor).usage_page, 0xFF1C);
  EXPECT_EQ(GetCaps(*vendor).usage, 0x92);
  EXPECT_EQ(GetAttributes(*vendor).vendor_id, 0x1209);
  EXPECT_EQ(GetAttributes(*vendor).product_id, 0x0001);
  EXPECT_EQ(GetAttributes(*vendor).version_number, 0x0102);
  EXPECT_TRUE(IsPresent(paths_[4]));
}

TEST_F(MemDeviceTest, ReadsDeliverOnlyTheCollectionsReports) {
  DevicePtr consumer = OpenCollection(3, true, false);
  DevicePtr vendor = OpenCollection(4, true, false);
  ASSERT_TRUE(consumer && vendor);
  std::uint8_t command[64] = {0x04, 0xAA, 0xBB};
  const std::uint8_t press[] = {0x03, 0x01, 0x04};
  // The command goes in first on purpose: the consumer handle must pass over it and deliver the
  // later report with id 3.
  device_->InjectInput(composite_, command, sizeof command);
  device_->InjectInput(composite_, press, sizeof press);

  std::uint8_t buffer[64] = {};
  std::size_t n = 0;
  // A time-out of 0 takes only what has already arrived, so the second read below fails at once
  // instead of waiting.
  ASSERT_TRUE(Read(*consumer, buffer, sizeof buffer, &n, 0, nullptr));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(buffer[0], 0x03);
  EXPECT_EQ(buffer[2], 0x04);
  EXPECT_FALSE(Read(*consumer, buffer, sizeof buffer, &n, 0, nullptr));  // the command was not its own
  EXPECT_EQ(n, 0u);

  ASSERT_TRUE(Read(*vendor, buffer, sizeof buffer, &n, 0, nullptr));
  EXPECT_EQ(n, 64u);
  EXPECT_EQ(buffer[0], 0x04);
  EXPECT_EQ(buffer[1], 0xAA);
  // One byte less than the 64-byte report, which is the id plus 63 data bytes.
  std::uint8_t small[63];
  device_->InjectInput(composite_, command, sizeof command);
  EXPECT_FALSE(Read(*vendor, small, sizeof small, &n, 0, nullptr));  // shorter than the report

  // Unnumbered reports read with a 0 report id in front.
  DevicePtr keyboard = OpenCollection(0, true, false);
  // Eight bytes go in and nine come out, each shifted by one: the modifier byte 0x02 lands at
  // report[1] and the first key 0x04 at report[3].
  const std::uint8_t keys[] = {0x02, 0x00, 0x04, 0, 0, 0, 0, 0};
  device_->InjectInput(0, keys, sizeof keys);
  std::uint8_t report[9];
  ASSERT_TRUE(Read(*keyboard, report, sizeof report, &n, 100, nullptr));
  EXPECT_EQ(n, 9u);
  EXPECT_EQ(report[0], 0x00);
  EXPECT_EQ(report[1], 0x02);
  EXPECT_EQ(report[3], 0x04);
}

TEST_F(MemDeviceTest, WritesArePaddedAndChecked) {
  DevicePtr vendor = OpenCollection(4);
  ASSERT_TRUE(vendor);
  const std::uint8_t command[] = {0x04, 0x10, 0x00, 0x03};
  std::size_t n = 0;
  ASSERT_TRUE(Write(*vendor, command, sizeof command, &n, 1000, nullptr));
  // The count is the caller's 4 bytes, although the device receives 64 with zeros filled in.
  EXPECT_EQ(n, sizeof command);
  ASSERT_TRUE(SetOutputReport(*vendor, command, sizeof command));
  {
    // The inner scope releases lock_ before the next writes, since the recording callbacks take
    // the same mutex and it is not recursive.
    std::lock_guard<std::mutex> hold(lock_);
    ASSERT_EQ(written_.size(), 1u);
    EXPECT_EQ(written_[0].size(), 64u);
    EXPECT_EQ(written_[0][3], 0x03);
    EXPECT_EQ(written_[0][63], 0x00);
    ASSERT_EQ(set_.size(), 1u);
  }
  // Id 3 belongs to the consumer collection of the same interface, so the vendor handle must
  // refuse it.
  const std::uint8_t wrong_id[] = {0x03, 0x00};
  EXPECT_FALSE(Write(*vendor, wrong_id, sizeof wrong_id, &n, 1000, nullptr));
  std::uint8_t too_long[65] = {0x04};
  EXPECT_FALSE(Write(*vendor, too_long, sizeof too_long, &n, 1000, nullptr));
  DevicePtr read_only = OpenCollection(4, true, false);
  EXPECT_FALSE(Write(*read_only, command, sizeof command, &n, 1000, nullptr));
  EXPECT_FALSE(SetOutputReport(*read_only, command, sizeof command));
  std::lock_guard<std::mutex> hold(lock_);
  // Still one entry: SetOutputReport went to set_, and none of the refused writes reached the
  // device.
  EXPECT_EQ(written_.size(), 1u);
}

TEST_F(MemDeviceTest, ExclusiveOpenRefusesOtherWriters) {
  struct Case {
    bool first_write, first_exclusive, second_read, second_write, second_exclusive;
    const char* why;  // LastOpenError of the second; empty: it opens
  };
  const Case cases[] = {
      {true, true, true, true, false,
       "refused: it is open exclusively in this program"},  // exclusive holder, second writer
      {true, true, true, false, false, ""},                 // exclusive holder, second reader
      {true, false, true, true, true,
       "refused: it is open for writing in this program"},  // writer holds, second wants exclusive
      {false, false, true, true, true, ""},                 // reader holds, second exclusive writer
      {true, false, true, true, false, ""},                 // shared writers
  };
  // Both handles close at the end of each round, so no case inherits a holder from the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DevicePtr first = Open(paths_[4], true, c.first_write, c.first_exclusive);
    ASSERT_TRUE(first);
    DevicePtr second = Open(paths_[4], c.second_read, c.second_write, c.second_exclusive);
    // A non-empty reason means the second open must fail; an empty one means it must succeed and
    // leave LastOpenError empty.
    EXPECT_EQ(second == nullptr, *c.why != 0);
    EXPECT_EQ(LastOpenError(), c.why);
  }
  DevicePtr again = Open(paths_[4], true, true, true);  // every earlier holder has closed
  EXPECT_TRUE(again);
}

TEST_F(MemDeviceTest, PathsAreCheckedAgainstTheDeviceAndAFailureSaysWhy) {
  PathParts parts;
  ASSERT_TRUE(ParseDevicePath(paths_[4], &parts));
  EXPECT_EQ(parts.interface_number, 1);
  EXPECT_EQ(parts.collection, 4);
  EXPECT_EQ(parts.backend, "mem");
  EXPECT_EQ(MakeDevicePath(parts), paths_[4]);

  PathParts wrong = parts;
  wrong.product_id = 0x0002;
  PathParts no_collection = parts;
  no_collection.collection = 0;
  PathParts past_end = parts;
  past_end.collection = 5;
  const std::string node = "mem:" + parts.node;
  // The first three name a live node but the wrong product or collection: 0 gives a path without
  // "&col", and 5 is one past the last. The others are malformed, name an unknown backend, or hold
  // a node of 5000 digits, which must count as absent.
  const struct {
    std::wstring path;
    std::string why;
  } bad[] = {
      {MakeDevicePath(wrong), "another device: " + node + " is now " + platform::ToUtf8(MakeDevicePath(no_collection))},
      {MakeDevicePath(no_collection), "another device: " + node + " now has 4 top-level collections"},
      {MakeDevicePath(past_end), "another device: " + node + " now has 4 top-level collections"},
      {L"", "gone: not a device path"},
      {L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col04", "gone: not a device path"},
      {L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col04#nosuch:1-1-1", "gone: no backend \"nosuch\" is in use"},
      {paths_[4] + L"#", "gone: not a device path"},
      {L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col04#mem:" + std::wstring(5000, L'9'),
       "gone: mem:" + std::string(5000, '9') + " is no longer there"},
  };
  for (const auto& b : bad) {
    // Shortened because the last reason is over 5000 characters long.
    SCOPED_TRACE(b.why.substr(0, 80));
    EXPECT_FALSE(Open(b.path, true, true, false));
    EXPECT_EQ(LastOpenError(), b.why);
    EXPECT_FALSE(IsPresent(b.path));
  }
  EXPECT_TRUE(OpenCollection(4));
  EXPECT_EQ(LastOpenError(), "") << "a success leaves no reason behind";
  device_->Unplug();
  EXPECT_FALSE(OpenCollection(4));
  EXPECT_EQ(LastOpenError(), "gone: " + node + " is no longer there");
  // The backend itself says why, for an open that comes just after the unplug.
  EXPECT_FALSE(MemoryBackendInstance()->Open(parts.node, true, true));
  EXPECT_EQ(LastOpenError(), "gone: in-process device " + parts.node + " is unplugged");
}

TEST_F(MemDeviceTest, TimeoutStopAndUnplugEndReads) {
  DevicePtr vendor = OpenCollection(4);
  ASSERT_TRUE(vendor);
  std::uint8_t buffer[64];
  // A value no read here would produce, so the 0 expected later shows that a failed Read sets the
  // count.
  std::size_t n = 99;

  {  // the time-out counts on the process clock; nothing stays pending after it
    // The read runs on another thread while this one steps the clock, so a 1000 ms time-out passes
    // without a real second of waiting. The result is fetched before started is read, which makes
    // that access ordered.
    platform::FakeClock clock;
    platform::SetClock(&clock);
    std::int64_t started = 0;
    auto read = std::async(std::launch::async, [&] {
      started = clock.NowMicros();
      return Read(*vendor, buffer, sizeof buffer, &n, 1000, nullptr);
    });
    while (read.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) clock.Advance(20);
    EXPECT_FALSE(read.get());
    EXPECT_EQ(n, 0u);
    EXPECT_GE(clock.NowMicros() - started, 1000 * 1000);
    // The fake clock is local to this block and must be uninstalled before it is destroyed.
    platform::SetClock(nullptr);
  }
  std::uint8_t reply[64] = {0x04, 0x01};
  device_->InjectInput(composite_, reply, sizeof reply);
  // Had the timed-out read stayed pending, it could have taken this reply and left nothing for a
  // read that does not wait.
  ASSERT_TRUE(Read(*vendor, buffer, sizeof buffer, &n, 0, nullptr));
  EXPECT_EQ(buffer[1], 0x01);

  // Manual reset, so the event stays set: the read ends even if it starts after SetEvent, and the
  // following Write is stopped too. ResetEvent is then needed before a write can go through.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto stopped = std::async(std::launch::async, [&] { return Read(*vendor, buffer, sizeof buffer, &n, -1, stop); });
  SetEvent(stop);
  EXPECT_FALSE(stopped.get());
  std::uint8_t command[64] = {0x04};
  EXPECT_FALSE(Write(*vendor, command, sizeof command, &n, -1, stop));
  ResetEvent(stop);
  EXPECT_TRUE(Write(*vendor, command, sizeof command, &n, -1, stop));

  // With no time-out and stop not set, only the unplug can end this read, whether it comes before
  // or during the wait.
  auto blocked = std::async(std::launch::async, [&] { return Read(*vendor, buffer, sizeof buffer, &n, -1, stop); });
  device_->Unplug();
  EXPECT_FALSE(blocked.get());
  EXPECT_FALSE(Write(*vendor, command, sizeof command, &n, -1, stop));
  EXPECT_FALSE(IsPresent(paths_[4]));
  EXPECT_FALSE(Open(paths_[4], true, false, false));
  EXPECT_TRUE(MemPaths().empty());
  CloseHandle(stop);

  // Plugged again, the device comes back under new paths.
  device_->Plug();
  std::vector<std::wstring> back = MemPaths();
  ASSERT_EQ(back.size(), 5u);
  // Only the node part changes, so the old path stays dead even though the same device is back.
  EXPECT_NE(back[4], paths_[4]);
  EXPECT_EQ(Head(back[4]), Head(paths_[4]));
  EXPECT_FALSE(IsPresent(paths_[4]));
  EXPECT_TRUE(Open(back[4], true, true, false));
}

// Twelve interfaces go past 9, where the two-digit hexadecimal number shows: interface 10 is
// "&mi_0a#". The '#' follows directly because each interface has a single collection.
TEST(MemDevice, ManyInterfacesAllListed) {
  MemoryDevice device(0x1209, 0x0002);
  for (int i = 0; i < 12; ++i) device.AddInterface({i, d::kConsumer, {}, {}});
  device.Plug();
  std::vector<std::wstring> paths = MemPaths();
  ASSERT_EQ(paths.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    wchar_t mi[16];
    swprintf(mi, 16, L"&mi_%02x#", i);
    EXPECT_NE(paths[i].find(mi), std::wstring::npos) << i;
  }
  device.Unplug();
  EXPECT_TRUE(MemPaths().empty());
}

// Creating the backend succeeds with no socket file in the fresh directory; the failure appears
// only on Open, whose reason carries the socket path and the system's error text.
TEST(SocketBackend, AnOpenWithoutTheSimulatorSaysWhy) {
  TempDir dir;
  const std::string socket = dir.file("devsim.sock");
  std::shared_ptr<Backend> backend = CreateSocketBackend(socket);
  ASSERT_TRUE(backend);
  EXPECT_FALSE(backend->Open("d1g0i1", true, true));
  EXPECT_EQ(LastOpenError(), "gone: no simulator at " + socket + ": No such file or directory");
}
