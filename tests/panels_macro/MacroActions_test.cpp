// The action editor: rows loaded from and written to macro files with their
// delays, moves, deletes and the mouse inserts.
#include "tests/panels_macro/MacroFixture.h"

namespace macrotest {
namespace {

// Delays outside 0 to 65535 show as 65535, negative ones too: "70000" and "-5" both end there. A
// JSON number is read like a text, and of "  250ms" the leading blanks and the unit are dropped,
// which leaves 250.
TEST_F(MacroPanel, DelaysShowWithinTheEditsRangeAndAreWrittenAsText) {
  Json::Value events(Json::arrayValue);
  events.append(Event("down", 4, 10, "70000"));
  events.append(Event("up", 4, 10, "-5"));
  events.append(Event("down", 2, 9, 1500));
  events.append(Event("up", 2, 9, "  250ms"));
  // A member the editor does not know must survive loading and saving, so a save has to start from
  // the stored event and not build a new one from the visible columns.
  events[0]["Extra"] = "kept";
  WriteMacros({"m"}, events);
  ASSERT_NE(Open(), nullptr);
  Select(0);
  const std::vector<Row> shown = Rows();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], (Row{Tr(L"keyboard_key_A"), Tr(L"macro_action_down_text"), L"65535"}));
  EXPECT_EQ(shown[1], (Row{Tr(L"keyboard_key_A"), Tr(L"macro_action_up_text"), L"65535"}));
  EXPECT_EQ(shown[2], (Row{Tr(L"keyboard_key_LShift"), Tr(L"macro_action_down_text"), L"1500"}));
  EXPECT_EQ(shown[3].delay, L"250");

  // An empty delay is written as 0 and shown so; 007 is written as 7.
  panel->RowDelayEdit(Actions()->GetItemAt(2))->SetText(L"");
  panel->RowDelayEdit(Actions()->GetItemAt(3))->SetText(L"007");
  // Texts typed into the row edits reach the file with this call. It also writes the limited
  // delays back, so the "70000" of the first event becomes "65535" in the file although nobody
  // edited that row.
  panel->OnSaveMacro();
  const Json::Value saved = MacroFile("g0");
  ASSERT_EQ(saved["Events"].size(), 4u);
  EXPECT_EQ(saved["Events"][0]["Delay"], "65535");
  EXPECT_EQ(saved["Events"][0]["Extra"], "kept");
  EXPECT_EQ(saved["Events"][2]["Delay"], "0");
  // This event came in with the number 1500. After a save its delay is a string, as in the other
  // rows.
  EXPECT_TRUE(saved["Events"][2]["Delay"].isString());
  EXPECT_EQ(saved["Events"][3]["Delay"], "7");
  EXPECT_EQ(saved["Version"], 64);
  EXPECT_EQ(saved["MacroName"], "m");
  // Saving also refreshes the edits, so the list shows the same delays as the file.
  EXPECT_EQ(Rows()[2].delay, L"0");
  EXPECT_EQ(Rows()[3].delay, L"7");
}

// A row's user data holds its event as JSON text, and saving parses that text again. Broken text
// in row 0 and empty text in row 1 cost just those two rows, so Button 6 becomes the first saved
// event.
TEST_F(MacroPanel, ARowThatDoesNotParseIsLeftOutAndTheRestWritten) {
  Json::Value events(Json::arrayValue);
  for (int b : {4, 5, 6}) events.append(Event("down", b, 10, "10"));
  WriteMacros({"m"}, events);
  ASSERT_NE(Open(), nullptr);
  Select(0);
  Actions()->GetItemAt(0)->SetUserData(L"{not json");
  Actions()->GetItemAt(1)->SetUserData(L"");
  panel->OnSaveMacro();
  const Json::Value saved = MacroFile("g0");
  ASSERT_EQ(saved["Events"].size(), 1u);
  EXPECT_EQ(saved["Events"][0]["Button"], 6);
  // A macro without rows has no "Events".
  panel->DeleteAllActions();
  panel->OnSaveMacro();
  EXPECT_FALSE(MacroFile("g0").isMember("Events"));
}

TEST_F(MacroPanel, MovesKeepTheirEventAndRefuseAtTheEnds) {
  Json::Value events(Json::arrayValue);
  for (int b : {4, 5, 6, 7}) events.append(Event("down", b, 10, "10"));
  WriteMacros({"m"}, events);
  ASSERT_NE(Open(), nullptr);
  Select(0);
  // Reads the buttons from the stored events and not from the shown names, which proves that a
  // move carries the event along with its row.
  auto buttons = [&] {
    std::vector<int> out;
    for (int i = 0; i < Actions()->GetCount(); ++i) out.push_back(RowEvent(i)["Button"].asInt());
    return out;
  };
  // Nothing selected: nothing moves.
  panel->MoveActionUp();
  panel->MoveActionToBottom();
  panel->DeleteSelectedAction();
  EXPECT_EQ(buttons(), (std::vector<int>{4, 5, 6, 7}));
  struct Case {
    int select;
    // A function, not a member pointer: GCC's sanitizer build loses the
    // fixture when it calls through a member pointer kept in such a table.
    void (*move)(CMacroControlUI&);
    std::vector<int> after;
    int selected;
  };
  // The cases build on each other, so their order matters. The first four are refused at the ends
  // and leave 4 5 6 7. Then row 1 goes down, giving 4 6 5 7, and row 2 goes up, which restores the
  // order. Row 2 to the top gives 6 4 5 7, and row 0 to the bottom gives 4 5 7 6. The selection
  // follows the moved row each time.
  const Case cases[] = {
      {0, [](CMacroControlUI& p) { p.MoveActionUp(); }, {4, 5, 6, 7}, 0},
      {3, [](CMacroControlUI& p) { p.MoveActionDown(); }, {4, 5, 6, 7}, 3},
      {0, [](CMacroControlUI& p) { p.MoveActionToTop(); }, {4, 5, 6, 7}, 0},
      {3, [](CMacroControlUI& p) { p.MoveActionToBottom(); }, {4, 5, 6, 7}, 3},
      {1, [](CMacroControlUI& p) { p.MoveActionDown(); }, {4, 6, 5, 7}, 2},
      {2, [](CMacroControlUI& p) { p.MoveActionUp(); }, {4, 5, 6, 7}, 1},
      {2, [](CMacroControlUI& p) { p.MoveActionToTop(); }, {6, 4, 5, 7}, 0},
      {0, [](CMacroControlUI& p) { p.MoveActionToBottom(); }, {4, 5, 7, 6}, 3},
  };
  for (const Case& c : cases) {
    Actions()->SelectItem(c.select, false, false);
    c.move(*panel);
    EXPECT_EQ(buttons(), c.after) << c.select;
    EXPECT_EQ(Actions()->GetCurSel(), c.selected) << c.select;
  }
  // A moved row shows the stored event: an edit not yet stored is not carried.
  panel->RowDelayEdit(Actions()->GetItemAt(3))->SetText(L"999");
  Actions()->SelectItem(3, false, false);
  panel->MoveActionUp();
  // The order is 4 5 6 7 again here. Row 2 is the one that was edited to 999, and it is back at
  // its stored 10.
  EXPECT_EQ(Rows()[2].delay, L"10");
  Actions()->SelectItem(1, false, false);
  panel->DeleteSelectedAction();
  EXPECT_EQ(buttons(), (std::vector<int>{4, 6, 7}));
  panel->DeleteAllActions();
  EXPECT_TRUE(Rows().empty());
  // With the rows gone the selection must be -1, not an index into the empty list.
  EXPECT_EQ(Actions()->GetCurSel(), -1);
}

TEST_F(MacroPanel, MouseInsertsAfterTheSelectionWithTheConstantDelay) {
  WriteMacros({"m"}, Json::Value(Json::arrayValue));
  ASSERT_NE(Open(), nullptr);
  Select(0);
  // "left_click" on an empty list: left down, left up, the second selected.
  panel->InsertLeftDown();
  // The first insert selects its new row, so this one lands after it and the pair stays in the
  // order down, up.
  panel->InsertLeftUp();
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[0], (Row{Tr(L"mouse_key_left"), Tr(L"macro_action_down_text"), L"50"}));
  EXPECT_EQ(Rows()[1], (Row{Tr(L"mouse_key_left"), Tr(L"macro_action_up_text"), L"50"}));
  EXPECT_EQ(Actions()->GetCurSel(), 1);
  // The delay is stored in the event as text and not just shown in the row.
  EXPECT_EQ(RowEvent(0)["Delay"], "50");
  EXPECT_EQ(RowEvent(0)["Type"], 1);

  // A move of 300 is stored in one byte.
  SetText(L"mouse_x_left_edit", L"300");
  // 300 - 256 = 44, and both the row and the stored event carry 44. The list thus shows what was
  // kept, not what was typed.
  panel->InsertHorizontalMove(true);
  EXPECT_EQ(Rows()[2], (Row{Tr(L"mouse_move_to_left_text"), L"44", L"50"}));
  EXPECT_EQ(RowEvent(2)["Button"], 44);
  // Type 4 is a horizontal move and 5 a vertical one. The direction sits in Action: the move to
  // the left is "down", and the vertical one inserted with false is "up".
  EXPECT_EQ(RowEvent(2)["Type"], 4);
  EXPECT_EQ(RowEvent(2)["Action"], "down");
  SetText(L"mouse_y_down_edit", L"7");
  panel->InsertVerticalMove(false);
  EXPECT_EQ(RowEvent(3)["Type"], 5);
  EXPECT_EQ(RowEvent(3)["Action"], "up");

  struct Case {
    void (*insert)(CMacroControlUI&);
    int button;
    std::wstring name;
    const char* action;
  };
  const Case cases[] = {
      {[](CMacroControlUI& p) { p.InsertRightDown(); }, 2, Tr(L"mouse_key_right"), "down"},
      {[](CMacroControlUI& p) { p.InsertMiddleUp(); }, 4, Tr(L"mouse_key_middle"), "up"},
      {[](CMacroControlUI& p) { p.InsertForwardDown(); }, 0x10, Tr(L"mouse_key_forward"), "down"},
      {[](CMacroControlUI& p) { p.InsertBackUp(); }, 0x08, Tr(L"mouse_key_back"), "up"},
  };
  // From row 0 the four inserts land in rows 1 to 4, ahead of the rows already there. This shows
  // that they follow the selection and are not added at the end.
  Actions()->SelectItem(0, false, false);
  for (const Case& c : cases) {
    c.insert(*panel);
    const int at = Actions()->GetCurSel();
    EXPECT_EQ(RowEvent(at)["Button"], c.button);
    EXPECT_EQ(RowEvent(at)["Action"], c.action);
    EXPECT_EQ(Rows()[static_cast<size_t>(at)].name, c.name);
  }
  EXPECT_EQ(Actions()->GetCurSel(), 4);  // each went after the one before
}

// Starting a recording in mode 2 takes the typed delay, limits it and writes the result back into
// the edit. Too large and negative values both give 65535, and text without a number gives 0.
TEST_F(MacroPanel, TheConstantDelayIsReadWhenARecordingStarts) {
  ASSERT_NE(Open(), nullptr);
  struct Case {
    const wchar_t* typed;
    int delay;
    const wchar_t* shown;
  };
  for (const Case& c : {Case{L"100000", 65535, L"65535"}, Case{L"120", 120, L"120"}, Case{L"-3", 65535, L"65535"},
                        Case{L"abc", 0, L"0"}}) {
    SetText(L"macro_fixed_time_edit", c.typed);
    panel->BeginRecording(2);
    panel->EndRecording();
    EXPECT_EQ(panel->GetFixedDelay(), c.delay) << platform::ToUtf8(c.typed);
    EXPECT_EQ(window->Find(L"macro_fixed_time_edit")->GetText().str(), c.shown);
  }
  // Measured recordings do not read it.
  SetText(L"macro_fixed_time_edit", L"77");
  panel->BeginRecording(1);
  // Mode 1 ignores the 77 in the edit and reports a constant delay of 0.
  EXPECT_EQ(panel->GetFixedDelay(), 0);
}

TEST_F(MacroPanel, RecordingLocksTheEditorAndSwapsTheButtons) {
  // A mix of keys and mouse events with different delays, so that the saved pictures show varied
  // rows. The pictures themselves are not compared with anything.
  Json::Value events(Json::arrayValue);
  events.append(Event("down", 0x02, 9, "20"));
  events.append(Event("down", 4, 10, "85"));
  events.append(Event("up", 4, 10, "40"));
  events.append(Event("up", 0x02, 9, "120"));
  events.append(Event("down", 1, 1, "60"));
  events.append(Event("up", 1, 1, "60"));
  events.append(Event("down", 25, 4, "10"));
  WriteMacros({"Rapid fire", "Build"}, events);
  ASSERT_NE(Open(), nullptr);
  Select(0);
  Actions()->SelectItem(1, false, false);
  panel->SetBkColor(0xFF14161B);  // the page's background
  ctltest::Image editing(960, 400);
  window->Paint(editing);
  editing.SaveScreen("macro_panel_editing.png");
  panel->BeginRecording(1);
  EXPECT_FALSE(window->Find(L"macro_btn_starredio")->IsVisible());
  EXPECT_TRUE(window->Find(L"macro_btn_stopredio")->IsVisible());
  EXPECT_FALSE(window->Find(L"macro_tab_macroaction_edit")->IsEnabled());
  EXPECT_FALSE(window->Find(L"macro_tab_macrodelay_edit")->IsEnabled());
  // The macro names are shut off for the mouse, so no other macro can be picked by a click while
  // rows are being recorded into this one.
  EXPECT_FALSE(window->Find(L"macro_name_tab")->IsMouseEnabled());
  ctltest::Image shot(960, 400);
  window->Paint(shot);
  shot.SaveScreen("macro_panel_recording.png");
  panel->EndRecording();
  EXPECT_TRUE(window->Find(L"macro_btn_starredio")->IsVisible());
  EXPECT_FALSE(window->Find(L"macro_btn_stopredio")->IsVisible());
  EXPECT_TRUE(window->Find(L"macro_tab_macrodelay_edit")->IsEnabled());
  EXPECT_TRUE(window->Find(L"macro_name_tab")->IsMouseEnabled());
  EXPECT_EQ(panel->GetDelayMode(), 1);  // kept after the recording
}

// Checks the commands at two page sizes, since a layout that fits 968 pixels can still lose
// controls at 698.
TEST_F(MacroPanel, EveryCommandFitsTheKeyboardsAndTheMousesPage) {
  Json::Value events(Json::arrayValue);
  // 65535 is the largest delay the editor shows, so the row's edit is tried with its longest text.
  events.append(Event("down", 4, 10, "65535"));
  WriteMacros({"m"}, events);
  struct Size {
    int width, height;
    const char* shot;
  };
  for (const Size& size : {Size{968, 399, "macro_panel_keyboard.png"}, Size{698, 396, "macro_panel_mouse.png"}}) {
    SCOPED_TRACE(size.shot);
    ASSERT_NE(Open(size.width, size.height), nullptr);
    Select(0);
    // Positions are valid after a layout, so this must come before the GetPos calls below.
    window->Layout();
    DuiLib::CControlUI* delay = panel->RowDelayEdit(Actions()->GetItemAt(0));
    ASSERT_NE(delay, nullptr);
    std::vector<DuiLib::CControlUI*> controls = {delay};
    for (const wchar_t* name :
         {L"macro_btn_starredio", L"macro_fixed_time_edit", L"macro_btn_save", L"macro_btn_deleteall",
          L"macro_inset_movedownkey_btn", L"macro_btn_name_edit", L"macro_btn_export"})
      controls.push_back(window->Find(name));
    for (DuiLib::CControlUI* c : controls) {
      ASSERT_NE(c, nullptr);
      const RECT r = c->GetPos();
      // The two checks catch different failures: a control pushed past the right edge, and one
      // squeezed to under 20 pixels while still inside. The bottom edge is not checked.
      EXPECT_LE(r.right, size.width) << platform::ToUtf8(c->GetName().str());
      EXPECT_GE(r.right - r.left, 20) << platform::ToUtf8(c->GetName().str());
    }
    panel->SetBkColor(0xFF14161B);
    ctltest::Image shot(size.width, size.height);
    window->Paint(shot);
    shot.SaveScreen(size.shot);
  }
}

}  // namespace
}  // namespace macrotest

namespace macrotest {
namespace {

TEST_F(MacroPanel, AMacroLongerThanARecordingLoadsAndSavesEveryRow) {
  // Inserts have no row limit, so a saved macro can be longer than 4000 rows.
  const int count = macros::kMaxRows + 25;
  Json::Value events(Json::arrayValue);
  for (int i = 0; i < count; ++i) events.append(Event(i % 2 ? "up" : "down", 4, 10, std::to_string(i % 100)));
  WriteMacros({"long"}, events);
  ASSERT_NE(Open(), nullptr);
  Select(0);
  ASSERT_EQ(Actions()->GetCount(), count);
  EXPECT_EQ(Rows().back().delay, std::to_wstring((count - 1) % 100));
  Actions()->SelectItem(count - 1, false, false);
  panel->InsertLeftDown();
  panel->OnSaveMacro();
  EXPECT_EQ(MacroFile("g0")["Events"].size(), static_cast<Json::ArrayIndex>(count + 1));
  // Selecting the macro again must bring back the inserted row as well, 4026 rows in all.
  Select(0);
  EXPECT_EQ(Actions()->GetCount(), count + 1);
}

// The scrolling of the action list: timer 4101 after recorded rows, the
// scroll of the moves and of the mouse inserts.
class MacroScrolling : public MacroPanel {
 protected:
  // Sixty rows are more than the list can show at this window height. The tests rely on that,
  // because they need rows that start out of view.
  void SetUp() override {
    MacroPanel::SetUp();
    Json::Value events(Json::arrayValue);
    for (int i = 0; i < 60; ++i) events.append(Event(i % 2 ? "up" : "down", 4 + i % 20, 10, "5"));
    WriteMacros({"m"}, events);
    ASSERT_NE(Open(960, 400), nullptr);
    Select(0);
    window->Layout();
  }
  // Whether row i lies inside the list's view.
  bool Shown(int i) {
    // Scrolling shifts the rows, so their positions are brought up to date before they are
    // compared. A row that is partly cut off does not count as shown.
    window->Layout();
    const RECT list = Actions()->GetPos();
    const RECT row = Actions()->GetItemAt(i)->GetPos();
    return row.top >= list.top && row.bottom <= list.bottom;
  }
  // Whether timer 4101 is armed; it stays as it was.
  bool Armed() {
    // The result of KillTimer is what tells whether the timer was running. A running one is
    // therefore stopped by the question and has to be set again.
    if (!window->pm().KillTimer(panel, CMacroControlUI::kScrollTimer)) return false;
    window->pm().SetTimer(panel, CMacroControlUI::kScrollTimer, 50);
    return true;
  }
  // Hands the expiry straight to the panel, so the tests need not wait for real time to pass.
  void FireTimer() {
    DuiLib::TEventUI e;
    e.Type = DuiLib::UIEVENT_TIMER;
    e.pSender = panel;
    e.wParam = CMacroControlUI::kScrollTimer;
    panel->Event(e);
  }
};

TEST_F(MacroScrolling, ARecordedRowArmsTheTimerWhoseExpiryShowsTheSelectedRow) {
  // Both conditions must hold first; if row 59 were in view already, the scrolling checked below
  // would prove nothing.
  ASSERT_TRUE(Shown(0));
  ASSERT_FALSE(Shown(59));
  EXPECT_FALSE(Armed());
  panel->BeginRecording(3);
  Key(&CMacroControlUI::OnRecordKeyEvent, kScanA, true);
  ASSERT_EQ(Actions()->GetCount(), 61);
  // The list had rows 0 to 59, so the recorded key becomes row 60 and is selected.
  EXPECT_EQ(Actions()->GetCurSel(), 60);
  EXPECT_TRUE(Armed());
  FireTimer();
  EXPECT_FALSE(Armed());  // the expiry ends it
  EXPECT_TRUE(Shown(60));

  // Inserting after a row near the top scrolls back to the new row.
  Actions()->SelectItem(2, false, false);
  Actions()->EnsureVisible(0);
  Key(&CMacroControlUI::OnInsertKeyEventAfter, kScanShiftLeft, true);
  EXPECT_EQ(Actions()->GetCurSel(), 3);
  EXPECT_TRUE(Armed());
  // There are 62 rows now. Going to the last one moves row 3 out of view, so that the timer alone
  // can bring it back.
  Actions()->EnsureVisible(61);
  ASSERT_FALSE(Shown(3));
  FireTimer();
  EXPECT_TRUE(Shown(3));

  // A dropped event arms nothing; an expiry without a selection scrolls nowhere.
  Key(&CMacroControlUI::OnInsertKeyEventAfter, kScanShiftLeft, true);  // a repeat
  // The earlier expiry ended the timer, so a running one here could just come from the repeated
  // key, which must be dropped while Shift is still held.
  EXPECT_FALSE(Armed());
  Actions()->SelectItem(-1, false, false);
  Actions()->EnsureVisible(0);
  // Set by hand, because no recorded row arms it here. The expiry must still end the timer when
  // there is no selected row to scroll to.
  window->pm().SetTimer(panel, CMacroControlUI::kScrollTimer, 50);
  FireTimer();
  EXPECT_FALSE(Armed());
  EXPECT_TRUE(Shown(0));
  panel->EndRecording();
}

// Moves look ahead of the old place: down from 20 shows 20 + 7 = 27, and up from 30 shows 30 + 5 =
// 35. Down from 55 would give 62, past the end, so the last row, 59, is shown.
TEST_F(MacroScrolling, MovesAndInsertsScrollAtOnceAndArmNoTimer) {
  struct Case {
    const char* what;
    int select;
    void (*move)(CMacroControlUI&);
    int shown;  // a row the move brings into view
  };
  const Case cases[] = {
      {"to the bottom", 3, [](CMacroControlUI& p) { p.MoveActionToBottom(); }, 59},
      {"to the top", 50, [](CMacroControlUI& p) { p.MoveActionToTop(); }, 0},
      {"down shows seven rows after the old place", 20, [](CMacroControlUI& p) { p.MoveActionDown(); }, 27},
      {"up shows five rows after the old place", 30, [](CMacroControlUI& p) { p.MoveActionUp(); }, 35},
      {"down near the end shows the end", 55, [](CMacroControlUI& p) { p.MoveActionDown(); }, 59},
  };
  for (const Case& c : cases) {
    Actions()->SelectItem(c.select, false, false);
    // Starts at the far end from the expected row: for 27 the view goes to row 59, for 35 to row
    // 0. Otherwise the row might be visible before the move.
    Actions()->EnsureVisible(c.shown < 30 ? 59 : 0);
    ASSERT_FALSE(Shown(c.shown)) << c.what;
    c.move(*panel);
    EXPECT_TRUE(Shown(c.shown)) << c.what;
    // The timer belongs to recorded rows. If a move armed it too, its expiry would scroll a second
    // time, to the selected row.
    EXPECT_FALSE(Armed()) << c.what;
  }
  // A mouse insert scrolls to its row at once.
  Actions()->SelectItem(40, false, false);
  Actions()->EnsureVisible(0);
  panel->InsertRightDown();
  EXPECT_EQ(Actions()->GetCurSel(), 41);
  EXPECT_TRUE(Shown(41));
  EXPECT_FALSE(Armed());
}

}  // namespace
}  // namespace macrotest
