// The hand-over of follow-ups to the UI thread: one hold for every page's
// hand-over while a follow-up runs a loop of its own, and a follow-up that
// throws costs only itself.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "devices/page/DeviceEventListener.h"
#include "platform/debug.h"
#include "platform/msg/window.h"

namespace handovertest {

void Pump() {
  for (int i = 0; i < 8; ++i) platform::msg::DispatchPending();
}

TEST(UiHandOver, AFollowUpOfAnotherPageWaitsForTheLoopOfOneThatRuns) {
  CUiHandOver a, b;
  std::string order;
  a.Post([&] {
    order += "A(";
    // A modal box's loop: what comes meanwhile is dispatched here.
    b.Post([&] { order += "B"; });
    a.Post([&] { order += "a"; });
    Pump();
    order += ")";
  });
  Pump();
  EXPECT_EQ(order, "A()aB");
  EXPECT_FALSE(a.HasQueued());
  EXPECT_FALSE(b.HasQueued());
}

TEST(UiHandOver, AFollowUpThatThrowsIsLoggedAndTheNextOnesRun) {
  std::wstring logged;
  platform::SetDebugSink([&](const std::wstring& text) { logged += text; });
  CUiHandOver a, b;
  std::string order;
  a.Post([] { throw std::runtime_error("lost"); });
  a.Post([&] { order += "a"; });
  b.Post([&] { order += "b"; });
  Pump();
  platform::SetDebugSink({});
  EXPECT_EQ(order, "ab");
  EXPECT_NE(logged.find(L"a follow-up failed: lost"), std::wstring::npos)
      << "logged: " << std::string(logged.begin(), logged.end());
}

}  // namespace handovertest
