// A write cut by a detach whose end reaches the UI thread only after the next
// attach's reads are in: those reads' writes passed it by, as it was still
// under way, so its end makes it again on the new attachment.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/DeviceLink.h"
#include "platform/sync/clock.h"
#include "sim/SimBus.h"
#include "tests/core_threads/block_write.h"
#include "tests/support/sim_paths.h"

namespace latecut {

using namespace zelproto;
using namespace std::chrono_literals;

class LinkLateCut : public testing::Test {
 protected:
  void TearDown() override {
    link.Worker().Stop();
    platform::SetClock(nullptr);
    link.Channel().Detach();
    sim::RemoveAllDevices();
  }
  // Runs what the worker delivered, here (the UI thread), until it is idle
  // and nothing more came; without deliver, only waits for the worker.
  void Settle(bool deliver = true) {
    for (int i = 0; i < 100000; ++i) {
      std::deque<std::function<void()>> work;
      if (deliver) {
        std::lock_guard<std::mutex> hold(lock);
        work.swap(delivered);
      }
      for (auto& w : work) w();
      if (work.empty() && link.Worker().IsIdle()) {
        std::lock_guard<std::mutex> hold(lock);
        if (!deliver || delivered.empty()) return;
      }
      clock.Advance(50);
      std::this_thread::sleep_for(100us);
    }
    FAIL() << "the link never settled";
  }
  void Write(std::uint8_t value) {
    link.Issue(kCommandProfileBlock, true, WriteBlockByte(value), {},
               [this, value](const CDeviceLink::Done&) { Write(value); });
  }
  std::uint8_t BlockByte() {
    auto hold = device->Lock();
    return device->Firmware().ProfileMemory()[1];
  }

  platform::FakeClock clock;
  std::mutex lock;
  std::deque<std::function<void()>> delivered;
  CDeviceLink link{[this](std::function<void()> w) {
    std::lock_guard<std::mutex> hold(lock);
    delivered.push_back(std::move(w));
  }};
  std::shared_ptr<sim::SimDevice> device;
};

TEST_F(LinkLateCut, ACutWriteWhoseEndComesAfterTheNextAttachsReadsIsMadeAgain) {
  platform::SetClock(&clock);
  device = sim::PlugDevice(sim::Kind::Mouse);
  const std::wstring path = simtest::CollectionPath(*device, 4);
  ASSERT_FALSE(path.empty());
  link.Channel().SetConnectionType(1);
  ASSERT_TRUE(link.AttachWired(path.c_str()));
  link.BeginAttachReads();
  link.EndAttachReads();
  Settle();
  const std::uint8_t before = BlockByte();

  device->SetStalled(true);
  Write(0x6B);
  // The write waits out the silence until the device goes.
  ASSERT_TRUE(clock.WaitForDeadlines(2, 10000));
  link.Detach(false);
  device->SetStalled(false);
  // Its end is on its way to the UI thread while the device comes back and
  // the attach reads.
  Settle(false);
  ASSERT_TRUE(link.AttachWired(path.c_str()));
  link.BeginAttachReads();
  link.EndAttachReads();
  Settle(false);
  EXPECT_EQ(BlockByte(), before);
  Settle();
  EXPECT_EQ(BlockByte(), 0x6B) << "the cut write was not made again on the new attachment";
  EXPECT_FALSE(link.IsDue(kCommandProfileBlock));
  EXPECT_FALSE(device->SessionOpen());
}

}  // namespace latecut
