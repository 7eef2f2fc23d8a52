// The channel's lock order as the checks of debug and sanitizer builds read
// it: each order the header writes passes, a lock taken out of it is
// reported with both locks and the rule, and the channel's own exchanges,
// opens and closes keep to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DeviceCommandChannel.h"
#include "platform/sync/rules.h"
#include "sim/SimBus.h"
#include "tests/support/sim_paths.h"

namespace lockorder {

using Ch = CDeviceCommandChannel;

class LockOrder : public testing::Test {
 protected:
  void SetUp() override {
    before = platform::rules::SetBrokenHandler([this](const std::string& what) { broken.push_back(what); });
  }
  void TearDown() override { platform::rules::SetBrokenHandler(std::move(before)); }
  // Takes the locks in turn (distinct objects), then lets them go.
  void Take(const std::vector<int>& locks) {
    std::vector<int> objects(locks.size());
    for (std::size_t i = 0; i < locks.size(); ++i) platform::rules::Taking(Ch::kLockOrder, locks[i], &objects[i]);
    for (std::size_t i = locks.size(); i-- > 0;) platform::rules::Released(&objects[i]);
  }
  platform::rules::BrokenHandler before;
  std::vector<std::string> broken;
};

TEST_F(LockOrder, TheWrittenOrdersPassAndAWrongOneIsReportedByName) {
  const struct {
    std::vector<int> locks;
    const char* report;  // nullptr: in order
  } cases[] = {
      {{Ch::kCommandLock, Ch::kExchangeLock, Ch::kIoLock, Ch::kAnswersLock}, nullptr},
      {{Ch::kLightDataLock, Ch::kExchangeLock, Ch::kIoLock, Ch::kAnswersLock}, nullptr},
      {{Ch::kReceiverLock, Ch::kIoLock, Ch::kPathLock}, nullptr},
      {{Ch::kCommandLock, Ch::kIoLock}, nullptr},
      {{Ch::kIoLock, Ch::kExchangeLock}, "exchangeLock taken holding ioLock"},
      {{Ch::kCommandLock, Ch::kLightDataLock}, "lightDataLock taken holding commandLock"},
      {{Ch::kAnswersLock, Ch::kIoLock}, "ioLock taken holding answersLock"},
      {{Ch::kPathLock, Ch::kReceiverLock}, "receiverLock taken holding pathLock"},
      {{Ch::kReceiverLock, Ch::kExchangeLock}, "exchangeLock taken holding receiverLock"},
      {{Ch::kAnswersLock, Ch::kPathLock}, "pathLock taken holding answersLock"},
  };
  for (const auto& c : cases) {
    broken.clear();
    Take(c.locks);
    if (!c.report) {
      EXPECT_TRUE(broken.empty()) << broken.front();
      continue;
    }
    ASSERT_EQ(broken.size(), 1u) << c.report;
    EXPECT_EQ(broken[0].rfind(std::string("lock order: ") + c.report + " (", 0), 0u) << broken[0];
    EXPECT_NE(broken[0].find("receiverLock -> ioLock -> pathLock"), std::string::npos) << "the rule is named";
  }
  // A recursive lock taken again is no breach; once let go, it holds nothing.
  int io = 0, exchange = 0;
  broken.clear();
  platform::rules::Taking(Ch::kLockOrder, Ch::kIoLock, &io);
  platform::rules::Taking(Ch::kLockOrder, Ch::kIoLock, &io);
  platform::rules::Released(&io);
  platform::rules::Released(&io);
  platform::rules::Taking(Ch::kLockOrder, Ch::kExchangeLock, &exchange);
  platform::rules::Released(&exchange);
  EXPECT_TRUE(broken.empty()) << broken.front();
}

// The channel's own paths, where the build checks them (a breach would
// reach the handler).
TEST_F(LockOrder, TheChannelKeepsItsOrder) {
  auto device = sim::PlugDevice(sim::Kind::Mouse);
  const std::wstring path = simtest::CollectionPath(*device, 4);
  ASSERT_FALSE(path.empty());
  Ch channel;
  channel.SetConnectionType(1);
  ASSERT_TRUE(channel.AttachWired(path.c_str()));
  DeviceInfoBlock info{};
  EXPECT_EQ(channel.ReadDeviceInfo(&info), zelproto::kResultOk);
  {
    CConfigSession session(channel);
    const std::uint8_t block[2] = {0, 1};
    EXPECT_EQ(channel.WriteProfileBlock(block, 2, 0), zelproto::kResultOk);
  }
  EXPECT_TRUE(channel.IsDevicePresent());
  EXPECT_TRUE(channel.SwitchToWired(path.c_str()));
  channel.CloseReceiver();
  channel.DetachWired();
  channel.Detach();
  sim::RemoveAllDevices();
  EXPECT_TRUE(broken.empty()) << broken.front();
}

}  // namespace lockorder
