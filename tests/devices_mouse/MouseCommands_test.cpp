// The mouse page's commands on its command worker: a power read of a silent
// mouse returns at once, one at a time; an attach whose reads failed is read
// again until the mouse answers, showing the profile's stages meanwhile, and
// a change made meanwhile waits for the reads and goes over what they read;
// another profile chosen drops the block the one before still owed; a change
// goes to the mouse's own profile it was made in, and its retry too.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "MousePage.h"
#include "core/MouseProfiledata.h"
#include "devices/mouse/MouseBlocks.h"
#include "platform/sync/clock.h"

namespace {

TEST(MouseCommands, APowerReadOfASilentMouseReturnsAtOnceAndOneWaitsAtATime) {
  mousetest::MousePage m;
  auto mouse = m.Plug(sim::Kind::Mouse);
  m.page().OnDeviceAttached();
  pagetest::Settle(m.page());
  m.page().StopLightThread();
  platform::FakeClock clock;
  platform::SetClock(&clock);
  mouse->SetStalled(true);
  mouse->ClearLog();
  pagetest::ReturnsWithoutTheDevice(
      clock, [&] { m.page().UpdatePowerStatus(); }, "the power read");
  pagetest::ReturnsWithoutTheDevice(
      clock, [&] { m.page().UpdatePowerStatus(); }, "a second power read");
  mouse->SetStalled(false);
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return m.page().AreCommandsSettled(); }));
  platform::SetClock(nullptr);
  // The second poll came while the first waited: only one read was made.
  const std::vector<mousetest::Sent> sent = m.Requests();
  EXPECT_LE(std::count_if(sent.begin(), sent.end(), [](const mousetest::Sent& s) { return s.command == 0x1A; }), 1);
  mouse->ClearLog();
  m.page().UpdatePowerStatus();
  pagetest::Settle(m.page());
  EXPECT_EQ(m.Requests(), (std::vector<mousetest::Sent>{{0x1A, 6, 0}}));
}

// Found in use: a mouse that refused its key table while it attached kept
// its stages at 0 and refused "Save to device" until it was plugged again.
TEST(MouseCommands, AnAttachWhoseReadsFailedIsReadAgainOnceTheMouseAnswers) {
  mousetest::MousePage m;
  auto mouse = m.Plug(sim::Kind::Mouse);
  auto* entry = new pagetest::LinkEntry(m.page());
  static_cast<DuiLib::CContainerUI*>(m.Find(L"mouse_option_layout"))->Add(entry);
  m.page().SetDeviceOptionPanel(nullptr, entry);
  sim::Fault refused;
  refused.type = sim::Fault::kStatus;
  refused.command = 0x07;
  mouse->AddFault(refused);
  platform::FakeClock clock;
  platform::SetClock(&clock);
  m.page().OnDeviceAttached();
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return m.page().AreCommandsSettled(); }));
  m.page().StopLightThread();

  // The profile's stages, with the DPI the mouse's information block gives them.
  const std::vector<DpiStage> stages = m.page().GetDpiStages();
  ASSERT_FALSE(stages.empty());
  const int dpi = mouse::DpiOfValue(mouse::DpiParamsOf(m.page().DeviceInfo()), stages[0].dpiX);
  EXPECT_NE(dpi, 0);
  EXPECT_EQ(m.Find(L"DPI_edit_0")->GetText(), std::to_wstring(dpi).c_str());
  EXPECT_TRUE(m.page().KeyToHardware().empty());
  EXPECT_NE(pagetest::Await(m.page(), [&](auto done) { return m.page().SendCurrentKeyTable(0, done); }), 1);

  // Still refused: read again and again, nothing written meanwhile.
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return entry->attaches >= 2 && m.page().AreCommandsSettled(); }));
  EXPECT_TRUE(m.page().KeyToHardware().empty());
  mouse->ClearFaults();
  const int before = entry->attaches;
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return entry->attaches > before && m.page().AreCommandsSettled(); }));
  m.page().StopLightThread();
  EXPECT_FALSE(m.page().KeyToHardware().empty()) << "the mouse was not read again";
  const int attaches = entry->attaches;
  clock.Advance(10000);
  platform::msg::DispatchPending();
  EXPECT_EQ(entry->attaches, attaches) << "a mouse read whole is not read again";
  platform::SetClock(nullptr);
  EXPECT_EQ(pagetest::Await(m.page(), [&](auto done) { return m.page().SendCurrentKeyTable(0, done); }), 1);
  m.ExpectSessionsEnded();
}

// Found in use: the profile read refused at attach, a light change and a
// DPI slider move wrote the profile's active stage over the mouse's own.
TEST(MouseCommands, AChangeMadeWhileTheAttachReadsFailWaitsAndGoesOverWhatTheMouseHolds) {
  mousetest::MousePage m;
  auto mouse = m.Plug(sim::Kind::Mouse);
  auto* entry = new pagetest::LinkEntry(m.page());
  static_cast<DuiLib::CContainerUI*>(m.Find(L"mouse_option_layout"))->Add(entry);
  m.page().SetDeviceOptionPanel(nullptr, entry);
  // Set on the mouse: profile 2, its 4th stage active.
  constexpr int kMouseStage = 3;
  mouse->SendEvent(0x1100 | kMouseStage << 4 | 2);
  sim::Fault refused;
  refused.type = sim::Fault::kStatus;
  refused.command = 0x05;
  mouse->AddFault(refused);
  platform::FakeClock clock;
  platform::SetClock(&clock);
  m.page().OnDeviceAttached();
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return m.page().AreCommandsSettled(); }));
  m.page().StopLightThread();
  ASSERT_NE(m.page().ProfileData().GetActiveStage(), kMouseStage);

  // A light change and a DPI slider move, as the Mouse tab makes them.
  mouse->ClearLog();
  LightInfo light = m.page().GetLightSettings();
  light.mode = light.mode == 1 ? 2 : 1;
  light.red = static_cast<std::uint8_t>(light.red + 1);
  m.page().SetLightSettings(light);
  m.page().SaveProfileData();
  std::vector<int> results;
  auto note = [&](int r) { results.push_back(r); };
  m.page().SendProfileSettings(0, 0, 1, 1920, 1080, note);
  std::vector<DpiStage> stages = m.page().GetDpiStages();
  ASSERT_FALSE(stages.empty());
  const std::uint16_t dpi = static_cast<std::uint16_t>(stages[0].dpiX + 1);
  stages[0].dpiX = dpi;
  m.page().SetDpiStages(stages);
  m.page().SaveProfileData();
  m.page().SendProfileSettings(0, 0, 1, 1920, 1080, note);

  // Still refused: nothing written meanwhile.
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return entry->attaches >= 2 && m.page().AreCommandsSettled(); }));
  auto writes = [&] {
    const std::vector<mousetest::Sent> sent = m.Requests();
    return std::count_if(sent.begin(), sent.end(), [](const mousetest::Sent& s) { return s.command == 0x06; });
  };
  EXPECT_EQ(writes(), 0) << "a block was written before the mouse was read";
  EXPECT_TRUE(results.empty());

  mouse->ClearFaults();
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return results.size() == 2 && m.page().AreCommandsSettled(); }));
  platform::SetClock(nullptr);
  m.page().StopLightThread();
  EXPECT_EQ(results, (std::vector<int>{1, 1}));
  EXPECT_GT(writes(), 0);
  {
    auto hold = mouse->Lock();
    // The changes go to the profile the mouse is in, and it stays there.
    EXPECT_EQ(mouse->Firmware().ActiveProfile(), 2);
    const std::uint8_t* mem = mouse->Firmware().ProfileMemory().data() + 2 * mouse::kProfileStride;
    EXPECT_EQ(mem[12], kMouseStage) << "the mouse's active stage was not kept";
    EXPECT_EQ(mem[6], light.red) << "the light change did not reach the mouse";
    EXPECT_EQ(mem[mouse::kBlockStages + 2] | mem[mouse::kBlockStages + 3] << 8, dpi)
        << "the DPI change did not reach the mouse";
  }
  EXPECT_EQ(m.page().LastProfileBlock()[12], kMouseStage);
  EXPECT_EQ(m.page().GetLightSettings().mode, light.mode);
  EXPECT_EQ(m.page().GetLightSettings().red, light.red);
  m.ExpectSessionsEnded();
}

// Another profile chosen: the block the profile before still owed the mouse
// (refused) is not written again after the switch.
TEST(MouseCommands, AProfileSwitchDropsTheBlockTheProfileBeforeOwed) {
  mousetest::MousePage m;
  auto mouse = m.Plug(sim::Kind::Mouse);
  platform::FakeClock clock;
  platform::SetClock(&clock);
  m.page().OnDeviceAttached();
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return m.page().AreCommandsSettled(); }));
  m.page().StopLightThread();
  sim::Fault refused;
  refused.type = sim::Fault::kStatus;
  refused.command = 0x06;
  mouse->AddFault(refused);
  LightInfo light = m.page().GetLightSettings();
  light.red = static_cast<std::uint8_t>(light.red + 1);
  m.page().SetLightSettings(light);
  std::vector<int> results;
  m.page().SendProfileSettings(0, 0, 1, 1920, 1080, [&](int r) { results.push_back(r); });
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return !results.empty() && m.page().AreCommandsSettled(); }));
  ASSERT_TRUE(m.page().GetLink().IsDue(kCommandProfileBlock));

  mouse->ClearFaults();
  mouse->ClearLog();
  m.page().ForgetDueWrites();
  // The link check a retry is due at.
  clock.Advance(CDeviceLink::kRetryMs + 50);
  m.page().RetryRefusedWrites();
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return m.page().AreCommandsSettled(); }));
  platform::SetClock(nullptr);
  m.page().StopLightThread();
  for (const mousetest::Sent& s : m.Requests()) EXPECT_NE(s.command, 0x06) << "the block before went after the switch";
  m.ExpectSessionsEnded();
}

}  // namespace

namespace {

// The mouse attached in profile 0 with the page's commands on a fake clock.
struct OwnProfile {
  OwnProfile() {
    mouse = m.Plug(sim::Kind::Mouse);
    platform::SetClock(&clock);
    m.page().OnDeviceAttached();
    Settle();
    m.page().StopLightThread();
  }
  ~OwnProfile() { platform::SetClock(nullptr); }
  void Settle() {
    ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return m.page().AreCommandsSettled(); }));
  }
  // The mouse moves to another of its profiles by itself, and says so.
  void MouseChooses(int profile) {
    mouse->SendEvent(static_cast<std::uint16_t>(0x1000 | profile));
    m.page().OnDeviceProfileSwitched(0x1000 | profile);
    Settle();
  }
  // A light change as the lighting panel's forwarders make it.
  void ChangeLight(const std::function<void(LightInfo&)>& change, CCommandWorker::Done done = {}) {
    LightInfo record = m.page().GetLightSettings();
    change(record);
    m.page().SetLightSettings(record);
    m.page().SaveProfileData();
    m.page().ApplyProfileLighting();
    m.page().SendProfileSettings(0, 0, 1, 1920, 1080, std::move(done));
  }
  std::vector<std::uint8_t> Block(int profile) {
    auto hold = mouse->Lock();
    const auto& mem = mouse->Firmware().ProfileMemory();
    const auto at = mem.begin() + profile * mouse::kProfileStride;
    return {at, at + static_cast<std::ptrdiff_t>(mouse::kProfileBlockSize)};
  }
  mousetest::MousePage m;
  std::shared_ptr<sim::SimDevice> mouse;
  platform::FakeClock clock;
};

// Found in use: in the mouse's own profile 2 a direction and a colour change
// went to its block with the light it already held, the file did not keep
// them, and the next start showed the mouse's old light.
TEST(MouseOwnProfile, ALightChangeInTheMousesOwnProfileReachesItsBlockAndTheFile) {
  OwnProfile o;
  o.MouseChooses(2);
  ASSERT_EQ(o.m.page().DeviceLightState().profile, 2);
  const std::vector<std::uint8_t> profile0 = o.Block(0);
  const std::uint8_t direction = o.m.page().GetLightSettings().direction == 0 ? 1 : 0;
  o.ChangeLight([&](LightInfo& r) { r.direction = direction; });
  o.ChangeLight([](LightInfo& r) {
    r.multiColor = 0;
    r.red = 0xFF;
    r.green = 0x80;
    r.blue = 0x00;
  });
  o.Settle();
  const std::vector<std::uint8_t> block = o.Block(2);
  EXPECT_EQ(block[4], direction) << "the direction did not reach profile 2's block";
  EXPECT_EQ((std::vector<std::uint8_t>{block[5], block[6], block[7], block[8]}),
            (std::vector<std::uint8_t>{0, 0xFF, 0x80, 0x00}))
      << "the colour did not reach profile 2's block";
  EXPECT_EQ(o.Block(0), profile0) << "profile 0's block was written";
  EXPECT_EQ(o.m.page().GetLightSettings().red, 0xFF);
  EXPECT_FALSE(o.m.page().GetLink().IsDue(kCommandProfileBlock + 2 * kCommandSlotStride));
  CMouseProfiledata file;
  file.LoadSection(o.m.page().ProfileData().GetProfilePath());
  EXPECT_EQ(file.GetLightInfo().direction, direction) << "the file lost the direction";
  EXPECT_EQ(file.GetLightInfo().red, 0xFF) << "the file lost the colour";
  EXPECT_EQ(file.GetLightInfo().green, 0x80);
  o.m.ExpectSessionsEnded();
}

// Found in use: a profile-0 change the mouse refused, then the mouse moved
// to its profile 2 by itself; the retry wrote profile 2's block (with the
// host's flag and screen size) and profile 0's change stayed due.
TEST(MouseOwnProfile, ARetryGoesToTheProfileOfTheChangeItRetries) {
  OwnProfile o;
  sim::Fault refused;
  refused.type = sim::Fault::kStatus;
  refused.command = 0x06;
  o.mouse->AddFault(refused);
  std::vector<int> results;
  o.ChangeLight([](LightInfo& r) { r.red = static_cast<std::uint8_t>(r.red + 1); },
                [&](int r) { results.push_back(r); });
  const std::uint8_t red = o.m.page().GetLightSettings().red;
  ASSERT_TRUE(pagetest::AdvanceUntil(o.clock, [&] { return !results.empty() && o.m.page().AreCommandsSettled(); }));
  ASSERT_TRUE(o.m.page().GetLink().IsDue(kCommandProfileBlock));
  o.mouse->ClearFaults();
  o.MouseChooses(2);
  const std::vector<std::uint8_t> profile2 = o.Block(2);

  o.clock.Advance(CDeviceLink::kRetryMs + 50);
  o.m.page().RetryRefusedWrites();
  o.Settle();
  EXPECT_EQ(o.Block(2), profile2) << "the retry went into profile 2";
  EXPECT_EQ(o.Block(0)[6], red) << "profile 0 did not get its change";
  {
    auto hold = o.mouse->Lock();
    EXPECT_EQ(o.mouse->Firmware().ActiveProfile(), 2) << "the retry moved the mouse out of its profile";
  }
  EXPECT_FALSE(o.m.page().GetLink().IsDue(kCommandProfileBlock)) << "profile 0's change stayed due";
  EXPECT_TRUE(o.m.page().AreChangesTaken());
  o.m.ExpectSessionsEnded();
}

}  // namespace
