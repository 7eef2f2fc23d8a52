// The keyboard page's light frames as the LED timer paints them: only the keys
// whose tint changed are repainted, over their kept picture, and every such
// frame has the pixels of a whole repaint of the same colours.
//
// With ZEL_LIGHT_FRAMES_OUT set, the test writes a hash of every frame's
// pixels there, one a line, to compare the frames of two builds, and the last
// frame beside it (".png").
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "../support/keyboard_page.h"
#include "../support/page_commands.h"

namespace {

constexpr int kWidth = 1000, kHeight = 468;

// The colour a wave across the columns gives LED k at frame f, at a level
// that sweeps too (or stays, as a colour wave's); a few keys stay dark, as
// some effects leave them.
std::uint32_t WaveLed(int k, int f, bool levelSweeps = true) {
  const int hue = (k % 23 * 11 + f * 7) % 256;
  auto ramp = [](int h) { return static_cast<std::uint8_t>(h < 128 ? h * 2 : (255 - h) * 2); };
  const int sweep = levelSweeps ? (f * 13 + k) % 96 : k % 96;
  const std::uint8_t level = k % 17 == 0 ? 0 : static_cast<std::uint8_t>(255 - sweep);
  return light::PackLed(ramp(hue), ramp((hue + 85) % 256), ramp((hue + 170) % 256), level);
}

std::uint64_t Hash(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth * 4; ++x) h = (h ^ data[y * stride + x]) * 1099511628211ull;
  }
  return h;
}

bool SamePixels(cairo_surface_t* a, cairo_surface_t* b) {
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const int stride = cairo_image_surface_get_stride(a);
  for (int y = 0; y < kHeight; ++y) {
    if (std::memcmp(cairo_image_surface_get_data(a) + y * stride, cairo_image_surface_get_data(b) + y * stride,
                    kWidth * 4) != 0)
      return false;
  }
  return true;
}

}  // namespace

TEST(KeyboardLightFrames, EachFrameRepaintsTheChangedKeysToThePixelsOfAWholeRepaint) {
  kbdtest::KeyboardPage rig;
  ASSERT_NE(rig.page, nullptr);
  rig.Plug(false);
  rig.page->ReadDeviceConfig();
  pagetest::Settle(*rig.page);
  CMarluneKeyboardDevice& page = *rig.page;
  page.SelectFeatureTab(kFeatureLight);
  // The frames come from here alone, not from the light thread.
  page.SetLightPassesWanted(false);
  pagetest::Settle(page);
  light::LedColors& leds = page.Light().Engine().Leds();
  ASSERT_GT(leds.Count(), 100);

  cairo_surface_t* shown = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_surface_t* whole = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(shown);
  for (int k = 0; k < leds.Count(); ++k) leds.Set(k, WaveLed(k, 0));
  page.PaintLightFrame();
  DuiLib::InvalidateChangedTints(page.GetKeyPanel());
  rig.pm().Paint(cr, RECT{0, 0, kWidth, kHeight});

  std::vector<std::uint64_t> hashes;
  int repainted = 0;
  for (int f = 1; f <= 48; ++f) {
    for (int k = 0; k < leds.Count(); ++k) leds.Set(k, WaveLed(k, f));
    page.PaintLightFrame();
    repainted += DuiLib::InvalidateChangedTints(page.GetKeyPanel());
    rig.pm().PaintInvalid(cr);
    hashes.push_back(Hash(shown));
    if (f % 8 == 0) {
      cairo_t* full = cairo_create(whole);
      rig.pm().Paint(full, RECT{0, 0, kWidth, kHeight});
      cairo_destroy(full);
      EXPECT_TRUE(SamePixels(shown, whole)) << "frame " << f;
    }
  }
  EXPECT_GT(repainted, 48 * 90) << "the frames changed the keys' tints";
  const char* out = std::getenv("ZEL_LIGHT_FRAMES_OUT");
  if (out) cairo_surface_write_to_png(shown, (std::string(out) + ".png").c_str());
  // Then a wave whose levels stay, every frame beside a whole repaint.
  for (int f = 1; f <= 12; ++f) {
    for (int k = 0; k < leds.Count(); ++k) leds.Set(k, WaveLed(k, f, false));
    page.PaintLightFrame();
    DuiLib::InvalidateChangedTints(page.GetKeyPanel());
    rig.pm().PaintInvalid(cr);
    cairo_t* full = cairo_create(whole);
    rig.pm().Paint(full, RECT{0, 0, kWidth, kHeight});
    cairo_destroy(full);
    EXPECT_TRUE(SamePixels(shown, whole)) << "steady frame " << f;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(shown);
  cairo_surface_destroy(whole);
  if (out) {
    std::ofstream file(out);
    for (std::uint64_t h : hashes) file << std::hex << h << "\n";
  }
}
