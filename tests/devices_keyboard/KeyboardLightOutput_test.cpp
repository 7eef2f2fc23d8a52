// What the keyboard's light engine hands out: the key buttons' tints and the
// live frame the music and external-colour effects stream to the keyboard.
#include <memory>

#include "KeyboardLightFixture.h"
#include "controls/DeviceKeyButtonUI.h"
#include "core/DeviceCommandChannel.h"
#include "platform/hid/hid.h"
#include "sim/SimBus.h"
#include "tests/support/sim_paths.h"

using DuiLib::CDeviceKeyButtonUI;

// LED colours leave the engine by two routes, both checked here. TintButtons hands each button the
// colour and level of the LED with the button's index, while BuildLiveFrame scales each key's
// colour by its level and writes three bytes at the LED index from the key map. SendLiveFrame
// passes such a frame to a command channel, here opened on a simulated keyboard that counts what
// arrives.
TEST(KeyboardLightOutput, ButtonsTakeTheirLedsTintOnTheLightTabOnly) {
  KeyboardLightRig rig;
  rig.SetLed(0, {0x11, 0x22, 0x33}, 200);
  rig.SetLed(1, {0x44, 0x55, 0x66}, 90);
  std::vector<std::unique_ptr<CDeviceKeyButtonUI>> owned;
  std::vector<CDeviceKeyButtonUI*> buttons(3, nullptr);
  for (int i : {0, 1}) {
    owned.push_back(std::make_unique<CDeviceKeyButtonUI>());
    buttons[i] = owned.back().get();
  }
  // The third slot is still null, so the call must cope with a key that has no button.
  rig.kb.TintButtons(buttons, true);
  EXPECT_EQ(buttons[0]->GetLightColor(), 0x223311u);  // red | blue << 8 | green << 16
  EXPECT_EQ(buttons[0]->GetLightValue(), 200);
  EXPECT_TRUE(buttons[0]->IsLightShown());
  EXPECT_EQ(buttons[1]->GetLightColor(), 0x556644u);

  // A hidden button loses its tint even while the light tab is open.
  buttons[1]->SetVisible(false);
  rig.kb.TintButtons(buttons, true);
  EXPECT_EQ(buttons[1]->GetLightColor(), 0u);
  EXPECT_EQ(buttons[1]->GetLightValue(), 0);

  rig.kb.TintButtons(buttons, false);
  EXPECT_EQ(buttons[0]->GetLightColor(), 0u);
  EXPECT_EQ(buttons[0]->GetLightValue(), 0);
  EXPECT_TRUE(buttons[0]->IsLightShown());
}

TEST(KeyboardLightOutput, LiveFramePutsEachKeyAtItsLedIndex) {
  KeyboardLightRig rig;
  rig.SetLed(3, {200, 100, 50}, 128);
  rig.SetLed(4, {255, 255, 255}, 255);
  rig.SetLed(5, {9, 9, 9}, 255);
  rig.SetLed(6, {7, 7, 7}, 255);
  // Key 5 has no LED; key 6 names an LED past the frame.
  rig.kb.SetKeyMaps({}, {{3, 10}, {4, 0}, {5, 255}, {6, 200}});
  std::array<std::uint8_t, CKeyboardLight::kLiveFrameBytes> frame;
  // A filler other than zero shows up in the count below if the build leaves any byte uncleared.
  frame.fill(0xEE);
  EXPECT_EQ(rig.kb.BuildLiveFrame(104, frame), 312);
  // LED 10 starts at byte 30. Scaling divides by 256: 200 * 128 / 256 = 100, and a full 255 at
  // level 255 gives 254.
  EXPECT_EQ(frame[30], 100);
  EXPECT_EQ(frame[31], 50);
  EXPECT_EQ(frame[32], 25);
  EXPECT_EQ(frame[0], 254);
  int lit = 0;
  for (std::uint8_t b : frame) lit += b != 0;
  // Two mapped keys with three channels each; keys 5 and 6 add nothing.
  EXPECT_EQ(lit, 6);
  // The key count comes from the keyboard: more than 170 keys send 170.
  EXPECT_EQ(rig.kb.BuildLiveFrame(255, frame), 510);
  EXPECT_EQ(rig.kb.BuildLiveFrame(-3, frame), 0);
}

namespace {

// A channel opened on a simulated wired keyboard.
struct SimKeyboard {
  std::shared_ptr<sim::SimDevice> device = sim::PlugDevice(sim::Kind::Keyboard);
  CDeviceCommandChannel channel;

  SimKeyboard() {
    const std::wstring path = simtest::CollectionPath(*device, 4);
    if (!path.empty()) {
      EXPECT_TRUE(channel.AttachWired(path.c_str()));
    }
    channel.SetConnectionType(1);
  }
  // Removes every simulated device, not just this one, so two of these must not be alive together.
  ~SimKeyboard() { sim::RemoveAllDevices(); }
  int Frames() {
    // The lock is held until the count has been copied out.
    auto lock = device->Lock();
    return device->Firmware().LightFrameCount();
  }
};

}  // namespace

TEST(KeyboardLightOutput, OnlyMusicAndExternalColourStreamAndSwitchingAwayStops) {
  SimKeyboard kbd;
  KeyboardLightRig rig;
  rig.kb.SetKeyMaps({}, {{0, 0}, {1, 1}});
  const int sequence[] = {5, 29, 29, 30, 5, 19, 28, 30};
  int frames = 0;
  for (int mode : sequence) {
    rig.Light(mode);
    const bool streams = mode == 29 || mode == 30;
    // The clock stands still throughout, so frames sent back to back are not held up by elapsed
    // time.
    EXPECT_EQ(rig.kb.SendLiveFrame(104, kbd.channel), streams ? 1 : 0) << mode;
    frames += streams;
    EXPECT_EQ(kbd.Frames(), frames) << "after mode " << mode;
  }
}

TEST(KeyboardLightOutput, LiveFrameReachesTheKeyboardScaled) {
  SimKeyboard kbd;
  KeyboardLightRig rig;
  rig.Light(30);
  rig.kb.SetKeyMaps({}, {{70, 2}});
  rig.SetLed(70, {200, 100, 50}, 128);
  ASSERT_EQ(rig.kb.SendLiveFrame(104, kbd.channel), 1);
  // `got` refers to the firmware's own buffer, so the lock stays until the test ends; it is
  // declared after `kbd` and is therefore released before the device is removed.
  auto lock = kbd.device->Lock();
  const std::vector<std::uint8_t>& got = kbd.device->Firmware().LightFrame();
  ASSERT_GE(got.size(), 9u);
  EXPECT_EQ(got[6], 100);
  EXPECT_EQ(got[7], 50);
  EXPECT_EQ(got[8], 25);
}

TEST(KeyboardLightOutput, AFailedLiveFrameHoldsTheStreamBackBriefly) {
  KeyboardLightRig rig;
  rig.Light(29);
  CDeviceCommandChannel closed;
  EXPECT_NE(rig.kb.SendLiveFrame(104, closed), 1);
  SimKeyboard kbd;
  rig.clock.Advance(CKeyboardLight::kLiveFrameBackoffMs - 1);
  // The wait belongs to the light object, not the channel: a working channel is refused too, until
  // the full back-off has passed.
  EXPECT_EQ(rig.kb.SendLiveFrame(104, kbd.channel), 0);
  EXPECT_EQ(kbd.Frames(), 0);
  rig.clock.Advance(1);
  EXPECT_EQ(rig.kb.SendLiveFrame(104, kbd.channel), 1);
  EXPECT_EQ(kbd.Frames(), 1);
}
