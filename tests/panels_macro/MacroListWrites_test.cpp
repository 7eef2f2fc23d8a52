// The macro list when "macro.config" cannot be written (a full, locked or
// read-only disk): the panel keeps the change, the list stays due and lands
// whole once the disk takes it; the note about a damaged list read at start
// goes once the list is handed over again.
#include <cerrno>

#include "platform/shell/writer.h"
#include "tests/panels_macro/MacroFixture.h"

namespace macrotest {
namespace {

class MacroListWrites : public MacroPanel, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    platform::testing::SetWriteFault("", 0);
    MacroPanel::TearDown();
  }
  void Refuse() { platform::testing::SetWriteFault(users.string(), GetParam()); }
  void Allow() { platform::testing::SetWriteFault("", 0); }
};

TEST_P(MacroListWrites, AListThatFailedStaysDueAndLandsWhole) {
  WriteMacros({"alpha"});
  ASSERT_NE(Open(), nullptr);
  ScopedEnv data{"XDG_DATA_HOME", users.parent_path().string()};
  const std::string before = ReadBytes(users / "macro.config");

  Refuse();
  EXPECT_EQ(panel->AddMacro().str(), L"macro_1");
  Select(1);
  window->Find(L"macro_edit_macroname")->SetText(L"renamed");
  int index = -1;
  EXPECT_EQ(panel->RenameSelectedMacro(index).str(), L"renamed");
  EXPECT_EQ(ItemNames(), (std::vector<std::wstring>{L"alpha", L"renamed"}));
  EXPECT_EQ(ReadBytes(users / "macro.config"), before);
  EXPECT_EQ(platform::DueFiles(), std::vector<std::string>{(users / "macro.config").string()});
  platform::RetryDueWrites();
  EXPECT_EQ(ReadBytes(users / "macro.config"), before) << "the disk still refuses it";

  Allow();
  platform::RetryDueWrites();
  EXPECT_TRUE(platform::DueFiles().empty());
  EXPECT_EQ(ConfigNames(), (std::vector<std::string>{"alpha", "renamed"}));
  EXPECT_EQ(Config()["MacroInfo"][1]["Guid"].asString(), WideToUtf8(Names()->GetItemAt(1)->GetUserData().str()));
}

INSTANTIATE_TEST_SUITE_P(Errors, MacroListWrites, ::testing::Values(ENOSPC, EACCES, EROFS), [](const auto& info) {
  return std::string(info.param == ENOSPC ? "NoSpace" : info.param == EACCES ? "Denied" : "ReadOnly");
});

TEST_F(MacroPanel, TheDamagedListNoteGoesOnceTheListIsHandedOverAgain) {
  WriteMacros({"alpha"}, Json::Value(Json::arrayValue));
  WriteBytes(users / "macro.config", R"({"MacroInfo": [{"Guid": "g0", "MacroName": "alpha"}, )");
  ASSERT_NE(Open(), nullptr);
  DuiLib::CControlUI* notice = window->Find(L"macro_list_notice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->IsVisible());
  // The next change hands the list over whole: it lands, or stays due and
  // is told on the status line until it does.
  panel->AddMacro();
  EXPECT_FALSE(notice->IsVisible());
  EXPECT_EQ(Config()["MacroInfo"].size(), 2u);
}

}  // namespace
}  // namespace macrotest
