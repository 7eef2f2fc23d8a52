// The mouse page's controls through the main window: each change lands in
// the profile file and, for what the mouse holds, in one profile block.
#include <gtest/gtest.h>

#include "devices/mouse/MarluneMouseDevice.h"
#include "panels/ShootControlUI.h"
#include "platform/shell/folders.h"
#include "tests/core/ProfileTestFiles.h"
#include "tests/shell/ShellFixture.h"

namespace {

using namespace DuiLib;

// Tests set a control's value, raise its notification by hand, and read the outcome back from the
// profile file, the simulated mouse's log or its firmware memory.
class MouseRoutes : public shelltest::MainWindow {
 protected:
  void SetUp() override {
    shelltest::MainWindow::SetUp();
    mouse = sim::PlugDevice(sim::Kind::Mouse);
    Scan();
    Advance(600);
    page = static_cast<CMarluneMouseDevice*>(main->GetCurrentDevice());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetDeviceKind(), kDeviceMouse);
    // Cleared last, so that Commands counts what the test itself causes and not the traffic of
    // plugging in and scanning.
    mouse->ClearLog();
  }
  CControlUI* Find(const std::wstring& name) {
    return main->GetPaintManager().FindSubControlByName(page, name.c_str());
  }
  // Raises the notification alone and leaves the control's state as it is, so the caller sets the
  // value first. A missing control ends this function but not the test, since ASSERT_NE merely
  // returns from here.
  void Notify(const std::wstring& name, const wchar_t* type) {
    CControlUI* c = Find(name);
    ASSERT_NE(c, nullptr) << std::string(name.begin(), name.end());
    main->GetPaintManager().SendNotify(c, type);
    Pump();
  }
  // Profile blocks (0x06 chunks starting at address 0) and recoil chunks the mouse took.
  int Commands(std::uint8_t command, bool firstChunkOnly) {
    int n = 0;
    // Byte 3 of a 64 byte report that begins with 0x04 is the command. With firstChunkOnly a block
    // split into several chunks counts once, by the chunk whose address bytes 5 and 6 are zero.
    for (const sim::LogEntry& e : mouse->Log())
      if (e.type == sim::LogEntry::kOut && e.bytes.size() == 64 && e.bytes[0] == 0x04 && e.bytes[3] == command &&
          (!firstChunkOnly || (e.bytes[5] == 0 && e.bytes[6] == 0)))
        ++n;
    return n;
  }
  // Reads the file anew on each call, so a value held just in the page's memory does not pass.
  Json::Value Section() {
    return proftest::ReadJson(platform::NativePath(page->GetProfilePath().GetData()))["Device"][0];
  }
  std::shared_ptr<sim::SimDevice> mouse;
  CMarluneMouseDevice* page = nullptr;
};

TEST_F(MouseRoutes, ASliderDragShowsAndItsEndSavesAndSendsOnce) {
  auto* slider = static_cast<CSliderUI*>(Find(L"DPI_slider_2")->GetInterface(L"Slider"));
  slider->SetValue(48);
  Notify(L"DPI_slider_2", L"movevaluechanged");
  EXPECT_EQ(Find(L"DPI_edit_2")->GetText().str(), L"4900");
  EXPECT_EQ(Commands(0x06, true), 0);
  // Slider positions are not evenly spaced in DPI: 48 shows 4900, but 49 shows 5100.
  slider->SetValue(49);
  Notify(L"DPI_slider_2", L"valuechanged");
  EXPECT_EQ(Find(L"DPI_edit_2")->GetText().str(), L"5100");
  EXPECT_EQ(Commands(0x06, true), 1);
  EXPECT_EQ(Section()["DPIStages"]["StageDPIs"][2]["StageDPIX"].asInt(), 49);
  auto lock = mouse->Lock();
  // Byte 34 of the block holds the slider position, 49, and not the 5100 shown.
  EXPECT_EQ(mouse->Firmware().ProfileMemory()[14 + 9 * 2 + 2], 49);
}

TEST_F(MouseRoutes, ChoosingAStageRewritesEveryStageFromItsSlider) {
  // No notification follows for this slider, so its 20 can reach the file only if choosing the
  // stage reads the sliders.
  static_cast<CSliderUI*>(Find(L"DPI_slider_0")->GetInterface(L"Slider"))->SetValue(20);
  static_cast<COptionUI*>(Find(L"DPI_select_check_3")->GetInterface(L"Option"))->Selected(true, false);
  Notify(L"DPI_select_check_3", L"selectchanged");
  const Json::Value dpi = Section()["DPIStages"];
  EXPECT_EQ(dpi["StageActive"].asInt(), 3);
  EXPECT_EQ(dpi["StageDPIs"][0]["StageDPIX"].asInt(), 20);
  EXPECT_EQ(Commands(0x06, true), 1);
  EXPECT_FALSE(static_cast<COptionUI*>(Find(L"DPI_select_check_1")->GetInterface(L"Option"))->IsSelected());
}

TEST_F(MouseRoutes, TheTypedDpiAndThePollingRateReachTheMouse) {
  Find(L"DPI_edit_4")->SetText(L"5300");
  Notify(L"DPI_edit_4", L"killfocus");
  EXPECT_EQ(Section()["DPIStages"]["StageDPIs"][4]["StageDPIX"].asInt(), 50);
  static_cast<COptionUI*>(Find(L"polling_rate_option_1")->GetInterface(L"Option"))->Selected(true, false);
  Notify(L"polling_rate_option_1", L"selectchanged");
  // The option that was cleared by the choice changes nothing.
  Notify(L"polling_rate_option_3", L"selectchanged");
  EXPECT_EQ(Section()["ReportStages"]["StageActive"].asInt(), 1);
  // One block for the typed DPI and one for polling option 1.
  EXPECT_EQ(Commands(0x06, true), 2);
  auto lock = mouse->Lock();
  EXPECT_EQ(mouse->Firmware().ProfileMemory()[11], 1);
}

TEST_F(MouseRoutes, PointerOptionsAreSavedButNotSent) {
  static_cast<COptionUI*>(Find(L"scrolls_page_check")->GetInterface(L"Option"))->Selected(true, false);
  Notify(L"scrolls_page_check", L"selectchanged");
  EXPECT_EQ(Section()["SystemStages"]["ScorllPage"].asInt(), 1);
  static_cast<CSliderUI*>(Find(L"scroll_speed_slider")->GetInterface(L"Slider"))->SetValue(6);
  Notify(L"scroll_speed_slider", L"valuechanged");
  // Moving the lines slider turns page scrolling off.
  EXPECT_FALSE(static_cast<COptionUI*>(Find(L"scrolls_page_check")->GetInterface(L"Option"))->IsSelected());
  // JsonCpp reads a missing key as 0 too; the 1 found above shows that the key, spelled this way,
  // is the one written.
  EXPECT_EQ(Section()["SystemStages"]["ScorllPage"].asInt(), 0);
  EXPECT_EQ(Section()["SystemStages"]["WheelScorlllinse"].asInt(), 6);
  static_cast<CSliderUI*>(Find(L"double_click_slider")->GetInterface(L"Slider"))->SetValue(700);
  Notify(L"double_click_slider", L"valuechanged");
  EXPECT_EQ(Section()["SystemStages"]["DoubleClickTime"].asInt(), 700);
  // Counts chunks at any address, so even part of a block would show.
  EXPECT_EQ(Commands(0x06, false), 0);
}

TEST_F(MouseRoutes, TheRecoilEditorSavesABulletAndWritesThePatterns) {
  auto* shoot = dynamic_cast<CShootControlUI*>(page->GetShootPanel());
  ASSERT_NE(shoot, nullptr);
  static_cast<COptionUI*>(Find(L"bullet_op_3")->GetInterface(L"Option"))->Selected(true, false);
  Notify(L"bullet_op_3", L"selectchanged");
  EXPECT_EQ(shoot->GetSelectedBullet(), 3);
  Find(L"bullet_y_eidt")->SetText(L"12");
  Notify(L"bullet_y_eidt", L"killfocus");
  const std::wstring file = shoot->PatternFile(page->GetUserDataFolder(), 0).GetData();
  // Bullet 3 starts at event 3 * 6 = 18 and its y is in event 21. Leaving the field has already
  // saved it, before the save button is clicked.
  EXPECT_EQ(proftest::ReadJson(platform::NativePath(file))["Events"][3 * 6 + 3]["Button"].asInt(), 12);
  Notify(L"shootdate_save_btn", L"click");
  // 40 + 4 * 720 = 2920 bytes in chunks of 56, rounded up: 2975 / 56 gives 53.
  EXPECT_EQ(Commands(0x17, false), (40 + 4 * 720 + 55) / 56);
  EXPECT_FALSE(mouse->SessionOpen());
  auto lock = mouse->Lock();
  EXPECT_TRUE(mouse->Firmware().ShootImage().valid);
}

}  // namespace
