/*
 * Measures the visible children in order and collects them in a row until the next would overrun
 * the width; placeRow then positions that row, moves the top down and empties it. Floating
 * children are left out of the rows and positioned at the end.
 */
#include "panels/WrapLayoutUI.h"

#include <algorithm>
#include <cwchar>
#include <vector>

using namespace DuiLib;

CControlUI* CreateWrapLayoutUI() { return new CWrapLayoutUI(); }

LPCTSTR CWrapLayoutUI::GetClass() const { return L"WrapLayoutUI"; }

LPVOID CWrapLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"WrapLayout") == 0) return static_cast<CWrapLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

void CWrapLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const RECT area = ContentRect(m_rcItem);
  const LONG width = std::max<LONG>(0, area.right - area.left);
  const LONG gap = GetChildPadding();

  struct Cell {
    CControlUI* control;
    LONG width;
  };
  std::vector<Cell> row;
  LONG top = area.top;
  // Places the collected row: spare width shared out, one height for all.
  auto placeRow = [&]() {
    if (row.empty()) return;
    LONG used = gap * static_cast<LONG>(row.size() - 1);
    LONG height = 0;
    for (const Cell& c : row) {
      used += c.width;
      height = std::max<LONG>(height, c.control->EstimateSize(SIZE{c.width, area.bottom - top}).cy);
    }
    if (height == 0) height = std::max<LONG>(0, area.bottom - top);  // a child without a height fills the rest
    LONG spare = std::max<LONG>(0, width - used);
    LONG left = area.left;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Dividing by the children still to come uses up the rounding: 10 spare pixels for three
      // children go out as 3, 3 and 4. What a maximum width refuses passes to later ones.
      LONG share = spare / static_cast<LONG>(row.size() - i);
      LONG w = std::min<LONG>(row[i].width + share, row[i].control->GetMaxWidth());
      spare -= w - row[i].width;
      row[i].control->SetPos(RECT{left, top, left + w, top + height}, false);
      left += w + gap;
    }
    top += height + gap;
    row.clear();
  };

  LONG rowWidth = 0;
  for (CControlUI* c : m_items) {
    if (!c->IsVisible() || c->IsFloat()) continue;
    LONG w = c->EstimateSize(SIZE{width, area.bottom - area.top}).cx;
    // A zero estimate takes the whole width. The minimum is cut to the width because std::clamp
    // needs a low bound not above the high one.
    w = std::clamp<LONG>(w == 0 ? width : w, std::min<LONG>(c->GetMinWidth(), width), width);
    // With width 300 and gap 10, two 140 cards make 290; a third would make 440 and starts a new
    // row.
    if (!row.empty() && rowWidth + gap + w > width) {
      placeRow();
      rowWidth = 0;
    }
    rowWidth += (row.empty() ? 0 : gap) + w;
    row.push_back(Cell{c, w});
  }
  placeRow();
  for (int i = 0; i < GetCount(); ++i) SetFloatPos(i);
}
