// Tooltips whose text is a language key show the key's text in the interface
// language, as the paint manager hands it to the window that draws it.
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "tests/shell/ShellFixture.h"

namespace {

// Takes the place of the window's drawing host and keeps the tooltip text.
class TipHost : public DuiLib::IPaintHostUI {
 public:
  void ShowToolTip(const DuiLib::CDuiString& text, const DuiLib::CDuiString&, const RECT&) override {
    shown = text.GetData();
  }
  std::wstring shown;
};

class TooltipTest : public shelltest::MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    pm().SetHost(&host);
  }
  void TearDown() override {
    pm().SetHost(nullptr);
    MainWindow::TearDown();
  }
  DuiLib::CPaintManagerUI& pm() { return main->GetPaintManager(); }
  // Lays the window out and moves the pointer over the control's middle.
  std::wstring TipOf(DuiLib::CControlUI* control) {
    pm().SetClientSize(1000, 640);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    pm().Paint(cr, RECT{0, 0, 1, 1});
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    host.shown = L"(none)";
    ::SendMessageW(main->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
    const RECT r = control->GetPos();
    ::SendMessageW(main->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    return host.shown;
  }

  TipHost host;
};

TEST_F(TooltipTest, CaptionButtonsAndDeviceTabsShowTheirLanguageText) {
  auto mouse = sim::PlugDevice(sim::Kind::Mouse);
  Scan();
  CDeviceOptionUI* tab = main->GetTabEntry(kModelMouse);
  ASSERT_TRUE(tab && tab->IsShown());

  const struct {
    DuiLib::CControlUI* control;
    const wchar_t* text;
  } cases[] = {
      {pm().FindControl(L"skinbtn"), L"Skin"},
      {pm().FindControl(L"setbtn"), L"Settings"},
      {pm().FindControl(L"minbtn"), L"Minimise"},
      {pm().FindControl(L"closebtn"), L"Close"},
      {pm().FindSubControlByName(tab, L"device_select"), L"Mouse"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.control, nullptr) << platform::ToUtf8(c.text);
    EXPECT_EQ(TipOf(c.control), c.text);
  }
}

}  // namespace
