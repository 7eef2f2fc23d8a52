/*
 * Blends solid colours through A8 masks, copies ARGB32 pixels and lends target memory to a
 * caller's painting by working directly on a cairo image surface. MaskSolid, CopyBoxes and PaintAt
 * check surface, operator, matrix and clip before a pixel changes, cut the work to clip boxes
 * inside the image, and then mark the written area dirty. Between Drawing::Begin and End, a
 * per-thread pointer makes MaskSolid record its masks, while declined draws and the other two
 * calls spoil the recording. End keeps the record only if replaying it reproduces the target,
 * after which DrawAgain can blend the masks without placing them anew.
 */
#include "dui/UIPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// This depends on the compiler and not on its flags: the AVX2 functions carry their own target
// attribute, and HasAvx2 decides at run time whether they are called.
#define ZEL_PIXELS_AVX2 1
#endif

namespace DuiLib::pixels {
namespace {

// A target cairo draws into plainly: ARGB32 memory at one device pixel per
// unit, placed by a whole-pixel translation; ox, oy take user space to the
// memory's pixels.
struct Target {
  cairo_surface_t* surface = nullptr;
  unsigned char* data = nullptr;
  int stride = 0, width = 0, height = 0;
  int ox = 0, oy = 0;    // user space to the image's pixels
  int dox = 0, doy = 0;  // the surface's device offset
};

// The box around what was written into a target, told to cairo once at the end.
struct Written {
  // The box starts inside out, from (width, height) to (0, 0), so the first Add sets all four
  // edges and a box that never got an Add marks nothing.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  explicit Written(const Target& t) : x0(t.width), y0(t.height) {}
  void Add(const Target& t, const cairo_rectangle_int_t& box) {
    x0 = std::min(x0, box.x + t.ox);
    y0 = std::min(y0, box.y + t.oy);
    x1 = std::max(x1, box.x + t.ox + box.width);
    y1 = std::max(y1, box.y + t.oy + box.height);
  }
  void Mark(const Target& t) const {
    // Cairo adds the device offset to this rectangle itself, so it is taken off the memory
    // coordinates first; otherwise it would count twice.
    if (x1 > x0 && y1 > y0) cairo_surface_mark_dirty_rectangle(t.surface, x0 - t.dox, y0 - t.doy, x1 - x0, y1 - y0);
  }
};

// The 2^24 bound keeps the casts to int defined and leaves room to add a few such values. NaN
// fails the equality and infinity fails the bound.
bool Whole(double v) { return v == std::floor(v) && std::fabs(v) < 1 << 24; }

// The device offset is not tested here; a caller that depends on it has to read it separately.
bool Plain(cairo_surface_t* s, cairo_format_t format) {
  if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(s) != format)
    return false;
  double sx = 0, sy = 0;
  cairo_surface_get_device_scale(s, &sx, &sy);
  return sx == 1 && sy == 1;
}

// Fills t only when one user unit is one pixel and the shift is whole, because any scale, rotation
// or fraction would need resampling. On false, t may be partly filled and must not be used.
bool Open(cairo_t* cr, cairo_operator_t op, Target& t) {
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS || cairo_get_operator(cr) != op) return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || !Whole(m.x0) || !Whole(m.y0)) return false;
  // Inside cairo_push_group the pixels go to the group's surface, so that one is asked for and not
  // the context's original target.
  cairo_surface_t* s = cairo_get_group_target(cr);
  if (!Plain(s, CAIRO_FORMAT_ARGB32)) return false;
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(s, &dx, &dy);
  if (!Whole(dx) || !Whole(dy)) return false;
  t.surface = s;
  t.dox = static_cast<int>(dx);
  t.doy = static_cast<int>(dy);
  // User space reaches memory through both shifts: with a translation of 10 and a device offset of
  // -3, ox is 7 and user x 2 is pixel column 9.
  t.ox = static_cast<int>(m.x0) + t.dox;
  t.oy = static_cast<int>(m.y0) + t.doy;
  cairo_surface_flush(s);  // cairo's pending work and copies of it first
  t.data = cairo_image_surface_get_data(s);
  t.stride = cairo_image_surface_get_stride(s);
  t.width = cairo_image_surface_get_width(s);
  t.height = cairo_image_surface_get_height(s);
  // Cairo gives null here for a surface that has been finished.
  return t.data != nullptr;
}

// The clip's rectangles in user space, when it is made of whole pixels.
bool ClipBoxes(cairo_t* cr, cairo_rectangle_int_t* out, int capacity, int* count) {
  // A clip that is not made of rectangles comes back as a list with an error status; that list too
  // has to be destroyed, so every path runs to the end of the function.
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  // More rectangles than out can hold is a refusal, since a shortened list would leave parts of
  // the clip undrawn. An empty clip succeeds with a count of 0.
  bool ok = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles <= capacity;
  for (int i = 0; ok && i < list->num_rectangles; ++i) {
    const cairo_rectangle_t& r = list->rectangles[i];
    ok = Whole(r.x) && Whole(r.y) && Whole(r.width) && Whole(r.height);
    out[i] = {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)};
  }
  if (ok) *count = list->num_rectangles;
  cairo_rectangle_list_destroy(list);
  return ok;
}

// Boxes that share just an edge do not meet, and out is then left alone. The corners are computed
// before out is written, so out may be one of the inputs.
bool Meet(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b, cairo_rectangle_int_t* out) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return false;
  *out = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

// Per byte, (x * a + 127.5) / 255 rounded as pixman rounds.
inline std::uint32_t Mul(std::uint32_t x, std::uint32_t a) {
  // Two channels are multiplied at once, 16 bits apart. The largest lane value is 255 * 255 + 128
  // = 65153, and the correction below adds at most 254, so nothing carries into the neighbour.
  std::uint32_t rb = (x & 0xFF00FFu) * a + 0x800080u;
  // Adding the high byte back turns the division by 256 into one by 255: 200 * 128 + 128 = 25728,
  // plus 100 is 25828, and shifted down gives 100.
  rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  std::uint32_t ag = ((x >> 8) & 0xFF00FFu) * a + 0x800080u;
  ag = ((ag + ((ag >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  return rb | (ag << 8);
}

// Per byte, x + y saturated.
inline std::uint32_t AddSat(std::uint32_t x, std::uint32_t y) {
  std::uint32_t rb = (x & 0xFF00FFu) + (y & 0xFF00FFu);
  // A sum above 255 has bit 8 set. For 200 + 100 = 300 the low lane gets 0x100 - 1 = 0xFF, which
  // the OR spreads over the byte; without a carry the OR touches only bits the mask removes.
  rb = (rb | (0x10000100u - ((rb >> 8) & 0xFF00FFu))) & 0xFF00FFu;
  std::uint32_t ag = ((x >> 8) & 0xFF00FFu) + ((y >> 8) & 0xFF00FFu);
  ag = (ag | (0x10000100u - ((ag >> 8) & 0xFF00FFu))) & 0xFF00FFu;
  return rb | (ag << 8);
}

// The premultiplied colour as cairo hands a solid colour to pixman.
std::uint32_t Solid(double r, double g, double b, double a) {
  auto unit = [](double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); };
  // Alpha is clamped before the colours are multiplied by it, so no colour byte can exceed the
  // alpha byte.
  a = unit(a);
  // cairo's truncation of v * 65535 + 0.5 (never negative here), then the top byte.
  auto byte = [&](double v) {
    // For 0.5 this is floor(32768.0) = 32768, whose top byte is 128. Rounding v * 255 directly
    // would differ from cairo for some values.
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(std::floor(v * 65535.0 + 0.5)) >> 8);
  };
  return byte(a) << 24 | byte(unit(r) * a) << 16 | byte(unit(g) * a) << 8 | byte(unit(b) * a);
}

#if defined(ZEL_PIXELS_AVX2)
// The always_inline helpers can be used only from functions compiled for AVX2 as well, which is
// why their callers carry the same target attribute.
#define ZEL_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Multiplying by 0x101 and keeping the high 16 bits equals Mul's add-and-shift: 25728 * 257 /
// 65536 also truncates to 100. Both inputs must hold 0 to 255 in each 16-bit lane.
ZEL_AVX2 __m256i Mul256(__m256i x, __m256i y) {
  return _mm256_mulhi_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(0x80)),
                            _mm256_set1_epi16(0x101));
}

ZEL_AVX2 __m256i InOver256(__m256i s16, __m256i a16, __m256i d16, __m256i m16) {
  // XOR with 0xFF is 255 - x for lanes from 0 to 255, giving the share of the destination that
  // stays.
  const __m256i inverse = _mm256_xor_si256(Mul256(a16, m16), _mm256_set1_epi16(0xFF));
  return _mm256_adds_epu16(Mul256(s16, m16), Mul256(d16, inverse));
}

// Eight pixels with their eight mask bytes.
ZEL_AVX2 __m256i Step256(std::uint64_t m8, __m256i d, __m256i s16, __m256i a16, __m256i pickLo, __m256i pickHi) {
  const __m256i zero = _mm256_setzero_si256();
  // Byte shuffles cannot cross the 128-bit halves, so all eight mask bytes are repeated in both.
  // The unpacks and the pack work by halves too, which brings the pixels back in their original
  // order.
  const __m256i m = _mm256_set1_epi64x(static_cast<long long>(m8));
  const __m256i lo = InOver256(s16, a16, _mm256_unpacklo_epi8(d, zero), _mm256_shuffle_epi8(m, pickLo));
  const __m256i hi = InOver256(s16, a16, _mm256_unpackhi_epi8(d, zero), _mm256_shuffle_epi8(m, pickHi));
  return _mm256_packus_epi16(lo, hi);
}

// The shuffles that spread eight mask bytes over their pixels' channels
// (each 128-bit half holds pixels 0, 1 (lo) and 2, 3 (hi) of its four), and
// the lanes of a row's last, short step.
struct Spread {
  __m256i lo, hi, tail;
};

// An index of -1 writes a zero byte, so each mask byte arrives widened to 16 bits. For w = 11, w %
// 8 is 3 and tail has lanes 0 to 2 set; for a multiple of 8 it is empty.
ZEL_AVX2 Spread SpreadFor(int w) {
  return {_mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,  //
                           4, -1, 4, -1, 4, -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1),
          _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1,  //
                           6, -1, 6, -1, 6, -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1),
          _mm256_cmpgt_epi32(_mm256_set1_epi32(w % 8), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))};
}

// A box of rows, eight pixels a step; the last step of a row takes only the
// pixels the row has.
__attribute__((target("avx2"))) void InOverBoxAvx2(unsigned char* dst, int dstride, const unsigned char* mask,
                                                   int mstride, int w, int h, std::uint32_t src) {
  const std::uint32_t srca = src >> 24;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i s8 = _mm256_set1_epi32(static_cast<int>(src));
  const __m256i s16 = _mm256_unpacklo_epi8(s8, zero);
  const __m256i a16 = _mm256_set1_epi16(static_cast<short>(srca));
  const Spread spread = SpreadFor(w);
  const __m256i pickLo = spread.lo, pickHi = spread.hi, tailLanes = spread.tail;
  const int tail = w % 8, whole = w - tail;
  for (int y = 0; y < h; ++y, dst += dstride, mask += mstride) {
    auto* row = reinterpret_cast<std::uint32_t*>(dst);
    for (int i = 0; i < whole; i += 8) {
      std::uint64_t m8;
      std::memcpy(&m8, mask + i, 8);
      // Skipping is exact and not an approximation: with mask 0 the source adds nothing and
      // multiplying the destination by 255 returns it unchanged.
      if (m8 == 0) continue;
      auto* at = reinterpret_cast<__m256i*>(row + i);
      // Full coverage by an opaque source leaves a destination share of 0, so the source can be
      // stored without reading the target.
      if (m8 == ~std::uint64_t{0} && srca == 0xFF) {
        _mm256_storeu_si256(at, s8);
        continue;
      }
      _mm256_storeu_si256(at, Step256(m8, _mm256_loadu_si256(at), s16, a16, pickLo, pickHi));
    }
    if (tail) {
      std::uint64_t m8 = 0;
      // Copying just the tail's bytes avoids reading beyond the mask row, and the unused bytes
      // stay 0.
      std::memcpy(&m8, mask + whole, static_cast<size_t>(tail));
      // This moves on to the next row; the pointers still advance because that is done in the loop
      // header.
      if (m8 == 0) continue;
      auto* at = reinterpret_cast<int*>(row + whole);
      // The masked load and store leave the memory after the row's last pixel alone, which may
      // belong to pixels outside the box.
      _mm256_maskstore_epi32(at, tailLanes,
                             Step256(m8, _mm256_maskload_epi32(at, tailLanes), s16, a16, pickLo, pickHi));
    }
  }
}

// Writes step(mask bytes, pixels) of each eight pixels read from in to out
// (the pixels as they are where their mask bytes are all 0), over a box of
// w by h pixels.
template <typename Step>
__attribute__((target("avx2"))) void EachEight(unsigned char* out, int ostride, const unsigned char* in, int istride,
                                               const unsigned char* mask, int mstride, int w, int h, const Step& step,
                                               const Spread& spread) {
  const int tail = w % 8, whole = w - tail;
  for (int y = 0; y < h; ++y, out += ostride, in += istride, mask += mstride) {
    auto* to = reinterpret_cast<std::uint32_t*>(out);
    const auto* from = reinterpret_cast<const std::uint32_t*>(in);
    for (int i = 0; i < whole; i += 8) {
      std::uint64_t m8;
      std::memcpy(&m8, mask + i, 8);
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
      // Unlike InOverBoxAvx2, a zero mask still needs a store here, since out is another buffer
      // that does not hold the pixels yet.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), m8 == 0 ? v : step(m8, v));
    }
    if (tail) {
      std::uint64_t m8 = 0;
      std::memcpy(&m8, mask + whole, static_cast<size_t>(tail));
      const __m256i v = _mm256_maskload_epi32(reinterpret_cast<const int*>(from + whole), spread.tail);
      _mm256_maskstore_epi32(reinterpret_cast<int*>(to + whole), spread.tail, m8 == 0 ? v : step(m8, v));
    }
  }
}

// What src IN mask OVER leaves of the pixels under the mask, for src's alpha:
// each pixel times one less the mask's part of that alpha.
struct LeftUnder {
  __m256i a16;
  Spread spread;
  // With alpha 128, mask 255 and a channel of 200, the factor is 255 - 128 = 127 and 100 is left.
  ZEL_AVX2 __m256i operator()(std::uint64_t m8, __m256i d) const {
    const __m256i zero = _mm256_setzero_si256(), ff = _mm256_set1_epi16(0xFF);
    const __m256i m = _mm256_set1_epi64x(static_cast<long long>(m8));
    const __m256i lo =
        Mul256(_mm256_unpacklo_epi8(d, zero), _mm256_xor_si256(Mul256(a16, _mm256_shuffle_epi8(m, spread.lo)), ff));
    const __m256i hi =
        Mul256(_mm256_unpackhi_epi8(d, zero), _mm256_xor_si256(Mul256(a16, _mm256_shuffle_epi8(m, spread.hi)), ff));
    return _mm256_packus_epi16(lo, hi);
  }
};

// src IN mask plus what was left under it: src IN mask OVER what lay there.
struct OverLeft {
  __m256i s16;
  Spread spread;
  // The 16-bit sum cannot wrap, and the pack clamps it to 255, which matches AddSat byte for byte.
  ZEL_AVX2 __m256i operator()(std::uint64_t m8, __m256i u) const {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i m = _mm256_set1_epi64x(static_cast<long long>(m8));
    const __m256i lo = _mm256_adds_epu16(Mul256(s16, _mm256_shuffle_epi8(m, spread.lo)), _mm256_unpacklo_epi8(u, zero));
    const __m256i hi = _mm256_adds_epu16(Mul256(s16, _mm256_shuffle_epi8(m, spread.hi)), _mm256_unpackhi_epi8(u, zero));
    return _mm256_packus_epi16(lo, hi);
  }
};

// Only src's alpha is needed: the colour has no part in what stays visible, so one result serves
// every colour of that alpha. Rows in under are packed, w * 4 bytes apart.
__attribute__((target("avx2"))) void UnderBoxAvx2(std::uint32_t* under, const unsigned char* from, int fstride,
                                                  const unsigned char* mask, int mstride, int w, int h,
                                                  std::uint32_t srca) {
  const Spread spread = SpreadFor(w);
  EachEight(reinterpret_cast<unsigned char*>(under), w * 4, from, fstride, mask, mstride, w, h,
            LeftUnder{_mm256_set1_epi16(static_cast<short>(srca)), spread}, spread);
}

__attribute__((target("avx2"))) void OverUnderBoxAvx2(unsigned char* dst, int dstride, const std::uint32_t* under,
                                                      const unsigned char* mask, int mstride, int w, int h,
                                                      std::uint32_t src) {
  const Spread spread = SpreadFor(w);
  const __m256i s16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(src)), _mm256_setzero_si256());
  EachEight(dst, dstride, reinterpret_cast<const unsigned char*>(under), w * 4, mask, mstride, w, h,
            OverLeft{s16, spread}, spread);
}

bool HasAvx2() {
  static const bool has = [] {
    // The compiler's CPU data must be set up before it is queried, in case this first runs during
    // static initialisation.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

// dst = src IN m OVER dst for a row of n pixels.
void InOverRow(std::uint32_t* dst, const std::uint8_t* mask, int n, std::uint32_t src) {
  const std::uint32_t srca = src >> 24;
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(0x80), spread = _mm_set1_epi16(0x101), ff = _mm_set1_epi16(0xFF);
  const __m128i s16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(src)), zero);
  const __m128i a16 = _mm_set1_epi16(static_cast<short>(srca));
  const __m128i s4 = _mm_set1_epi32(static_cast<int>(src));
  auto mul = [&](__m128i x, __m128i y) { return _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(x, y), half), spread); };
  // Takes four pixels a step and leaves the last zero to three to the scalar loop below, which
  // does the whole row where SSE2 is not available.
  for (; i + 4 <= n; i += 4) {
    std::uint32_t m4;
    std::memcpy(&m4, mask + i, 4);
    if (m4 == 0) continue;
    if (m4 == 0xFFFFFFFFu && srca == 0xFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s4);
      continue;
    }
    __m128i mm = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(m4)), zero);
    // Doubling twice repeats each mask value over its pixel's four channels: m0 m1 m2 m3 becomes
    // m0 m0 m1 m1 and so on, then four of m0 and four of m1 in mlo.
    mm = _mm_unpacklo_epi16(mm, mm);
    const __m128i mlo = _mm_unpacklo_epi32(mm, mm), mhi = _mm_unpackhi_epi32(mm, mm);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    auto one = [&](__m128i d16, __m128i m16) {
      const __m128i s = mul(s16, m16);
      const __m128i inverse = _mm_xor_si128(mul(a16, m16), ff);
      return _mm_adds_epu16(s, mul(d16, inverse));
    };
    const __m128i lo = one(_mm_unpacklo_epi8(d, zero), mlo), hi = one(_mm_unpackhi_epi8(d, zero), mhi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) {
    const std::uint32_t m = mask[i];
    if (m == 0) continue;
    const std::uint32_t s = Mul(src, m);
    // The masked alpha, and not src's own, decides how much of dst stays. A channel of 200 under
    // an opaque source channel of 100 with mask 128 gives 100 + 50 = 150.
    dst[i] = AddSat(Mul(dst[i], 255 - (s >> 24)), s);
  }
}

// Sizes the clip arrays on the stack; a clip with more rectangles makes the direct path decline.
constexpr int kMaxClipBoxes = 16;

// src IN mask OVER dst over a box of w by h pixels.
void InOverBox(unsigned char* out, int stride, const unsigned char* in, int mstride, int w, int h, std::uint32_t src) {
#if defined(ZEL_PIXELS_AVX2)
  if (HasAvx2()) {
    InOverBoxAvx2(out, stride, in, mstride, w, h, src);
    return;
  }
#endif
  for (int row = 0; row < h; ++row, out += stride, in += mstride)
    InOverRow(reinterpret_cast<std::uint32_t*>(out), in, w, src);
}

// The two halves of InOverBox with what lies under the mask kept apart: what
// is left of it (in a box of w by h pixels, rows of w), and src IN mask
// added to that.
void UnderBox(std::uint32_t* under, const unsigned char* from, int fstride, const unsigned char* mask, int mstride,
              int w, int h, std::uint32_t src) {
#if defined(ZEL_PIXELS_AVX2)
  if (HasAvx2()) {
    UnderBoxAvx2(under, from, fstride, mask, mstride, w, h, src >> 24);
    return;
  }
#endif
  for (int y = 0; y < h; ++y, from += fstride, mask += mstride, under += w) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(from);
    // Splitting the blend exactly at its final addition keeps the rounding of InOverRow, so both
    // halves together give the same pixel as the blend in one go.
    for (int i = 0; i < w; ++i) under[i] = mask[i] ? Mul(row[i], 255 - (Mul(src, mask[i]) >> 24)) : row[i];
  }
}

void OverUnderBox(unsigned char* dst, int dstride, const std::uint32_t* under, const unsigned char* mask, int mstride,
                  int w, int h, std::uint32_t src) {
#if defined(ZEL_PIXELS_AVX2)
  if (HasAvx2()) {
    OverUnderBoxAvx2(dst, dstride, under, mask, mstride, w, h, src);
    return;
  }
#endif
  for (int y = 0; y < h; ++y, dst += dstride, mask += mstride, under += w) {
    auto* row = reinterpret_cast<std::uint32_t*>(dst);
    for (int i = 0; i < w; ++i) row[i] = mask[i] ? AddSat(Mul(src, mask[i]), under[i]) : under[i];
  }
}

bool Inside(const cairo_rectangle_int_t& outer, const cairo_rectangle_int_t& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// The drawing being kept on this thread.
thread_local Drawing* t_keeping = nullptr;

// The box's pixels where a drawing began, one buffer for the one drawing
// kept at a time.
thread_local std::vector<std::uint32_t> t_before;

}  // namespace

// Drawing's friend, through which the free functions reach the drawing being kept on this thread.
// With none being kept, both functions change nothing.
struct Keeper {
  // A draw the drawing cannot take: it is not kept.
  static bool Spoil() {
    // The false result lets a declining function return this call directly: the caller's fallback
    // through cairo would not be recorded, so the record could no longer be complete.
    if (t_keeping) t_keeping->spoilt_ = true;
    return false;
  }
  static void Add(const Target& t, cairo_surface_t* mask, const unsigned char* bits, int mstride, int x, int y,
                  const cairo_rectangle_int_t& box, std::uint32_t src, const double* tintAlpha) {
    Drawing* d = t_keeping;
    if (!d) return;
    // A draw into another surface, or one reaching outside the box, cannot be checked against the
    // saved pixels at End.
    if (t.surface != d->target_ || !Inside(d->box_, box)) {
      d->spoilt_ = true;
      return;
    }
    // The reference keeps the mask's memory alive until Clear. The bytes are not copied, and bits
    // points at the box's first pixel: for a mask at (10, 20), a box at (13, 22) and a stride of
    // 32, that is 2 * 32 + 3 = 67 bytes in.
    d->masks_.push_back({cairo_surface_reference(mask),
                         bits + static_cast<std::ptrdiff_t>(box.y - y) * mstride + (box.x - x), mstride, box, src,
                         tintAlpha != nullptr, tintAlpha ? *tintAlpha : 0.0});
  }
};

std::uint32_t SolidColor(double r, double g, double b, double a) { return Solid(r, g, b, a); }

bool MaskSolid(cairo_t* cr, double r, double g, double b, double a, cairo_surface_t* mask, int x, int y,
               const cairo_rectangle_int_t* limit, const double* tintAlpha) {
  if (!Plain(mask, CAIRO_FORMAT_A8)) return Keeper::Spoil();
  cairo_rectangle_int_t clip[kMaxClipBoxes];
  int clips = 0;
  if (!ClipBoxes(cr, clip, kMaxClipBoxes, &clips)) return Keeper::Spoil();
  Target t;
  if (!Open(cr, CAIRO_OPERATOR_OVER, t)) return Keeper::Spoil();
  const std::uint32_t src = Solid(r, g, b, a);
  cairo_surface_flush(mask);
  const std::uint8_t* bits = cairo_image_surface_get_data(mask);
  const int mstride = cairo_image_surface_get_stride(mask);
  cairo_rectangle_int_t placed{x, y, cairo_image_surface_get_width(mask), cairo_image_surface_get_height(mask)};
  // Nothing to draw counts as done, and it does not spoil a drawing being kept.
  if (limit && !Meet(placed, *limit, &placed)) return true;
  // The target's memory expressed in user space, so that it can be intersected with the clip and
  // the mask.
  const cairo_rectangle_int_t image{-t.ox, -t.oy, t.width, t.height};
  if (!bits) return Keeper::Spoil();
  Written written(t);
  for (int i = 0; i < clips; ++i) {
    cairo_rectangle_int_t part, box;
    // Each box is blended in turn, so the result relies on the clip's rectangles not overlapping:
    // a shared pixel would be blended twice.
    if (!Meet(clip[i], placed, &part) || !Meet(part, image, &box)) continue;
    // Kept even when nothing shows: drawn again, a tinted mask may.
    Keeper::Add(t, mask, bits, mstride, x, y, box, src, tintAlpha);
    if (src == 0) continue;
    unsigned char* out = t.data + static_cast<std::ptrdiff_t>(box.y + t.oy) * t.stride + (box.x + t.ox) * 4;
    const unsigned char* in = bits + static_cast<std::ptrdiff_t>(box.y - y) * mstride + (box.x - x);
    InOverBox(out, t.stride, in, mstride, box.width, box.height, src);
    written.Add(t, box);
  }
  written.Mark(t);
  return true;
}

Drawing::~Drawing() {
  // Otherwise a later MaskSolid on this thread would record into a destroyed object.
  if (t_keeping == this) t_keeping = nullptr;
  Clear();
}

void Drawing::Clear() {
  for (const Mask& m : masks_) cairo_surface_destroy(m.surface);
  masks_.clear();
  under_ = {};
  // kNoAlpha is 0x100, one more than an alpha byte can be, so no tint matches until a real alpha
  // has been stored.
  underAlpha_ = lastAlpha_ = kNoAlpha;
  kept_ = false;
}

bool Drawing::Begin(cairo_t* cr, const cairo_rectangle_int_t& box) {
  Clear();
  // t_before has room for one drawing's pixels per thread, so a nested Begin is refused.
  if (t_keeping) return false;
  Target t;
  if (!Open(cr, CAIRO_OPERATOR_OVER, t)) return false;
  const cairo_rectangle_int_t image{-t.ox, -t.oy, t.width, t.height};
  // Cutting the box to the image keeps the row copies here and the comparison in End within the
  // target's memory.
  if (!Meet(box, image, &box_)) return false;
  target_ = t.surface;
  data_ = t.data;
  stride_ = t.stride;
  width_ = t.width;
  height_ = t.height;
  ox_ = t.ox;
  oy_ = t.oy;
  dox_ = t.dox;
  doy_ = t.doy;
  t_before.resize(static_cast<size_t>(box_.width) * box_.height);
  for (int row = 0; row < box_.height; ++row) {
    std::memcpy(t_before.data() + static_cast<std::ptrdiff_t>(row) * box_.width, At(box_.x, box_.y + row),
                static_cast<size_t>(box_.width) * 4);
  }
  spoilt_ = false;
  // Set last, so a Begin that fails never leaves this drawing recording. target_ is held without a
  // reference: the surface has to live until End, which still uses it.
  t_keeping = this;
  return true;
}

void Drawing::End() {
  if (t_keeping != this) return;
  t_keeping = nullptr;
  if (spoilt_) {
    Clear();
    return;
  }
  // The masks drawn over the pixels at Begin, beside what the target holds.
  std::vector<std::uint32_t>& drawn = t_before;
  const int stride = box_.width * 4;
  auto* base = reinterpret_cast<unsigned char*>(drawn.data());
  // Replays the masks in their recorded order on the saved pixels, with the same blend MaskSolid
  // used. With no masks, the drawing is kept if the box did not change at all.
  for (const Mask& m : masks_) {
    if (m.src == 0) continue;
    InOverBox(base + static_cast<std::ptrdiff_t>(m.box.y - box_.y) * stride + (m.box.x - box_.x) * 4, stride, m.bits,
              m.stride, m.box.width, m.box.height, m.src);
  }
  // Drawing that cairo still has pending must reach memory before the comparison, or a foreign
  // draw could go unnoticed.
  cairo_surface_flush(target_);
  bool same = true;
  for (int row = 0; same && row < box_.height; ++row) {
    same = std::memcmp(base + static_cast<std::ptrdiff_t>(row) * stride, At(box_.x, box_.y + row),
                       static_cast<size_t>(stride)) == 0;
  }
  if (same) {
    kept_ = true;
  } else {
    Clear();
  }
}

unsigned char* Drawing::At(int x, int y) const {
  return data_ + static_cast<std::ptrdiff_t>(y + oy_) * stride_ + (x + ox_) * 4;
}

bool Drawing::Fits(cairo_t* cr) const {
  Target t;
  // Open gets the context's own operator, so its operator test passes and the answer rests on the
  // surface, its memory and the placement. The pointers are compared because the recorded offsets
  // hold for that memory alone.
  return kept_ && Open(cr, cairo_get_operator(cr), t) && t.surface == target_ && t.data == data_ &&
         t.stride == stride_ && t.width == width_ && t.height == height_ && t.ox == ox_ && t.oy == oy_ &&
         t.dox == dox_ && t.doy == doy_;
}

bool Drawing::TintsWholeBox() const {
  // Only the first mask lies directly on the pixels from Begin; later ones lie on its result, so
  // nothing under them could be kept for another colour.
  if (masks_.empty() || !masks_[0].tinted) return false;
  const cairo_rectangle_int_t& b = masks_[0].box;
  return b.x == box_.x && b.y == box_.y && b.width == box_.width && b.height == box_.height;
}

bool Drawing::DrawsWholeBox(cairo_t* cr, const std::function<std::uint32_t(double alpha)>& tint) const {
  // The same condition under which DrawAgain goes straight to under_. When false, the box must
  // hold its pixels from Begin before DrawAgain is called.
  return TintsWholeBox() && !under_.empty() && underAlpha_ == tint(masks_[0].alpha) >> 24 && Fits(cr);
}

bool Drawing::DrawAgain(cairo_t* cr, const std::function<std::uint32_t(double alpha)>& tint) {
  if (!Fits(cr)) return false;
  unsigned char* box = At(box_.x, box_.y);
  size_t next = 0;
  if (TintsWholeBox()) {
    // A light over the whole box whose alpha stays (a colour wave): what it
    // leaves of the pixels under it is kept, taken from them as they are
    // now, the second time running that the alpha is the same.
    const Mask& m = masks_[0];
    const std::uint32_t src = tint(m.alpha), alpha = src >> 24;
    // With alpha 128 three times running, the first call blends normally and notes 128, the second
    // fills under_ from the box, and the third no longer reads the box. A single call with alpha
    // 64 in between leaves the 128 result in place for reuse.
    if ((under_.empty() || underAlpha_ != alpha) && lastAlpha_ == alpha) {
      under_.resize(static_cast<size_t>(box_.width) * box_.height);
      UnderBox(under_.data(), box, stride_, m.bits, m.stride, box_.width, box_.height, src);
      underAlpha_ = alpha;
    }
    lastAlpha_ = alpha;
    if (!under_.empty() && underAlpha_ == alpha) {
      OverUnderBox(box, stride_, under_.data(), m.bits, m.stride, box_.width, box_.height, src);
      // The first mask is already in the pixels just written, so the loop starts at the second.
      next = 1;
    }
  }
  for (; next < masks_.size(); ++next) {
    const Mask& m = masks_[next];
    const std::uint32_t src = m.tinted ? tint(m.alpha) : m.src;
    if (src == 0) continue;
    // No clipping is needed, as the recorded boxes were already cut to clip and image.
    InOverBox(At(m.box.x, m.box.y), stride_, m.bits, m.stride, m.box.width, m.box.height, src);
  }
  cairo_surface_mark_dirty_rectangle(target_, box_.x + ox_ - dox_, box_.y + oy_ - doy_, box_.width, box_.height);
  return true;
}

bool CopyBoxes(cairo_t* cr, cairo_surface_t* src, const cairo_rectangle_int_t* boxes, int count) {
  // A copy is not recorded as a mask, so it spoils a drawing being kept whether it succeeds or
  // declines.
  Keeper::Spoil();
  if (!Plain(src, CAIRO_FORMAT_ARGB32)) return false;
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(src, &dx, &dy);
  // Boxes index the source's memory directly, which holds only without a device offset.
  if (dx != 0 || dy != 0) return false;
  cairo_rectangle_int_t clip[kMaxClipBoxes];
  int clips = 0;
  if (!ClipBoxes(cr, clip, kMaxClipBoxes, &clips)) return false;
  const cairo_rectangle_int_t from{0, 0, cairo_image_surface_get_width(src), cairo_image_surface_get_height(src)};
  // Beyond the source SOURCE clears: left to cairo.
  for (int i = 0; i < count; ++i) {
    cairo_rectangle_int_t inside;
    if (boxes[i].width <= 0 || boxes[i].height <= 0) continue;
    // A source 100 wide and a box from 90 with width 20 meet in just 10 columns, so the call
    // declines. All boxes are checked before the first copy, so false means nothing was written.
    if (!Meet(boxes[i], from, &inside) || inside.width != boxes[i].width || inside.height != boxes[i].height)
      return false;
  }
  Target t;
  if (!Open(cr, CAIRO_OPERATOR_SOURCE, t)) return false;
  cairo_surface_flush(src);
  const unsigned char* bits = cairo_image_surface_get_data(src);
  if (!bits) return false;
  const int sstride = cairo_image_surface_get_stride(src);
  const cairo_rectangle_int_t image{-t.ox, -t.oy, t.width, t.height};
  Written written(t);
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < clips; ++c) {
      cairo_rectangle_int_t part, box;
      if (!Meet(boxes[i], clip[c], &part) || !Meet(part, image, &box)) continue;
      for (int row = box.y; row < box.y + box.height; ++row) {
        // Source and target share user coordinates, but only the target needs ox and oy added. The
        // two must not share memory, as memcpy requires.
        std::memcpy(t.data + static_cast<std::ptrdiff_t>(row + t.oy) * t.stride + (box.x + t.ox) * 4,
                    bits + static_cast<std::ptrdiff_t>(row) * sstride + box.x * 4, static_cast<size_t>(box.width) * 4);
      }
      written.Add(t, box);
    }
  }
  written.Mark(t);
  return true;
}

bool PaintAt(cairo_t* cr, int x, int y, const cairo_rectangle_int_t& limit,
             const std::function<void(cairo_t*)>& paint) {
  Keeper::Spoil();
  cairo_rectangle_int_t clip[kMaxClipBoxes];
  int clips = 0;
  if (!ClipBoxes(cr, clip, kMaxClipBoxes, &clips)) return false;
  Target t;
  if (!Open(cr, CAIRO_OPERATOR_OVER, t)) return false;
  const int px = x + t.ox, py = y + t.oy;
  if (px < 0 || py < 0 || px >= t.width || py >= t.height) return false;
  // The new surface starts at the point and uses the target's stride, so its rows fall on the
  // target's rows. Pixels left of or above the point lie outside it and cannot be painted.
  cairo_surface_t* part =
      cairo_image_surface_create_for_data(t.data + static_cast<std::ptrdiff_t>(py) * t.stride + px * 4,
                                          CAIRO_FORMAT_ARGB32, t.width - px, t.height - py, t.stride);
  if (cairo_surface_status(part) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(part);
    return false;
  }
  cairo_t* at = cairo_create(part);
  const cairo_rectangle_int_t image{-t.ox, -t.oy, t.width, t.height};
  Written written(t);
  for (int i = 0; i < clips; ++i) {
    cairo_rectangle_int_t part_of_clip, box;
    if (!Meet(clip[i], limit, &part_of_clip) || !Meet(part_of_clip, image, &box)) continue;
    // The boxes gather in one path and are clipped once, giving their union; a cairo_clip for each
    // would leave only their intersection.
    cairo_rectangle(at, box.x - x, box.y - y, box.width, box.height);
    written.Add(t, box);
  }
  // With no visible box, paint is not run, yet the result is true because there is nothing left to
  // draw.
  if (written.x1 > written.x0) {
    cairo_clip(at);
    paint(at);
  }
  cairo_destroy(at);
  // Finishing cuts the surface off from the borrowed memory even if paint kept a reference to it.
  cairo_surface_finish(part);
  cairo_surface_destroy(part);
  written.Mark(t);
  return true;
}

}  // namespace DuiLib::pixels
