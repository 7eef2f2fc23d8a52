// Drawing straight into an image's memory for the two operations a light
// frame repeats for every key: a solid colour through a coverage mask (the
// tinted light, a kept caption) and a copy from a kept picture. Cairo's
// per-call cost outweighs the pixels of a small key many times; these give the
// same pixels as cairo and pixman, bit for bit, or decline (false) where they
// cannot, and the caller draws through cairo. PaintAt lends the image's memory
// to a drawing of the caller's own, at a place of its choosing.
#pragma once

#include <cairo.h>

#include <functional>

namespace DuiLib::pixels {

// Like cairo_set_source_rgba(cr, r, g, b, a) and cairo_mask_surface(cr, mask,
// x, y) under the operator OVER, for an A8 mask; with limit, as if cr were
// clipped to it (user space) too.
bool MaskSolid(cairo_t* cr, double r, double g, double b, double a, cairo_surface_t* mask, int x, int y,
               const cairo_rectangle_int_t* limit = nullptr);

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
