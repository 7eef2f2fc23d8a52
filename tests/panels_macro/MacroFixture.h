// The macro panel on its real skin over a scratch device folder, with the
// fake clock for recorded delays and hook records as the hook sends them.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/TextHelpers.h"
#include "panels/MacroControlUI.h"
#include "panels/MacroStore.h"
#include "platform/hook/capture.h"
#include "platform/shell/folders.h"
#include "platform/sync/clock.h"
#include "tests/controls/Headless.h"
#include "tests/support/temp_dir.h"

namespace macrotest {

namespace fs = std::filesystem;

// Gives the macro tests a panel that runs without a screen over a scratch folder, and the means to
// look at it from both sides. WriteMacros lays out the files, Open builds the panel on them, and
// Select, Key and Mouse drive it. Results are then read back from the controls through Rows and
// ItemNames and from the disk through Config and MacroFile. The accessors go through the current
// window, so they work only after Open. A file that cannot be opened reads as an empty string.
inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Text that does not parse gives a null value, so a check on a member of it fails instead of
// throwing.
inline Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  std::istringstream in(text);
  return Json::parseFromStream(b, in, &v, &errors) ? v : Json::Value();
}

inline std::string Text(const Json::Value& v) { return Json::writeString(Json::StreamWriterBuilder(), v); }

// Maps path to content for the files directly in the folder and in its parent, so a file that was
// added, removed, changed or written one level too high makes two snapshots differ. Pass the
// folder without a trailing slash: with one, parent_path() would be the folder itself.
inline std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::path& root : {folder, folder.parent_path()}) {
    for (const auto& e : fs::directory_iterator(root)) {
      if (e.is_regular_file()) files[e.path().string()] = ReadBytes(e.path());
    }
  }
  return files;
}

// The delay is a JSON value because the files hold it both as text, "30", and as a number, 0.
inline Json::Value Event(const char* action, int button, int type, const Json::Value& delay) {
  Json::Value e;
  e["Action"] = action;
  e["Button"] = button;
  e["Type"] = type;
  e["Delay"] = delay;
  return e;
}

// The text a language key shows.
inline std::wstring Tr(const wchar_t* key) { return DuiLib::CResourceManager::GetInstance()->GetText(key); }

// What a row shows: its name, its action and its delay.
struct Row {
  std::wstring name, action, delay;
  bool operator==(const Row& o) const { return name == o.name && action == o.action && delay == o.delay; }
};
inline std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{" << platform::ToUtf8(r.name) << ", " << platform::ToUtf8(r.action) << ", "
            << platform::ToUtf8(r.delay) << "}";
}

// The control class is registered before a window is built, since Open expects the root made from
// the XML to be a CMacroControlUI.
class MacroPanel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DuiLib::CPaintManagerUI::SetResourceType(1);
    DuiLib::CPaintManagerUI::SetResourcePath((platform::ProgramFolder() + L"/skin/").c_str());
    DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    DuiLib::CControlFactory::GetInstance()->RegistControl(L"CMacroControlUI", &CreateMacroControlUI);
  }
  void SetUp() override {
    platform::SetClock(&clock);
    users = fs::path(scratch.path()) / "user";
    fs::create_directories(users);
    folder = scratch.wpath() + L"/user/";
  }
  // The window goes first, while the fake clock is still installed; the clock is then unhooked
  // before the member it points to is destroyed.
  void TearDown() override {
    window.reset();
    platform::SetClock(nullptr);
  }
  // Builds the panel and loads the list, as a device page does.
  CMacroControlUI* Open(int width = 960, int height = 400) {
    // The new window is built before the old one is released by the assignment. Tests that wipe
    // the folder between cases therefore reset the window themselves first.
    window = std::make_unique<ctltest::Headless>(L"XML\\CustomControlXML\\MacroControl.xml", width, height);
    panel = dynamic_cast<CMacroControlUI*>(window->pm().GetRoot());
    EXPECT_NE(panel, nullptr);
    if (!panel) return nullptr;
    panel->SetMacroFolder(folder.c_str());
    panel->LoadMacroList();
    window->Layout();
    return panel;
  }
  // A list of these macros, each file holding events.
  void WriteMacros(const std::vector<std::string>& names, const Json::Value& events = Json::Value()) {
    Json::Value config;
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string guid = std::string("g").append(std::to_string(i));
      config["MacroInfo"][static_cast<Json::ArrayIndex>(i)]["Guid"] = guid;
      config["MacroInfo"][static_cast<Json::ArrayIndex>(i)]["MacroName"] = names[i];
      if (!events.isNull()) {
        Json::Value doc;
        doc["Guid"] = guid;
        doc["MacroName"] = names[i];
        doc["Version"] = 64;
        doc["Events"] = events;
        WriteBytes(users / (guid + ".mac"), Text(doc));
      }
    }
    WriteBytes(users / "macro.config", Text(config));
  }
  Json::Value Config() { return Parse(ReadBytes(users / "macro.config")); }
  std::vector<std::string> ConfigNames() {
    std::vector<std::string> names;
    // Held in a local because the loop below walks a reference into it.
    const Json::Value c = Config();
    for (const Json::Value& e : c["MacroInfo"]) names.push_back(e["MacroName"].asString());
    return names;
  }
  Json::Value MacroFile(const std::string& guid) { return Parse(ReadBytes(users / (guid + ".mac"))); }
  DuiLib::CListUI* Names() { return window->Get<DuiLib::CListUI>(L"macro_name_list"); }
  DuiLib::CListUI* Actions() { return window->Get<DuiLib::CListUI>(L"macro_action_list"); }
  std::vector<std::wstring> ItemNames() {
    std::vector<std::wstring> out;
    for (int i = 0; i < Names()->GetCount(); ++i) out.push_back(Names()->GetItemAt(i)->GetText().str());
    return out;
  }
  // Runs the panel's handler directly after setting the selection; -1 clears the selection.
  void Select(int i) {
    Names()->SelectItem(i, false, false);
    panel->OnMacroSelected();
  }
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (int i = 0; i < Actions()->GetCount(); ++i) {
      auto* row = static_cast<DuiLib::CContainerUI*>(Actions()->GetItemAt(i)->GetInterface(L"Container"));
      rows.push_back(
          {row->GetItemAt(0)->GetText().str(), row->GetItemAt(1)->GetText().str(), row->GetItemAt(2)->GetText().str()});
    }
    return rows;
  }
  Json::Value RowEvent(int i) { return CMacroControlUI::RowEvent(Actions()->GetItemAt(i)); }
  void SetText(const wchar_t* control, const wchar_t* text) { window->Find(control)->SetText(text); }

  // Hook records: a key by its scan code, a mouse button message.
  void Key(void (CMacroControlUI::*handler)(WPARAM, LPARAM), DWORD scan, bool down, bool extended = false) {
    KBDLLHOOKSTRUCT k{0, scan, (extended ? LLKHF_EXTENDED : 0u) | (down ? 0u : LLKHF_UP), 0, 0};
    (panel->*handler)(down ? WM_KEYDOWN : WM_KEYUP, reinterpret_cast<LPARAM>(&k));
  }
  // The X button number sits in the high word of mouseData: button 1 becomes 0x00010000. The
  // default point lies far beyond the 960 by 400 panel.
  void Mouse(void (CMacroControlUI::*handler)(WPARAM, LPARAM), UINT message, POINT at = {5000, 5000},
             WORD xbutton = 0) {
    MOUSEHOOKSTRUCTEX m{};
    m.pt = at;
    m.mouseData = static_cast<DWORD>(xbutton) << 16;
    (panel->*handler)(message, reinterpret_cast<LPARAM>(&m));
  }

  // Declared first so that it is destroyed last, after the window and the scratch folder.
  platform::FakeClock clock;
  TempDir scratch;
  fs::path users;
  std::wstring folder;
  std::unique_ptr<ctltest::Headless> window;
  // Owned by the window: it dangles after window.reset() until the next Open.
  CMacroControlUI* panel = nullptr;
};

constexpr DWORD kScanA = 0x1E;
constexpr DWORD kScanShiftLeft = 0x2A;

}  // namespace macrotest
