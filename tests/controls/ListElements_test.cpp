/*
 * Drives two list-row controls inside a headless window and checks how they select, notify and
 * draw. The row creators are registered before a window is built from XML, because the layout asks
 * for the rows by tag name. Input goes in through the window's mouse helpers or straight into a
 * row's own handlers. Results are read back from the row, from painted pixels and from the running
 * totals the window keeps in its notes.
 */
#include <gtest/gtest.h>

#include "Headless.h"
#include "controls/ListElements.h"
#include "dui/UIList.h"
#include "platform/shell/folders.h"

using namespace DuiLib;
using ctltest::Headless;

namespace {

// The factory names carry a leading C and a trailing UI that the XML tags leave out, so the tag
// ComboEditContainerElement leads to CComboEditContainerElementUI.
void RegisterRows() {
  auto* f = CControlFactory::GetInstance();
  f->RegistControl(L"CComboEditContainerElementUI", CreateComboEditContainerElementUI);
  f->RegistControl(L"CCloudShareListItemUI", CreateCloudShareListItemUI);
}

// Three 30-pixel rows fill y 0 to 90 of the 120-pixel window, so y 15 hits r0 and y 75 hits r2.
// Control-click can add rows only because multiselect is on.
const wchar_t* kListXml =
    L"<Window size=\"200,120\"><List name=\"list\" multiselect=\"true\">"
    L"<ComboEditContainerElement name=\"r0\" height=\"30\"/>"
    L"<ComboEditContainerElement name=\"r1\" height=\"30\"/>"
    L"<ComboEditContainerElement name=\"r2\" height=\"30\"/>"
    L"</List></Window>";

class ComboEditRow : public testing::Test {
 protected:
  void SetUp() override { RegisterRows(); }
  bool Selected(Headless& w, const wchar_t* name) { return w.Get<CComboEditContainerElementUI>(name)->IsSelected(); }
};

TEST_F(ComboEditRow, CtrlClickTogglesAndPlainClickSelects) {
  Headless w(kListXml, 200, 120);
  ASSERT_NE(w.Find(L"r2"), nullptr);
  w.Down(50, 15);  // r0
  w.Up(50, 15);
  EXPECT_TRUE(Selected(w, L"r0"));
  EXPECT_EQ(w.notes.Count(L"itemclick", w.Find(L"r0")), 1);

  w.Down(50, 75, MK_CONTROL);  // r2 joins
  w.Up(50, 75, MK_CONTROL);
  EXPECT_TRUE(Selected(w, L"r0"));
  EXPECT_TRUE(Selected(w, L"r2"));

  w.Down(50, 75, MK_CONTROL);  // and leaves again
  w.Up(50, 75, MK_CONTROL);
  EXPECT_FALSE(Selected(w, L"r2"));
  EXPECT_TRUE(Selected(w, L"r0"));

  w.Down(50, 15);  // a plain click on a selected row keeps it selected
  w.Up(50, 15);
  EXPECT_TRUE(Selected(w, L"r0"));
}

TEST_F(ComboEditRow, EachRowBuildsItsOwnContent) {
  // The skin folder is set before the window exists, so it is already in place while the rows
  // build their content.
  CPaintManagerUI::SetResourcePath((platform::ProgramFolder() + L"/skin/").c_str());
  Headless w(kListXml, 200, 120);
  auto* r0 = w.Get<CComboEditContainerElementUI>(L"r0");
  auto* r1 = w.Get<CComboEditContainerElementUI>(L"r1");
  ASSERT_TRUE(r0 && r1);
  EXPECT_EQ(r0->GetCount(), 1);
  ASSERT_NE(r0->GetDelayEdit(), nullptr);
  ASSERT_NE(r1->GetText1(), nullptr);
  EXPECT_NE(r0->GetText1(), r1->GetText1());
  EXPECT_NE(r0->GetText2(), r1->GetText2());
  EXPECT_NE(r0->GetDelayEdit(), r1->GetDelayEdit());

  TNotifyUI msg;
  msg.sType = L"return";
  // The same message is sent twice and only its sender changes, so the sender alone decides the
  // outcome. The foreign edit goes first, since the accepted message sets the flag and would hide
  // a wrong result.
  msg.pSender = r1->GetDelayEdit();  // another row's edit
  r0->Notify(msg);
  EXPECT_FALSE(r0->IsModified());
  msg.pSender = r0->GetDelayEdit();
  r0->Notify(msg);
  EXPECT_TRUE(r0->IsModified());
}

TEST_F(ComboEditRow, EnterSendsReturnOnlyWhenEnabled) {
  Headless w(kListXml, 200, 120);
  auto* row = w.Get<CComboEditContainerElementUI>(L"r1");
  ASSERT_NE(row, nullptr);
  TEventUI key;
  key.Type = UIEVENT_KEYDOWN;
  key.pSender = row;
  key.chKey = VK_RETURN;
  // The key goes straight to the row, so the test does not depend on keyboard focus. The count is
  // a running total: staying at 1 after the second key shows that the disabled row sent nothing.
  row->Event(key);
  EXPECT_EQ(w.notes.Count(L"return", row), 1);
  row->SetEnabled(false);
  row->Event(key);
  EXPECT_EQ(w.notes.Count(L"return", row), 1);
}

TEST_F(ComboEditRow, StatusImagesAreIgnoredInLowerCaseOnly) {
  Headless w(kListXml, 200, 120);
  auto* row = w.Get<CComboEditContainerElementUI>(L"r1");
  ASSERT_NE(row, nullptr);
  row->SetAttribute(L"normalimage", L"a.png");
  // The background image serves as the probe: it is empty after normalimage and changes only when
  // bkimage is set.
  EXPECT_STREQ(row->GetBkImage(), L"");
  row->SetAttribute(L"bkimage", L"b.png");  // the container's own attributes still apply
  EXPECT_STREQ(row->GetBkImage(), L"b.png");
  EXPECT_EQ(row->GetInterface(L"ComboEditContainerElement"), row);
  EXPECT_EQ(row->GetInterface(L"comboeditcontainerelement"), nullptr);
}

TEST_F(ComboEditRow, NotificationsMarkTheRowModified) {
  Headless w(kListXml, 200, 120);
  auto* row = w.Get<CComboEditContainerElementUI>(L"r1");
  ASSERT_NE(row, nullptr);
  TNotifyUI msg;
  msg.sType = L"return";
  msg.pSender = row;  // not its delay edit
  row->Notify(msg);
  EXPECT_FALSE(row->IsModified());
  msg.sType = L"selectchanged";
  // Unlike return, selectchanged is accepted although the sender is the row itself and not its
  // delay edit.
  row->Notify(msg);
  EXPECT_TRUE(row->IsModified());
}

TEST(CloudShareRow, ActivationNotifiesWithoutSelecting) {
  RegisterRows();
  Headless w(
      L"<Window size=\"200,60\"><List name=\"list\"><CloudShareListItem name=\"row\" height=\"30\"/></List>"
      L"</Window>",
      200, 60);
  auto* row = w.Get<CCloudShareListItemUI>(L"row");
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->GetClass(), L"CloudShareListItemUI");
  EXPECT_TRUE(row->Activate());
  EXPECT_EQ(w.notes.Count(L"itemactivate", row), 1);
  EXPECT_FALSE(row->IsSelected());
  row->SetEnabled(false);
  EXPECT_FALSE(row->Activate());
  EXPECT_EQ(w.notes.Count(L"itemactivate", row), 1);
}

TEST(CloudShareRow, HoverFrameOnlyWhileNotSelected) {
  RegisterRows();
  // The hot image is fully transparent, so any green found at the row's edge comes from the line
  // colour and not from the picture.
  const std::wstring hot = ctltest::MakePng("hot.png", 2, 2, [](cairo_t* cr, int, int) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
  });
  const std::wstring xml =
      L"<Window size=\"200,60\"><List name=\"list\" bkcolor=\"#FF000000\" "
      L"itembkcolor=\"#FF000000\" itemhotbkcolor=\"#FF202020\" itemselectedbkcolor=\"#FF404040\" "
      L"itemlinecolor=\"#FF00FF00\" itemhotimage=\"file='" +
      hot +
      L"'\">"
      L"<CloudShareListItem name=\"row\" height=\"30\"/></List></Window>";
  Headless w(xml.c_str(), 200, 60);
  auto* row = w.Get<CCloudShareListItemUI>(L"row");
  ASSERT_NE(row, nullptr);
  // The probe reads the row's top pixel line and its middle. The fills are greys of at most 0x40,
  // or 64, so green above 200 at the edge must be the line, and green below 100 inside shows that
  // the row is framed and not filled.
  auto frame = [&] {
    ctltest::Image out(200, 60);
    w.Paint(out);
    ctltest::Pixel edge = out.At(100, 0), inside = out.At(100, 15);
    return edge.g > 200 && edge.r < 50 && inside.g < 100;
  };
  EXPECT_FALSE(frame());
  w.Move(100, 15);
  EXPECT_TRUE(frame());
  // The mouse is still over the row here, so selection alone has to remove the frame.
  row->Select(true);
  EXPECT_FALSE(frame());
  row->Select(false);
  w.Move(100, 50);  // left the row
  EXPECT_FALSE(frame());
}

}  // namespace
