/*
 * Sends window messages to laid-out controls and checks the state they end in and the
 * notifications they leave in the log. A test typically builds a page, clears the log so that
 * earlier entries don't count, sends input at points taken from the controls' positions, and then
 * reads control and log. Rows added to a list after the build have no position until the next
 * layout, so that has to run before they are scrolled or clicked. The timer tests put a fake clock
 * in place of the platform's and step it by hand.
 */
#include <gtest/gtest.h>

#include "dui_fixture.h"
#include "platform/sync/clock.h"

using namespace DuiLib;
using duitest::Window;

namespace {

const wchar_t* kPage =
    LR"(<Window>
  <VerticalLayout>
    <HorizontalLayout height="40">
      <Button name="btn" width="100"/>
      <Option name="opt_a" width="50" group="g" bindtablayoutname="pages" bindtabindex="0" selected="true"/>
      <Option name="opt_b" width="50" group="g" bindtablayoutname="pages" bindtabindex="1"/>
      <CheckBox name="check" width="50"/>
      <Slider name="slider" width="150" min="0" max="10" value="5"/>
    </HorizontalLayout>
    <HorizontalLayout height="30">
      <Edit name="edit" width="100" maxchar="4" numberonly="true" minvalue="0" maxvalue="500"/>
      <Edit name="edit2" width="100"/>
      <Combo name="combo" width="100"/>
    </HorizontalLayout>
    <TabLayout name="pages" height="30"><Control name="p0"/><Control name="p1"/></TabLayout>
    <List name="list" height="60" vscrollbar="true"/>
  </VerticalLayout>
</Window>)";

class Events : public testing::Test {
 protected:
  void SetUp() override { w.Build(kPage); }
  POINT Centre(const wchar_t* name) {
    const RECT& rc = w.Find(name)->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }
  void ClickOn(const wchar_t* name) {
    POINT p = Centre(name);
    w.Click(p.x, p.y);
  }
  Window w;
};

TEST_F(Events, ClickingAButtonNotifiesClickAndFocusesIt) {
  w.log.entries.clear();
  ClickOn(L"btn");
  EXPECT_TRUE(w.log.Has(L"click", L"btn"));
  EXPECT_TRUE(w.log.Has(L"setfocus", L"btn"));
  EXPECT_EQ(w.pm.GetFocus(), w.Find(L"btn"));
  // Pressing inside and releasing outside is no click.
  w.log.entries.clear();
  POINT p = Centre(L"btn");
  w.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  // The page's rows are 40, 30, 30 and 60 high, 160 in all, so y = 200 is below them and well
  // clear of the button.
  w.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, 200));
  w.Send(WM_LBUTTONUP, 0, MAKELPARAM(p.x, 200));
  EXPECT_EQ(w.log.Count(L"click"), 0);
}

TEST_F(Events, OptionsOfAGroupExcludeEachOtherAndSelectTheirPage) {
  auto* a = w.Find<COptionUI>(L"opt_a");
  auto* b = w.Find<COptionUI>(L"opt_b");
  auto* pages = w.Find<CTabLayoutUI>(L"pages");
  EXPECT_TRUE(a->IsSelected());
  w.log.entries.clear();
  ClickOn(L"opt_b");
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(pages->GetCurSel(), 1);
  // Kept in a local so that both iterators point into one vector. Comparing them then compares the
  // order of sending: the click has to come before the change of selection.
  auto types = w.log.Types();
  auto click = std::find(types.begin(), types.end(), L"click:opt_b");
  auto changed = std::find(types.begin(), types.end(), L"selectchanged:opt_b");
  ASSERT_NE(click, types.end());
  ASSERT_NE(changed, types.end());
  EXPECT_LT(click, changed);
  // The option that loses the selection changes state without a notification of its own.
  EXPECT_FALSE(w.log.Has(L"selectchanged", L"opt_a"));
  // Selecting without notification changes the state only.
  w.log.entries.clear();
  a->Selected(true, false);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
  EXPECT_EQ(w.log.Count(L"selectchanged"), 0);
  // A check box toggles.
  ClickOn(L"check");
  EXPECT_TRUE(w.Find<CCheckBoxUI>(L"check")->GetCheck());
  ClickOn(L"check");
  EXPECT_FALSE(w.Find<CCheckBoxUI>(L"check")->GetCheck());
}

TEST_F(Events, KeysEditTheFocusedEditWithinItsRules) {
  ClickOn(L"edit");
  w.log.entries.clear();
  // 7 is taken, a is refused, 1, 2 and 3 fill the four places, and 4 and 5 no longer fit. Refused
  // characters send no textchanged, hence four of them for seven keys.
  for (wchar_t c : std::wstring(L"7a12345")) w.Send(WM_CHAR, c, 0);
  auto* edit = w.Find<CEditUI>(L"edit");
  EXPECT_EQ(edit->GetText(), L"7123");  // digits only, four at most
  EXPECT_EQ(w.log.Count(L"textchanged"), 4);
  w.Key(VK_BACK);
  EXPECT_EQ(edit->GetText(), L"712");
  // The caret goes to the front, so the 9 lands before 712. The range is not applied while typing:
  // 9712 stands, although the maximum is 500, until the field loses the focus.
  w.Key(VK_HOME);
  w.Send(WM_CHAR, L'9', 0);
  EXPECT_EQ(edit->GetText(), L"9712");
  // Tab moves the focus on; leaving holds the value to its range.
  w.Key(VK_TAB);
  EXPECT_EQ(w.pm.GetFocus(), w.Find(L"edit2"));
  EXPECT_TRUE(w.log.Has(L"killfocus", L"edit"));
  EXPECT_EQ(edit->GetText(), L"500");
  // Shift makes Tab go backwards. The key state is set through a free function and not on this
  // window, so it is released again right after the key.
  platform::msg::SetKeyState(VK_SHIFT, true);
  w.Key(VK_TAB);
  platform::msg::SetKeyState(VK_SHIFT, false);
  EXPECT_EQ(w.pm.GetFocus(), w.Find(L"edit"));
}

TEST_F(Events, WheelMovesASliderAndScrollsAList) {
  POINT p = Centre(L"slider");
  w.log.entries.clear();
  // One notch towards the user takes one step off the starting value of 5. The delta travels in
  // the high word, and the cast to WORD keeps the bits of the negative number.
  w.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(p.x, p.y));
  EXPECT_EQ(w.Find<CSliderUI>(L"slider")->GetValue(), 4);
  EXPECT_TRUE(w.log.Has(L"valuechanged", L"slider"));

  auto* list = w.Find<CListUI>(L"list");
  for (int i = 0; i < 10; ++i) {
    auto* row = new CListLabelElementUI;
    row->SetFixedHeight(30);
    row->SetText((L"row " + std::to_wstring(i)).c_str());
    list->Add(row);
  }
  // Ten rows of 30 make 300 pixels in a list 60 high. The layout has to see them before there is
  // anything to scroll.
  w.Layout();
  POINT lp = Centre(L"list");
  w.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(lp.x, lp.y));
  EXPECT_GT(list->GetScrollPos().cy, 0);
  // A click selects a row: item click, then item select with the new and old index.
  w.log.entries.clear();
  list->SelectItem(-1);
  // Back at the top, row 1 spans 30 to 60, so the click 45 pixels down hits its middle. With the
  // list still scrolled it would hit a later row.
  list->SetScrollPos(SIZE{0, 0});
  w.Click(lp.x, list->GetPos().top + 45);
  EXPECT_EQ(list->GetCurSel(), 1);
  ASSERT_GE(w.log.Count(L"itemselect"), 1);
  // These rows were given no name, so their notifications are logged with an empty sender.
  EXPECT_TRUE(w.log.Has(L"itemclick", L""));
  // Selecting a row below the view scrolls it into view.
  list->SelectItem(9);
  w.Layout();
  EXPECT_LE(list->GetItemAt(9)->GetPos().bottom, list->GetPos().bottom);
  EXPECT_GE(list->GetItemAt(9)->GetPos().top, list->GetPos().top);
}

TEST_F(Events, ComboSelectsWithOrWithoutNotification) {
  auto* combo = w.Find<CComboUI>(L"combo");
  EXPECT_EQ(combo->GetCurSel(), -1);
  for (const wchar_t* t : {L"one", L"two", L"three"}) {
    auto* item = new CListLabelElementUI;
    item->SetText(t);
    combo->Add(item);
  }
  w.log.entries.clear();
  // Called this way it changes the selection and the shown text but sends no itemselect.
  // SelectItem(2) below does send one, with the new index in wParam.
  combo->SelectItem1(1, false, false);
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_EQ(combo->GetText(), L"two");
  EXPECT_EQ(w.log.Count(L"itemselect"), 0);
  combo->SelectItem(2);
  EXPECT_EQ(w.log.Count(L"itemselect"), 1);
  EXPECT_EQ(w.log.entries.back().wParam, 2u);
  // Opening the drop list and clicking an item selects it.
  ClickOn(L"combo");
  EXPECT_TRUE(combo->IsDropped());
  // Read only after the list has opened, when the rows have their places in the drop list.
  const RECT& first = combo->GetItemAt(0)->GetPos();
  w.Click((first.left + first.right) / 2, (first.top + first.bottom) / 2);
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 0);
  combo->SelectItem(-1);
  EXPECT_EQ(combo->GetCurSel(), -1);
  combo->RemoveAll();
  EXPECT_EQ(combo->GetCurSel(), -1);
}

// A drop list scrolled to its end lays its first rows out above its box and
// its last below: once it is closed, neither the combo nor what lies under
// those rows may be taken for a row.
TEST(ComboDropList, AScrolledListLeavesNoRowsUnderTheWindow) {
  Window w;
  w.Build(
      LR"(<Window><VerticalLayout>
    <Button name="above" height="100"/>
    <Combo name="combo" height="30" width="100" dropboxsize="0,60"/>
    <Button name="below" height="100"/>
  </VerticalLayout></Window>)");
  auto* combo = w.Find<CComboUI>(L"combo");
  for (int i = 0; i < 10; ++i) {
    auto* item = new CListLabelElementUI;
    item->SetFixedHeight(20);
    item->SetText(std::to_wstring(i).c_str());
    combo->Add(item);
  }
  combo->SelectItem1(0, false, false);
  const RECT box = combo->GetPos();
  const POINT onCombo{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  w.Click(onCombo.x, onCombo.y);
  ASSERT_TRUE(combo->IsDropped());
  // Ten rows of 20 are 200 pixels in a box of 60, which leaves 140 to scroll. At the end row 6
  // starts about 20 above the box and row 4 about 60 above it, so they lie over the combo and over
  // the button above.
  for (int i = 0; i < 12; ++i)
    w.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(onCombo.x, box.bottom + 30));
  // The list ends at row 9; rows 0 to 6 now lie above its box, some over the combo.
  EXPECT_LT(combo->GetItemAt(6)->GetPos().top, box.bottom);
  // This is y = 280: the drop list ends near 190 and the lower button at 230, so the press hits
  // neither.
  w.Click(onCombo.x, box.bottom + 150);  // a press outside closes it
  ASSERT_FALSE(combo->IsDropped());

  // The middle of the combo is 15 pixels above the drop list, just where row 6 was left by the
  // scrolling.
  EXPECT_EQ(w.pm.FindControl(onCombo), combo);
  w.Click(onCombo.x, onCombo.y);
  EXPECT_TRUE(combo->IsDropped()) << "the click on the combo did not open its list";
  // Had the click been taken for one on row 6, the selection would have changed.
  EXPECT_EQ(combo->GetCurSel(), 0);
  w.Click(onCombo.x, box.bottom + 150);
  w.log.entries.clear();
  // This point is 50 pixels above the drop list, where row 4 was left. The click has to reach the
  // button instead.
  w.Click(onCombo.x, box.top - 20);
  EXPECT_TRUE(w.log.Has(L"click", L"above"));
  EXPECT_EQ(combo->GetCurSel(), 0);
}

// The list opens with the chosen row in view.
TEST(ComboDropList, OpensWithTheChosenRowInView) {
  Window w;
  w.Build(
      LR"(<Window><VerticalLayout>
    <Combo name="combo" height="30" width="100" dropboxsize="0,60"/>
    <Control/>
  </VerticalLayout></Window>)");
  auto* combo = w.Find<CComboUI>(L"combo");
  for (int i = 0; i < 10; ++i) {
    auto* item = new CListLabelElementUI;
    item->SetFixedHeight(20);
    combo->Add(item);
  }
  const RECT box = combo->GetPos();
  // Three rows of 20 fit in the box of 60: rows 0 and 2 show without scrolling, row 3 is the first
  // that needs it and row 9 is the last.
  for (int chosen : {0, 2, 3, 9}) {
    combo->SelectItem1(chosen, false, false);
    ASSERT_TRUE(combo->Activate());
    const RECT row = combo->GetItemAt(chosen)->GetPos();
    EXPECT_GE(row.top, box.bottom) << "row " << chosen;
    EXPECT_LE(row.bottom, box.bottom + 61) << "row " << chosen;
    // Closed in each round so that the next Activate opens the list anew for another row.
    combo->CloseDropList();
  }
}

class ControlTimers : public testing::Test {
 protected:
  // Runs before the test body, so a Window made there starts its timers on the fake clock.
  // TearDown takes the clock out again before clock_ is destroyed.
  void SetUp() override { platform::SetClock(&clock_); }
  void TearDown() override { platform::SetClock(nullptr); }
  void Advance(int ms) {
    clock_.Advance(ms);
    // Moving the clock only makes timers due; their messages are delivered here.
    platform::msg::DispatchPending();
  }
  platform::FakeClock clock_;
};

TEST_F(ControlTimers, OneShotByKillAndReArmRestarts) {
  Window w;
  w.Build(LR"(<Window><VerticalLayout><Button name="b"/></VerticalLayout></Window>)");
  CControlUI* b = w.Find(L"b");
  struct KillOnTimer : INotifyUI {
    CPaintManagerUI* pm;
    int fired = 0;
    void Notify(TNotifyUI& msg) override {
      if (msg.sType == DUI_MSGTYPE_TIMER && msg.wParam == 1002) {
        ++fired;
        // The timer is killed from inside its own notification, which turns a repeating timer into
        // a one-shot.
        pm->KillTimer(msg.pSender, 1002);
      }
    }
  } one_shot;
  one_shot.pm = &w.pm;
  w.pm.AddNotifier(&one_shot);
  ASSERT_TRUE(w.pm.SetTimer(b, 1002, 50));
  Advance(30);
  // Set again at 30 ms, the timer is due at 80 and no longer at 50. So nothing has fired at 60,
  // and one notification has arrived by 100.
  ASSERT_TRUE(w.pm.SetTimer(b, 1002, 50));  // restarts
  Advance(30);
  EXPECT_EQ(one_shot.fired, 0);
  Advance(40);
  EXPECT_EQ(one_shot.fired, 1);
  Advance(500);
  EXPECT_EQ(one_shot.fired, 1);
  // A periodic 10 ms timer fires once per step of the system timer until killed.
  w.log.entries.clear();
  // Moves the clock to the next tick boundary, or by a whole tick if it is on one already. If a
  // tick were 100 and the time 230, it would add 70. Each step in the loop then ends exactly on a
  // boundary.
  clock_.AdvanceMicros(platform::kTickMicros - clock_.NowMicros() % platform::kTickMicros);
  w.pm.SetTimer(b, 1000, 10);
  for (int i = 0; i < 3; ++i) {
    clock_.AdvanceMicros(platform::kTickMicros);
    platform::msg::DispatchPending();
  }
  EXPECT_EQ(w.log.Count(L"timer"), 3);
  // Without an id, this stops the timer that was set on the control under 1000.
  w.pm.KillTimer(b);
  Advance(100);
  EXPECT_EQ(w.log.Count(L"timer"), 3);
  // one_shot is declared after w and so is destroyed first; the manager must let go of it before
  // that.
  w.pm.RemoveNotifier(&one_shot);
}

}  // namespace

namespace {

TEST(ColorPalette, PickingReportsColorChangedAndSelectedColoursRoundTrip) {
  Window w(300, 260);
  w.Build(
      LR"(<Window><VerticalLayout><ColorPalette name="pal" palletheight="200" barheight="20"/></VerticalLayout></Window>)");
  auto* pal = w.Find<CColorPaletteUI>(L"pal");
  for (DWORD c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0099FFu, 0xFF404040u, 0xFF000000u, 0xFF123456u}) {
    pal->SetSelectColor(c);
    DWORD back = pal->GetSelectColor();
    // A colour may come back slightly changed, so each of the three channels may be off by 2: 0x34
    // may return as 0x32 to 0x36. Alpha is not compared.
    for (int shift : {0, 8, 16}) {
      EXPECT_NEAR(static_cast<int>((back >> shift) & 0xFF), static_cast<int>((c >> shift) & 0xFF), 2) << std::hex << c;
    }
  }
  w.log.entries.clear();
  w.Click(150, 100);
  ASSERT_TRUE(w.log.Has(L"colorchanged", L"pal"));
  EXPECT_EQ(w.log.entries.back().wParam, pal->GetSelectColor());
  // The brightness bar below: far left is black.
  w.Click(0, 212);
  EXPECT_EQ(pal->GetSelectColor(), 0xFF000000u);
}

TEST(ListRows, ContainerRowsSelectReportAndDrawFromTheListInfo) {
  Window w(200, 100);
  w.Build(
      LR"(<Window><VerticalLayout>
      <List name="list" itemselectedbkcolor="#FF00FF00">
        <ListContainerElement name="r0" height="30"><Label name="t0" text="a"/></ListContainerElement>
        <ListContainerElement name="r1" height="30" childvalign="vcenter"><Edit name="e1" height="20"/></ListContainerElement>
      </List></VerticalLayout></Window>)");
  auto* list = w.Find<CListUI>(L"list");
  EXPECT_EQ(list->GetCount(), 2);
  // The second row starts at 30 and centres a field of 20 in its height of 30: 30 + (30 - 20) / 2
  // = 35.
  EXPECT_EQ(w.Find(L"e1")->GetPos().top, 35);
  w.log.entries.clear();
  w.Click(100, 10);
  EXPECT_EQ(list->GetCurSel(), 0);
  // The click is reported by the row itself, the selection by the list that holds it.
  EXPECT_TRUE(w.log.Has(L"itemclick", L"r0"));
  EXPECT_TRUE(w.log.Has(L"itemselect", L"list"));
  duitest::Canvas canvas(200, 100);
  w.pm.Paint(canvas.cr(), RECT{0, 0, 200, 100});
  // A point near the lower right corner of the first row, away from the label's text, shows the
  // plain background of a selected row.
  EXPECT_EQ(canvas.Pixel(190, 28), 0xFF00FF00u);
  // Double click activates.
  w.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(100, 10));
  w.Send(WM_LBUTTONUP, 0, MAKELPARAM(100, 10));
  EXPECT_TRUE(w.log.Has(L"itemactivate", L"r0"));
  // Removing the selected row leaves nothing selected instead of passing the selection on, and the
  // row behind it moves from index 1 to 0.
  list->RemoveAt(0);
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_EQ(static_cast<IListItemUI*>(list->GetItemAt(0)->GetInterface(L"ListItem"))->GetIndex(), 0);
}

}  // namespace

namespace {

TEST(Slider, DraggingReportsMovesWhenAskedAndTheValueOnRelease) {
  Window w(220, 40);
  w.Build(
      LR"(<Window><HorizontalLayout>
      <Slider name="s" width="210" min="0" max="100" value="0" thumbsize="10,10" sendmove="true"/>
    </HorizontalLayout></Window>)");
  auto* s = w.Find<CSliderUI>(L"s");
  // The thumb is 10 wide on a slider of 210, so its centre travels from 5 to 205: 200 pixels for
  // 100 values. At x = 105 that gives (105 - 5) / 2 = 50.
  w.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 20));
  EXPECT_EQ(s->GetValue(), 0);
  w.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(105, 20));
  EXPECT_EQ(s->GetValue(), 50);
  EXPECT_TRUE(w.log.Has(L"movevaluechanged", L"s"));
  EXPECT_EQ(w.log.Count(L"valuechanged"), 0);
  // Past the right end the value stops at the maximum. valuechanged is sent once, for the whole
  // drag.
  w.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(400, 20));
  w.Send(WM_LBUTTONUP, 0, MAKELPARAM(400, 20));
  EXPECT_EQ(s->GetValue(), 100);
  EXPECT_EQ(w.log.Count(L"valuechanged"), 1);
  s->SetValue(500);
  EXPECT_EQ(s->GetValue(), 100);
}

}  // namespace
