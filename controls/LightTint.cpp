/*
 * Unpacks a light colour and multiplies 32-bit pixels by it.
 */
#include "controls/LightTint.h"

#include <algorithm>

namespace DuiLib {

// The second field takes bits 16 to 23 and the third bits 8 to 15.
TintColor DecodeLightTint(std::uint32_t packed, int value) {
  return TintColor{static_cast<std::uint8_t>(packed & 0xFF), static_cast<std::uint8_t>((packed >> 16) & 0xFF),
                   static_cast<std::uint8_t>((packed >> 8) & 0xFF),
                   static_cast<std::uint8_t>(std::clamp(value, 0, 255))};
}

namespace {
// Adding 127 rounds to nearest: 1 by 128 gives 1, 1 by 127 gives 0.
inline std::uint32_t Scale(std::uint32_t channel, std::uint32_t by) { return (channel * by + 127) / 255; }
}  // namespace

void TintPixels(std::uint32_t* pixels, int count, TintColor tint) {
  for (int i = 0; i < count; ++i) {
    std::uint32_t p = pixels[i];
    std::uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Colours are scaled by alpha too, so premultiplied pixels stay premultiplied.
    r = Scale(Scale(r, tint.red), tint.alpha);
    g = Scale(Scale(g, tint.green), tint.alpha);
    b = Scale(Scale(b, tint.blue), tint.alpha);
    a = Scale(a, tint.alpha);
    pixels[i] = a << 24 | r << 16 | g << 8 | b;
  }
}

}  // namespace DuiLib
