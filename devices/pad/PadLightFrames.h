// The light frames the mouse pad and the headset add to the engine's built-in
// ones: a colour wave, a marquee over seven LED pairs and a marquee over every
// LED. They run on the page's light thread over its engine and frame state.
#pragma once

#include <cstdint>

#include "core/LightEngine.h"

namespace padlight {

// The zone marquee's pairs of LED indices, zone 0 first; LED 0 is in none.
constexpr int kZoneCount = 7;
constexpr int kZones[kZoneCount][2] = {{1, 14}, {2, 13}, {3, 12}, {4, 11}, {5, 10}, {6, 9}, {7, 8}};

// The headset's wave: 16 wheel steps (multi-colour) or 10 curve steps per LED.
int HeadsetWave(light::LightEngine& engine, const light::Setting& s);
// The mouse pad's wave: 7 steps per LED both ways.
int PadWave(light::LightEngine& engine, const light::Setting& s);
// Intensity 255 for every LED whose ring byte is lit.
void LightRingPositions(light::LightEngine& engine);
// The two marquees; ringCounter is the page's own count of frames since the
// ring last stepped (the ring steps on every third frame). LEDs a zone names
// past the LED count are skipped, and LED 0, in no zone, is dark.
int ZoneMarquee(light::LightEngine& engine, const light::Setting& s, std::uint8_t& ringCounter);
int Marquee(light::LightEngine& engine, const light::Setting& s, std::uint8_t& ringCounter);
// The marquees show what the ring carries; an empty ring gets one lit byte.
void SeedRing(light::LightEngine& engine);

}  // namespace padlight
