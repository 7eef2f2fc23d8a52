// The command worker of a channel against a simulated mouse: commands run in
// the order they came, a later block replaces a waiting one of its slot, a
// kept write waits out a silent device and reaches it once it answers, and
// the owner hears once that the device is silent and once that it is back.
#include "core/CommandWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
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
  std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> out;
    for (const sim::LogEntry& e : device->Log())
      if (e.type == sim::LogEntry::kOut && e.bytes.size() == kReportSize && e.bytes[0] == kReportId)
        out.push_back(e.bytes[3]);
    return out;
  }
  std::uint8_t BlockByte() {
    auto hold = device->Lock();
    return device->Firmware().ProfileMemory()[1];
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

  EXPECT_EQ(Commands(), (std::vector<std::uint8_t>{kCmdReadStatus, kCmdStartLightOutput, kCmdBeginSession,
                                                   kCmdWriteProfile, kCmdEndSession}));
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
