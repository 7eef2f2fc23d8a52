// The keyboard's key-press effects.
#include <map>

#include "KeyboardLightFixture.h"

// Key events and light frames are played by hand here, and the intensities, hues and phases they
// leave are compared with exact numbers. An event of 1 presses a key and 2 releases it; the frame
// method called afterwards moves the intensities by fixed steps. The spark tests follow a single
// key, the ripple tests the keys around it on the grid, and the last two the fronts that travel
// outwards.
TEST(KeyboardLightKeys, SparkFlaresWhileHeldAndFadesOver51FramesAfterRelease) {
  KeyboardLightRig rig;
  rig.Light(7, 13, 1, 1);
  rig.randoms = {40, 300};
  rig.kb.OnLightKeyEvent(70, 1);
  EXPECT_EQ(rig.Hue(70), 40);
  for (int frame = 0; frame < 5; ++frame) {
    rig.kb.LightFrameKeyFade();
    EXPECT_EQ(rig.I(70), 255);
  }
  rig.kb.OnLightKeyEvent(70, 2);
  // The release draws a new hue, reduced to the wheel's 192 colours: 300 becomes 108.
  EXPECT_EQ(rig.Hue(70), 300 % 192);
  for (int frame = 1; frame <= 51; ++frame) {
    rig.kb.LightFrameKeyFade();
    EXPECT_EQ(rig.I(70), 255 - 5 * frame) << frame;
  }
  // After 51 steps of 5 the level is 0, yet the LED keeps its hue's colour.
  EXPECT_EQ(rig.Led(70), LedOf(ColorWheel[300 % 192], 0));
}

TEST(KeyboardLightKeys, PressedKeysClimbBy15ToFull) {
  KeyboardLightRig rig;
  rig.Light(7);
  rig.kb.OnKeySpark(70, 1);
  // The press has already put the key at 255, so it is lowered to make the climb visible; 245 + 15
  // stops at 255.
  rig.SetI(70, 200);
  const int want[] = {215, 230, 245, 255, 255};
  for (int v : want) {
    rig.kb.LightFrameKeyFade();
    EXPECT_EQ(rig.I(70), v);
  }
}

TEST(KeyboardLightKeys, KeysOffTheBoardSparkButNeitherFadeNorRipple) {
  KeyboardLightRig rig;
  rig.Light(7);
  rig.kb.OnLightKeyEvent(130, 1);
  EXPECT_EQ(rig.I(130), 255);
  rig.kb.OnLightKeyEvent(130, 2);
  rig.kb.LightFrameKeyFade();
  EXPECT_EQ(rig.I(130), 255);

  rig.Light(25);
  // Changing the effect leaves intensities alone, so the spark's 255 is cleared before the ripple
  // presses.
  rig.SetI(130, 0);
  rig.kb.OnLightKeyEvent(130, 1);
  rig.kb.OnLightKeyEvent(131, 1);
  EXPECT_EQ(rig.I(130), 0);
  EXPECT_FALSE(rig.kb.IsKeyHeld(130));
}

TEST(KeyboardLightKeys, RippleNeighbourhoodOfKey70) {
  KeyboardLightRig rig;
  rig.Light(25);
  rig.kb.OnLightKeyEvent(70, 1);
  // Key 70 stands at column 8, row 3.
  const std::map<int, int> raised = {{70, 255}, {49, 150}, {90, 150}, {28, 90}, {128, 90}, {69, 150}, {71, 150},
                                     {48, 90},  {89, 90},  {50, 90},  {91, 90}, {68, 60},  {72, 60}};
  for (int k = 0; k < 170; ++k) {
    const auto it = raised.find(k);
    ASSERT_EQ(rig.I(k), it == raised.end() ? 0 : it->second) << "key " << k;
    ASSERT_EQ(rig.kb.KeyPhase(k), it == raised.end() ? 0 : 1) << "key " << k;
  }
  // Every raised key on the board climbs by 15 a frame to full.
  for (int frame = 0; frame < 13; ++frame) rig.kb.LightFrameKeyFade();
  // The weakest key starts at 60 and needs all 13 frames: 60 + 13 * 15 = 255. Key 128 is raised by
  // the press but is off the board, so the fade skips it and it stays at 90.
  for (const auto& [k, v] : raised) EXPECT_EQ(rig.I(k), k < 126 ? 255 : v) << "key " << k;
}

TEST(KeyboardLightKeys, RippleRaisesAreCappedAndReleasesFloored) {
  KeyboardLightRig rig;
  rig.Light(25);
  rig.SetI(49, 200);
  rig.SetI(68, 10);
  rig.kb.OnLightKeyEvent(70, 1);
  // 200 + 150 = 350 would wrap to 94 in a byte, hence the cap.
  EXPECT_EQ(rig.I(49), 255);
  // Both keys get known values again, so that what the release takes off can be read directly.
  rig.SetI(68, 50);
  rig.SetI(49, 100);
  rig.kb.OnLightKeyEvent(70, 2);
  EXPECT_EQ(rig.I(68), 0);   // 50 - 90
  EXPECT_EQ(rig.I(49), 85);  // 100 - 15
  EXPECT_EQ(rig.kb.KeyPhase(68), 2);
  EXPECT_EQ(rig.kb.KeyPhase(70), 2);
  EXPECT_FALSE(rig.kb.IsKeyHeld(70));
}

TEST(KeyboardLightKeys, ReleasingNextToAHeldKeyKeepsItsNeighboursLit) {
  KeyboardLightRig rig;
  rig.Light(25);
  rig.kb.OnLightKeyEvent(70, 1);
  rig.kb.OnLightKeyEvent(71, 1);  // column 9, row 3
  rig.kb.OnLightKeyEvent(70, 2);
  // Neighbours of 70 within grid distance 2 of key 71 stay lit; the others fade.
  const std::map<int, int> phase = {{70, 1}, {49, 1}, {90, 1}, {28, 2}, {128, 2}, {69, 1}, {48, 2},
                                    {89, 2}, {71, 1}, {50, 1}, {91, 1}, {68, 2},  {72, 1}};
  // Distance is columns plus rows: key 90 (column 8, row 4) is 1 + 1 = 2 from key 71 and stays,
  // while key 48 (column 7, row 2) is 2 + 1 = 3 away and fades. Key 70 itself stays lit although
  // it is no longer held.
  for (const auto& [k, p] : phase) EXPECT_EQ(rig.kb.KeyPhase(k), p) << "key " << k;
  EXPECT_FALSE(rig.kb.IsKeyHeld(70));
  EXPECT_TRUE(rig.kb.IsKeyHeld(71));
  // The last argument is a key to leave out: without 70, key 71 still counts; without 71, nothing
  // held is left.
  EXPECT_TRUE(rig.kb.IsNeighbourHeld(8, 3, 70));
  EXPECT_FALSE(rig.kb.IsNeighbourHeld(8, 3, 71));
}

TEST(KeyboardLightKeys, RippleFrontsRingOutFromThePressedKey) {
  KeyboardLightRig rig;
  rig.Light(8, 13, 1, 0);
  rig.kb.OnLightKeyEvent(70, 1);
  rig.kb.LightFrameRipple();
  // A front lights its key to 255 and the same frame takes 40 off, which gives 215; the next frame
  // leaves 175.
  EXPECT_EQ(rig.I(70), 215);
  EXPECT_EQ(rig.I(49), 0);
  rig.kb.LightFrameRipple();
  for (int k : {49, 69, 71, 90}) EXPECT_EQ(rig.I(k), 215) << k;
  EXPECT_EQ(rig.I(70), 175);
  // The hues turn by 7 a frame, colourful or not.
  EXPECT_EQ(rig.Hue(5), 14);
}

TEST(KeyboardLightKeys, ReactiveLightsRunBothWaysAlongTheRow) {
  KeyboardLightRig rig;
  rig.Light(9, 13, 1, 0);
  rig.kb.OnLightKeyEvent(70, 1);
  for (int frame = 0; frame < 4; ++frame) rig.kb.LightFrameReactive();
  // Key 70 was lit on the first frame, its row neighbours one frame later each.
  EXPECT_EQ(rig.I(69), rig.I(71));
  EXPECT_EQ(rig.I(67), 215);  // column 5, three frames out
  EXPECT_EQ(rig.I(73), 215);  // column 11
  EXPECT_EQ(rig.I(49), 0);
  EXPECT_EQ(rig.I(90), 0);
}
