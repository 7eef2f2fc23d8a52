// Text over Pango: plain text with DT_* styles and the skins' markup.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "dui/UIManager.h"
#include "dui/UIPixels.h"
#include "dui/UIRender.h"
#include "platform/text.h"

namespace DuiLib {
namespace {

const TFontInfo* FontFor(CPaintManagerUI* pManager, int iFont) {
  static TFontInfo fallback = [] {
    TFontInfo f;
    f.sFontName = L"Sans";
    f.hFont = pango_font_description_from_string("Sans 12px");
    return f;
  }();
  return pManager ? pManager->GetFontInfo(iFont) : &fallback;
}

// How a layout depends on the rectangle and the DT_* style: only these are
// part of its cache key, so drawing and measuring the same text share one.
struct LayoutShape {
  int width = -1;  // -1: not bounded
  bool wrap = false;
  bool ellipsize = false;
  bool singleParagraph = false;
  PangoAlignment align = PANGO_ALIGN_LEFT;
  bool operator==(const LayoutShape&) const = default;
};

LayoutShape ShapeFor(const RECT& rc, UINT uStyle) {
  LayoutShape shape;
  const int width = rc.right - rc.left;
  const bool single = (uStyle & DT_SINGLELINE) || !(uStyle & DT_WORDBREAK);
  if (!(uStyle & DT_CALCRECT) && width > 0) {
    const bool ellipsis = uStyle & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS);
    if (!single || ellipsis) shape.width = width;
    shape.wrap = !single;
    // Wrapped text keeps its lines: Pango ellipsizes a paragraph to one line.
    shape.ellipsize = ellipsis && single;
  }
  // Measuring wrapped text at a width gives the height of its lines there.
  if ((uStyle & DT_CALCRECT) && !single && width > 0) {
    shape.width = width;
    shape.wrap = true;
  }
  shape.singleParagraph = uStyle & DT_SINGLELINE;
  if (!single && width > 0) {
    if (uStyle & DT_CENTER) shape.align = PANGO_ALIGN_CENTER;
    if (uStyle & DT_RIGHT) shape.align = PANGO_ALIGN_RIGHT;
  }
  return shape;
}

struct Link {
  int start;  // byte offsets in the text without markup
  int end;
  CDuiString target;
};

// Laying text out (shaping, line breaking, markup parsing) costs more than
// drawing it, and a window draws the same few hundred texts over and over
// (170 key captions at the LED rate): layouts are kept, the least recently
// used dropped past a bound. They share one Pango context that follows the
// target's font options.
class LayoutCache {
 public:
  struct Entry {
    PangoLayout* layout = nullptr;
    std::vector<Link> links;
    // The drawn text's coverage, kept for plain text: drawing it again is one
    // mask of the text's colour instead of shaping glyph runs anew.
    cairo_surface_t* mask = nullptr;
    int maskX = 0, maskY = 0;  // the mask's place from the layout's origin
    int maskW = 0, maskH = 0;  // and its size
    guint maskSerial = 0;      // the layout's serial it was drawn for
    double maskScale = 0;      // the target's device scale it was drawn for
    // The layout's size in pixels, for the layout's serial.
    int width = 0, height = 0;
    guint sizeSerial = 0;
    bool sized = false;
  };

  static LayoutCache& Get() {
    static LayoutCache* cache = new LayoutCache;  // lives as long as the process
    return *cache;
  }

  // The target's font options; a change lays every kept layout out anew.
  // Every caption asks, so the options are read into objects kept for it.
  void Follow(cairo_t* cr) {
    if (!scratch_) {
      scratch_ = cairo_font_options_create();
      own_ = cairo_font_options_create();
    }
    cairo_surface_get_font_options(cairo_get_target(cr), scratch_);
    cairo_get_font_options(cr, own_);
    cairo_font_options_merge(scratch_, own_);
    if (options_ && cairo_font_options_equal(scratch_, options_)) return;
    pango_cairo_context_set_font_options(context_, scratch_);
    if (options_) cairo_font_options_destroy(options_);
    options_ = cairo_font_options_copy(scratch_);
    for (auto& [key, entry] : order_) DropMask(entry);
    ++stamp_;
  }

  // Counts the changes of font options.
  unsigned Stamp() const { return stamp_; }

  // A coverage mask holds grey levels only: text drawn with subpixel
  // antialiasing is drawn the usual way.
  bool MasksAllowed() const {
    return !options_ || cairo_font_options_get_antialias(options_) != CAIRO_ANTIALIAS_SUBPIXEL;
  }

  static void DropMask(Entry& entry) {
    if (entry.mask) cairo_surface_destroy(entry.mask);
    entry.mask = nullptr;
  }

  // The layout of the text (markup when html) in the font and shape; made
  // by fill on a miss.
  template <typename Fill>
  Entry& Find(const TFontInfo* font, const std::string& text, bool html, const LayoutShape& shape, Fill fill) {
    Key key{font->hFont, font->bUnderline, html, shape, text};
    auto it = index_.find(key);
    if (it != index_.end()) {
      order_.splice(order_.begin(), order_, it->second);
      return it->second->second;
    }
    Entry entry;
    entry.layout = pango_layout_new(context_);
    pango_layout_set_font_description(entry.layout, font->hFont);
    if (shape.width >= 0) pango_layout_set_width(entry.layout, shape.width * PANGO_SCALE);
    if (shape.wrap) pango_layout_set_wrap(entry.layout, PANGO_WRAP_WORD_CHAR);
    if (shape.ellipsize) pango_layout_set_ellipsize(entry.layout, PANGO_ELLIPSIZE_END);
    if (shape.singleParagraph) pango_layout_set_single_paragraph_mode(entry.layout, TRUE);
    pango_layout_set_alignment(entry.layout, shape.align);
    fill(entry);
    // The key keeps its own copy of the description: the font table may free
    // and reuse the one it came from.
    key.font = pango_font_description_copy(font->hFont);
    order_.emplace_front(std::move(key), std::move(entry));
    index_.emplace(order_.front().first, order_.begin());
    if (order_.size() > kLimit) {
      auto& last = order_.back();
      index_.erase(last.first);
      DropMask(last.second);
      g_object_unref(last.second.layout);
      pango_font_description_free(last.first.font);
      order_.pop_back();
    }
    return order_.front().second;
  }

 private:
  static constexpr size_t kLimit = 1024;

  struct Key {
    PangoFontDescription* font;
    bool underline;
    bool html;
    LayoutShape shape;
    std::string text;
    bool operator==(const Key& o) const {
      return underline == o.underline && html == o.html && shape == o.shape && text == o.text &&
             pango_font_description_equal(font, o.font);
    }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      size_t h = std::hash<std::string>()(k.text);
      h = h * 31 + pango_font_description_hash(k.font);
      h = h * 31 + static_cast<size_t>(k.shape.width);
      h = h * 31 + (k.underline | k.html << 1 | k.shape.wrap << 2 | k.shape.ellipsize << 3 |
                    k.shape.singleParagraph << 4 | k.shape.align << 5);
      return h;
    }
  };
  using Order = std::list<std::pair<Key, Entry>>;

  LayoutCache() : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {}

  PangoContext* context_;
  cairo_font_options_t* options_ = nullptr;
  cairo_font_options_t* scratch_ = nullptr;
  cairo_font_options_t* own_ = nullptr;
  unsigned stamp_ = 0;
  Order order_;
  // Keys point into order_'s nodes, which stay put.
  std::unordered_map<std::reference_wrapper<const Key>, Order::iterator, KeyHash, std::equal_to<const Key>> index_;
};

// The entry's layout size in pixels: kept, since every caption asks for it
// twice a frame.
void PixelSize(LayoutCache::Entry& entry, int* w, int* h) {
  const guint serial = pango_layout_get_serial(entry.layout);
  if (!entry.sized || entry.sizeSerial != serial) {
    pango_layout_get_pixel_size(entry.layout, &entry.width, &entry.height);
    entry.sizeSerial = serial;
    entry.sized = true;
  }
  *w = entry.width;
  *h = entry.height;
}

// Makes the entry's coverage mask for the target when it has none for it;
// false when the target cannot take one (scaled, or at a fraction of a
// pixel), so the caller draws the text directly.
bool HasMask(cairo_t* cr, LayoutCache::Entry& entry) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != std::floor(m.x0) || m.y0 != std::floor(m.y0))
    return false;
  cairo_surface_t* target = cairo_get_target(cr);
  double scale = 1, scaleY = 1;
  cairo_surface_get_device_scale(target, &scale, &scaleY);
  if (scale != scaleY) return false;
  const guint serial = pango_layout_get_serial(entry.layout);
  if (!entry.mask || entry.maskSerial != serial || entry.maskScale != scale) {
    LayoutCache::DropMask(entry);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(entry.layout, &ink, nullptr);
    // A pixel of room around the ink for antialiased edges.
    entry.maskX = ink.x - 1;
    entry.maskY = ink.y - 1;
    entry.maskW = std::max(ink.width + 2, 1);
    entry.maskH = std::max(ink.height + 2, 1);
    entry.mask = cairo_surface_create_similar(target, CAIRO_CONTENT_ALPHA, entry.maskW, entry.maskH);
    cairo_t* mcr = cairo_create(entry.mask);
    cairo_move_to(mcr, -entry.maskX, -entry.maskY);
    pango_cairo_show_layout(mcr, entry.layout);
    cairo_destroy(mcr);
    entry.maskSerial = serial;
    entry.maskScale = scale;
  }
  return true;
}

// Draws the entry's plain text with its origin at (x, y) through its
// coverage mask, made on first use; false when the target cannot take one.
bool DrawThroughMask(cairo_t* cr, LayoutCache::Entry& entry, int x, int y) {
  if (!HasMask(cr, entry)) return false;
  double r = 0, g = 0, b = 0, a = 0;
  if (cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS ||
      !pixels::MaskSolid(cr, r, g, b, a, entry.mask, x + entry.maskX, y + entry.maskY))
    cairo_mask_surface(cr, entry.mask, x + entry.maskX, y + entry.maskY);
  return true;
}

// Places the laid-out text in rc, draws it (unless measuring) and reports
// its extent; plain text may go through its coverage mask.
void PlaceAndDraw(cairo_t* cr, LayoutCache::Entry& entry, bool plain, RECT& rc, DWORD color, UINT uStyle) {
  PangoLayout* layout = entry.layout;
  int w = 0, h = 0;
  PixelSize(entry, &w, &h);
  if (uStyle & DT_CALCRECT) {
    rc.right = rc.left + w;
    rc.bottom = rc.top + h;
    return;
  }
  double x = rc.left, y = rc.top;
  bool single = (uStyle & DT_SINGLELINE) || !(uStyle & DT_WORDBREAK);
  if (single && pango_layout_get_width(layout) < 0) {
    if (uStyle & DT_CENTER) x = rc.left + (rc.right - rc.left - w) / 2.0;
    if (uStyle & DT_RIGHT) x = rc.right - w;
  }
  if (uStyle & DT_VCENTER) y = rc.top + (rc.bottom - rc.top - h) / 2.0;
  if (uStyle & DT_BOTTOM) y = rc.bottom - h;
  // Text colours without alpha are opaque, as on the Windows desktop.
  DWORD a = (color >> 24) ? (color >> 24) : 0xFF;
  const double red = ((color >> 16) & 0xFF) / 255.0, green = ((color >> 8) & 0xFF) / 255.0,
               blue = (color & 0xFF) / 255.0, alpha = a / 255.0;
  const int ix = static_cast<int>(std::round(x)), iy = static_cast<int>(std::round(y));
  // Text whose mask lies inside rc needs no clip of its own: the mask in
  // the text's colour straight onto the target, as it would be drawn clipped
  // (a key caption at the LED rate).
  if (plain && LayoutCache::Get().MasksAllowed() && HasMask(cr, entry)) {
    const int left = ix + entry.maskX, top = iy + entry.maskY;
    const bool inside = (uStyle & DT_NOCLIP) || (left >= rc.left && top >= rc.top && left + entry.maskW <= rc.right &&
                                                 top + entry.maskH <= rc.bottom);
    if (inside && pixels::MaskSolid(cr, red, green, blue, alpha, entry.mask, left, top)) return;
  }
  cairo_save(cr);
  if (!(uStyle & DT_NOCLIP)) {
    cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    cairo_clip(cr);
  }
  cairo_set_source_rgba(cr, red, green, blue, alpha);
  if (!plain || !LayoutCache::Get().MasksAllowed() || !DrawThroughMask(cr, entry, ix, iy)) {
    cairo_move_to(cr, ix, iy);
    pango_cairo_show_layout(cr, layout);
  }
  cairo_restore(cr);
}

void AppendEscaped(std::string& out, const std::string& utf8) {
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

// Turns <b> <i> <u> <s> <c #RRGGBB> <f id> <a target> <n> (or the same in
// braces) into Pango markup; other tags are dropped.
std::string ToPangoMarkup(CPaintManagerUI* pManager, const std::wstring& text, DWORD linkColor,
                          std::vector<Link>* links) {
  std::string out;
  std::vector<std::string> open;  // closing tags to emit
  int plainBytes = 0;
  for (size_t i = 0; i < text.size();) {
    wchar_t ch = text[i];
    if (ch == L'<' || ch == L'{') {
      wchar_t close = ch == L'<' ? L'>' : L'}';
      size_t end = text.find(close, i + 1);
      if (end == std::wstring::npos) break;
      std::wstring tag = text.substr(i + 1, end - i - 1);
      i = end + 1;
      bool closing = !tag.empty() && tag[0] == L'/';
      if (closing) tag = tag.substr(1);
      std::wstring name = tag.substr(0, tag.find(L' '));
      std::wstring arg = tag.find(L' ') == std::wstring::npos ? L"" : tag.substr(tag.find(L' ') + 1);
      for (auto& c : name) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
      if (name == L"n") {
        out += "\n";
        ++plainBytes;
        continue;
      }
      if (closing) {
        if (!open.empty()) {
          out += open.back();
          open.pop_back();
        }
        if (name == L"a" && links && !links->empty() && links->back().end < 0) links->back().end = plainBytes;
        continue;
      }
      std::string span;
      if (name == L"b") span = "<b>";
      else if (name == L"i" && arg.empty()) span = "<i>";
      else if (name == L"u") span = "<u>";
      else if (name == L"s") span = "<span background='#BAE4FF'>";
      else if (name == L"c") {
        DWORD c = ParseColor(arg.c_str());
        char buf[48];
        snprintf(buf, sizeof buf, "<span foreground='#%06X'>", c & 0xFFFFFF);
        span = buf;
      } else if (name == L"f") {
        const TFontInfo* f = pManager ? pManager->GetFontInfo(ParseInt(arg.c_str())) : nullptr;
        if (f && f->hFont) {
          char* desc = pango_font_description_to_string(f->hFont);
          span = "<span font_desc='";
          AppendEscaped(span, desc);
          span += "'>";
          g_free(desc);
        }
      } else if (name == L"a") {
        char buf[48];
        snprintf(buf, sizeof buf, "<span underline='single' foreground='#%06X'>", linkColor & 0xFFFFFF);
        span = buf;
        if (links) links->push_back(Link{plainBytes, -1, CDuiString(arg)});
      }
      if (span.empty()) continue;
      out += span;
      if (span == "<b>") open.push_back("</b>");
      else if (span == "<i>") open.push_back("</i>");
      else if (span == "<u>") open.push_back("</u>");
      else open.push_back("</span>");
      continue;
    }
    size_t next = text.find_first_of(L"<{", i);
    if (next == std::wstring::npos) next = text.size();
    std::string part = platform::ToUtf8(text.substr(i, next - i));
    AppendEscaped(out, part);
    plainBytes += static_cast<int>(part.size());
    i = next;
  }
  while (!open.empty()) {
    out += open.back();
    open.pop_back();
  }
  return out;
}

// The layout a text is drawn with: a single line in a bounded rectangle is
// laid out whole first, and only when it is wider than the rectangle (cut)
// with the ellipsis its style asks for; a line that fits keeps its alignment.
template <typename Find>
LayoutCache::Entry& LineLayout(const RECT& rc, UINT uStyle, bool& cut, Find find) {
  const LayoutShape shape = ShapeFor(rc, uStyle);
  const int width = rc.right - rc.left;
  const bool single = (uStyle & DT_SINGLELINE) || !(uStyle & DT_WORDBREAK);
  cut = false;
  if (!single || (uStyle & (DT_CALCRECT | DT_NOCLIP)) || width <= 0) return find(shape);
  LayoutShape whole = shape;
  whole.width = -1;
  whole.ellipsize = false;
  LayoutCache::Entry& entry = find(whole);
  int w = 0, h = 0;
  PixelSize(entry, &w, &h);
  cut = w > width;
  return cut && shape.ellipsize ? find(shape) : entry;
}

void AddUnderline(PangoLayout* layout, const TFontInfo* font) {
  if (!font->bUnderline) return;
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
}

}  // namespace

bool CRenderEngine::DrawTextW(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                              int iFont, UINT uStyle) {
  if (!pstrText) return false;
  if (!hDC) uStyle |= DT_CALCRECT;
  LayoutCache& cache = LayoutCache::Get();
  if (hDC) cache.Follow(hDC);
  const TFontInfo* font = FontFor(pManager, iFont);
  const std::string utf8 = platform::ToUtf8(pstrText);
  bool cut = false;
  LayoutCache::Entry& entry = LineLayout(rc, uStyle, cut, [&](const LayoutShape& shape) -> LayoutCache::Entry& {
    return cache.Find(font, utf8, false, shape, [&](LayoutCache::Entry& e) {
      pango_layout_set_text(e.layout, utf8.c_str(), static_cast<int>(utf8.size()));
      AddUnderline(e.layout, font);
    });
  });
  PlaceAndDraw(hDC, entry, true, rc, dwTextColor, uStyle);
  return cut;
}

unsigned CRenderEngine::TextStamp(HDC hDC) {
  LayoutCache& cache = LayoutCache::Get();
  if (hDC) cache.Follow(hDC);
  return cache.Stamp();
}

bool CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                                 RECT* pLinks, CDuiString* sLinks, int& nLinkRects, int iFont, UINT uStyle) {
  int capacity = nLinkRects;
  nLinkRects = 0;
  if (!pstrText) return false;
  if (!hDC) uStyle |= DT_CALCRECT;
  LayoutCache& cache = LayoutCache::Get();
  if (hDC) cache.Follow(hDC);
  const TFontInfo* font = FontFor(pManager, iFont);
  const DWORD linkColor = pManager ? pManager->GetDefaultLinkFontColor() : 0xFF0000FF;
  // The link colour and the fonts named by <f> are part of the markup made
  // from the text, so they are part of the key too.
  std::vector<Link> links;
  const std::string markup = ToPangoMarkup(pManager, pstrText, linkColor, &links);
  bool cut = false;
  LayoutCache::Entry& entry = LineLayout(rc, uStyle, cut, [&](const LayoutShape& shape) -> LayoutCache::Entry& {
    return cache.Find(font, markup, true, shape, [&](LayoutCache::Entry& e) {
      pango_layout_set_markup(e.layout, markup.c_str(), -1);
      e.links = links;
    });
  });
  PangoLayout* layout = entry.layout;
  RECT placed = rc;
  PlaceAndDraw(hDC, entry, false, placed, dwTextColor, uStyle);
  if (uStyle & DT_CALCRECT) rc = placed;
  if (pLinks && sLinks) {
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    double y0 = (uStyle & DT_VCENTER) ? rc.top + (rc.bottom - rc.top - h) / 2.0 : rc.top;
    for (const Link& link : entry.links) {
      if (nLinkRects >= capacity) break;
      PangoRectangle a, b;
      pango_layout_index_to_pos(layout, link.start, &a);
      pango_layout_index_to_pos(layout, link.end < 0 ? link.start : link.end, &b);
      pLinks[nLinkRects] = RECT{rc.left + a.x / PANGO_SCALE, static_cast<LONG>(y0) + a.y / PANGO_SCALE,
                                rc.left + b.x / PANGO_SCALE, static_cast<LONG>(y0) + (b.y + b.height) / PANGO_SCALE};
      sLinks[nLinkRects] = link.target;
      ++nLinkRects;
    }
  }
  return cut;
}

SIZE CRenderEngine::GetTextSize(HDC hDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle) {
  RECT rc{0, 0, 0, 0};
  DrawTextW(hDC, pManager, rc, pstrText, 0, iFont, uStyle | DT_CALCRECT);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

}  // namespace DuiLib
