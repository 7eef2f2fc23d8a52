// A profile panel on its real skin, on a page with the eight feature tab
// options, over a scratch user folder and a small template profile.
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

#include "controls/MsgWnd.h"
#include "core/TextHelpers.h"
#include "devices/page/MarluneUSBDevice.h"
#include "panels/DeviceProfileUI.h"
#include "panels/ProfileStore.h"
#include "platform/shell/folders.h"
#include "tests/controls/Headless.h"
#include "tests/support/temp_dir.h"

namespace proftest {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  std::istringstream in(text);
  if (!Json::parseFromStream(b, in, &v, &errors)) return Json::Value();
  return v;
}

inline Json::Value ReadJson(const fs::path& path) { return Parse(ReadBytes(path)); }

inline std::string Text(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

// Every file of a folder (and of its parent, where a traversal would land) with its bytes.
inline std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::path& root : {folder, folder.parent_path()}) {
    for (const auto& e : fs::directory_iterator(root)) {
      if (e.is_regular_file()) files[e.path().string()] = ReadBytes(e.path());
    }
  }
  return files;
}

// A keyboard-shaped template: three keys, two LEDs.
inline Json::Value KeyboardTemplate() {
  return Parse(R"({"Device": [{"LightInfo": {"SelectItem": 4, "Light": 9}, "KeyList": [{"Assignment": 1},
    {"Assignment": 2}, {"Assignment": 3}], "LightList": [null, {"red": 255}], "SystemStages": {"Repeat": 2}}]})");
}

inline Json::Value HeadsetTemplate() {
  return Parse(R"({"Device": [{"LightInfo": {"SelectItem": 1}, "KeyList": [], "LightList": [null],
    "EQHzValueInfo": [0, 0, 0], "CustomEQNameInfo": [], "CustomEQHzValueInfo": []}]})");
}

class PageCallback : public DuiLib::IDialogBuilderCallback {
 public:
  DuiLib::CControlUI* CreateControl(LPCTSTR cls) override {
    return std::wstring(cls) == L"TestPage" ? new CMarluneUSBDevice() : nullptr;
  }
};

// The panel as the pages hold it: beside the page's own tab options.
constexpr wchar_t kPageWindow[] =
    L"<Window size=\"900,120\"><TestPage><VerticalLayout><HorizontalLayout height=\"44\">"
    L"<HorizontalLayout width=\"576\"><Include source=\"XML\\CustomControlXML\\DeviceProfile.xml\"/></HorizontalLayout>"
    L"<Option name=\"deng_Op_tab\" group=\"t\" width=\"50\"/><Option name=\"key_Op_tab\" group=\"t\" width=\"50\"/>"
    L"<Option name=\"macro_Op_tab\" group=\"t\" width=\"50\"/><Option name=\"system_Op_tab\" group=\"t\" width=\"50\"/>"
    L"<Option name=\"cursor_Op_tab\" group=\"t\" width=\"50\"/>"
    L"<Option name=\"6533_voice_Op_tab\" group=\"t\" width=\"50\" visible=\"false\"/>"
    L"<Option name=\"magic_Op_tab\" group=\"t\" width=\"50\" visible=\"false\"/>"
    L"<Option name=\"Virtual7.1_Op_tab\" group=\"t\" width=\"50\" visible=\"false\"/>"
    L"</HorizontalLayout></VerticalLayout></TestPage></Window>";

class ProfilePanel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DuiLib::CPaintManagerUI::SetResourceType(1);
    DuiLib::CPaintManagerUI::SetResourcePath((platform::ProgramFolder() + L"/skin/").c_str());
    DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    DuiLib::CControlFactory::GetInstance()->RegistControl(L"CDeviceProfileUI", &CreateDeviceProfileUI);
  }
  void SetUp() override {
    users = fs::path(scratch.path()) / "user";
    fs::create_directories(users);
    folder = scratch.wpath() + L"/user/";
    templatePath = scratch.wfile("template.Json");
    WriteBytes(templatePath, Text(KeyboardTemplate()));
    SetMessageBoxAnswer([this](const MessageBoxRequest& r) {
      boxes.push_back(r);
      return answer;
    });
  }
  void TearDown() override {
    SetMessageBoxAnswer(nullptr);
    window.reset();
  }
  // Builds the page and loads the list, as a device page does.
  CDeviceProfileUI* Open(int kind = 1, const std::wstring& page = kPageWindow) {
    window = std::make_unique<ctltest::Headless>(page.c_str(), 900, 120, &callback);
    CDeviceProfileUI* panel = nullptr;
    for (DuiLib::CControlUI* c = window->Find(L"device_profile_combo"); c && !panel; c = c->GetParent())
      panel = dynamic_cast<CDeviceProfileUI*>(c);
    EXPECT_NE(panel, nullptr);
    if (!panel) return nullptr;
    panel->SetDeviceKind(kind);
    panel->SetPaths(folder.c_str(), templatePath.c_str());
    panel->LoadProfileList();
    panel->SelectFeatureTab(1);
    window->Layout();
    return panel;
  }
  // A list of these names (ids made up in the program's form), each with a
  // profile file holding a marker, and the selection.
  void WriteProfiles(const std::vector<std::string>& names, int select = 0) {
    Json::Value list;
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string id = "2024_01_02_03_04_05_" + std::to_string(100 + i);
      list["profilelist"].append(profiles::NewEntry(names[i], id));
      Json::Value doc = KeyboardTemplate();
      doc["profilename"] = names[i];
      doc["profileUUID"] = id;
      doc["marker"] = static_cast<int>(i);
      WriteBytes(users / (id + ".Json"), Text(doc));
    }
    list["profileselect"] = select;
    WriteBytes(users / "ProfileList.ini", Text(list));
  }
  Json::Value List() { return ReadJson(users / "ProfileList.ini"); }
  std::vector<std::string> ListNames() {
    std::vector<std::string> names;
    const Json::Value list = List();
    for (const Json::Value& e : list["profilelist"]) names.push_back(e["profilename"].asString());
    return names;
  }
  std::string ListId(int i) { return List()["profilelist"][i]["profileUUID"].asString(); }
  Json::Value Profile(const std::string& id) { return ReadJson(users / (id + ".Json")); }
  std::vector<std::wstring> ComboNames() {
    std::vector<std::wstring> names;
    auto* combo = window->Get<DuiLib::CComboUI>(L"device_profile_combo");
    for (int i = 0; combo && i < combo->GetCount(); ++i) names.push_back(combo->GetItemAt(i)->GetText().str());
    return names;
  }
  DuiLib::COptionUI* Tab(const wchar_t* name) { return window->Get<DuiLib::COptionUI>(name); }

  TempDir scratch;
  fs::path users;
  std::wstring folder;
  std::wstring templatePath;
  PageCallback callback;
  std::unique_ptr<ctltest::Headless> window;
  std::vector<MessageBoxRequest> boxes;
  int answer = 1;
};

}  // namespace proftest
