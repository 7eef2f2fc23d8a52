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

TEST_F(HeadsetLeds, LightOutputOffSendsNothing) {
  Light(3, 0);
  rig->page->SetLightOutputEnabled(0);
  const int before = headset->HeadsetLedReports();
  Frame();
  EXPECT_EQ(headset->HeadsetLedReports(), before);
}

}  // namespace
