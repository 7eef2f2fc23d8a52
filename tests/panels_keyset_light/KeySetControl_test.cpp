// The key assignment panel on its own skin: every function's record shown in
// the controls and built back from them, the inputs kept in their ranges, and
// how it looks under the keyboard and beside the mouse.
#include <functional>
#include <vector>

#include "panel_window.h"
#include "panels/KeySetControlUI.h"
#include "platform/text.h"

using namespace DuiLib;

namespace {

using Panel = CKeySetControlUI;

// Takes ints so that the tables can use plain literals. Each one is narrowed to a byte, so a value
// past 255 would wrap silently.
KeyAssignment Rec(int type, int code1, int code2) {
  KeyAssignment k;
  k.type = static_cast<std::uint8_t>(type);
  k.code1 = static_cast<std::uint8_t>(code1);
  k.code2 = static_cast<std::uint8_t>(code2);
  return k;
}

// A missing control yields a marker text instead of a null access, so the comparison using it
// fails with a readable value.
std::wstring Text(CControlUI* c) { return c ? std::wstring(c->GetText()) : L"<missing>"; }

// The skin is set up once for the suite, while every call of Make opens a window of its own, so no
// record, typed text or selection passes from one use to the next.
class KeySetPanel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { paneltest::SetUpSkin(); }

  // The panel as a page sets it up, with three macros.
  std::unique_ptr<paneltest::PanelWindow<Panel>> Make(int kind, const paneltest::Host& host) {
    auto w = std::make_unique<paneltest::PanelWindow<Panel>>(L"KeySetControl.xml", host);
    EXPECT_NE(w->panel, nullptr);
    w->panel->BindControls();
    w->panel->SetDeviceKind(kind);
    // The panel starts hidden, so a layout seen visible later was shown by SetKeyAssignment and
    // not by the setup.
    w->panel->ShowPanel(false);
    // Three names give the macro indices 0 to 2. The table uses index 3, equal to the list's
    // length, as the first one out of range.
    w->panel->FillMacroList({L"Reload", L"Build", L"Spray"});
    return w;
  }
};

// An edit's text, or "#n": a list's selected item; the control "modifier"
// stands for the modifier options (the lowest one selected, -1 none).
struct Expect {
  const wchar_t* control;
  // The part after the "#" goes through std::stoi, so "#-1" means that nothing is selected.
  // Expected edit texts must not begin with "#", or they would be read as an item.
  std::wstring text;
};

// One row is run in two stages: the record is shown and the controls are checked, then the user's
// change is applied, a record is built and the inputs are checked again. A row for a hidden panel
// ends after the first stage.
struct Case {
  const char* what;
  int kind;                // 1 keyboard, 2 mouse
  KeyAssignment shown;     // the key's current record
  KeyAssignment fallback;  // its default
  // The function's own number, not its position in the function list. It is also the index of the
  // tab page that must be in front.
  int function;            // the function shown, -1 for a hidden panel
  // Checked before the change is made. Controls that matter little to a row are left out, and an
  // empty list checks none.
  std::vector<Expect> controls;
  // Null when the record is to be built back from exactly what was shown.
  std::function<void(paneltest::PanelWindow<Panel>&)> change;  // what the user does before it is built
  // Compared twice, with the returned record and with the panel's current one. Rows with function
  // -1 do not get that far, so their value here is not compared.
  KeyAssignment built;
  std::vector<Expect> after;  // inputs after building (clamped values shown)
};

// Sets the text directly and does no range check itself. Numbers out of range stay in the edit
// until the record is built, which is when the clamped value is expected to appear.
void Type(paneltest::PanelWindow<Panel>& w, const wchar_t* edit, const wchar_t* text) {
  w.Get<CEditUI>(edit)->SetText(text);
}

// The last argument keeps the selection from raising an event. The test counts itemselect
// notifications and expects none, so a noisy selection here would be blamed on the panel.
void Pick(paneltest::PanelWindow<Panel>& w, const wchar_t* combo, int item) {
  w.Get<CComboUI>(combo)->SelectItem(item, false, false);
}

// Runs for both stages, and the stage name goes into the failure message. The ASSERT checks leave
// only this helper, so after a missing control the rest of the list is skipped but the calling
// test goes on.
void CheckControls(paneltest::PanelWindow<Panel>& w, const std::vector<Expect>& list, const char* what,
                   const char* stage) {
  for (const Expect& e : list) {
    const std::string name = platform::ToUtf8(e.control);
    if (name == "modifier") {
      // The modifier is a group of options and not one control, so the panel is asked for it.
      // Option 0 stands for no modifier and option n for bit n - 1 of code1: 0x02 is shown as
      // option 2, and choosing option 4 builds 0x08.
      EXPECT_EQ(w.panel->GetModifierCheck(), std::stoi(e.text.substr(1))) << what << ": " << stage;
      continue;
    }
    CControlUI* c = w.Find(e.control);
    ASSERT_NE(c, nullptr) << what << ": " << name;
    if (!e.text.empty() && e.text[0] == L'#') {
      // GetInterface returns an untyped pointer, null when the control is no combo. Asking for
      // "Combo" first is what makes the cast valid.
      auto* combo = static_cast<CComboUI*>(c->GetInterface(L"Combo"));
      ASSERT_NE(combo, nullptr) << name;
      EXPECT_EQ(combo->GetCurSel(), std::stoi(e.text.substr(1))) << what << ": " << stage << " " << name;
    } else {
      EXPECT_EQ(Text(c), e.text) << what << ": " << stage << " " << name;
    }
  }
}

TEST_F(KeySetPanel, EveryFunctionShownAndBuiltBack) {
  // The default for most mouse rows. A record equal to its default is shown as function 0 whatever
  // its type, so the other rows need a shown record that differs from this one.
  const KeyAssignment left = Rec(0x10, 0x01, 0);
  // The default for most keyboard rows. Rows that show or build the key A itself use usage 0x05 as
  // their default instead, or they could end up on the default function.
  const KeyAssignment keyA = Rec(0x20, 0, 0x04);
  // The key edit shows names in the current language, so the expected texts come from the same
  // resources and the test does not depend on one language.
  const std::wstring nameA = CResourceManager::GetInstance()->GetText(L"keyboard_key_A");
  const std::wstring nameC = CResourceManager::GetInstance()->GetText(L"keyboard_key_C");
  const std::wstring nameF = CResourceManager::GetInstance()->GetText(L"keyboard_key_F");  // the key shown before
  // How the packed rows are worked out: for swing and wheel, code1 holds the delay in its high
  // four bits and the speed in its low four, so 0x23 is delay 2, speed 3. A swing's code2 has the
  // direction in the top bit and the count below it: 0x85 is item 1 with 5. A wheel's code2 is a
  // signed byte: down 5 is 256 - 5 = 0xFB, and a count of 0 on a downward wheel is raised to 1 and
  // gives 0xFF.
  const Case cases[] = {
      {"a key at its default shows the default function", 2, left, left, 0, {}, nullptr, left, {}},
      {"any type at its default, even one the panel never builds",
       1,
       Rec(0xD0, 0xA2, 3),
       Rec(0xD0, 0xA2, 3),
       0,
       {},
       nullptr,
       Rec(0xD0, 0xA2, 3),
       {}},
      {"a type the panel does not build hides it",
       1,
       Rec(0xA0, 0x01, 0),
       keyA,
       -1,
       {},
       nullptr,
       Rec(0xA0, 0x01, 0),
       {}},
      {"mouse button",
       2,
       Rec(0x10, 0x04, 0),
       left,
       1,
       {{L"keyset_mousekey_combo", L"#1"}},
       nullptr,
       Rec(0x10, 0x04, 0),
       {}},
      {"swing right 5",
       2,
       Rec(0x11, 0x23, 0x85),
       left,
       2,
       {{L"keyset_mouseswing_num_edit", L"5"},
        {L"keyset_mouseswing_delay_edit", L"2"},
        {L"keyset_mouseswing_speed_edit", L"3"},
        {L"keyset_mouseswing_combo", L"#1"}},
       nullptr,
       Rec(0x11, 0x23, 0x85),
       {}},
      {"swing numbers beyond their fields are kept in range",
       2,
       Rec(0x11, 0x00, 0x01),
       left,
       2,
       {},
       [](auto& w) {
         // The numbers must be clamped, not masked. The count 200 becomes 127, where its low seven
         // bits would give 72, and the delay 16 becomes 15, where its low four bits would give 0.
         // With the direction bit clear this packs to 0xFF and 0x7F.
         Type(w, L"keyset_mouseswing_num_edit", L"200");
         Type(w, L"keyset_mouseswing_delay_edit", L"16");
         Type(w, L"keyset_mouseswing_speed_edit", L"99");
       },
       Rec(0x11, 0xFF, 0x7F),
       {{L"keyset_mouseswing_num_edit", L"127"},
        {L"keyset_mouseswing_delay_edit", L"15"},
        {L"keyset_mouseswing_speed_edit", L"15"}}},
      {"wheel down 5 is 0xFB",
       2,
       Rec(0x12, 0x14, 0xFB),
       left,
       3,
       {{L"keyset_mousewheel_num_edit", L"5"},
        {L"keyset_mousewheel_combo", L"#1"},
        {L"keyset_mousewheel_delay_edit", L"1"},
        {L"keyset_mousewheel_speed_edit", L"4"}},
       nullptr,
       Rec(0x12, 0x14, 0xFB),
       {}},
      {"wheel up 7",
       2,
       Rec(0x12, 0x00, 0x07),
       left,
       3,
       {{L"keyset_mousewheel_num_edit", L"7"}, {L"keyset_mousewheel_combo", L"#0"}},
       nullptr,
       Rec(0x12, 0x00, 0x07),
       {}},
      {"a wheel count of 0 becomes 1, not a turn of 128",
       2,
       Rec(0x12, 0x00, 0xFB),
       left,
       3,
       {},
       [](auto& w) { Type(w, L"keyset_mousewheel_num_edit", L"0"); },
       Rec(0x12, 0x00, 0xFF),
       {{L"keyset_mousewheel_num_edit", L"1"}}},
      {"DPI on the mouse",
       2,
       Rec(0x13, 2, 0),
       left,
       4,
       {{L"keyset_mousedpi_combo", L"#1"}},
       nullptr,
       Rec(0x13, 2, 0),
       {}},
      {"DPI is no keyboard function", 1, Rec(0x13, 2, 0), keyA, -1, {}, nullptr, Rec(0x13, 2, 0), {}},
      {"fire",
       2,
       Rec(0x14, 50, 3),
       left,
       5,
       {{L"keyset_mousefire_interval_edit", L"50"}, {L"keyset_mousefire_num_edit", L"3"}},
       nullptr,
       Rec(0x14, 50, 3),
       {}},
      {"a fire interval of 1 is stored as 2",
       2,
       Rec(0x14, 50, 3),
       left,
       5,
       {},
       [](auto& w) { Type(w, L"keyset_mousefire_interval_edit", L"1"); },
       Rec(0x14, 2, 3),
       {{L"keyset_mousefire_interval_edit", L"2"}}},
      {"a fire interval of 0 stays 0",
       2,
       Rec(0x14, 50, 3),
       left,
       5,
       {},
       [](auto& w) { Type(w, L"keyset_mousefire_interval_edit", L"0"); },
       Rec(0x14, 0, 3),
       {}},
      {"fire numbers past a byte are kept at 255",
       2,
       Rec(0x14, 50, 3),
       left,
       5,
       {},
       [](auto& w) {
         // Both would wrap if merely cut to a byte: 300 would turn into 44 and 999 into 231. The
         // expected 255 shows that they are limited first.
         Type(w, L"keyset_mousefire_interval_edit", L"300");
         Type(w, L"keyset_mousefire_num_edit", L"999");
       },
       Rec(0x14, 255, 255),
       {{L"keyset_mousefire_interval_edit", L"255"}, {L"keyset_mousefire_num_edit", L"255"}}},
      {"plain key",
       1,
       Rec(0x20, 0, 0x06),
       keyA,
       6,
       {{L"keyset_keyboard_text_edit", nameC}, {L"modifier", L"#0"}},
       nullptr,
       Rec(0x20, 0, 0x06),
       {}},
      {"Shift with a key",
       1,
       Rec(0x20, 0x02, 0x06),
       keyA,
       6,
       {{L"keyset_keyboard_text_edit", nameC}, {L"modifier", L"#2"}},
       nullptr,
       Rec(0x20, 0x02, 0x06),
       {}},
      {"right Ctrl captured is kept as the left bit",
       1,
       Rec(0x20, 0x01, 0x06),
       keyA,
       6,
       {{L"modifier", L"#1"}},
       nullptr,
       Rec(0x20, 0x01, 0x06),
       {}},
      {"several modifier bits show none and build none",
       1,
       Rec(0x20, 0x03, 0x04),
       Rec(0x20, 0, 0x05),
       6,
       {{L"keyset_keyboard_text_edit", nameA}, {L"modifier", L"#0"}},
       nullptr,
       Rec(0x20, 0, 0x04),
       {}},
      {"Win chosen for a key",
       1,
       Rec(0x20, 0, 0x04),
       Rec(0x20, 0, 0x05),
       6,
       {},
       [](auto& w) { w.panel->SelectModifierCheck(4); },
       Rec(0x20, 0x08, 0x04),
       {}},
      {"no key captured builds an empty key",
       1,
       Rec(0x20, 0x02, 0x04),
       Rec(0x20, 0, 0x05),
       6,
       {},
       [](auto& w) {
         // No modifier option and no key name: the shown usage 0x04 must not survive an emptied
         // edit. Compare the rows with usage 0xF0, where the edit still holds a name and the usage
         // is kept.
         w.panel->SelectModifierCheck(-1);
         Type(w, L"keyset_keyboard_text_edit", L"");
       },
       Rec(0x20, 0, 0),
       {}},
      {"a usage no key has leaves the name and keeps the usage",
       1,
       Rec(0x20, 0x02, 0xF0),
       keyA,
       6,
       {{L"keyset_keyboard_text_edit", nameF}, {L"modifier", L"#2"}},
       nullptr,
       Rec(0x20, 0x02, 0xF0),
       {}},
      {"another modifier for a usage no key has keeps the usage",
       1,
       Rec(0x20, 0x02, 0xF0),
       keyA,
       6,
       {},
       [](auto& w) { w.panel->SelectModifierCheck(1); },
       Rec(0x20, 0x01, 0xF0),
       {}},
      {"a plain usage no key has resets the record",
       1,
       Rec(0x20, 0, 0xEE),
       keyA,
       6,
       {{L"keyset_keyboard_text_edit", L""}, {L"modifier", L"#-1"}},
       nullptr,
       Rec(0x20, 0, 0),
       {}},
      {"combination key 0x10",
       1,
       Rec(0x20, 0x10, 0x16),
       keyA,
       11,
       {{L"keyset_combokey_combo", L"#3"}},
       nullptr,
       Rec(0x20, 0x10, 0x16),
       {}},
      {"combination with a usage not in the table keeps the list",
       1,
       Rec(0x20, 0x10, 0x55),
       keyA,
       11,
       {{L"keyset_combokey_combo", L"#7"}},
       nullptr,
       Rec(0x20, 0x10, 0x09),
       {}},
      {"media",
       1,
       Rec(0x30, 0xE9, 0x00),
       keyA,
       7,
       {{L"keyset_media_combo", L"#6"}},
       nullptr,
       Rec(0x30, 0xE9, 0x00),
       {}},
      {"system", 1, Rec(0x40, 2, 0), keyA, 8, {{L"keyset_system_combo", L"#1"}}, nullptr, Rec(0x40, 2, 0), {}},
      {"macro with a repeat mode",
       2,
       Rec(0x70, 1, 2),
       left,
       9,
       {{L"keyset_macro_combo", L"#1"}, {L"keyset_macro_over_combo", L"#2"}},
       nullptr,
       Rec(0x70, 1, 2),
       {}},
      {"macro repeated 3 times",
       2,
       Rec(0x71, 2, 3),
       left,
       9,
       {{L"keyset_macro_combo", L"#2"}, {L"keyset_macro_over_combo", L"#4"}, {L"keyset_macro_cycle_edit", L"3"}},
       nullptr,
       Rec(0x71, 2, 3),
       {}},
      {"repeat items 0 to 3 build type 0x70",
       2,
       Rec(0x71, 2, 3),
       left,
       9,
       {},
       [](auto& w) { Pick(w, L"keyset_macro_over_combo", 3); },
       Rec(0x70, 2, 3),
       {}},
      {"a macro index equal to the list's length shows no macro",
       2,
       Rec(0x70, 3, 0),
       left,
       9,
       {{L"keyset_macro_combo", L"#-1"}, {L"keyset_macro_over_combo", L"#-1"}},
       nullptr,
       Rec(0x70, 3, 0),
       {}},
      {"gun key", 2, Rec(0x72, 2, 0), left, 10, {{L"keyset_gunkey_combo", L"#2"}}, nullptr, Rec(0x72, 2, 0), {}},
      {"gun key without a gun keeps the stored record",
       2,
       Rec(0x72, 7, 0),
       left,
       10,
       {{L"keyset_gunkey_combo", L"#-1"}},
       nullptr,
       Rec(0x72, 7, 0),
       {}},
      {"gun is no keyboard function", 1, Rec(0x72, 1, 0), keyA, -1, {}, nullptr, Rec(0x72, 1, 0), {}},
  };
  // Each row gets a new window, so a failure in one cannot change the result of the next.
  for (const Case& c : cases) {
    // Both kinds use the mouse column here, as this test reads values and states and not
    // positions.
    auto w = Make(c.kind, paneltest::kMouseColumn);
    Panel& p = *w->panel;
    // A key shown before, so that nothing of it may stay.
    p.SetKeyAssignment(KeyAssignPair{Rec(0x20, 0x01, 0x09), keyA});
    // Item 7 is left selected on purpose. The row with usage 0x55, which the list does not have,
    // expects this item to stay and the record built from it to carry 0x09.
    Pick(*w, L"keyset_combokey_combo", 7);
    // The panel is already visible from the record before, so a row with function -1 proves that
    // the panel is hidden again and not just left hidden.
    p.SetKeyAssignment(KeyAssignPair{c.shown, c.fallback});
    CControlUI* layout = w->Find(L"keyset_layout");
    EXPECT_EQ(layout->IsVisible(), c.function >= 0) << c.what;
    if (c.function >= 0) {
      // The selected item's index has to be translated to a function number, because the list
      // depends on the device kind: DPI and gun are missing for the keyboard. The tab pages are
      // compared by function number directly.
      EXPECT_EQ(p.FunctionItemValue(p.GetSelectedFunction()), c.function) << c.what;
      EXPECT_EQ(w->Get<CTabLayoutUI>(L"function_switch_tablayout")->GetCurSel(), c.function) << c.what;
    }
    CheckControls(*w, c.controls, c.what, "shown");
    if (c.function < 0) continue;  // a hidden panel is not asked for a record
    if (c.change) c.change(*w);
    // Building is not a pure read: it writes clamped numbers back into the edits and makes the
    // result the current record. The checks of GetCurrent and of the "after" list therefore have
    // to follow it.
    const KeyAssignPair built = p.GetKeyAssignment();
    // The bytes are cast to int for the message, since a std::uint8_t would be streamed as a
    // character.
    EXPECT_TRUE(KeyAssignmentEquals(built.assignment, c.built))
        << c.what << ": built " << int(built.assignment.type) << " " << int(built.assignment.code1) << " "
        << int(built.assignment.code2);
    // The default passes through unchanged, whatever was built for the key.
    EXPECT_TRUE(KeyAssignmentEquals(built.defaultAssignment, c.fallback)) << c.what;
    EXPECT_TRUE(KeyAssignmentEquals(p.GetCurrent(), c.built)) << c.what;
    CheckControls(*w, c.after, c.what, "after building");
    // Filling the controls from code must not look like a choice by the user, so neither showing
    // nor building may raise itemselect.
    EXPECT_EQ(w->w->notes.Count(L"itemselect"), 0) << c.what;
  }
}

// Edits the list by index as the macro panel would, then checks that a reset replaces the values a
// shown record left behind.
TEST_F(KeySetPanel, TheMacroListFollowsTheMacroPanelAndTheInputsReset) {
  auto w = Make(2, paneltest::kMouseColumn);
  Panel& p = *w->panel;
  auto* macros = w->Get<CComboUI>(L"keyset_macro_combo");
  // Filling the list selects nothing by itself.
  EXPECT_EQ(macros->GetCurSel(), -1);
  p.AddMacroName(L"hd_device_name_text");  // a user's name, never a language key
  p.RenameMacroAt(1, L"Build fast");
  // An empty name is refused, so "Reload" stays. The index -1 in the next call has no effect
  // either.
  p.RenameMacroAt(0, L"");
  p.RenameMacroAt(-1, L"nothing");
  // Removes "Spray", with the added name moving up from 3 to 2. The two removals after it are
  // below and above the list and must change nothing.
  p.RemoveMacroAt(2);
  p.RemoveMacroAt(-1);
  p.RemoveMacroAt(9);
  std::vector<std::wstring> names;
  for (int i = 0; i < macros->GetCount(); ++i) names.push_back(macros->GetItemAt(i)->GetText().GetData());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Reload", L"Build fast", L"hd_device_name_text"}));

  // Type 0x71 is the counted repeat, so code2 is the number of runs and the cycle edit appears
  // with 9. For type 0x70 the same byte is the repeat item.
  p.SetKeyAssignment(KeyAssignPair{Rec(0x71, 1, 9), Rec(0x10, 1, 0)});
  EXPECT_TRUE(p.IsMacroCycleShown());
  p.ResetInputs();
  // The reset selects the first entry, 0, and not the empty choice -1 that a newly filled list
  // has.
  EXPECT_EQ(p.GetInput(Panel::kInputMacro), 0);
  EXPECT_EQ(p.GetMacroOverMode(), 0);
  EXPECT_EQ(p.GetInput(Panel::kInputMedia), 0);
  EXPECT_EQ(p.GetNumber(Panel::kNumberFireInterval), 50);
  EXPECT_EQ(p.GetNumber(Panel::kNumberFireCount), 2);
  // The 9 from the record above is gone, so the reset also covers the edit of the counted repeat.
  EXPECT_EQ(p.GetNumber(Panel::kNumberMacroCycle), 1);

  p.EnableButtons(false);
  // The button for the default is exempt from EnableButtons(false); the three in the loop below
  // follow it.
  EXPECT_TRUE(w->Find(L"key_butt_keydefalut")->IsEnabled());
  for (const wchar_t* b : {L"key_butt_keysave", L"key_butt_keycancel", L"key_butt_prosave"})
    EXPECT_FALSE(w->Find(b)->IsEnabled());
  EXPECT_EQ(w->w->notes.Count(L"itemselect"), 0);
}

TEST_F(KeySetPanel, APanelWithoutItsControlsShowsNothing) {
  // The panel is the window's root and has no children, so each lookup of a control by name comes
  // back empty. The calls below must cope with that.
  ctltest::Headless w(L"<Window size=\"200,100\"><KeySetControl/></Window>", 200, 100);
  auto* p = dynamic_cast<Panel*>(w.pm().GetRoot());
  ASSERT_NE(p, nullptr);
  p->BindControls();
  p->SetDeviceKind(1);
  p->FillMacroList({L"one"});
  p->SetKeyAssignment(KeyAssignPair{Rec(0x10, 2, 0), Rec(0x10, 1, 0)});
  EXPECT_EQ(p->FindFunctionItem(1), -1);
  EXPECT_EQ(p->GetSelectedFunction(), -1);
  EXPECT_EQ(p->GetModifierCheck(), -1);
  // The count is taken from the list control and not from the names passed in, so it is 0 although
  // one name was given.
  EXPECT_EQ(p->GetMacroCount(), 0);
  // No function chosen builds the default.
  EXPECT_TRUE(KeyAssignmentEquals(p->GetKeyAssignment().assignment, Rec(0x10, 1, 0)));
}

// The look: a keyboard key with Ctrl under the keyboard, a mouse wheel beside the mouse.
TEST_F(KeySetPanel, TheLookUnderTheKeyboardAndBesideTheMouse) {
  auto kb = Make(1, paneltest::kKeyboardStrip);
  kb->panel->SetKeyAssignment(KeyAssignPair{Rec(0x20, 0x01, 0x06), Rec(0x20, 0, 0x04)});
  // The image is as large as the host, so control positions can be used as pixel coordinates once
  // Save has been given it.
  ctltest::Image kbImage(kb->host.width, kb->host.height);
  kb->Save("keyset_panel_keyboard.png", kbImage);
  // Side by side in the strip: both cards start on the same line.
  const RECT function = kb->Find(L"keyset_function_combo")->GetParent()->GetParent()->GetPos();
  const RECT page = kb->Find(L"function_switch_tablayout")->GetParent()->GetPos();
  EXPECT_EQ(function.top, page.top);
  EXPECT_LE(page.right, kb->host.width);
  // The chosen modifier is drawn in the accent colour.
  const RECT ctrl = kb->Find(L"key_ComBox_check_1")->GetPos();
  // Sampled 3 pixels inside the left edge at half height.
  const ctltest::Pixel on = kbImage.At(ctrl.left + 3, (ctrl.top + ctrl.bottom) / 2);
  // The accent is a strong red, so red must exceed green by more than 60. A grey or white surface
  // has nearly equal channels and would fail.
  EXPECT_GT(on.r, on.g + 60);

  auto ms = Make(2, paneltest::kMouseColumn);
  // A wheel record with both bytes packed: delay 1 and speed 2 in 0x12, and 256 - 3 = 0xFD for
  // down 3.
  ms->panel->SetKeyAssignment(KeyAssignPair{Rec(0x12, 0x12, 0xFD), Rec(0x10, 1, 0)});
  ctltest::Image msImage(ms->host.width, ms->host.height);
  ms->Save("keyset_panel_mouse.png", msImage);
  // Stacked in the column, and nothing drawn past its edges.
  const RECT mFunction = ms->Find(L"keyset_function_combo")->GetParent()->GetParent()->GetPos();
  const RECT mPage = ms->Find(L"function_switch_tablayout")->GetParent()->GetPos();
  // Strictly less, so the two cards may not touch or overlap.
  EXPECT_LT(mFunction.bottom, mPage.top);
  EXPECT_LE(mPage.bottom, ms->host.height);
  EXPECT_LE(mPage.right, ms->host.width);
  // A keyboard key on the mouse: the modifiers fit the narrow page.
  ms->panel->SetKeyAssignment(KeyAssignPair{Rec(0x20, 0x04, 0x2C), Rec(0x10, 1, 0)});
  ctltest::Image keyImage(ms->host.width, ms->host.height);
  ms->Save("keyset_panel_mouse_key.png", keyImage);
  // The limit was measured while the wheel page was shown. The last modifier option must stay
  // inside that same right edge.
  EXPECT_LE(ms->Find(L"key_ComBox_check_4")->GetPos().right, mPage.right);
}

}  // namespace
