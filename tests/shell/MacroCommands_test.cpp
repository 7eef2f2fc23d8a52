// The macro commands of the main window on the keyboard page: recording
// through the key-capture hook, the action menu, and deleting a macro with
// the keys of every profile that use it.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <cwchar>
#include <fstream>
#include <sstream>

#include "controls/MsgWnd.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "dui/UIMenu.h"
#include "panels/DeviceProfileUI.h"
#include "panels/MacroControlUI.h"
#include "platform/hook/capture.h"
#include "platform/shell/folders.h"
#include "shell/PanelsOfPage.h"
#include "tests/shell/RenderWindow.h"
#include "tests/shell/ShellFixture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Json::Value ReadJson(const fs::path& path) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  std::istringstream in(ReadText(path));
  return Json::parseFromStream(b, in, &v, &errors) ? v : Json::Value();
}

void WriteJson(const fs::path& path, const Json::Value& v) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << Json::writeString(Json::StreamWriterBuilder(), v);
}

class MacroCommands : public shelltest::MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    SetMessageBoxAnswer([this](const MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return answers.empty() ? 1 : [this] {
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
      }();
    });
    keyboard = sim::PlugDevice(sim::Kind::Keyboard);
    Scan();
    Advance(600);
    page = dynamic_cast<CMarluneKeyboardDevice*>(main->GetCurrentDevice());
    ASSERT_NE(page, nullptr);
    panel = dynamic_cast<CMacroControlUI*>(Find(L"MacroControlItem"));
    ASSERT_NE(panel, nullptr);
    Notify(L"macro_Op_tab", L"selectchanged");
  }
  void TearDown() override {
    SetMessageBoxAnswer(nullptr);
    MainWindow::TearDown();
  }
  DuiLib::CControlUI* Find(const wchar_t* name) { return main->GetPaintManager().FindSubControlByName(page, name); }
  void Notify(const wchar_t* name, const wchar_t* type) {
    DuiLib::CControlUI* c = Find(name);
    ASSERT_NE(c, nullptr) << platform::ToUtf8(name);
    main->GetPaintManager().SendNotify(c, type);
    Pump();
  }
  bool Key(DWORD scan, bool down, DWORD vk = 'A') {
    platform::hook::KeyEvent e;
    e.message = down ? WM_KEYDOWN : WM_KEYUP;
    e.vk = vk;
    e.scan = scan;
    e.down = down;
    return platform::hook::FeedKey(e);
  }
  DuiLib::CListUI* Actions() { return static_cast<DuiLib::CListUI*>(Find(L"macro_action_list")); }
  fs::path Folder() { return fs::path(dir.file("data")) / "ZELMORA" / "keyboard"; }
  void Menu(const wchar_t* item) {
    DuiLib::MenuCmd cmd{};
    std::wcsncpy(cmd.szName, item, 255);
    ::SendMessageW(main->GetHWND(), WM_MENUCLICK, reinterpret_cast<WPARAM>(&cmd), 0);
    Pump();
  }

  std::shared_ptr<sim::SimDevice> keyboard;
  CMarluneKeyboardDevice* page = nullptr;
  CMacroControlUI* panel = nullptr;
  std::vector<std::wstring> boxes;
  std::vector<int> answers;
};

TEST_F(MacroCommands, ARecordingTakesTheKeysUntilItIsStoppedAndIsSaved) {
  Notify(L"macro_btn_name_add", L"click");
  ASSERT_EQ(boxes, std::vector<std::wstring>{L"message_text_28"});
  ASSERT_EQ(panel->GetSelectedMacroIndex(), 0);
  EXPECT_FALSE(Key(0x1E, true)) << "keys are taken before a recording";

  Notify(L"macro_btn_starredio", L"click");
  EXPECT_TRUE(main->IsHookInstalled());
  EXPECT_FALSE(main->GetPaintManager().FindControl(L"device_select_layout")->IsEnabled());
  EXPECT_FALSE(ProfilePanelOf(page)->IsEnabled());
  EXPECT_TRUE(Key(0x1E, true));  // swallowed: the program's fields do not type it
  clock.Advance(200);
  EXPECT_TRUE(Key(0x1E, true));  // a repeat
  EXPECT_TRUE(Key(0x1E, false));
  EXPECT_FALSE(Key(0x3A, true, VK_CAPITAL));  // Caps Lock still toggles, and is recorded
  ASSERT_EQ(Actions()->GetCount(), 3);

  Notify(L"macro_btn_stopredio", L"click");
  EXPECT_FALSE(main->IsHookInstalled());
  EXPECT_FALSE(Key(0x1E, true));
  EXPECT_TRUE(main->GetPaintManager().FindControl(L"device_select_layout")->IsEnabled());
  EXPECT_TRUE(ProfilePanelOf(page)->IsEnabled());
  // No key plays the macro: nothing waits for "Save to device".
  EXPECT_TRUE(main->IsKeyEditFinished());
  EXPECT_FALSE(Find(L"key_butt_prosave")->IsEnabled());
  EXPECT_FALSE(Find(L"key_butt_keycancel")->IsEnabled());
  const Json::Value config = ReadJson(Folder() / "macro.config");
  const Json::Value macro = ReadJson(Folder() / (config["MacroInfo"][0]["Guid"].asString() + ".mac"));
  ASSERT_EQ(macro["Events"].size(), 3u);
  EXPECT_EQ(macro["Events"][0]["Action"], "down");
  EXPECT_EQ(macro["Events"][0]["Button"], 4);
  EXPECT_NEAR(std::stoi(macro["Events"][0]["Delay"].asString()), 200, 16);
  EXPECT_EQ(macro["Events"][2]["Button"], 0x39);  // Caps Lock
}

// An edit of a macro leaves something to save to the device only when a key
// plays it; an applied key change stays pending through a recording.
TEST_F(MacroCommands, AMacroEditLeavesKeysToSaveOnlyWhenAKeyPlaysIt) {
  Notify(L"macro_btn_name_add", L"click");
  Notify(L"macro_btn_name_add", L"click");
  ASSERT_EQ(panel->GetSelectedMacroIndex(), 1);
  const auto buttons = [this] {
    return std::vector<bool>{Find(L"key_butt_keysave")->IsEnabled(), Find(L"key_butt_keycancel")->IsEnabled(),
                             Find(L"key_butt_prosave")->IsEnabled()};
  };
  const std::vector<bool> off(3, false), on(3, true);
  main->SetKeyEditState(false, true);  // nothing pending to begin with
  Menu(L"left_click");
  Notify(L"macro_btn_delete", L"click");
  EXPECT_TRUE(main->IsKeyEditFinished());
  EXPECT_EQ(buttons(), off);

  // A key plays the other macro: still nothing of this one's to send.
  std::vector<KeyAssignPair> keys = page->GetKeyTable();
  ASSERT_FALSE(keys.empty());
  keys[0].assignment.type = 0x70;
  keys[0].assignment.code1 = 0;
  page->ReplaceKeyTable(keys);
  Notify(L"macro_btn_starredio", L"click");
  Key(0x1E, true);
  Notify(L"macro_btn_stopredio", L"click");
  EXPECT_TRUE(main->IsKeyEditFinished());
  EXPECT_EQ(buttons(), off);

  // Now it plays this one: the device holds an older copy until saved, and
  // Cancel does not make it new.
  keys[0].assignment.code1 = 1;
  page->ReplaceKeyTable(keys);
  Notify(L"macro_btn_deleteall", L"click");
  EXPECT_FALSE(main->IsKeyEditFinished());
  EXPECT_EQ(buttons(), on);
  Notify(L"key_butt_keycancel", L"click");
  EXPECT_FALSE(main->IsKeyEditFinished());
  Notify(L"macro_btn_starredio", L"click");
  Key(0x1E, true);
  Notify(L"macro_btn_stopredio", L"click");
  EXPECT_FALSE(main->IsKeyEditFinished()) << "the recording's end dropped what waits for the device";
  EXPECT_EQ(buttons(), on);
  Notify(L"key_butt_prosave", L"click");
  Advance(200);
  EXPECT_TRUE(main->IsKeyEditFinished());
  EXPECT_EQ(buttons(), off);
  // A macro it plays saved after an edit (a delay typed in) is such an edit too.
  Notify(L"macro_btn_save", L"click");
  EXPECT_FALSE(main->IsKeyEditFinished()) << "the saved macro left nothing to send";
  EXPECT_EQ(buttons(), on);
  Notify(L"key_butt_prosave", L"click");
  Advance(200);
  EXPECT_TRUE(main->IsKeyEditFinished());

  // A key change applied but not yet saved outlives a recording into a macro
  // no key plays.
  keys = page->GetKeyTable();
  keys[0].assignment.code1 = 0;
  page->ReplaceKeyTable(keys);
  Notify(L"key_Op_tab", L"selectchanged");
  main->OnDeviceKeyClick(20);
  Notify(L"key_butt_keysave", L"click");
  ASSERT_FALSE(main->IsKeyEditFinished());
  Notify(L"macro_Op_tab", L"selectchanged");
  ASSERT_EQ(panel->GetSelectedMacroIndex(), 1);
  Notify(L"macro_btn_starredio", L"click");
  Key(0x1E, true);
  Notify(L"macro_btn_stopredio", L"click");
  EXPECT_FALSE(main->IsKeyEditFinished()) << "the recording's end dropped an applied key change";
  EXPECT_EQ(buttons(), on);
}

// The rows of a recording are kept only by saving them into the selected
// macro: without a macro no recording starts, and nothing is taken or lost.
TEST_F(MacroCommands, NoRecordingStartsWithoutAMacroToHoldIt) {
  ASSERT_EQ(panel->GetSelectedMacroIndex(), -1);
  EXPECT_FALSE(Find(L"macro_btn_starredio")->IsEnabled());
  EXPECT_FALSE(Find(L"macro_btn_save")->IsEnabled());
  Notify(L"macro_btn_starredio", L"click");
  Menu(L"redio_later_record_time");
  EXPECT_FALSE(main->IsHookInstalled());
  EXPECT_FALSE(Key(0x1E, true)) << "a key was taken for a recording that has no macro";
  EXPECT_EQ(Actions()->GetCount(), 0);
  EXPECT_TRUE(Find(L"macro_name_tab")->IsMouseEnabled()) << "the panel took the look of a recording";
  Notify(L"macro_btn_save", L"click");
  EXPECT_FALSE(fs::exists(Folder() / "macro.config"));
  EXPECT_TRUE(main->GetPaintManager().FindControl(L"device_select_layout")->IsEnabled());
}

TEST_F(MacroCommands, TheActionMenuInsertsAndStartsRecordings) {
  Notify(L"macro_btn_name_add", L"click");
  Menu(L"left_click");
  ASSERT_EQ(Actions()->GetCount(), 2);
  const Json::Value config = ReadJson(Folder() / "macro.config");
  const fs::path file = Folder() / (config["MacroInfo"][0]["Guid"].asString() + ".mac");
  EXPECT_EQ(ReadJson(file)["Events"].size(), 2u);  // saved at once

  Menu(L"redio_later_constant_time");
  EXPECT_TRUE(main->IsHookInstalled());
  EXPECT_EQ(CDeviceHook::Mode(), kHookInsertAfter);
  EXPECT_EQ(panel->GetDelayMode(), 2);
  Key(0x1E, true);
  EXPECT_EQ(Actions()->GetCount(), 3);
  EXPECT_EQ(Actions()->GetCurSel(), 2);  // after the selected last row
  Notify(L"macro_btn_stopredio", L"click");

  Actions()->SelectItem(0, false, false);
  Menu(L"macro_action_edit");
  EXPECT_EQ(CDeviceHook::Mode(), kHookReplace);
  Key(0x2A, true);  // left Shift
  Notify(L"macro_btn_stopredio", L"click");
  EXPECT_EQ(ReadJson(file)["Events"][0]["Type"], 9);
  EXPECT_EQ(ReadJson(file)["Events"][0]["Button"], 2);
}

TEST_F(MacroCommands, DeletingAMacroRebindsTheKeysOfEveryProfile) {
  // Five macros; keys of the current profile and of another use them.
  Json::Value config;
  for (int i = 0; i < 5; ++i) {
    config["MacroInfo"][i]["Guid"] = "g" + std::to_string(i);
    config["MacroInfo"][i]["MacroName"] = "m" + std::to_string(i);
  }
  WriteJson(Folder() / "macro.config", config);
  CDeviceProfileUI* profiles = ProfilePanelOf(page);
  answers = {1, 1};
  main->AddProfile();
  main->AddProfile();
  profiles->ProfileCount();
  const fs::path other = platform::NativePath(profiles->ProfileFilePath(1).str());
  const fs::path plain = platform::NativePath(profiles->ProfileFilePath(2).str());
  auto bind = [](const fs::path& file, std::vector<std::pair<int, int>> keys) {
    Json::Value doc = ReadJson(file);
    for (auto [key, macro] : keys) doc["Device"][0]["KeyList"][key]["Assignment"] = (0x70 << 16) | (macro << 8);
    WriteJson(file, doc);
  };
  bind(other, {{1, 2}, {2, 4}});
  const std::string plainBytes = ReadText(plain);
  std::vector<KeyAssignPair> keys = page->GetKeyTable();
  const KeyAssignment byDefault = keys[5].defaultAssignment;
  keys[5].assignment = {5, 0x70, 2, 0, 0};
  keys[6].assignment = {6, 0x71, 3, 1, 0};
  keys[7].assignment = {7, 0x70, 1, 0, 0};
  page->ReplaceKeyTable(keys);
  page->InitProfileData();
  DuiLib::CListUI* names = static_cast<DuiLib::CListUI*>(Find(L"macro_name_list"));
  names->RemoveAll();
  panel->LoadMacroList();
  names->SelectItem(2, false, false);

  // Cancelled at the question about the keys: nothing changes.
  boxes.clear();
  answers = {1, 0};
  const std::string otherBytes = ReadText(other);
  main->DeleteMacro();
  EXPECT_EQ(boxes, (std::vector<std::wstring>{L"message_text_4", L"message_text_2"}));
  EXPECT_EQ(ReadText(other), otherBytes);
  EXPECT_EQ(ReadJson(Folder() / "macro.config")["MacroInfo"].size(), 5u);

  answers = {1, 1};
  keyboard->ClearLog();
  main->DeleteMacro();
  Pump();
  EXPECT_EQ(ReadJson(Folder() / "macro.config")["MacroInfo"].size(), 4u);
  const std::vector<KeyAssignPair> now = page->GetKeyTable();
  EXPECT_TRUE(KeyAssignmentEquals(now[5].assignment, byDefault));
  EXPECT_EQ(now[6].assignment.code1, 2);
  EXPECT_EQ(now[6].assignment.type, 0x71);
  EXPECT_EQ(now[7].assignment.code1, 1);
  const Json::Value rebound = ReadJson(other)["Device"][0]["KeyList"];
  EXPECT_EQ(rebound[1]["Assignment"].asInt(), rebound[1]["DefaultAssignment"].asInt());
  EXPECT_EQ(rebound[2]["Assignment"].asInt(), (0x70 << 16) | (3 << 8));
  EXPECT_EQ(ReadText(plain), plainBytes);  // no macro keys: not rewritten
  // The keys went to the keyboard with the macros.
  bool keyTable = false;
  for (const sim::LogEntry& e : keyboard->Log())
    keyTable = keyTable || (e.type == sim::LogEntry::kOut && e.bytes.size() == 64 && e.bytes[3] == 0x09);
  EXPECT_TRUE(keyTable);
}

using MacroTabs = shelltest::MainWindow;

// The visible controls under c that reach past r (a combo's items live in
// its drop-down and are not walked).
void Outside(DuiLib::CControlUI* c, const RECT& r, std::vector<std::string>& out) {
  if (!c->IsVisible()) return;
  const RECT p = c->GetPos();
  if (p.left < r.left || p.top < r.top || p.right > r.right || p.bottom > r.bottom)
    out.push_back(platform::ToUtf8(c->GetName().GetData()) + " " + platform::ToUtf8(c->GetClass()));
  if (c->GetInterface(L"Combo")) return;
  if (auto* box = static_cast<DuiLib::CContainerUI*>(c->GetInterface(L"Container")))
    for (int i = 0; i < box->GetCount(); ++i) Outside(box->GetItemAt(i), r, out);
}

// The macros tab keeps a margin to the window's edges on the mouse page as on
// the keyboard's, and every command is whole inside it.
TEST_F(MacroTabs, KeepTheKeyboardsMarginsOnBothPages) {
  for (const sim::Kind kind : {sim::Kind::Keyboard, sim::Kind::Mouse}) {
    SCOPED_TRACE(kind == sim::Kind::Mouse ? "mouse" : "keyboard");
    auto device = sim::PlugDevice(kind);
    Scan();
    Advance(600);
    CMarluneUSBDevice* page = main->GetCurrentDevice();
    ASSERT_NE(page, nullptr);
    main->SelectFeatureTab(3);
    Pump();
    const int dpi = main->GetPaintManager().GetDPIObj()->GetDPI();
    const int width = 1000 * dpi / 96, height = 640 * dpi / 96;
    shelltest::RenderedWindow shot(main->GetPaintManager(), width, height);
    shot.Save(kind == sim::Kind::Mouse ? "macros_tab_mouse.png" : "macros_tab_keyboard.png");
    DuiLib::CControlUI* panel = main->GetPaintManager().FindSubControlByName(page, L"MacroControlItem");
    ASSERT_NE(panel, nullptr);
    const RECT p = panel->GetPos();
    const RECT tab = panel->GetParent()->GetPos();
    const int margin = 12 * dpi / 96;
    EXPECT_GE(p.left - tab.left, margin);
    EXPECT_GE(tab.right - p.right, margin);
    EXPECT_GE(p.top - tab.top, margin);
    EXPECT_LE(tab.right, width);
    std::vector<std::string> out;
    auto* box = static_cast<DuiLib::CContainerUI*>(panel->GetInterface(L"Container"));
    for (int i = 0; i < box->GetCount(); ++i) Outside(box->GetItemAt(i), p, out);
    for (const std::string& o : out) ADD_FAILURE() << o;
    sim::RemoveAllDevices();
    Scan();
    Advance(600);
  }
}

}  // namespace
