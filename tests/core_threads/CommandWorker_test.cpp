// The command worker of a channel against a simulated mouse: commands run in
// the order they came, a later block replaces a waiting one of its slot, a
// kept write waits out a silent device (or one the receiver answers for) and
// reaches it once it answers, a transport change runs its greeting before
// what waited, and the owner hears once that the device is silent and once
// that it is back.
#include "core/CommandWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/DeviceCommandChannel.h"
#include "platform/hid/hid.h"
#include "platform/sync/clock.h"
#include "sim/SimBus.h"
#include "tests/support/sim_paths.h"

namespace {

using namespace zelproto;
using namespace std::chrono_literals;

std::wstring CommandPath(const sim::SimDevice& device) { return simtest::CollectionPath(device, 4); }

// A begun session that is ended at once: what greets a receiver after a switch.
int Greeting(CDeviceCommandChannel& ch) {
  CConfigSession session(ch);
  return session.Result();
}

// Writes one byte into profile 0's block in a session: what a light change sends.
CCommandWorker::Exchanges BlockWrite(std::uint8_t value) {
  return [value](CDeviceCommandChannel& ch) {
    CConfigSession session(ch);
    if (session.Result() != kResultOk) return session.Result();
    const std::uint8_t block[2] = {0, value};
    return ch.WriteProfileBlock(block, 2, 0);
  };
}

class CommandWorkerTest : public testing::Test {
 protected:
  void SetUp() override {
    device = sim::PlugDevice(sim::Kind::Mouse);
    const std::wstring path = CommandPath(*device);
    ASSERT_FALSE(path.empty());
    channel.SetConnectionType(1);
    ASSERT_TRUE(channel.AttachWired(path.c_str()));
    device->ClearLog();
  }
  void TearDown() override {
    worker.Stop();
    platform::SetClock(nullptr);
    channel.Detach();
    sim::RemoveAllDevices();
  }

  // Runs what the worker delivered, on this thread (the owner's).
  void RunDelivered() {
    std::deque<std::function<void()>> work;
    {
      std::lock_guard<std::mutex> hold(lock);
      work.swap(delivered);
    }
    for (auto& w : work) w();
  }
  CCommandWorker::Done Note(const char* name) {
    return [this, name](int result) { dones.push_back(std::string(name) + "=" + std::to_string(result)); };
  }
  // Fake time moves on until the condition holds (the worker's waits end by it).
  bool AdvanceUntil(platform::FakeClock& clock, const std::function<bool()>& condition) {
    for (int i = 0; i < 20000; ++i) {
      RunDelivered();
      if (condition()) return true;
      clock.Advance(50);
      std::this_thread::sleep_for(100us);
    }
    return false;
  }
  std::vector<std::uint8_t> Commands() const { return CommandsOf(*device); }
  static std::vector<std::uint8_t> CommandsOf(const sim::SimDevice& of) {
    std::vector<std::uint8_t> out;
    for (const sim::LogEntry& e : of.Log())
      if (e.type == sim::LogEntry::kOut && e.bytes.size() == kReportSize && e.bytes[0] == kReportId)
        out.push_back(e.bytes[3]);
    return out;
  }
  std::uint8_t BlockByte() { return BlockByteOf(*device); }
  static std::uint8_t BlockByteOf(sim::SimDevice& of) {
    auto hold = of.Lock();
    return of.Firmware().ProfileMemory()[1];
  }
  // A mouse of its own for each case of a table, as plugged.
  void PlugAnotherMouse() {
    channel.Detach();
    sim::RemoveAllDevices();
    device = sim::PlugDevice(sim::Kind::Mouse);
    ASSERT_TRUE(channel.AttachWired(CommandPath(*device).c_str()));
    worker.NewAttachment();
    device->ClearLog();
    dones.clear();
  }
  // The channel on the mouse's receiver instead of its cable.
  void UseReceiver() {
    channel.Detach();
    device = sim::PlugDevice(sim::Kind::MouseReceiver);
    ASSERT_TRUE(channel.AttachReceiver(CommandPath(*device).c_str()));
    device->ClearLog();
  }

  std::shared_ptr<sim::SimDevice> device;
  CDeviceCommandChannel channel;
  std::mutex lock;
  std::deque<std::function<void()>> delivered;
  std::vector<bool> answering;
  std::vector<std::string> dones;
  CCommandWorker worker{channel,
                        [this](std::function<void()> w) {
                          std::lock_guard<std::mutex> hold(lock);
                          delivered.push_back(std::move(w));
                        },
                        [this](bool a) { answering.push_back(a); }};
};

TEST_F(CommandWorkerTest, CommandsRunInTheirOrderAndALaterBlockReplacesAWaitingOne) {
  device->HoldReplies(true);
  worker.Post({CCommandWorker::kNoSlot, false,
               [](CDeviceCommandChannel& ch) {
                 std::uint8_t status[6];
                 return ch.ReadStatus(status, 6, 0);
               },
               Note("status")});
  ASSERT_TRUE(device->WaitForRequests(1, 5000));
  worker.Post({1, true, BlockWrite(5), Note("first block")});
  worker.Post({2, false, [](CDeviceCommandChannel& ch) { return ch.StartLightOutput(); }, Note("light output")});
  worker.Post({1, true, BlockWrite(7), Note("second block")});
  device->HoldReplies(false);
  device->ReleaseReplies();
  ASSERT_TRUE(worker.WaitIdle(10000));
  RunDelivered();

  EXPECT_EQ(Commands(), (std::vector<std::uint8_t>{kCmdReadStatus, kCmdStartLightOutput, kCmdDeviceInfo,
                                                   kCmdBeginSession, kCmdWriteProfile, kCmdEndSession}));
  EXPECT_EQ(BlockByte(), 7);
  // The replaced block's caller learns what became of the block that took its place.
  EXPECT_EQ(dones, (std::vector<std::string>{"status=1", "light output=1", "first block=1", "second block=1"}));
  EXPECT_TRUE(answering.empty()) << "an answering device is never reported";
}

TEST_F(CommandWorkerTest, AKeptWriteWaitsOutASilentDeviceAndTheLatestReachesItOnceItAnswers) {
  platform::FakeClock clock;
  platform::SetClock(&clock);
  device->SetStalled(true);
  worker.Post({1, true, BlockWrite(5), Note("first")});
  worker.Post({CCommandWorker::kNoSlot, false,
               [](CDeviceCommandChannel& ch) {
                 std::uint8_t status[6];
                 return ch.ReadStatus(status, 6, 0);
               },
               Note("status")});
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return !answering.empty(); }));
  EXPECT_EQ(answering, std::vector<bool>{false});
  EXPECT_FALSE(worker.IsIdle());
  // Changes made meanwhile: the latest replaces the one still waiting.
  worker.Post({1, true, BlockWrite(6), Note("second")});
  worker.Post({1, true, BlockWrite(7), Note("third")});
  // Several runs against the silent device, and still one report of it.
  const std::size_t deadlines = clock.Deadlines().size();
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return clock.Deadlines().size() > deadlines + 10; }));
  EXPECT_EQ(answering, std::vector<bool>{false});
  // The read behind the write ran when the later block took the write's
  // place; the write itself is not given up.
  EXPECT_EQ(dones, std::vector<std::string>{"status=0"});

  device->SetStalled(false);
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return worker.IsIdle() && dones.size() == 4; }));
  EXPECT_EQ(BlockByte(), 7);
  EXPECT_EQ(answering, (std::vector<bool>{false, true}));
  EXPECT_EQ(dones, (std::vector<std::string>{"status=0", "first=1", "second=1", "third=1"}));
  EXPECT_FALSE(device->SessionOpen());
}

// A kept write whose begin goes unanswered right after the device answered
// a command: a stall (over before the begin's time-out, or after it) must
// not leave an end that finds no session open, and a lost reply (the
// device took the begin) must be ended. Either way the write then goes
// whole, in a session of its own.
TEST_F(CommandWorkerTest, AKeptWriteWhoseBeginIsLostEndsOnlyWhatTheDeviceBegan) {
  struct Case {
    const char* what;
    int stallMs;  // from the write's first wait for a reply; 0: no stall
    bool replyLost;
    std::vector<std::uint8_t> commands;
  };
  const Case cases[] = {
      {"a stall over before the time-out",
       500,
       false,
       {kCmdReadStatus, kCmdDeviceInfo, kCmdBeginSession, kCmdWriteProfile, kCmdEndSession}},
      {"a stall longer than the time-out",
       5000,
       false,
       {kCmdReadStatus, kCmdDeviceInfo, kCmdBeginSession, kCmdWriteProfile, kCmdEndSession}},
      {"the begin's reply lost",
       0,
       true,
       {kCmdReadStatus, kCmdDeviceInfo, kCmdBeginSession, kCmdEndSession, kCmdDeviceInfo, kCmdBeginSession,
        kCmdWriteProfile, kCmdEndSession}},
  };
  platform::FakeClock clock;
  platform::SetClock(&clock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlugAnotherMouse();
    worker.Post({CCommandWorker::kNoSlot, false,
                 [](CDeviceCommandChannel& ch) {
                   std::uint8_t status[6];
                   return ch.ReadStatus(status, 6, 0);
                 },
                 Note("status")});
    ASSERT_TRUE(AdvanceUntil(clock, [&] { return worker.IsIdle() && dones.size() == 1; }));
    if (c.replyLost) {
      sim::Fault lost;
      lost.type = sim::Fault::kNoReply;
      lost.command = kCmdBeginSession;
      lost.times = 1;
      device->AddFault(lost);
    }
    device->SetStalled(c.stallMs > 0);
    const std::size_t before = clock.Deadlines().size();
    worker.Post({1, true, BlockWrite(11), Note("write")});
    if (c.stallMs > 0) {
      // The request's write, then its first wait for the reply.
      ASSERT_TRUE(clock.WaitForDeadlines(before + 2, 10000));
      const std::int64_t over = clock.Deadlines()[before + 1].asked_at + c.stallMs * 1000LL;
      ASSERT_TRUE(AdvanceUntil(clock, [&] { return clock.NowMicros() >= over; }));
      device->SetStalled(false);
    }
    ASSERT_TRUE(AdvanceUntil(clock, [&] { return worker.IsIdle() && dones.size() == 2; }));
    EXPECT_EQ(dones, (std::vector<std::string>{"status=1", "write=1"}));
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(BlockByte(), 11);
    EXPECT_FALSE(device->SessionOpen());
    EXPECT_TRUE(device->Problems().empty()) << device->Problems().front();
  }
}

TEST_F(CommandWorkerTest, AWriteTheReceiverAnswersForAnAbsentDeviceWaitsForIt) {
  platform::FakeClock clock;
  platform::SetClock(&clock);
  UseReceiver();
  device->SetLinked(false);
  worker.Post({1, true, BlockWrite(5), Note("first")});
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return !answering.empty(); }));
  worker.Post({1, true, BlockWrite(7), Note("latest")});
  const std::size_t deadlines = clock.Deadlines().size();
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return clock.Deadlines().size() > deadlines + 4; }));
  EXPECT_TRUE(dones.empty()) << "a write the device never got was given up";
  EXPECT_EQ(BlockByte(), 0);

  device->SetLinked(true);
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return worker.IsIdle() && dones.size() == 2; }));
  EXPECT_EQ(BlockByte(), 7);
  EXPECT_EQ(dones, (std::vector<std::string>{"first=1", "latest=1"}));
  EXPECT_EQ(answering, (std::vector<bool>{false, true}));
  EXPECT_FALSE(device->SessionOpen());
  EXPECT_TRUE(device->Problems().empty()) << device->Problems().front();
}

// Told within a second and a half of the exchange that met silence, though
// the exchange itself waits up to five seconds for its reply.
TEST_F(CommandWorkerTest, SilenceIsToldWhileTheExchangeStillWaits) {
  platform::FakeClock clock;
  platform::SetClock(&clock);
  UseReceiver();
  device->SetStalled(true);
  worker.Post({CCommandWorker::kNoSlot, false,
               [](CDeviceCommandChannel& ch) {
                 std::uint8_t status[6];
                 return ch.ReadStatus(status, 6, 0);
               },
               Note("status")});
  // The request's write, then the wait for its reply: a second and a half
  // of it pass, and the owner has been told (real time, the clock held).
  ASSERT_TRUE(clock.WaitForDeadlines(2, 10000));
  const std::int64_t start = clock.Deadlines()[1].asked_at;
  clock.AdvanceMicros(start + 1500 * 1000 - clock.NowMicros());
  for (int i = 0; i < 10000 && answering.empty(); ++i) {
    std::this_thread::sleep_for(1ms);
    RunDelivered();
  }
  EXPECT_EQ(answering, std::vector<bool>{false});
  EXPECT_TRUE(dones.empty());
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return worker.IsIdle() && !dones.empty(); }));
  EXPECT_EQ(answering, std::vector<bool>{false});
}

// A kept write waiting out a silent device when the transport changes: a
// failed open holds it (and says the device is not reached), the open that
// succeeds greets the new transport first, and only then does the write go.
TEST_F(CommandWorkerTest, ATransportChangeGreetsBeforeWhatWaited) {
  platform::FakeClock clock;
  platform::SetClock(&clock);
  device->SetStalled(true);
  worker.Post({1, true, BlockWrite(5), Note("write")});
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return !answering.empty(); }));
  std::shared_ptr<sim::SimDevice> receiver = sim::PlugDevice(sim::Kind::MouseReceiver);
  const std::wstring receiverPath = CommandPath(*receiver);

  EXPECT_FALSE(worker.ChangeTransport([&] { return channel.SwitchToReceiver(L"/no/such/device"); }));
  const std::int64_t failed = clock.NowMicros();
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return clock.NowMicros() > failed + 3000 * 1000 || worker.IsIdle(); }));
  EXPECT_FALSE(worker.IsIdle()) << "the write went nowhere";
  EXPECT_TRUE(dones.empty());

  EXPECT_TRUE(worker.ChangeTransport([&] {
    if (!channel.SwitchToReceiver(receiverPath.c_str())) return false;
    worker.Post({CCommandWorker::kNoSlot, false, Greeting, Note("greeting")});
    return true;
  }));
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return worker.IsIdle() && dones.size() == 2; }));
  EXPECT_EQ(dones, (std::vector<std::string>{"greeting=1", "write=1"}));
  // Each session's begin is its command's first exchange: a probe goes first.
  EXPECT_EQ(CommandsOf(*receiver),
            (std::vector<std::uint8_t>{kCmdDeviceInfo, kCmdBeginSession, kCmdEndSession, kCmdDeviceInfo,
                                       kCmdBeginSession, kCmdWriteProfile, kCmdEndSession}));
  EXPECT_EQ(BlockByteOf(*receiver), 5);
  EXPECT_TRUE(Commands().empty()) << "the stalled mouse took something";
  EXPECT_EQ(answering, (std::vector<bool>{false, true}));
}

// What waited for a device that was detached sends nothing to the device
// attached next: its done gets its result.
TEST_F(CommandWorkerTest, WhatWasMeantForADetachedDeviceSendsNothingToTheNext) {
  platform::FakeClock clock;
  platform::SetClock(&clock);
  device->SetStalled(true);
  worker.Post({1, true, BlockWrite(5), Note("write")});
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return !answering.empty(); }));
  channel.Detach();
  device->SetStalled(false);
  device->ClearLog();
  ASSERT_TRUE(channel.AttachWired(CommandPath(*device).c_str()));
  worker.NewAttachment();
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return worker.IsIdle() && !dones.empty(); }));
  EXPECT_EQ(dones, std::vector<std::string>{"write=0"});
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(BlockByte(), 0);
}

// A worker whose thread cannot start still runs every done, with a failure.
TEST_F(CommandWorkerTest, EveryDoneRunsWhenTheThreadCannotStart) {
  CCommandWorker stranded(
      channel,
      [this](std::function<void()> w) {
        std::lock_guard<std::mutex> hold(lock);
        delivered.push_back(std::move(w));
      },
      {},
      [](const std::function<void()>&) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      });
  stranded.Post({CCommandWorker::kNoSlot, false, BlockWrite(5), Note("first")});
  stranded.Post({1, true, BlockWrite(6), Note("second")});
  RunDelivered();
  EXPECT_EQ(dones, (std::vector<std::string>{"first=-1", "second=-1"}));
  EXPECT_TRUE(Commands().empty());
}

TEST_F(CommandWorkerTest, AWriteToADeviceThatIsGoneIsNotRunAgain) {
  device->Unplug();
  worker.Post({1, true, BlockWrite(5), Note("block")});
  ASSERT_TRUE(worker.WaitIdle(10000));
  RunDelivered();
  EXPECT_EQ(dones, std::vector<std::string>{"block=-1"});
}

TEST_F(CommandWorkerTest, StopLetsTheCommandInHandEndAndDropsTheRest) {
  device->HoldReplies(true);
  worker.Post({CCommandWorker::kNoSlot, false, BlockWrite(5), Note("in hand")});
  worker.Post({CCommandWorker::kNoSlot, false, BlockWrite(6), Note("waiting")});
  ASSERT_TRUE(device->WaitForRequests(1, 5000));
  auto stopped = std::async(std::launch::async, [&] { worker.Stop(); });
  device->HoldReplies(false);
  device->ReleaseReplies();
  ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
  worker.Post({CCommandWorker::kNoSlot, false, BlockWrite(7), Note("after")});
  RunDelivered();
  EXPECT_EQ(BlockByte(), 5);
  EXPECT_TRUE(dones.empty());
  EXPECT_FALSE(device->SessionOpen());
}

}  // namespace
