// A tooltip belongs to its control: it goes when the control moves, hides or
// goes away, follows the control's text, and never covers an open drop list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dui_fixture.h"

using namespace DuiLib;
using duitest::Window;

namespace {

// Keeps what the window was asked to show; empty is hidden.
class TipHost : public IPaintHostUI {
 public:
  void ShowToolTip(const CDuiString& text, const CDuiString&, const RECT&) override {
    shown = text.GetData();
    calls.push_back(shown);
  }
  std::wstring shown;
  std::vector<std::wstring> calls;
};

const wchar_t* kBar =
    LR"(<Window>
  <VerticalLayout>
    <HorizontalLayout name="bar" height="40">
      <Button name="mouse" width="60" tooltip="Mouse"/>
      <Button name="keyboard" width="60" tooltip="Keyboard"/>
    </HorizontalLayout>
    <HorizontalLayout height="40">
      <Button name="record" width="100" tooltip="Record"/>
      <Combo name="combo" width="100" tooltip="Effect" dropboxsize="0,60"/>
    </HorizontalLayout>
    <Control/>
  </VerticalLayout>
</Window>)";

class Tooltips : public testing::Test {
 protected:
  void SetUp() override {
    w.Build(kBar);
    w.pm.SetHost(&host);
  }
  void TearDown() override { w.pm.SetHost(nullptr); }
  POINT Centre(const wchar_t* name) {
    const RECT& rc = w.Find(name)->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }
  void Hover(const wchar_t* name) {
    POINT p = Centre(name);
    w.Send(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  }
  // What a repaint after a change does.
  void Repaint() {
    duitest::Canvas c(300, 200);
    w.pm.Paint(c.cr(), RECT{0, 0, 300, 200});
  }
  Window w{300, 200};
  TipHost host;
};

TEST_F(Tooltips, ATooltipGoesWhenItsControlMovesHidesOrGoesAway) {
  // The control in front goes: the one behind moves into its place.
  Hover(L"mouse");
  ASSERT_EQ(host.shown, L"Mouse");
  w.Find(L"mouse")->SetVisible(false);
  Repaint();
  EXPECT_EQ(host.shown, L"");
  // The pointer, unmoved, is now over the keyboard: its own tooltip once it moves.
  Hover(L"keyboard");
  EXPECT_EQ(host.shown, L"Keyboard");

  // Moved by a layout change without the pointer moving.
  w.Find(L"mouse")->SetVisible(true);
  Repaint();
  EXPECT_EQ(host.shown, L"");

  // Removed from the window.
  Hover(L"keyboard");
  ASSERT_EQ(host.shown, L"Keyboard");
  auto* bar = w.Find<CContainerUI>(L"bar");
  bar->Remove(w.Find(L"keyboard"));
  EXPECT_EQ(host.shown, L"");
  Repaint();

  // Hidden in place.
  Hover(L"record");
  ASSERT_EQ(host.shown, L"Record");
  w.Find(L"record")->SetVisible(false);
  Repaint();
  EXPECT_EQ(host.shown, L"");
}

TEST_F(Tooltips, ATooltipShowsItsControlsCurrentText) {
  Hover(L"record");
  ASSERT_EQ(host.shown, L"Record");
  w.Find(L"record")->SetToolTip(L"Stop");
  EXPECT_EQ(host.shown, L"Stop");
  // A text given by the program takes the skin's place and follows as well.
  w.Find(L"record")->SetUserToolText(L"Stop and save");
  EXPECT_EQ(host.shown, L"Stop and save");
  // Another control's change leaves the shown one alone.
  host.calls.clear();
  w.Find(L"mouse")->SetToolTip(L"Mouse 2");
  Repaint();
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(Tooltips, AnOpenDropListIsNeverCovered) {
  auto* combo = w.Find<CComboUI>(L"combo");
  for (int i = 0; i < 5; ++i) {
    auto* item = new CListLabelElementUI;
    item->SetFixedHeight(20);
    item->SetText(std::to_wstring(i).c_str());
    combo->Add(item);
  }
  Hover(L"combo");
  ASSERT_EQ(host.shown, L"Effect");
  POINT p = Centre(L"combo");
  w.Click(p.x, p.y);
  ASSERT_TRUE(combo->IsDropped());
  EXPECT_EQ(host.shown, L"");
  // Nothing shows over the list while it is open, not even what lies under it.
  Hover(L"record");
  Hover(L"combo");
  EXPECT_EQ(host.shown, L"");
  combo->CloseDropList();
  Hover(L"record");
  EXPECT_EQ(host.shown, L"Record");
}

}  // namespace
