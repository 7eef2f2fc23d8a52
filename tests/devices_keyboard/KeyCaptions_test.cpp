#include "devices/keyboard/KeyCaptions.h"

#include <gtest/gtest.h>

using namespace kbd;

namespace {

KeyAssignment Code(std::uint8_t type, std::uint8_t code1, std::uint8_t code2) {
  KeyAssignment a;
  a.type = type;
  a.code1 = code1;
  a.code2 = code2;
  return a;
}

// Translation that shows the language key in brackets, so a test sees which
// texts were looked up and which were shown as they are.
std::wstring Tr(const wchar_t* key) { return L"[" + std::wstring(key) + L"]"; }

}  // namespace

TEST(KeyCaptions, CaptionTable) {
  struct Case {
    KeyAssignment code;
    const wchar_t* text;  // null: the tooltip is left as it was
  };
  const std::vector<std::wstring> macros = {L"Reload", L"Build"};
  const Case cases[] = {
      {Code(0x20, 0x00, 0x04), L"[keyboard_key_A]"},
      {Code(0x20, 0x01, 0x00), L"[keyboard_key_LCtrl]"},
      {Code(0x20, 0x01, 0x04), L"[keyboard_key_LCtrl]+[keyboard_key_A]"},
      // Several modifier bits name no row: only the key is read.
      {Code(0x20, 0x03, 0x04), L"[keyboard_key_A]"},
      {Code(0x20, 0x84, 0x29), L"[keyboard_key_Esc]"},
      {Code(0x20, 0x04, 0x29), L"[keyboard_key_LAlt]+[keyboard_key_Esc]"},
      // Right Ctrl with a key is one of the named combinations.
      {Code(0x20, 0x10, 0x12), L"[custem_open]"},
      {Code(0x20, 0x00, 0x00), L"[com_key_nothing]"},
      {Code(0x30, 0xCD, 0x00), L"[media_play]"},
      {Code(0x40, 0x02, 0x00), L"[system_sleep]"},
      {Code(0x10, 0x04, 0x00), L"[mouse_key_middle]"},
      {Code(0x11, 0x03, 0x85), L"[mouse_key_right_Swing]"},
      {Code(0x12, 0x03, 0x05), L"[mouse_key_up_Swing]"},
      {Code(0xA0, 0x01, 0x00), L"[keyboard_key_FN]"},
      {Code(0xD0, 0xA2, 0x03), L"[keyboard_key_M3]"},
      {Code(0x70, 0x01, 0x00), L"Build"},
      {Code(0x71, 0x00, 0x05), L"Reload"},
      {Code(0x70, 0x02, 0x00), nullptr},  // past the macro list
      {Code(0xB0, 0x01, 0x02), nullptr},
      {Code(0x80, 0x00, 0x00), L"\u5173\u95ed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.code.type) << " " << int(c.code.code1) << " "
                                    << int(c.code.code2));
    const auto text = AssignmentText(c.code, macros, Tr);
    if (!c.text) {
      EXPECT_FALSE(text.has_value());
    } else {
      ASSERT_TRUE(text.has_value());
      EXPECT_EQ(*text, c.text);
    }
  }
  EXPECT_FALSE(AssignmentText(Code(0x70, 0x00, 0x00), {}, Tr).has_value());
}

TEST(KeyCaptions, DefaultNamesComeFromTheKeyTable) {
  EXPECT_STREQ(DefaultKeyName(Code(0x20, 0x00, 0x29)), L"keyboard_key_Esc");
  EXPECT_STREQ(DefaultKeyName(Code(0xA0, 0x01, 0x00)), L"keyboard_key_FN");
  EXPECT_STREQ(DefaultKeyName(Code(0x20, 0x00, 0x00)), L"");
  EXPECT_STREQ(DefaultKeyName(Code(0xA0, 0x24, 0x00)), L"");
}
