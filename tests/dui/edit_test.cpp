// Edit fields as a user types into them: the caret and the selection sit on
// the text as it is drawn, Ctrl+A selects all, typing replaces a selection,
// and Enter ends the entry as leaving the field does.
#include <gtest/gtest.h>

#include "dui_fixture.h"

using namespace DuiLib;
using duitest::Window;

namespace {

const wchar_t* kFields =
    LR"(<Window>
  <VerticalLayout>
    <Edit name="centred" height="30" width="200" align="center" numberonly="true" maxchar="5" minvalue="100" maxvalue="26000" text="2000"/>
    <Edit name="left" height="30" width="200" text="2000"/>
    <Edit name="right" height="30" width="200" align="right" text="2000"/>
    <RichEdit name="multi" height="60" width="200" multiline="true"/>
    <Button name="other" height="30"/>
  </VerticalLayout>
</Window>)";

class EditFields : public testing::Test {
 protected:
  void SetUp() override { w.Build(kFields); }
  CEditUI* Edit(const wchar_t* name) { return w.Find<CEditUI>(name); }
  void Focus(const wchar_t* name) {
    const RECT& rc = Edit(name)->GetPos();
    w.Click((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ASSERT_EQ(w.pm.GetFocus(), Edit(name));
  }
  void Type(const std::wstring& text) {
    for (wchar_t c : text) w.Send(WM_CHAR, c, 0);
  }
  void CtrlA() {
    w.Send(WM_KEYDOWN, VK_CONTROL, 0);
    w.Send(WM_KEYDOWN, 'A', 0);
    w.Send(WM_CHAR, 0x01, 0);  // what the window sends for Ctrl+A
    w.Send(WM_KEYUP, 'A', 0);
    w.Send(WM_KEYUP, VK_CONTROL, 0);
  }
  // Leftmost and rightmost column of the text's ink in the field.
  std::pair<int, int> InkColumns(const wchar_t* name, duitest::Canvas& canvas) {
    const RECT& rc = Edit(name)->GetPos();
    int first = -1, last = -1;
    for (int x = rc.left + 1; x < rc.right - 1; ++x) {
      for (int y = rc.top + 3; y < rc.bottom - 3; ++y) {
        std::uint32_t p = canvas.Pixel(x, y);
        if ((p & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80) {  // dark ink on the white field
          if (first < 0) first = x;
          last = x;
          break;
        }
      }
    }
    return {first, last};
  }
  Window w{240, 200};
};

TEST_F(EditFields, TheCaretStandsAfterTheDrawnTextHoweverItIsAligned) {
  for (const wchar_t* name : {L"centred", L"left", L"right"}) {
    SCOPED_TRACE(testing::Message() << "field " << name);
    Focus(name);
    CEditUI* edit = Edit(name);
    edit->SetSel(-1, -1);  // caret at the end, nothing selected
    duitest::Canvas text(240, 200);
    // Drawn once without focus to find the text's ink, once with it for the caret.
    w.pm.SetFocus(nullptr);
    w.pm.Paint(text.cr(), RECT{0, 0, 240, 200});
    auto [first, last] = InkColumns(name, text);
    ASSERT_GT(first, 0);
    w.pm.SetFocus(edit);
    edit->SetSel(-1, -1);
    duitest::Canvas focused(240, 200);
    w.pm.Paint(focused.cr(), RECT{0, 0, 240, 200});
    auto [ffirst, flast] = InkColumns(name, focused);
    // The caret is the only new ink: just after the last digit, never inside the number.
    EXPECT_EQ(ffirst, first);
    EXPECT_GT(flast, last);
    EXPECT_LE(flast, last + 4);
  }
}

TEST_F(EditFields, ClicksPlaceTheCaretOnTheDrawnCharacters) {
  Focus(L"centred");
  CEditUI* edit = Edit(L"centred");
  const RECT rc = edit->GetPos();
  const int mid = (rc.top + rc.bottom) / 2;
  // Far left of a centred number is before its first digit, far right after its last.
  w.Click(rc.left + 6, mid);
  EXPECT_EQ(edit->GetCaret(), 0);
  w.Click(rc.right - 6, mid);
  EXPECT_EQ(edit->GetCaret(), 4);
  // The middle of the field is the middle of the number: between "20" and "00".
  w.Click((rc.left + rc.right) / 2, mid);
  EXPECT_EQ(edit->GetCaret(), 2);
  // A drag from the far left to the far right selects it all: typing replaces it.
  w.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.left + 6, mid));
  w.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(rc.right - 6, mid));
  w.Send(WM_LBUTTONUP, 0, MAKELPARAM(rc.right - 6, mid));
  Type(L"7");
  EXPECT_EQ(edit->GetText(), L"7");
}

TEST_F(EditFields, CtrlASelectsAllAndTypingReplacesTheSelection) {
  const struct {
    const wchar_t* name;
    const wchar_t* typed;
    const wchar_t* expected;
  } cases[] = {
      {L"centred", L"3200", L"3200"},  // a number is typed over, not appended to
      {L"left", L"abc", L"abc"},
      {L"right", L"x", L"x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "field " << c.name);
    Focus(c.name);
    CtrlA();
    Type(c.typed);
    EXPECT_EQ(Edit(c.name)->GetText(), c.expected);
  }
  // A double click selects the value as well.
  Focus(L"left");
  const RECT& rc = Edit(L"left")->GetPos();
  w.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(rc.left + 10, (rc.top + rc.bottom) / 2));
  w.Send(WM_LBUTTONUP, 0, MAKELPARAM(rc.left + 10, (rc.top + rc.bottom) / 2));
  Type(L"z");
  EXPECT_EQ(Edit(L"left")->GetText(), L"z");
  // Shift+arrows select from the caret; Backspace takes the selection only.
  Edit(L"left")->SetText(L"12345");
  w.Key(VK_END);
  w.Send(WM_KEYDOWN, VK_SHIFT, 0);
  w.Key(VK_LEFT);
  w.Key(VK_LEFT);
  w.Send(WM_KEYUP, VK_SHIFT, 0);
  w.Key(VK_BACK);
  EXPECT_EQ(Edit(L"left")->GetText(), L"123");
}

TEST_F(EditFields, EnterCommitsAsLeavingTheFieldDoes) {
  Focus(L"centred");
  CtrlA();
  Type(L"99999");
  w.log.entries.clear();
  w.Key(VK_RETURN);
  // Held to its range and reported as a field that lost the focus.
  EXPECT_EQ(Edit(L"centred")->GetText(), L"26000");
  EXPECT_TRUE(w.log.Has(L"return", L"centred"));
  EXPECT_TRUE(w.log.Has(L"killfocus", L"centred"));
  EXPECT_EQ(w.pm.GetFocus(), nullptr);
  // Typing afterwards goes nowhere.
  Type(L"1");
  EXPECT_EQ(Edit(L"centred")->GetText(), L"26000");

  // A multi-line field takes Enter as a line break and keeps the focus.
  Focus(L"multi");
  Type(L"a");
  w.log.entries.clear();
  w.Key(VK_RETURN);
  Type(L"b");
  EXPECT_EQ(Edit(L"multi")->GetText(), L"a\nb");
  EXPECT_EQ(w.pm.GetFocus(), Edit(L"multi"));
  EXPECT_EQ(w.log.Count(L"killfocus"), 0);
}

TEST_F(EditFields, ASelectionStartOfMinusOneLeavesOnlyTheCaret) {
  Focus(L"left");
  CEditUI* edit = Edit(L"left");
  edit->SetSel(-1, -1);
  Type(L"5");
  EXPECT_EQ(edit->GetText(), L"20005");
  edit->SetSel(0, -1);
  Type(L"6");
  EXPECT_EQ(edit->GetText(), L"6");
}

}  // namespace
