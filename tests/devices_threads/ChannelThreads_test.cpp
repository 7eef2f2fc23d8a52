// One command channel used by two threads at once, as a page's light-output
// thread sends live frames while the UI thread runs commands: every command
// gets its own reply, and the frames that go out go out whole.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "core/DeviceCommandChannel.h"
#include "platform/hid/hid.h"
#include "sim/SimBus.h"
#include "tests/support/sim_paths.h"

namespace {

std::wstring CommandPath(const sim::SimDevice& device) { return simtest::CollectionPath(device, 4); }

TEST(ChannelThreads, LiveFramesFromAnotherThreadNeverTakeACommandsReply) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  CDeviceCommandChannel channel;
  ASSERT_TRUE(channel.AttachWired(CommandPath(*keyboard).c_str()));
  channel.SetConnectionType(1);
  std::array<BYTE, 64> written{};
  for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<BYTE>(i * 7 + 1);
  ASSERT_EQ(channel.WriteProfileBlock(written.data(), 64, 0), 1);

  std::atomic<bool> done{false};
  std::atomic<int> frames{0};
  std::thread output([&] {
    std::array<BYTE, 312> frame{};
    while (!done.load()) {
      frame[0] = static_cast<BYTE>(frames.load());
      if (channel.WriteLightFrame(frame.data(), static_cast<int>(frame.size())) == 1) ++frames;
    }
  });
  int failed = 0;
  for (int i = 0; i < 300; ++i) {
    std::array<BYTE, 64> read{};
    const int result = channel.ReadProfileBlock(read.data(), 64, 0);
    if (result != 1 || read != written) ++failed;
  }
  done = true;
  output.join();
  EXPECT_EQ(failed, 0) << "commands lost their replies to the frames";
  EXPECT_GT(frames.load(), 0);
  channel.Detach();
  sim::RemoveAllDevices();
}

}  // namespace
