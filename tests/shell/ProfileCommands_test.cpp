// The main window's profile commands on the keyboard page against a simulated
// keyboard: switching profiles (timer 1055) with the macro result rule,
// confirmations, delete, reset, rename, the profile files' dialogs, the
// feature tabs and the keys of the picture.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "controls/MsgWnd.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "panels/DeviceProfileUI.h"
#include "platform/gtk/file_dialog.h"
#include "platform/shell/folders.h"
#include "shell/PanelsOfPage.h"
#include "tests/shell/RenderWindow.h"
#include "tests/shell/ShellFixture.h"

namespace {

namespace fs = std::filesystem;

// A missing or malformed file gives a null value instead of an exception. Looking up a member of
// it gives null again, whose asString is empty, so the test goes on and fails at its comparison.
Json::Value ReadJson(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  return Json::parseFromStream(b, in, &v, &errors) ? v : Json::Value();
}

void WriteJson(const fs::path& path, const Json::Value& v) {
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the next
  // read sees the whole file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << Json::writeString(Json::StreamWriterBuilder(), v);
}

// A macro of n key presses (a down and an up each).
Json::Value Macro(int presses) {
  // Each press appends two events, so 550 presses make 1100 events. The Guid has to match the
  // entry in macro.config and the name of the .mac file that AddMacroProfile writes.
  Json::Value doc;
  doc["Guid"] = "m1";
  doc["MacroName"] = "macro_1";
  doc["Version"] = 64;
  for (int i = 0; i < presses; ++i) {
    for (const char* action : {"down", "up"}) {
      Json::Value e;
      e["Action"] = action;
      e["Button"] = 4;
      e["Delay"] = "10";
      e["Type"] = 10;
      doc["Events"].append(e);
    }
  }
  return doc;
}

// Takes the place of the file chooser: it keeps each request for the test to inspect and returns
// the answer set beforehand, so nothing waits for a user.
class Dialogs : public platform::FileDialogUi {
 public:
  platform::FileDialogAnswer Choose(const platform::FileDialogRequest& r) override {
    requests.push_back(r);
    return answer;
  }
  bool ConfirmReplace(HWND, const std::wstring&) override { return true; }
  platform::FileDialogAnswer answer;
  std::vector<platform::FileDialogRequest> requests;
};

class ProfileCommands : public shelltest::MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    // Set before the keyboard is plugged in, so a box raised while the device is being scanned is
    // answered too. The handler returns answer at the time of the call: 1 confirms and 0 cancels.
    SetMessageBoxAnswer([this](const MessageBoxRequest& r) {
      boxes.push_back(r);
      return answer;
    });
    platform::SetFileDialogUi(&dialogs);
    keyboard = sim::PlugDevice(sim::Kind::Keyboard);
    Scan();
    Advance(600);  // the link timer reads the keyboard
    page = dynamic_cast<CMarluneKeyboardDevice*>(main->GetCurrentDevice());
    ASSERT_NE(page, nullptr);
    panel = ProfilePanelOf(page);
    ASSERT_NE(panel, nullptr);
    // Connecting has already exchanged reports with the keyboard. Clearing them lets the tests
    // count only what they cause themselves.
    keyboard->ClearLog();
  }
  void TearDown() override {
    // Both hooks point into this fixture, so they are taken out before the window is torn down and
    // the members go away.
    platform::SetFileDialogUi(nullptr);
    SetMessageBoxAnswer(nullptr);
    MainWindow::TearDown();
  }
  fs::path Folder() { return fs::path(dir.file("data")) / "ZELMORA" / "keyboard"; }
  // Read from disk at each call, so it shows what the window has stored by then and not an earlier
  // state.
  Json::Value List() { return ReadJson(Folder() / "ProfileList.ini"); }
  // The index is a place in the list, not an identity: after a delete or an add it may mean
  // another profile. Tests that need one particular profile keep its id first.
  std::string Id(int i) { return List()["profilelist"][i]["profileUUID"].asString(); }
  fs::path File(int i) { return Folder() / (Id(i) + ".Json"); }
  // Keeps the command byte, at offset 3, of output reports that are 64 bytes long and start with
  // 4. Other traffic is left out, and the order of sending is kept for the tests that compare
  // positions.
  std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> out;
    for (const sim::LogEntry& e : keyboard->Log())
      if (e.type == sim::LogEntry::kOut && e.bytes.size() == 64 && e.bytes[0] == 4) out.push_back(e.bytes[3]);
    return out;
  }
  int CountOf(std::uint8_t command) const {
    const auto c = Commands();
    return static_cast<int>(std::count(c.begin(), c.end(), command));
  }
  void ExpectSessionsClosed() const {
    int open = 0;
    // 0x01 adds one and 0x02 takes one away, so 01 06 02 sums to 0. A 02 followed by a 01 would
    // also sum to 0 with a session left open, which is why the keyboard's own state is checked as
    // well.
    for (std::uint8_t c : Commands()) open += c == 0x01 ? 1 : c == 0x02 ? -1 : 0;
    EXPECT_EQ(open, 0);
    EXPECT_FALSE(keyboard->SessionOpen());
  }
  // A second profile whose key 5 plays macro 0, a macro of presses key presses.
  void AddMacroProfile(int presses) {
    // Confirms the question that AddProfile asks. The new profile is expected at index 1, so call
    // this while there is just one. The macro and the key are written straight to disk; the page
    // meets them when the profile is chosen.
    answer = 1;
    main->AddProfile();
    Json::Value config;
    config["MacroInfo"][0]["Guid"] = "m1";
    config["MacroInfo"][0]["MacroName"] = "macro_1";
    WriteJson(Folder() / "macro.config", config);
    WriteJson(Folder() / "m1.mac", Macro(presses));
    Json::Value doc = ReadJson(File(1));
    // 0x70 << 16 is 0x700000: the lower two bytes stay zero, and with them the macro number is 0.
    doc["Device"][0]["KeyList"][5]["Assignment"] = 0x70 << 16;
    WriteJson(File(1), doc);
    // Forgets the question that adding the profile raised, so a test sees only the boxes of the
    // switch.
    boxes.clear();
  }
  // The user picks profile i in the combo.
  void Choose(int i) {
    auto* combo =
        static_cast<DuiLib::CComboUI*>(main->GetPaintManager().FindSubControlByName(page, L"device_profile_combo"));
    ASSERT_NE(combo, nullptr);
    // This only starts the switch. The page takes the profile about 400 ms later, so callers
    // advance the clock, usually by 410, before they look at the result.
    combo->SelectItem(i, false, true);
    Pump();
  }
  void Click(const wchar_t* name) {
    // The search is limited to the page, because the mouse and keyboard pages use the same control
    // names.
    DuiLib::CControlUI* c = main->GetPaintManager().FindSubControlByName(page, name);
    ASSERT_NE(c, nullptr) << name;
    main->GetPaintManager().SendNotify(c, L"click");
    Pump();
  }

  std::shared_ptr<sim::SimDevice> keyboard;
  CMarluneKeyboardDevice* page = nullptr;
  CDeviceProfileUI* panel = nullptr;
  std::vector<MessageBoxRequest> boxes;
  int answer = 1;
  Dialogs dialogs;
};

// The clock stops at 390 ms, just before the switch is due, and then at 410 ms, just after it,
// which fixes the delay from both sides.
TEST_F(ProfileCommands, ChoosingAProfileSendsItsBlockMacrosAndKeyTable) {
  AddMacroProfile(3);
  Choose(1);
  Advance(390);
  EXPECT_TRUE(Commands().empty()) << "sent before the choice settled";
  Advance(20);
  EXPECT_EQ(page->GetProfileFileName().str(), platform::FromUtf8(Id(1)));
  EXPECT_EQ(List()["profileselect"], 1);
  const auto cmds = Commands();
  const auto block = std::find(cmds.begin(), cmds.end(), 0x06);
  const auto macros = std::find(cmds.begin(), cmds.end(), 0x15);
  const auto keys = std::find(cmds.begin(), cmds.end(), 0x09);
  // A command that was never sent is found at end(), which compares greater than any real
  // position. Without these asserts a missing key table would pass the order checks below.
  ASSERT_NE(block, cmds.end());
  ASSERT_NE(macros, cmds.end());
  ASSERT_NE(keys, cmds.end());
  EXPECT_LT(block, macros);
  EXPECT_LT(macros, keys);
  ExpectSessionsClosed();
  EXPECT_TRUE(boxes.empty());
  for (const std::string& p : keyboard->Problems()) ADD_FAILURE() << p;
}

// A light block the keyboard refused is due at the link check 3 s later;
// the user chooses another profile just before: the block the profile
// before owed goes neither in the switch's wait nor after its writes.
TEST_F(ProfileCommands, AProfileChosenDropsTheBlockTheProfileBeforeOwed) {
  answer = 1;
  main->AddProfile();
  boxes.clear();
  // Brings the page to profile 0, whichever one adding left chosen, and lets that switch finish
  // before the fault is set.
  Choose(0);
  Advance(600);
  sim::Fault refused;
  refused.type = sim::Fault::kStatus;
  refused.command = 0x06;
  keyboard->AddFault(refused);
  LightInfo light = page->GetLightSettings();
  // Exclusive-or with a non-zero value changes red whatever it was: 0xFF becomes 0xA5. The checks
  // at the end rely on this difference.
  light.red = static_cast<std::uint8_t>(light.red ^ 0x5A);
  page->SetLightSettings(light);
  // The changed red is stored with profile 0, so profile 1 must not show it later.
  page->SaveProfileData();
  page->SendProfileSettings(0, 0, 1, 1920, 1080);
  Advance(100);
  ASSERT_TRUE(page->GetLink().IsDue(kCommandProfileBlock));
  // From here the keyboard would accept the block, so a retry that was not dropped would go
  // through and be noticed.
  keyboard->ClearFaults();
  // Up to just before the link check that would write it again; the time a
  // busy machine lets pass while the commands settle is not counted on.
  for (int waited = 0; page->GetLink().NextRetryMs() > 300 && waited < 10000; waited += 5) Advance(5);
  // The block must still be owed at this point; had the retry already run, the rest of the test
  // would prove nothing.
  ASSERT_TRUE(page->GetLink().IsDue(kCommandProfileBlock));
  keyboard->ClearLog();
  // No more than about 300 ms remain until the retry, while the switch waits about 400 ms. A block
  // that is still owed would therefore fall into the wait and be caught by the loop below.
  Choose(1);
  const std::wstring chosen = platform::FromUtf8(Id(1));
  // Steps in 5 ms and checks before each step, so a block counts as too early only while the old
  // profile is still loaded. The limit keeps a switch that never comes from hanging the test.
  for (int waited = 0; page->GetProfileFileName().str() != chosen && waited < 5000; waited += 5) {
    ASSERT_EQ(CountOf(0x06), 0) << "the block the profile before owed went in the switch's wait";
    Advance(5);
  }
  ASSERT_EQ(page->GetProfileFileName().str(), chosen);
  // The switch writes its own block, so the count is taken now. Two full retry periods later it
  // must be the same.
  const int switched = CountOf(0x06);
  Advance(2 * static_cast<int>(CDeviceLink::kRetryMs));
  EXPECT_EQ(CountOf(0x06), switched) << "a block went after the switch's";
  EXPECT_NE(page->GetLightSettings().red, light.red);
  {
    // Holds the keyboard's lock while its memory is read; the braces release it before the session
    // check asks the keyboard again.
    auto hold = keyboard->Lock();
    EXPECT_NE(keyboard->Firmware().ProfileMemory()[kbd::kBlockRed], light.red) << "the keyboard holds the old change";
  }
  ExpectSessionsClosed();
}

TEST_F(ProfileCommands, MacrosThatDoNotFitStopTheSwitchBeforeTheKeyTable) {
  AddMacroProfile(550);  // 16 + 2 + 4 + 4400 bytes in 4096
  Choose(1);
  Advance(410);
  EXPECT_EQ(page->GetProfileFileName().str(), platform::FromUtf8(Id(1)));
  // The profile block goes out before the macros are found too large. The key table must then stay
  // back, as its key 5 would play a macro that the keyboard never received.
  EXPECT_GT(CountOf(0x06), 0);
  EXPECT_EQ(CountOf(0x15), 0);
  EXPECT_EQ(CountOf(0x09), 0);
  ExpectSessionsClosed();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].parent, main->GetHWND());
  EXPECT_FALSE(boxes[0].html);
  EXPECT_EQ(boxes[0].mode, 0);
  // 16 + 2 + 4 + 4400 is 4422 bytes, 326 more than 4096. With 1100 events in 4400 bytes an event
  // takes 4, and 326 / 4 = 81.5 is rounded up to 82.
  EXPECT_NE(boxes[0].text.find(L": 82 events too many"), std::wstring::npos) << platform::ToUtf8(boxes[0].text);
  EXPECT_EQ(boxes[0].text.find(L"%d"), std::wstring::npos);
}

TEST_F(ProfileCommands, EachCommandAsksFirstAndACancelChangesNothing) {
  main->AddProfile();  // two profiles to delete and copy from
  // Gives the reset a colour file that it could delete, so a cancel that deletes it anyway shows
  // up in the snapshot.
  std::ofstream(fs::path(dir.file("data")) / "ZELMORA" / "color_option_info.config") << "[]";
  struct Case {
    const char* what;
    void (CMainWnd::*run)();
    const wchar_t* question;
  };
  const Case cases[] = {
      {"add", &CMainWnd::AddProfile, L"message_text_27"},
      {"copy", &CMainWnd::CopyProfile, L"message_text_26"},
      {"delete", &CMainWnd::DeleteProfile, L"message_text_29"},
      {"restore", &CMainWnd::RestoreDefaultSettings, L"message_text_22"},
      {"reset", &CMainWnd::ResetAll, L"message_text_22"},
  };
  // Maps each path to its content, so a file that was created, removed or changed makes two
  // snapshots differ.
  auto snapshot = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(dir.file("data")) / "ZELMORA")) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      files[e.path().string()] = s.str();
    }
    return files;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    // Set inside the loop, after the AddProfile above has been confirmed with the fixture's
    // default of 1.
    answer = 0;
    const auto before = snapshot();
    (main.get()->*c.run)();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(Commands().empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.question);
    EXPECT_EQ(boxes[0].parent, main->GetHWND());
    EXPECT_TRUE(boxes[0].html);
    // Mode 1 goes with the questions that can be cancelled; the plain notices in the other tests
    // have mode 0.
    EXPECT_EQ(boxes[0].mode, 1);
  }
}

TEST_F(ProfileCommands, DeletingLoadsTheProfileThatTakesItsPlace) {
  main->AddProfile();
  main->AddProfile();
  // With three profiles the last one is chosen, so the one before it, index 1, has to take its
  // place.
  Choose(2);
  Advance(410);
  // Both ids are read before the delete, since the list has changed afterwards and index 2 is
  // gone.
  const std::string gone = Id(2);
  const std::string next = Id(1);
  keyboard->ClearLog();
  main->DeleteProfile();
  Pump();
  EXPECT_FALSE(fs::exists(Folder() / (gone + ".Json")));
  EXPECT_EQ(page->GetProfileFileName().str(), platform::FromUtf8(next));
  // The clock is not advanced after the delete: the replacement is sent at once and not through
  // the delay that a choice in the combo has.
  EXPECT_GT(CountOf(0x06), 0);
  EXPECT_GT(CountOf(0x09), 0);
  // A later edit is saved to the profile now shown, not to the deleted one.
  page->SaveProfileData();
  EXPECT_FALSE(fs::exists(Folder() / (gone + ".Json")));
  ExpectSessionsClosed();
}

TEST_F(ProfileCommands, ResetAllDeletesTheStoredColoursOnlyWhenConfirmed) {
  const fs::path colours = fs::path(dir.file("data")) / "ZELMORA" / "color_option_info.config";
  std::ofstream(colours) << "[1, 2, 3]";
  const fs::path styles = fs::path(dir.file("data")) / "ZELMORA" / "AudioFile.json";
  Json::Value mine = ReadJson(styles);
  // The test leaves a mark in three places: the colour file, a style name and the light mode 17.
  // The cancelled reset must keep each of them, and the confirmed one must remove each.
  mine["Device"]["AudioLightInfo"]["nStyleName1"] = "Mine";
  WriteJson(styles, mine);
  Json::Value doc = ReadJson(File(0));
  doc["Device"][0]["LightInfo"]["SelectItem"] = 17;
  WriteJson(File(0), doc);
  // The file was changed behind the page's back, so the page loads it again and holds mode 17 as
  // well.
  page->LoadProfileData();
  // Leaves a key edit unfinished, so the check at the end can hold only if the reset finished it.
  main->SetKeyEditState(false, false);

  answer = 0;
  main->ResetAll();
  EXPECT_TRUE(fs::exists(colours));
  EXPECT_EQ(ReadJson(File(0))["Device"][0]["LightInfo"]["SelectItem"], 17);
  EXPECT_EQ(ReadJson(styles)["Device"]["AudioLightInfo"]["nStyleName1"].asString(), "Mine");

  answer = 1;
  main->ResetAll();
  Pump();
  EXPECT_FALSE(fs::exists(colours));
  EXPECT_EQ(ReadJson(styles)["Device"]["AudioLightInfo"]["nStyleName1"].asString(), "第一组");
  // The expected values come from the device's default profile file, so the test keeps working
  // when those defaults change.
  const Json::Value templ = ReadJson(platform::NativePath(page->GetDefaultProfilePath().str()));
  EXPECT_EQ(ReadJson(File(0))["Device"][0]["LightInfo"], templ["Device"][0]["LightInfo"]);
  // Checks the page as well as the file: a reset that wrote the file without loading it would
  // still show mode 17 here.
  EXPECT_EQ(page->GetLightSettings().mode, templ["Device"][0]["LightInfo"]["SelectItem"].asInt());
  EXPECT_GT(CountOf(0x06), 0);
  EXPECT_GT(CountOf(0x09), 0);
  EXPECT_TRUE(main->IsKeyEditFinished());
  ExpectSessionsClosed();
}

TEST_F(ProfileCommands, RenameShowsWhyItRefused) {
  main->AddProfile();
  struct Case {
    std::wstring text;
    std::wstring message;  // empty: none
    std::string stored;
  };
  // PROFILE2 clashes with the second profile in spite of its case. Spaces alone get a message of
  // their own, and an empty text is refused without one. Racing comes last because it changes the
  // stored name that the rows before it expect.
  const Case cases[] = {
      {L"PROFILE2", L"message_text_5", "Profile1"},
      {L"   ", L"message_text_5_2", "Profile1"},
      {L"", L"", "Profile1"},
      {L"Racing", L"", "Racing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.text));
    boxes.clear();
    panel->SetNameEditText(c.text.c_str());
    Click(L"device_profile_edit_save_btn");
    EXPECT_EQ(List()["profilelist"][0]["profilename"].asString(), c.stored);
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.message);
      EXPECT_EQ(boxes[0].parent, nullptr);
      EXPECT_TRUE(boxes[0].html);
      EXPECT_EQ(boxes[0].mode, 0);
    }
  }
}

TEST_F(ProfileCommands, ImportAndExportGoThroughTheFileChooser) {
  const fs::path exported = fs::path(dir.path()) / "Mine.json";
  // The same answer serves both dialogs, so the import reads back the file that the export has
  // just written.
  dialogs.answer = {true, platform::FromUtf8(exported.string()), 0};
  Click(L"device_export_btn");
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_TRUE(dialogs.requests[0].save);
  ASSERT_EQ(dialogs.requests[0].filters.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].filters[0].label, L"Profile Files(*.json)");
  EXPECT_EQ(dialogs.requests[0].filters[0].patterns, std::vector<std::wstring>{L"*.json"});
  EXPECT_EQ(ReadJson(exported), ReadJson(File(0)));

  Click(L"device_import_btn");
  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_FALSE(dialogs.requests[1].save);
  ASSERT_EQ(List()["profilelist"].size(), 2u);
  // The new profile takes its name from the file, Mine.json, and not from the profile that was
  // exported.
  EXPECT_EQ(List()["profilelist"][1]["profilename"], "Mine");
  EXPECT_EQ(ReadJson(File(1))["Device"], ReadJson(File(0))["Device"]);

  dialogs.answer = {};  // cancelled
  Click(L"device_import_btn");
  Click(L"device_export_btn");
  EXPECT_EQ(List()["profilelist"].size(), 2u);
  // Neither importing nor exporting touches the keyboard: the imported profile is only added to
  // the list, not switched to.
  EXPECT_TRUE(Commands().empty());
}

TEST_F(ProfileCommands, TabsAndKeysOfThePicture) {
  auto notify = [&](const wchar_t* name, const wchar_t* type) {
    DuiLib::CControlUI* c = main->GetPaintManager().FindSubControlByName(page, name);
    ASSERT_NE(c, nullptr) << name;
    main->GetPaintManager().SendNotify(c, type);
    Pump();
  };
  // A tab option reports being chosen.
  auto choose = [&](const wchar_t* name) {
    auto* option = dynamic_cast<DuiLib::COptionUI*>(main->GetPaintManager().FindSubControlByName(page, name));
    ASSERT_NE(option, nullptr) << name;
    // Selecting the option sends the notification itself, so unlike notify above nothing is sent
    // by hand.
    option->Selected(true);
    Pump();
  };
  choose(L"key_Op_tab");
  EXPECT_EQ(page->GetFeatureTab(), 2);
  notify(L"key_12", L"click");
  EXPECT_EQ(page->GetSelectedKey(), 12);
  // An unreadable profile file: the key is not taken.
  std::ofstream(File(0), std::ios::trunc) << "{";
  // Choosing a key needs the profile file, so the selection stays on key 12. Changing the tab,
  // just below, still works with the broken file.
  notify(L"key_21", L"click");
  EXPECT_EQ(page->GetSelectedKey(), 12);
  choose(L"macro_Op_tab");
  EXPECT_EQ(page->GetFeatureTab(), 3);

  // The spread button's name is compared exactly.
  DuiLib::CButtonUI other;
  // Differs from the skin's name only in case. A button of the test's own is used because the page
  // has no control spelled this way.
  other.SetName(L"Profile_Fun_Spread_Btn");
  DuiLib::TNotifyUI msg;
  msg.sType = L"click";
  msg.pSender = &other;
  main->Notify(msg);
  EXPECT_FALSE(panel->IsProfileMenuVisible());
  notify(L"profile_fun_spread_btn", L"click");
  EXPECT_TRUE(panel->IsProfileMenuVisible());
  // The button toggles: the first click opens the commands and the second one closes them.
  notify(L"profile_fun_spread_btn", L"click");
  EXPECT_FALSE(panel->IsProfileMenuVisible());
}

using FeatureTabs = shelltest::MainWindow;

// With the profile commands shown every feature tab stays in view beside
// them, on the mouse page as on the keyboard page, and so does the running
// profile's name.
TEST_F(FeatureTabs, TheProfileCommandsLeaveEveryTabInView) {
  const struct {
    sim::Kind kind;
    std::vector<const wchar_t*> tabs;
  } pages[] = {
      {sim::Kind::Mouse, {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"cursor_Op_tab"}},
      {sim::Kind::Keyboard, {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab"}},
  };
  for (const auto& p : pages) {
    auto device = sim::PlugDevice(p.kind);
    Scan();
    Advance(600);
    CMarluneUSBDevice* page = main->GetCurrentDevice();
    ASSERT_NE(page, nullptr);
    SCOPED_TRACE(page->GetDeviceKind());
    CDeviceProfileUI* panel = ProfilePanelOf(page);
    ASSERT_NE(panel, nullptr);
    panel->ShowProfileMenu(true);
    // Rendering lays the window out at 1000 by 640, so it has to come after the commands are shown
    // and before any position is read.
    shelltest::RenderedWindow shot(main->GetPaintManager(), 1000, 640);
    shot.Save(page->GetDeviceKind() == 1 ? "keyboard_profile_commands.png" : "mouse_profile_commands.png");
    auto find = [&](const wchar_t* name) { return main->GetPaintManager().FindSubControlByName(page, name); };
    const RECT commands = panel->GetPos();
    for (const wchar_t* name : p.tabs) {
      DuiLib::CControlUI* tab = find(name);
      ASSERT_NE(tab, nullptr) << platform::ToUtf8(name);
      const RECT r = tab->GetPos();
      EXPECT_TRUE(tab->IsVisible()) << platform::ToUtf8(name);
      // Only the horizontal extent counts: a tab must lie wholly to the left or right of the
      // panel. With a panel from 700 to 900, a tab from 650 to 720 would count as covered.
      EXPECT_TRUE(r.left >= commands.right || r.right <= commands.left) << platform::ToUtf8(name) << " is covered";
      // A tab can also be lost by being squeezed, so it must keep more than 50 pixels and end
      // within the window's width of 1000.
      EXPECT_GT(r.right - r.left, 50) << platform::ToUtf8(name);
      EXPECT_LE(r.right, 1000) << platform::ToUtf8(name);
    }
    DuiLib::CControlUI* name = find(L"device_profile_name_edit");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->IsVisible());
    EXPECT_EQ(name->GetText(), L"Profile1");
    for (const wchar_t* button : {L"device_reset_btn", L"profile_fun_spread_btn"}) {
      EXPECT_LE(find(button)->GetPos().right, commands.right) << platform::ToUtf8(button);
    }
    panel->ShowProfileMenu(false);
    // The device is unplugged and the loss scanned before the next round, so that GetCurrentDevice
    // returns the next kind's page.
    sim::RemoveDevice(device);
    Scan();
  }
}

using MouseKeys = shelltest::MainWindow;

TEST_F(MouseKeys, TheLastLeftButtonCannotBeTakenForAnotherFunction) {
  std::vector<MessageBoxRequest> boxes;
  SetMessageBoxAnswer([&](const MessageBoxRequest& r) {
    boxes.push_back(r);
    return 1;
  });
  auto device = sim::PlugDevice(sim::Kind::Mouse);
  Scan();
  Advance(600);
  auto* mouse = dynamic_cast<CMarluneMouseDevice*>(main->GetCurrentDevice());
  ASSERT_NE(mouse, nullptr);
  auto notify = [&](const wchar_t* name, const wchar_t* type) {
    DuiLib::CControlUI* c = main->GetPaintManager().FindSubControlByName(mouse, name);
    ASSERT_NE(c, nullptr) << name;
    main->GetPaintManager().SendNotify(c, type);
    Pump();
  };
  std::vector<KeyAssignPair> keys = mouse->GetKeyAssignments();
  ASSERT_GE(keys.size(), 2u);
  const KeyAssignment left{0, 0x10, 0x01, 0x00, 0};
  // Any left button is turned into another one first and key 0 is then made the left button, so
  // exactly one exists whatever the mouse came with.
  for (KeyAssignPair& k : keys) {
    if (KeyAssignmentEquals(k.assignment, left)) k.assignment = KeyAssignment{0, 0x10, 0x02, 0x00, 0};
  }
  keys[0].assignment = left;
  mouse->SetKeyAssignments(keys);

  main->SelectFeatureTab(2);
  const int before = mouse->GetSelectedKey();
  notify(L"key_0", L"click");
  // The refusal leaves the selection where it was and explains itself in a box with mode 0, a
  // notice and not a question.
  EXPECT_EQ(mouse->GetSelectedKey(), before);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"message_text_6");
  EXPECT_EQ(boxes[0].parent, main->GetHWND());
  EXPECT_EQ(boxes[0].mode, 0);
  notify(L"key_1", L"click");  // not the left button: taken
  EXPECT_EQ(mouse->GetSelectedKey(), 1);

  keys[1].assignment = left;  // a second left button: either may go
  mouse->SetKeyAssignments(keys);
  notify(L"key_0", L"click");
  EXPECT_EQ(mouse->GetSelectedKey(), 0);
  // Key 0 is accepted this time because key 1 is still a left button; the count stays at 1, so no
  // second box came up.
  EXPECT_EQ(boxes.size(), 1u);

  // On the lighting tab a key of the mouse does nothing.
  main->SelectFeatureTab(1);
  notify(L"key_1", L"click");
  EXPECT_EQ(mouse->GetSelectedKey(), 0);
  // The handler refers to the local boxes, so it is removed before that goes out of scope.
  SetMessageBoxAnswer(nullptr);
}

}  // namespace
