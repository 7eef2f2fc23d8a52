// What the mouse page says about its keys: captions by type, the key list
// beside the picture, the tooltips, the logo, and the marks of the selection.
#include <gtest/gtest.h>

#include "MousePage.h"
#include "controls/DeviceKeyButtonUI.h"
#include "devices/mouse/MouseKeyCaptions.h"
#include "devices/mouse/MouseTables.h"
#include "tests/core/ProfileTestFiles.h"

namespace {

using namespace mousetest;

// Language keys in brackets, so a caption shows which texts it was made of.
std::wstring Bracket(const wchar_t* key) { return L"[" + std::wstring(key) + L"]"; }

TEST(MouseCaptions, ByType) {
  struct Case {
    std::uint8_t type, code1, code2;
    const wchar_t* want;  // null: no caption
  };
  // For type 0x20, code1 is a set of modifier bits and code2 the key: 0x03 is left Ctrl (1) plus
  // left Shift (2), written in that order before A (0x04). With no key the modifier stands alone,
  // and with neither the caption says nothing is assigned. Types 0x70 and 0x71 take a macro index
  // counted from 0 in code1, so 1 names the second macro and 2 is past the list.
  const Case cases[] = {
      {0x20, 0x00, 0x04, L"[keyboard_key_A]"},
      {0x20, 0x01, 0x04, L"[keyboard_key_LCtrl]+[keyboard_key_A]"},
      {0x20, 0x03, 0x04, L"[keyboard_key_LCtrl]+[keyboard_key_LShift]+[keyboard_key_A]"},
      {0x20, 0x02, 0x00, L"[keyboard_key_LShift]"},
      {0x20, 0x00, 0x00, L"[com_key_nothing]"},
      {0x20, 0x00, 0xF0, nullptr},  // no usage of that number
      {0x10, 0x04, 0x00, L"[mouse_key_middle]"},
      {0x10, 0x40, 0x00, nullptr},
      {0x11, 0x21, 0x83, L"[mouse_key_right_Swing]"},
      {0x12, 0x21, 0x05, L"[mouse_key_up_Swing]"},
      {0x13, 0x03, 0x00, L"[mouse_key_DPI_loop]"},
      {0x14, 0x78, 0x02, L"[mouse_key_fire_key]"},
      {0x16, 0x90, 0x01, L"[mouse_key_DPI_shift]"},
      {0x22, 0x00, 0x03, L"[custem_save]"},
      {0x23, 0x00, 0x00, L"[show_window]"},
      {0x30, 0xE9, 0x00, L"[media_vol_add]"},
      {0x30, 0x23, 0x02, L"[web_text]"},
      {0x40, 0x02, 0x00, L"[system_sleep]"},
      {0x70, 0x01, 0x00, L"Second"},
      {0x71, 0x02, 0x05, nullptr},  // past the macro list
      {0x72, 0x02, 0x00, L"[gun_3_txt]"},
      {0x72, 0x04, 0x00, nullptr},
      {0xA0, 0x1B, 0x00, L"[keyboard_key_GM]"},
      {0xA0, 0x02, 0x00, L"[mouse_key_smart_key]"},
      {0xA0, 0x00, 0x00, L"[com_key_nothing]"},
      {0x15, 0x01, 0x01, nullptr},
      {0xB0, 0x01, 0x01, nullptr},
      {0xD0, 0xA2, 0x01, L"\u5173\u95ed"},
  };
  // Macro names are the user's own text and must come out without brackets, unlike the language
  // keys.
  const std::vector<std::wstring> macros = {L"First", L"Second"};
  for (const Case& c : cases) {
    KeyAssignment a;
    a.type = c.type;
    a.code1 = c.code1;
    a.code2 = c.code2;
    const auto caption = mouse::KeyCaption(a, macros, Bracket);
    if (!c.want) {
      // The bytes are cast to int because a uint8_t would be streamed as a character.
      EXPECT_FALSE(caption.has_value()) << std::hex << int(c.type) << " " << int(c.code1) << " " << int(c.code2);
      continue;
    }
    // Asserted, not just expected, because the next line dereferences the caption.
    ASSERT_TRUE(caption.has_value()) << std::hex << int(c.type) << " " << int(c.code1);
    EXPECT_EQ(*caption, c.want) << std::hex << int(c.type) << " " << int(c.code1) << " " << int(c.code2);
  }
}

class MouseKeys : public ::testing::Test {
 protected:
  // The macro file is written before the profile is loaded, so every test starts with one macro,
  // Sniper, at index 0.
  void SetUp() override {
    proftest::WriteText(m.UserFile("macro.config"), R"({"MacroInfo": [{"Guid": "a", "MacroName": "Sniper"}]})");
    m.page().LoadProfileData();
    m.page().InitProfileData();
  }
  DuiLib::CListUI* List() { return m.Get<DuiLib::CListUI>(L"device_setkeyinfo_list"); }
  // Label 0 of a row is the key's name and label 1 what the key does. Neither the row nor the
  // label is checked, so both must exist before this is called.
  std::wstring RowText(int row, int label) {
    auto* r = static_cast<DuiLib::CListContainerElementUI*>(List()->GetItemAt(row));
    return r->GetItemAt(label)->GetText().GetData();
  }
  // The whole list is read, changed at one place and set again, so the other keys keep their
  // assignments. The key must be a valid index.
  void Assign(int key, KeyAssignment a) {
    std::vector<KeyAssignPair> keys = m.page().GetKeyAssignments();
    keys[key].assignment = a;
    m.page().SetKeyAssignments(keys);
  }
  MousePage m;
};

TEST_F(MouseKeys, TheListNamesEveryKeyAndWhatItDoes) {
  m.page().RefreshKeyInfoList();
  // One row per key, in key order; the tests rely on the row number being the key number.
  ASSERT_EQ(List()->GetCount(), 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(RowText(i, 0), m.page().Translate(mouse::MouseKeyNameTable[i]).str()) << i;
    EXPECT_TRUE(List()->GetItemAt(i)->IsVisible()) << i;
  }
  EXPECT_EQ(RowText(0, 1), m.page().Translate(L"mouse_key_left").str());
  EXPECT_EQ(RowText(8, 1), m.page().Translate(L"keyboard_key_GM").str());
  auto* row = static_cast<DuiLib::CListContainerElementUI*>(List()->GetItemAt(0));
  EXPECT_EQ(static_cast<DuiLib::CLabelUI*>(row->GetItemAt(1))->GetTextColor(), 0xFF0099FFu);
  CDeviceKeyButtonUI* fire = m.page().GetKeyButton(10);
  EXPECT_EQ(fire->GetUserToolTitle(), m.page().Translate(L"mouse_key_fire_key"));
  EXPECT_EQ(fire->GetUserToolText(), m.page().Translate(L"mouse_key_fire_key"));
  // The logo names the lighting and the current effect.
  const CDuiString logo = m.page().GetLogoButton()->GetUserToolText();
  EXPECT_EQ(m.page().GetLogoButton()->GetUserToolTitle(), L"Logo");
  // Find returns -1 when the text is not there, so this only asks that the effect's name occurs
  // somewhere in the tooltip.
  EXPECT_NE(logo.Find(m.page().Translate(L"light_mode_wave")), -1) << logo.GetData();
}

TEST_F(MouseKeys, RowsShowOnlyForKeysThatAreSwitchedOn) {
  // A key that is switched off keeps its row and only hides it, so the rows after it do not move
  // up. The list changes on a refresh, which is why one follows each change of state.
  m.page().GetKeyButton(4)->SetStateFlag(0);
  m.page().RefreshKeyInfoList();
  EXPECT_FALSE(List()->GetItemAt(4)->IsVisible());
  EXPECT_TRUE(List()->GetItemAt(5)->IsVisible());
  m.page().EnableKeyButtons();
  m.page().RefreshKeyInfoList();
  EXPECT_TRUE(List()->GetItemAt(4)->IsVisible());
}

TEST_F(MouseKeys, AMacroPastTheListKeepsTheOldTooltip) {
  Assign(3, {0, kKeyTypeMacro, 0, 1, 0});
  m.page().RefreshKeyInfoList();
  EXPECT_EQ(m.page().GetKeyButton(3)->GetUserToolText().str(), L"Sniper");
  // Index 1 is one past the only macro, so there is no caption to show. The button then keeps the
  // tooltip of the earlier, valid assignment.
  Assign(3, {0, kKeyTypeMacro, 1, 1, 0});
  m.page().RefreshKeyInfoList();
  EXPECT_EQ(m.page().GetKeyButton(3)->GetUserToolText().str(), L"Sniper");
  // Its row is made for the keys after it, and left empty.
  EXPECT_EQ(RowText(3, 1), L"");
  EXPECT_FALSE(List()->GetItemAt(3)->IsVisible());
}

TEST_F(MouseKeys, SelectionMarks) {
  CDeviceKeyButtonUI* left = m.page().GetKeyButton(0);
  CDeviceKeyButtonUI* right = m.page().GetKeyButton(1);
  m.page().SelectKey(0);
  // The getter counts the other way round: 0 means the mark is shown and 1 that it is hidden.
  EXPECT_EQ(left->GetKeySetImageHidden(), 0);
  EXPECT_EQ(left->GetCustomAssigned(), 1);
  // Selecting another key drops the mark of a key that still has its default.
  m.page().SelectKey(1);
  EXPECT_EQ(left->GetKeySetImageHidden(), 1);
  EXPECT_EQ(right->GetKeySetImageHidden(), 0);
  // Selecting it again, still at its default, hides its own mark.
  m.page().SelectKey(1);
  EXPECT_EQ(right->GetKeySetImageHidden(), 1);
  EXPECT_EQ(right->GetCustomAssigned(), 0);
  // A changed key keeps its mark.
  m.page().SelectKey(2);
  KeyAssignPair pair = m.page().GetKeyAssignments()[2];
  // Keyboard key A without modifiers differs from the key's default, and that difference is what
  // keeps the mark when the selection moves on to key 3.
  pair.assignment = {0, kKeyTypeKeyboard, 0, 0x04, 0};
  m.page().SetSelectedKeyAssignment(pair);
  m.page().SelectKey(3);
  EXPECT_EQ(m.page().GetKeyButton(2)->GetKeySetImageHidden(), 0);
  // Works out the marks from the assignments and not from the selection: key 2 is changed and
  // keeps its mark, while key 3 is selected but still at its default and loses it.
  m.page().MarkModifiedKeys();
  EXPECT_EQ(m.page().GetKeyButton(2)->GetKeySetImageHidden(), 0);
  EXPECT_EQ(m.page().GetKeyButton(3)->GetKeySetImageHidden(), 1);
  // Hides every mark, even that of a changed key; the assignment itself is not touched by this
  // check.
  m.page().HideKeySetMarks();
  EXPECT_EQ(m.page().GetKeyButton(2)->GetKeySetImageHidden(), 1);
}

TEST_F(MouseKeys, AnAssignmentWithoutASelectionIsIgnored) {
  const std::vector<KeyAssignPair> before = m.page().GetKeyAssignments();
  KeyAssignPair pair;
  pair.assignment = {0, kKeyTypeKeyboard, 0, 0x05, 0};
  m.page().SetSelectedKeyAssignment(pair);  // nothing selected yet
  // There are only 11 keys, so selecting 40 leaves nothing selected and the second assignment has
  // to be ignored like the first.
  m.page().SelectKey(40);
  m.page().SetSelectedKeyAssignment(pair);
  const std::vector<KeyAssignPair> after = m.page().GetKeyAssignments();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_TRUE(KeyAssignmentEquals(after[i].assignment, before[i].assignment));
  m.page().SelectKey(7);
  m.page().SetSelectedKeyAssignment(pair);
  EXPECT_EQ(m.page().GetKeyAssignments()[7].assignment.code2, 0x05);
  // The profile data must hold the new assignment at once, without a save in between.
  EXPECT_EQ(m.page().ProfileData().GetKeyList()[7].assignment.code2, 0x05);
}

TEST_F(MouseKeys, AReadMapsOnlyWhatTheMouseHolds) {
  // Keys met again after a mouse with fewer keys: nothing stale remains.
  auto mouse = m.Plug(sim::Kind::Mouse);
  m.page().ReadDeviceConfig(0);
  pagetest::Settle(m.page());
  // The first read maps key 9 to 9. Without this the later check could not tell a cleared entry
  // from one that was never filled.
  EXPECT_EQ(m.page().KeyToHardware().at(9), 9);
  {
    auto lock = mouse->Lock();
    // Byte 5 of the info block is the number of keys the mouse reports. With 8, keys 0 to 7 still
    // map to themselves and those above have no place.
    mouse->Firmware().InfoBlock()[5] = 8;
  }
  m.page().ReadDeviceConfig(0);
  pagetest::Settle(m.page());
  // The map keeps an entry for each of the page's 11 keys, and those the mouse lacks are marked
  // instead of removed, so looking one up with at() does not throw.
  ASSERT_EQ(m.page().KeyToHardware().size(), 11u);
  EXPECT_EQ(m.page().KeyToHardware().at(7), 7);
  EXPECT_EQ(m.page().KeyToHardware().at(9), mouse::kNoHardwareKey);
  EXPECT_EQ(m.page().KeyToHardware().at(10), mouse::kNoHardwareKey);
}

// A key whose place on the mouse is not known says so in its row, whole: the
// caption wraps and its row grows to hold every line, no tooltip needed.
TEST_F(MouseKeys, AKeyWhosePlaceIsNotKnownSaysSoWholeInItsRow) {
  auto mouse = m.Plug(sim::Kind::Mouse);
  {
    auto lock = mouse->Lock();
    // With 8 keys reported, key 9 has no place on the mouse while key 0 still has one and serves
    // as the row to compare with.
    mouse->Firmware().InfoBlock()[5] = 8;
  }
  m.page().ReadDeviceConfig(0);
  pagetest::Settle(m.page());
  m.page().RefreshKeyInfoList();
  const std::wstring note = m.page().Translate(L"key_not_known").str();
  // An empty note would make the ends_with check below pass for any text.
  ASSERT_FALSE(note.empty());
  auto row = [&](int i) { return static_cast<DuiLib::CListContainerElementUI*>(List()->GetItemAt(i)); };
  EXPECT_TRUE(RowText(9, 1).ends_with(note)) << platform::ToUtf8(RowText(9, 1));
  EXPECT_EQ(RowText(0, 1).find(note), std::wstring::npos);
  auto* caption = static_cast<DuiLib::CLabelUI*>(row(9)->GetItemAt(1));
  // Either flag would keep the label from wrapping and cut the text short, so both must be off.
  EXPECT_EQ(caption->GetTextStyle() & (DT_END_ELLIPSIS | DT_SINGLELINE), 0u) << "the reason may be cut";
  // Row 0 carries no note, so its height stands for an ordinary row and the noted one has to be
  // taller.
  EXPECT_GT(row(9)->GetFixedHeight(), row(0)->GetFixedHeight()) << "the row holds one line only";
}

}  // namespace
