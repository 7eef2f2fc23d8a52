// The mouse's light preview: its own frames, the reactive trigger, the pass
// of the light thread that picks and times them, and the painting.
#include <gtest/gtest.h>

#include "MousePage.h"
#include "controls/DeviceKeyButtonUI.h"
#include "core/LightTables.h"
#include "devices/mouse/MouseTables.h"
#include "devices/mouse/MouseThreads.h"

namespace {

using namespace mousetest;
using Pass = CMouseThreads::Pass;

class MouseLight : public ::testing::Test {
 protected:
  void SetUp() override {
    m.page().Engine().SetEnvironment({nullptr, [] { return 1000 + 77; }});
  }
  void Light(int mode, int brightness, int speed, int direction, int multi, LightRgb c = {10, 20, 30}) {
    LightInfo info;
    info.mode = static_cast<std::uint8_t>(mode);
    info.brightness = static_cast<std::uint8_t>(brightness);
    info.speed = static_cast<std::uint8_t>(speed);
    info.direction = static_cast<std::uint8_t>(direction);
    info.multiColor = static_cast<std::uint8_t>(multi);
    info.red = c.red;
    info.green = c.green;
    info.blue = c.blue;
    m.page().ProfileData().SetLightInfo(info);
    m.page().ApplyProfileLighting();
  }
  std::uint32_t Led(int i) { return m.page().Engine().Leds().Get(i); }
  std::uint32_t Packed(const LightRgb& c, int level) {
    return light::PackLed(c.red, c.green, c.blue, static_cast<std::uint8_t>(level));
  }
  MousePage m;
};

TEST_F(MouseLight, TheWaveRunsAcrossTheZones) {
  Light(0, 13, 2, 0, 1);
  m.page().LightFrameWave();
  // Direction 0 steps down: from 0 to 191, so zone z starts at wheel entry 7z.
  for (int z = 0; z < 7; ++z)
    for (int led : mouse::MouseLedGroupTable[z]) {
      if (led >= 0) {
        EXPECT_EQ(Led(led), Packed(ColorWheel[7 * z], 255)) << z;
      }
    }
  // Single colour, stepping up: phase 1, zone z at curve entry 2 + 7z of 96.
  Light(0, 13, 2, 1, 0);
  m.page().Engine().Frame().phase = 0;
  m.page().LightFrameWave();
  EXPECT_EQ(Led(0), Packed({10, 20, 30}, light::Scale(255, WaveCurve[2])));
  EXPECT_EQ(Led(12), Packed({10, 20, 30}, light::Scale(255, WaveCurve[9])));
  EXPECT_EQ(Led(14), Packed({10, 20, 30}, light::Scale(255, WaveCurve[44])));
  // Near the end of the curve the zones wrap to its start.
  m.page().Engine().Frame().phase = 90;
  m.page().LightFrameWave();
  EXPECT_EQ(Led(1), Packed({10, 20, 30}, light::Scale(255, WaveCurve[(92 + 7) % 96])));
}

TEST_F(MouseLight, TheReactiveFadeFollowsATrigger) {
  Light(3, 13, 2, 0, 0);
  m.page().TriggerAllLeds(0, 1);
  EXPECT_EQ(m.page().ReactivePhase(0), 0);  // not the reactive mode: nothing lit
  Light(6, 13, 2, 0, 1);
  m.page().TriggerAllLeds(0, 1);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(m.page().ReactivePhase(i), 1);
  m.page().LightFrameReactiveFade();
  const std::uint8_t hue = m.page().Engine().Effects().hue[5];
  EXPECT_LT(hue, 192);
  EXPECT_EQ(Led(5), Packed(ColorWheel[hue], light::Scale(255, 255)));
  EXPECT_EQ(m.page().ReactivePhase(5), 2);
  int frames = 1;
  while (light::LedLevel(Led(5)) > 0 && frames < 100) {
    m.page().LightFrameReactiveFade();
    ++frames;
  }
  EXPECT_EQ(frames, 18);  // full on the first frame, then 17 frames to 0
  EXPECT_EQ(m.page().ReactivePhase(5), 2);
}

TEST_F(MouseLight, AMarqueeKeepsItsColoursWhileTheLeadingZoneIsLit) {
  Light(5, 13, 2, 1, 1);
  m.page().Engine().Effects().intensity[0] = 200;
  for (int i = 0; i < 15; ++i) m.page().Engine().Leds().Set(i, Packed({1, 2, 3}, 9));
  m.page().LightFrameZoneMarquee();
  for (int z = 0; z < 7; ++z) {
    const std::uint32_t c = Led(mouse::MouseLedGroupTable[z][0]);
    EXPECT_EQ(light::LedRed(c), 1) << z;
    EXPECT_EQ(light::LedBlue(c), 3) << z;
  }
}

TEST_F(MouseLight, PassesRunTheModesFrameAtItsSpeed) {
  auto mouse = m.Plug(sim::Kind::Mouse);
  struct Case {
    int mode, speed, ticksPerFrame;
  };
  // Ticks of about 16 ms; the marquee's own row is twice as slow.
  for (const Case& c : {Case{5, 4, 2}, Case{5, 0, 16}, Case{0, 4, 1}, Case{2, 0, 8}}) {
    Light(c.mode, 13, c.speed, 0, 1);
    CMouseThreads::LightClock clock;
    int frames = 0;
    for (int tick = 1; tick <= 64; ++tick)
      frames += CMouseThreads::LightPass(m.page(), clock, static_cast<DWORD>(tick * 16)) == Pass::Ran;
    EXPECT_EQ(frames, 64 / c.ticksPerFrame) << c.mode << " " << c.speed;
  }
  // The light steps play on every pass; an empty list keeps every LED dark.
  Light(9, 13, 2, 0, 1);
  m.page().Engine().Leds().Set(3, Packed({9, 9, 9}, 99));
  CMouseThreads::LightClock clock;
  EXPECT_EQ(CMouseThreads::LightPass(m.page(), clock, 1), Pass::Ran);
  EXPECT_EQ(Led(3), 0u);
  // Nothing runs while the main window synchronises the lights, or without the mouse.
  m.page().GetCommandChannel().SetLightSync(true);
  EXPECT_EQ(CMouseThreads::LightPass(m.page(), clock, 2000), Pass::Synchronised);
  m.page().GetCommandChannel().SetLightSync(false);
  m.Unplug();
  EXPECT_EQ(CMouseThreads::LightPass(m.page(), clock, 4000), Pass::Detached);
}

TEST_F(MouseLight, PaintingTintsBothLedViewsAndTheLogoOnlyWithItsLed) {
  m.page().Engine().Leds().Set(3, Packed({200, 100, 50}, 180));
  const DWORD tint = light::TintOf(Packed({200, 100, 50}, 0));
  // The lights view is hidden behind the buttons view: its LEDs keep their tint.
  m.page().PaintLightFrame();
  EXPECT_EQ(m.page().SecondLedButtons()[3]->GetLightColor(), 0xFFFFFFu);
  EXPECT_EQ(m.page().GetLedButton(3)->GetLightColor(), tint);
  EXPECT_EQ(m.page().GetLedButton(3)->GetLightValue(), 180);
  CDeviceKeyButtonUI* logo = m.page().GetLogoButton();
  EXPECT_FALSE(logo->IsLightShown());
  m.page().SetLogoLedIndex(3);
  m.page().PaintLightFrame();
  EXPECT_TRUE(logo->IsLightShown());
  EXPECT_EQ(logo->GetLightColor(), tint);
  m.page().SelectOptionTab(1);
  m.page().PaintLightFrame();
  EXPECT_EQ(m.page().SecondLedButtons()[3]->GetLightColor(), tint);
  EXPECT_EQ(m.page().SecondLedButtons()[3]->GetLightValue(), 180);
}

}  // namespace
