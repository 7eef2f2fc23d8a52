// A drop list holding more rows than it shows has a scroll bar: its thumb
// drags the rows, a press beside it moves a page, and neither picks a row.
#include <gtest/gtest.h>

#include "dui_fixture.h"

using namespace DuiLib;
using duitest::Window;

namespace {

class ComboScrollBar : public testing::Test {
 protected:
  void Build(int rows) {
    w.Build(
        LR"(<Window><VerticalLayout>
      <Combo name="combo" height="30" width="160" dropboxsize="0,100" dropthumbcolor="#FF00FF00" dropbkcolor="#FF000000"/>
      <Control/>
    </VerticalLayout></Window>)");
    combo = w.Find<CComboUI>(L"combo");
    for (int i = 0; i < rows; ++i) {
      auto* item = new CListLabelElementUI;
      item->SetFixedHeight(20);
      item->SetText(std::to_wstring(i).c_str());
      combo->Add(item);
    }
    combo->SelectItem1(0, false, false);
    const RECT box = combo->GetPos();
    w.Click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    ASSERT_TRUE(combo->IsDropped());
  }
  // The first row wholly in view.
  int FirstShown() {
    const RECT box = combo->GetPos();
    for (int i = 0; i < combo->GetCount(); ++i) {
      if (combo->GetItemAt(i)->GetPos().top >= box.bottom) return i;
    }
    return -1;
  }
  // Columns of the drop list where the thumb colour is drawn, at height y.
  int ThumbColumns(int y) {
    duitest::Canvas canvas(300, 300);
    w.pm.Paint(canvas.cr(), RECT{0, 0, 300, 300});
    int n = 0;
    for (int x = 0; x < 300; ++x) n += canvas.Pixel(x, y) == 0xFF00FF00u;
    return n;
  }
  Window w{300, 300};
  CComboUI* combo = nullptr;
};

TEST_F(ComboScrollBar, TheThumbDragsTheRowsAndAPressBesideItMovesAPage) {
  Build(30);
  const RECT box = combo->GetPos();
  const int dropTop = box.bottom, dropBottom = box.bottom + 102;
  // The bar is drawn at the right edge, and the rows leave it its room.
  EXPECT_GT(ThumbColumns(dropTop + 5), 0);
  EXPECT_LT(combo->GetItemAt(0)->GetPos().right, box.right - 4);
  const int barX = box.right - 5;

  // Dragging the thumb to the bottom shows the last rows.
  w.log.entries.clear();
  w.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(barX, dropTop + 4));
  w.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(barX, dropBottom + 50));
  w.Send(WM_LBUTTONUP, 0, MAKELPARAM(barX, dropBottom + 50));
  EXPECT_TRUE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 0);
  EXPECT_EQ(w.log.Count(L"itemselect"), 0);
  EXPECT_EQ(FirstShown(), 25);
  EXPECT_LE(combo->GetItemAt(29)->GetPos().bottom, dropBottom);

  // A press above the thumb moves a page up; the list stays open, nothing chosen.
  w.Click(barX, dropTop + 3);
  EXPECT_TRUE(combo->IsDropped());
  EXPECT_EQ(FirstShown(), 20);
  EXPECT_EQ(combo->GetCurSel(), 0);

  // A row is still chosen by a click on it.
  const RECT row = combo->GetItemAt(22)->GetPos();
  w.Click(row.left + 10, (row.top + row.bottom) / 2);
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 22);
}

TEST_F(ComboScrollBar, AListThatShowsAllItsRowsHasNone) {
  Build(4);
  const RECT box = combo->GetPos();
  EXPECT_EQ(ThumbColumns(box.bottom + 5), 0);
  EXPECT_EQ(combo->GetItemAt(0)->GetPos().right, box.right - 1);
}

}  // namespace
