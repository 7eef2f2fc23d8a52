// A page's event thread is waited for however long its last event takes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "../support/keyboard_page.h"
#include "devices/page/DeviceEventListener.h"
#include "platform/debug.h"

namespace {

// A page's event thread calls the page: when its last event overruns the
// stop's time it is waited for, never left running behind the page.
TEST(PageThreads, AStopWaitsForAnEventThatOverrunsItsTime) {
  kbdtest::KeyboardPage rig;
  rig.Plug(false);
  CHidDevice transport;
  ASSERT_TRUE(transport.Open(rig.NotifyPath().c_str(), true, false, true, false));
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE left = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> finished{false};
  CDeviceEventListener listener;
  listener.Start(
      transport, [] { return true; },
      [&](std::uint16_t) {
        SetEvent(entered);
        WaitForSingleObject(release, INFINITE);
        finished = true;
        SetEvent(left);
      },
      L"slow events");
  rig.device->SendEvent(0x401);
  ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);
  // The overrun is reported; only then does the event end.
  platform::SetDebugSink([&](const std::wstring& text) {
    if (text.find(L"did not end within") != std::wstring::npos) SetEvent(release);
  });
  const bool inTime = listener.Stop(20);
  platform::SetDebugSink({});
  EXPECT_FALSE(inTime);
  EXPECT_TRUE(finished.load()) << "the stop returned while the thread still ran";
  // A thread left running must end before what it uses goes.
  SetEvent(release);
  WaitForSingleObject(left, 10000);
  CloseHandle(entered);
  CloseHandle(release);
  CloseHandle(left);
}

}  // namespace
