// Run under ThreadSanitizer: SANITIZE=thread scripts/build, then
// ctest --test-dir build-thread -R core_threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/LightEngine.h"

using light::KeyLight;
using light::LightEngine;
using light::MakeSetting;

namespace {

// One light-thread pass over every kind of frame the engine offers.
void LightPass(LightEngine& engine, std::uint64_t lightWord, int pass) {
  // The whole setting arrives as one 64-bit word from a single atomic load, so a pass works on one
  // setting throughout, even if the UI thread stores another meanwhile.
  const light::Setting light = light::UnpackSetting(lightWord);
  switch (pass % 8) {
    case 0:
      engine.FrameBreathing(light);
      break;
    case 1:
      engine.FrameBreathingCycle(light);
      break;
    case 2:
      engine.FrameStatic(light);
      break;
    case 3:
      engine.FrameSpectrum(light);
      break;
    case 4:
      engine.FrameFlash(light);
      break;
    case 5:
      engine.FrameFlashCycle(light);
      break;
    case 6:
      engine.PlayLightSequence(light);
      break;
    default:
      engine.FrameOff();
      break;
  }
  engine.LightPressedKeys();
  // The loop runs to kMaxLeds and not to the current LED count, which the other thread changes
  // while this pass is under way.
  for (int k = 0; k < light::kMaxLeds; ++k) engine.DecayKeyEffect(k, light.mode);
  engine.RotateRing(light.direction != 0);
  engine.PaintKeyOverlays();
}

}  // namespace

TEST(LightEngineThreads, LightThreadFramesWhileUiThreadPaintsAndChangesSettings) {
  LightEngine engine;
  engine.ResetLeds(20);
  std::atomic<std::uint64_t> lightRecord{light::PackSetting(MakeSetting(0, 13, 4, 1, 1, 1, 2, 3))};
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};

  std::thread lightThread([&] {
    for (int pass = 0; !stop.load(); ++pass) {
      LightPass(engine, lightRecord.load(), pass);
      passes.fetch_add(1);
    }
  });

  std::uint32_t painted = 0;
  for (int round = 0; round < 400; ++round) {
    for (int i = 0; i < engine.Leds().Count(); ++i) painted ^= light::TintOf(engine.Leds().Get(i));
    lightRecord.store(
        light::PackSetting(MakeSetting(round % 6, round % 14, round % 5, round & 1, round & 2, round, 0, 0)));
    // This store goes straight into the ring that RotateRing works on in the light thread, with no
    // engine method in between.
    engine.Effects().ring[round % light::kRingSize].store(1);
    if (round % 10 == 0) {
      engine.ReplaceSteps(
          {{MakeSetting(round % 6, 13, 4, 0, 1, 9, 9, 9), 5}, {MakeSetting(4, 13, 4, 1, 0, 9, 9, 9), 0}});
      std::vector<KeyLight> lights(20);
      for (int i = 0; i < 20; ++i) lights[i] = {MakeSetting((i + round) % 5, 13, i % 5, 0, i & 1, i, i, i), true};
      engine.ReplaceKeyLights(lights);
      engine.ResetKeyOverlays();
    }
    // The count moves between 10, 30 and 20: round 0 gives 10, round 50 gives 10 + 20 = 30, round
    // 100 gives 10 + 10 = 20. The key lights always number 20, so the two lists often differ in
    // length.
    if (round % 50 == 0) engine.ResetLeds(10 + round % 30);
    // Let the light thread make progress alongside each change.
    const int seen = passes.load();
    while (passes.load() < seen + 1) std::this_thread::yield();
  }
  // The flag is read only between passes, so the join waits out the pass in progress.
  stop.store(true);
  lightThread.join();
  EXPECT_GT(passes.load(), 400);
  (void)painted;
}
