// The virtual list: controls for the rows in view only, reused as rows
// scroll, what a control was given kept for its row, selections by index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dui_fixture.h"

using namespace DuiLib;
using duitest::Window;

namespace {

constexpr int kRowHeight = 20;

// Rows of text; a row control is a label and an edit, whose text is kept.
class Rows : public IVirtualListSource {
 public:
  explicit Rows(int n) {
    for (int i = 0; i < n; ++i) texts.push_back(L"row " + std::to_wstring(i));
  }
  CControlUI* CreateRow() override {
    auto* row = new CListContainerElementUI();
    row->SetFixedHeight(kRowHeight);
    row->Add(new CLabelUI());
    row->Add(new CEditUI());
    ++made;
    return row;
  }
  void ShowRow(CControlUI* row, int index) override {
    Edit(row)->SetText(texts[static_cast<size_t>(index)].c_str());
    ++shown;
  }
  void KeepRow(CControlUI* row, int index) override {
    texts[static_cast<size_t>(index)] = Edit(row)->GetText().str();
    ++kept;
  }
  static CControlUI* Edit(CControlUI* row) {
    return static_cast<CContainerUI*>(row->GetInterface(L"Container"))->GetItemAt(1);
  }
  std::vector<std::wstring> texts;
  int made = 0, shown = 0, kept = 0;
};

class VirtualList : public testing::Test {
 protected:
  void SetUp() override {
    w.Build(L"<Window><VirtualList name=\"list\" vscrollbar=\"true\"/></Window>");
    list = static_cast<CVirtualListUI*>(w.Find(L"list")->GetInterface(L"VirtualList"));
    ASSERT_NE(list, nullptr);
    list->SetSource(&rows);
    list->ResetRows(static_cast<int>(rows.texts.size()));
    w.Layout();
  }
  void TearDown() override {
    if (list) list->SetSource(nullptr);
  }
  // The row whose control lies under the point, as a click finds it.
  int RowAt(int y) {
    for (CControlUI* c = w.pm.FindControl(POINT{50, y}); c && c != list; c = c->GetParent()) {
      if (auto* item = static_cast<IListItemUI*>(c->GetInterface(L"ListItem"))) return item->GetIndex();
    }
    return -1;
  }
  std::wstring TextAt(int y) {
    const int i = RowAt(y);
    return i < 0 ? L"" : Rows::Edit(list->GetItemAt(i))->GetText().str();
  }

  Window w{400, 300};
  Rows rows{1000};
  CVirtualListUI* list = nullptr;
};

TEST_F(VirtualList, OnlyTheRowsInViewHaveControlsAndScrollingReusesThem) {
  EXPECT_EQ(list->GetCount(), 1000);
  EXPECT_EQ(rows.made, 300 / kRowHeight);
  EXPECT_EQ(list->GetScrollRange().cy, 1000 * kRowHeight - 300);
  EXPECT_EQ(TextAt(5), L"row 0");
  EXPECT_EQ(TextAt(295), L"row 14");
  list->SetScrollPos(SIZE{0, 500 * kRowHeight + 10});
  w.Layout();
  EXPECT_EQ(TextAt(5), L"row 500");
  EXPECT_EQ(TextAt(15), L"row 501");
  EXPECT_EQ(rows.made, 300 / kRowHeight + 1);  // a row cut at each edge
  list->EndDown();
  w.Layout();
  EXPECT_EQ(TextAt(295), L"row 999");
  EXPECT_LE(rows.made, 300 / kRowHeight + 1);
}

TEST_F(VirtualList, WhatARowsControlWasGivenIsKeptWhenItScrollsAway) {
  Rows::Edit(list->GetItemAt(3))->SetText(L"typed");
  // A row far away, asked for by index, borrows a control of its own.
  Rows::Edit(list->GetItemAt(700))->SetText(L"typed far");
  list->SetScrollPos(SIZE{0, 300 * kRowHeight});
  w.Layout();
  EXPECT_EQ(rows.texts[3], L"typed");
  EXPECT_EQ(rows.texts[700], L"typed far");
  list->HomeUp();
  w.Layout();
  EXPECT_EQ(TextAt(3 * kRowHeight + 5), L"typed");
  // Rows asked for one after another share a few spare controls.
  const int before = rows.made;
  for (int i = 100; i < 1000; ++i) ASSERT_NE(list->GetItemAt(i), nullptr);
  EXPECT_LE(rows.made - before, CVirtualListUI::kSpareRows);
  EXPECT_EQ(list->GetItemAt(1000), nullptr);
  EXPECT_EQ(list->GetItemAt(-1), nullptr);
}

TEST_F(VirtualList, AFocusedRowKeepsItsControlOutOfView) {
  CControlUI* edit = Rows::Edit(list->GetItemAt(2));
  edit->SetFocus();
  ASSERT_EQ(w.pm.GetFocus(), edit);
  list->SetScrollPos(SIZE{0, 400 * kRowHeight});
  w.Layout();
  EXPECT_EQ(list->RowOf(edit->GetParent()), 2);
  EXPECT_EQ(w.pm.GetFocus(), edit);
  EXPECT_EQ(TextAt(5), L"row 400");
}

TEST_F(VirtualList, ClicksSelectByIndexAndInsertsAndDeletesMoveTheSelection) {
  list->SetScrollPos(SIZE{0, 200 * kRowHeight});
  w.Layout();
  w.Click(50, 2 * kRowHeight + 5);
  EXPECT_EQ(list->GetCurSel(), 202);
  EXPECT_TRUE(w.log.Has(L"itemselect", L"list"));
  EXPECT_TRUE(static_cast<IListItemUI*>(list->GetItemAt(202)->GetInterface(L"ListItem"))->IsSelected());

  rows.texts.insert(rows.texts.begin() + 10, L"new");
  list->InsertRows(10);
  EXPECT_EQ(list->GetCurSel(), 203);
  w.Layout();
  EXPECT_EQ(TextAt(3 * kRowHeight + 5), L"row 202");
  EXPECT_TRUE(static_cast<IListItemUI*>(list->GetItemAt(203)->GetInterface(L"ListItem"))->IsSelected());

  rows.texts.erase(rows.texts.begin() + 203);
  list->DeleteRows(203);
  EXPECT_EQ(list->GetCurSel(), -1);
  w.Layout();
  EXPECT_EQ(TextAt(3 * kRowHeight + 5), L"row 203");

  // A row far off scrolls into view when selected.
  list->SelectItem(900, false, false);
  w.Layout();
  EXPECT_GE(RowAt(295), 900);
  list->SelectItem(-1, false, false);
  EXPECT_EQ(list->GetCurSel(), -1);
  rows.texts.clear();
  list->ResetRows(0);
  w.Layout();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(RowAt(5), -1);
}

}  // namespace
