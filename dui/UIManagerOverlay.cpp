// Overlay repaints: a control whose top layer alone changed (a key's light at
// the LED rate) is repainted from a kept picture of what lies under that
// layer, so the window's tree is not walked and painted there again.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "dui/UIContainer.h"
#include "dui/UIManager.h"
#include "dui/UIPixels.h"
#include "dui/UIScrollBar.h"

namespace DuiLib {
namespace {

bool Inside(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Meets(const RECT& a, const RECT& b) {
  RECT tmp;
  return IntersectRect(&tmp, &a, &b) != FALSE;
}

cairo_rectangle_int_t Box(const RECT& rc) { return {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top}; }

// The side of a cell of the kept pictures' grid.
constexpr int kCell = 64;

}  // namespace

void CPaintManagerUI::InvalidateOverlay(CControlUI* pControl) {
  RECT rc = pControl->GetPos();
  for (CControlUI* p = pControl->GetParent(); p; p = p->GetParent()) {
    RECT tmp = rc;
    if (!IntersectRect(&rc, &tmp, &p->GetPos())) return;
  }
  if (IsRectEmpty(&rc)) return;
  // What lies under other controls there changed; their own kept pictures
  // are no longer right.
  DropOverlayBases(rc, pControl);
  if (m_sOverlayInvalid.insert(pControl).second) m_aOverlayInvalid.push_back(pControl);
  RECT u;
  UnionRect(&u, &m_rcInvalid, &rc);
  m_rcInvalid = IsRectEmpty(&m_rcInvalid) ? rc : u;
  if (m_pHost) m_pHost->InvalidateRect(rc);
}

// True when the control is painted whole (no ancestor clips it) and nothing
// painted after it (later siblings, scroll bars, post-paint controls) meets
// it: then its overlay part is the last thing drawn there.
bool CPaintManagerUI::IsOverlayUncovered(CControlUI* pControl) const {
  const RECT& rc = pControl->GetPos();
  if (IsRectEmpty(&rc) || !pControl->IsVisible()) return false;
  if (!Inside(RECT{0, 0, m_szClient.cx, m_szClient.cy}, rc)) return false;
  CControlUI* child = pControl;
  for (CControlUI* p = child->GetParent(); p; child = p, p = p->GetParent()) {
    auto* container = dynamic_cast<CContainerUI*>(p);
    if (!container || !p->IsVisible() || !Inside(p->GetPos(), rc)) return false;
    if (!child->IsFloat() && !Inside(p->GetClientPos(), rc)) return false;
    const int index = container->GetItemIndex(child);
    if (index < 0) return false;
    for (int i = index + 1, n = container->GetCount(); i < n; ++i) {
      CControlUI* later = container->GetItemAt(i);
      if (later->IsVisible() && Meets(later->GetPos(), rc)) return false;
    }
    for (CScrollBarUI* bar : {container->GetVerticalScrollBar(), container->GetHorizontalScrollBar()}) {
      if (bar && bar->IsVisible() && Meets(bar->GetPos(), rc)) return false;
    }
  }
  if (child != m_pRoot) return false;
  for (CControlUI* post : m_aPostPaintControls) {
    if (Meets(post->GetPostPaintPos(), rc)) return false;
  }
  return true;
}

// Makes sure the kept picture under the control's overlay is there (painted
// now when it is not): everything painted before the control there, then its
// own lower part, in the window-sized picture of all kept overlays' bases.
bool CPaintManagerUI::HasOverlayBase(HDC hDC, CControlUI* pControl) {
  const RECT& rc = pControl->GetPos();
  if (auto it = m_mOverlayBases.find(pControl); it != m_mOverlayBases.end()) {
    if (EqualRect(&it->second, &rc)) return true;
    EraseOverlayBase(pControl);
  }
  if (!IsOverlayUncovered(pControl)) return false;
  if (m_pOverlayUnder && (m_szOverlayUnder.cx != m_szClient.cx || m_szOverlayUnder.cy != m_szClient.cy)) {
    DropOverlayBases(RECT{0, 0, m_szOverlayUnder.cx, m_szOverlayUnder.cy}, nullptr);
  }
  if (!m_pOverlayUnder) {
    m_pOverlayUnder =
        cairo_surface_create_similar(cairo_get_target(hDC), CAIRO_CONTENT_COLOR_ALPHA, m_szClient.cx, m_szClient.cy);
    m_szOverlayUnder = m_szClient;
    if (cairo_surface_status(m_pOverlayUnder) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(m_pOverlayUnder);
      m_pOverlayUnder = nullptr;
      return false;
    }
    m_nOverlayColumns = (m_szClient.cx + kCell - 1) / kCell;
    m_aOverlayCells.assign(static_cast<size_t>(m_nOverlayColumns) * ((m_szClient.cy + kCell - 1) / kCell), {});
  }
  cairo_t* cr = cairo_create(m_pOverlayUnder);
  cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  m_pRoot->Paint(cr, rc, pControl);
  pControl->PaintPart(cr, rc, false);
  cairo_destroy(cr);
  AddOverlayBase(pControl, rc);
  return true;
}

// Calls f(cell) for every cell of the grid that rc meets.
template <typename F>
static void ForCells(const RECT& rc, SIZE size, int columns, F f) {
  if (rc.right <= 0 || rc.bottom <= 0) return;
  const int x0 = std::max<int>(0, rc.left) / kCell, y0 = std::max<int>(0, rc.top) / kCell;
  const int x1 = (std::min<int>(size.cx, rc.right) - 1) / kCell, y1 = (std::min<int>(size.cy, rc.bottom) - 1) / kCell;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) f(static_cast<size_t>(y) * columns + x);
}

void CPaintManagerUI::AddOverlayBase(CControlUI* pControl, const RECT& rc) {
  m_mOverlayBases[pControl] = rc;
  ForCells(rc, m_szOverlayUnder, m_nOverlayColumns,
           [&](size_t cell) { m_aOverlayCells[cell].emplace_back(pControl, rc); });
}

void CPaintManagerUI::EraseOverlayBase(CControlUI* pControl) {
  m_mOverlayDrawings.erase(pControl);
  auto it = m_mOverlayBases.find(pControl);
  if (it == m_mOverlayBases.end()) return;
  ForCells(it->second, m_szOverlayUnder, m_nOverlayColumns, [&](size_t cell) {
    std::erase_if(m_aOverlayCells[cell], [&](const auto& e) { return e.first == pControl; });
  });
  m_mOverlayBases.erase(it);
}

void CPaintManagerUI::DropOverlayBases(const RECT& rc, const CControlUI* pKeep) {
  if (!m_mOverlayBases.empty() && !IsRectEmpty(&rc)) {
    std::vector<CControlUI*> spoilt;
    ForCells(rc, m_szOverlayUnder, m_nOverlayColumns, [&](size_t cell) {
      for (const auto& [c, b] : m_aOverlayCells[cell]) {
        if (c != pKeep && b.left < rc.right && rc.left < b.right && b.top < rc.bottom && rc.top < b.bottom)
          spoilt.push_back(c);
      }
    });
    for (CControlUI* c : spoilt) EraseOverlayBase(c);
  }
  if (m_mOverlayBases.empty() && m_pOverlayUnder) {
    cairo_surface_destroy(m_pOverlayUnder);
    m_pOverlayUnder = nullptr;
    m_aOverlayCells.clear();
  }
}

void CPaintManagerUI::DropOverlayBase(CControlUI* pControl) {
  EraseOverlayBase(pControl);
  if (m_sOverlayInvalid.erase(pControl)) std::erase(m_aOverlayInvalid, pControl);
}

// Repaints the waiting overlays that the region covers over their kept
// picture and takes their rectangles out of the region, which the tree then
// paints. The tree also paints the overlays it cannot take (covered by
// something or clipped); those the region does not cover wait on.
void CPaintManagerUI::PaintOverlays(HDC hDC, const RECT& rcPaint, void* region) {
  auto* rest = static_cast<cairo_region_t*>(region);
  std::vector<CControlUI*> waiting;
  std::vector<CControlUI*> taken;
  std::vector<cairo_rectangle_int_t> boxes;
  for (CControlUI* c : std::exchange(m_aOverlayInvalid, {})) {
    const RECT rc = c->GetPos();
    const cairo_rectangle_int_t box = Box(rc);
    if (!Inside(rcPaint, rc) || cairo_region_contains_rectangle(rest, &box) != CAIRO_REGION_OVERLAP_IN) {
      waiting.push_back(c);
    } else if (HasOverlayBase(hDC, c)) {
      taken.push_back(c);
      boxes.push_back(box);
    }
  }
  m_sOverlayInvalid.clear();
  m_sOverlayInvalid.insert(waiting.begin(), waiting.end());
  m_aOverlayInvalid = std::move(waiting);
  if (taken.empty()) return;
  // The region holds every taken rectangle: drawing there needs none of the
  // region's clip, whose many rectangles every further clip would meet.
  cairo_save(hDC);
  cairo_reset_clip(hDC);
  // A tinted overlay whose last repaint drew masks alone is drawn from them
  // again in its new tint, and may draw its base with them; the others are
  // painted over their restored bases.
  struct Part {
    DWORD color = 0;
    int value = 0;
    bool tinted = false;
    pixels::Drawing* drawing = nullptr;  // kept for the present text
    std::function<std::uint32_t(double)> tint;
  };
  std::vector<Part> parts(taken.size());
  std::vector<cairo_rectangle_int_t> restore;
  unsigned stamp = 0;
  for (size_t i = 0; i < taken.size(); ++i) {
    Part& part = parts[i];
    part.tinted = taken[i]->GetOverlayTint(part.color, part.value);
    if (part.tinted) {
      if (stamp == 0) stamp = CRenderEngine::TextStamp(hDC) + 1;
      part.tint = [&part](double alpha) { return CRenderEngine::TintPixel(part.color, part.value, alpha); };
      auto it = m_mOverlayDrawings.find(taken[i]);
      if (it != m_mOverlayDrawings.end() && it->second->stamp == stamp) part.drawing = it->second.get();
    }
    if (!part.drawing || !part.drawing->DrawsWholeBox(hDC, part.tint)) restore.push_back(boxes[i]);
  }
  cairo_set_operator(hDC, CAIRO_OPERATOR_SOURCE);
  if (!restore.empty() && !pixels::CopyBoxes(hDC, m_pOverlayUnder, restore.data(), static_cast<int>(restore.size()))) {
    cairo_new_path(hDC);
    for (const cairo_rectangle_int_t& b : restore) cairo_rectangle(hDC, b.x, b.y, b.width, b.height);
    cairo_set_source_surface(hDC, m_pOverlayUnder, 0, 0);
    cairo_fill(hDC);
  }
  cairo_set_operator(hDC, CAIRO_OPERATOR_OVER);
  for (size_t i = 0; i < taken.size(); ++i) {
    CControlUI* c = taken[i];
    Part& part = parts[i];
    if (part.drawing && part.drawing->DrawAgain(hDC, part.tint)) continue;
    // One whose repaint drew more than masks is painted the usual way until
    // its base is made anew; one kept for other font options or another
    // target is kept anew.
    if (!part.tinted || (part.drawing && !part.drawing->IsKept())) {
      c->PaintPart(hDC, c->GetPos(), true);
      continue;
    }
    std::unique_ptr<pixels::Drawing>& drawing = m_mOverlayDrawings[c];
    if (!drawing) drawing = std::make_unique<pixels::Drawing>();
    drawing->stamp = stamp;
    const bool began = drawing->Begin(hDC, boxes[i]);
    c->PaintPart(hDC, c->GetPos(), true);
    if (began) drawing->End();
  }
  cairo_restore(hDC);
  cairo_region_t* done = cairo_region_create_rectangles(boxes.data(), static_cast<int>(boxes.size()));
  cairo_region_subtract(rest, done);
  cairo_region_destroy(done);
}

}  // namespace DuiLib
