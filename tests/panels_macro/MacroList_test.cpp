// The macro list against its files: names of new and imported macros, the
// 50-macro limit, rename and delete, a list file that is gone, and hostile
// macro files and lists.
#include "tests/panels_macro/MacroFixture.h"

namespace macrotest {
namespace {

TEST_F(MacroPanel, NewAndImportedMacrosTakeTheFirstFreeName) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::wstring expected;
  };
  const Case cases[] = {
      {"add", {}, L"macro_1"},
      {"add", {"macro_1", "macro_3"}, L"macro_2"},
      {"add", {"Macro_1"}, L"macro_2"},
      {"import", {"q"}, L"a"},
      {"import", {"a", "a_1"}, L"a_1_2"},
      {"import", {"A", "a_1", "a_1_2"}, L"a_1_2_3"},
  };
  const fs::path source = fs::path(scratch.path()) / "a.mac";
  Json::Value macro;
  macro["Guid"] = "../elsewhere";
  macro["MacroName"] = "not used";
  macro["Version"] = 64;
  macro["Events"].append(Event("down", 4, 10, "30"));
  macro["Events"].append(Event("up", 4, 10, 0));
  WriteBytes(source, Text(macro));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " after " + std::to_string(c.names.size()));
    window.reset();
    fs::remove_all(users);
    fs::create_directories(users);
    WriteMacros(c.names);
    ASSERT_NE(Open(), nullptr);
    const bool add = std::string(c.what) == "add";
    const DuiLib::CDuiString name = add ? panel->AddMacro() : panel->ImportMacro(source.wstring().c_str());
    EXPECT_EQ(name.str(), c.expected);
    ASSERT_EQ(ItemNames().size(), c.names.size() + 1);
    EXPECT_EQ(ItemNames().back(), c.expected);
    EXPECT_EQ(platform::FromUtf8(ConfigNames().back()), c.expected);
    const std::string guid = Config()["MacroInfo"][static_cast<int>(c.names.size())]["Guid"].asString();
    EXPECT_TRUE(macros::IsMacroGuid(guid)) << guid;
    EXPECT_EQ(Names()->GetCurSel(), static_cast<int>(c.names.size()));
    if (add) {
      EXPECT_FALSE(fs::exists(users / (guid + ".mac")));  // written at the first save
    } else {
      const Json::Value doc = MacroFile(guid);
      EXPECT_EQ(doc["Guid"].asString(), guid);
      EXPECT_EQ(doc["Events"], macro["Events"]);
      EXPECT_EQ(Rows().size(), 2u);  // shown at once
    }
  }
}

TEST_F(MacroPanel, FiftyMacrosAreTheLimitForAddAndImport) {
  std::vector<std::string> names;
  for (int i = 0; i < macros::kMaxMacros; ++i) names.push_back(std::string("m").append(std::to_string(i)));
  WriteMacros(names);
  const fs::path source = fs::path(scratch.path()) / "in.mac";
  WriteBytes(source, R"({"Events": []})");
  ASSERT_NE(Open(), nullptr);
  const auto before = Snapshot(users);
  EXPECT_TRUE(panel->AddMacro().IsEmpty());
  EXPECT_TRUE(panel->ImportMacro(source.wstring().c_str()).IsEmpty());
  EXPECT_EQ(Snapshot(users), before);
  EXPECT_EQ(ItemNames().size(), 50u);
}

TEST_F(MacroPanel, RenameRefusesBlanksAndNamesInUseAndKeepsTheFile) {
  WriteMacros({"Jump", "Dash"}, Json::Value(Json::arrayValue));
  ASSERT_NE(Open(), nullptr);
  Select(1);
  struct Case {
    std::wstring text;
    int index;
    std::wstring result;
    std::string stored;
  };
  const Case cases[] = {
      {L"Dash", 1, L"", "Dash"},        {L"DASH", 1, L"", "Dash"},           {L"jump", 1, L"", "Dash"},
      {L"   ", -1, L"IsEmpty", "Dash"}, {L"Sprint", 1, L"Sprint", "Sprint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.text));
    SetText(L"macro_edit_macroname", c.text.c_str());
    int index = 7;
    EXPECT_EQ(panel->RenameSelectedMacro(index).str(), c.result);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(ConfigNames()[1], c.stored);
    EXPECT_EQ(platform::ToUtf8(ItemNames()[1]), c.stored);
  }
  EXPECT_EQ(MacroFile("g1")["MacroName"], "Dash");  // follows at the next save
  Names()->SelectItem(-1, false, false);
  int index = 7;
  EXPECT_TRUE(panel->RenameSelectedMacro(index).IsEmpty());
  EXPECT_EQ(index, -1);
}

TEST_F(MacroPanel, DeletingMovesTheLaterMacrosUpAndTheLastOneLocksTheEditor) {
  WriteMacros({"a", "b", "c", "d"}, Json::Value(Json::arrayValue));
  ASSERT_NE(Open(), nullptr);
  Select(1);
  EXPECT_EQ(panel->DeleteSelectedMacro(), 1);
  EXPECT_FALSE(fs::exists(users / "g1.mac"));
  EXPECT_EQ(ConfigNames(), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(Config()["MacroInfo"][1]["Guid"], "g2");
  EXPECT_EQ(ItemNames(), (std::vector<std::wstring>{L"a", L"c", L"d"}));
  EXPECT_EQ(window->Find(L"macro_edit_macroname")->GetText().str(), L"a");

  window.reset();
  fs::remove_all(users);
  fs::create_directories(users);
  WriteMacros({"only"}, Json::Value(Json::arrayValue));
  ASSERT_NE(Open(), nullptr);
  Select(0);
  EXPECT_EQ(panel->DeleteSelectedMacro(), 0);
  EXPECT_TRUE(Config()["MacroInfo"].isArray());
  EXPECT_EQ(Config()["MacroInfo"].size(), 0u);
  EXPECT_EQ(window->Find(L"macro_edit_macroname")->GetText().str(), L"");
  for (const wchar_t* name : {L"macro_action_layout", L"mouse_move_layout", L"macro_btn_export", L"macro_btn_name_sub",
                              L"macro_btn_name_edit"})
    EXPECT_FALSE(window->Find(name)->IsEnabled()) << platform::ToUtf8(name);
  EXPECT_EQ(panel->DeleteSelectedMacro(), -1);
}

TEST_F(MacroPanel, AListFileThatIsGoneIsRebuiltFromTheList) {
  WriteMacros({"a", "b"});
  ASSERT_NE(Open(), nullptr);
  fs::remove(users / "macro.config");
  panel->AddMacro();
  const Json::Value info = Config()["MacroInfo"];
  ASSERT_EQ(info.size(), 3u);
  for (const Json::Value& e : info) EXPECT_TRUE(e.isObject()) << Text(info);
  EXPECT_EQ(info[0]["Guid"], "g0");
  EXPECT_EQ(info[1]["MacroName"], "b");
  EXPECT_EQ(info[2]["MacroName"], "macro_1");
}

// Found by fuzzing: a list file that could not be read was overwritten by
// the first change, with nothing of it kept.
TEST_F(MacroPanel, AnUnreadableListIsKeptBeforeItIsReplaced) {
  for (const std::string text : {"{\"MacroInfo\": {\"0\": 1}}", "[1, 2]", "\x01not json"}) {
    SCOPED_TRACE(text);
    fs::remove_all(users);
    fs::create_directories(users);
    std::ofstream(users / "macro.config", std::ios::binary) << text;
    ASSERT_NE(Open(), nullptr);
    panel->AddMacro();
    EXPECT_EQ(ReadBytes(users / "macro.config.bak"), text);
    EXPECT_EQ(Config()["MacroInfo"].size(), 1u);
  }
}

TEST_F(MacroPanel, ANeverSavedMacroExportsAsAnEmptyFile) {
  ASSERT_NE(Open(), nullptr);
  panel->AddMacro();
  panel->OnMacroSelected();
  EXPECT_TRUE(Rows().empty());
  const fs::path target = fs::path(scratch.path()) / "out.mac";
  panel->ExportSelectedMacro(target.wstring().c_str());
  ASSERT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  panel->OnSaveMacro();
  panel->ExportSelectedMacro(target.wstring().c_str());
  EXPECT_EQ(Parse(ReadBytes(target))["Version"], 64);
}

TEST_F(MacroPanel, HostileMacroFilesChangeNothing) {
  WriteMacros({"a"}, Json::Value(Json::arrayValue));
  ASSERT_NE(Open(), nullptr);
  Json::Value textButton = Parse(R"({"Events": [{"Action": "down", "Button": "4", "Delay": "0", "Type": 10}]})");
  Json::Value bigButton = Parse(R"({"Events": [{"Action": "down", "Button": 300, "Delay": "0", "Type": 10}]})");
  Json::Value badType = Parse(R"({"Events": [{"Action": "down", "Button": 4, "Delay": "0", "Type": 77}]})");
  Json::Value badDelay = Parse(R"({"Events": [{"Action": "down", "Button": 4, "Delay": "70000", "Type": 10}]})");
  Json::Value negDelay = Parse(R"({"Events": [{"Action": "down", "Button": 4, "Delay": -5, "Type": 10}]})");
  Json::Value badAction = Parse(R"({"Events": [{"Action": 1, "Button": 4, "Delay": "0", "Type": 10}]})");
  Json::Value eventsObject = Parse(R"({"Events": {"0": 1}})");
  Json::Value tooMany;
  for (int i = 0; i <= macros::kMaxRows; ++i) tooMany["Events"].append(Event("up", 4, 10, "0"));
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"an array", "[1, 2]"},
      {"a button as text", Text(textButton)},
      {"a button past a byte", Text(bigButton)},
      {"an unknown type", Text(badType)},
      {"a delay past 65535", Text(badDelay)},
      {"a negative delay", Text(negDelay)},
      {"an action that is no text", Text(badAction)},
      {"events that are no array", Text(eventsObject)},
      {"more events than a recording makes", Text(tooMany)},
      {"binary", std::string("\x7f"
                             "ELF\x02\x01\x01\0\0\0",
                             10)},
      {"empty", ""},
  };
  const fs::path source = fs::path(scratch.path()) / "in.mac";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(source, c.bytes);
    const auto before = Snapshot(users);
    EXPECT_TRUE(panel->ImportMacro(source.wstring().c_str()).IsEmpty());
    EXPECT_EQ(Snapshot(users), before);
    EXPECT_EQ(ItemNames().size(), 1u);
  }
}

TEST_F(MacroPanel, AMacroFileOfWrongTypesShowsWhatItCanAndChangesNothing) {
  WriteMacros({"m"});
  WriteBytes(users / "g0.mac", R"({"Events": ["x", 5, null,
      {"Action": 3, "Button": "4", "Delay": {}, "Type": "10"},
      {"Action": "down", "Button": 4, "Delay": "5", "Type": 10}], "Guid": ["g0"]})");
  ASSERT_NE(Open(), nullptr);
  const auto before = Snapshot(users);
  Select(0);
  ASSERT_EQ(Rows().size(), 2u);  // the objects only
  EXPECT_EQ(Rows()[0].delay, L"0");
  EXPECT_EQ(Rows()[1].delay, L"5");
  EXPECT_EQ(Snapshot(users), before);
  for (const char* bytes : {"\x89PNG\r\n", "[[[[", ""}) {
    WriteBytes(users / "g0.mac", bytes);
    Select(0);
    EXPECT_TRUE(Rows().empty());
  }
}

TEST_F(MacroPanel, GuidsOutsideTheProgramsFormNameNoFile) {
  WriteBytes(fs::path(scratch.path()) / "victim.mac", "precious");
  WriteBytes(users / "macro.config", R"({"MacroInfo": [{"Guid": "../victim", "MacroName": "evil"},
      {"Guid": 5, "MacroName": "typed"}, {"Guid": "ok_1", "MacroName": "fine"}]})");
  WriteBytes(users / "ok_1.mac",
             Text(Parse(R"({"Events": [{"Action": "down", "Button": 4, "Delay": "9", "Type": 10}]})")));
  ASSERT_NE(Open(), nullptr);
  // Every entry keeps its place: keys number macros by position.
  EXPECT_EQ(ItemNames(), (std::vector<std::wstring>{L"evil", L"typed", L"fine"}));
  Select(0);
  EXPECT_TRUE(Rows().empty());
  panel->OnSaveMacro();
  panel->ExportSelectedMacro((scratch.wpath() + L"/out.mac").c_str());
  EXPECT_EQ(panel->DeleteSelectedMacro(), 0);
  EXPECT_EQ(ReadBytes(fs::path(scratch.path()) / "victim.mac"), "precious");
  Select(1);
  EXPECT_EQ(Rows().size(), 1u);
}

}  // namespace
}  // namespace macrotest
