// A device that stalls after its attach while nobody writes to it: when the
// user comes back to it (its tab chosen, the window activated, the window
// brought up from the tray) one harmless read tells, and the tab says the
// device does not answer within 1.5 s; no session is begun for it, and the
// device answering again is told the same way.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/msg/window.h"
#include "shell/ShellMessages.h"
#include "tests/faults/FaultRig.h"

namespace faults {
namespace {

constexpr int kToldWithinMs = 1500;
static_assert(CDeviceCommandChannel::kSilenceNoticeMs < kToldWithinMs);

struct Way {
  const char* name;
  std::function<void(CMainWnd&)> come;
};

const Way kWays[] = {
    {"its tab chosen", [](CMainWnd& w) { w.OnDeviceSelectChanged(); }},
    {"the window activated",
     [](CMainWnd& w) {
       w.SendMessage(WM_ACTIVATE, 0, 0);
       w.SendMessage(WM_ACTIVATE, 1, 0);
     }},
    {"the window brought up from the tray",
     [](CMainWnd& w) {
       ::ShowWindow(w.GetHWND(), SW_HIDE);
       w.SendMessage(kMsgTray, 0, WM_LBUTTONUP);
     }},
};

int Count(sim::SimDevice& device, std::uint8_t command) {
  int n = 0;
  for (const sim::LogEntry& e : device.Log())
    n += e.type == sim::LogEntry::kOut && e.bytes.size() == 64 && e.bytes[0] == 0x04 && e.bytes[3] == command;
  return n;
}

TEST(LinkProbe, AStalledDeviceIsToldWhenTheUserComesBackToIt) {
  for (sim::Kind kind : {sim::Kind::Keyboard, sim::Kind::Mouse}) {
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(sim::KindName(kind)) + ", " + way.name);
      Rig rig(kind);
      rig.Attach();
      ASSERT_TRUE(rig.page()->IsDeviceAnswering());
      // Idle: nothing is exchanged on a timer.
      rig.device().ClearLog();
      rig.Settle(5000);
      EXPECT_EQ(Count(rig.device(), 0x03), 0) << "the idle link exchanged something";

      rig.device().SetStalled(true);
      // Told by the probe's silence (the channel tells it after its first
      // kSilenceNoticeMs; fake time races on here, so no wait is measured).
      rig.Bounded([&] {
        way.come(rig.main());
        const std::int64_t start = rig.clock().NowMicros();
        while (rig.page()->IsDeviceAnswering() && rig.clock().NowMicros() - start < 10 * kToldWithinMs * 1000)
          platform::msg::DispatchPending();
      });
      EXPECT_FALSE(rig.page()->IsDeviceAnswering()) << "the stalled device is shown as fine";

      // Once the probe that met the silence has ended, the next one tells.
      rig.device().SetStalled(false);
      rig.Bounded([&] {
        rig.RunCommands();
        way.come(rig.main());
        const std::int64_t start = rig.clock().NowMicros();
        while (!rig.page()->IsDeviceAnswering() && rig.clock().NowMicros() - start < 10 * kToldWithinMs * 1000)
          platform::msg::DispatchPending();
      });
      EXPECT_TRUE(rig.page()->IsDeviceAnswering()) << "the device answering again is not told";
      EXPECT_EQ(Count(rig.device(), 0x01), 0) << "a session was begun for the probe";
      EXPECT_EQ(rig.device().Problems(), std::vector<std::string>{});
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace faults
