// The key buttons' LED overlay: device pages pack an LED colour as
// red | blue << 8 | green << 16 and pass its brightness as the value.
#pragma once

#include <cstdint>

namespace DuiLib {

struct TintColor {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  std::uint8_t alpha;  // the intensity, 0..255
};

// Colour and intensity of an overlay; values outside 0..255 are clamped.
TintColor DecodeLightTint(std::uint32_t packed, int value);

// Tints premultiplied 32-bit ARGB pixels in place: each channel is multiplied
// by the tint colour, the whole pixel by the intensity, so a white light
// image shows the LED's colour and a dark LED fades out.
void TintPixels(std::uint32_t* pixels, int count, TintColor tint);

}  // namespace DuiLib
