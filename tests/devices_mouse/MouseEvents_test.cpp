// The mouse's device events: what each value asks of the page, the events
// of the simulated mouse moving the page, and the page's threads across
// many attaches.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <thread>

#include "MousePage.h"
#include "devices/mouse/MouseEvents.h"

namespace {

using namespace mousetest;
using sim::Kind;

// The same value can mean different things by kind: 0x403 asks for the reactive effect with kind 2
// and for a profile switch with kind 6. With kind 1 even 0x1023, a switch for kind 2, asks for
// nothing.
TEST(MouseEventTable, WhatEachValueAsks) {
  struct Case {
    std::uint16_t value;
    int kind;
    bool reload, reactive, profileSwitch;
  };
  const Case cases[] = {
      {0x401, 2, true, false, false},   {0x402, 6, true, false, false},   {0x403, 2, false, true, false},
      {0x403, 6, false, false, true},   {0x1023, 2, false, false, true},  {0x1123, 6, false, false, true},
      {0x0000, 2, false, false, false}, {0x0400, 2, false, false, false}, {0x1023, 1, false, false, false},
  };
  for (const Case& c : cases) {
    const mouse::EventActions a = mouse::ClassifyEvent(c.value, c.kind);
    EXPECT_EQ(a.reload, c.reload) << std::hex << c.value << " " << c.kind;
    EXPECT_EQ(a.reactive, c.reactive) << std::hex << c.value << " " << c.kind;
    EXPECT_EQ(a.profileSwitch, c.profileSwitch) << std::hex << c.value << " " << c.kind;
  }
  struct Switch {
    int value, profile, stage;
  };
  // The low hex digit is the profile and the next one the stage, but the stage counts only in the
  // 0x11 form. 0x1123 gives profile 3 and stage 2, while 0x1023 gives profile 3 and no stage.
  // Other values give -1 for both, including 0x403, although the table above treats it as a switch
  // for kind 6.
  for (const Switch& s : {Switch{0x1023, 3, -1}, Switch{0x1123, 3, 2}, Switch{0x1223, -1, -1}, Switch{0x403, -1, -1}}) {
    const mouse::ProfileSwitch p = mouse::ProfileSwitchOf(s.value);
    EXPECT_EQ(p.profile, s.profile) << std::hex << s.value;
    EXPECT_EQ(p.stage, s.stage) << std::hex << s.value;
  }
}

// Polls the UI queue until the condition holds or five seconds have passed.
template <typename F>
bool PumpUntil(MousePage& m, F condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    m.Pump();
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look after the deadline, so a condition that became true during the final sleep still
  // counts.
  return condition();
}

class MouseEvents : public ::testing::Test {
 protected:
  // Plugs in a mouse, lets the attach settle and only then opens the listener, so events arrive at
  // a page that has already read its device. The assertion at the end leaves only this helper when
  // it fails; the calling test carries on.
  void Attach(Kind kind) {
    mouse = m.Plug(kind);
    m.page().OnDeviceAttached();
    pagetest::Settle(m.page());
    const int listener = sim::IsReceiver(kind) ? mouse::kReceiverInterface : mouse::kWiredInterface;
    m.page().OpenSyncListener(DevicePath(*mouse, 3).c_str(), listener);
    ASSERT_TRUE(m.page().IsSyncListenerRunning(listener));
  }
  bool ActiveStageShown(int stage) {
    auto* o = m.Get<DuiLib::COptionUI>((L"DPI_select_check_" + std::to_wstring(stage)).c_str());
    return o && o->IsSelected();
  }
  MousePage m;
  std::shared_ptr<sim::SimDevice> mouse;
};

TEST_F(MouseEvents, AStageChosenOnTheMouseMovesThePage) {
  for (Kind kind : {Kind::Mouse, Kind::MouseReceiver}) {
    // Each kind gets its own page in place of the fixture's, so both start with stage 1 active and
    // the second run does not inherit the first one's stage.
    MousePage page;
    auto dev = page.Plug(kind);
    page.page().OnDeviceAttached();
    pagetest::Settle(page.page());
    const int listener = sim::IsReceiver(kind) ? mouse::kReceiverInterface : mouse::kWiredInterface;
    page.page().OpenSyncListener(DevicePath(*dev, 3).c_str(), listener);
    ASSERT_TRUE(page.Get<DuiLib::COptionUI>(L"DPI_select_check_1")->IsSelected());
    dev->SendEvent(0x1130);  // profile 0, stage 3
    EXPECT_TRUE(PumpUntil(page, [&] { return page.Get<DuiLib::COptionUI>(L"DPI_select_check_3")->IsSelected(); }))
        << sim::KindName(kind);
    EXPECT_FALSE(page.Get<DuiLib::COptionUI>(L"DPI_select_check_1")->IsSelected());
    // Byte 12 of a profile block holds the active stage. The page's copy of the block has to
    // follow the event too, as does the stage in the loaded profile.
    EXPECT_EQ(page.page().LastProfileBlock()[12], 3);
    EXPECT_EQ(page.page().ProfileData().GetActiveStage(), 3);
    {
      auto lock = dev->Lock();
      // Profile blocks are 128 bytes long, so profile 2 starts at 256 and its active stage sits at
      // 268. It is written before the event, because the event carries no stage and the page has
      // to fetch it.
      dev->Firmware().ProfileMemory()[2 * 128 + 12] = 2;
    }
    dev->SendEvent(0x1002);  // profile 2 only: the page shows its block
    EXPECT_TRUE(PumpUntil(page, [&] {
      // The profile number alone is not enough to wait for: the block still has to be read, so the
      // commands must be settled and the stage shown as well.
      return page.page().DeviceLightState().profile == 2 && page.page().AreCommandsSettled() &&
             page.Get<DuiLib::COptionUI>(L"DPI_select_check_2")->IsSelected();
    })) << sim::KindName(kind);
    EXPECT_EQ(page.page().ProfileData().GetActiveStage(), 3) << "the profile file took another profile's stage";
  }
}

// Stands in for the tab entry: its reload timer reloads the page.
class ReloadEntry : public DuiLib::CControlUI {
 public:
  explicit ReloadEntry(CMarluneMouseDevice& page) : page_(page) {}
  void DoEvent(DuiLib::TEventUI& event) override {
    // Only the reload timer is handled here; every other event goes on to the base control.
    if (event.Type != DuiLib::UIEVENT_TIMER || event.wParam != 1002) return DuiLib::CControlUI::DoEvent(event);
    // A timer keeps firing until it is killed, so it is stopped before the reload. The test
    // expects exactly one.
    m_pManager->KillTimer(this, 1002);
    ++reloads;
    page_.ReloadFromDevice();
  }
  int reloads = 0;

 private:
  CMarluneMouseDevice& page_;
};

TEST_F(MouseEvents, AReloadEventReadsTheMouseAgain) {
  Attach(Kind::Mouse);
  auto* entry = new ReloadEntry(m.page());
  // The container takes over the entry created with new, and adding it also gives it the paint
  // manager that its timer handling uses.
  static_cast<DuiLib::CContainerUI*>(m.Find(L"mouse_option_layout"))->Add(entry);
  m.page().SetDeviceOptionPanel(nullptr, entry);
  {
    auto lock = mouse->Lock();
    mouse->Firmware().ProfileMemory()[1] = 4;  // flash, chosen on the mouse
  }
  mouse->SendEvent(0x401);
  // The counter only shows that the reload began. The commands must settle too before the new mode
  // can be read from the page.
  EXPECT_TRUE(PumpUntil(m, [&] { return entry->reloads == 1 && m.page().AreCommandsSettled(); }));
  EXPECT_EQ(m.page().GetLightSettings().mode, 4);
  EXPECT_EQ(m.page().ProfileData().GetLightInfo().mode, 4);
}

TEST_F(MouseEvents, TheReactiveKeyLightsTheWiredMouseOnly) {
  Attach(Kind::Mouse);
  LightInfo light = m.page().GetLightSettings();
  // The effect is applied before the event is sent; a phase other than 0 then shows that the event
  // reached the lighting.
  light.mode = 6;
  m.page().ProfileData().SetLightInfo(light);
  m.page().ApplyProfileLighting();
  mouse->SendEvent(0x403);
  EXPECT_TRUE(PumpUntil(m, [&] { return m.page().ReactivePhase(7) != 0; }));
}

// Linux lists one entry per thread in this directory. The entries starting with a dot are the
// directory links and are skipped; if the directory cannot be opened the count is 0.
int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// A notification interface that does not open: its thread idles without
// reading, closing it does not hang, and a later good open takes events.
TEST_F(MouseEvents, AListenerThatFailsToOpenTakesNothingUntilOneOpens) {
  mouse = m.Plug(Kind::Mouse);
  m.page().OnDeviceAttached();
  pagetest::Settle(m.page());
  m.page().OpenSyncListener(L"\\\\?\\hid#vid_1209&pid_0099&mi_01#sim:none", mouse::kWiredInterface);
  EXPECT_FALSE(m.page().GetNotifyChannel().IsListenerOpen(false));
  m.page().CloseSyncListener(mouse::kWiredInterface);
  m.page().OpenSyncListener(L"", mouse::kWiredInterface);
  EXPECT_FALSE(m.page().GetNotifyChannel().IsListenerOpen(false));

  m.page().OpenSyncListener(DevicePath(*mouse, 3).c_str(), mouse::kWiredInterface);
  // Both are asserted before the event is sent, since an event without an open listener would
  // never move the page.
  ASSERT_TRUE(m.page().GetNotifyChannel().IsListenerOpen(false));
  ASSERT_TRUE(m.page().IsSyncListenerRunning(mouse::kWiredInterface));
  mouse->SendEvent(0x1002);
  EXPECT_TRUE(PumpUntil(m, [&] { return m.page().DeviceLightState().profile == 2; }));
  m.page().CloseSyncListener(mouse::kWiredInterface);
  EXPECT_FALSE(m.page().IsSyncListenerRunning(mouse::kWiredInterface));
}

TEST_F(MouseEvents, ReattachingKeepsOneThreadOfEachKind) {
  Attach(Kind::Mouse);
  // The baseline is taken with the listener and the light thread already running. One thread left
  // behind per round would put the count 100 above it.
  const int running = ThreadCount();
  const std::wstring events = DevicePath(*mouse, 3);
  for (int i = 0; i < 100; ++i) {
    m.page().OnDeviceAttached();
    pagetest::Settle(m.page());
    m.page().ReopenSyncListener(events.c_str(), mouse::kWiredInterface);
  }
  // A joined thread can stay in the system's task list for a moment after
  // the join returns, so the count is polled until it settles.
  EXPECT_TRUE(PumpUntil(m, [&] { return ThreadCount() == running; })) << ThreadCount() << " threads";
  EXPECT_TRUE(m.page().IsLightThreadRunning());
  EXPECT_TRUE(m.page().IsSyncListenerRunning(mouse::kWiredInterface));
  m.page().CloseSyncListener(mouse::kWiredInterface);
  m.page().StopLightThread();
  EXPECT_FALSE(m.page().IsSyncListenerRunning(mouse::kWiredInterface));
  EXPECT_FALSE(m.page().IsLightThreadRunning());
  // Two fewer than the baseline: the listener's thread and the light thread.
  EXPECT_TRUE(PumpUntil(m, [&] { return ThreadCount() == running - 2; })) << ThreadCount() << " threads";
}

}  // namespace
