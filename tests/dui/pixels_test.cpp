// Drawing straight into memory gives cairo's own pixels, bit for bit, and
// declines what it cannot draw that way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dui/UIPixels.h"

using namespace DuiLib;

namespace {

// Owns its surface; copying is forbidden because two owners would each destroy it.
struct Image {
  Image(int w, int h, cairo_format_t format = CAIRO_FORMAT_ARGB32) : s(cairo_image_surface_create(format, w, h)) {}
  ~Image() { cairo_surface_destroy(s); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  // Copies whole rows, stride included, after a flush so that cairo's pending drawing is in
  // memory.
  std::vector<unsigned char> Bytes() {
    cairo_surface_flush(s);
    const unsigned char* d = cairo_image_surface_get_data(s);
    return {d, d + static_cast<size_t>(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s)};
  }
  cairo_surface_t* s;
};

// Premultiplied noise (every colour at most its alpha), with fully clear
// and fully opaque pixels among it.
void Noise(Image& img, unsigned seed) {
  // A fixed seed gives equal images equal noise, so two targets can start out identical.
  std::mt19937 rng(seed);
  cairo_surface_flush(img.s);
  unsigned char* d = cairo_image_surface_get_data(img.s);
  const int stride = cairo_image_surface_get_stride(img.s), w = cairo_image_surface_get_width(img.s);
  for (int y = 0; y < cairo_image_surface_get_height(img.s); ++y) {
    if (cairo_image_surface_get_format(img.s) == CAIRO_FORMAT_A8) {
      // Every seventh diagonal is fully opaque; the rest take random levels.
      for (int x = 0; x < w; ++x) d[y * stride + x] = static_cast<unsigned char>((x + y) % 7 == 0 ? 255 : rng() % 256);
      continue;
    }
    auto* row = reinterpret_cast<std::uint32_t*>(d + y * stride);
    for (int x = 0; x < w; ++x) {
      // The test for 5 comes first: a pixel with x + y = 11 is clear, but one with x + y = 55 is
      // opaque.
      const std::uint32_t a = (x + y) % 5 == 0 ? 255 : ((x + y) % 11 == 0 ? 0 : rng() % 256);
      // At most a, since premultiplied colours above their alpha are not valid pixels; with a = 0
      // every colour is 0.
      auto c = [&] { return a ? rng() % (a + 1) : 0; };
      row[x] = a << 24 | c() << 16 | c() << 8 | c();
    }
  }
  // The pixels were written behind cairo's back, so it has to be told before it uses the surface
  // again.
  cairo_surface_mark_dirty(img.s);
}

// The same drawing made by cairo and the direct way must agree byte for byte.
template <typename Setup>
void ExpectSameMask(const double rgba[4], Setup setup, bool expectDirect = true) {
  // At 5,4 the mask covers x 5 to 27 and y 4 to 20, well inside the 40 by 30 target until a setup
  // moves or clips it.
  Image mask(23, 17, CAIRO_FORMAT_A8);
  Noise(mask, 7);
  Image viaCairo(40, 30), direct(40, 30);
  Noise(viaCairo, 3);
  Noise(direct, 3);
  {
    cairo_t* cr = cairo_create(viaCairo.s);
    setup(cr);
    cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3]);
    cairo_mask_surface(cr, mask.s, 5, 4);
    cairo_destroy(cr);
  }
  cairo_t* cr = cairo_create(direct.s);
  setup(cr);
  const bool took = pixels::MaskSolid(cr, rgba[0], rgba[1], rgba[2], rgba[3], mask.s, 5, 4);
  // A declined call falls back to cairo on the same context. The bytes then agree only if the
  // refusal left the target untouched.
  if (!took) {
    cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3]);
    cairo_mask_surface(cr, mask.s, 5, 4);
  }
  cairo_destroy(cr);
  EXPECT_EQ(took, expectDirect);
  EXPECT_TRUE(viaCairo.Bytes() == direct.Bytes())
      << "tint " << rgba[0] << " " << rgba[1] << " " << rgba[2] << " alpha " << rgba[3];
}

}  // namespace

// Runs 5 colours, 256 levels and 2 fades, 2560 comparisons in all, to catch roundings that differ
// by a single step.
TEST(Pixels, ATintThroughAMaskMatchesCairoForEveryLevel) {
  // The light's tints: colour bytes over 255, the level and the image's fade
  // multiplied into the alpha.
  const double colours[][3] = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0.5}, {37 / 255.0, 200 / 255.0, 3 / 255.0}};
  for (const auto& c : colours) {
    for (int level = 0; level <= 255; ++level) {
      for (double fade : {1.0, 128 / 255.0}) {
        const double rgba[4] = {c[0], c[1], c[2], level / 255.0 * fade};
        ExpectSameMask(rgba, [](cairo_t*) {});
        // Stops at the first mismatch, as one wrong rounding would otherwise repeat through
        // thousands of cases.
        if (HasFailure()) return;
      }
    }
  }
}

TEST(Pixels, ClipsTranslationsAndGroupsAreFollowed) {
  const double rgba[4] = {0.9, 0.3, 0.6, 0.7};
  // A clip on part of the mask; two boxes; a translation; the image's edge.
  ExpectSameMask(rgba, [](cairo_t* cr) {
    cairo_rectangle(cr, 8, 6, 9, 7);
    cairo_clip(cr);
  });
  // The first box cuts the mask's upper left corner; the second reaches past its right and lower
  // edges, and the gap between them must stay untouched.
  ExpectSameMask(rgba, [](cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 10, 10);
    cairo_rectangle(cr, 14, 12, 20, 10);
    cairo_clip(cr);
  });
  // Moves the mask to 25,22, so it runs over the right and lower edges of the image.
  ExpectSameMask(rgba, [](cairo_t* cr) { cairo_translate(cr, 20, 18); });
  // Moves the mask to -4,-2, so its first columns and rows must be skipped in the mask and not
  // just in the target.
  ExpectSameMask(rgba, [](cairo_t* cr) { cairo_translate(cr, -9, -6); });
  // What it cannot draw itself it leaves to cairo.
  ExpectSameMask(
      rgba, [](cairo_t* cr) { cairo_translate(cr, 0.5, 0); }, false);
  // A scaled mask would have to be resampled, not copied pixel for pixel.
  ExpectSameMask(
      rgba, [](cairo_t* cr) { cairo_scale(cr, 2, 1); }, false);
  ExpectSameMask(
      rgba, [](cairo_t* cr) { cairo_set_operator(cr, CAIRO_OPERATOR_ADD); }, false);
  ExpectSameMask(
      rgba,
      [](cairo_t* cr) {
        // 6.3 is just over a full turn, so the clip is a circle, which whole-pixel boxes cannot
        // describe.
        cairo_arc(cr, 15, 12, 6, 0, 6.3);
        cairo_clip(cr);
      },
      false);
  // A group in between: drawn into the group's own surface.
  auto grouped = [](bool direct) {
    Image mask(23, 17, CAIRO_FORMAT_A8);
    Noise(mask, 9);
    Image img(40, 30);
    Noise(img, 4);
    cairo_t* cr = cairo_create(img.s);
    // The group's surface covers only the clip, so its first pixel stands for 3,2 of the image;
    // direct drawing has to allow for that offset.
    cairo_rectangle(cr, 3, 2, 30, 20);
    cairo_clip(cr);
    cairo_push_group(cr);
    // With direct false the call is not made at all, and cairo draws the reference.
    const bool took = direct && pixels::MaskSolid(cr, 0.2, 0.4, 1, 0.8, mask.s, 5, 4);
    EXPECT_EQ(took, direct);
    if (!took) {
      cairo_set_source_rgba(cr, 0.2, 0.4, 1, 0.8);
      cairo_mask_surface(cr, mask.s, 5, 4);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_destroy(cr);
    return img.Bytes();
  };
  EXPECT_TRUE(grouped(false) == grouped(true));
  // A limit of the call's own is a clip more.
  for (const cairo_rectangle_int_t limit : {cairo_rectangle_int_t{9, 7, 11, 6}, cairo_rectangle_int_t{30, 25, 5, 5}}) {
    Image mask(23, 17, CAIRO_FORMAT_A8), viaCairo(40, 30), direct(40, 30);
    Noise(mask, 5);
    Noise(viaCairo, 6);
    Noise(direct, 6);
    cairo_t* cr = cairo_create(viaCairo.s);
    cairo_rectangle(cr, 0, 0, 15, 30);
    cairo_clip(cr);
    cairo_rectangle(cr, limit.x, limit.y, limit.width, limit.height);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 0.5, 0.8, 0.1, 0.9);
    cairo_mask_surface(cr, mask.s, 5, 4);
    cairo_destroy(cr);
    cr = cairo_create(direct.s);
    cairo_rectangle(cr, 0, 0, 15, 30);
    cairo_clip(cr);
    // The limit adds to the clip instead of replacing it: 9 to 20 across leaves 9 to 15. The
    // second limit misses the mask entirely, and drawing nothing still counts as done.
    EXPECT_TRUE(pixels::MaskSolid(cr, 0.5, 0.8, 0.1, 0.9, mask.s, 5, 4, &limit));
    cairo_destroy(cr);
    EXPECT_TRUE(viaCairo.Bytes() == direct.Bytes()) << limit.x;
  }
  // Only ARGB32 targets and A8 masks.
  Image rgb(40, 30, CAIRO_FORMAT_RGB24), mask(23, 17, CAIRO_FORMAT_A8), argbMask(23, 17);
  cairo_t* cr = cairo_create(rgb.s);
  EXPECT_FALSE(pixels::MaskSolid(cr, 1, 1, 1, 1, mask.s, 0, 0));
  cairo_destroy(cr);
  Image argb(40, 30);
  cr = cairo_create(argb.s);
  // Declined even though the mask has an alpha channel that cairo itself could use.
  EXPECT_FALSE(pixels::MaskSolid(cr, 1, 1, 1, 1, argbMask.s, 0, 0));
  cairo_destroy(cr);
}

TEST(Pixels, CopiedBoxesMatchCairosSourceFill) {
  struct Case {
    const char* name;
    std::vector<cairo_rectangle_int_t> boxes;
    bool clip;
    bool direct;
  };
  const Case cases[] = {
      {"boxes", {{0, 0, 5, 5}, {7, 3, 20, 9}, {30, 20, 10, 10}}, false, true},
      {"overlapping boxes under a clip", {{2, 2, 20, 20}, {10, 10, 25, 15}}, true, true},
      {"beyond the source", {{30, 20, 20, 20}}, false, false},
  };
  for (const Case& c : cases) {
    // The target is larger than the source, so a box at 30,20 of 20 by 20 fits the target but runs
    // past the source's edge at 40,30.
    Image src(40, 30), viaCairo(50, 40), direct(50, 40);
    Noise(src, 11);
    Noise(viaCairo, 12);
    Noise(direct, 12);
    auto draw = [&](cairo_surface_t* target, bool fast) {
      cairo_t* cr = cairo_create(target);
      if (c.clip) {
        // Leaves x 4 to 29 and y 5 to 26, which cuts both overlapping boxes.
        cairo_rectangle(cr, 4, 5, 26, 22);
        cairo_clip(cr);
      }
      // Pixels must be replaced, not blended: with the default operator the translucent noise
      // would mix with the target, and a plain copy could not match.
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      const bool took = fast && pixels::CopyBoxes(cr, src.s, c.boxes.data(), static_cast<int>(c.boxes.size()));
      if (fast) {
        EXPECT_EQ(took, c.direct) << c.name;
      }
      if (!took) {
        cairo_new_path(cr);
        // The boxes form one path, and the default winding rule fills their overlap instead of
        // leaving a hole there.
        for (const auto& b : c.boxes) cairo_rectangle(cr, b.x, b.y, b.width, b.height);
        cairo_set_source_surface(cr, src.s, 0, 0);
        cairo_fill(cr);
      }
      cairo_destroy(cr);
    };
    draw(viaCairo.s, false);
    draw(direct.s, true);
    EXPECT_TRUE(viaCairo.Bytes() == direct.Bytes()) << c.name;
  }
}
