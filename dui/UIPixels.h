// Drawing straight into an image's memory for the two operations a light
// frame repeats for every key: a solid colour through a coverage mask (the
// tinted light, a kept caption) and a copy from a kept picture. Cairo's
// per-call cost outweighs the pixels of a small key many times; these give the
// same pixels as cairo and pixman, bit for bit, or decline (false) where they
// cannot, and the caller draws through cairo.
#pragma once

#include <cairo.h>

namespace DuiLib::pixels {

// Like cairo_set_source_rgba(cr, r, g, b, a) and cairo_mask_surface(cr, mask,
// x, y) under the operator OVER, for an A8 mask; with limit, as if cr were
// clipped to it (user space) too.
bool MaskSolid(cairo_t* cr, double r, double g, double b, double a, cairo_surface_t* mask, int x, int y,
               const cairo_rectangle_int_t* limit = nullptr);

// Like filling the boxes with src (placed at the origin) under the operator
// SOURCE, with no clip of cr's own.
bool CopyBoxes(cairo_t* cr, cairo_surface_t* src, const cairo_rectangle_int_t* boxes, int count);

}  // namespace DuiLib::pixels
