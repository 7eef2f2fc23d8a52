// The headset and mouse pad pages built from their real skins on a paint
// manager without a screen, set up as the main window sets them up, with a
// simulated device on the in-process HID layer, their own data folder and
// (for the headset) the fake audio library.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controls/DeviceKeyButtonUI.h"
#include "devices/headset/MarluneHS6533Device.h"
#include "devices/pad/MarluneMousePadDevice.h"
#include "tests/support/page_commands.h"
#include "tests/support/sim_paths.h"
#include "dui/UIDlgBuilder.h"
#include "dui/UIManager.h"
#include "dui/UIResourceManager.h"
#include "panels/MagicControlUI.h"
#include "panels/Voice6533ControlUI.h"
#include "platform/hid/hid.h"
#include "platform/msg/window.h"
#include "sim/SimBus.h"
#include "tests/support/FakeAudioFixture.h"
#include "tests/support/temp_dir.h"

namespace hstest {

// The classes of the page skins, as the main window's builder makes them;
// the audio panels come from their own skins, the other panels are absent.
class PageClasses : public DuiLib::IDialogBuilderCallback {
 public:
  explicit PageClasses(DuiLib::CPaintManagerUI* pm) : pm_(pm) {}
  DuiLib::CControlUI* CreateControl(LPCTSTR cls) override {
    const std::wstring c = cls;
    if (c == L"MarluneHS6533Device") return new CMarluneHS6533Device();
    if (c == L"MarluneMousePadDevice") return new CMarluneMousePadDevice();
    if (c == L"SelectPanel") return new CSelectPanelUI();
    if (c == L"DeviceKeyButton") return new CDeviceKeyButtonUI();
    if (c == L"Voice6533SetControlUI") return Composite(L"XML\\CustomControlXML\\Voice6533Control.xml");
    if (c == L"MagicSetControlUI") return Composite(L"XML\\CustomControlXML\\MagicControl.xml");
    return nullptr;
  }

 private:
  DuiLib::CControlUI* Composite(const wchar_t* xml) {
    DuiLib::CDialogBuilder builder;
    return builder.Create(xml, nullptr, nullptr, pm_);
  }
  DuiLib::CPaintManagerUI* pm_;
};

// The audio panels' classes, which the panel skins name.
inline void RegisterAudioPanels() {
  DuiLib::CControlFactory::GetInstance()->RegistControl(L"CVoice6533ControlUI", &CreateVoice6533ControlUI);
  DuiLib::CControlFactory::GetInstance()->RegistControl(L"CMagicControlUI", &CreateMagicControlUI);
}

using simtest::CollectionPath;

// Messages a page sends its notify window.
struct NotifyLog {
  std::vector<std::pair<UINT, WPARAM>> seen;
};

template <typename Page>
class PageRig {
 public:
  PageRig(const wchar_t* xml, const wchar_t* folder, int leds, int dataIndex, CConfLibBinding* audio = nullptr)
      : data_("XDG_DATA_HOME", dir_.path()) {
    DuiLib::CPaintManagerUI::SetResourceType(1);
    DuiLib::CPaintManagerUI::SetResourcePath((DuiLib::CPaintManagerUI::GetInstancePath() + L"skin\\").GetData());
    DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    hwnd_ = platform::msg::CreateWindowObject(L"PadPageTest", L"", [this](HWND, UINT msg, WPARAM w, LPARAM) {
      notes.seen.push_back({msg, w});
      return LRESULT{0};
    });
    pm_ = std::make_unique<DuiLib::CPaintManagerUI>();
    pm_->Init(hwnd_, L"padpage");
    pm_->SetClientSize(1000, 468);
    PageClasses classes(pm_.get());
    DuiLib::CDialogBuilder builder;
    page = dynamic_cast<Page*>(builder.Create(xml, nullptr, &classes, pm_.get()));
    EXPECT_NE(page, nullptr) << builder.GetLastErrorMessage().GetData();
    if (!page) return;
    pm_->AttachDialog(page);
    page->SetPageXmlPath(xml);
    page->SetNotifyWindow(hwnd_);
    page->SetKeyCount(0);
    page->SetLightCount(leds);
    page->SetDeviceFolderName(folder);
    page->SetDefaultDataIndex(dataIndex);
    page->SetLightConfigName(L"drumo_light");
    if constexpr (std::is_same_v<Page, CMarluneHS6533Device>) page->SetAudioBinding(audio);
    page->InitDevicePage();
  }
  ~PageRig() {
    sim::RemoveAllDevices();
    pm_.reset();
    platform::msg::DestroyWindowObject(hwnd_);
  }
  DuiLib::CPaintManagerUI& pm() { return *pm_; }
  DuiLib::CControlUI* Find(const wchar_t* name) { return pm_->FindSubControlByName(page, name); }
  std::string ProfileText() {
    std::ifstream in(platform::NativePath(page->GetProfilePath().GetData()));
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Plugs the simulated device and opens the page's command channel on it.
  std::shared_ptr<sim::SimDevice> Plug(sim::Kind kind, int collection) {
    auto device = sim::PlugDevice(kind);
    const std::wstring path = CollectionPath(*device, collection);
    EXPECT_FALSE(path.empty());
    EXPECT_TRUE(page->GetLink().AttachWired(path.c_str()));
    page->GetCommandChannel().SetConnectionType(1);
    return device;
  }

  Page* page = nullptr;
  NotifyLog notes;

 private:
  TempDir dir_;
  ScopedEnv data_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<DuiLib::CPaintManagerUI> pm_;
};

// Until the page's commands and its chip's calls have run and their
// follow-ups with them.
inline void Settle(CMarluneHS6533Device& page) {
  for (int round = 0; round < 1000; ++round) {
    ASSERT_TRUE(page.GetCommands().WaitIdle(60000)) << "the page's commands did not end";
    ASSERT_TRUE(page.WaitChipIdle(60000)) << "the chip's calls did not end";
    platform::msg::DispatchPending();
    if (page.AreCommandsSettled()) return;
  }
  FAIL() << "the page's commands kept coming";
}

// Restoring the defaults on a loaded page: the light settings of the default
// file come back, reach the light thread, replace the user's section on disk
// and nothing is sent to the device. restored() looks at the page right
// after the restore.
template <typename Page>
void ExpectDefaultsRestored(PageRig<Page>& rig, sim::SimDevice& device, const std::function<void()>& restored = {}) {
  const LightInfo defaults = rig.page->GetLightSettings();
  LightInfo mine = defaults;
  mine.mode = defaults.mode == 2 ? 4 : 2;
  mine.speed = defaults.speed == 1 ? 3 : 1;
  mine.red = static_cast<std::uint8_t>(defaults.red ^ 0x5A);
  rig.page->SetLightSettings(mine);
  rig.page->ApplyProfileLighting();
  rig.page->SaveProfileData();
  ASSERT_EQ(rig.page->GetLightBlock()[1], mine.mode);
  device.ClearLog();
  rig.page->RestoreDefaultProfile();
  if (restored) restored();
  const LightInfo back = rig.page->GetLightSettings();
  EXPECT_EQ(back.mode, defaults.mode);
  EXPECT_EQ(back.speed, defaults.speed);
  EXPECT_EQ(back.red, defaults.red);
  EXPECT_EQ(rig.page->GetLightBlock()[1], defaults.mode) << "the light thread kept the user's mode";
  EXPECT_EQ(rig.page->GetLightBlock()[3], defaults.speed);
  EXPECT_TRUE(device.Log().empty()) << "restoring the defaults sent something";
  // What is on disk is the defaults: a fresh load reads them.
  rig.page->SetLightSettings(mine);
  rig.page->LoadProfileData();
  EXPECT_EQ(rig.page->GetLightSettings().mode, defaults.mode);
  EXPECT_EQ(rig.page->GetLightSettings().red, defaults.red);
}

}  // namespace hstest
