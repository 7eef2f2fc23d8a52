// The command channel against simulated devices plugged into the HID layer.
#include "core/DeviceCommandChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "platform/debug.h"
#include "platform/hid/hid.h"
#include "platform/sync/clock.h"
#include "platform/text.h"
#include "sim/SimBus.h"
#include "tests/support/sim_paths.h"

namespace {

using namespace zelproto;

// The path of the device's command collection, as the shell would find it.
std::wstring CommandPath(const sim::SimDevice& device) {
  // The kind alone picks the collection: index 0 for the headset, index 4 for every other kind,
  // receivers included. Attach treats an empty path as a failure.
  return simtest::CollectionPath(device, device.kind() == sim::Kind::Headset ? 0 : 4);
}

// The header fields of one command report. Equality lets a test compare a whole transfer with a
// literal list, so a wrong chunk size, address or order fails in one check.
struct Sent {
  std::uint8_t command, length;
  std::uint16_t address;
  bool operator==(const Sent& o) const { return command == o.command && length == o.length && address == o.address; }
};

// The casts make the two byte-wide fields print as numbers; a stream would otherwise write them as
// characters.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
  return os << "{cmd " << int(s.command) << ", len " << int(s.length) << ", addr " << s.address << "}";
}

// Each test gets its own fixture, but a test that loops over cases keeps one channel and one debug
// text through all its passes. Such loops therefore unplug their devices by hand at the end of a
// pass and attach again at the start of the next.
class ChannelTest : public testing::Test {
 protected:
  // Plugs in a device and connects the channel to it, by the receiver or the wired call depending
  // on the kind. A failed ASSERT in here returns from Attach only, and the calling test goes on to
  // its next line.
  void Attach(sim::Kind kind) {
    device = sim::PlugDevice(kind);
    const std::wstring path = CommandPath(*device);
    ASSERT_FALSE(path.empty());
    const bool receiver = sim::IsReceiver(kind);
    ASSERT_TRUE(receiver ? channel.AttachReceiver(path.c_str()) : channel.AttachWired(path.c_str()));
    if (!receiver) channel.SetConnectionType(1);
    // Whatever attaching left in the log is dropped, so the lists built from it start with the
    // test's own first command.
    device->ClearLog();
  }

  // The sink goes first because it holds a pointer to this fixture. Looping tests also call this
  // themselves, so it has to bear being run twice, the second time with nothing plugged in.
  void TearDown() override {
    platform::SetDebugSink({});
    sim::RemoveAllDevices();
  }

  // Command requests the device took, in order.
  std::vector<Sent> Requests() const {
    // Keeps outgoing reports of full size with the command report id. Byte 3 is the command, byte
    // 4 the payload length and bytes 5 and 6 the address, low byte first: 0x50 0x05 reads as
    // 0x0550, or 1360. The size is tested before any byte is read, so a short report is skipped
    // and not indexed.
    std::vector<Sent> out;
    for (const sim::LogEntry& e : device->Log()) {
      if (e.type != sim::LogEntry::kOut || e.bytes.size() != kReportSize || e.bytes[0] != kReportId) continue;
      out.push_back({e.bytes[3], e.bytes[4], ReadLe16(&e.bytes[5])});
    }
    return out;
  }

  // Unlike Requests, this does not filter on size, so a command report of the wrong length still
  // appears and fails the test's count or comparison.
  std::vector<std::vector<std::uint8_t>> RawRequests() const {
    std::vector<std::vector<std::uint8_t>> out;
    for (const sim::LogEntry& e : device->Log())
      if (e.type == sim::LogEntry::kOut && !e.bytes.empty() && e.bytes[0] == kReportId) out.push_back(e.bytes);
    return out;
  }

  // The text piles up from here on and is not cleared between steps. A test that wants to know
  // what one step added takes a count before it and compares afterwards.
  void CaptureDebug() {
    platform::SetDebugSink([this](const std::wstring& text) {
      std::lock_guard<std::mutex> lock(debug_mutex);
      debug += text;
    });
  }
  // The search resumes one character after the last hit, so overlapping matches count too. It
  // takes the lock because a channel call on another thread may be adding text.
  int DebugCount(const std::wstring& what) {
    std::lock_guard<std::mutex> lock(debug_mutex);
    int n = 0;
    for (std::size_t at = debug.find(what); at != std::wstring::npos; at = debug.find(what, at + 1)) ++n;
    return n;
  }

  // The device plugged in last by Attach, or set by the test itself. Sharing ownership keeps the
  // object readable after the bus has dropped it.
  std::shared_ptr<sim::SimDevice> device;
  CDeviceCommandChannel channel;
  std::mutex debug_mutex;
  std::wstring debug;
};

TEST_F(ChannelTest, BareCommandCarriesOnlyItsCode) {
  Attach(sim::Kind::Keyboard);
  CaptureDebug();
  EXPECT_EQ(channel.BeginSession(), kResultOk);
  EXPECT_EQ(channel.EndSession(), kResultOk);
  const auto raw = RawRequests();
  ASSERT_EQ(raw.size(), 2u);
  // All bytes start as zero, so the comparison also proves that a bare command leaves its length,
  // address and payload bytes empty.
  std::vector<std::uint8_t> expected(kReportSize, 0);
  expected[0] = 0x04;
  expected[1] = 0x01;  // checksum 0x0001: only byte 3 is not zero
  expected[3] = 0x01;
  EXPECT_EQ(raw[0], expected);
  // The text covers the first 32 bytes of the report with the exact spacing, three blanks between
  // the first groups and two between the later ones. The end's dump cannot match, since its
  // command byte is 02.
  EXPECT_EQ(DebugCount(L"命令\n04 01 00 01   00 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  "
                       L"00 00 00 00  00 00 00 00  00 00 00 00\n"),
            1);
  // The reply repeats the request's first four bytes, which is the echo that marks it as the
  // answer to this command.
  EXPECT_EQ(DebugCount(L"返回\n04 01 00 01   00"), 1);
  EXPECT_FALSE(device->SessionOpen());
  EXPECT_TRUE(device->Problems().empty());
}

// A transfer is cut to the chunk size of the connection: 56 bytes on the cable, 24 through the
// receiver. 100 bytes become 56 + 44 or four times 24 plus 4, and the 34 bytes of device
// information become one chunk or 24 + 10. Shoot data goes out in chunks of 56 on both.
TEST_F(ChannelTest, ChunksByConnection) {
  struct Case {
    sim::Kind kind;
    std::vector<Sent> profile_write;  // 100 bytes
    std::vector<Sent> info_read;
    std::vector<Sent> shoot_write;  // 100 bytes: 56 always
  };
  const std::vector<Case> cases = {
      {sim::Kind::Mouse, {{0x06, 56, 0}, {0x06, 44, 56}}, {{0x03, 34, 0}}, {{0x17, 56, 0}, {0x17, 44, 56}}},
      {sim::Kind::MouseReceiver,
       {{0x06, 24, 0}, {0x06, 24, 24}, {0x06, 24, 48}, {0x06, 24, 72}, {0x06, 4, 96}},
       {{0x03, 24, 0}, {0x03, 10, 24}},
       {{0x17, 56, 0}, {0x17, 44, 56}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sim::KindName(c.kind));
    Attach(c.kind);
    std::uint8_t block[100];
    // The values run from 1 to 100 with no repeat and no zero, so a chunk that is skipped, doubled
    // or put at the wrong offset shows in the memory comparison below.
    for (int i = 0; i < 100; ++i) block[i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(channel.BeginSession(), kResultOk);
    EXPECT_EQ(channel.WriteProfileBlock(block, 100, 128), kResultOk);
    // A 100-byte recoil image: 15 events in pattern 0, none in the others.
    std::uint8_t shoot[100] = {0xAA, 0x55, 100, 0, 4, 0};
    // Offsets of the four patterns inside the image, stored low byte first from byte 16. An empty
    // pattern takes 4 bytes and an event 4 more, so pattern 0 ends at 24 + 4 + 15 * 4 = 88, and
    // the three empty ones follow at 88, 92 and 96 and end at 100.
    const std::uint16_t offsets[4] = {24, 88, 92, 96};
    for (int k = 0; k < 4; ++k) WriteLe16(shoot + 16 + 2 * k, offsets[k]);
    shoot[24] = 15;
    EXPECT_EQ(channel.WriteShootData(shoot, 100), kResultOk);
    EXPECT_EQ(channel.EndSession(), kResultOk);
    auto sent = Requests();
    // The 2 are the begin and the end of the session, which stand first and last in the list. This
    // must hold before the slices below are taken, or their iterators could run past the end.
    ASSERT_EQ(sent.size(), 2 + c.profile_write.size() + c.shoot_write.size());
    std::vector<Sent> writes(sent.begin() + 1, sent.begin() + 1 + c.profile_write.size());
    // Requests carry the block's base address plus the offset, on the cable 128 and then 184.
    // Taking off the base gives the offsets 0 and 56 of the table.
    for (Sent& s : writes) s.address -= 128;
    EXPECT_EQ(writes, c.profile_write);
    EXPECT_EQ(std::vector<Sent>(sent.begin() + 1 + c.profile_write.size(), sent.end() - 1), c.shoot_write);
    {
      // The lock covers just the look into the firmware's memory and is gone at the closing brace,
      // before the next exchange with the device.
      auto lock = device->Lock();
      EXPECT_EQ(0, std::memcmp(device->Firmware().ProfileMemory().data() + 128, block, 100));
    }

    std::uint8_t back[100] = {};
    device->ClearLog();
    EXPECT_EQ(channel.ReadProfileBlock(back, 100, 128), kResultOk);
    EXPECT_EQ(0, std::memcmp(back, block, 100));

    device->ClearLog();
    DeviceInfoBlock info;
    EXPECT_EQ(channel.ReadDeviceInfo(&info), kResultOk);
    EXPECT_EQ(Requests(), c.info_read);
    EXPECT_EQ(info.KeyCount(), 11);
    EXPECT_EQ(info.SensorId(), 0x3325);
    EXPECT_EQ(info.DpiStepCount(), 153);
    EXPECT_TRUE(device->Problems().empty()) << device->Problems().front();
    {
      auto lock = device->Lock();
      EXPECT_TRUE(device->Firmware().ShootImage().valid);
    }
    // Unplugs this case's device so the next kind starts on an empty bus.
    TearDown();
  }
}

TEST_F(ChannelTest, AddressesAndSizesOfTableTransfers) {
  Attach(sim::Kind::Keyboard);
  std::uint8_t page[512] = {};
  page[0] = 0xAB;
  // Page 2 of 512 bytes starts at 1024, or 0x0400, hence 00 04 in bytes 5 and 6 of the first
  // report. 378 bytes make six chunks of 56 and a last one of 42, which begins at 1024 + 336.
  EXPECT_EQ(channel.WritePagedBlock(page, 378, 2, 512), kResultOk);
  auto raw = RawRequests();
  ASSERT_EQ(raw.size(), 7u);
  EXPECT_EQ(raw[0][5], 0x00);
  EXPECT_EQ(raw[0][6], 0x04);
  EXPECT_EQ(ReadLe16(&raw[6][5]), 1024 + 336);
  EXPECT_EQ(raw[6][4], 42);

  // 512 is the largest size taken. A refused size changes nothing, so the value read next is still
  // 512.
  EXPECT_FALSE(channel.SetDataSize(513));
  EXPECT_EQ(channel.GetDataSize(), 512);
  EXPECT_TRUE(channel.SetDataSize(512));
  EXPECT_TRUE(channel.SetDataSize(126 * 3));

  device->ClearLog();
  std::uint8_t leds[126] = {};
  EXPECT_EQ(channel.ReadKeyLedTable(leds), kResultOk);
  // The table is 126 bytes whatever data size was set above (378): 56 + 56 + 14.
  EXPECT_EQ(Requests(), (std::vector<Sent>{{0x1B, 56, 0}, {0x1B, 56, 56}, {0x1B, 14, 112}}));
  EXPECT_EQ(leds[125], 125);

  std::uint8_t keys[512] = {};
  EXPECT_EQ(channel.ReadKeyTable(keys), kResultOk);
  EXPECT_EQ(keys[0], 0x20);
  EXPECT_EQ(keys[2], 0x29);

  device->ClearLog();
  // A bank the device does not take is refused before anything is sent. With the data size at 0
  // the last write succeeds without a report, so the log stays empty through all of these calls.
  EXPECT_EQ(channel.WriteKeyTable(keys, 1), kResultBadBank);
  EXPECT_EQ(channel.WriteAltKeyTable(keys, 1), kResultBadBank);
  EXPECT_TRUE(channel.SetDataSize(0));
  EXPECT_EQ(channel.WriteKeyTable(keys, 0), kResultOk);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(ChannelTest, StatusErrorsStopATransfer) {
  struct Case {
    std::uint8_t status;
    int result;
  };
  for (const Case& c : {Case{kStatusErrorFE, kResultStatusFE}, Case{kStatusErrorFF, kResultStatusFF}}) {
    SCOPED_TRACE(int(c.status));
    Attach(sim::Kind::Keyboard);
    sim::Fault fault;
    fault.type = sim::Fault::kStatus;
    fault.status = c.status;
    fault.command = kCmdWriteProfile;
    // Occurrences count from 0, so 1 means the second profile write. The 150 bytes need three
    // chunks (56 + 56 + 38); the error on the second ends the transfer and its code is returned to
    // the caller.
    fault.occurrence = 1;
    device->AddFault(fault);
    std::uint8_t block[150] = {};
    EXPECT_EQ(channel.WriteProfileBlock(block, 150, 0), c.result);
    EXPECT_EQ(Requests().size(), 2u);  // no third chunk
    EXPECT_FALSE(channel.IsBusy());
    TearDown();
  }
  // A status error on a bare command.
  Attach(sim::Kind::Mouse);
  sim::Fault fault;
  fault.type = sim::Fault::kStatus;
  fault.status = kStatusErrorFF;
  fault.command = kCmdBeginSession;
  device->AddFault(fault);
  EXPECT_EQ(channel.BeginSession(), kResultStatusFF);
}

TEST_F(ChannelTest, ReceiverAnswersInPlaceOfAnAbsentDevice) {
  Attach(sim::Kind::KeyboardReceiver);
  EXPECT_TRUE(channel.CheckLink());
  device->SetLinked(false);
  std::uint8_t buf[34];
  std::memset(buf, 0x11, sizeof buf);
  // Through the receiver 34 bytes would take two chunks, 24 and 10. The receiver's own answer to
  // the first ends the read, and the caller's buffer keeps its 0x11 fill.
  EXPECT_EQ(channel.ReadProfileBlock(buf, 34, 0), kResultReceiverAnswered);
  EXPECT_EQ(buf[0], 0x11);
  EXPECT_EQ(Requests().size(), 2u);  // the link check, then one chunk
  // The link check's own echo is 0xAA; its byte 8 tells the link is down.
  EXPECT_FALSE(channel.CheckLink());
  device->SetLinked(true);
  EXPECT_TRUE(channel.CheckLink());
  EXPECT_EQ(channel.ReadProfileBlock(buf, 34, 0), kResultOk);
  EXPECT_FALSE(channel.IsBusy());
}

// On the cable the link check reports a link without asking the device, so callers may use it on
// either connection at no cost in wired traffic.
TEST_F(ChannelTest, WiredLinkCheckSendsNothing) {
  Attach(sim::Kind::Mouse);
  EXPECT_TRUE(channel.CheckLink());
  EXPECT_EQ(device->RequestCount(), 0u);
}

TEST_F(ChannelTest, ReadStatusRefusesMoreThanOneReport) {
  Attach(sim::Kind::Mouse);
  std::uint8_t status[64];
  std::memset(status, 0x11, sizeof status);
  // One report carries at most 56 bytes of payload and this read is not split, so 57 is refused
  // before sending and the buffer stays as it was. The 6-byte read then fills bytes 0 to 5 and
  // leaves byte 6 alone.
  EXPECT_EQ(channel.ReadStatus(status, 57, 0), kResultNoReply);
  EXPECT_EQ(device->RequestCount(), 0u);
  EXPECT_EQ(status[0], 0x11);
  EXPECT_EQ(channel.ReadStatus(status, 6, 0), kResultOk);
  EXPECT_EQ(status[0], 85);
  EXPECT_EQ(status[4], 4);
  EXPECT_EQ(status[6], 0x11);
}

// An exchange reads for its reply twice. One stale report uses up the first read and the echo is
// found by the second; two stale reports use up both, and the command ends without a reply.
TEST_F(ChannelTest, RepliesThatDoNotEcho) {
  struct Case {
    const char* what;
    int non_echo;
    bool echo_after;
    int result;
  };
  const Case cases[] = {
      {"one stale report, then the echo", 1, true, kResultOk},
      {"two reports that never echo", 2, false, kResultNoReply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Attach(sim::Kind::Keyboard);
    sim::Fault fault;
    fault.type = sim::Fault::kNonEcho;
    fault.command = kCmdReadProfile;
    fault.non_echo = c.non_echo;
    fault.echo_after = c.echo_after;
    fault.times = 1;
    device->AddFault(fault);
    std::uint8_t buf[20];
    std::memset(buf, 0x11, sizeof buf);
    // Reading from address 1 instead of 0 means the comparison with the firmware's memory would
    // notice data taken from the wrong offset.
    EXPECT_EQ(channel.ReadProfileBlock(buf, 20, 1), c.result);
    // The stale report's bytes never count as data.
    for (std::uint8_t b : buf) EXPECT_NE(b, sim::kNonEchoFill);
    if (c.result == kResultOk) {
      auto lock = device->Lock();
      EXPECT_EQ(0, std::memcmp(buf, device->Firmware().ProfileMemory().data() + 1, 20));
    }
    EXPECT_FALSE(channel.IsBusy());
    TearDown();
  }
}

// Found by the fault matrix: a reply that came after its exchange had given
// up was read as the next command's answer (through the receiver, a late
// link check reply made the next read "answered by the receiver").
TEST_F(ChannelTest, ALateReplyIsNeverTakenForTheNextCommand) {
  for (sim::Kind kind : {sim::Kind::Keyboard, sim::Kind::MouseReceiver}) {
    SCOPED_TRACE(sim::KindName(kind));
    Attach(kind);
    sim::Fault late;
    late.type = sim::Fault::kNonEcho;
    // The faulted command must be one that really sends a request. The link check does so through
    // the receiver but not on the cable, so the keyboard uses the begin instead.
    late.command = kind == sim::Kind::Keyboard ? kCmdBeginSession : kCmdCheckLink;
    // Two stale reports exhaust both reads of the exchange, and the true echo comes after it has
    // given up. That leftover is what the next read must throw away before it looks for its own
    // reply.
    late.non_echo = 2;
    late.echo_after = true;
    late.times = 1;
    device->AddFault(late);
    if (kind == sim::Kind::Keyboard) {
      EXPECT_EQ(channel.BeginSession(), kResultNoReply);
    } else {
      EXPECT_FALSE(channel.CheckLink());
    }
    std::uint8_t buf[20] = {};
    EXPECT_EQ(channel.ReadProfileBlock(buf, 20, 1), kResultOk);
    auto lock = device->Lock();
    EXPECT_EQ(0, std::memcmp(buf, device->Firmware().ProfileMemory().data() + 1, 20));
    // Let go by hand, because the lock would otherwise be held to the end of the pass, across the
    // unplugging in TearDown.
    lock.unlock();
    TearDown();
  }
}

TEST_F(ChannelTest, WriteFailureAndClosedChannel) {
  Attach(sim::Kind::Mouse);
  CaptureDebug();
  sim::Fault fault;
  fault.type = sim::Fault::kWriteFail;
  fault.times = 1;
  device->AddFault(fault);
  EXPECT_EQ(channel.BeginSession(), kResultWriteFailed);
  // When the write fails there is no reply to wait for, so no reply dump appears. The fault is
  // armed for one use, and the begin that follows goes through on the same channel.
  EXPECT_EQ(DebugCount(L"返回"), 0);
  EXPECT_FALSE(channel.IsBusy());
  EXPECT_EQ(channel.BeginSession(), kResultOk);
  EXPECT_EQ(channel.EndSession(), kResultOk);

  channel.SetOpen(false);
  const std::size_t before = device->RequestCount();
  // A closed channel refuses commands before the dump as well as before the write, so neither the
  // dump count nor the request count may move.
  const int dumps = DebugCount(L"命令");
  std::uint8_t buf[8] = {};
  EXPECT_EQ(channel.BeginSession(), kResultNoReply);
  EXPECT_EQ(channel.ReadProfileBlock(buf, 8, 0), kResultNoReply);
  EXPECT_EQ(device->RequestCount(), before);
  EXPECT_EQ(DebugCount(L"命令"), dumps);
  EXPECT_FALSE(channel.IsBusy());
}

// An unanswered command waits its time-out twice (the reply is read twice):
// 1000 ms on the cable, 5000 ms through the receiver, 500 ms for a live
// light frame through the receiver. Measured on the fake clock: each wait's
// deadline as the channel asks for it, then the time moved to it.
TEST_F(ChannelTest, NoReplyWaitsTheTimeOutOfItsConnection) {
  // Each of the two reads waits the time-out; a command's first longer wait
  // is split where the silence is told (kSilenceNoticeMs), and the rest follows.
  struct Case {
    const char* what;
    sim::Kind kind;
    std::uint8_t command;
    std::vector<int> waits;
  } cases[] = {
      {"command on the cable", sim::Kind::Mouse, kCmdReadStatus, {1000, 1000}},
      {"command through the receiver", sim::Kind::MouseReceiver, kCmdReadStatus, {1000, 4000, 5000}},
      {"light frame on the cable", sim::Kind::Keyboard, kCmdLightFrame, {1000, 1000}},
      {"light frame through the receiver", sim::Kind::KeyboardReceiver, kCmdLightFrame, {500, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Attach(c.kind);
    sim::Fault fault;
    fault.type = sim::Fault::kNoReply;
    fault.command = c.command;
    device->AddFault(fault);
    // The channel's waits end only when this test moves the clock, so the command has to run on a
    // second thread. The clock is a local object and is taken out again before the pass ends.
    platform::FakeClock clock;
    platform::SetClock(&clock);
    std::uint8_t status[6];
    std::uint8_t frame[24] = {};
    auto result = std::async(std::launch::async, [&] {
      return c.command == kCmdReadStatus ? channel.ReadStatus(status, 6, 0) : channel.WriteLightFrame(frame, 24);
    });
    // The write, then the waits of two reads, each asks for its deadline when it begins.
    std::int64_t at = clock.NowMicros();
    // Deadline 0 belongs to the write, so the reply waits start at index 1. For a status read
    // through the receiver these are 1000, 4000 and 5000 ms: the first read's 5000 split in two,
    // then the second read whole. n ends at 4, the exact number of deadlines allowed below.
    std::size_t n = 1;
    for (int wait : c.waits) {
      // Waits until the channel has asked for this deadline before the clock moves. Advancing
      // earlier would shift the moment the wait begins and spoil the comparison of asked_at.
      ASSERT_TRUE(clock.WaitForDeadlines(n + 1, 10000));
      const platform::FakeClock::Deadline d = clock.Deadlines()[n];
      EXPECT_EQ(d.asked_at, at) << "wait " << n;
      EXPECT_EQ(d.deadline - d.asked_at, wait * 1000LL) << "wait " << n;
      clock.Advance(wait);
      at += wait * 1000LL;
      ++n;
    }
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), kResultNoReply);
    EXPECT_EQ(clock.Deadlines().size(), n);  // nothing more waited
    EXPECT_FALSE(channel.IsBusy());
    platform::SetClock(nullptr);
    channel.Detach();
    sim::RemoveAllDevices();
  }
}

TEST_F(ChannelTest, LightFrameIsDroppedWhileAnExchangeWaits) {
  Attach(sim::Kind::Keyboard);
  CaptureDebug();
  // With replies held back, the read stays in flight and the channel stays busy for as long as the
  // test needs.
  device->HoldReplies(true);
  std::uint8_t buf[4];
  auto waiting = std::async(std::launch::async, [&] { return channel.ReadProfileBlock(buf, 4, 0); });
  ASSERT_TRUE(device->WaitForRequests(1, 5000));
  ASSERT_TRUE(channel.IsBusy());
  std::uint8_t frame[100] = {};
  // A frame dropped in favour of a running exchange still counts as success for the caller. Its
  // 100 bytes are two chunks, 56 + 44, each given up separately, and the device has still seen
  // just the one read.
  EXPECT_EQ(channel.WriteLightFrame(frame, 100), kResultOk);
  EXPECT_EQ(DebugCount(L"放弃灯光数据"), 2);  // once per chunk
  EXPECT_EQ(device->RequestCount(), 1u);
  device->ReleaseReplies();
  EXPECT_EQ(waiting.get(), kResultOk);
  EXPECT_FALSE(channel.IsBusy());

  // Idle again: the frame goes out, without dumps.
  const int dumps = DebugCount(L"命令");
  EXPECT_EQ(channel.WriteLightFrame(frame, 100), kResultOk);
  // The earlier read plus the two chunks of this frame. The firmware counts them as a single
  // frame.
  EXPECT_EQ(device->RequestCount(), 3u);
  EXPECT_EQ(DebugCount(L"命令"), dumps);
  auto lock = device->Lock();
  EXPECT_EQ(device->Firmware().LightFrameCount(), 1);
}

TEST_F(ChannelTest, ClearingOpenStopsATransferAtTheNextChunk) {
  Attach(sim::Kind::Mouse);
  device->HoldReplies(true);
  std::uint8_t image[200] = {};
  auto transfer = std::async(std::launch::async, [&] { return channel.WriteMacroData(image, 200); });
  ASSERT_TRUE(device->WaitForRequests(1, 5000));
  // Must come before the replies are released, or the second chunk could already be on its way.
  // The 200 bytes would need four chunks; the first is finished and the loop then sees the closed
  // channel.
  channel.SetOpen(false);
  device->ReleaseReplies();
  EXPECT_EQ(transfer.get(), kResultNoReply);
  EXPECT_EQ(device->RequestCount(), 1u);
  EXPECT_FALSE(channel.IsBusy());
}

// The headset is attached by the wired call on collection 0, and session, profile and status
// commands all have to work there.
TEST_F(ChannelTest, HeadsetTakesCommandsOnItsOneCollection) {
  Attach(sim::Kind::Headset);
  std::uint8_t block[21] = {0, 3, 2, 1};
  EXPECT_EQ(channel.BeginSession(), kResultOk);
  EXPECT_EQ(channel.WriteProfileBlock(block, 21, 0), kResultOk);
  EXPECT_EQ(channel.EndSession(), kResultOk);
  std::uint8_t back[34] = {};
  EXPECT_EQ(channel.ReadProfileBlock(back, 34, 0), kResultOk);
  EXPECT_EQ(back[1], 3);
  std::uint8_t status[6];
  EXPECT_EQ(channel.ReadStatus(status, 6, 0), kResultOk);
  EXPECT_TRUE(device->Problems().empty());
}

// Commands a device took, in order, as text: one hex byte each.
std::string Commands(const sim::SimDevice& device) {
  std::string out;
  for (const sim::LogEntry& e : device.Log()) {
    if (e.type != sim::LogEntry::kOut || e.bytes.size() != kReportSize || e.bytes[0] != kReportId) continue;
    // Two hex digits, the blank and the terminating zero fill the four characters exactly. Each
    // command leaves a trailing blank, which is why the expected strings end in one.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x ", e.bytes[3]);
    out += hex;
  }
  return out;
}

// How many times a handle to the device was closed, which tells whether a switch or detach gave up
// the transport it left.
int Closes(const sim::SimDevice& device) {
  int n = 0;
  for (const sim::LogEntry& e : device.Log()) n += e.type == sim::LogEntry::kClose;
  return n;
}

// A status read (1a) after each move shows which device the channel now talks to. The logs are not
// cleared after attaching, so the exact command lists also prove that attaching and switching send
// no command of their own.
TEST_F(ChannelTest, AttachSwitchAndDetachMoveTheChannelBetweenItsTransports) {
  device = sim::PlugDevice(sim::Kind::MouseReceiver);
  auto cable = sim::PlugDevice(sim::Kind::Mouse);
  const std::wstring receiverPath = CommandPath(*device);
  const std::wstring cablePath = CommandPath(*cable);
  std::uint8_t status[6];

  ASSERT_TRUE(channel.AttachReceiver(receiverPath.c_str()));
  EXPECT_TRUE(channel.IsOpen());
  EXPECT_TRUE(channel.IsWireless());
  EXPECT_EQ(channel.GetChunkSize(), kChunkReceiver);
  EXPECT_EQ(channel.Attributes().product_id, device->ProductId());
  EXPECT_EQ(channel.ReadStatus(status, 6, 0), kResultOk);

  ASSERT_TRUE(channel.SwitchToWired(cablePath.c_str()));
  EXPECT_TRUE(channel.IsOpen());
  EXPECT_FALSE(channel.IsWireless());
  EXPECT_EQ(channel.GetChunkSize(), kChunkWired);
  EXPECT_EQ(channel.Attributes().product_id, cable->ProductId());
  EXPECT_EQ(channel.ReadStatus(status, 6, 0), kResultOk);

  ASSERT_TRUE(channel.SwitchToReceiver(receiverPath.c_str()));
  EXPECT_TRUE(channel.IsWireless());
  EXPECT_EQ(channel.ReadStatus(status, 6, 0), kResultOk);
  EXPECT_EQ(Commands(*device), "1a 1a ");
  EXPECT_EQ(Commands(*cable), "1a ");

  channel.Detach();
  EXPECT_FALSE(channel.IsOpen());
  EXPECT_EQ(channel.ReadStatus(status, 6, 0), kResultNoReply);
  EXPECT_EQ(Commands(*device), "1a 1a ");
  // Each transport's handle is closed: the receiver's reopened one too.
  EXPECT_EQ(Closes(*device), 2);
  EXPECT_EQ(Closes(*cable), 1);
}

TEST_F(ChannelTest, AnOpenThatFailsLeavesTheChannelClosed) {
  Attach(sim::Kind::Mouse);
  const std::wstring path = CommandPath(*device);
  struct Case {
    const char* what;
    bool (CDeviceCommandChannel::*call)(const wchar_t*);
    const wchar_t* path;
  };
  const Case cases[] = {
      {"attach to nothing", &CDeviceCommandChannel::AttachWired, L"\\\\?\\hid#vid_1209&pid_00ff#sim:gone"},
      {"switch to nothing", &CDeviceCommandChannel::SwitchToReceiver, L"\\\\?\\hid#vid_1209&pid_00ff#sim:gone"},
      {"attach without a path", &CDeviceCommandChannel::AttachReceiver, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a working channel, so the failing call has an open transport to lose.
    // The channel must not fall back to it, and the request count at the end shows that no begin
    // reached the device.
    ASSERT_TRUE(channel.AttachWired(path.c_str()));
    EXPECT_FALSE((channel.*c.call)(c.path));
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_EQ(channel.BeginSession(), kResultNoReply);
  }
  EXPECT_EQ(device->RequestCount(), 0u);
}

// A session is begun only right after the device answered an exchange of
// the same command; without one a probe (0x03) goes first. A begin whose
// reply is lost after that answer is ended; a probe that meets silence
// sends no begin and so no end.
TEST_F(ChannelTest, AConfigSessionEndsWhatTheDeviceMayHaveBegun) {
  struct Case {
    const char* what;
    sim::Kind kind;
    std::optional<sim::Fault::Type> fault;
    std::uint8_t faulted;  // the command the fault is armed on
    bool afterAnswer;      // the command read the status just before
    bool open;
    int result;
    const char* commands;
  };
  const sim::Kind mouse = sim::Kind::Mouse;
  // How to read the lists: 03 is the probe, 01 the begin, 02 the end, 1a the status read. A begin
  // whose reply is lost may have taken effect, so an end follows; one refused by status or not
  // written has not, so none does. A probe refused by status is still an answer and the begin goes
  // ahead, while an answer given by the receiver is not the device's and stops it.
  const Case cases[] = {
      {"answered", mouse, std::nullopt, kCmdBeginSession, false, true, kResultOk, "03 01 02 "},
      {"reply lost", mouse, sim::Fault::kNoReply, kCmdBeginSession, false, true, kResultNoReply, "03 01 02 "},
      {"refused by status", mouse, sim::Fault::kStatus, kCmdBeginSession, false, true, kResultStatusFF, "03 01 "},
      {"not taken", mouse, sim::Fault::kWriteFail, kCmdBeginSession, false, true, kResultWriteFailed, "03 "},
      {"channel closed", mouse, std::nullopt, kCmdBeginSession, false, false, kResultNoReply, ""},
      {"answered after an answer", mouse, std::nullopt, kCmdBeginSession, true, true, kResultOk, "1a 01 02 "},
      {"reply lost after an answer", mouse, sim::Fault::kNoReply, kCmdBeginSession, true, true, kResultNoReply,
       "1a 01 02 "},
      {"the probe's reply lost", mouse, sim::Fault::kNoReply, kCmdDeviceInfo, false, true, kResultNoReply, "03 "},
      {"the probe not taken", mouse, sim::Fault::kWriteFail, kCmdDeviceInfo, false, true, kResultWriteFailed, ""},
      {"the probe refused by status", mouse, sim::Fault::kStatus, kCmdDeviceInfo, false, true, kResultOk, "03 01 02 "},
      {"the probe after a lost reply", mouse, sim::Fault::kNoReply, kCmdReadStatus, true, true, kResultOk,
       "1a 03 01 02 "},
      {"the probe answered by the receiver", sim::Kind::MouseReceiver, sim::Fault::kLinkLost, kCmdDeviceInfo, false,
       true, kResultReceiverAnswered, "03 "},
  };
  // One fake clock serves all cases. It is moved in steps of 20 ms until the command is done, so
  // lost replies cost no real waiting.
  platform::FakeClock clock;
  platform::SetClock(&clock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Attach(c.kind);
    if (c.fault) {
      sim::Fault fault;
      fault.type = *c.fault;
      fault.command = c.faulted;
      fault.times = 1;
      device->AddFault(fault);
    }
    if (!c.open) channel.SetOpen(false);
    auto result = std::async(std::launch::async, [&] {
      // One command, as the command worker runs it.
      CDeviceCommandChannel::CommandBinding command(channel, channel.Attachment(), channel.TransportNumber());
      std::uint8_t status[6];
      if (c.afterAnswer) channel.ReadStatus(status, 6, 0);
      CConfigSession session(channel);
      // End is not called here. In the answered cases the 02 is sent as the objects go out of
      // scope, which happens before the future becomes ready, so the log is complete once the
      // result is fetched.
      return session.Result();
    });
    // Time-outs and the pause before the end run on the fake clock.
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) clock.Advance(20);
    EXPECT_EQ(result.get(), c.result);
    EXPECT_EQ(Commands(*device), c.commands);
    EXPECT_FALSE(device->SessionOpen());
    EXPECT_TRUE(device->Problems().empty()) << device->Problems().front();
    TearDown();
  }
  platform::SetClock(nullptr);
}

// A session asked of a device already silent sends no begin and no end: its
// probe meets the silence, and an end reaching the device once it answers
// again would find no session.
TEST_F(ChannelTest, ASessionAskedOfADeviceAlreadySilentBeginsNothing) {
  platform::FakeClock clock;
  platform::SetClock(&clock);
  Attach(sim::Kind::Mouse);
  device->SetStalled(true);
  auto result = std::async(std::launch::async, [&] {
    std::uint8_t status[6];
    channel.ReadStatus(status, 6, 0);
    CConfigSession session(channel);
    return session.Result();
  });
  // The read's two waits and the begin's first: then the device answers again.
  for (std::size_t n : {2u, 3u}) {
    ASSERT_TRUE(clock.WaitForDeadlines(n, 10000));
    clock.Advance(1000);
  }
  // The status read used three deadlines, one for its write and two for its reply. The probe adds
  // its own write and first wait, so five means the probe is already waiting when the device wakes
  // up.
  ASSERT_TRUE(clock.WaitForDeadlines(5, 10000));
  device->SetStalled(false);
  while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) clock.Advance(20);
  EXPECT_EQ(result.get(), kResultNoReply);
  EXPECT_EQ(Commands(*device), "");
  EXPECT_TRUE(device->Problems().empty()) << device->Problems().front();
  platform::SetClock(nullptr);
}

// An end the device refused leaves its session open: the next session ends
// it before it begins, so no begin lands inside it; an end owed by a device
// that went is never sent to the one attached next.
TEST_F(ChannelTest, ARefusedEndIsSentAgainBeforeTheNextBeginAndNeverToTheNextDevice) {
  // Runs one whole session on a thread of its own and waits for it, so sessions follow one another
  // strictly. The end's result is returned if the begin succeeded, otherwise the begin's.
  auto session = [&] {
    return std::async(std::launch::async,
                      [&] {
                        CDeviceCommandChannel::CommandBinding command(channel, channel.Attachment(),
                                                                      channel.TransportNumber());
                        CConfigSession s(channel);
                        const int begun = s.Result();
                        const int ended = s.End();
                        return begun == kResultOk ? ended : begun;
                      })
        .get();
  };
  // Refuses just the next end on the device attached at the time of the call. The status is left
  // at the fault's default, which the channel reports as kResultStatusFF.
  auto refuseOneEnd = [&] {
    sim::Fault refused;
    refused.type = sim::Fault::kStatus;
    refused.command = kCmdEndSession;
    refused.times = 1;
    device->AddFault(refused);
  };
  Attach(sim::Kind::Mouse);
  refuseOneEnd();
  EXPECT_EQ(session(), kResultStatusFF);
  EXPECT_TRUE(device->SessionOpen());
  EXPECT_EQ(session(), kResultOk);
  // The first session is 03 01 02 with its end refused. The second sends its probe, then the owed
  // end, then its own begin and end: 03 02 01 02.
  EXPECT_EQ(Commands(*device), "03 01 02 03 02 01 02 ");
  EXPECT_FALSE(device->SessionOpen());
  EXPECT_TRUE(device->Problems().empty()) << device->Problems().front();

  refuseOneEnd();
  EXPECT_EQ(session(), kResultStatusFF);
  // Leaves with an end still owed. The new device is of the same kind, yet its list has no extra
  // 02 before the begin, so the debt is tied to the attachment and not to the model.
  channel.Detach();
  sim::RemoveAllDevices();
  Attach(sim::Kind::Mouse);
  EXPECT_EQ(session(), kResultOk);
  EXPECT_EQ(Commands(*device), "03 01 02 ");
  EXPECT_TRUE(device->Problems().empty()) << device->Problems().front();
}

// The cable plugged in while a session runs through the receiver: the end
// goes where the begin went, and none reaches the cable, which began no
// session; an end the receiver's device refused is not owed to the cable.
TEST_F(ChannelTest, ASessionIsEndedOnTheTransportItBeganOn) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "the end refused" : "the end taken");
    Attach(sim::Kind::MouseReceiver);
    std::shared_ptr<sim::SimDevice> receiver = device;
    // Plugged in directly and not through Attach, which would move the channel to the cable and
    // replace the fixture's device.
    std::shared_ptr<sim::SimDevice> cable = sim::PlugDevice(sim::Kind::Mouse);
    const std::wstring wired = CommandPath(*cable);
    if (refused) {
      sim::Fault f;
      f.type = sim::Fault::kStatus;
      f.command = kCmdEndSession;
      f.times = 1;
      receiver->AddFault(f);
    }
    // Runs a session with an optional step between its begin and its end. An empty function, as in
    // the second call, means a plain session.
    auto run = [&](const std::function<void()>& inside) {
      std::async(std::launch::async, [&] {
        CDeviceCommandChannel::CommandBinding command(channel, channel.Attachment(), channel.TransportNumber());
        CConfigSession s(channel);
        EXPECT_EQ(s.Result(), kResultOk);
        if (inside) inside();
        s.End();
      }).get();
    };
    run([&] { ASSERT_TRUE(channel.SwitchToWired(wired.c_str())); });
    // The list is the same whether the end is taken or refused, since a refused command is still
    // logged. The 02 is here although the channel had already moved to the cable.
    EXPECT_EQ(Commands(*receiver), "03 01 02 ");
    EXPECT_EQ(Commands(*cable), "");
    // The next session is the cable's own.
    run({});
    // If the refused end were owed to the cable, an extra 02 would stand between the probe and the
    // begin.
    EXPECT_EQ(Commands(*cable), "03 01 02 ");
    EXPECT_FALSE(cable->SessionOpen());
    EXPECT_TRUE(cable->Problems().empty()) << cable->Problems().front();
    channel.Detach();
    sim::RemoveAllDevices();
  }
}

// The page's open says on the debug output why a device was not reached.
TEST_F(ChannelTest, AnOpenThatFailsSaysWhy) {
  device = sim::PlugDevice(sim::Kind::Keyboard);
  const std::wstring path = CommandPath(*device);
  ASSERT_FALSE(path.empty());
  // The path is taken while the device is plugged in, so it is well formed and fails only because
  // the device has gone.
  sim::RemoveDevice(device);
  CaptureDebug();
  EXPECT_FALSE(channel.AttachWired(path.c_str()));
  EXPECT_FALSE(channel.OpenListener(false, path.c_str()));
  platform::hid::PathParts parts;
  ASSERT_TRUE(platform::hid::ParseDevicePath(path, &parts));
  const std::wstring why =
      L"cannot open " + path + L": gone: sim:" + platform::FromUtf8(parts.node) + L" is no longer there";
  // Both the attach and the listener's open must give the reason, once each, with the full path
  // and the node name in it.
  EXPECT_EQ(DebugCount(why), 2) << debug;
}

}  // namespace

TEST(DeviceInfoBlockTest, ReadsItsFieldsAndBoundsTheKeyCount) {
  struct Case {
    std::uint8_t reported, keys;
  };
  // The cases sit on both sides of the limit: 170 keys at 3 bytes each make 510 and fit in 512,
  // while 171 would make 513. Larger reported counts are cut to 170, not rejected.
  const Case cases[] = {{0, 0}, {11, 11}, {126, 126}, {170, 170}, {171, 170}, {255, 170}};
  for (const Case& c : cases) {
    DeviceInfoBlock info;
    info.bytes[5] = c.reported;
    info.bytes[6] = 4;
    // A 4 here gives a macro capacity of 512. The sensor id spans bytes 9 and 10, low byte first,
    // so 0x25 0x33 reads as 0x3325.
    info.bytes[9] = 0x25;
    info.bytes[10] = 0x33;
    info.bytes[11] = 50;
    info.bytes[12] = 0x99;
    info.bytes[14] = 0x32;
    EXPECT_EQ(info.KeyCount(), c.keys) << int(c.reported);
    // What the pages build from it fits one key table transfer.
    EXPECT_LE(info.KeyCount() * 3, 512);
    EXPECT_EQ(info.MacroCapacity(), 512u);
    EXPECT_EQ(info.SensorId(), 0x3325);
    EXPECT_EQ(info.DpiStep(), 50);
    EXPECT_EQ(info.DpiStepCount(), 0x99);
    EXPECT_EQ(info.MinimumDpi(), 0x32);
  }
}
