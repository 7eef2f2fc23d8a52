// The colour of a mouse DPI stage chosen in the colour picker: a click on the
// stage's colour opens it over the main window, OK gives the stage its
// colour (growing the stage list to reach it), any close changes nothing.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>

#include "devices/mouse/MarluneMouseDevice.h"
#include "dui/UIWindowGtk.h"
#include "shell/ColorSelectWnd.h"
#include "tests/shell/ShellFixture.h"

namespace {

using namespace DuiLib;

class ColourPickerStageTest : public shelltest::MainWindow {
 protected:
  void SetUp() override {
    // A skip returns at once, so without a display neither the main window nor a device is set up,
    // and gtest leaves out the test's body.
    if (!gtkhost::EnsureStarted()) GTEST_SKIP() << "no display";
    shelltest::MainWindow::SetUp();
    mouseDevice = sim::PlugDevice(sim::Kind::Mouse);
    Scan();
    Advance(600);
    // Clicks act on the current device, so the mouse's page has to be the selected one before a
    // test starts.
    ASSERT_EQ(main->GetCurrentDevice(), main->MousePages().at(0));
    mouse = static_cast<CMarluneMouseDevice*>(main->MousePages().at(0));
  }
  // Once the picker is up, does what act says to it.
  void WhenOpen(std::function<void(CColorSelectWnd&)> act) {
    // Must be called before the click, which returns only once the picker has closed: the timer
    // has to be waiting already to act from inside the picker's loop. The action is kept in a
    // member because it runs after this call has returned.
    act_ = std::move(act);
    g_timeout_add(
        5,
        [](gpointer p) -> gboolean {
          auto* self = static_cast<ColourPickerStageTest*>(p);
          if (!self->main->m_hColorWnd) return G_SOURCE_CONTINUE;
          self->act_(*static_cast<CColorSelectWnd*>(platform::msg::GetUserData(self->main->m_hColorWnd)));
          return G_SOURCE_REMOVE;
        },
        this);
  }
  void ClickStage(int n) {
    CPaintManagerUI& pm = main->GetPaintManager();
    CControlUI* button = pm.FindControl((L"DPI_color_option_" + std::to_wstring(n)).c_str());
    ASSERT_NE(button, nullptr);
    pm.SendNotify(button, DUI_MSGTYPE_CLICK);
  }
  // The colour changes before either button is pressed, so closebtn shows that a pending colour is
  // dropped.
  static void PickAndPress(CColorSelectWnd& w, const wchar_t* button) {
    auto* pallet = static_cast<CColorPaletteUI*>(w.GetPaintManager().FindControl(L"Pallet"));
    pallet->SetSelectColor(0xFF00FF00);
    w.GetPaintManager().SendNotify(pallet, DUI_MSGTYPE_COLORCHANGED);
    w.GetPaintManager().SendNotify(w.GetPaintManager().FindControl(button), DUI_MSGTYPE_CLICK);
  }

  std::shared_ptr<sim::SimDevice> mouseDevice;
  CMarluneMouseDevice* mouse = nullptr;
  std::function<void(CColorSelectWnd&)> act_;
};

TEST_F(ColourPickerStageTest, OkColoursTheStageAndGrowsTheListToReachIt) {
  std::vector<DpiStage> two(2);
  two[0].dpiX = 800;
  two[1].dpiX = 1600;
  mouse->SetDpiStages(two);
  // Stage 4 lies past the two stages, but its colour can still be read and is compared again after
  // the close.
  const DWORD before = mouse->GetDpiStageColor(4);

  WhenOpen([](CColorSelectWnd& w) { PickAndPress(w, L"closebtn"); });
  ClickStage(4);
  EXPECT_EQ(main->m_hColorWnd, nullptr);
  EXPECT_EQ(mouse->GetDpiStages().size(), 2u);
  EXPECT_EQ(mouse->GetDpiStageColor(4), before);

  WhenOpen([](CColorSelectWnd& w) { PickAndPress(w, L"okbtn"); });
  ClickStage(4);
  EXPECT_EQ((mouse->GetDpiStageColor(4) & 0xFFFFFF), 0x00FF00u);
  const std::vector<DpiStage> stages = mouse->GetDpiStages();
  // Reaching index 4 from two stages adds 2, 3 and 4: the two between stay zero and only the last
  // takes the colour.
  ASSERT_EQ(stages.size(), 5u);
  // The unary plus hands the assertion a plain value instead of a reference to the member.
  EXPECT_EQ(+stages[1].dpiX, 1600);
  for (int i : {2, 3}) {
    EXPECT_EQ(+stages[i].dpiX, 0) << i;
    EXPECT_EQ(stages[i].green, 0) << i;
  }
  EXPECT_EQ(stages[4].red, 0);
  EXPECT_EQ(stages[4].green, 255);
  EXPECT_EQ(stages[4].blue, 0);
}

TEST_F(ColourPickerStageTest, NoPickerForAStageOutsideTheListOrAnotherDevice) {
  // The picker would stay open: nothing may open it here.
  main->ShowColourPicker(99);
  main->ShowColourPicker(-1);
  EXPECT_EQ(mouse->GetDpiStages().size(), 5u);
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  main->SelectDeviceTab(kModelKeyboard, true, true);
  main->OnDeviceTabSelected();
  ASSERT_NE(main->GetCurrentDevice(), mouse);
  // Stage 1 is inside the mouse's list, so what stops the picker here is the keyboard being
  // current.
  main->ShowColourPicker(1);
  EXPECT_EQ(main->m_hColorWnd, nullptr);
}

}  // namespace
