// The battery display built from its skin file, fed with power reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dui/UIlib.h"
#include "panels/MpDevicePowerUI.h"
#include "platform/msg/window.h"
#include "platform/text.h"

using namespace DuiLib;

namespace {

// Builds the battery display from its skin file, feeds it raw report bytes and reads the outcome
// back from the child controls by name. The fixture gives each test a window, a paint manager and
// a widget whose layout is already shown. A test names the device kind with SetDeviceInfo before
// it calls ShowPowerReport, because the kind decides how the later bytes are read. The last test
// stays outside the fixture, since it needs a skin with a control left out and a widget with no
// skin at all.
class PowerWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CPaintManagerUI::SetResourceType(1);
    // The skin's XML path is relative to this folder, so it has to be set before the builder runs.
    CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + L"skin\\").GetData());
    // The builder turns the tag MpDevicePower into the class name CMpDevicePowerUI and asks the
    // factory for it, so the registration comes before Create.
    CControlFactory::GetInstance()->RegistControl(L"CMpDevicePowerUI", &CreateMpDevicePowerUI);
    hwnd =
        platform::msg::CreateWindowObject(L"test", L"power", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    pm.Init(hwnd);
    CDialogBuilder builder;
    widget = static_cast<CMpDevicePowerUI*>(
        builder.Create(STRINGorID(L"XML\\CustomControlXML\\MpDevicePower.xml"), nullptr, nullptr, &pm));
    ASSERT_NE(widget, nullptr) << builder.GetLastErrorMessage().GetData();
    // The manager holds the widget as its root from here on, and no test deletes the widget
    // itself.
    pm.AttachDialog(widget);
    widget->ShowLayout(true);  // the children count as visible only inside a shown layout
  }
  void TearDown() override { platform::msg::DestroyWindowObject(hwnd); }
  // Gives null for a name the skin lacks. Callers use the result unchecked, so the names must
  // match the skin exactly, capital letters included.
  CControlUI* Child(const wchar_t* name) { return pm.FindSubControlByName(widget, name); }
  CProgressUI* Bar() { return static_cast<CProgressUI*>(Child(L"device_Power_progress")); }
  // The whole image attribute comes back, so expected values carry the file='...' wrapping and not
  // just a path.
  CDuiString Image(const wchar_t* name) { return Child(name)->GetBkImage(); }

  HWND hwnd = nullptr;
  CPaintManagerUI pm;
  CMpDevicePowerUI* widget = nullptr;
};

TEST_F(PowerWidgetTest, ClassAndLayoutSwitch) {
  EXPECT_EQ(CDuiString(widget->GetClass()), L"MpDevicePower");
  widget->ShowLayout(true);
  EXPECT_TRUE(Child(L"device_power_Layout")->IsVisible());
  widget->ShowLayout(false);
  EXPECT_FALSE(Child(L"device_power_Layout")->IsVisible());
}

// Byte 0 is the level and byte 1 the charge state, where 0, 1 and 2 choose powered, powering and
// power.png. On kind 1 a set byte 3 means wireless: the logo shows, and while charging the bar
// hides.
TEST_F(PowerWidgetTest, ReportsShowLevelChargeStateAndWirelessLogo) {
  struct Case {
    const char* what;
    int kind;
    std::vector<BYTE> report;
    const wchar_t* text;
    // The bar holds the missing part of the charge, 100 minus the level: 57 gives 43, and an empty
    // battery gives 100.
    int barValue;
    bool barShown;
    const wchar_t* chargeImage;
    bool logoShown;
  };
  const Case cases[] = {
      {"full battery", 2, {100, 0}, L"100%", 0, true, L"file='power/powered.png'", false},
      {"empty battery", 2, {0, 2}, L"0%", 100, true, L"file='power/power.png'", false},
      {"charging wireless keyboard", 1, {57, 1, 0, 1}, L"57%", 43, false, L"file='power/powering.png'", true},
      {"charging keyboard on its cable", 1, {57, 1, 0, 0}, L"57%", 43, true, L"file='power/powering.png'", false},
      {"empty report", 1, {}, L"0%", 100, true, L"file='power/powered.png'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    widget->SetDeviceInfo(c.kind, 0);
    // Starts the logo in the opposite state, so the check below passes only if the report itself
    // set it.
    Child(L"device_wuxian_logo")->SetVisible(!c.logoShown);
    // For the empty report data() may be null with size 0. The widget must then read nothing and
    // take the missing bytes as zero, which gives 0% and powered.png.
    widget->ShowPowerReport(c.report.data(), static_cast<unsigned>(c.report.size()));
    EXPECT_EQ(Child(L"device_power_value")->GetText(), c.text);
    EXPECT_EQ(Bar()->GetValue(), c.barValue);
    EXPECT_EQ(Bar()->IsVisible(), c.barShown);
    EXPECT_EQ(Image(L"device_power_status"), c.chargeImage);
    EXPECT_EQ(Child(L"device_wuxian_logo")->IsVisible(), c.logoShown);
  }
}

// Byte 5 names the phone. Values 1 to 3 have their own entries, while 0 and the unknown 7 both end
// at "no device".
TEST_F(PowerWidgetTest, TheMousePadShowsThePhoneOnItsCharger) {
  widget->SetDeviceInfo(3, 0);
  // The tooltip is a language key, shown in the interface's language.
  ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml"));
  const struct {
    BYTE phone;
    const wchar_t* key;
    const wchar_t* tip;
  } cases[] = {{1, L"Phone_type_iphone", L"iPhone charging"},
               {2, L"Phone_type_samsung", L"Samsung phone charging"},
               {3, L"Phone_type_other", L"Phone charging"},
               {0, L"Phone_type_no_device", L"No phone on the charger"},
               {7, L"Phone_type_no_device", L"No phone on the charger"}};
  for (const auto& c : cases) {
    const BYTE report[6] = {80, 0, 0, 0, 0, c.phone};
    widget->ShowPowerReport(report, sizeof report);
    EXPECT_EQ(CDuiString(Child(L"device_phone_type")->GetToolTip()), c.tip);
    // One key serves twice, as the language key of the tooltip and as the name of the picture
    // file.
    EXPECT_EQ(Image(L"device_phone_type"), CDuiString(L"file='power/") + c.key + L".png'");
  }
  // The wireless logo is not the mouse pad's: it keeps its state.
  Child(L"device_wuxian_logo")->SetVisible(true);
  // Byte 3 is 0, which hides the logo on a keyboard; here it must stay shown.
  const BYTE wired[6] = {80, 0, 0, 0, 0, 0};
  widget->ShowPowerReport(wired, sizeof wired);
  EXPECT_TRUE(Child(L"device_wuxian_logo")->IsVisible());
}

TEST_F(PowerWidgetTest, AnOverlongReportIsCutAndOtherChargeStatesChangeNothing) {
  widget->SetDeviceInfo(2, 0);
  // Bytes past the 64 taken are set, so a copy that overran would show.
  std::vector<BYTE> longReport(200, 0xFF);
  std::fill(longReport.begin(), longReport.begin() + 64, 0);
  longReport[0] = 30;
  longReport[1] = 9;  // no known charge state
  // Hidden beforehand, because a known state such as 0 would bring the bar back and 9 must not.
  Bar()->SetVisible(false);
  widget->ShowPowerReport(longReport.data(), static_cast<unsigned>(longReport.size()));
  EXPECT_EQ(Child(L"device_power_value")->GetText(), L"30%");
  EXPECT_FALSE(Bar()->IsVisible());
  EXPECT_EQ(Image(L"device_power_status"), L"file='power/powered.png'");
}

// Until the device's power has been read there is no level to show: no "0%"
// and no empty gauge; the phone slot is the mouse pad's alone.
TEST_F(PowerWidgetTest, TheGaugeShowsOnlyWhileAReportStands) {
  struct Case {
    int kind;
    bool phoneShown;
  } cases[] = {{1, false}, {2, false}, {3, true}, {7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    widget->SetDeviceInfo(c.kind, 0);
    // From the second round on, the round before has left these controls shown, so the checks
    // below see them being hidden.
    widget->ForgetPowerReport();
    EXPECT_FALSE(Child(L"device_power_value")->IsVisible());
    EXPECT_FALSE(Bar()->IsVisible());
    EXPECT_FALSE(Child(L"device_power_status")->IsVisible());
    EXPECT_FALSE(Child(L"device_phone_type")->IsVisible());
    // Byte 3 is set but the state is 0, not charging, so the bar shows even on kind 1. Phone 2 is
    // sent to each kind, yet only kind 3 may show it.
    const BYTE report[6] = {64, 0, 0, 1, 0, 2};
    widget->ShowPowerReport(report, sizeof report);
    EXPECT_TRUE(Child(L"device_power_value")->IsVisible());
    EXPECT_TRUE(Bar()->IsVisible());
    EXPECT_TRUE(Child(L"device_power_status")->IsVisible());
    EXPECT_EQ(Child(L"device_phone_type")->IsVisible(), c.phoneShown);
  }
}

TEST_F(PowerWidgetTest, BeforeAnyReportNothingIsShown) {
  widget->SetDeviceInfo(2, 0);
  // The surrounding layout is shown, so each child below is hidden by its own state.
  EXPECT_TRUE(Child(L"device_power_Layout")->IsVisible());
  for (const wchar_t* name : {L"device_power_value", L"device_Power_progress", L"device_power_status",
                              L"device_phone_type", L"device_wuxian_logo"}) {
    EXPECT_FALSE(Child(name)->IsVisible()) << platform::ToUtf8(name);
  }
}

// A skin without one of the display controls: reports change nothing.
TEST(PowerWidgetAlone, WithoutItsChildrenItShowsNothing) {
  HWND hwnd =
      platform::msg::CreateWindowObject(L"test", L"power", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  CPaintManagerUI pm;
  pm.Init(hwnd);
  CControlFactory::GetInstance()->RegistControl(L"CMpDevicePowerUI", &CreateMpDevicePowerUI);
  CDialogBuilder builder;
  // Text that begins with a tag is parsed as the skin itself rather than opened as a file. Only
  // device_phone_type is left out, and the "-" and 7 are values this report would not produce.
  auto* widget = static_cast<CMpDevicePowerUI*>(builder.Create(
      L"<MpDevicePower><HorizontalLayout name=\"device_power_Layout\"><Label name=\"device_power_value\" text=\"-\"/>"
      L"<Progress name=\"device_Power_progress\" value=\"7\"/><Control name=\"device_power_status\"/>"
      L"<Control name=\"device_wuxian_logo\"/></HorizontalLayout></MpDevicePower>",
      nullptr, nullptr, &pm));
  ASSERT_NE(widget, nullptr) << builder.GetLastErrorMessage().GetData();
  pm.AttachDialog(widget);
  widget->SetDeviceInfo(1, 0);
  const BYTE report[4] = {50, 2, 0, 1};
  // With all its controls present this would show 50% and a bar of 50. One missing child stops the
  // whole update, so no half-filled display appears.
  widget->ShowPowerReport(report, sizeof report);
  EXPECT_EQ(pm.FindSubControlByName(widget, L"device_power_value")->GetText(), L"-");
  EXPECT_EQ(static_cast<CProgressUI*>(pm.FindSubControlByName(widget, L"device_Power_progress"))->GetValue(), 7);
  EXPECT_EQ(CDuiString(pm.FindSubControlByName(widget, L"device_power_status")->GetBkImage()), L"");
  // Switching the layout needs only the layout control, so it still works without the phone slot.
  widget->ShowLayout(false);
  EXPECT_FALSE(pm.FindSubControlByName(widget, L"device_power_Layout")->IsVisible());
  platform::msg::DestroyWindowObject(hwnd);

  // Nor does a widget that was never given a skin.
  CMpDevicePowerUI bare;
  // With no children to find, each call must return without touching anything, and the count below
  // shows that none were created.
  bare.ShowPowerReport(report, sizeof report);
  bare.ShowLayout(true);
  bare.ForgetPowerReport();
  EXPECT_EQ(bare.GetCount(), 0);
}

}  // namespace
