/*
 * Draws a colour chooser and turns the pointer's place in it into a colour. The choice is kept as
 * hue, saturation and brightness: a press or captured drag in DoEvent goes through PickAt, which
 * changes them and notifies, while SetSelectColor derives them from a given colour without
 * notifying. Hit testing and painting share the same rectangles, so the markers land where the
 * pointer picked. The hue field is cached as a cairo surface, which SetPos drops and the next
 * paint builds again.
 */
#include "dui/UIColorPalette.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "dui/UIManager.h"
#include "dui/UIRender.h"

namespace DuiLib {
namespace {

// Hue 0..359, saturation 0..200, brightness 0..200 (100 is the pure colour,
// 0 black, 200 white) to 0xFFRRGGBB.
DWORD HsbToColor(int h, int s, int b) {
  double hh = (h % 360) / 60.0;
  double c = s / 200.0;
  // Within each sixth of the circle one channel is full, one is zero and x lies between them. Hue
  // 60 gives hh 1 and x equal to c, so red and green match: yellow.
  double x = c * (1 - std::fabs(std::fmod(hh, 2) - 1));
  double r = 0, g = 0, bl = 0;
  if (hh < 1) {
    r = c;
    g = x;
  } else if (hh < 2) {
    r = x;
    g = c;
  } else if (hh < 3) {
    g = c;
    bl = x;
  } else if (hh < 4) {
    g = x;
    bl = c;
  } else if (hh < 5) {
    r = x;
    bl = c;
  } else {
    r = c;
    bl = x;
  }
  double m = 1 - c;  // at full saturation the colour is pure, else lighter
  r += m;
  g += m;
  bl += m;
  auto shade = [&](double v) {
    // Up to 100 the channel is scaled towards 0; above it, the gap up to 1 is filled. For hue 120
    // and saturation 200, brightness 50 gives 0xFF008000 and 150 gives 0xFF80FF80.
    double out = b <= 100 ? v * b / 100.0 : v + (1 - v) * (b - 100) / 100.0;
    return static_cast<DWORD>(std::lround(std::clamp(out, 0.0, 1.0) * 255));
  };
  return 0xFF000000u | shade(r) << 16 | shade(g) << 8 | shade(bl);
}

}  // namespace

CColorPaletteUI::CColorPaletteUI() = default;

CColorPaletteUI::~CColorPaletteUI() {
  if (m_pPallet) cairo_surface_destroy(m_pPallet);
}

LPCTSTR CColorPaletteUI::GetClass() const { return L"ColorPaletteUI"; }

LPVOID CColorPaletteUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"ColorPalette") == 0) return static_cast<CColorPaletteUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

DWORD CColorPaletteUI::GetSelectColor() {
  return m_bExactColor ? m_dwExactColor : HsbToColor(m_nCurH, m_nCurS, m_nCurB);
}

// For 0x804020 this gives hue 20, saturation 150 and brightness 50, which HsbToColor turns back
// into the same colour. The alpha of the input is overwritten with 0xFF.
void CColorPaletteUI::SetSelectColor(DWORD dwColor) {
  double r = ((dwColor >> 16) & 0xFF) / 255.0, g = ((dwColor >> 8) & 0xFF) / 255.0, b = (dwColor & 0xFF) / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double h = 0;
  if (mx != mn) {
    if (mx == r) h = 60 * std::fmod((g - b) / (mx - mn), 6);
    else if (mx == g) h = 60 * ((b - r) / (mx - mn) + 2);
    else h = 60 * ((r - g) / (mx - mn) + 4);
  }
  // With red the largest and blue above green the hue comes out negative: 0xFF0080 gives about
  // -30, which becomes 330.
  if (h < 0) h += 360;
  // Every colour has a form with brightness <= 100: value = max, whiteness = min / max.
  m_nCurB = static_cast<int>(std::lround(mx * 100));
  m_nCurS = mx > 0 ? static_cast<int>(std::lround(200 * (mx - mn) / mx)) : 0;
  // A hue of 359.6 rounds to 360 and wraps to 0.
  m_nCurH = static_cast<int>(std::lround(h)) % 360;
  m_dwExactColor = 0xFF000000u | dwColor;
  m_bExactColor = true;
  Invalidate();
}

void CColorPaletteUI::SetPalletHeight(int nHeight) { m_nPalletHeight = nHeight; }
int CColorPaletteUI::GetPalletHeight() const { return m_nPalletHeight; }
void CColorPaletteUI::SetBarHeight(int nHeight) { m_nBarHeight = nHeight; }
int CColorPaletteUI::GetBarHeight() const { return m_nBarHeight; }
void CColorPaletteUI::SetThumbImage(LPCTSTR pszImage) { m_strThumbImage = pszImage; }
LPCTSTR CColorPaletteUI::GetThumbImage() const { return m_strThumbImage; }

RECT CColorPaletteUI::PalletRect() const {
  return RECT{m_rcItem.left, m_rcItem.top, m_rcItem.right,
              m_rcItem.top + std::min<LONG>(Scale(m_nPalletHeight), m_rcItem.bottom - m_rcItem.top)};
}

// When the field takes the control's whole height, the bottom ends up above the top; hit tests
// then miss the bar and painting skips it.
RECT CColorPaletteUI::BarRect() const {
  RECT p = PalletRect();
  int gap = Scale(4);
  return RECT{m_rcItem.left, p.bottom + gap, m_rcItem.right,
              std::min<LONG>(p.bottom + gap + Scale(m_nBarHeight), m_rcItem.bottom)};
}

void CColorPaletteUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  if (m_pPallet) {
    cairo_surface_destroy(m_pPallet);
    m_pPallet = nullptr;
  }
}

void CColorPaletteUI::PickAt(POINT pt, bool bFromPallet) {
  // Cleared first, so that the notification below carries the picked colour and not the one set
  // earlier.
  m_bExactColor = false;
  if (bFromPallet) {
    RECT p = PalletRect();
    // One less than the size, so that the last pixel reaches the end of the range, and at least 1,
    // so that a tiny field does not divide by zero.
    int w = std::max<int>(1, p.right - p.left - 1), h = std::max<int>(1, p.bottom - p.top - 1);
    m_nCurH = std::clamp<int>((pt.x - p.left) * 359 / w, 0, 359);
    m_nCurS = std::clamp<int>(200 - (pt.y - p.top) * 200 / h, 0, 200);
  } else {
    RECT b = BarRect();
    int w = std::max<int>(1, b.right - b.left - 1);
    m_nCurB = std::clamp<int>((pt.x - b.left) * 200 / w, 0, 200);
  }
  Invalidate();
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_COLORCHANGED, GetSelectColor(), 0);
}

void CColorPaletteUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        RECT p = PalletRect(), b = BarRect();
        if (PtInRect(&p, event.ptMouse)) {
          m_bInBar = false;
        } else if (PtInRect(&b, event.ptMouse)) {
          m_bInBar = true;
        } else {
          return;
        }
        m_uButtonState |= UISTATE_CAPTURED;
        PickAt(event.ptMouse, !m_bInBar);
      }
      return;
    case UIEVENT_MOUSEMOVE:
      // The part pressed first stays the target of the whole drag; the clamps in PickAt hold the
      // value at the edge once the pointer leaves it.
      if (m_uButtonState & UISTATE_CAPTURED) PickAt(event.ptMouse, !m_bInBar);
      return;
    case UIEVENT_BUTTONUP:
      m_uButtonState &= ~UISTATE_CAPTURED;
      return;
  }
  CControlUI::DoEvent(event);
}

void CColorPaletteUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"palletheight")) SetPalletHeight(ParseInt(pstrValue));
  else if (IsName(pstrName, L"barheight")) SetBarHeight(ParseInt(pstrValue));
  else if (IsName(pstrName, L"thumbimage")) SetThumbImage(pstrValue);
  else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CColorPaletteUI::PaintBkColor(HDC hDC) {
  CControlUI::PaintBkColor(hDC);
  RECT p = PalletRect();
  int w = p.right - p.left, h = p.bottom - p.top;
  if (w <= 0 || h <= 0) return;
  // The field is drawn at brightness 100 whatever the current choice, so picking a colour does not
  // make the cache stale.
  if (!m_pPallet) {
    m_pPallet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo wants a flush before its pixels are written directly and a mark as dirty afterwards.
    cairo_surface_flush(m_pPallet);
    unsigned char* data = cairo_image_surface_get_data(m_pPallet);
    int stride = cairo_image_surface_get_stride(m_pPallet);
    for (int y = 0; y < h; ++y) {
      // Rows are stepped by the stride, which may exceed four bytes a pixel.
      auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
      int s = 200 - y * 200 / std::max(1, h - 1);
      for (int x = 0; x < w; ++x) row[x] = HsbToColor(x * 359 / std::max(1, w - 1), s, 100);
    }
    cairo_surface_mark_dirty(m_pPallet);
  }
  cairo_save(hDC);
  cairo_set_source_surface(hDC, m_pPallet, p.left, p.top);
  cairo_rectangle(hDC, p.left, p.top, w, h);
  cairo_fill(hDC);
  cairo_restore(hDC);
  RECT b = BarRect();
  if (b.bottom > b.top) {
    // The two halves meet at the pure colour in the middle, where brightness is 100.
    CRenderEngine::DrawGradient(hDC, RECT{b.left, b.top, (b.left + b.right) / 2, b.bottom}, 0xFF000000,
                                HsbToColor(m_nCurH, m_nCurS, 100), false, 16);
    CRenderEngine::DrawGradient(hDC, RECT{(b.left + b.right) / 2, b.top, b.right, b.bottom},
                                HsbToColor(m_nCurH, m_nCurS, 100), 0xFFFFFFFF, false, 16);
  }
  // Markers of the current choice.
  int mx = p.left + m_nCurH * std::max(1, w - 1) / 359;
  int my = p.top + (200 - m_nCurS) * std::max(1, h - 1) / 200;
  CRenderEngine::DrawRect(hDC, RECT{mx - 3, my - 3, mx + 4, my + 4}, 1, 0xFFFFFFFF);
  if (b.bottom > b.top) {
    int bx = b.left + m_nCurB * std::max<int>(1, b.right - b.left - 1) / 200;
    CRenderEngine::DrawRect(hDC, RECT{bx - 2, b.top, bx + 3, b.bottom}, 1, 0xFF000000);
  }
  // Disabled: veiled in the background colour.
  if (!IsEnabled() && m_dwBackColor) {
    // An alpha of 0xC0 is about 75 percent, so the colours still show faintly.
    CRenderEngine::DrawColor(hDC, m_rcItem, (m_dwBackColor & 0x00FFFFFF) | 0xC0000000);
  }
}

}  // namespace DuiLib
