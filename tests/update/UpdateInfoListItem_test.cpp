// The update list row built from its skin: each state's look, the progress
// text, the offered version's visibility and the hover frame.
#include "tests/dui/dui_fixture.h"
#include "tests/update/update_fixture.h"
#include "update/UpdateInfoListItemUI.h"

namespace updatetest {
namespace {

using namespace DuiLib;

// Opaque ARGB colour expected on the top edge of a framed row.
constexpr DWORD kFrame = 0xFF08D9D6;

class RowTest : public testing::Test {
 protected:
  void SetUp() override {
    LoadSkin();
    window.Build(
        L"<Window size=\"600,120\"><List name=\"list\" bkcolor=\"#FF000000\" itemhottextcolor=\"#FF08D9D6\""
        L" itemhotimage=\"file='common/update/row_hot.png' corner='2,2,2,2'\"/></Window>");
    CDialogBuilder builder;
    CControlUI* built =
        builder.Create(STRINGorID(L"XML\\CustomControlXML\\device_Update_list_item.xml"), nullptr, nullptr, &window.pm);
    ASSERT_NE(built, nullptr);
    row = static_cast<CUpdateInfoListItemUI*>(built->GetInterface(L"UpdateInfoListItem"));
    ASSERT_NE(row, nullptr);
    window.Find<CListUI>(L"list")->Add(row);
    // Gives the row its place in the list; the tests that read pixels rely on GetPos after this.
    window.Layout();
  }
  template <class T = CControlUI>
  T* Part(const wchar_t* name) {
    // Searches below the row only. The cast is unchecked, so T must be the control's real type,
    // and the callers use the result without testing for null.
    return static_cast<T*>(window.pm.FindSubControlByName(row, name));
  }
  COptionUI* Check() { return Part<COptionUI>(L"check_name_select"); }
  CDuiString Status() { return Part(L"update_status_text")->GetText(); }
  bool Shown(const wchar_t* name) { return Part(name)->IsVisible(); }

  duitest::Window window{600, 120};
  CUpdateInfoListItemUI* row = nullptr;
};

// The check box can be used only in states 1 and 8, where a download can be chosen or tried again.
// States 0 and 7 share the plain colours, the others the blue ones.
TEST_F(RowTest, StatesSetTheStatusTextMarksCheckBoxAndColours) {
  struct Case {
    int state;
    const wchar_t* status;
    bool progress, ok, check;
    DWORD text, disabled;
  } cases[] = {
      {7, L"Up to date", false, false, false, 0xFFFFFFFF, 0xFF666666},
      {0, L"Cannot be updated", false, false, false, 0xFFFFFFFF, 0xFF666666},
      {1, L"Update available", false, false, true, 0xFF0099FF, 0xFF0078C8},
      {4, L"Downloading", true, false, false, 0xFF0099FF, 0xFF0078C8},
      {5, L"Downloaded", false, true, false, 0xFF0099FF, 0xFF0078C8},
      {8, L"Update failed", false, false, true, 0xFF0099FF, 0xFF0078C8},
  };
  for (const Case& c : cases) {
    // The table starts with 7 because a new row is already in state 0, and setting the current
    // state again does nothing; 0 placed first would test the skin's look instead.
    row->SetState(c.state);
    EXPECT_EQ(row->GetState(), c.state);
    EXPECT_EQ(Status().str(), c.status) << c.state;
    EXPECT_EQ(Shown(L"update_status_ing"), c.progress) << c.state;
    EXPECT_EQ(Shown(L"update_progress_value"), c.progress) << c.state;
    EXPECT_EQ(Shown(L"update_status_ok"), c.ok) << c.state;
    EXPECT_EQ(Check()->IsEnabled(), c.check) << c.state;
    EXPECT_EQ(Check()->GetTextColor(), c.text) << c.state;
    EXPECT_EQ(Check()->GetSelectedTextColor(), c.text) << c.state;
    EXPECT_EQ(Check()->GetDisabledTextColor(), c.disabled) << c.state;
  }
}

TEST_F(RowTest, RepeatingAStateOrAnUnknownOneChangesNothing) {
  // Enabled by hand because state 0, if it were applied, would disable the box; that it stays
  // enabled shows the call was skipped.
  Check()->SetEnabled(true);
  row->SetState(0);  // a new row is in state 0: the skin's look stays
  EXPECT_TRUE(Check()->IsEnabled());
  row->SetState(4);
  row->SetProgress(30);
  row->SetState(4);
  EXPECT_EQ(row->GetProgress(), 30);
  EXPECT_EQ(Part(L"update_progress_value")->GetText().str(), L"30%");
  // An unknown state is stored, but the look remains that of state 4, so GetState and the status
  // text differ from here on.
  row->SetState(9);
  EXPECT_EQ(row->GetState(), 9);
  EXPECT_EQ(Status().str(), L"Downloading");
  EXPECT_TRUE(Shown(L"update_status_ing"));
}

// One progress value feeds both the percent text and the bar. The label of the new revision
// follows its text: an empty one hides it.
TEST_F(RowTest, ProgressAndRevisions) {
  row->SetProgress(57);
  EXPECT_EQ(Part(L"update_progress_value")->GetText().str(), L"57%");
  EXPECT_EQ(Part<CProgressUI>(L"update_status_ing")->GetValue(), 57);
  row->SetNewRevision(L"V0103");
  EXPECT_TRUE(Shown(L"updateRev"));
  EXPECT_EQ(row->GetNewRevision().str(), L"V0103");
  row->SetNewRevision(L"");
  EXPECT_FALSE(Shown(L"updateRev"));
  row->SetOldRevision(L"V0102");
  EXPECT_EQ(Part(L"OldRev")->GetText().str(), L"V0102");
}

TEST_F(RowTest, TickingTellsTheWindowAndActivatingSendsOneNotification) {
  row->SetCheckEnabled(true);
  row->SetChecked(true);
  EXPECT_TRUE(row->IsChecked());
  EXPECT_TRUE(window.log.Has(L"selectchanged", L"check_name_select"));
  row->Activate();
  EXPECT_EQ(window.log.Count(L"itemactivate"), 1);
}

TEST_F(RowTest, ATickedRowWaitingToDownloadShowsItsNameInTheDisabledColour) {
  row->SetCheckEnabled(true);
  row->SetChecked(true);
  row->SetName(L"KB71");
  row->SetState(3);
  // State 3 must draw the ticked name in the disabled colour 0xFF0078C8, not in the selected one.
  // The test counts exact matches inside the check box and asks for just one, as the number
  // depends on the letters' shapes.
  duitest::Canvas canvas(600, 120);
  window.pm.Paint(canvas.cr(), RECT{0, 0, 600, 120});
  const RECT rc = Check()->GetPos();
  int hits = 0;
  for (int y = rc.top; y < rc.bottom; ++y) {
    for (int x = rc.left; x < rc.right; ++x) hits += canvas.Pixel(x, y) == 0xFF0078C8;
  }
  EXPECT_GT(hits, 0);
}

TEST_F(RowTest, OnlyAnUntickedHotRowIsFramed) {
  TEventUI enter{};
  enter.Type = UIEVENT_MOUSEENTER;
  row->DoEvent(enter);
  const RECT rc = row->GetPos();
  // Paints onto a fresh canvas on each call, so the second look cannot see the first frame. The
  // pixel lies 100 to the right of the row's edge, clear of the 2 pixel corners of the hot image.
  auto frame = [&] {
    duitest::Canvas canvas(600, 120);
    window.pm.Paint(canvas.cr(), RECT{0, 0, 600, 120});
    return canvas.Pixel(rc.left + 100, rc.top);
  };
  EXPECT_EQ(frame(), kFrame);
  // The row stays hot, as no leave event is sent; the tick alone removes the frame.
  row->SetCheckEnabled(true);
  row->SetChecked(true);
  EXPECT_NE(frame(), kFrame);
}

}  // namespace
}  // namespace updatetest
