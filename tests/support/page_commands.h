// A page's commands run on its command worker and come back to the UI
// thread: these wait for them in tests that play the UI thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "devices/page/MarluneUSBDevice.h"
#include "devices/page/PageMessages.h"
#include "dui/UIControl.h"
#include "platform/msg/window.h"
#include "platform/sync/clock.h"

namespace pagetest {

// What no command ever returns: the command's done never ran.
constexpr int kNoResult = -999;

// Until the worker has nothing left and every follow-up it handed to the UI
// thread has run (a follow-up may hand over further commands).
inline void Settle(CMarluneUSBDevice& page) {
  for (int round = 0; round < 1000; ++round) {
    ASSERT_TRUE(page.GetCommands().WaitIdle(60000)) << "the page's commands did not end";
    platform::msg::DispatchPending();
    if (page.AreCommandsSettled()) return;
  }
  FAIL() << "the page's commands kept coming";
}

// Issues one command, lets it run and returns its result: issue gets the
// done to hand on.
template <typename Issue>
int Await(CMarluneUSBDevice& page, Issue issue) {
  std::optional<int> result;
  issue([&result](int r) { result = r; });
  Settle(page);
  return result.value_or(kNoResult);
}

// Runs a page operation on the calling (UI) thread while nobody moves the
// fake clock: a device exchange made on it would wait on the clock. An
// operation that waited is reported and then let finish.
inline void ReturnsWithoutTheDevice(platform::FakeClock& clock, const std::function<void()>& operation,
                                    const char* what) {
  std::promise<void> returned;
  auto watch = std::async(std::launch::async, [&clock, what, done = returned.get_future()] {
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return;
    ADD_FAILURE() << what << " waited for the silent device";
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) clock.Advance(50);
  });
  operation();
  returned.set_value();
  watch.get();
}

// Stands in for the tab entry: its link timer runs the attach again.
class LinkEntry : public DuiLib::CControlUI {
 public:
  explicit LinkEntry(CMarluneUSBDevice& page) : page_(page) {}
  void DoEvent(DuiLib::TEventUI& event) override {
    if (event.Type != DuiLib::UIEVENT_TIMER || event.wParam != kTimerLinkCheck) return CControlUI::DoEvent(event);
    m_pManager->KillTimer(this, kTimerLinkCheck);
    ++attaches;
    page_.OnDeviceAttached();
  }
  int attaches = 0;

 private:
  CMarluneUSBDevice& page_;
};

// Moves fake time on, running what reached the UI thread, until the
// condition holds; false when it never did.
inline bool AdvanceUntil(platform::FakeClock& clock, const std::function<bool()>& condition) {
  for (int i = 0; i < 20000; ++i) {
    platform::msg::DispatchPending();
    if (condition()) return true;
    clock.Advance(50);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

}  // namespace pagetest
