// The macro list against its files: names of new and imported macros, the
// 50-macro limit, rename and delete, a list file that is gone, and hostile
// macro files and lists.
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "tests/panels_macro/MacroFixture.h"

namespace macrotest {
namespace {

// Checks that what the panel shows and what lies on the disk stay in step. Each test lays out a
// folder with WriteMacros or raw bytes, opens the panel on it, calls the panel's own methods and
// compares the controls with macro.config and the .mac files. Tables of cases start each round
// from an emptied folder, so no case sees files of the one before. Where nothing may change, a
// snapshot is taken after opening, because opening a damaged list can itself write files.
TEST_F(MacroPanel, NewAndImportedMacrosTakeTheFirstFreeName) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::wstring expected;
  };
  // A new macro takes the lowest free number: with macro_1 and macro_3 in use it becomes macro_2.
  // Case does not count, so Macro_1 blocks macro_1. An import starts from the file's name and adds
  // the next number to the name it tried last: a, then a_1, then a_1_2, then a_1_2_3.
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
  // Neither the guid nor the name inside an imported file may be used: the guid would lead out of
  // the folder, and the cases expect names made from "a.mac".
  macro["Guid"] = "../elsewhere";
  macro["MacroName"] = "not used";
  macro["Version"] = 64;
  // One delay is text and one a number; the comparison of the events below shows that the import
  // keeps both types.
  macro["Events"].append(Event("down", 4, 10, "30"));
  macro["Events"].append(Event("up", 4, 10, 0));
  WriteBytes(source, Text(macro));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " after " + std::to_string(c.names.size()));
    // The old panel is closed before its folder is removed, and the next one starts on files of
    // this case only.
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
    // The new entry comes last, so its index is the old count: after two names it is entry 2.
    const std::string guid = Config()["MacroInfo"][static_cast<int>(c.names.size())]["Guid"].asString();
    EXPECT_TRUE(macros::IsMacroGuid(guid)) << guid;
    // The new macro is selected at once, which is why an import shows its rows without a call to
    // Select.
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
  // The list in this file is empty but well formed, so the import is refused for the limit and not
  // for its content.
  WriteBytes(source, R"({"Events": []})");
  ASSERT_NE(Open(), nullptr);
  // Also covers in.mac, which lies in the parent folder: neither refused call may touch it or
  // leave a stray file.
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
  // The cases share one macro, so the only rename that succeeds comes last. A name in use gives an
  // empty text with the selected row's index; the macro's own name counts as in use, also in other
  // case. A blank name gives the text IsEmpty with -1.
  const Case cases[] = {
      {L"Dash", 1, L"", "Dash"},        {L"DASH", 1, L"", "Dash"},           {L"jump", 1, L"", "Dash"},
      {L"   ", -1, L"IsEmpty", "Dash"}, {L"Sprint", 1, L"Sprint", "Sprint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.text));
    SetText(L"macro_edit_macroname", c.text.c_str());
    // No case expects 7, so the check below proves that the call sets the index on every path
    // tried here.
    int index = 7;
    EXPECT_EQ(panel->RenameSelectedMacro(index).str(), c.result);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(ConfigNames()[1], c.stored);
    EXPECT_EQ(platform::ToUtf8(ItemNames()[1]), c.stored);
  }
  EXPECT_EQ(MacroFile("g1")["MacroName"], "Dash");  // follows at the next save
  // Without a selection the text is empty and the index -1; the empty text tells this apart from a
  // blank name, the index from a name in use.
  Names()->SelectItem(-1, false, false);
  int index = 7;
  EXPECT_TRUE(panel->RenameSelectedMacro(index).IsEmpty());
  EXPECT_EQ(index, -1);
}

TEST_F(MacroPanel, DeletingMovesTheLaterMacrosUpAndTheLastOneLocksTheEditor) {
  WriteMacros({"a", "b", "c", "d"}, Json::Value(Json::arrayValue));
  ASSERT_NE(Open(), nullptr);
  Select(1);
  // Returns the row that was deleted.
  EXPECT_EQ(panel->DeleteSelectedMacro(), 1);
  EXPECT_FALSE(fs::exists(users / "g1.mac"));
  EXPECT_EQ(ConfigNames(), (std::vector<std::string>{"a", "c", "d"}));
  // Macro c is now entry 1 but keeps guid g2: guids are not renumbered when places shift, so its
  // file needs no rename.
  EXPECT_EQ(Config()["MacroInfo"][1]["Guid"], "g2");
  EXPECT_EQ(ItemNames(), (std::vector<std::wstring>{L"a", L"c", L"d"}));
  // The editor goes to the first macro, not to the one that moved into the freed place.
  EXPECT_EQ(window->Find(L"macro_edit_macroname")->GetText().str(), L"a");

  window.reset();
  fs::remove_all(users);
  fs::create_directories(users);
  WriteMacros({"only"}, Json::Value(Json::arrayValue));
  ASSERT_NE(Open(), nullptr);
  Select(0);
  EXPECT_EQ(panel->DeleteSelectedMacro(), 0);
  // Checked apart from the size, because a null value has size 0 too: the emptied list must still
  // be written as an array.
  EXPECT_TRUE(Config()["MacroInfo"].isArray());
  EXPECT_EQ(Config()["MacroInfo"].size(), 0u);
  EXPECT_EQ(window->Find(L"macro_edit_macroname")->GetText().str(), L"");
  for (const wchar_t* name : {L"macro_action_layout", L"mouse_move_layout", L"macro_btn_export", L"macro_btn_name_sub",
                              L"macro_btn_name_edit"})
    EXPECT_FALSE(window->Find(name)->IsEnabled()) << platform::ToUtf8(name);
  // With nothing left to delete the result is -1, which no row has.
  EXPECT_EQ(panel->DeleteSelectedMacro(), -1);
}

TEST_F(MacroPanel, AListFileThatIsGoneIsRebuiltFromTheList) {
  // No macro files are written here, so the names can come back only from the list the open panel
  // holds.
  WriteMacros({"a", "b"});
  ASSERT_NE(Open(), nullptr);
  fs::remove(users / "macro.config");
  panel->AddMacro();
  const Json::Value info = Config()["MacroInfo"];
  ASSERT_EQ(info.size(), 3u);
  // Writing entry 2 into an empty JSON array would fill places 0 and 1 with null and still give
  // size 3, so each entry is checked for being an object.
  for (const Json::Value& e : info) EXPECT_TRUE(e.isObject()) << Text(info);
  EXPECT_EQ(info[0]["Guid"], "g0");
  EXPECT_EQ(info[1]["MacroName"], "b");
  EXPECT_EQ(info[2]["MacroName"], "macro_1");
}

// Found by fuzzing: a list file that could not be read was overwritten by
// the first change, with nothing of it kept.
TEST_F(MacroPanel, AnUnreadableListIsKeptBeforeItIsReplaced) {
  // The first two texts are valid JSON of the wrong shape, the third is no JSON. All three must
  // end up in the backup byte for byte.
  for (const std::string text : {"{\"MacroInfo\": {\"0\": 1}}", "[1, 2]", "\x01not json"}) {
    SCOPED_TRACE(text);
    fs::remove_all(users);
    fs::create_directories(users);
    std::ofstream(users / "macro.config", std::ios::binary) << text;
    ASSERT_NE(Open(), nullptr);
    panel->AddMacro();
    EXPECT_EQ(ReadBytes(users / "macro.config.bak"), text);
    // The folder holds no macro files to rebuild from, so only the added macro is listed.
    EXPECT_EQ(Config()["MacroInfo"].size(), 1u);
  }
}

// A list that is no regular file is never waited on or read: it is set
// aside whole, the list is made again from the macro files, and the panel
// says where the old one went.
TEST_F(MacroPanel, AListThatIsNoFileIsSetAsideAndRebuiltFromTheMacroFiles) {
  // make puts the odd thing where the list belongs; kept tells whether the backup is still that
  // same thing.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::path&)> kept;
  };
  // Opening a pipe for reading waits for a writer, and /dev/zero never ends, so a panel that read
  // either would hang here. For the link, the backup must be the link itself with its old target,
  // not a copy of what it points to.
  const Case cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); },
       [](const fs::path& p) { return fs::is_directory(p); }},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       [](const fs::path& p) { return fs::is_fifo(p); }},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       [](const fs::path& p) { return fs::is_symlink(p) && fs::read_symlink(p) == "/dev/zero"; }},
  };
  Json::Value events(Json::arrayValue);
  events.append(Event("down", 4, 10, "30"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.reset();
    fs::remove_all(users);
    fs::create_directories(users);
    WriteMacros({"alpha", "beta"}, events);
    fs::remove(users / "macro.config");
    c.make(users / "macro.config");
    ASSERT_NE(Open(), nullptr);
    // Sorted because the macros come from a folder scan, whose order is not fixed.
    std::vector<std::wstring> shown = ItemNames();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"alpha", L"beta"}));
    // Asserted before Config() opens the file: reading a pipe still in that place would block the
    // test.
    ASSERT_TRUE(fs::is_regular_file(users / "macro.config"));
    EXPECT_EQ(Config()["MacroInfo"].size(), 2u);
    EXPECT_TRUE(c.kept(users / "macro.config.bak"));
    EXPECT_TRUE(fs::exists(users / "g0.mac") && fs::exists(users / "g1.mac"));
    DuiLib::CControlUI* notice = window->Find(L"macro_list_notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->IsVisible());
    EXPECT_NE(notice->GetText().str().find(L"macro.config.bak"), std::wstring::npos) << notice->GetText().str();
    // The macros work as any: a new one is kept in the new list.
    panel->AddMacro();
    EXPECT_EQ(Config()["MacroInfo"].size(), 3u);
  }
}

// What is recorded lives in the rows until it is saved into the selected
// macro: without one a recording would be lost, so record and save wait for
// a macro, and a hint says so.
TEST_F(MacroPanel, RecordAndSaveWaitForAMacroToHoldWhatIsRecorded) {
  // The second entry is null on purpose: it has a row in the list but no macro behind it.
  WriteBytes(users / "macro.config", R"({"MacroInfo": [{"Guid": "g0", "MacroName": "a"}, null]})");
  struct Step {
    const char* what;
    std::function<void()> act;
    bool target;
  };
  // The steps build on each other on one panel, so their order matters. They reach the panel
  // through the fixture when they run, which is why they can be set up before Open.
  const Step steps[] = {
      {"a list, nothing selected", [] {}, false},
      {"a macro selected", [&] { Select(0); }, true},
      {"an entry without a macro selected", [&] { Select(1); }, false},
      {"the selection cleared", [&] { Select(-1); }, false},
      {"every macro deleted",
       [&] {
         // The later row goes first, so row 0 is still there for the second delete.
         Select(1);
         panel->DeleteSelectedMacro();
         Select(0);
         panel->DeleteSelectedMacro();
       },
       false},
      {"a macro added", [&] { panel->AddMacro(); }, true},
  };
  ASSERT_NE(Open(), nullptr);
  DuiLib::CControlUI* hint = window->Find(L"macro_record_hint");
  ASSERT_NE(hint, nullptr);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(window->Find(L"macro_btn_starredio")->IsEnabled(), step.target);
    EXPECT_EQ(window->Find(L"macro_btn_save")->IsEnabled(), step.target);
    EXPECT_EQ(hint->IsVisible(), !step.target);
  }
  // A text that contains its own key would mean the language file has no entry for the hint.
  EXPECT_EQ(Tr(L"macro_record_hint_text").find(L"macro_record_hint_text"), std::wstring::npos);
}

// A damaged list is rebuilt from what is still whole in it and from the
// macro files of the folder: no macro the user made vanishes from the list.
TEST_F(MacroPanel, ADamagedListIsRebuiltWithEveryMacroFileOfTheFolder) {
  // damage gets the bytes of the whole list and returns what is written in its place.
  struct Case {
    const char* what;
    std::function<std::string(const std::string& whole)> damage;
    bool kept;  // the damaged file is kept beside the new one
  };
  // One byte past the limit for the list file, so the size alone rules it out.
  const std::size_t tooLarge = CJsonFileHelper::SizeLimit(L"macro.config") + 1;
  const Case cases[] = {
      {"cut in half", [](const std::string& w) { return w.substr(0, w.size() / 2); }, true},
      {"cut just before its end", [](const std::string& w) { return w.substr(0, w.size() - 3); }, true},
      {"garbage", [](const std::string&) { return std::string("\x01\xff garbage {{{ \"x"); }, true},
      {"binary",
       [](const std::string&) {
         // The length is given because the text holds zero bytes, at which a plain string would
         // end: 7 bytes and 3 zeros make 10. The literal is split since the E would otherwise be
         // read as part of the hex escape.
         return std::string(
             "\x7f"
             "ELF\x02\x01\x01\0\0\0",
             10);
       },
       true},
      {"an array", [](const std::string&) { return std::string("[1, 2]"); }, true},
      {"a text for the list", [](const std::string&) { return std::string(R"({"MacroInfo": "none"})"); }, true},
      {"a list of its entries by name",
       [](const std::string& w) {
         // Keeps every entry but turns the array into an object keyed by name: still valid JSON,
         // only not a list.
         Json::Value v = Parse(w);
         Json::Value byName(Json::objectValue);
         for (const Json::Value& e : v["MacroInfo"]) byName[e["MacroName"].asString()] = e;
         v["MacroInfo"] = byName;
         return Text(v);
       },
       true},
      {"names of the wrong type",
       [](const std::string& w) {
         // The guids stay right and only the names are numbers, so the names have to come from the
         // macro files.
         Json::Value v = Parse(w);
         for (Json::Value& e : v["MacroInfo"]) e["MacroName"] = 12;
         return Text(v);
       },
       true},
      {"deeply nested", [](const std::string&) { return std::string(5000, '{') + std::string(5000, '}'); }, true},
      {"too large", [tooLarge](const std::string&) { return std::string(tooLarge, ' '); }, true},
      {"empty", [](const std::string&) { return std::string(); }, false},
      {"gone", [](const std::string&) { return std::string(); }, false},
  };
  Json::Value events(Json::arrayValue);
  events.append(Event("down", 4, 10, "30"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.reset();
    fs::remove_all(users);
    fs::create_directories(users);
    WriteMacros({"alpha", "beta", "gamma"}, events);
    const std::string damaged = c.damage(ReadBytes(users / "macro.config"));
    // Shares its empty text with the case before; what differs is that the file is missing
    // altogether. Neither leaves anything to back up.
    if (std::string(c.what) == "gone") {
      fs::remove(users / "macro.config");
    } else {
      WriteBytes(users / "macro.config", damaged);
    }
    ASSERT_NE(Open(), nullptr);
    std::vector<std::wstring> shown = ItemNames();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"alpha", L"beta", L"gamma"}));
    // The list file names them again, and the first is shown.
    std::vector<std::string> listed;
    const Json::Value config = Config();
    for (const Json::Value& e : config["MacroInfo"]) listed.push_back(e["Guid"].asString());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"g0", "g1", "g2"}));
    // Opening selects the first macro by itself: its one event is shown without a call to Select.
    EXPECT_EQ(Names()->GetCurSel(), 0);
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_TRUE(window->Find(L"macro_btn_starredio")->IsEnabled());
    EXPECT_EQ(fs::exists(users / "macro.config.bak"), c.kept);
    if (c.kept) {
      EXPECT_EQ(ReadBytes(users / "macro.config.bak"), damaged);
    }
  }
}

TEST_F(MacroPanel, ARebuiltListKeepsItsWholeEntriesInOrderAndNamesTheRest) {
  Json::Value events(Json::arrayValue);
  events.append(Event("down", 4, 10, "30"));
  WriteMacros({"alpha", "beta", "gamma", "delta"}, events);
  // A file that never had a name, and a file that is no macro at all.
  Json::Value nameless;
  nameless["Guid"] = "g9";
  nameless["Events"] = events;
  WriteBytes(users / "g9.mac", Text(nameless));
  WriteBytes(users / "g8.mac", "\x01\x02");
  const std::string whole = ReadBytes(users / "macro.config");
  // Ends the list inside the third entry, after its guid but before its name. Alpha and beta are
  // whole entries; gamma and delta have to come from g2.mac and g3.mac.
  WriteBytes(users / "macro.config", whole.substr(0, whole.find("gamma")));
  ASSERT_NE(Open(), nullptr);
  // Whole entries come first, then files that carry a name, then the two without one under the
  // next free names. Even the file that is no macro gets a row.
  EXPECT_EQ(ItemNames(), (std::vector<std::wstring>{L"alpha", L"beta", L"gamma", L"delta", L"macro_1", L"macro_2"}));
  EXPECT_EQ(ConfigNames(), (std::vector<std::string>{"alpha", "beta", "gamma", "delta", "macro_1", "macro_2"}));
  EXPECT_EQ(panel->GetMacroNames().size(), 6u);

  // A whole list keeps every entry in its place; one with a macro but no
  // name takes its file's name.
  window.reset();
  // Removed so that the check at the end proves a new backup and not the one from the first half.
  fs::remove(users / "macro.config.bak");
  // The list's own name wins over the file's: g0 shows "first", not "alpha". An entry with a
  // numeric guid keeps its place and name, while the missing and the blank name are taken from
  // g2.mac and g3.mac. Files the list does not mention, such as g1.mac, are not added, because
  // this list can be read to its end.
  WriteBytes(users / "macro.config", R"({"MacroInfo": [{"Guid": "g0", "MacroName": "first"},
      {"Guid": 7, "MacroName": "typed"}, {"Guid": "g2"}, {"Guid": "g3", "MacroName": " "}]})");
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(ItemNames(), (std::vector<std::wstring>{L"first", L"typed", L"gamma", L"delta"}));
  EXPECT_EQ(ConfigNames(), (std::vector<std::string>{"first", "typed", "gamma", "delta"}));
  EXPECT_TRUE(fs::exists(users / "macro.config.bak"));
}

TEST_F(MacroPanel, ANeverSavedMacroExportsAsAnEmptyFile) {
  ASSERT_NE(Open(), nullptr);
  panel->AddMacro();
  panel->OnMacroSelected();
  EXPECT_TRUE(Rows().empty());
  const fs::path target = fs::path(scratch.path()) / "out.mac";
  // The macro has no file of its own yet, and still the export creates the target, with 0 bytes.
  panel->ExportSelectedMacro(target.wstring().c_str());
  ASSERT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
  panel->OnSaveMacro();
  // Goes to the same target, so the empty file from before has to be replaced by the saved macro.
  panel->ExportSelectedMacro(target.wstring().c_str());
  EXPECT_EQ(Parse(ReadBytes(target))["Version"], 64);
}

TEST_F(MacroPanel, HostileMacroFilesChangeNothing) {
  WriteMacros({"a"}, Json::Value(Json::arrayValue));
  ASSERT_NE(Open(), nullptr);
  // Each of these events has a single wrong field and is otherwise like the good ones, so a
  // refusal can be traced to that field.
  Json::Value textButton = Parse(R"({"Events": [{"Action": "down", "Button": "4", "Delay": "0", "Type": 10}]})");
  Json::Value bigButton = Parse(R"({"Events": [{"Action": "down", "Button": 300, "Delay": "0", "Type": 10}]})");
  Json::Value badType = Parse(R"({"Events": [{"Action": "down", "Button": 4, "Delay": "0", "Type": 77}]})");
  Json::Value badDelay = Parse(R"({"Events": [{"Action": "down", "Button": 4, "Delay": "70000", "Type": 10}]})");
  Json::Value negDelay = Parse(R"({"Events": [{"Action": "down", "Button": 4, "Delay": -5, "Type": 10}]})");
  Json::Value badAction = Parse(R"({"Events": [{"Action": 1, "Button": 4, "Delay": "0", "Type": 10}]})");
  Json::Value eventsObject = Parse(R"({"Events": {"0": 1}})");
  // Valid JSON that is too large by its frame alone: the blanks fill the limit and the 14
  // characters around them go past it.
  const std::string tooLarge = R"({"Events": [)" + std::string(CJsonFileHelper::SizeLimit(L".mac"), ' ') + "]}";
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
      {"larger than a macro file that loads", tooLarge},
      {"binary", std::string("\x7f"
                             "ELF\x02\x01\x01\0\0\0",
                             10)},
      {"empty", ""},
  };
  const fs::path source = fs::path(scratch.path()) / "in.mac";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(source, c.bytes);
    // Taken after the source is written, since in.mac lies in the parent folder that the snapshot
    // covers too.
    const auto before = Snapshot(users);
    EXPECT_TRUE(panel->ImportMacro(source.wstring().c_str()).IsEmpty());
    EXPECT_EQ(Snapshot(users), before);
    EXPECT_EQ(ItemNames().size(), 1u);
  }
}

// Inserts have no row limit, so a macro can hold more rows than a recording
// adds: what the program exports, it imports.
TEST_F(MacroPanel, AnExportedMacroOfMoreRowsThanARecordingImportsBack) {
  Json::Value events(Json::arrayValue);
  for (int i = 0; i < macros::kMaxRows + 25; ++i) events.append(Event(i % 2 ? "up" : "down", 4, 10, "7"));
  WriteMacros({"long"}, events);
  ASSERT_NE(Open(), nullptr);
  Select(0);
  const fs::path exported = fs::path(scratch.path()) / "long.mac";
  panel->ExportSelectedMacro(exported.wstring().c_str());
  // The file's name, long, is taken by the macro it came from, so the copy becomes long_1.
  EXPECT_EQ(panel->ImportMacro(exported.wstring().c_str()).str(), L"long_1");
  // The import selected the copy, so these are its rows, all 25 past the recording limit included.
  EXPECT_EQ(Actions()->GetCount(), macros::kMaxRows + 25);
  const std::string guid = Config()["MacroInfo"][1]["Guid"].asString();
  EXPECT_EQ(MacroFile(guid)["Events"], events);
}

TEST_F(MacroPanel, AMacroFileOfWrongTypesShowsWhatItCanAndChangesNothing) {
  WriteMacros({"m"});
  // Three entries that are no objects, an object whose every field has the wrong type, and a good
  // event. The second kind still gets a row, with delay 0 for the one that cannot be read.
  WriteBytes(users / "g0.mac", R"({"Events": ["x", 5, null,
      {"Action": 3, "Button": "4", "Delay": {}, "Type": "10"},
      {"Action": "down", "Button": 4, "Delay": "5", "Type": 10}], "Guid": ["g0"]})");
  ASSERT_NE(Open(), nullptr);
  // Showing a macro must not write a repaired version back.
  const auto before = Snapshot(users);
  Select(0);
  ASSERT_EQ(Rows().size(), 2u);  // the objects only
  EXPECT_EQ(Rows()[0].delay, L"0");
  EXPECT_EQ(Rows()[1].delay, L"5");
  EXPECT_EQ(Snapshot(users), before);
  // The same macro is selected again after its file changed, so the handler has to read the file
  // anew and drop the rows it showed before.
  for (const char* bytes : {"\x89PNG\r\n", "[[[[", ""}) {
    WriteBytes(users / "g0.mac", bytes);
    Select(0);
    EXPECT_TRUE(Rows().empty());
  }
}

TEST_F(MacroPanel, GuidsOutsideTheProgramsFormNameNoFile) {
  // Lies beside the user folder, exactly where "../victim" plus ".mac" would lead from inside it.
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
  // Save, export and delete would each reach the macro's file, to overwrite, read or remove it.
  // With this guid the file must stay as it was, while the delete still takes the entry off the
  // list.
  panel->OnSaveMacro();
  panel->ExportSelectedMacro((scratch.wpath() + L"/out.mac").c_str());
  EXPECT_EQ(panel->DeleteSelectedMacro(), 0);
  EXPECT_EQ(ReadBytes(fs::path(scratch.path()) / "victim.mac"), "precious");
  // With the first entry gone, "fine" has moved from row 2 to row 1, and its valid guid still
  // finds its file.
  Select(1);
  EXPECT_EQ(Rows().size(), 1u);
}

}  // namespace
}  // namespace macrotest
