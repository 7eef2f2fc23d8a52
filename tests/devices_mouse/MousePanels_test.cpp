// The mouse page building itself with its feature panels, as the main window
// builds it: each panel is set up for the mouse and the page takes the
// profile the profile panel names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "../support/keyboard_page.h"
#include "controls/DeviceKeyButtonUI.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "dui/UIDlgBuilder.h"
#include "dui/UIManager.h"
#include "platform/msg/window.h"
#include "tests/support/temp_dir.h"

namespace {

using kbdtest::FakePanel;

// The recoil panel besides the panels every page has.
class FakeShootPanel : public FakePanel, public IShootPanel {
 public:
  // The cast to IShootPanel* has to happen before the pointer becomes an LPVOID: with two bases
  // the IShootPanel part can lie at another address than the object itself, and a void pointer
  // cannot be adjusted afterwards.
  LPVOID GetInterface(LPCTSTR name) override {
    if (std::wcscmp(name, IShootPanel::kInterface) == 0) return static_cast<IShootPanel*>(this);
    return FakePanel::GetInterface(name);
  }
  // Only the call's name is noted, not the folder, so the test proves that the folder was set but
  // not which one.
  void SetUserFolder(const DuiLib::CDuiString&) override { Note(L"SetUserFolder"); }
  void SetDefaultFolder(const DuiLib::CDuiString&) override { Note(L"SetDefaultFolder"); }
  void InitControls() override { Note(L"InitControls"); }
  void SelectGun(int gun) override { Note(L"SelectGun " + std::to_wstring(gun)); }
  void SelectBullet(int bullet) override { Note(L"SelectBullet " + std::to_wstring(bullet)); }
  // Answers with a null JSON value and notes nothing, so asking for a pattern does not disturb the
  // exact call list compared at the end of the test.
  Json::Value Pattern(int) override { return {}; }
};

class MousePanelClasses : public DuiLib::IDialogBuilderCallback {
 public:
  DuiLib::CControlUI* CreateControl(LPCTSTR cls) override {
    const std::wstring c = cls;
    if (c == L"MarluneMouseDevice") return CreateMarluneMouseDevice();
    if (c == L"SelectPanel") return DuiLib::CreateSelectPanelUI();
    if (c == L"DeviceKeyButton") return DuiLib::CreateDeviceKeyButtonUI();
    if (c == L"DeviceProfileUI" || c == L"LightSetControlUI" || c == L"KeySetControlUI" || c == L"MacroSetControlUI")
      return new FakePanel();
    if (c == L"ShootKeySetControlUI") return new FakeShootPanel();
    return nullptr;
  }
};

// Matches the whole noted text, arguments included: "ShowPanel 0" is not found by "ShowPanel". A
// null panel gives false, so a panel missing from the skin fails the expectation instead of
// crashing.
bool Has(const FakePanel* panel, const std::wstring& call) {
  return panel && std::find(panel->calls.begin(), panel->calls.end(), call) != panel->calls.end();
}

TEST(MousePagePanels, BuildingThePageSetsUpEachPanelForTheMouse) {
  TempDir data;
  ScopedEnv env("XDG_DATA_HOME", data.path());
  DuiLib::CPaintManagerUI::SetResourcePath((DuiLib::CPaintManagerUI::GetInstancePath() + L"skin\\").GetData());
  HWND hwnd =
      platform::msg::CreateWindowObject(L"MousePanelsTest", L"", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
  {
    // Lives in an inner block so that the paint manager is destroyed before the window it was
    // initialised with.
    DuiLib::CPaintManagerUI pm;
    pm.Init(hwnd, L"mousepanelstest");
    pm.SetClientSize(1000, 468);
    MousePanelClasses classes;
    DuiLib::CDialogBuilder builder;
    auto* page =
        dynamic_cast<CMarluneMouseDevice*>(builder.Create(L"XML\\DeviceXml\\mousedevice.xml", nullptr, &classes, &pm));
    ASSERT_NE(page, nullptr) << builder.GetLastErrorMessage().GetData();
    pm.AttachDialog(page);
    // Gives null both for a name the skin lacks and for a control that is not a FakePanel.
    auto panel = [&](const wchar_t* name) { return dynamic_cast<FakePanel*>(pm.FindSubControlByName(page, name)); };
    ASSERT_NE(panel(L"MacroControlItem"), nullptr);
    // Has to be set before InitDevicePage: the three names are what "FillMacroList 3" counts
    // below.
    panel(L"MacroControlItem")->macroNames = {L"Reload", L"Build", L"Heal"};
    page->SetPageXmlPath(L"XML\\DeviceXml\\mousedevice.xml");
    page->SetKeyCount(11);
    page->SetLightCount(15);
    page->SetModelIndex(0);
    page->SetProfileFileName(L"profile");
    page->SetDeviceFolderName(L"mouse");
    page->SetDefaultDataIndex(1);
    page->SetLightConfigName(L"drumo_light");
    page->InitDevicePage();

    const FakePanel* profile = panel(L"DeviceProfileItem");
    // Checks only that these calls were made; their order and further calls are left open.
    for (const wchar_t* call : {L"SetDeviceKind 2", L"SetPaths", L"LoadProfileList", L"SelectFeatureTab 1"})
      EXPECT_TRUE(Has(profile, call)) << call;
    // The page's profile is the one the panel has chosen.
    EXPECT_EQ(std::wstring(page->GetProfileFileName().GetData()), L"2026_12_15_13_00_00_000");

    const FakePanel* light = panel(L"LightControlItem");
    EXPECT_TRUE(Has(light, L"SetDeviceKind 2"));
    ASSERT_TRUE(light);
    // rfind with position 0 can match only at the start, so this finds the first InitModeList call
    // whatever its arguments are.
    const auto list = std::find_if(light->calls.begin(), light->calls.end(),
                                   [](const std::wstring& c) { return c.rfind(L"InitModeList ", 0) == 0; });
    ASSERT_NE(list, light->calls.end());
    // The prefix alone has 13 characters, so size() - 4 cannot wrap. The leading space in " 4 4"
    // keeps a value such as 14 from passing as 4.
    EXPECT_EQ(list->substr(list->size() - 4), L" 4 4");  // brightness and speed up to 4

    const FakePanel* keys = panel(L"KeySetControlItem");
    for (const wchar_t* call :
         {L"BindControls", L"SetDeviceKind 2", L"ShowPanel 0", L"SetOwnerWindow", L"FillMacroList 3"})
      EXPECT_TRUE(Has(keys, call)) << call;

    const FakePanel* shoot = panel(L"ShootControlItem");
    ASSERT_TRUE(shoot);
    // Compares the whole list, unlike the checks above: both folders come before InitControls, the
    // gun and bullet are selected after it, and an extra or repeated call fails.
    EXPECT_EQ(shoot->calls, (std::vector<std::wstring>{L"SetUserFolder", L"SetDefaultFolder", L"InitControls",
                                                       L"SelectGun 0", L"SelectBullet 0"}));
    // Stops the thread while the page and its paint manager still exist; the end of the block
    // destroys the manager.
    page->StopLightThread();
  }
  platform::msg::DestroyWindowObject(hwnd);
}

}  // namespace
