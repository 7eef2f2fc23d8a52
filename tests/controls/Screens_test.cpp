// Renders a key grid as a device page shows it and saves it under screens/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Headless.h"
#include "controls/DeviceKeyButtonUI.h"

using namespace DuiLib;
using ctltest::Headless;
using ctltest::Image;

namespace {

// The half-pixel inset centres the 1-pixel outline on whole pixels, which keeps it sharp. The fill
// preserves the path so that the stroke can use it again. The pattern can be released once it is
// set, because the context holds its own reference.
void Keycap(cairo_t* cr, int w, int h) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(g, 0, 0x2C / 255.0, 0x30 / 255.0, 0x39 / 255.0);
  cairo_pattern_add_color_stop_rgb(g, 1, 0x1A / 255.0, 0x1D / 255.0, 0x23 / 255.0);
  ctltest::RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  cairo_set_source_rgb(cr, 0x3C / 255.0, 0x41 / 255.0, 0x4C / 255.0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// White where the LED shows: a bright rim and a faint fill, tinted when drawn.
void Light(cairo_t* cr, int w, int h) {
  // A 2-pixel line centred 1.5 from the edge covers 0.5 to 2.5. The pixel checks at the end of the
  // test depend on this rim position.
  ctltest::RoundedRect(cr, 1.5, 1.5, w - 3, h - 3, 5.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  // The glow is limited to the bottom ten pixels. At a height of 46 it rises from clear at y 36 to
  // 0.55 at y 46, and above that the clear first stop continues.
  cairo_pattern_t* g = cairo_pattern_create_linear(0, h - 10, 0, h);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0);
  cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0.55);
  ctltest::RoundedRect(cr, 2, 2, w - 4, h - 4, 5);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

void SetMark(cairo_t* cr, int w, int h) {
  cairo_arc(cr, w / 2.0, h / 2.0, w / 2.0 - 0.5, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 1, 0.69, 0.13);
  cairo_fill(cr);
}

void UnsetMark(cairo_t* cr, int w, int h) {
  // The radius is smaller than that of the filled mark to make room for the wider stroke: at 8
  // pixels it is 2.5, and the line reaches 3.25 of the 4 available.
  cairo_arc(cr, w / 2.0, h / 2.0, w / 2.0 - 1.5, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 0.42, 0.45, 0.5);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

void Plate(cairo_t* cr, int w, int h) {
  ctltest::RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 12);
  cairo_set_source_rgb(cr, 0x14 / 255.0, 0x16 / 255.0, 0x1B / 255.0);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0x2A / 255.0, 0x2E / 255.0, 0x36 / 255.0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// Packed as the device pages pack an LED colour: red | blue << 8 | green << 16.
DWORD Packed(int r, int g, int b) { return static_cast<DWORD>(r | b << 8 | g << 16); }

// Turns a position on the colour circle into a packed colour, for t of 0 or more. Each sixth of
// the circle moves one channel while the others stay at 0 or 255. For t = 0.25, h is 1.5, so
// section 1 at half way gives red 128, green 255, blue 0. Values past 1 wrap round through the
// remainder.
DWORD Rainbow(double t) {
  const double h = t * 6;
  const int i = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const int up = static_cast<int>(255 * f), down = 255 - up;
  switch (i) {
    case 0:
      return Packed(255, up, 0);
    case 1:
      return Packed(down, 255, 0);
    case 2:
      return Packed(0, 255, up);
    case 3:
      return Packed(0, down, 255);
    case 4:
      return Packed(up, 0, 255);
    default:
      return Packed(255, 0, down);
  }
}

TEST(Screens, KeyGridAsADevicePageShowsIt) {
  CControlFactory::GetInstance()->RegistControl(L"CDeviceKeyButtonUI", CreateDeviceKeyButtonUI);
  CControlFactory::GetInstance()->RegistControl(L"CSelectPanelUI", CreateSelectPanelUI);
  // The sizes match the layout below: 46 for a key, 8 for the mark's destination of 34..42, and
  // 640 x 250 for the window less its 20-pixel inset on each side.
  const std::wstring cap = ctltest::MakePng("keycap.png", 46, 46, Keycap);
  const std::wstring light = ctltest::MakePng("light.png", 46, 46, Light);
  const std::wstring set = ctltest::MakePng("set.png", 8, 8, SetMark);
  const std::wstring unset = ctltest::MakePng("unset.png", 8, 8, UnsetMark);
  const std::wstring plate = ctltest::MakePng("plate.png", 640, 250, Plate);

  // Each row holds eleven labels separated by single spaces. The loops below rely on that when
  // they split an index into row and column.
  const wchar_t* rows[] = {L"ESC 1 2 3 4 5 6 7 8 9 0", L"TAB Q W E R T Y U I O P", L"CAPS A S D F G H J K L ;",
                           L"SHIFT Z X C V B N M , . /"};
  std::wstring xml =
      L"<Window size=\"680,290\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" bold=\"true\" "
      L"default=\"true\"/><VerticalLayout bkcolor=\"#FF0B0C10\" inset=\"20,20,20,20\">"
      L"<SelectPanel name=\"panel\" bkimage=\"file='" +
      plate + L"'\">";
  int index = 0;
  for (int r = 0; r < 4; ++r) {
    std::wstring row = rows[r];
    int c = 0;
    size_t start = 0;
    // The last label has no space after it, so it runs to the end of the text. The next start then
    // lies past the end, which stops the loop.
    while (start <= row.size()) {
      size_t end = row.find(L' ', start);
      if (end == std::wstring::npos) end = row.size();
      const std::wstring label = row.substr(start, end - start);
      // Keys are 46 wide with a gap of 8, hence the step of 54. The position counts from the
      // panel, which itself starts at 20,20 in the window.
      const int x = 22 + c * 54, y = 20 + r * 54;
      const std::wstring xy = std::to_wstring(x) + L"," + std::to_wstring(y) + L"," + std::to_wstring(x + 46) + L"," +
                              std::to_wstring(y + 46);
      // The numbering runs on across the rows, so key 14 is row 1, column 3. Labels go into the
      // XML unescaped and must not contain markup characters or quotes.
      xml += L"<DeviceKeyButton name=\"light_" + std::to_wstring(index++) + L"\" float=\"true\" pos=\"" + xy +
             L"\" text=\"" + label + L"\" textcolor=\"#FFE8EBF0\" normalimage=\"file='" + cap +
             L"'\" lightimage=\"file='" + light + L"'\" keysetimage=\"file='" + set +
             L"' dest='34,4,42,12'\" keyunsetimage=\"file='" + unset + L"' dest='34,4,42,12'\"/>";
      ++c;
      start = end + 1;
    }
  }
  xml += L"</SelectPanel></VerticalLayout></Window>";
  Headless w(xml.c_str(), 680, 290);

  // A light frame: a rainbow across the board, the selected keys in white,
  // marks from the key table (custom keys amber, the rest hollow).
  const int count = index;
  for (int i = 0; i < count; ++i) {
    auto* key = w.Get<CDeviceKeyButtonUI>((L"light_" + std::to_wstring(i)).c_str());
    ASSERT_NE(key, nullptr);
    const int col = i % 11;
    // Each row starts 0.04 further round the circle, which slants the rainbow. The last key
    // reaches about 1.03 and wraps back to red.
    key->SetLightColor(Rainbow(col / 11.0 + (i / 11) * 0.04), 235, true);
    const bool custom = i == 0 || i == 14 || i == 27 || i == 40;
    // The two marks share one place on the key, so opposite values keep exactly one of them
    // visible.
    key->SetKeySetImageHidden(custom ? 0 : 1);
    key->SetKeyUnsetImageHidden(custom ? 1 : 0);
  }
  // From the gap left of Q over to D: Q W E and A S D.
  w.Drag({20 + 72, 20 + 70}, {20 + 200, 20 + 150});
  // Within the panel the drag covers x 72..200 and y 70..150. Columns 1 to 3 span 76..230 and rows
  // 1 and 2 span 74..174, so six keys overlap, while column 0 ends at 68 and row 0 at 66.
  int selected = 0;
  for (int i = 0; i < count; ++i) {
    auto* key = w.Get<CDeviceKeyButtonUI>((L"light_" + std::to_wstring(i)).c_str());
    if (key->IsRangeSelected()) {
      key->SetLightColor(0xFFFFFF, 255, true);
      ++selected;
    }
  }
  EXPECT_EQ(selected, 6);
  Image out(680, 290);
  w.Paint(out);
  const std::string path = out.SaveScreen("key_grid.png");
  std::printf("key grid: %s\n", path.c_str());
  // The LED rim of the first key (red) and the white rim of a selected key.
  const ctltest::Pixel esc = out.At(20 + 22 + 2, 20 + 20 + 23);
  // The sample is the third pixel from the key's left edge. The rim ends at 2.5 and covers only
  // half of it, so the limit is well below full red.
  EXPECT_GT(esc.r, 120);
  EXPECT_GT(esc.r, 2 * std::max(esc.g, esc.b));
  // This is the key in row 1, column 2, which the drag selected. The rim must be bright and its
  // channels close together, so a leftover rainbow colour would fail.
  const ctltest::Pixel sel = out.At(20 + 22 + 2 * 54 + 2, 20 + 20 + 54 + 23);
  EXPECT_GT(std::min({sel.r, sel.g, sel.b}), 150);
  EXPECT_LT(std::max({sel.r, sel.g, sel.b}) - std::min({sel.r, sel.g, sel.b}), 30);
}

}  // namespace
