// Drawing straight into an image's memory for the two operations a light
// frame repeats for every key: a solid colour through a coverage mask (the
// tinted light, a kept caption) and a copy from a kept picture. Cairo's
// per-call cost outweighs the pixels of a small key many times; these give the
// same pixels as cairo and pixman, bit for bit, or decline (false) where they
// cannot, and the caller draws through cairo. PaintAt lends the image's memory
// to a drawing of the caller's own, at a place of its choosing. A Drawing
// keeps the masks an overlay drew, to draw them again in another tint.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace DuiLib::pixels {

// Like cairo_set_source_rgba(cr, r, g, b, a) and cairo_mask_surface(cr, mask,
// x, y) under the operator OVER, for an A8 mask; with limit, as if cr were
// clipped to it (user space) too. A tinted mask gives tintAlpha, its own
// alpha before the tint's: a kept Drawing draws it again in another tint.
bool MaskSolid(cairo_t* cr, double r, double g, double b, double a, cairo_surface_t* mask, int x, int y,
               const cairo_rectangle_int_t* limit = nullptr, const double* tintAlpha = nullptr);

// The premultiplied pixel MaskSolid draws for the colour (r, g, b, a).
std::uint32_t SolidColor(double r, double g, double b, double a);

// The masks MaskSolid draws into one target within a box while a drawing is
// being kept, to draw them again there without the calls that placed them:
// an overlay whose light alone changes is drawn so at the LED rate. Drawn
// again, each is drawn where it was, clipped as it was then.
class Drawing {
 public:
  Drawing() = default;
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
  ~Drawing();

  // Starts keeping what is drawn into cr's target, and the pixels the box
  // (user space) holds there now; false where the target is not plain
  // memory or another drawing is being kept.
  bool Begin(cairo_t* cr, const cairo_rectangle_int_t& box);
  // Stops keeping. The drawing is kept only when its masks alone, drawn over
  // the box's pixels at Begin, give what the target holds there now: nothing
  // else drew there.
  void End();
  bool IsKept() const { return kept_; }
  // True when the drawing is kept for cr's target as it is now.
  bool Fits(cairo_t* cr) const;
  // Draws the kept masks again into cr's target, over what the box holds
  // there now (the pixels it held at Begin), the tinted ones in the pixel
  // tint gives for their own alpha; false (nothing drawn) where it does not
  // fit cr.
  bool DrawAgain(cairo_t* cr, const std::function<std::uint32_t(double alpha)>& tint);
  // True when DrawAgain with this tint writes every pixel of the box from
  // what it keeps, so the box need not hold its pixels at Begin first.
  bool DrawsWholeBox(cairo_t* cr, const std::function<std::uint32_t(double alpha)>& tint) const;

  // The caller's mark of what else the drawing depends on.
  std::uint64_t stamp = 0;

 private:
  friend struct Keeper;
  struct Mask {
    cairo_surface_t* surface;   // held
    const unsigned char* bits;  // its bytes under the box's first pixel
    int stride;
    cairo_rectangle_int_t box;  // where it was drawn, user space
    std::uint32_t src;
    bool tinted;
    double alpha;
  };
  void Clear();
  bool TintsWholeBox() const;             // the first mask is tinted and fills the box
  unsigned char* At(int x, int y) const;  // the target's pixel at a user-space point

  static constexpr std::uint32_t kNoAlpha = 0x100;
  cairo_surface_t* target_ = nullptr;
  unsigned char* data_ = nullptr;
  int stride_ = 0, width_ = 0, height_ = 0, ox_ = 0, oy_ = 0, dox_ = 0, doy_ = 0;
  cairo_rectangle_int_t box_{};
  std::vector<Mask> masks_;
  // What the first mask leaves of the box's pixels at Begin, for an alpha.
  std::vector<std::uint32_t> under_;
  std::uint32_t underAlpha_ = kNoAlpha, lastAlpha_ = kNoAlpha;
  bool spoilt_ = false;
  bool kept_ = false;
};

// Like filling the boxes with src (placed at the origin) under the operator
// SOURCE, with no clip of cr's own.
bool CopyBoxes(cairo_t* cr, cairo_surface_t* src, const cairo_rectangle_int_t* boxes, int count);

// Runs paint on a context whose origin is the user-space point (x, y) of cr's
// target, on the target's own memory, clipped as cr is and to limit (user
// space): pixman sees the same coordinates as in a picture of its own placed
// there. For cr under the operator OVER; false (paint not run) otherwise, or
// where the point lies outside the target's memory.
bool PaintAt(cairo_t* cr, int x, int y, const cairo_rectangle_int_t& limit, const std::function<void(cairo_t*)>& paint);

}  // namespace DuiLib::pixels
