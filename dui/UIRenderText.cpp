// Text over Pango: plain text with DT_* styles and the skins' markup.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <string>
#include <vector>

#include "dui/UIManager.h"
#include "dui/UIRender.h"
#include "platform/text.h"

namespace DuiLib {
namespace {

// Measuring without a target paints into a small scratch surface.
cairo_t* ScratchContext() {
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  static cairo_t* cr = cairo_create(surface);
  return cr;
}

const TFontInfo* FontFor(CPaintManagerUI* pManager, int iFont) {
  static TFontInfo fallback = [] {
    TFontInfo f;
    f.sFontName = L"Sans";
    f.hFont = pango_font_description_from_string("Sans 12px");
    return f;
  }();
  return pManager ? pManager->GetFontInfo(iFont) : &fallback;
}

// A layout for rc's width with the DT_* wrapping, alignment and ellipsis.
PangoLayout* MakeLayout(cairo_t* cr, const TFontInfo* font, const RECT& rc, UINT uStyle) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, font->hFont);
  int width = rc.right - rc.left;
  bool single = (uStyle & DT_SINGLELINE) || !(uStyle & DT_WORDBREAK);
  if (!(uStyle & DT_CALCRECT) && width > 0) {
    if (!single) {
      pango_layout_set_width(layout, width * PANGO_SCALE);
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else if (uStyle & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) {
      pango_layout_set_width(layout, width * PANGO_SCALE);
    }
    if (uStyle & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  if (uStyle & DT_SINGLELINE) pango_layout_set_single_paragraph_mode(layout, TRUE);
  if (!single && width > 0) {
    if (uStyle & DT_CENTER) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    if (uStyle & DT_RIGHT) pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
  }
  return layout;
}

// Places the laid-out text in rc, draws it (unless measuring) and reports its extent.
void PlaceAndDraw(cairo_t* cr, PangoLayout* layout, RECT& rc, DWORD color, UINT uStyle) {
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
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
  cairo_save(cr);
  if (!(uStyle & DT_NOCLIP)) {
    cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    cairo_clip(cr);
  }
  // Text colours without alpha are opaque, as on the Windows desktop.
  DWORD a = (color >> 24) ? (color >> 24) : 0xFF;
  cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0,
                        a / 255.0);
  cairo_move_to(cr, std::round(x), std::round(y));
  pango_cairo_show_layout(cr, layout);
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

struct Link {
  int start;  // byte offsets in the text without markup
  int end;
  CDuiString target;
};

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

void AddUnderline(PangoLayout* layout, const TFontInfo* font) {
  if (!font->bUnderline) return;
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
}

}  // namespace

void CRenderEngine::DrawTextW(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                              int iFont, UINT uStyle) {
  if (!pstrText) return;
  cairo_t* cr = hDC ? hDC : ScratchContext();
  if (!hDC) uStyle |= DT_CALCRECT;
  const TFontInfo* font = FontFor(pManager, iFont);
  PangoLayout* layout = MakeLayout(cr, font, rc, uStyle);
  std::string utf8 = platform::ToUtf8(pstrText);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  AddUnderline(layout, font);
  PlaceAndDraw(cr, layout, rc, dwTextColor, uStyle);
  g_object_unref(layout);
}

void CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                                 RECT* pLinks, CDuiString* sLinks, int& nLinkRects, int iFont, UINT uStyle) {
  int capacity = nLinkRects;
  nLinkRects = 0;
  if (!pstrText) return;
  cairo_t* cr = hDC ? hDC : ScratchContext();
  if (!hDC) uStyle |= DT_CALCRECT;
  const TFontInfo* font = FontFor(pManager, iFont);
  PangoLayout* layout = MakeLayout(cr, font, rc, uStyle);
  std::vector<Link> links;
  DWORD linkColor = pManager ? pManager->GetDefaultLinkFontColor() : 0xFF0000FF;
  std::string markup = ToPangoMarkup(pManager, pstrText, linkColor, &links);
  pango_layout_set_markup(layout, markup.c_str(), -1);
  RECT placed = rc;
  PlaceAndDraw(cr, layout, placed, dwTextColor, uStyle);
  if (uStyle & DT_CALCRECT) rc = placed;
  if (pLinks && sLinks) {
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    double y0 = (uStyle & DT_VCENTER) ? rc.top + (rc.bottom - rc.top - h) / 2.0 : rc.top;
    for (const Link& link : links) {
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
  g_object_unref(layout);
}

SIZE CRenderEngine::GetTextSize(HDC hDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle) {
  RECT rc{0, 0, 0, 0};
  DrawTextW(hDC, pManager, rc, pstrText, 0, iFont, uStyle | DT_CALCRECT);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

}  // namespace DuiLib
