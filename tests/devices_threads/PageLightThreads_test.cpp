/*
 * Runs a page's light frame calls on one thread while the test's own thread edits the settings
 * those frames are computed from. The two meet only in the page: the light thread picks its frame
 * by the mode in the record, then works on pressed keys, ring, key effect and overlays. An atomic
 * pass count paces the editing thread, and a stop flag ends the light thread before the page goes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "controls/DeviceKeyButtonUI.h"
#include "devices/page/MarluneUSBDevice.h"

// The page's light thread computes frames from the page's light record while
// the UI thread paints the LED buttons and edits the light settings.
TEST(PageLightThreads, LightThreadFramesWhileUiThreadPaintsAndEditsTheRecord) {
  CMarluneUSBDevice page;
  page.SetPageXmlPath(L"XML\\DeviceXml\\test.xml");
  page.SetLightCount(13);
  auto* panel = new CSelectPanelUI();
  for (int i = 0; i < 13; ++i) {
    auto* b = new CDeviceKeyButtonUI();
    b->SetUserData((L"light_" + std::to_wstring(i)).c_str());
    panel->Add(b);
  }
  page.Add(panel);
  page.InitDevicePage();

  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread lightThread([&] {
    for (int pass = 0; !stop.load(); ++pass) {
      // The mode is read afresh on each pass, so the record can change while the chosen frame is
      // being computed.
      switch (page.LightSetting().mode % 8) {
        case 0:
          page.LightFrameBreathing();
          break;
        case 1:
          page.LightFrameSpectrum();
          break;
        case 2:
          page.LightFrameFlash();
          break;
        case 3:
          page.LightFrameStatic();
          break;
        case 4:
          page.LightFrameBreathingCycle();
          break;
        case 5:
          page.LightFrameFlashCycle();
          break;
        case 6:
          page.PlayLightSequence();
          break;
        default:
          page.LightFrameOff();
          break;
      }
      page.LightPressedKeys();
      page.RotateEffectRing(8, pass & 1);
      page.DecayKeyEffect(pass % 13, 0);
      page.PaintKeyOverlays();
      passes.fetch_add(1);
    }
  });

  for (int round = 0; round < 300; ++round) {
    LightInfo info{};
    info.mode = static_cast<std::uint8_t>(round % 8);
    info.brightness = static_cast<std::uint8_t>(round % 20);
    info.speed = static_cast<std::uint8_t>(round % 7);
    info.direction = round & 1;
    info.multiColor = (round >> 1) & 1;
    info.red = static_cast<std::uint8_t>(round);
    page.SetLightSettings(info);
    page.PaintLightFrame();
    page.SetLedColor(round % 13, 0xFF00FF00u);
    // Every 25th round replaces the key lights and steps under the running passes. The lights
    // number 13, as the page's light count does, and timeMs goes 0, 1, 2 in turn, so steps of no
    // length occur too.
    if (round % 25 == 0) {
      std::vector<LightInfo> lights(13, info);
      for (auto& l : lights) l.present = 1;
      page.SetKeyLights(lights);
      page.Engine().ResetKeyOverlays();
      LightEffectStep step{};
      step.light = info;
      step.timeMs = round % 3;
      page.SetLightSteps({step, step});
    }
    if (round % 100 == 0) page.SetLightCount(13);
    // One more pass is enough here, even one begun before the edit, so edits also land in the
    // middle of a pass.
    const int seen = passes.load();
    while (passes.load() < seen + 1) std::this_thread::yield();
  }
  stop.store(true);
  lightThread.join();
  EXPECT_GT(passes.load(), 300);
}
