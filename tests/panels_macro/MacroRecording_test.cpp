// Recording: key and mouse events of the hook become rows with the delays of
// the recording's mode, appended, inserted before or after the selection, or
// replacing the selected row's key; repeats, the stop button's click and a
// full list are left out.
#include "tests/panels_macro/MacroFixture.h"

namespace macrotest {
namespace {

using H = CMacroControlUI;

class Recording : public MacroPanel {
 protected:
  void SetUp() override {
    MacroPanel::SetUp();
    WriteMacros({"m"}, Json::Value(Json::arrayValue));
    ASSERT_NE(Open(), nullptr);
    Select(0);
  }
  int Delay(int row) { return std::stoi(Rows()[static_cast<size_t>(row)].delay); }
  // Row delays and the events' delays agree.
  void ExpectDelaysAgree() {
    for (int i = 0; i < Actions()->GetCount(); ++i)
      EXPECT_EQ(RowEvent(i)["Delay"].asString(), platform::ToUtf8(Rows()[static_cast<size_t>(i)].delay)) << i;
  }
};

TEST_F(Recording, AHeldKeyGivesTwoRowsWithTheTimeItWasHeld) {
  panel->BeginRecording(1);
  Key(&H::OnRecordKeyEvent, kScanA, true);
  for (int i = 0; i < 24; ++i) {
    clock.Advance(50);
    Key(&H::OnRecordKeyEvent, kScanA, true);  // auto-repeat
  }
  Key(&H::OnRecordKeyEvent, kScanA, false);
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[0].name, Tr(L"keyboard_key_A"));
  EXPECT_EQ(Rows()[0].action, Tr(L"macro_action_down_text"));
  EXPECT_EQ(Rows()[1].action, Tr(L"macro_action_up_text"));
  EXPECT_NEAR(Delay(0), 1200, 16);  // the tick moves in steps of 1/64 s
  EXPECT_EQ(Delay(1), 0);
  EXPECT_EQ(RowEvent(0)["Type"], 10);
  EXPECT_EQ(RowEvent(0)["Button"], 4);
  ExpectDelaysAgree();
  EXPECT_EQ(Actions()->GetCurSel(), 1);
  panel->EndRecording();
}

TEST_F(Recording, ConstantAndIgnoredDelays) {
  struct Case {
    int mode;
    std::vector<int> delays;  // after one, then three events
  };
  for (const Case& c : {Case{2, {0, 50, 50, 50}}, Case{3, {0, 0, 0, 0}}}) {
    SCOPED_TRACE(c.mode);
    panel->DeleteAllActions();
    SetText(L"macro_fixed_time_edit", L"50");
    panel->BeginRecording(c.mode);
    Key(&H::OnRecordKeyEvent, kScanA, true);
    EXPECT_EQ(Delay(0), c.delays[0]);  // a single event leaves 0
    clock.Advance(300);
    Key(&H::OnRecordKeyEvent, kScanA, false);
    clock.Advance(300);
    Key(&H::OnRecordKeyEvent, kScanShiftLeft, true);
    ASSERT_EQ(Rows().size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Delay(i), c.delays[static_cast<size_t>(i + 1)]) << i;
    ExpectDelaysAgree();
    EXPECT_EQ(RowEvent(2)["Type"], 9);
    EXPECT_EQ(RowEvent(2)["Button"], 2);
    panel->EndRecording();
  }
}

TEST_F(Recording, APauseLongerThanTheFieldShowsItsTop) {
  panel->BeginRecording(1);
  Key(&H::OnRecordKeyEvent, kScanA, true);
  clock.Advance(70000);
  Key(&H::OnRecordKeyEvent, kScanA, false);
  EXPECT_EQ(Delay(0), 65535);
}

TEST_F(Recording, InsertBeforeAndAfterTheSelectedRow) {
  Json::Value events(Json::arrayValue);
  for (int b : {5, 6, 7}) events.append(Event("down", b, 10, "1000"));
  WriteMacros({"m"}, events);
  Select(0);
  auto buttons = [&] {
    std::vector<int> out;
    for (int i = 0; i < Actions()->GetCount(); ++i) out.push_back(RowEvent(i)["Button"].asInt());
    return out;
  };
  // Before the first row: at the top with no delay, even with a constant one.
  Actions()->SelectItem(0, false, false);
  panel->BeginRecording(2);
  Key(&H::OnInsertKeyEventBefore, kScanA, true);
  Key(&H::OnInsertKeyEventBefore, kScanA, false);
  EXPECT_EQ(buttons(), (std::vector<int>{4, 4, 5, 6, 7}));
  EXPECT_EQ(Delay(0), 50);  // followed by the second recorded event
  EXPECT_EQ(Delay(1), 50);
  EXPECT_EQ(Actions()->GetCurSel(), 2);  // the row that was selected stays so
  panel->EndRecording();

  // After the last row: in order, the newest selected.
  Actions()->SelectItem(4, false, false);
  panel->BeginRecording(3);
  Key(&H::OnInsertKeyEventAfter, kScanA, true);
  Key(&H::OnInsertKeyEventAfter, kScanShiftLeft, true);
  EXPECT_EQ(buttons(), (std::vector<int>{4, 4, 5, 6, 7, 4, 2}));
  EXPECT_EQ(Actions()->GetCurSel(), 6);
  EXPECT_EQ(Delay(4), 0);  // no delays in this mode
  panel->EndRecording();

  // Without a selection an insert drops the event.
  Actions()->SelectItem(-1, false, false);
  panel->BeginRecording(1);
  Key(&H::OnInsertKeyEventAfter, kScanA, true);
  Key(&H::OnInsertKeyEventBefore, kScanA, true);
  EXPECT_EQ(Rows().size(), 7u);
  ExpectDelaysAgree();
}

TEST_F(Recording, ReplaceTakesTheLastKeyAndKeepsActionAndDelay) {
  Json::Value events(Json::arrayValue);
  events.append(Event("up", 4, 10, "321"));
  events.append(Event("down", 5, 10, "9"));
  WriteMacros({"m"}, events);
  Select(0);
  Actions()->SelectItem(0, false, false);
  panel->BeginRecording(3);
  Key(&H::OnReplaceKeyEvent, kScanShiftLeft, true);
  Key(&H::OnReplaceKeyEvent, kScanA, true);
  Key(&H::OnReplaceKeyEvent, kScanA, false);
  Key(&H::OnReplaceKeyEvent, kScanShiftLeft, false);
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[0], (Row{Tr(L"keyboard_key_LShift"), Tr(L"macro_action_up_text"), L"321"}));
  EXPECT_EQ(RowEvent(0)["Type"], 9);
  EXPECT_EQ(RowEvent(0)["Button"], 2);
  EXPECT_EQ(RowEvent(0)["Action"], "up");
  EXPECT_EQ(Actions()->GetCurSel(), 0);
  // A mouse button replaces too.
  Mouse(&H::OnReplaceMouseEvent, WM_RBUTTONDOWN);
  EXPECT_EQ(Rows()[0].name, Tr(L"mouse_key_right"));
  EXPECT_EQ(RowEvent(0)["Type"], 1);
  EXPECT_EQ(RowEvent(1)["Button"], 5);
}

TEST_F(Recording, KeysWithoutAScanCodeRowAndDistinctPauseAndNumLock) {
  panel->BeginRecording(3);
  Key(&H::OnRecordKeyEvent, 0x64, true);        // F13: not in the table
  Key(&H::OnRecordKeyEvent, 0x45, true);        // Pause
  Key(&H::OnRecordKeyEvent, 0x45, true, true);  // Num Lock
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_NE(Rows()[0].name, Rows()[1].name);
}

TEST_F(Recording, MouseButtonsRepeatsAndTheStopButton) {
  panel->BeginRecording(3);
  window->Layout();
  const RECT stop = window->Find(L"macro_btn_stopredio")->GetPos();
  const POINT onStop{(stop.left + stop.right) / 2, (stop.top + stop.bottom) / 2};
  Mouse(&H::OnRecordMouseEvent, WM_LBUTTONDOWN, onStop);
  Mouse(&H::OnRecordMouseEvent, WM_LBUTTONUP, onStop);
  EXPECT_TRUE(Rows().empty()) << "the click on the stop button was recorded";
  Mouse(&H::OnRecordMouseEvent, WM_RBUTTONDOWN, onStop);
  Mouse(&H::OnRecordMouseEvent, WM_RBUTTONUP, onStop);
  Mouse(&H::OnRecordMouseEvent, WM_LBUTTONDOWN);
  Mouse(&H::OnRecordMouseEvent, WM_LBUTTONDOWN);  // the same message again: a repeat
  Mouse(&H::OnRecordMouseEvent, WM_LBUTTONUP);
  Mouse(&H::OnRecordMouseEvent, WM_MOUSEMOVE);
  Mouse(&H::OnRecordMouseEvent, 0x020B, {5000, 5000}, 1);  // back down
  Mouse(&H::OnRecordMouseEvent, 0x020B, {5000, 5000}, 2);  // forward down: same message
  Mouse(&H::OnRecordMouseEvent, 0x020C, {5000, 5000}, 2);  // forward up
  Mouse(&H::OnRecordMouseEvent, 0x020C, {5000, 5000}, 1);  // back up: same message
  Mouse(&H::OnRecordMouseEvent, 0x020B, {5000, 5000}, 3);  // no such button
  std::vector<std::wstring> names;
  for (const Row& r : Rows()) names.push_back(r.name + L" " + r.action);
  auto row = [](const wchar_t* name, const wchar_t* action) { return Tr(name) + L" " + Tr(action); };
  EXPECT_EQ(
      names,
      (std::vector<std::wstring>{
          row(L"mouse_key_right", L"macro_action_down_text"), row(L"mouse_key_right", L"macro_action_up_text"),
          row(L"mouse_key_left", L"macro_action_down_text"), row(L"mouse_key_left", L"macro_action_up_text"),
          row(L"mouse_key_back", L"macro_action_down_text"), row(L"mouse_key_forward", L"macro_action_up_text")}));
  EXPECT_EQ(RowEvent(4)["Button"], 8);
  EXPECT_EQ(RowEvent(5)["Button"], 16);
}

TEST_F(Recording, ARecordingBeginsWithoutTheMemoriesOfTheLastOne) {
  panel->BeginRecording(3);
  Key(&H::OnRecordKeyEvent, kScanA, true);  // its up is never seen
  panel->EndRecording();
  panel->BeginRecording(3);
  Key(&H::OnRecordKeyEvent, kScanA, true);
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(Recording, FourThousandRowsAreTheLimitButReplaceStillWorks) {
  Json::Value events(Json::arrayValue);
  for (int i = 0; i < macros::kMaxRows; ++i) events.append(Event(i % 2 ? "up" : "down", 4, 10, "1"));
  WriteMacros({"m"}, events);
  Select(0);
  ASSERT_EQ(Actions()->GetCount(), macros::kMaxRows);
  Actions()->SelectItem(10, false, false);
  panel->BeginRecording(3);
  Key(&H::OnRecordKeyEvent, kScanShiftLeft, true);
  Key(&H::OnInsertKeyEventAfter, kScanShiftLeft, true);
  Mouse(&H::OnRecordMouseEvent, WM_RBUTTONDOWN);
  EXPECT_EQ(Actions()->GetCount(), macros::kMaxRows);
  Key(&H::OnReplaceKeyEvent, kScanShiftLeft, true);
  EXPECT_EQ(RowEvent(10)["Type"], 9);
}

TEST_F(Recording, AppendingToALoadedMacroTimesItsLastRowFromTheStart) {
  Json::Value events(Json::arrayValue);
  events.append(Event("down", 5, 10, "777"));
  WriteMacros({"m"}, events);
  Select(0);
  // The first recording after the panel was made leaves the loaded row as it is.
  panel->BeginRecording(1);
  clock.Advance(400);
  Key(&H::OnRecordKeyEvent, kScanA, true);
  EXPECT_EQ(Delay(0), 777);
  panel->EndRecording();
  // A second one times the earlier last row from its own start.
  panel->BeginRecording(1);
  clock.Advance(500);
  Key(&H::OnRecordKeyEvent, kScanShiftLeft, true);
  EXPECT_NEAR(Delay(1), 500, 16);
  ExpectDelaysAgree();
}

}  // namespace
}  // namespace macrotest
