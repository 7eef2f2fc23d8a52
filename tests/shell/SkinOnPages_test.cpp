// The background chosen in the skin chooser on the device pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/SkinChange.h"
#include "tests/shell/RenderWindow.h"
#include "tests/shell/ShellFixture.h"

namespace {

using SkinOnPages = shelltest::MainWindow;

// A chosen background shows through every device page, the mouse's too:
// only the cards and pictures of a page are drawn over it.
TEST_F(SkinOnPages, EveryPageShowsTheChosenBackground) {
  const struct {
    sim::Kind kind;
    const char* name;
  } pages[] = {{sim::Kind::Mouse, "mouse"},
               {sim::Kind::Keyboard, "keyboard"},
               {sim::Kind::MousePad, "mousepad"},
               {sim::Kind::Headset, "headset"}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    auto device = sim::PlugDevice(p.kind);
    Scan();
    Advance(600);
    CMarluneUSBDevice* page = main->GetCurrentDevice();
    ASSERT_NE(page, nullptr);
    BroadcastSkinChange(GetSkinChangeObserver(), SkinChangedParam{true, 0xFF00C000, L""});
    Pump();
    const int dpi = main->GetPaintManager().GetDPIObj()->GetDPI();
    const int width = 1000 * dpi / 96, height = 640 * dpi / 96;
    shelltest::RenderedWindow shot(main->GetPaintManager(), width, height);
    shot.Save(std::string("skin_colour_") + p.name + ".png");
    // The share of the page's area where the green comes through.
    const RECT r = page->GetPos();
    int green = 0, all = 0;
    for (int y = r.top; y < r.bottom; y += 4) {
      for (int x = r.left; x < r.right; x += 4) {
        const std::uint32_t c = shot.Pixel(x, y);
        const int red = static_cast<int>(c >> 16 & 0xFF), g = static_cast<int>(c >> 8 & 0xFF);
        const int blue = static_cast<int>(c & 0xFF);
        ++all;
        if (g > red + 40 && g > blue + 40) ++green;
      }
    }
    EXPECT_GT(green * 5, all) << green << " of " << all << " points";
    BroadcastSkinChange(GetSkinChangeObserver(), SkinChangedParam{false, 0, L"common/background.png"});
    sim::RemoveAllDevices();
    Scan();
    Advance(600);
  }
}

}  // namespace
