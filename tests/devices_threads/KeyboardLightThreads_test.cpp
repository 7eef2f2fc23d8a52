// The keyboard light engine under its three threads at once: the light
// thread runs passes, the device-event thread reports keys, the UI thread
// starts effects, feeds music, paints the buttons and builds live frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "controls/DeviceKeyButtonUI.h"
#include "devices/keyboard/KeyboardLight.h"

namespace {

// A stuck thread gives false after 30 seconds instead of hanging the test. The count is looked at
// before the deadline, so one already reached gives true at once.
bool WaitFor(const std::atomic<int>& counter, int atLeast) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (counter.load() < atLeast)
    if (std::chrono::steady_clock::now() > deadline) return false;
    else std::this_thread::yield();
  return true;
}

}  // namespace

TEST(KeyboardLightThreads, LightEventAndUiThreadsShareTheEngine) {
  // Each reading of the time moves it on by 16, starting from 0, so the engine's time follows its
  // own calls and not the machine's speed.
  std::atomic<int> clock{0};
  light::LightEngine engine({[&] { return static_cast<DWORD>(clock.fetch_add(16)); }, [] { return 12345; }});
  engine.ResetLeds(kbdlight::kKeyCount);
  CKeyboardLight kb(engine);
  std::map<int, int> toHardware, toLed;
  for (int k = 0; k < 126; ++k) {
    toHardware[k] = k;
    toLed[k] = k;
  }
  kb.SetKeyMaps(toHardware, toLed);

  std::atomic<bool> stop{false};
  std::atomic<int> passes{0}, events{0};
  std::thread lightThread([&] {
    kb.BeginLightPasses();
    while (!stop.load()) {
      kb.RunLightPass();
      passes.fetch_add(1);
      std::this_thread::yield();
    }
  });
  std::thread eventThread([&] {
    // Keys run from 0 to 129 although the maps end at 125, so 126 to 129 arrive without an entry.
    // As 130 is even, a key gets the same second argument each time round: 1 for key 0, 2 for key
    // 1.
    for (int i = 0; !stop.load(); ++i) {
      kb.OnDeviceKeyEvent(i % 130, 1 + (i & 1));
      events.fetch_add(1);
      std::this_thread::yield();
    }
  });

  std::vector<std::unique_ptr<DuiLib::CDeviceKeyButtonUI>> owned;
  std::vector<DuiLib::CDeviceKeyButtonUI*> buttons;
  for (int i = 0; i < kbdlight::kKeyCount; ++i) {
    owned.push_back(std::make_unique<DuiLib::CDeviceKeyButtonUI>());
    buttons.push_back(owned.back().get());
  }
  std::vector<int> levels(25);
  std::array<std::uint8_t, CKeyboardLight::kLiveFrameBytes> frame;
  for (int round = 0; round < 120; ++round) {
    // Effects 1 to 31 in turn; 120 rounds start each at least three times.
    const int effect = 1 + round % 31;
    LightInfo info{};
    info.mode = static_cast<std::uint8_t>(effect);
    info.brightness = static_cast<std::uint8_t>(round % 14);
    info.speed = static_cast<std::uint8_t>(round % 5);
    info.direction = round & 1;
    info.multiColor = (round >> 1) & 1;
    kb.SetLightRecord(info);
    kb.SetEffectCopies(CKeyboardLight::CopiesOf(info));
    AudioLightSettings audio{};
    audio.mode = static_cast<std::uint8_t>(round % 8);
    audio.sevenColor = round & 1;
    kb.SetAudioSettings(audio);
    kb.StartEffect(effect);
    kb.FinishProfileLighting();
    for (int& l : levels) l = (round * 97) % 2600;
    kb.FeedAudioLevels(levels.data(), 25);
    kb.SetExternalColor(levels.data(), 6);
    kb.TintButtons(buttons, round % 3 != 0);
    kb.BuildLiveFrame(104, frame);
    // Rounds 0, 20 and so on to 100 replace the engine's tables while the other threads run; round
    // % 6 gives the step 0, 2 and 4 in turn.
    if (round % 20 == 0) {
      std::vector<light::KeyLight> lights(kbdlight::kKeyCount);
      for (auto& l : lights) l = {light::MakeSetting(round % 5, 13, 4, 0, 1, 1, 2, 3), true};
      engine.ReplaceKeyLights(lights);
      engine.ResetKeyOverlays();
      engine.ReplaceSteps({{light::MakeSetting(round % 6, 13, 4, 0, 1, 9, 9, 9), 5}});
    }
    // Let each setting reach the other threads before the next.
    const int seenPasses = passes.load(), seenEvents = events.load();
    // The pass under way when the count was read may have begun before this round's settings; of
    // three more, the last two began after them.
    ASSERT_TRUE(WaitFor(passes, seenPasses + 3));
    ASSERT_TRUE(WaitFor(events, seenEvents + 3));
  }
  stop.store(true);
  lightThread.join();
  eventThread.join();
  // 120 rounds, each waiting for three more passes, make 360.
  EXPECT_GE(passes.load(), 360);
}
