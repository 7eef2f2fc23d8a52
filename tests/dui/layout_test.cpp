/*
 * Builds small pages from skin text and compares where the controls end up with positions worked
 * out by hand. A table covers the rules for placing children, and single tests cover scrolling,
 * DPI and the closing of a window. Building lays a page out once; where a test then removes
 * children or changes the DPI, it lays out again before it reads positions.
 */
#include <gtest/gtest.h>

#include <memory>

#include "dui_fixture.h"

using namespace DuiLib;
using duitest::Window;

namespace {

// rc holds the expected edges in client pixels, not a position and a size.
struct Expect {
  const wchar_t* name;
  RECT rc;
};

struct LayoutCase {
  const char* what;
  const wchar_t* xml;
  std::vector<Expect> expect;
};

// GoogleTest finds this by the argument's type and prints the description for a failing case
// instead of its raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class LayoutTable : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, PlacesChildren) {
  // The positions in the table are worked out for this size.
  Window w(400, 300);
  w.Build(GetParam().xml);
  for (const Expect& e : GetParam().expect) {
    CControlUI* c = w.Find(e.name);
    // Ends the case here, because the next line would dereference a null control.
    ASSERT_TRUE(c) << "missing " << e.name;
    const RECT& rc = c->GetPos();
    EXPECT_EQ(rc.left, e.rc.left) << GetParam().what;
    EXPECT_EQ(rc.top, e.rc.top) << GetParam().what;
    EXPECT_EQ(rc.right, e.rc.right) << GetParam().what;
    EXPECT_EQ(rc.bottom, e.rc.bottom) << GetParam().what;
  }
}

// In the first case 300 less 20 of inset, 10 of gaps and the fixed 50 and 30 leaves 190 for b,
// from 65 to 255. In the second, 299 pixels are shared: b gets 149 and c the remaining 150. A
// minimum height wins over the room there is, so b in the fourth case ends at 350 in a window of
// 300. Floating children ignore the inset, and a negative offset counts back from the far edge:
// 400 - 30 = 370.
INSTANTIATE_TEST_SUITE_P(
    Containers, LayoutTable,
    testing::Values(LayoutCase{"vertical: fixed, stretching and fixed with inset and child padding",
                               LR"(<Window><VerticalLayout inset="10,10,10,10" childpadding="5">
                         <Control name="a" height="50"/><Control name="b"/><Control name="c" height="30"/>
                       </VerticalLayout></Window>)",
                               {{L"a", {10, 10, 390, 60}}, {L"b", {10, 65, 390, 255}}, {L"c", {10, 260, 390, 290}}}},
                    LayoutCase{"horizontal: two stretching children share, the last takes the rest",
                               LR"(<Window><HorizontalLayout>
                         <Control name="a" width="101"/><Control name="b"/><Control name="c"/>
                       </HorizontalLayout></Window>)",
                               {{L"a", {0, 0, 101, 300}}, {L"b", {101, 0, 250, 300}}, {L"c", {250, 0, 400, 300}}}},
                    LayoutCase{"padding moves a child and takes room from the others",
                               LR"(<Window><HorizontalLayout>
                         <Control name="a" width="100" height="40" padding="5,10,5,0"/><Control name="b"/>
                       </HorizontalLayout></Window>)",
                               {{L"a", {5, 10, 105, 50}}, {L"b", {110, 0, 400, 300}}}},
                    LayoutCase{"minimum and maximum sizes bound a stretching child",
                               LR"(<Window><VerticalLayout>
                         <Control name="a" maxheight="100"/><Control name="b" minheight="250"/>
                       </VerticalLayout></Window>)",
                               {{L"a", {0, 0, 400, 100}}, {L"b", {0, 100, 400, 350}}}},
                    LayoutCase{"floating children take their pos, negative offsets from the far edges",
                               LR"(<Window><VerticalLayout inset="7,7,7,7">
                         <Control name="a" float="true" pos="10,20,60,40"/>
                         <Control name="b" float="true" pos="-30,-20,-10,-5"/>
                         <Control name="c"/>
                       </VerticalLayout></Window>)",
                               {{L"a", {10, 20, 60, 40}}, {L"b", {370, 280, 390, 295}}, {L"c", {7, 7, 393, 293}}}},
                    LayoutCase{
                        "a row centres fixed-height children when asked",
                        LR"(<Window><VerticalLayout><HorizontalLayout name="row" height="30" childvalign="vcenter">
                         <Control name="a" width="50" height="20"/><Control name="b"/>
                       </HorizontalLayout></VerticalLayout></Window>)",
                        {{L"row", {0, 0, 400, 30}}, {L"a", {0, 5, 50, 25}}, {L"b", {50, 0, 400, 30}}}},
                    LayoutCase{"a tab layout shows its selected page over the whole area",
                               LR"(<Window><TabLayout name="tabs" selectedid="1" inset="2,2,2,2">
                         <Control name="p0"/><Control name="p1"/>
                       </TabLayout></Window>)",
                               {{L"p1", {2, 2, 398, 298}}}},
                    LayoutCase{"a hidden child takes no room",
                               LR"(<Window><VerticalLayout>
                         <Control name="a" height="50" visible="false"/><Control name="b" height="20"/>
                       </VerticalLayout></Window>)",
                               {{L"b", {0, 0, 400, 20}}}}));

TEST(Scrolling, AVerticalLayoutTallerThanItsRoomScrolls) {
  Window w(200, 100);
  w.Build(
      LR"(<Window><VerticalLayout name="list" vscrollbar="true">
      <Control name="a" height="60"/><Control name="b" height="60"/><Control name="c" height="60"/>
    </VerticalLayout></Window>)");
  auto* list = w.Find<CContainerUI>(L"list");
  ASSERT_TRUE(list->GetVerticalScrollBar());
  EXPECT_TRUE(list->GetVerticalScrollBar()->IsVisible());
  // Three children of 60 make 180 in a room of 100, which leaves 80 to scroll.
  EXPECT_EQ(list->GetScrollRange().cy, 80);
  // The bar takes its width from the children.
  EXPECT_EQ(w.Find(L"a")->GetPos().right, 200 - list->GetVerticalScrollBar()->GetFixedWidth());
  // Scrolling moves the children at once, without another layout.
  list->SetScrollPos(SIZE{0, 50});
  EXPECT_EQ(w.Find(L"a")->GetPos().top, -50);
  // A position past the end is held to the range of 80, which puts the bottom of c at 180 - 80 =
  // 100.
  list->SetScrollPos(SIZE{0, 500});
  EXPECT_EQ(list->GetScrollPos().cy, 80);
  EXPECT_EQ(w.Find(L"c")->GetPos().bottom, 100);
  // Removing content hides the bar again.
  list->RemoveAt(2);
  list->RemoveAt(1);
  w.Layout();
  EXPECT_FALSE(list->GetVerticalScrollBar()->IsVisible());
  EXPECT_EQ(w.Find(L"a")->GetPos().top, 0);
}

TEST(Dpi, SizesScaleWithTheWindowDpi) {
  Window w(400, 300);
  w.Build(LR"(<Window><VerticalLayout><Control name="a" height="40" padding="10,0,0,0"/></VerticalLayout></Window>)");
  // 144 is one and a half times 96, so the client width grows from 400 to 600, the height of 40 to
  // 60 and the padding of 10 to 15.
  w.pm.SetDPI(144);
  EXPECT_EQ(w.pm.GetDPIObj()->Scale(100), 150);
  EXPECT_EQ(w.pm.GetClientSize().cx, 600);
  w.Layout();
  EXPECT_EQ(w.Find(L"a")->GetPos().bottom, 60);
  EXPECT_EQ(w.Find(L"a")->GetPos().left, 15);
  // A static call that reaches this window's manager too: after the next layout the height is 40
  // again.
  CPaintManagerUI::SetAllDPI(96);
  w.Layout();
  EXPECT_EQ(w.Find(L"a")->GetPos().bottom, 40);
}

}  // namespace

namespace {

// A window's host goes before its paint manager: the controls the closing
// manager deletes must not ask the host to repaint.
TEST(PaintManagerClose, TheControlsItDeletesAskNothingOfTheHost) {
  struct CountingHost : IPaintHostUI {
    int calls = 0;
    void InvalidateRect(const RECT&) override { ++calls; }
  } host;
  // Held by pointer so that the test can destroy it while host is still alive, and read the count
  // afterwards.
  auto w = std::make_unique<Window>();
  w->pm.SetHost(&host);
  w->Build(
      LR"(<Window><VerticalLayout><HorizontalLayout height="40">
      <Button name="a" width="30"/><Button name="b" width="30"/></HorizontalLayout></VerticalLayout></Window>)");
  // Building and laying out may already have asked for repaints; only those made while closing
  // count.
  host.calls = 0;
  // The window object goes first, in the destructor's body; pm and the controls it owns follow as
  // members.
  w.reset();
  EXPECT_EQ(host.calls, 0);
}

}  // namespace
