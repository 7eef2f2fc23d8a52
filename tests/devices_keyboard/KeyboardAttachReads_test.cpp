// A keyboard whose light block could not be read at attach is read again;
// a change made meanwhile waits for the read and goes over the block the
// keyboard gave, never over one the page made up.
#include <gtest/gtest.h>

#include "../support/keyboard_page.h"
#include "../support/page_commands.h"
#include "devices/keyboard/KeyboardLightBlock.h"
#include "platform/sync/clock.h"

namespace {

TEST(KeyboardAttachReads, ALightChangeWhileTheBlockIsUnreadWaitsAndKeepsWhatTheKeyboardHolds) {
  kbdtest::KeyboardPage rig;
  rig.Plug(false);
  auto* entry = new pagetest::LinkEntry(*rig.page);
  rig.page->Add(entry);
  rig.page->SetDeviceOptionPanel(nullptr, entry);
  // A byte of the block only the keyboard knows.
  constexpr int kOwnByte = 10;
  constexpr std::uint8_t kOwnValue = 0x5A;
  {
    auto hold = rig.device->Lock();
    rig.device->Firmware().ProfileMemory()[kOwnByte] = kOwnValue;
  }
  sim::Fault refused;
  refused.type = sim::Fault::kStatus;
  refused.command = 0x05;
  rig.device->AddFault(refused);
  platform::FakeClock clock;
  platform::SetClock(&clock);
  rig.page->OnDeviceAttached();
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return rig.page->AreCommandsSettled(); }));
  rig.page->StopLightThread();

  rig.device->ClearLog();
  LightInfo light = rig.page->GetLightSettings();
  light.red = static_cast<std::uint8_t>(light.red + 1);
  rig.page->SetLightSettings(light);
  rig.page->SaveProfileData();
  int result = pagetest::kNoResult;
  rig.page->SendProfileSettings(0, 0, 1, 1920, 1080, [&](int r) { result = r; });

  auto writes = [&] { return rig.CountOf(0x06); };
  ASSERT_TRUE(pagetest::AdvanceUntil(clock, [&] { return entry->attaches >= 2 && rig.page->AreCommandsSettled(); }));
  EXPECT_EQ(writes(), 0) << "a block was written before the keyboard was read";
  EXPECT_EQ(result, pagetest::kNoResult);

  rig.device->ClearFaults();
  ASSERT_TRUE(
      pagetest::AdvanceUntil(clock, [&] { return result != pagetest::kNoResult && rig.page->AreCommandsSettled(); }));
  platform::SetClock(nullptr);
  rig.page->StopLightThread();
  EXPECT_EQ(result, 1);
  EXPECT_GT(writes(), 0);
  {
    auto hold = rig.device->Lock();
    const std::vector<std::uint8_t>& mem = rig.device->Firmware().ProfileMemory();
    EXPECT_EQ(mem[kOwnByte], kOwnValue) << "the keyboard's own byte was replaced";
    EXPECT_EQ(mem[kbd::kBlockRed], light.red) << "the light change did not reach the keyboard";
  }
  EXPECT_EQ(rig.page->GetLightSettings().red, light.red);
  rig.ExpectSessionsClosed();
}

}  // namespace
