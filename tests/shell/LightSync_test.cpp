// Light synchronisation: the steps of each effect and their rates, the
// settings' limits, the colour reaching the pages that take part, and the
// light-sync thread idling and stepping on the fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/LightEngine.h"
#include "core/LightTables.h"
#include "panels/LightControlUI.h"
#include "shell/LightSync.h"
#include "shell/PanelsOfPage.h"
#include "tests/shell/ShellFixture.h"

namespace {

// Checks light synchronisation at two levels. The effect tests drive a bare CLightSyncEffect with
// settings and tick values of their own; its phase, wheel positions and blink state carry over
// between calls, so the order of calls is part of what they check and each case starts with a new
// effect. The page tests use the main window, joining pages through their command channels and
// reading back the LED colours those pages hold. The last two run the real thread against the fake
// clock. This helper fixes the colour at 10, 20, 30, so single-colour tests can expect it
// literally.
LightSyncSettings Settings(std::uint8_t type, std::uint8_t brightness, std::uint8_t speed, std::uint8_t direction = 0,
                           std::uint8_t multiColor = 0) {
  return {type, brightness, speed, direction, multiColor, 10, 20, 30};
}

TEST(LightSyncEffect, BreathingRunsItsCurveEitherWay) {
  // The phases expected after calls 1, 2, 128 and 129. The phase moves before the colour is taken:
  // direction 0 goes from 0 down to 127 and ends at 0, direction 1 goes up from 1 and also ends at
  // 0, so both wrap after 128 steps.
  struct Case {
    std::uint8_t direction;
    std::uint8_t first, second, last, wrapped;
  } cases[] = {{0, 127, 126, 0, 127}, {1, 1, 2, 0, 1}};
  for (const Case& c : cases) {
    CLightSyncEffect effect;
    const LightSyncSettings s = Settings(kSyncBreathing, 13, 0, c.direction);
    std::vector<std::uint8_t> phases;
    int peak = 0;
    // One call more than the 128 phases, so that the wrap is seen too.
    for (int i = 0; i < 129; ++i) {
      const SyncColour colour = effect.Breathing(s);
      phases.push_back(effect.BreathingPhase());
      EXPECT_EQ(colour.level, 255 * BreathingCurve[effect.BreathingPhase()] / 256);
      EXPECT_EQ(colour, (SyncColour{10, 20, 30, colour.level}));
      peak = std::max<int>(peak, colour.level);
    }
    EXPECT_EQ(phases[0], c.first) << int(c.direction);
    EXPECT_EQ(phases[1], c.second) << int(c.direction);
    EXPECT_EQ(phases[127], c.last) << int(c.direction);
    EXPECT_EQ(phases[128], c.wrapped) << int(c.direction);
    // The level is scaled by 256, not 255, so even the curve's top of 255 gives 255 * 255 / 256 =
    // 254 and a breath never quite reaches full level.
    EXPECT_EQ(peak, 254);
  }
}

TEST(LightSyncEffect, MultiColourBreathingMovesTheWheelTwicePerBreath) {
  for (std::uint8_t direction : {0, 1}) {
    CLightSyncEffect effect;
    const LightSyncSettings s = Settings(kSyncBreathing, 13, 0, direction, 1);
    std::vector<int> moves;
    int previous = effect.BreathingWheel();
    // Six breaths of 128 steps each. With two moves of 16 per breath that is 12 * 16 = 192, one
    // whole turn of the wheel.
    for (int step = 0; step < 128 * 6; ++step) {
      const SyncColour colour = effect.Breathing(s);
      const LightRgb expected = ColorWheel[effect.BreathingWheel()];
      // The level is copied from the result, so this compares the hue alone.
      EXPECT_EQ(colour, (SyncColour{expected.red, expected.green, expected.blue, colour.level}));
      // Only changes are recorded, which makes the list independent of the exact step in the
      // breath where the wheel moves.
      if (effect.BreathingWheel() != previous) moves.push_back(effect.BreathingWheel());
      previous = effect.BreathingWheel();
    }
    // Twelve colours in six breaths, then the wheel starts again.
    const std::vector<int> expected = {16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 0};
    EXPECT_EQ(moves, expected) << int(direction);
  }
}

TEST(LightSyncEffect, BlinkTogglesOncePerPeriodOfItsSpeed) {
  const DWORD periods[] = {1600, 1200, 800, 400, 200};
  for (std::uint8_t speed = 0; speed <= 4; ++speed) {
    CLightSyncEffect effect;
    const LightSyncSettings s = Settings(kSyncBlink, 13, speed);
    const DWORD t0 = 5000;
    // The effect remembers when it last toggled, so the probes below must run in rising time. For
    // speed 0 they fall at 5000, 6599, 6600, 8199 and 8200, giving on, on, off, off, on: the last
    // and first millisecond of each half.
    const DWORD period = periods[speed];
    EXPECT_EQ(effect.Blink(s, t0), (SyncColour{10, 20, 30, 255})) << "blinking starts on, speed " << int(speed);
    EXPECT_TRUE(effect.Blink(s, t0 + period - 1).level) << int(speed);
    EXPECT_EQ(effect.Blink(s, t0 + period), SyncColour{}) << int(speed);
    EXPECT_EQ(effect.Blink(s, t0 + 2 * period - 1), SyncColour{}) << int(speed);
    EXPECT_EQ(effect.Blink(s, t0 + 2 * period).level, 255) << int(speed);
  }
}

TEST(LightSyncEffect, MultiColourBlinkStepsTheWheelByFourteenAndWraps) {
  CLightSyncEffect effect;
  const LightSyncSettings s = Settings(kSyncBlink, 6, 4, 0, 1);
  std::vector<int> wheel;
  // 200 ms is the period of speed 4, so each call after the first toggles the light and adds one
  // entry to the list.
  for (DWORD t = 1000; wheel.size() < 15; t += 200) {
    const SyncColour colour = effect.Blink(s, t);
    wheel.push_back(effect.BlinkWheel());
    // While the light is off the colour does not follow the wheel, so it is compared only in the
    // lit half. The wheel position is recorded in both.
    if (effect.BlinkOn()) {
      const LightRgb c = ColorWheel[effect.BlinkWheel()];
      EXPECT_EQ(colour, (SyncColour{c.red, c.green, c.blue, light::Level(6)}));
    }
  }
  EXPECT_EQ(wheel[0], 14);
  // The first call already moves the wheel, so entry 12 is 13 * 14 = 182. The next step would be
  // 196, past the 192 colours, and restarts at 0 instead of carrying the 4 left over.
  EXPECT_EQ(wheel[12], 182);
  EXPECT_EQ(wheel[13], 0);
  EXPECT_EQ(wheel[14], 14);
}

TEST(LightSyncEffect, ColourCycleWalksTheWheelAndStaticAndOffHold) {
  CLightSyncEffect effect;
  const LightSyncSettings s = Settings(kSyncColourCycle, 7, 0);
  // The wheel advances before the colour is read, so step 1 shows entry 1 and entry 0 comes last,
  // at step 192.
  for (int step = 1; step <= 192; ++step) {
    const SyncColour colour = effect.ColourCycle(s);
    ASSERT_EQ(effect.CycleWheel(), step % 192);
    const LightRgb c = ColorWheel[step % 192];
    ASSERT_EQ(colour, (SyncColour{c.red, c.green, c.blue, light::Level(7)}));
  }
  EXPECT_EQ(effect.Static(Settings(kSyncStatic, 13, 0)), (SyncColour{10, 20, 30, 255}));
  EXPECT_EQ(CLightSyncEffect::Off(), SyncColour{});
}

TEST(LightSyncEffect, StepsAreDueEveryFewPassesOfAtLeastTwoMilliseconds) {
  // Passes per step for speeds 0 to 4. At speed 0, for example, the 24 passes below are due at 8,
  // 16 and 24.
  const int intervals[] = {8, 6, 4, 2, 1};
  for (std::uint8_t speed = 0; speed <= 4; ++speed) {
    CLightSyncEffect effect;
    DWORD now = 1000;
    effect.Begin(now);
    const LightSyncSettings s = Settings(kSyncColourCycle, 13, speed);
    std::vector<int> due;
    for (int pass = 1; pass <= 24; ++pass) {
      now += 16;  // one step of the tick count per pass
      if (effect.PassDue(s, now)) due.push_back(pass);
    }
    ASSERT_FALSE(due.empty()) << int(speed);
    for (size_t i = 0; i < due.size(); ++i) EXPECT_EQ(due[i], int(i + 1) * intervals[speed]) << int(speed);
  }
  // Passes within the same tick do not count.
  CLightSyncEffect effect;
  // All fifty passes come 1 ms after Begin, under the two-millisecond minimum. Were they counted,
  // a step would fall due by the eighth.
  effect.Begin(1000);
  for (int pass = 0; pass < 50; ++pass) EXPECT_FALSE(effect.PassDue(Settings(kSyncStatic, 1, 0), 1001));
}

TEST(LightSyncEffect, SharedSettingsKeepBrightnessAndSpeedInTheirTables) {
  CSharedLightSyncSettings shared;
  // Brightness 200 and speed 9 lie outside their tables and are stored as the top entries, 13 and
  // 4; the other fields are kept as given.
  shared.Set({kSyncStatic, 200, 9, 1, 1, 1, 2, 3});
  EXPECT_EQ(shared.Get(), (LightSyncSettings{kSyncStatic, 13, 4, 1, 1, 1, 2, 3}));
  CLightSyncEffect effect;
  // These settings never went through the shared object, so the effect has to limit the brightness
  // itself when it looks up the level.
  EXPECT_EQ(effect.Static({kSyncStatic, 250, 0, 0, 0, 1, 1, 1}).level, 255) << "brightness read past its table";
}

class LightSyncPages : public shelltest::MainWindow {
 protected:
  std::vector<CMarluneUSBDevice*> AllPages() {
    std::vector<CMarluneUSBDevice*> pages;
    for (auto* list : {&main->MousePages(), &main->KeyboardPages(), &main->MousePadPages(), &main->HeadsetPages()}) {
      pages.insert(pages.end(), list->begin(), list->end());
    }
    return pages;
  }
  // Every LED of the page holds colour.
  static bool AllLeds(CMarluneUSBDevice* page, DWORD colour) {
    // A page without lights would pass the loop without a single comparison, so it counts as not
    // holding the colour.
    if (page->GetLightCount() == 0) return false;
    for (int i = 0; i < page->GetLightCount(); ++i) {
      if (page->GetLedColor(i) != colour) return false;
    }
    return true;
  }
  // Moves the fake time on a tick at a time, giving the light-sync thread
  // real time to run, until pred holds.
  bool RunUntil(const std::function<bool()>& pred) {
    // The limit is in real time, because the fake clock moves only when this loop advances it and
    // the thread needs real time to be scheduled.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      clock.Advance(16);
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look, as the condition may have come true during the final round.
    return pred();
  }
};

TEST_F(LightSyncPages, TheColourReachesEveryLedOfThePagesTakingPartOnly) {
  CMarluneUSBDevice* keyboard = main->KeyboardPages().at(0);
  CMarluneUSBDevice* headset = main->HeadsetPages().at(0);
  // The mouse stays out of the synchronisation and shows that the colour is not simply sent to
  // every page.
  CMarluneUSBDevice* mouse = main->MousePages().at(0);
  keyboard->GetCommandChannel().SetLightSync(true);
  headset->GetCommandChannel().SetLightSync(true);
  main->SetSyncColourAll(1, 2, 3, 4);
  const DWORD colour = light::PackLed(1, 2, 3, 4);
  EXPECT_TRUE(AllLeds(keyboard, colour));
  EXPECT_TRUE(AllLeds(headset, colour));
  EXPECT_FALSE(AllLeds(mouse, colour));

  // Allowing the same mode reaches every lighting panel; taking it back also
  // takes every page out of the synchronisation.
  main->EnableLightSyncAll(true);
  // Not every page has a lighting panel. The count makes sure that the loop really checked some of
  // them.
  int panels = 0;
  for (CMarluneUSBDevice* page : AllPages()) {
    if (!LightPanelOf(page)) continue;
    ++panels;
    EXPECT_TRUE(LightPanelOf(page)->IsSameModeAllowed()) << page->GetModelIndex();
  }
  EXPECT_GE(panels, 3);
  EXPECT_TRUE(keyboard->GetCommandChannel().IsLightSync());
  main->EnableLightSyncAll(false);
  for (CMarluneUSBDevice* page : AllPages()) {
    EXPECT_FALSE(page->GetCommandChannel().IsLightSync());
    if (LightPanelOf(page)) {
      EXPECT_FALSE(LightPanelOf(page)->IsSameModeAllowed());
    }
  }
  // A colour unlike the first, so that a page still taking part would show the difference.
  main->SetSyncColourAll(9, 9, 9, 9);
  EXPECT_TRUE(AllLeds(keyboard, colour)) << "a page out of the synchronisation still took its colour";
}

TEST_F(LightSyncPages, LightOutputAndPanelRefreshLeaveTheHeadsetsAlone) {
  main->SetLightControlAll(0);
  main->SetWindowActiveAll(0);
  for (CMarluneUSBDevice* page : AllPages()) {
    // Both flags go to 0 on every other page, while the headset's must still read 1 after the same
    // two calls.
    const bool headset = page == main->HeadsetPages().at(0);
    EXPECT_EQ(page->IsLightOutputEnabled(), headset ? 1 : 0) << page->GetModelIndex();
    EXPECT_EQ(page->IsLedPanelRefresh(), headset ? 1 : 0) << page->GetModelIndex();
  }
}

TEST_F(LightSyncPages, TheThreadIdlesWithoutWritingAndStepsWhileAnAttachedPageTakesPart) {
  CMarluneUSBDevice* keyboard = main->KeyboardPages().at(0);
  // A marker colour that the settings below cannot produce, so any write by the thread shows.
  const DWORD untouched = light::PackLed(7, 7, 7, 7);
  for (int i = 0; i < keyboard->GetLightCount(); ++i) keyboard->SetLedColor(i, untouched);
  // Taking part but not attached: the thread only looks once a second.
  keyboard->GetCommandChannel().SetLightSync(true);
  // Static red at top brightness: entry 13 gives level 255, hence the PackLed(200, 0, 0, 255)
  // awaited later.
  main->SetLightSyncSettings({kSyncStatic, 13, 4, 0, 0, 200, 0, 0});
  main->StartLightSyncThread();
  auto idleWaits = [&] {
    int n = 0;
    // Counts the waits that were asked to last a second or more. Only the idle thread's long waits
    // are meant; the short ones between steps fall below the limit.
    for (const auto& d : clock.Deadlines()) n += d.deadline - d.asked_at >= 1000000 ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(RunUntil([&] { return idleWaits() >= 3; }));
  EXPECT_TRUE(AllLeds(keyboard, untouched)) << "the idle thread wrote colours";

  auto device = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  ASSERT_TRUE(keyboard->GetCommandChannel().IsOpen());
  // Reading the keyboard's own light at attach takes the page out of the
  // synchronisation: join it once that is done.
  Advance(700);
  // Attached and taking part are both needed before the thread steps; the first half of the test
  // had only the second.
  keyboard->GetCommandChannel().SetLightSync(true);
  EXPECT_TRUE(RunUntil([&] { return AllLeds(keyboard, light::PackLed(200, 0, 0, 255)); }));

  // Stopping ends the thread from its idle wait as well.
  keyboard->GetCommandChannel().SetLightSync(false);
  // The thread has to be back in its long wait before it is stopped, or the stop would only be
  // tried between steps.
  ASSERT_TRUE(RunUntil([&] { return idleWaits() >= 4; }));
  // Returns only once the thread has ended: the fake time stands still.
  main->StopThreads();
}

// The light-sync thread walks the page lists while the window adds and
// removes pages: it never meets a page on its way out.
TEST_F(LightSyncPages, PagesComeAndGoWhileTheThreadWalksThem) {
  // Only mouse pages are destroyed below, so this pointer stays valid throughout.
  CMarluneUSBDevice* keyboard = main->KeyboardPages().at(0);
  auto device = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  ASSERT_TRUE(keyboard->GetCommandChannel().IsOpen());
  Advance(700);
  keyboard->GetCommandChannel().SetLightSync(true);
  main->SetLightSyncSettings({kSyncStatic, 13, 4, 0, 0, 200, 0, 0});
  main->StartLightSyncThread();
  // Makes sure the thread is stepping, and so walking the lists, before pages start to go.
  ASSERT_TRUE(RunUntil([&] { return AllLeds(keyboard, light::PackLed(200, 0, 0, 255)); }));

  const DeviceOptionRow* mouse = nullptr;
  for (const DeviceOptionRow& row : DeviceOptionTable()) {
    // Takes the first mouse row; its ids then find the table entry that both page calls need.
    if (row.deviceKind == kDeviceMouse && !mouse) mouse = &row;
  }
  ASSERT_NE(mouse, nullptr);
  const int index =
      main->DeviceTable().FindTableEntry(mouse->vendorId, mouse->productId, mouse->deviceKind, mouse->subKind);
  for (int round = 0; round < 20; ++round) {
    main->DestroyMousePage(index, mouse->subKind);
    main->CreateMousePage(index, mouse->subKind);
    // The thread walks the lists once more before the next round.
    const std::size_t asked = clock.Deadlines().size();
    // Two new waits are required. The first may end a walk that began before the page was created
    // again; the second can only follow a walk begun after it.
    ASSERT_TRUE(RunUntil([&] { return clock.Deadlines().size() > asked + 1; }));
  }
  EXPECT_FALSE(main->MousePages().empty());
  main->StopThreads();
}

}  // namespace
