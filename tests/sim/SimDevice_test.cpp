/*
 * Drives a simulated device through its handles, the way a host would: a request goes in with
 * Write, the replies and events it causes are taken with Drain or a blocking Read, and raw bytes
 * are compared. In these reports byte 3 is the command, byte 7 the status and byte 8 the first
 * data byte. Faults, link state and held replies are set on the device before the request they
 * should affect. Tests of blocked reads run the read on a second thread and end it from the first.
 */
#include "sim/SimDevice.h"

#include <gtest/gtest.h>

#include <future>

#include "platform/sync/sync.h"

namespace sim {
namespace {

using namespace zelproto;

// Builds a full-size request as raw bytes. The checksum is computed last because it must match the
// fields set before it.
std::vector<std::uint8_t> Command(std::uint8_t cmd, std::uint8_t length = 0, std::uint16_t address = 0) {
  CommandReport r;
  r.bytes[0] = kReportId;
  r.SetCommand(cmd);
  r.SetLength(length);
  r.SetAddress(address);
  r.UpdateChecksum();
  return std::vector<std::uint8_t>(r.bytes, r.bytes + kReportSize);
}

// Reads what waits on the handle now, without blocking.
std::vector<std::vector<std::uint8_t>> Drain(SimHandle& h) {
  std::vector<std::vector<std::uint8_t>> out;
  std::uint8_t buf[128];
  // One pass takes one report. TryRead gives 0 when nothing is waiting, which ends the loop, and
  // the buffer has room to spare for a 64-byte report.
  for (int n; (n = h.TryRead(buf, sizeof buf)) > 0;) out.emplace_back(buf, buf + n);
  return out;
}

// Two handles on one interface each get their own copy of a reply, so a reader can't take it away
// from the other. The log order checked at the end is two opens, the request, then its reply.
TEST(SimDevice, RepliesReachEveryReaderOfTheInterface) {
  auto dev = SimDevice::Create(Kind::Keyboard);
  auto a = dev->Open(1, "a");
  auto b = dev->Open(1, "b");
  ASSERT_TRUE(a && b);
  auto req = Command(kCmdReadProfile, 1, 0);
  ASSERT_TRUE(a->Write(req.data(), req.size()));
  auto got_a = Drain(*a), got_b = Drain(*b);
  ASSERT_EQ(got_a.size(), 1u);
  EXPECT_EQ(got_a, got_b);
  EXPECT_EQ(got_a[0][3], kCmdReadProfile);

  dev->SendEvent(0x0401);
  auto events = Drain(*b);
  ASSERT_EQ(events.size(), 1u);
  // The usage travels low byte first after the report id: 0x0401 becomes 01 04.
  EXPECT_EQ(events[0], (std::vector<std::uint8_t>{kEventReportId, 0x01, 0x04}));

  EXPECT_FALSE(dev->Open(2, "no such interface"));
  const auto log = dev->Log();
  // Only a lower bound, since the test fixes just the first four entries and more has happened on
  // the device by now.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0].type, LogEntry::kOpen);
  EXPECT_EQ(log[0].path, "a");
  EXPECT_EQ(log[2].type, LogEntry::kOut);
  EXPECT_EQ(log[3].type, LogEntry::kIn);
  // The event and the second reader don't add to the count; only the one written request does.
  EXPECT_EQ(dev->RequestCount(), 1u);
}

TEST(SimDevice, ReceiverAnswersForTheDeviceBehindIt) {
  struct Case {
    bool linked;
    std::uint8_t cmd;
    std::uint8_t reply_cmd;
    std::uint8_t byte8;
  };
  // The last row is the special one: with the link down, a device-info request is answered by the
  // receiver itself as a link check reporting 0, so the reply's command differs from the
  // request's.
  const Case cases[] = {
      {true, kCmdCheckLink, kCmdCheckLink, 0xFF},
      {false, kCmdCheckLink, kCmdCheckLink, 0x00},
      {true, kCmdDeviceInfo, kCmdDeviceInfo, 0x01},  // firmware version byte
      {false, kCmdDeviceInfo, kCmdCheckLink, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.linked << " " << int(c.cmd));
    auto dev = SimDevice::Create(Kind::MouseReceiver);
    dev->SetLinked(c.linked);
    auto h = dev->Open(1);
    // Device info needs a non-zero length to bring back data, as the case checks its first data
    // byte. The link check is sent with length 0 and still reports its state there.
    auto req = Command(c.cmd, c.cmd == kCmdDeviceInfo ? 24 : 0);
    ASSERT_TRUE(h->Write(req.data(), req.size()));
    auto got = Drain(*h);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][3], c.reply_cmd);
    EXPECT_EQ(got[0][8], c.byte8);
  }
  // Nothing reaches the host from an unlinked device.
  auto dev = SimDevice::Create(Kind::KeyboardReceiver);
  auto h = dev->Open(1);
  // The link drops after the handle was opened, so the empty result below comes from the dropped
  // event and not from a failed open.
  dev->SetLinked(false);
  dev->SendEvent(0x1002);
  EXPECT_TRUE(Drain(*h).empty());
}

// Each case sends the same profile read twice to a fresh device. A fault without an occurrence set
// acts on both requests, which is why the non-echo case collects four reports.
TEST(SimDevice, InjectsFaults) {
  struct Case {
    const char* what;
    Fault fault;
    bool write_ok;
    std::vector<std::uint8_t> reply_cmds;  // per request sent, flattened
    std::uint8_t last_status;
  };
  Fault no_reply;
  no_reply.type = Fault::kNoReply;
  no_reply.command = kCmdReadProfile;
  Fault non_echo;
  non_echo.type = Fault::kNonEcho;
  Fault write_fail;
  write_fail.type = Fault::kWriteFail;
  Fault status_second;
  status_second.type = Fault::kStatus;
  status_second.status = kStatusErrorFE;
  status_second.command = kCmdReadProfile;
  // Occurrences count from 0, so 1 lets the first read through and puts the error status on the
  // second.
  status_second.occurrence = 1;
  // Copies the no-reply fault but ties it to a command this test doesn't send, showing that the
  // command filter keeps other requests untouched.
  Fault other_command = no_reply;
  other_command.command = kCmdWriteProfile;
  const std::vector<Case> cases = {
      {"no reply", no_reply, true, {}, 0},
      {"non-echo first",
       non_echo,
       true,
       {kCmdReadProfile ^ 0x40, kCmdReadProfile, kCmdReadProfile ^ 0x40, kCmdReadProfile},
       0},
      {"write failure", write_fail, false, {}, 0},
      {"status on the second request", status_second, true, {kCmdReadProfile, kCmdReadProfile}, kStatusErrorFE},
      {"fault for another command", other_command, true, {kCmdReadProfile, kCmdReadProfile}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto dev = SimDevice::Create(Kind::Mouse);
    dev->AddFault(c.fault);
    auto h = dev->Open(1);
    std::vector<std::vector<std::uint8_t>> got;
    for (int i = 0; i < 2; ++i) {
      auto req = Command(kCmdReadProfile, 1, 0);
      // A missing reply is not a failed write: the request is taken and Write succeeds, and only
      // the write fault makes it return false.
      EXPECT_EQ(h->Write(req.data(), req.size()), c.write_ok);
      for (auto& r : Drain(*h)) got.push_back(r);
    }
    std::vector<std::uint8_t> cmds;
    for (auto& r : got) cmds.push_back(r[3]);
    EXPECT_EQ(cmds, c.reply_cmds);
    // The no-reply and write-failure cases collect nothing, so there is no last report to look at.
    if (!got.empty()) {
      EXPECT_EQ(got.back()[7], c.last_status);
    }
    for (auto& r : got) {
      // A report whose command isn't the one asked for is the injected extra one, recognised by
      // its fill value where data would begin.
      if (r[3] != kCmdReadProfile) {
        EXPECT_EQ(r[8], kNonEchoFill);
      }
    }
  }
}

TEST(SimDevice, UnplugEndsBlockedReadsAndRefusesIo) {
  auto dev = SimDevice::Create(Kind::Keyboard);
  auto h = dev->Open(1);
  std::uint8_t buf[64];
  auto reader = std::async(std::launch::async, [&] { return h->Read(buf, sizeof buf, INFINITE, nullptr); });
  // The reader may or may not be waiting yet: either way it must see the unplug.
  dev->Unplug();
  // An ended read gives -1, unlike the 0 TryRead gives when nothing is waiting.
  EXPECT_EQ(reader.get(), -1);
  auto req = Command(kCmdBeginSession);
  EXPECT_FALSE(h->Write(req.data(), req.size()));
  EXPECT_FALSE(dev->Open(1));
  // Plugging in again allows new opens; the test goes on with a new handle instead of the one that
  // was open during the unplug.
  dev->Plug();
  auto again = dev->Open(1);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->Write(req.data(), req.size()));
}

// The device can go away as a request comes (taken, never answered, every
// handle dead, a begun session forgotten with the power), and a receiver can
// lose the device behind it at a chosen request.
TEST(SimDevice, UnplugAndLinkLossAtARequest) {
  auto dev = SimDevice::Create(Kind::Keyboard);
  auto h = dev->Open(1, "h");
  auto begin = Command(kCmdBeginSession);
  ASSERT_TRUE(h->Write(begin.data(), begin.size()));
  Drain(*h);
  ASSERT_TRUE(dev->SessionOpen());
  Fault unplug;
  unplug.type = Fault::kUnplug;
  unplug.command = kCmdReadProfile;
  dev->AddFault(unplug);
  auto read = Command(kCmdReadProfile, 4, 0);
  // Write still succeeds, because the request is taken before the device goes. The log therefore
  // ends with the outgoing request and has no reply after it.
  EXPECT_TRUE(h->Write(read.data(), read.size()));
  EXPECT_FALSE(dev->Plugged());
  EXPECT_FALSE(h->IsOpen());
  EXPECT_FALSE(dev->SessionOpen());
  EXPECT_EQ(dev->Log().back().type, LogEntry::kOut);

  auto receiver = SimDevice::Create(Kind::MouseReceiver);
  auto r = receiver->Open(1, "r");
  Fault lost;
  lost.type = Fault::kLinkLost;
  lost.command = kCmdReadProfile;
  lost.occurrence = 1;
  receiver->AddFault(lost);
  // The same read is sent three times. Occurrence 1 leaves the first answered normally, the second
  // loses the link and gets a link-check reply, and the third shows that the link stays lost.
  for (std::uint8_t expected : {kCmdReadProfile, kCmdCheckLink, kCmdCheckLink}) {
    ASSERT_TRUE(r->Write(read.data(), read.size()));
    auto replies = Drain(*r);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0][3], expected);
  }
  EXPECT_FALSE(receiver->Linked());
}

TEST(SimDevice, ReadHonoursTheStopEvent) {
  auto dev = SimDevice::Create(Kind::Mouse);
  auto h = dev->Open(1);
  // An auto-reset event, created unsignalled. If SetEvent runs before the reader waits, the signal
  // stays set until that wait takes it, so either order ends the read.
  HANDLE stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::uint8_t buf[64];
  auto reader = std::async(std::launch::async, [&] { return h->Read(buf, sizeof buf, INFINITE, stop); });
  SetEvent(stop);
  EXPECT_EQ(reader.get(), -1);
  // Both a stop and an unplug make Read return -1. The handle staying open is what tells a stop
  // apart.
  EXPECT_TRUE(h->IsOpen());
  CloseHandle(stop);
}

TEST(SimDevice, HeldRepliesComeOnRelease) {
  auto dev = SimDevice::Create(Kind::Keyboard);
  auto h = dev->Open(1);
  dev->HoldReplies(true);
  auto req = Command(kCmdReadStatus, 6, 0);
  ASSERT_TRUE(h->Write(req.data(), req.size()));
  // The request counts as soon as it arrives, even though its reply is held back.
  EXPECT_TRUE(dev->WaitForRequests(1, 1000));
  EXPECT_TRUE(Drain(*h).empty());
  dev->ReleaseReplies();
  auto got = Drain(*h);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][8], 85);
}

TEST(SimDevice, NotesASessionLeftOpenWhenTheHostLetsGo) {
  auto dev = SimDevice::Create(Kind::Mouse);
  auto h = dev->Open(1);
  auto begin = Command(kCmdBeginSession);
  h->Write(begin.data(), begin.size());
  EXPECT_TRUE(dev->SessionOpen());
  // Closing the device's only handle is what raises the problem; the open session alone doesn't.
  h->Close();
  ASSERT_EQ(dev->Problems().size(), 1u);
  EXPECT_EQ(dev->Problems()[0], "session left open");
}

TEST(SimDevice, HeadsetKeepsItsLedRegisters) {
  auto dev = SimDevice::Create(Kind::Headset);
  auto h = dev->Open(3);
  ASSERT_TRUE(h);
  // Bytes 4 to 9 carry the values for LEDs 7 to 12 of target 0x44: byte 4 holds 1 for LED 7 and
  // byte 9 holds 6 for LED 12. The 99 in byte 10 must be ignored.
  std::uint8_t report[kLedReportSize] = {0xFF, 0x44, 0xAE, 0, 1, 2, 3, 4, 5, 6, 99};
  ASSERT_TRUE(h->Write(report, sizeof report));
  const auto leds = dev->HeadsetLeds();
  EXPECT_EQ(leds[1][7][1], 1);   // green of LED 7 on target 0x44
  EXPECT_EQ(leds[1][12][1], 6);  // byte 10 is not part of the 0xAE report
  EXPECT_EQ(leds[0][7][1], 0);
  EXPECT_EQ(dev->HeadsetLedReports(), 1);
  // Commands and events share the headset's one collection.
  auto req = Command(kCmdReadProfile, 1, 0);
  ASSERT_TRUE(h->Write(req.data(), req.size()));
  // Sent with the command's reply still unread, so both wait on the one handle in order and only
  // the report id tells them apart.
  dev->SendEvent(0x401);
  auto got = Drain(*h);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0][0], kCommandReportId);
  EXPECT_EQ(got[1][0], kEventReportId);
}

}  // namespace
}  // namespace sim

namespace sim {
namespace {

TEST(SimDevice, SwitchesMadeOnTheDeviceChangeWhatTheHostReads) {
  struct Case {
    Kind kind;
    std::uint16_t usage;
    std::uint8_t active;
    int stage_at;  // -1: no stage byte
    std::uint8_t stage;
  };
  // The usage's low digit is the profile and the digit above it the stage: 0x1132 on a mouse
  // receiver selects profile 2 and stage 3. Profiles are 128 bytes apart, so the stage is found at
  // 2 * 128 + 12 = 268. The last two rows must change nothing: a mouse pad ignores the switch, and
  // 0x0401 isn't one.
  const Case cases[] = {
      {Kind::Mouse, 0x1002, 2, -1, 0},    {Kind::MouseReceiver, 0x1132, 2, 2 * 128 + 12, 3},
      {Kind::Keyboard, 0x1003, 3, -1, 0}, {Kind::KeyboardReceiver, 0x1124, 4, -1, 0},
      {Kind::MousePad, 0x1002, 0, -1, 0}, {Kind::Mouse, 0x0401, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << KindName(c.kind) << " " << std::hex << c.usage);
    auto dev = SimDevice::Create(c.kind);
    auto h = dev->Open(CommandInterface(c.kind));
    dev->SendEvent(c.usage);
    // Held while the firmware's state is read in place. Being declared last, it is released before
    // the handle and the device are destroyed.
    auto lock = dev->Lock();
    EXPECT_EQ(dev->Firmware().ActiveProfile(), c.active);
    if (c.stage_at >= 0) {
      EXPECT_EQ(dev->Firmware().ProfileMemory()[c.stage_at], c.stage);
    }
  }
}

TEST(SimDevice, DelayedReplyArrivesLater) {
  auto dev = SimDevice::Create(Kind::Keyboard);
  Fault delay;
  delay.type = Fault::kDelay;
  delay.delay_ms = 300;
  dev->AddFault(delay);
  auto h = dev->Open(1);
  auto req = Command(kCmdReadStatus, 6, 0);
  ASSERT_TRUE(h->Write(req.data(), req.size()));
  std::uint8_t buf[64];
  // Must run within the 300 ms delay, otherwise the reply would already be there. The blocking
  // read that follows then waits it out.
  EXPECT_EQ(h->TryRead(buf, sizeof buf), 0);
  EXPECT_EQ(h->Read(buf, sizeof buf, INFINITE, nullptr), 64);
  EXPECT_EQ(buf[3], kCmdReadStatus);
}

}  // namespace
}  // namespace sim
