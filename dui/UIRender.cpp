// Images and shapes over cairo.
#include "dui/UIRender.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "dui/UIManager.h"
#include "dui/UIPixels.h"
#include "dui/UIResourceManager.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

namespace DuiLib {
namespace {

// Takes the colour as 0xAARRGGBB: 0x80FF0000 is red at 128 / 255, about half opacity. The extra
// alpha multiplies the colour's own.
void SetColor(cairo_t* cr, DWORD color, double extraAlpha = 1.0) {
  cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0,
                        ((color >> 24) & 0xFF) / 255.0 * extraAlpha);
}

// An all-zero rectangle stands for "not given" in image descriptions: no corners, the whole item
// as destination, the whole image as source.
bool IsZero(const RECT& rc) { return rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0; }

// The tint of a light overlay: the colour word packs red | blue << 8 | green << 16.
struct Tint {
  double r, g, b, intensity;
};

// The byte order differs from SetColor: 0x00FF8040 gives red 0x40, blue 0x80 and green 0xFF. The
// value becomes an opacity, so 128 is about 0.5, and anything outside 0 to 255 is clamped.
Tint TintOf(DWORD tintColor, int tintValue) {
  return Tint{(tintColor & 0xFF) / 255.0, ((tintColor >> 16) & 0xFF) / 255.0, ((tintColor >> 8) & 0xFF) / 255.0,
              std::clamp(tintValue, 0, 255) / 255.0};
}

// Draws the source part (sx, sy, sw, sh) of the surface into the destination
// part, stretched or tiled; with a tint only the image's shape is used.
void DrawPatch(cairo_t* cr, cairo_surface_t* surface, int sx, int sy, int sw, int sh, double dx, double dy, double dw,
               double dh, bool tileX, bool tileY, double alpha, const Tint* tint) {
  // PaintNine relies on this test: a zero corner gives cells of no size, and corners wider than
  // the destination give a middle cell of negative width. Both are skipped here.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // A part of the image is a sub-surface, which cairo copies whole to pad or
  // tile it; the whole image is drawn from its own pixels.
  const bool whole = sx == 0 && sy == 0 && sw == cairo_image_surface_get_width(surface) &&
                     sh == cairo_image_surface_get_height(surface);
  // Either branch yields a reference of our own, so the single destroy at the end is right for
  // both.
  cairo_surface_t* part =
      whole ? cairo_surface_reference(surface) : cairo_surface_create_for_rectangle(surface, sx, sy, sw, sh);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
  cairo_matrix_t m;
  // A pattern matrix maps destination to source, so the scale is source over destination: 10
  // source pixels spread over 70 give 1/7. A tiled axis keeps scale 1 and lets the pattern repeat.
  double scaleX = tileX ? 1.0 : sw / dw;
  double scaleY = tileY ? 1.0 : sh / dh;
  cairo_matrix_init_scale(&m, scaleX, scaleY);
  cairo_matrix_translate(&m, -dx, -dy);
  cairo_pattern_set_matrix(pattern, &m);
  // Repeat applies to both axes, but an axis that is not tiled is scaled to fit exactly once, so
  // it does not visibly repeat. Pad keeps the edges of a stretched part from blending with
  // transparent pixels outside it.
  cairo_pattern_set_extend(pattern, tileX || tileY ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
  // Without scaling and at a whole-pixel offset there is nothing to interpolate, so the cheap
  // filter is enough.
  bool identity = scaleX == 1.0 && scaleY == 1.0 && dx == std::floor(dx) && dy == std::floor(dy);
  cairo_pattern_set_filter(pattern, identity ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD);
  cairo_save(cr);
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  if (tint) {
    cairo_set_source_rgba(cr, tint->r, tint->g, tint->b, alpha * tint->intensity);
    cairo_mask(cr, pattern);
  } else {
    cairo_set_source(cr, pattern);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(part);
}

// Paints the nine-patch (corners keep their size, edges and centre stretch or
// tile) at the origin, w x h.
void PaintNine(cairo_t* cr, cairo_surface_t* surface, int w, int h, const RECT& src, const RECT& srcCorner,
               const RECT& dstCorner, bool hole, bool xtiled, bool ytiled, double alpha) {
  // Without corners the whole source is a single patch, and the hole flag has no effect because
  // there is no separate centre.
  if (IsZero(srcCorner)) {
    DrawPatch(cr, surface, src.left, src.top, src.right - src.left, src.bottom - src.top, 0, 0, w, h, xtiled, ytiled,
              alpha, nullptr);
    return;
  }
  // The four cuts on each axis bound three cells. A source 30 wide with corners of 10 gives 0, 10,
  // 20, 30; drawn 100 wide with corners scaled to 15 it gives 0, 15, 85, 100, so only the middle
  // stretches, from 10 to 70.
  int sx[4] = {src.left, src.left + srcCorner.left, src.right - srcCorner.right, src.right};
  int sy[4] = {src.top, src.top + srcCorner.top, src.bottom - srcCorner.bottom, src.bottom};
  double dx[4] = {0, double(dstCorner.left), double(w - dstCorner.right), double(w)};
  double dy[4] = {0, double(dstCorner.top), double(h - dstCorner.bottom), double(h)};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (hole && row == 1 && col == 1) continue;
      // Tiling is limited to the middle column for x and the middle row for y, so corners are not
      // tiled.
      DrawPatch(cr, surface, sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row], dx[col], dy[row],
                dx[col + 1] - dx[col], dy[row + 1] - dy[row], xtiled && col == 1, ytiled && row == 1, alpha, nullptr);
    }
  }
}

// The nine-patch in a new surface of the destination's size.
cairo_surface_t* RenderNine(cairo_surface_t* surface, int w, int h, const RECT& src, const RECT& srcCorner,
                            const RECT& dstCorner, bool hole, bool xtiled, bool ytiled) {
  // A new ARGB32 surface starts fully transparent, so a centre skipped as a hole stays see-through
  // in the kept copy. Fade is left at 1.0 and applied when the copy is drawn.
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  PaintNine(cr, surface, w, h, src, srcCorner, dstCorner, hole, xtiled, ytiled, 1.0);
  cairo_destroy(cr);
  return out;
}

// Stretched images are kept per source image and drawing geometry, so a
// repaint (170 tinted keys at the LED rate) only blits.
struct NineKey {
  int w, h;
  RECT src, srcCorner, dstCorner;
  bool hole, xtiled, ytiled;
  bool operator==(const NineKey& o) const {
    return w == o.w && h == o.h && EqualRect(&src, &o.src) && EqualRect(&srcCorner, &o.srcCorner) &&
           EqualRect(&dstCorner, &o.dstCorner) && hole == o.hole && xtiled == o.xtiled && ytiled == o.ytiled;
  }
};

// Owns the surfaces in its entries. An entry may hold null for a geometry asked for only once,
// which cairo_surface_destroy accepts.
struct NineCache {
  std::vector<std::pair<NineKey, cairo_surface_t*>> entries;
  ~NineCache() {
    for (auto& e : entries) cairo_surface_destroy(e.second);
  }
};

// Cairo identifies user data by the address of the key, so the content of this object does not
// matter.
const cairo_user_data_key_t kNineCacheKey{};

// The stretched picture kept for this geometry. The first time a geometry is
// asked for, nothing is made unless `now`: a picture drawn once (the window's
// background in its first frame) is drawn straight, and kept from its second
// drawing on.
cairo_surface_t* CachedNine(cairo_surface_t* surface, const NineKey& key, bool now) {
  auto* cache = static_cast<NineCache*>(cairo_surface_get_user_data(surface, &kNineCacheKey));
  if (!cache) {
    cache = new NineCache;
    // The source surface owns the cache and deletes it when it is itself destroyed, so freeing an
    // image needs no extra step for its copies.
    cairo_surface_set_user_data(surface, &kNineCacheKey, cache, [](void* p) { delete static_cast<NineCache*>(p); });
  }
  auto found =
      std::find_if(cache->entries.begin(), cache->entries.end(), [&](const auto& e) { return e.first == key; });
  if (found == cache->entries.end()) {
    // A few sizes per image are usual; a control resized over and over must not grow this without end.
    if (cache->entries.size() >= 16) {
      // The entry added first goes first, however often it is used. A surface returned by an
      // earlier call can therefore be destroyed by a later one, and a caller must finish with it
      // before asking again.
      cairo_surface_destroy(cache->entries.front().second);
      cache->entries.erase(cache->entries.begin());
    }
    // The empty entry records that this geometry was seen, so the next request finds it and
    // renders the picture.
    cache->entries.emplace_back(key, nullptr);
    if (!now) return nullptr;
    found = cache->entries.end() - 1;
  }
  if (!found->second) {
    found->second =
        RenderNine(surface, key.w, key.h, key.src, key.srcCorner, key.dstCorner, key.hole, key.xtiled, key.ytiled);
  }
  return found->second;
}

const cairo_user_data_key_t kAlphaKey{};

// The alpha channel of an image as an A8 surface, kept with the image: a
// tint fills the image's shape, and a solid colour through an A8 mask is
// pixman's fast path where an ARGB mask takes the general one.
cairo_surface_t* CachedAlpha(cairo_surface_t* surface) {
  if (auto* alpha = static_cast<cairo_surface_t*>(cairo_surface_get_user_data(surface, &kAlphaKey))) return alpha;
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  cairo_surface_t* alpha = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(alpha);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The image owns the alpha copy from here on and callers only borrow it. When a stretched copy
  // leaves the cache, its alpha goes with it.
  cairo_surface_set_user_data(surface, &kAlphaKey, alpha,
                              [](void* p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
  return alpha;
}

// Draws one image by the cheapest route: an unscaled part straight from the source, a geometry
// seen for the first time directly onto the target, and anything else from the kept copy. A tint
// replaces the last step with a solid colour through the image's alpha.
void DrawNine(cairo_t* cr, cairo_surface_t* surface, const RECT& rc, const RECT& rcPaint, const RECT& src,
              const RECT& srcCorner, const RECT& dstCorner, BYTE fade, bool hole, bool xtiled, bool ytiled,
              const Tint* tint) {
  RECT visible;
  if (!IntersectRect(&visible, &rc, &rcPaint)) return;
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (src.right <= src.left || src.bottom <= src.top) return;
  double alpha = fade / 255.0;
  // No corners, no tiling and equal sizes: the source already has the right pixels, so the cache
  // is left out.
  bool identity = IsZero(srcCorner) && !xtiled && !ytiled && src.right - src.left == w && src.bottom - src.top == h;
  cairo_surface_t* image = surface;
  // Places the whole surface so that the wanted part lands on rc: a part starting at x 20 and
  // drawn at x 100 puts the surface at 80. The clip to the visible area hides the rest of the
  // image.
  int ox = rc.left - src.left, oy = rc.top - src.top;
  const cairo_rectangle_int_t limit{visible.left, visible.top, visible.right - visible.left,
                                    visible.bottom - visible.top};
  if (!identity) {
    const NineKey key{w, h, src, srcCorner, dstCorner, hole, xtiled, ytiled};
    // A tint asks for the copy at once, because the mask below needs a surface to take the alpha
    // from.
    image = CachedNine(surface, key, tint != nullptr);
    // Not kept yet: drawn straight where it goes. The patches do not overlap
    // and each is drawn over what is there, as the kept copy would be, so
    // the pixels are those of the copy.
    if (!image && pixels::PaintAt(cr, rc.left, rc.top, limit, [&](cairo_t* at) {
          PaintNine(at, surface, w, h, src, srcCorner, dstCorner, hole, xtiled, ytiled, alpha);
        })) {
      return;
    }
    // Reached when the direct drawing reported false; the copy is then made on this first request
    // after all.
    if (!image) image = CachedNine(surface, key, true);
    // The kept copy starts at its own origin, so the source offset no longer applies.
    ox = rc.left;
    oy = rc.top;
  }
  // The alpha copy has the size and origin of the image it came from, so ox and oy serve both.
  cairo_surface_t* shape = tint ? CachedAlpha(image) : nullptr;
  if (tint && pixels::MaskSolid(cr, tint->r, tint->g, tint->b, alpha * tint->intensity, shape, ox, oy, &limit, &alpha))
    return;
  cairo_save(cr);
  cairo_rectangle(cr, limit.x, limit.y, limit.width, limit.height);
  cairo_clip(cr);
  if (tint) {
    cairo_set_source_rgba(cr, tint->r, tint->g, tint->b, alpha * tint->intensity);
    cairo_mask_surface(cr, shape, ox, oy);
  } else {
    cairo_set_source_surface(cr, image, ox, oy);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

// Converts straight RGB or RGBA bytes into the premultiplied 32-bit words that ARGB32 requires.
// The pixbuf is only read and stays the caller's to release.
cairo_surface_t* SurfaceFromPixbuf(GdkPixbuf* pixbuf) {
  int w = gdk_pixbuf_get_width(pixbuf);
  int h = gdk_pixbuf_get_height(pixbuf);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  int dstride = cairo_image_surface_get_stride(surface);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  int sstride = gdk_pixbuf_get_rowstride(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  for (int y = 0; y < h; ++y) {
    // Rows are found by stride on both sides, since either buffer may pad its rows beyond the
    // pixel data.
    auto* out = reinterpret_cast<std::uint32_t*>(dst + y * dstride);
    const guchar* in = src + y * sstride;
    for (int x = 0; x < w; ++x) {
      // Without an alpha channel a pixel has no fourth byte of its own, so it counts as opaque.
      unsigned a = alpha ? in[x * channels + 3] : 255;
      // Premultiplying rounds down: a red of 200 at alpha 128 is stored as 100. No channel can
      // then exceed its alpha, as the format demands.
      unsigned r = in[x * channels] * a / 255, g = in[x * channels + 1] * a / 255, b = in[x * channels + 2] * a / 255;
      out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Null unless the file is a PNG cairo reads whole. Its pixels are used where
// cairo decoded them, not copied (a picture the size of the window costs a
// fresh copy's worth of memory and time at start), through a surface of our
// own: cairo's keeps the file's bytes beside the pixels, which forbids
// changing them (the mask), and an opaque file comes as RGB24.
cairo_surface_t* SurfaceFromPng(const std::string& path) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char head[sizeof kSignature] = {};
  // Checking the first bytes keeps other formats away from cairo's decoder. A file that is too
  // short or cannot be opened gives null as well, and LoadImage then tries gdk-pixbuf.
  if (FILE* f = std::fopen(path.c_str(), "rbe")) {
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got != sizeof head || std::memcmp(head, kSignature, sizeof head) != 0) return nullptr;
  } else {
    return nullptr;
  }
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  // Cairo reports failure with a surface in an error state, not with null, so the status has to be
  // asked.
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    return nullptr;
  }
  const cairo_format_t format = cairo_image_surface_get_format(png);
  // The pixel loops here and in LoadImage work on 32-bit words, so other layouts are refused.
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
    cairo_surface_destroy(png);
    return nullptr;
  }
  cairo_surface_flush(png);
  unsigned char* data = cairo_image_surface_get_data(png);
  const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
  const int stride = cairo_image_surface_get_stride(png);
  if (format == CAIRO_FORMAT_RGB24) {
    // RGB24 leaves the top byte unused: it becomes the opaque alpha.
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
      for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
    }
  }
  // The new surface borrows the pixels of png, which must therefore outlive it. On a failure
  // below, out is destroyed first for the same reason.
  cairo_surface_t* out = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, stride);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    cairo_surface_destroy(png);
    return nullptr;
  }
  static const cairo_user_data_key_t kPixelsKey{};
  // Once this succeeds, destroying out also releases png, and the caller has a single reference to
  // look after.
  if (cairo_surface_set_user_data(out, &kPixelsKey, png, [](void* p) {
        cairo_surface_destroy(static_cast<cairo_surface_t*>(p));
      }) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    cairo_surface_destroy(png);
    return nullptr;
  }
  return out;
}

}  // namespace

// ---- image descriptions ----

void TDrawInfo::Clear() {
  sDrawString.Empty();
  sDrawModify.Empty();
  sImageName.Empty();
  sResType.Empty();
  rcDest = rcSource = rcCorner = RECT{0, 0, 0, 0};
  dwMask = 0;
  uFade = 255;
  bHole = bTiledX = bTiledY = bHSL = false;
}

// Reads pairs such as file='bar.png' corner='4,4,4,4' into info. A missing equals sign or quote
// ends the parsing and keeps the pairs read so far; an unknown key is passed over, and a repeated
// key takes the later value. A bare name counts only in the first description.
static void ParseDescription(TDrawInfo& info, const CDuiString& text, bool first) {
  if (text.IsEmpty()) return;
  if (text.Find(L'=') < 0) {
    // A bare name is the whole description.
    if (first) info.sImageName = text;
    return;
  }
  const wchar_t* p = text.GetData();
  for (;;) {
    while (*p && std::iswspace(static_cast<wint_t>(*p))) ++p;
    if (!*p) break;
    const wchar_t* key = p;
    while (*p && *p != L'=' && !std::iswspace(static_cast<wint_t>(*p))) ++p;
    CDuiString k(key, static_cast<int>(p - key));
    while (*p && std::iswspace(static_cast<wint_t>(*p))) ++p;
    if (*p != L'=') break;
    ++p;
    while (*p && std::iswspace(static_cast<wint_t>(*p))) ++p;
    if (*p != L'\'') break;
    ++p;
    const wchar_t* value = p;
    while (*p && *p != L'\'') ++p;
    if (*p != L'\'') break;
    CDuiString v(value, static_cast<int>(p - value));
    ++p;
    // An empty value leaves the field as it was, so a modifier with file='' does not erase the
    // name from the main description.
    if (v.IsEmpty()) continue;
    // Numbers are brought into range before they are stored: a fade of 300 becomes 255, where a
    // plain cast to BYTE would give 44. The mask keeps only its colour bits.
    if (k == L"file" || k == L"res") info.sImageName = v;
    else if (k == L"restype") info.sResType = v;
    else if (k == L"dest") info.rcDest = ParseRect(v);
    else if (k == L"source") info.rcSource = ParseRect(v);
    else if (k == L"corner") info.rcCorner = ParseRect(v);
    else if (k == L"mask") info.dwMask = ParseColor(v) & 0x00FFFFFF;
    else if (k == L"fade") info.uFade = static_cast<BYTE>(std::clamp(ParseInt(v), 0, 255));
    else if (k == L"hole") info.bHole = ParseBool(v);
    else if (k == L"xtiled") info.bTiledX = ParseBool(v);
    else if (k == L"ytiled") info.bTiledY = ParseBool(v);
    else if (k == L"hsl") info.bHSL = ParseBool(v);
  }
}

// Both descriptions fill the same fields, so the modifier must be parsed second for its values to
// win.
void TDrawInfo::Parse(LPCTSTR pStrImage, LPCTSTR pStrModify, CPaintManagerUI* pManager) {
  Clear();
  sDrawString = pStrImage;
  sDrawModify = pStrModify;
  ParseDescription(*this, sDrawString, true);
  ParseDescription(*this, sDrawModify, false);
  // Only the destination is scaled here. The corner stays in image pixels, because DrawImageInfo
  // needs it that way for cutting the source and scales a copy for the destination.
  if (pManager) rcDest = pManager->GetDPIObj()->Scale(rcDest);
}

// ---- images ----

DWORD CRenderEngine::AdjustColor(DWORD dwColor, short, short, short) { return dwColor; }

// Returns a new TImageInfo that owns its surface and is released through FreeImage, or null when
// the name is empty or the file cannot be decoded.
TImageInfo* CRenderEngine::LoadImage(STRINGorID bitmap, LPCTSTR type, DWORD mask, HINSTANCE) {
  if (!bitmap.m_lpstr || !*bitmap.m_lpstr) return nullptr;
  CDuiString name(bitmap.m_lpstr);
  LPCTSTR mapped = CResourceManager::GetInstance()->GetImagePath(name);
  // A mapped path replaces the name before the file path is built; an empty mapping leaves the
  // name as given.
  if (mapped && *mapped) name = mapped;
  std::string path = platform::NativePath(CPaintManagerUI::GetResourceFile(name).str());
  // A PNG (every image of the skins) is decoded straight into the surface;
  // anything else, or a PNG cairo cannot read, goes through gdk-pixbuf.
  cairo_surface_t* surface = SurfaceFromPng(path);
  if (!surface) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!pixbuf) return nullptr;
    surface = SurfaceFromPixbuf(pixbuf);
    g_object_unref(pixbuf);
  }
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto* info = new TImageInfo;
  info->hBitmap = surface;
  info->nX = cairo_image_surface_get_width(surface);
  info->nY = cairo_image_surface_get_height(surface);
  info->sResType = type;
  info->dwMask = mask;
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < info->nY; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < info->nX; ++x) {
      // Makes pixels of the mask colour fully transparent. Only opaque pixels are compared, since
      // premultiplied ones no longer hold their plain colour. A mask of 0 means no mask.
      if (mask && (row[x] >> 24) == 0xFF && (row[x] & 0x00FFFFFF) == (mask & 0x00FFFFFF)) row[x] = 0;
      // Tested after the masking, so an opaque image that lost pixels to the mask is also marked
      // as having alpha.
      if ((row[x] >> 24) != 0xFF) info->bAlpha = true;
    }
  }
  // Cairo has to be told that the pixels were changed behind its back before the surface is used
  // for drawing.
  cairo_surface_mark_dirty(surface);
  return info;
}

// Releases the surface and, with it, the stretched and alpha copies attached to it. Without
// bDelete the structure survives with a null handle, so a second call does not destroy the surface
// twice.
void CRenderEngine::FreeImage(TImageInfo* bitmap, bool bDelete) {
  if (!bitmap) return;
  if (bitmap->hBitmap) cairo_surface_destroy(bitmap->hBitmap);
  bitmap->hBitmap = nullptr;
  if (bDelete) delete bitmap;
}

void CRenderEngine::DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                              const RECT& rcCorners, bool, BYTE uFade, bool hole, bool xtiled, bool ytiled) {
  if (!hDC || !hBitmap) return;
  // The same corners serve source and destination, so no DPI scaling takes place on this path.
  DrawNine(hDC, hBitmap, rc, rcPaint, rcBmpPart, rcCorners, rcCorners, uFade, hole, xtiled, ytiled, nullptr);
}

// Returns false when a needed argument, the name or the image is missing, which lets a caller such
// as CSliderUI::PaintForeImage fall back to another picture.
bool CRenderEngine::DrawImageInfo(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                  const TDrawInfo* pDrawInfo, HINSTANCE instance, DWORD tintColor, int tintValue,
                                  bool bTint) {
  if (!hDC || !pManager || !pDrawInfo || pDrawInfo->sImageName.IsEmpty()) return false;
  const TImageInfo* image =
      pManager->GetImageEx(pDrawInfo->sImageName, pDrawInfo->sResType, pDrawInfo->dwMask, pDrawInfo->bHSL, instance);
  if (!image || !image->hBitmap) return false;
  RECT dest = rcItem;
  const RECT& d = pDrawInfo->rcDest;
  // The destination is relative to the item, and its far edges are cut to the item: with an item
  // from 100 to 300, a destination of 10 to 500 becomes 110 to 300.
  if (!IsZero(d)) {
    dest.left = rcItem.left + d.left;
    dest.top = rcItem.top + d.top;
    dest.right = std::min<LONG>(rcItem.right, rcItem.left + d.right);
    dest.bottom = std::min<LONG>(rcItem.bottom, rcItem.top + d.bottom);
  }
  RECT source = pDrawInfo->rcSource;
  if (IsZero(source)) source = RECT{0, 0, image->nX, image->nY};
  // A source reaching beyond the image is cut to the image's size. DrawNine draws nothing if no
  // area is left.
  source.right = std::min<LONG>(source.right, image->nX);
  source.bottom = std::min<LONG>(source.bottom, image->nY);
  RECT tmp;
  // Nothing is visible, but the image itself is usable, so the answer is still true; false would
  // make the slider try its next thumb picture.
  if (!IntersectRect(&tmp, &dest, &rcItem) || !IntersectRect(&tmp, &dest, &rcPaint)) return true;
  const Tint tint = bTint ? TintOf(tintColor, tintValue) : Tint{};
  RECT dstCorner = pManager->GetDPIObj()->Scale(pDrawInfo->rcCorner);
  DrawNine(hDC, image->hBitmap, dest, rcPaint, source, pDrawInfo->rcCorner, dstCorner, pDrawInfo->uFade,
           pDrawInfo->bHole, pDrawInfo->bTiledX, pDrawInfo->bTiledY, bTint ? &tint : nullptr);
  return true;
}

// Gives the colour of a single tinted pixel, from the same conversion and the same alpha times
// intensity that DrawNine uses, so the two must change together.
DWORD CRenderEngine::TintPixel(DWORD tintColor, int tintValue, double alpha) {
  const Tint tint = TintOf(tintColor, tintValue);
  return pixels::SolidColor(tint.r, tint.g, tint.b, alpha * tint.intensity);
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                    LPCTSTR pStrImage, LPCTSTR pStrModify, HINSTANCE instance, DWORD tintColor,
                                    int tintValue, bool bTint) {
  if (!hDC || !pManager || !pStrImage || !*pStrImage) return false;
  // The result is passed on unchecked because DrawImageInfo tests it for null.
  const TDrawInfo* info = pManager->GetDrawInfo(pStrImage, pStrModify);
  return DrawImageInfo(hDC, pManager, rcItem, rcPaint, info, instance, tintColor, tintValue, bTint);
}

// ---- shapes ----

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
  if (!hDC || color <= 0x00FFFFFF) return;  // no alpha: nothing to draw
  SetColor(hDC, color);
  cairo_rectangle(hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  cairo_fill(hDC);
}

// Runs from dwFirst to dwSecond, top to bottom if vertical and left to right otherwise. The
// colours keep their own alpha, and the last argument is ignored.
void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical, int) {
  if (!hDC) return;
  // A linear gradient varies only along its axis, so the other coordinate can be 0.
  cairo_pattern_t* p = bVertical ? cairo_pattern_create_linear(0, rc.top, 0, rc.bottom)
                                 : cairo_pattern_create_linear(rc.left, 0, rc.right, 0);
  auto stop = [&](double at, DWORD c) {
    cairo_pattern_add_color_stop_rgba(p, at, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                      ((c >> 24) & 0xFF) / 255.0);
  };
  stop(0, dwFirst);
  stop(1, dwSecond);
  cairo_set_source(hDC, p);
  cairo_rectangle(hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  cairo_fill(hDC);
  cairo_pattern_destroy(p);
}

// Changes line width, dash and source colour on the context, so callers wrap it in cairo_save and
// cairo_restore to keep the dash from reaching later strokes.
static void SetPen(HDC hDC, int nSize, DWORD color, int nStyle) {
  // A pen colour without alpha is taken as opaque: 0x00FF0000 draws solid red. DrawColor treats
  // the same value as nothing to draw.
  SetColor(hDC, color | ((color >> 24) == 0 ? 0xFF000000u : 0));
  cairo_set_line_width(hDC, nSize);
  if (nStyle == PS_DASH) {
    // Dash lengths follow the pen width: a width of 2 gives 8 on and 4 off, and the dotted style 2
    // on and 2 off.
    double dash[] = {double(nSize * 4), double(nSize * 2)};
    cairo_set_dash(hDC, dash, 2, 0);
  } else if (nStyle == PS_DOT) {
    double dash[] = {double(nSize), double(nSize)};
    cairo_set_dash(hDC, dash, 2, 0);
  } else {
    cairo_set_dash(hDC, nullptr, 0, 0);
  }
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle) {
  if (!hDC || nSize <= 0) return;
  cairo_save(hDC);
  SetPen(hDC, nSize, dwPenColor, nStyle);
  // Whole coordinates lie between pixels in cairo. The half-pixel shift lets a line of width 1 at
  // y 10 cover exactly the row from 10 to 11 instead of blurring over two rows.
  cairo_move_to(hDC, rc.left + 0.5, rc.top + 0.5);
  cairo_line_to(hDC, rc.right + 0.5, rc.bottom + 0.5);
  cairo_stroke(hDC);
  cairo_restore(hDC);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle) {
  if (!hDC || nSize <= 0) return;
  cairo_save(hDC);
  SetPen(hDC, nSize, dwPenColor, nStyle);
  double half = nSize / 2.0;
  // A stroke spreads to both sides of its path, so the path is drawn in by half the pen. With an
  // edge from 0 to 10 and a pen of 2 the path runs from 1 to 9 and the stroke stays inside 0 to
  // 10.
  cairo_rectangle(hDC, rc.left + half, rc.top + half, rc.right - rc.left - nSize, rc.bottom - rc.top - nSize);
  cairo_stroke(hDC);
  cairo_restore(hDC);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize, DWORD dwPenColor,
                                  int nStyle) {
  if (!hDC || nSize <= 0) return;
  cairo_save(hDC);
  SetPen(hDC, nSize, dwPenColor, nStyle);
  double half = nSize / 2.0;
  double x = rc.left + half, y = rc.top + half, w = rc.right - rc.left - nSize, h = rc.bottom - rc.top - nSize;
  // Width and height are the full axes of the corner ellipse, hence the halving. The limit keeps
  // opposite corners from overlapping when the rectangle is small.
  double rx = std::min(width / 2.0, w / 2), ry = std::min(height / 2.0, h / 2);
  cairo_new_path(hDC);
  auto corner = [&](double cx, double cy, double a0) {
    // The scaling turns a unit arc into an elliptical one and is undone before the stroke, so the
    // pen keeps an even width. The path itself is not part of the saved state and survives the
    // restore.
    cairo_save(hDC);
    cairo_translate(hDC, cx, cy);
    // A scale of 0 would make the matrix singular and put the context into an error state, so a
    // square corner uses a tiny radius instead.
    cairo_scale(hDC, rx > 0 ? rx : 1e-6, ry > 0 ? ry : 1e-6);
    cairo_arc(hDC, 0, 0, 1, a0, a0 + M_PI / 2);
    cairo_restore(hDC);
  };
  // The corners go clockwise from the top right. Each arc begins with a straight line from the end
  // of the one before, which draws the sides, and closing the path adds the last one.
  corner(x + w - rx, y + ry, -M_PI / 2);
  corner(x + w - rx, y + h - ry, 0);
  corner(x + rx, y + h - ry, M_PI / 2);
  corner(x + rx, y + ry, M_PI);
  cairo_close_path(hDC);
  cairo_stroke(hDC);
  cairo_restore(hDC);
}

void CRenderEngine::FillEllipse(HDC hDC, const RECT& rc, DWORD color) {
  double w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (!hDC || w <= 0 || h <= 0) return;
  cairo_save(hDC);
  SetColor(hDC, color);
  // Moves the origin to the centre and scales by the half axes, so that a unit circle becomes the
  // ellipse filling rc.
  cairo_translate(hDC, rc.left + w / 2, rc.top + h / 2);
  cairo_scale(hDC, w / 2, h / 2);
  cairo_arc(hDC, 0, 0, 1, 0, 2 * M_PI);
  cairo_fill(hDC);
  cairo_restore(hDC);
}

void CRenderEngine::FillPie(HDC hDC, const RECT& rc, float startAngle, float sweepAngle, DWORD color) {
  double w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (!hDC || w <= 0 || h <= 0 || sweepAngle == 0) return;
  cairo_save(hDC);
  SetColor(hDC, color);
  cairo_translate(hDC, rc.left + w / 2, rc.top + h / 2);
  cairo_scale(hDC, w / 2, h / 2);
  // Angles are in degrees and start at three o'clock: a start of 270 with a sweep of 90 covers the
  // top right quarter.
  double a0 = startAngle * M_PI / 180, a1 = (startAngle + sweepAngle) * M_PI / 180;
  // Starting at the centre makes the arc begin with one straight edge of the slice; closing the
  // path adds the other.
  cairo_move_to(hDC, 0, 0);
  // With y pointing down, growing angles run clockwise on the screen.
  if (sweepAngle > 0) {
    cairo_arc(hDC, 0, 0, 1, a0, a1);
  } else {
    // A negative sweep needs its own call, because cairo_arc raises an end angle below the start
    // by full turns: from 90 to 0 it would draw 270 degrees the other way round.
    cairo_arc_negative(hDC, 0, 0, 1, a0, a1);
  }
  cairo_close_path(hDC);
  cairo_fill(hDC);
  cairo_restore(hDC);
}

}  // namespace DuiLib
