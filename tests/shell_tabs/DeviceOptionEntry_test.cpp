// The tab entry hears from the page it shows, and only from it: an entry
// given another page (or none) leaves the old one without its listener and
// its timers' owner, and a page that outlives its entry never calls it.
#include <gtest/gtest.h>

#include <memory>

#include "devices/page/MarluneUSBDevice.h"
#include "shell/DeviceOptionUI.h"

namespace {

class ListenedPage : public CMarluneUSBDevice {
 public:
  bool Listened() const { return static_cast<bool>(m_AnsweringListener); }
  void Tell(bool answering) {
    if (m_AnsweringListener) m_AnsweringListener(answering);
  }
};

TEST(DeviceOptionEntry, APageTheEntryNoLongerShowsIsLeftAlone) {
  ListenedPage first;
  ListenedPage second;
  auto entry = std::make_unique<CDeviceOptionUI>();
  entry->SetDevice(&first);
  ASSERT_TRUE(first.Listened());
  EXPECT_EQ(first.GetDeviceOptionPanel(), entry.get());

  entry->SetDevice(&second);
  EXPECT_FALSE(first.Listened()) << "the page the entry left still tells it";
  EXPECT_EQ(first.GetDeviceOptionPanel(), nullptr);
  EXPECT_EQ(first.GetDeviceOptionControl(), nullptr);
  EXPECT_TRUE(second.Listened());
  EXPECT_EQ(second.GetDeviceOptionPanel(), entry.get());

  entry->SetDevice(nullptr);
  EXPECT_FALSE(second.Listened());
  EXPECT_EQ(second.GetDeviceOptionPanel(), nullptr);

  // The page outlives its entry: what it tells then reaches nobody.
  entry->SetDevice(&second);
  entry.reset();
  second.Tell(false);
  second.Tell(true);
}

}  // namespace
