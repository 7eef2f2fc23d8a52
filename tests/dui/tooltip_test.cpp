// A tooltip belongs to its control: it goes when the control moves, hides or
// goes away, follows the control's text, and never covers an open drop list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dui_fixture.h"
#include "platform/text.h"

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

// Wherever a text is cut it ends with an ellipsis and shows whole as the
// tooltip, above the control's own; a text that fits leaves the tooltip alone.
TEST(CutTexts, ShowWholeAsTheTooltip) {
  Window w(300, 200);
  w.Build(
      LR"(<Window>
  <VerticalLayout>
    <HorizontalLayout height="30">
      <Label name="cut" width="50" text="Profile1 copy"/>
      <Label name="fits" width="200" text="Profile1" tooltip="Name"/>
    </HorizontalLayout>
    <HorizontalLayout height="30">
      <Edit name="edit" width="50" text="Profile1 copy" tooltip="Name"/>
      <Edit name="password" width="50" text="secret secret" password="true"/>
      <Button name="button" width="40" text="Save to device"/>
    </HorizontalLayout>
    <Control/>
  </VerticalLayout>
</Window>)");
  TipHost host;
  w.pm.SetHost(&host);
  duitest::Canvas c(300, 200);
  w.pm.Paint(c.cr(), RECT{0, 0, 300, 200});
  const struct {
    const wchar_t* control;
    const wchar_t* tip;
  } cases[] = {
      {L"cut", L"Profile1 copy"},     {L"fits", L"Name"}, {L"edit", L"Profile1 copy\nName"}, {L"password", L""},
      {L"button", L"Save to device"},
  };
  for (const auto& c : cases) {
    const RECT& rc = w.Find(c.control)->GetPos();
    w.Send(WM_MOUSEMOVE, 0, MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    EXPECT_EQ(host.shown, c.tip) << platform::ToUtf8(c.control);
  }
  // Given room, the text shows whole and the tooltip is the control's own again.
  w.Find(L"edit")->SetFixedWidth(250);
  w.Layout();
  w.pm.Paint(c.cr(), RECT{0, 0, 300, 200});
  const RECT& rc = w.Find(L"edit")->GetPos();
  w.Send(WM_MOUSEMOVE, 0, MAKELPARAM(rc.left + 5, (rc.top + rc.bottom) / 2));
  EXPECT_EQ(host.shown, L"Name");
  w.pm.SetHost(nullptr);
}

}  // namespace
