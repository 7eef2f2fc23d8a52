// The headset page's light frames as the simulated headset receives them:
// twelve LED reports per painted frame, the LED buttons tinted alike.
#include <gtest/gtest.h>

#include "devices/headset/HeadsetLedReport.h"
#include "platform/sync/clock.h"
#include "tests/support/HeadsetPageFixture.h"

namespace {

using hstest::PageRig;

class HeadsetLeds : public FakeAudioTest {
 protected:
  void SetUp() override {
    FakeAudioTest::SetUp();
    hstest::RegisterAudioPanels();
    Script("device render 1 1 1\ndevice capture 2 2 1\n");
    rig = std::make_unique<PageRig<CMarluneHS6533Device>>(L"XML\\DeviceXml\\hs6533device.xml", L"HD", 13, 3, &binding_);
    headset = rig->Plug(sim::Kind::Headset, 0);
    rig->page->LoadProfileData();
    rig->page->Engine().SetEnvironment({[this] { return static_cast<DWORD>(clock.NowMicros() / 1000); }, {}});
    stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  void TearDown() override { CloseHandle(stop); }

  void Light(int mode, int multi, int speed = 4, LightRgb c = {255, 0, 0}) {
    LightInfo info = rig->page->GetLightSettings();
    info.mode = static_cast<std::uint8_t>(mode);
    info.brightness = 13;
    info.speed = static_cast<std::uint8_t>(speed);
    info.multiColor = static_cast<std::uint8_t>(multi);
    info.direction = 1;
    info.red = c.red;
    info.green = c.green;
    info.blue = c.blue;
    rig->page->SetLightSettings(info);
    rig->page->ApplyProfileLighting();
  }
  // Runs the light thread's passes, then the LED timer's paint, and waits
  // until the light-output thread has sent the frame.
  void Frame(int passes = 1) {
    for (int i = 0; i < passes; ++i) rig->page->LightThreadPass(stop, tick);
    rig->page->PaintLightFrame();
    ASSERT_TRUE(rig->page->GetLightOutput().WaitIdle(5000));
  }
  // LED i as the headset holds it: {r, g, b} of target 0x22, checked equal on 0x44.
  std::array<std::uint8_t, 3> Led(int i) {
    const auto leds = headset->HeadsetLeds();
    EXPECT_EQ(leds[0][i], leds[1][i]) << "both targets alike, LED " << i;
    return leds[0][i];
  }

  platform::FakeClock clock{0};
  std::unique_ptr<PageRig<CMarluneHS6533Device>> rig;
  std::shared_ptr<sim::SimDevice> headset;
  HANDLE stop = nullptr;
  int tick = 0;
};

TEST_F(HeadsetLeds, StaticRedAtFullBrightnessIsSentAs247) {
  Light(3, 0);
  const int before = headset->HeadsetLedReports();
  Frame();
  EXPECT_EQ(headset->HeadsetLedReports() - before, 12);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(Led(i), (std::array<std::uint8_t, 3>{247, 0, 0})) << i;
  CDeviceKeyButtonUI* button = rig->page->GetLedButton(5);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetLightColor(), 0x0000FFu);  // red | blue << 8 | green << 16
  EXPECT_EQ(button->GetLightValue(), 255);
}

TEST_F(HeadsetLeds, OffSendsDarkLeds) {
  Light(3, 0);
  Frame();
  Light(8, 0);
  Frame();
  for (int i = 0; i < 13; ++i) EXPECT_EQ(Led(i), (std::array<std::uint8_t, 3>{0, 0, 0})) << i;
}

TEST_F(HeadsetLeds, TheMultiColourWaveStepsSixteenWheelEntriesPerLed) {
  Light(0, 1);
  rig->page->Engine().Frame().phase = 190;
  Frame();  // phase 191: LED 0 shows entry 192, the same colour as entry 0
  for (int i : {0, 1, 12}) {
    const LightRgb c = ColorWheel[(192 + 16 * i) % 192 + (i == 0 ? 192 : 0)];
    const std::array<std::uint8_t, 3> want = {HeadsetLedValue(c.red, 255), HeadsetLedValue(c.green, 255),
                                              HeadsetLedValue(c.blue, 255)};
    EXPECT_EQ(Led(i), want) << i;
  }
}

TEST_F(HeadsetLeds, FlashTogglesOnTheClockAtItsSpeed) {
  Light(4, 0, 4);  // speed 4: every 200 ms
  clock.AdvanceMicros(1'000'000);
  Frame();
  const bool on = Led(0)[0] != 0;
  clock.AdvanceMicros(199'000);
  Frame();
  EXPECT_EQ(Led(0)[0] != 0, on);
  clock.AdvanceMicros(1'000);
  Frame();
  EXPECT_EQ(Led(0)[0] != 0, !on);
}

TEST_F(HeadsetLeds, TheMarqueesLightUpOnceTheirRingIsSeeded) {
  for (int mode : {6, 7}) {
    Light(mode, 0);
    int lit = 0;
    for (int f = 0; f < 12; ++f) {
      Frame();
      for (int i = 1; i < 13; ++i) lit += Led(i)[0] != 0;
    }
    EXPECT_GT(lit, 0) << mode;
  }
}

// The light thread's pass: the speed table's tick counts (8 passes at speed
// 0, every pass at speed 4), the player on every pass for mode 5, and a
// held count while the light synchronisation drives the headset.
TEST_F(HeadsetLeds, TheLightThreadsPassRunsFramesAtTheTicksOfItsSpeed) {
  const std::uint8_t& phase = rig->page->Engine().Frame().phase;
  struct Case {
    int speed;
    int ticks;  // passes to a frame
  };
  for (const Case c : {Case{0, 8}, Case{1, 6}, Case{3, 2}, Case{4, 1}}) {
    Light(0, 1, c.speed);  // the multi-colour wave moves its phase by one a frame
    tick = 0;
    for (int frame = 0; frame < 3; ++frame) {
      for (int pass = 1; pass < c.ticks; ++pass) {
        const std::uint8_t before = phase;
        rig->page->LightThreadPass(stop, tick);
        EXPECT_EQ(tick, pass) << "speed " << c.speed;
        EXPECT_EQ(phase, before) << "a frame before its tick count, speed " << c.speed << " pass " << pass;
      }
      const std::uint8_t before = phase;
      rig->page->LightThreadPass(stop, tick);
      EXPECT_EQ(tick, 0) << "speed " << c.speed;
      EXPECT_NE(phase, before) << "no frame at the tick count, speed " << c.speed;
    }
  }
}

TEST_F(HeadsetLeds, ModeFiveRunsThePlayerOnEveryPassWhateverTheSpeed) {
  Light(3, 0, 0);
  Frame(8);
  ASSERT_EQ(Led(0), (std::array<std::uint8_t, 3>{247, 0, 0}));
  Light(5, 0, 0);  // no light steps: the player darkens every LED
  tick = 0;
  rig->page->LightThreadPass(stop, tick);
  EXPECT_TRUE(rig->page->Engine().Player().started) << "the player did not run on the first pass";
  for (int i = 0; i < 13; ++i) EXPECT_EQ(rig->page->Engine().Leds().Get(i), 0u) << i;
  for (int pass = 2; pass <= 20; ++pass) rig->page->LightThreadPass(stop, tick);
  EXPECT_EQ(tick, 20) << "the player's passes are not counted against the speed table";
}

TEST_F(HeadsetLeds, WhileTheLightSyncDrivesTheHeadsetThePassHoldsItsCountAndRunsNoFrame) {
  Light(0, 1, 0);
  tick = 5;
  const std::uint8_t phase = rig->page->Engine().Frame().phase;
  rig->page->GetCommandChannel().SetLightSync(true);
  for (int pass = 0; pass < 20; ++pass) rig->page->LightThreadPass(stop, tick);
  EXPECT_EQ(tick, 5);
  EXPECT_EQ(rig->page->Engine().Frame().phase, phase);
  rig->page->GetCommandChannel().SetLightSync(false);
  for (int pass = 0; pass < 3; ++pass) rig->page->LightThreadPass(stop, tick);
  EXPECT_EQ(tick, 0) << "the count did not go on from where it was held";
  EXPECT_NE(rig->page->Engine().Frame().phase, phase);
}

TEST_F(HeadsetLeds, LightOutputOffSendsNothing) {
  Light(3, 0);
  rig->page->SetLightOutputEnabled(0);
  const int before = headset->HeadsetLedReports();
  Frame();
  EXPECT_EQ(headset->HeadsetLedReports(), before);
}

}  // namespace
