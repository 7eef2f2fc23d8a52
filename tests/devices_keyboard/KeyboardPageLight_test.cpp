// The keyboard page driving its light engine against the simulated keyboard:
// a light change as the shell makes it, the live frame of the music and
// external-colour effects, the button tints and the keys pressed on the keyboard.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <functional>

#include "../support/keyboard_page.h"
#include "../support/page_commands.h"
#include "core/JsonFileHelper.h"

namespace {

using kbdtest::KeyboardPage;

// What the shell does when the user picks a light setting.
void ChooseLight(CMarluneKeyboardDevice& page, int mode) {
  LightInfo info = page.GetLightSettings();
  info.mode = static_cast<std::uint8_t>(mode);
  info.brightness = 13;
  info.multiColor = 0;
  info.red = 200;
  info.green = 100;
  info.blue = 50;
  page.SetLightSettings(info);
  page.SaveProfileData();
  page.ApplyProfileLighting();
}

// One tick of the LED-frame timer, and the light-output thread's send of it.
void PaintFrame(CMarluneKeyboardDevice& page) {
  page.PaintLightFrame();
  ASSERT_TRUE(page.GetLightOutput().WaitIdle(5000));
}

}  // namespace

TEST(KeyboardPageLight, OnlyMusicAndExternalColourStreamTheFrameAndSwitchingAwayStopsIt) {
  KeyboardPage rig;
  ASSERT_NE(rig.page, nullptr);
  rig.Plug(false);
  rig.page->ReadDeviceConfig();
  pagetest::Settle(*rig.page);
  CMarluneKeyboardDevice& page = *rig.page;
  struct Step {
    int mode;
    bool streams;
  };
  const Step steps[] = {{5, false}, {29, true}, {30, true}, {5, false}, {19, false}, {30, true}, {1, false}};
  for (const Step& s : steps) {
    ChooseLight(page, s.mode);
    rig.device->ClearLog();
    for (int tick = 0; tick < 3; ++tick) PaintFrame(page);
    EXPECT_EQ(rig.CountOf(0x12) > 0, s.streams) << "mode " << s.mode;
  }
}

TEST(KeyboardPageLight, TheLiveFrameCarriesEachKeyAtItsLedAndTheButtonsTheTint) {
  KeyboardPage rig;
  rig.Plug(false);
  rig.page->ReadDeviceConfig();
  pagetest::Settle(*rig.page);
  CMarluneKeyboardDevice& page = *rig.page;
  page.SelectFeatureTab(kFeatureLight);
  ChooseLight(page, 30);
  const int colour[6] = {200, 100, 50, 0, 0, 0};
  page.SetExternalColor(colour, 6);
  page.Light().LightFrameExternalColor();
  PaintFrame(page);

  const std::uint8_t led = page.LedOfKey(64);  // A
  ASSERT_NE(led, 255);
  {
    auto hold = rig.device->Lock();
    const std::vector<std::uint8_t>& frame = rig.device->Firmware().LightFrame();
    ASSERT_GT(frame.size(), 3u * led + 2);
    EXPECT_EQ(frame[3 * led], 199);  // 200 at level 255
    EXPECT_EQ(frame[3 * led + 1], 99);
    EXPECT_EQ(frame[3 * led + 2], 49);
  }
  CDeviceKeyButtonUI* a = page.GetLedButton(64);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetLightColor(), 200u | 50u << 8 | 100u << 16);
  EXPECT_EQ(a->GetLightValue(), 255);

  // Off the light tab the buttons go dark while the keyboard keeps its frames.
  page.SelectFeatureTab(kFeatureKeys);
  rig.device->ClearLog();
  PaintFrame(page);
  EXPECT_EQ(a->GetLightColor(), 0u);
  EXPECT_EQ(a->GetLightValue(), 0);
  EXPECT_GT(rig.CountOf(0x12), 0);
  rig.ExpectSessionsClosed();
}

TEST(KeyboardPageLight, KeysPressedOnTheKeyboardReachTheReactiveEffect) {
  KeyboardPage rig;
  rig.Plug(false);
  rig.page->ReadDeviceConfig();
  pagetest::Settle(*rig.page);
  CMarluneKeyboardDevice& page = *rig.page;
  ChooseLight(page, 7);
  const int hardware = page.KeyMaps().hardware[64];  // A
  ASSERT_NE(hardware, 255);
  page.OnDeviceKeyEvent(hardware, 1);
  EXPECT_EQ(page.Engine().Effects().intensity[64].load(), 255);
  EXPECT_EQ(page.Light().KeyPhase(64), 1);
  page.OnDeviceKeyEvent(hardware, 2);
  EXPECT_EQ(page.Light().KeyPhase(64), 2);
}

TEST(KeyboardPageLight, ThePageBaseSlotsRunTheKeyboardsOwnBreathingAndStatic) {
  KeyboardPage rig;
  CMarluneKeyboardDevice& page = *rig.page;
  LightInfo info = page.GetLightSettings();
  info.mode = 6;
  info.brightness = 13;
  info.multiColor = 1;
  page.SetLightSettings(info);
  CMarluneUSBDevice& base = page;
  light::LedColors& leds = page.Engine().Leds();
  auto colourOf = [&](int key) {
    const std::uint32_t c = leds.Get(key);
    return LightRgb{light::LedRed(c), light::LedGreen(c), light::LedBlue(c)};
  };
  const std::uint32_t marker = light::PackLed(1, 2, 3, 9);

  // Static in colours lights the rings around key 70; the keys beyond keep theirs.
  leds.Set(1, marker);
  base.LightFrameStatic();
  EXPECT_EQ(leds.Get(1), marker);
  EXPECT_EQ(colourOf(70), ColorWheel[117]);

  // Breathing in colours gives every column its own wheel colour.
  base.LightFrameBreathing();
  EXPECT_EQ(colourOf(120), ColorWheel[0]);  // column 0
  EXPECT_EQ(colourOf(1), ColorWheel[21]);   // column 3
}

// Only new light settings can move a preview of colours that stand; its
// frames stop once it stood still, and new settings start them again.
TEST(KeyboardPageLight, APreviewOfStandingColoursIsStillAndNewSettingsWakeIt) {
  KeyboardPage rig;
  rig.Plug(false);
  rig.page->ReadDeviceConfig();
  pagetest::Settle(*rig.page);
  CMarluneKeyboardDevice& page = *rig.page;
  const struct {
    int mode;
    bool still;
  } cases[] = {{6, true}, {28, true}, {20, true}, {1, false}, {5, false}, {7, false}, {29, false}, {30, false}};
  for (const auto& c : cases) {
    page.TakeLightPreviewChange();
    ChooseLight(page, c.mode);
    EXPECT_TRUE(page.TakeLightPreviewChange()) << "mode " << c.mode;
    EXPECT_EQ(page.IsLightPreviewStill(), c.still) << "mode " << c.mode;
  }
  // A key with a light of its own moves over standing colours.
  ChooseLight(page, 6);
  LightInfo breathing = page.GetLightSettings();
  breathing.mode = 2;
  breathing.present = 1;
  page.SetKeyLights({breathing});
  EXPECT_FALSE(page.IsLightPreviewStill());
}

// Found in use: a key painted in the custom effect showed its colour only at
// the next click, and the picture stayed blank after another tab or a
// profile switch, because nothing woke the preview that had stood still.
TEST(KeyboardPageLight, EveryChangeOfWhatThePreviewShowsWakesIt) {
  KeyboardPage rig;
  rig.Plug(false);
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  CMarluneKeyboardDevice& page = *rig.page;
  ChooseLight(page, 20);
  rig.Panel(L"LightControlItem")->selectedCustomMode = 0;
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"a painted key", [&] { page.SetCustomKeyColor(64); }},
      {"filled keys", [&] { page.FillCustomColors(true); }},
      {"cleared keys", [&] { page.FillCustomColors(false); }},
      {"the keys tab", [&] { page.SelectFeatureTab(kFeatureKeys); }},
      {"the lighting tab", [&] { page.SelectFeatureTab(kFeatureLight); }},
      {"a refresh", [&] { page.RefreshPage(); }},
      {"another profile",
       [&] {
         page.LoadProfileData();
         page.RefreshPage();
       }},
  };
  for (const auto& [name, change] : changes) {
    page.TakeLightPreviewChange();
    change();
    EXPECT_TRUE(page.TakeLightPreviewChange()) << name;
  }
}

// A profile's per-key lights and the steps of its saved effect reach the
// light engine when the profile is loaded; a profile without them clears
// what the last one left, and a saved effect name that is not a plain name
// loads no steps.
TEST(KeyboardPageLight, LoadingAProfileTakesItsKeyLightsAndTheSavedEffectsSteps) {
  KeyboardPage rig;
  rig.Plug(false);
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  CMarluneKeyboardDevice& page = *rig.page;
  const std::string pagePath = platform::ToUtf8(page.GetProfilePath().str());
  const std::string profilePath = rig.UserFile(pagePath.substr(pagePath.find_last_of("\\/") + 1));
  CJsonFileHelper json;
  const Json::Value original = json.LoadJsonFile(page.GetProfilePath().str());
  ASSERT_TRUE(original.isObject());
  rig.WriteUserFile(
      "fire_1.light",
      R"({"LEDEffectList": [{"LEDREGMode": 1, "LEDBrightness": 13, "LEDSpeed": 2, "red": 255, "Time": 500},
                                          {"LEDREGMode": 3, "LEDBrightness": 9, "LEDSpeed": 1, "blue": 80, "Time": 250}]})");

  struct Case {
    const char* name;
    const char* guid;  // the saved effect of mode 3
    bool keyLights;    // the profile carries a "LightList"
    int steps;
  };
  const Case cases[] = {
      {"key lights and steps", "fire_1", true, 2},
      {"no list clears the last one", "fire_1", false, 2},
      {"a name with a path loads nothing", "../fire_1", true, 0},
      {"a name without its file", "ice_2", true, 0},
  };
  for (const Case& c : cases) {
    Json::Value profile = original;
    ASSERT_EQ(profile["Device"].size(), 1u);
    Json::Value& device = profile["Device"][0];
    device["LightInfo"]["SelectItem"] = 3;
    device.removeMember("LightList");
    if (c.keyLights) {
      Json::Value first(Json::objectValue);
      first["LEDREGMode"] = 1;
      first["LEDBrightness"] = 7;
      first["red"] = 10;
      Json::Value third(Json::objectValue);
      third["LEDREGMode"] = 2;
      third["green"] = 200;
      device["LightList"].append(first);
      device["LightList"].append(Json::Value());
      device["LightList"].append(third);
    }
    std::ofstream(profilePath, std::ios::trunc) << profile.toStyledString();
    rig.WriteUserFile(
        "drumo_light.config",
        std::string(R"({"LightInfo": [[{}, {}, {}, {"LightName": "Fire", "Guid": ")") + c.guid + R"("}]]})");

    page.LoadProfileData();

    const std::vector<light::KeyLight> lights = page.Engine().KeyLights();
    if (c.keyLights) {
      ASSERT_EQ(lights.size(), 3u) << c.name;
      EXPECT_TRUE(lights[0].present);
      EXPECT_EQ(lights[0].setting, light::MakeSetting(1, 7, 0, 0, 0, 10, 0, 0)) << c.name;
      EXPECT_FALSE(lights[1].present) << "a null entry is a key without its own light";
      EXPECT_TRUE(lights[2].present);
      EXPECT_EQ(lights[2].setting.mode, 2);
      EXPECT_EQ(lights[2].setting.green, 200);
    } else {
      EXPECT_TRUE(lights.empty()) << c.name;
    }
    EXPECT_EQ(page.Engine().StepCount(), c.steps) << c.name;
  }
  rig.ExpectSessionsClosed();
}
