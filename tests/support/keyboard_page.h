// The keyboard page built from its real skin on a paint manager without a
// screen, set up as the main window sets it up, with a simulated keyboard
// (wired or through its receiver) on the in-process HID layer and its own
// data folder. The feature panels are stand-ins that record what the page
// asks of them.
#pragma once

#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls/DeviceKeyButtonUI.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/page/PagePanels.h"
#include "dui/UIDlgBuilder.h"
#include "dui/UIManager.h"
#include "dui/UIResourceManager.h"
#include "platform/hid/hid.h"
#include "platform/msg/window.h"
#include "sim/SimBus.h"
#include "temp_dir.h"
#include "tests/support/sim_paths.h"

namespace kbdtest {

// A feature panel the page binds by name; the calls it gets are recorded.
// It answers as whichever panel its item is.
class FakePanel : public DuiLib::CContainerUI,
                  public IProfilePanel,
                  public ILightPanel,
                  public IKeySetPanel,
                  public IMacroPanel {
 public:
  LPCTSTR GetClass() const override { return L"FakePanel"; }
  LPVOID GetInterface(LPCTSTR name) override {
    if (std::wcscmp(name, IProfilePanel::kInterface) == 0) return static_cast<IProfilePanel*>(this);
    if (std::wcscmp(name, ILightPanel::kInterface) == 0) return static_cast<ILightPanel*>(this);
    if (std::wcscmp(name, IKeySetPanel::kInterface) == 0) return static_cast<IKeySetPanel*>(this);
    if (std::wcscmp(name, IMacroPanel::kInterface) == 0) return static_cast<IMacroPanel*>(this);
    return DuiLib::CContainerUI::GetInterface(name);
  }

  // Profile, light and key set panel alike.
  void SetDeviceKind(int kind) override { Note(L"SetDeviceKind " + std::to_wstring(kind)); }

  void SetPaths(DuiLib::CDuiString, DuiLib::CDuiString) override { Note(L"SetPaths"); }
  void LoadProfileList() override { Note(L"LoadProfileList"); }
  void SelectFeatureTab(int tab) override { Note(L"SelectFeatureTab " + std::to_wstring(tab)); }
  DuiLib::CDuiString GetCurrentProfileId() const override {
    Note(L"GetCurrentProfileId");
    return DuiLib::CDuiString(L"2026_12_15_13_00_00_000");
  }
  void ResetProfile() override { Note(L"ResetProfile"); }

  void InitModeList(std::vector<DuiLib::CDuiString> names, std::vector<int>, int brightness, int speed) override {
    Note(L"InitModeList " + std::to_wstring(names.size()) + L" " + std::to_wstring(brightness) + L" " +
         std::to_wstring(speed));
  }
  void ShowLightSettings(LightInfo info) override { Note(L"ShowLightSettings " + std::to_wstring(info.mode)); }
  void SelectCustomMode(int index) override { Note(L"SelectCustomMode " + std::to_wstring(index)); }
  int GetSelectedCustomMode() override { return selectedCustomMode; }
  void SetAudioLightInfo(AudioLightSettings info) override {
    Note(L"SetAudioLightInfo");
    audioLight = info;
  }
  // The panel's controls hold what was last shown on them.
  AudioLightSettings GetAudioLightInfo(bool) override { return audioLight; }

  void BindControls() override { Note(L"BindControls"); }
  void ShowPanel(bool show) override { Note(show ? L"ShowPanel 1" : L"ShowPanel 0"); }
  void SetOwnerWindow(HWND) override { Note(L"SetOwnerWindow"); }
  void FillMacroList(std::vector<DuiLib::CDuiString> names) override {
    Note(L"FillMacroList " + std::to_wstring(names.size()));
  }
  void SetKeyAssignment(KeyAssignPair pair) override {
    Note(L"SetKeyAssignment");
    shownPair = pair;
  }

  void SetMacroFolder(const DuiLib::CDuiString&) override { Note(L"SetMacroFolder"); }
  void LoadMacroList() override { Note(L"LoadMacroList"); }
  std::vector<DuiLib::CDuiString> GetMacroNames() const override { return macroNames; }

  mutable std::vector<std::wstring> calls;
  int selectedCustomMode = -1;
  AudioLightSettings audioLight{};
  std::vector<DuiLib::CDuiString> macroNames;
  KeyAssignPair shownPair{};

 protected:
  void Note(const std::wstring& call) const { calls.push_back(call); }
};

// Makes the classes of the page skin, as the main window's builder does;
// the panels' composite names become stand-ins when asked for.
class PageClasses : public DuiLib::IDialogBuilderCallback {
 public:
  explicit PageClasses(bool panels) : panels_(panels) {}
  DuiLib::CControlUI* CreateControl(LPCTSTR cls) override {
    const std::wstring c = cls;
    if (c == L"MarluneKeyboardDevice") return new CMarluneKeyboardDevice();
    if (c == L"SelectPanel") return new CSelectPanelUI();
    if (c == L"DeviceKeyButton") return new CDeviceKeyButtonUI();
    if (panels_ &&
        (c == L"DeviceProfileUI" || c == L"LightSetControlUI" || c == L"KeySetControlUI" || c == L"MacroSetControlUI"))
      return new FakePanel();
    return nullptr;
  }

 private:
  bool panels_;
};

using simtest::CollectionPath;

constexpr int kCommandCollection = 4;
constexpr int kNotifyCollection = 3;

class KeyboardPage {
 public:
  explicit KeyboardPage(bool panels = true)
      : data_("XDG_DATA_HOME", dir_.path()), config_("XDG_CONFIG_HOME", dir_.file("config")) {
    DuiLib::CPaintManagerUI::SetResourcePath((DuiLib::CPaintManagerUI::GetInstancePath() + L"skin\\").GetData());
    DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    // The window hands its messages (the control timers among them) to the paint manager.
    hwnd_ = platform::msg::CreateWindowObject(L"KeyboardPageTest", L"", [this](HWND, UINT m, WPARAM w, LPARAM l) {
      LRESULT result = 0;
      if (pm_) pm_->MessageHandler(m, w, l, result);
      return result;
    });
    pm_ = std::make_unique<DuiLib::CPaintManagerUI>();
    pm_->Init(hwnd_, L"keyboardpage");
    pm_->SetClientSize(1000, 468);
    PageClasses classes(panels);
    DuiLib::CDialogBuilder builder;
    page = dynamic_cast<CMarluneKeyboardDevice*>(
        builder.Create(L"XML\\DeviceXml\\keyboarddevice.xml", nullptr, &classes, pm_.get()));
    EXPECT_NE(page, nullptr) << builder.GetLastErrorMessage().GetData();
    if (!page) return;
    pm_->AttachDialog(page);
    page->SetPageXmlPath(L"XML\\DeviceXml\\keyboarddevice.xml");
    page->SetKeyCount(170);
    page->SetLightCount(170);
    page->SetModelIndex(1);
    page->SetDeviceFolderName(L"keyboard");
    page->SetDefaultDataIndex(0);
    page->SetLightConfigName(L"drumo_light");
    page->InitDevicePage();
  }
  ~KeyboardPage() {
    pm_.reset();  // deletes the page with its tree
    platform::msg::DestroyWindowObject(hwnd_);
    sim::RemoveAllDevices();
  }

  // Plugs a keyboard (or its receiver) and opens the page on it as the main
  // window does; the exchange log starts empty.
  void Plug(bool receiver) {
    device = sim::PlugDevice(receiver ? sim::Kind::KeyboardReceiver : sim::Kind::Keyboard);
    Open(receiver);
  }
  void Open(bool receiver) {
    const std::wstring path = CollectionPath(*device, kCommandCollection);
    ASSERT_FALSE(path.empty());
    CDeviceLink& link = page->GetLink();
    if (receiver) {
      ASSERT_TRUE(link.AttachReceiver(path.c_str()));
    } else {
      ASSERT_TRUE(link.AttachWired(path.c_str()));
      link.Channel().SetConnectionType(1);
    }
    device->ClearLog();
  }
  void Close() { page->GetLink().Detach(false); }
  std::wstring NotifyPath() const { return CollectionPath(*device, kNotifyCollection); }

  // The command bytes of every request the keyboard took, in order.
  std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> out;
    for (const sim::LogEntry& e : device->Log())
      if (e.type == sim::LogEntry::kOut && e.bytes.size() == 64 && e.bytes[0] == 4) out.push_back(e.bytes[3]);
    return out;
  }
  int CountOf(std::uint8_t command) const {
    int n = 0;
    for (std::uint8_t c : Commands()) n += c == command;
    return n;
  }
  // Every begun session is ended and the keyboard saw no misuse.
  void ExpectSessionsClosed() const {
    const auto cmds = Commands();
    int open = 0;
    for (std::uint8_t c : cmds) {
      if (c == 0x01) ++open;
      if (c == 0x02) --open;
      EXPECT_GE(open, 0);
      EXPECT_LE(open, 1);
    }
    EXPECT_EQ(open, 0) << "a session was left open";
    EXPECT_FALSE(device->SessionOpen());
    for (const std::string& p : device->Problems()) ADD_FAILURE() << "device saw: " << p;
  }

  std::string UserFile(const std::string& name) const { return dir_.file("ZELMORA/keyboard/" + name); }
  void WriteUserFile(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(dir_.file("ZELMORA/keyboard"));
    std::ofstream(UserFile(name)) << text;
  }
  std::string ReadUserFile(const std::string& name) const {
    std::ifstream in(UserFile(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  DuiLib::CControlUI* Find(const wchar_t* name) { return pm_->FindSubControlByName(page, name); }
  FakePanel* Panel(const wchar_t* name) { return dynamic_cast<FakePanel*>(Find(name)); }
  DuiLib::CPaintManagerUI& pm() { return *pm_; }

  CMarluneKeyboardDevice* page = nullptr;
  std::shared_ptr<sim::SimDevice> device;

 private:
  TempDir dir_;
  ScopedEnv data_;
  ScopedEnv config_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<DuiLib::CPaintManagerUI> pm_;
};

}  // namespace kbdtest
