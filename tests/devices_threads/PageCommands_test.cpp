// A page's commands go to its command worker: with the keyboard silent a
// change returns at once, the latest change reaches it once it answers and
// the page tells once that it does not answer.
#include <gtest/gtest.h>

#include <vector>

#include "../support/keyboard_page.h"
#include "../support/page_commands.h"
#include "platform/sync/clock.h"

namespace {

TEST(PageCommands, ChangesOnASilentKeyboardReturnAtOnceAndTheLatestReachesItOnceItAnswers) {
  kbdtest::KeyboardPage rig;
  rig.Plug(false);
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  rig.page->StopLightThread();
  std::vector<bool> told;
  rig.page->SetAnsweringListener([&](bool answering) { told.push_back(answering); });

  platform::FakeClock clock;
  platform::SetClock(&clock);
  rig.device->SetStalled(true);
  for (int mode : {2, 5, 7}) {
    LightInfo light = rig.page->GetLightSettings();
    light.mode = static_cast<std::uint8_t>(mode);
    rig.page->SetLightSettings(light);
    rig.page->SaveProfileData();
    pagetest::ReturnsWithoutTheDevice(
        clock, [&] { rig.page->SendProfileSettings(0, 0, 1, 1920, 1080); }, "a light change");
  }
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return !told.empty(); }))
      << "the page never said the keyboard is silent";
  EXPECT_FALSE(rig.page->IsDeviceAnswering());

  rig.device->SetStalled(false);
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return rig.page->AreCommandsSettled(); }));
  platform::SetClock(nullptr);
  EXPECT_EQ(told, (std::vector<bool>{false, true})) << "told once that it is silent, once that it is back";
  {
    auto hold = rig.device->Lock();
    EXPECT_EQ(rig.device->Firmware().ProfileMemory()[1], 7) << "the last light set is not on the keyboard";
  }
  EXPECT_FALSE(rig.device->SessionOpen());
}

}  // namespace
