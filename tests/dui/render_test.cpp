#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "dui_fixture.h"
#include "tests/support/temp_dir.h"

using namespace DuiLib;
using duitest::Canvas;
using duitest::Window;

namespace {

// Writes a PNG drawn by the function.
template <class F>
void WritePng(const std::string& path, int cx, int cy, F draw) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy);
  cairo_t* cr = cairo_create(s);
  draw(cr);
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
}

// A key button: its light image is drawn tinted with the packed colour.
class CTintKeyUI : public CButtonUI {
 public:
  void PaintStatusImage(HDC hDC) override {
    CButtonUI::PaintStatusImage(hDC);
    if (shown)
      CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, L"light.png", nullptr, nullptr, color, value,
                                     true);
  }
  DWORD color = 0;
  int value = 0;
  bool shown = false;
};

class Rendering : public testing::Test {
 protected:
  void SetUp() override {
    // A white disc with soft nothing: opaque white square 20x20.
    WritePng(dir.file("light.png"), 20, 20, [](cairo_t* cr) {
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
    });
    // 10x10: a 2-pixel red frame around a blue centre.
    WritePng(dir.file("frame.png"), 10, 10, [](cairo_t* cr) {
      cairo_set_source_rgb(cr, 1, 0, 0);
      cairo_paint(cr);
      cairo_set_source_rgb(cr, 0, 0, 1);
      cairo_rectangle(cr, 2, 2, 6, 6);
      cairo_fill(cr);
    });
    CPaintManagerUI::SetResourcePath((dir.wpath() + L"/").c_str());
  }
  void TearDown() override { CPaintManagerUI::SetResourcePath(L""); }
  TempDir dir;
};

TEST_F(Rendering, TintOfAKeyButtonFollowsThePackedColourAndValue) {
  Window w(60, 30);
  w.pm.AddNotifier(&w.log);
  CControlFactory::GetInstance()->RegistControl(L"CTintKeyUI", [] { return static_cast<CControlUI*>(new CTintKeyUI); });
  w.Build(
      LR"(<Window><HorizontalLayout bkcolor="#FF000000"><TintKey name="key" width="20"/></HorizontalLayout></Window>)");
  auto* key = dynamic_cast<CTintKeyUI*>(w.Find(L"key"));
  ASSERT_TRUE(key);
  struct Case {
    BYTE r, g, b;
    int value;
  };
  for (Case c : {Case{0x10, 0x80, 0xF0, 255}, Case{0xFF, 0x00, 0x00, 128}, Case{0x00, 0xFF, 0x40, 0}}) {
    key->color = c.r | c.b << 8 | c.g << 16;
    key->value = c.value;
    key->shown = true;
    Canvas canvas(60, 30);
    w.pm.Paint(canvas.cr(), RECT{0, 0, 60, 30});
    std::uint32_t p = canvas.Pixel(10, 15);
    auto expect = [&](BYTE channel) { return static_cast<int>(std::lround(channel * c.value / 255.0)); };
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), expect(c.r), 1) << c.value;
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), expect(c.g), 1) << c.value;
    EXPECT_NEAR(static_cast<int>(p & 0xFF), expect(c.b), 1) << c.value;
    EXPECT_EQ(canvas.Pixel(40, 15), 0xFF000000u);  // outside the key
  }
  // The whole window also goes to a PNG.
  Canvas canvas(60, 30);
  w.pm.Paint(canvas.cr(), RECT{0, 0, 60, 30});
  EXPECT_EQ(cairo_surface_write_to_png(canvas.surface(), dir.file("out.png").c_str()), CAIRO_STATUS_SUCCESS);
  EXPECT_TRUE(std::filesystem::file_size(dir.file("out.png")) > 0);
}

TEST_F(Rendering, ImageCornersKeepTheirSizeWhenStretched) {
  Window w(100, 60);
  w.Build(
      LR"(<Window><VerticalLayout>
      <Control name="corner" height="30" bkimage="file='frame.png' corner='2,2,2,2'"/>
      <Control name="plain" height="30" bkimage="frame.png"/>
    </VerticalLayout></Window>)");
  Canvas canvas(100, 60);
  w.pm.Paint(canvas.cr(), RECT{0, 0, 100, 60});
  // With corners the frame stays 2 pixels wide ...
  EXPECT_EQ(canvas.Pixel(1, 1), 0xFFFF0000u);
  EXPECT_EQ(canvas.Pixel(98, 28), 0xFFFF0000u);
  EXPECT_EQ(canvas.Pixel(5, 15), 0xFF0000FFu);
  EXPECT_EQ(canvas.Pixel(50, 3), 0xFF0000FFu);
  // ... stretched without them it grows with the image (10 times wider).
  EXPECT_EQ(canvas.Pixel(8, 45), 0xFFFF0000u);
  EXPECT_EQ(canvas.Pixel(50, 45), 0xFF0000FFu);
}

TEST_F(Rendering, SourceFadeAndMissingImages) {
  Window w(40, 20);
  w.Build(
      LR"(<Window><HorizontalLayout bkcolor="#FFFFFFFF">
      <Control name="src" width="20" bkimage="file='frame.png' source='0,0,2,2'"/>
      <Control name="fade" width="10" bkimage="file='frame.png' source='4,4,6,6' fade='128'"/>
      <Control name="missing" width="10" bkimage="file='none.png'"/>
    </HorizontalLayout></Window>)");
  Canvas canvas(40, 20);
  w.pm.Paint(canvas.cr(), RECT{0, 0, 40, 20});
  EXPECT_EQ(canvas.Pixel(10, 10), 0xFFFF0000u);  // only the red corner, stretched
  std::uint32_t faded = canvas.Pixel(25, 10);    // half blue over white
  EXPECT_NEAR(static_cast<int>((faded >> 16) & 0xFF), 127, 2);
  EXPECT_EQ(faded & 0xFF, 0xFFu);
  EXPECT_EQ(canvas.Pixel(35, 10), 0xFFFFFFFFu);
  EXPECT_FALSE(CRenderEngine::DrawImageString(canvas.cr(), &w.pm, RECT{0, 0, 5, 5}, RECT{0, 0, 5, 5}, L"none.png"));
}

// A stretched picture is drawn straight into the window the first time and
// from the copy kept of it afterwards: both give the same pixels, at odd
// places and scales, with corners, tiles, a hole, a fade and a clip, and where
// the picture starts outside the target.
TEST_F(Rendering, AStretchedPictureDrawnStraightMatchesItsKeptCopy) {
  WritePng(dir.file("soft.png"), 10, 6, [](cairo_t* cr) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 10, 6);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 0.2, 0, 0.3);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0.6, 1, 0.9);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  });
  struct Case {
    const wchar_t* image;
    RECT item;
    RECT paint;
  };
  const Case cases[] = {
      {L"file='soft.png'", {3, 5, 18, 14}, {0, 0, 64, 48}},
      {L"file='soft.png' corner='2,2,3,1'", {7, 4, 44, 27}, {0, 0, 64, 48}},
      {L"file='soft.png' corner='2,2,3,1' hole='true'", {5, 9, 46, 40}, {0, 0, 64, 48}},
      {L"file='soft.png' xtiled='true'", {1, 30, 61, 37}, {0, 0, 64, 48}},
      {L"file='soft.png' fade='100'", {9, 2, 53, 43}, {0, 0, 64, 48}},
      {L"file='soft.png' corner='1,1,1,1'", {2, 3, 59, 45}, {11, 7, 30, 41}},
      {L"file='soft.png'", {-5, -3, 40, 29}, {0, 0, 64, 48}},
  };
  Window w(64, 48);
  auto canvas = [] {
    auto c = std::make_unique<Canvas>(64, 48);
    cairo_set_source_rgb(c->cr(), 0.5, 0.4, 0.3);
    cairo_paint(c->cr());
    cairo_rectangle(c->cr(), 0, 0, 40, 48);
    cairo_rectangle(c->cr(), 44, 0, 20, 48);
    cairo_clip(c->cr());
    return c;
  };
  const auto bare = canvas();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image << " at " << c.item.left << "," << c.item.top);
    auto draw = [&] {
      auto drawn = canvas();
      EXPECT_TRUE(CRenderEngine::DrawImageString(drawn->cr(), &w.pm, c.item, c.paint, c.image));
      return drawn;
    };
    auto first = draw(), second = draw(), third = draw();
    int differ = 0, drawn = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        differ += first->Pixel(x, y) != second->Pixel(x, y);
        differ += second->Pixel(x, y) != third->Pixel(x, y);
        drawn += first->Pixel(x, y) != bare->Pixel(x, y);
      }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(drawn, 100);
  }
}

// Every kind of picture file comes in as premultiplied ARGB32: PNGs with and
// without alpha, a colour mask cut out of one, and what only gdk-pixbuf reads
// (a BMP, also under a PNG's name).
TEST_F(Rendering, PictureFilesLoadAsPremultipliedArgb) {
  auto writeOpaque = [](const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
  };
  auto writeBmp = [](const std::string& path) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
    gdk_pixbuf_fill(pixbuf, 0xFF0000FFu);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "bmp", nullptr, nullptr));
    g_object_unref(pixbuf);
  };
  WritePng(dir.file("alpha.png"), 4, 4, [](cairo_t* cr) {
    cairo_set_source_rgba(cr, 0, 0, 1, 0.5);
    cairo_paint(cr);
  });
  writeOpaque(dir.file("opaque.png"));
  writeBmp(dir.file("picture.bmp"));
  writeBmp(dir.file("bmp-named.png"));
  struct Case {
    const wchar_t* file;
    DWORD mask;
    std::uint32_t pixel;
    bool alpha;
  };
  const Case cases[] = {
      {L"alpha.png", 0, 0x80000080u, true},         {L"opaque.png", 0, 0xFFFF0000u, false},
      {L"opaque.png", 0xFF0000, 0x00000000u, true}, {L"picture.bmp", 0, 0xFFFF0000u, false},
      {L"bmp-named.png", 0, 0xFFFF0000u, false},
  };
  Window w(10, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " mask " << c.mask);
    const TImageInfo* image = w.pm.GetImageEx(c.file, nullptr, c.mask);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(cairo_image_surface_get_format(image->hBitmap), CAIRO_FORMAT_ARGB32);
    EXPECT_EQ(image->nX, 4);
    EXPECT_EQ(image->nY, 4);
    EXPECT_EQ(image->bAlpha, c.alpha);
    cairo_surface_flush(image->hBitmap);
    const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image->hBitmap));
    for (std::uint32_t shift : {0u, 8u, 16u, 24u}) {
      EXPECT_NEAR(static_cast<int>((px[5] >> shift) & 0xFF), static_cast<int>((c.pixel >> shift) & 0xFF), 1);
    }
  }
}

TEST_F(Rendering, FilledPieAndEllipse) {
  Canvas canvas(100, 100);
  // Start straight down, a quarter clockwise: the lower left quarter.
  CRenderEngine::FillPie(canvas.cr(), RECT{0, 0, 100, 100}, 90.0f, 90.0f, 0xFF00FF00);
  EXPECT_EQ(canvas.Pixel(25, 75), 0xFF00FF00u);
  EXPECT_EQ(canvas.Pixel(75, 75) >> 24, 0u);
  EXPECT_EQ(canvas.Pixel(25, 25) >> 24, 0u);
  EXPECT_EQ(canvas.Pixel(75, 25) >> 24, 0u);
  CRenderEngine::FillEllipse(canvas.cr(), RECT{40, 40, 60, 60}, 0xFFFFFFFF);
  EXPECT_EQ(canvas.Pixel(50, 50), 0xFFFFFFFFu);
  EXPECT_EQ(canvas.Pixel(41, 59), 0xFF00FF00u);  // outside the circle, inside the pie
}

TEST_F(Rendering, OnlyTheInvalidatedPartIsRepainted) {
  Window w(100, 40);
  w.Build(
      LR"(<Window><HorizontalLayout>
      <Control name="a" width="50" bkcolor="#FF0000FF"/><Control name="b" bkcolor="#FF00FF00"/>
    </HorizontalLayout></Window>)");
  Canvas canvas(100, 40);
  w.pm.PaintInvalid(canvas.cr());
  RECT after_first = w.pm.GetInvalidRect();
  EXPECT_TRUE(IsRectEmpty(&after_first));
  w.Find(L"a")->SetBkColor(0xFFFF0000);
  RECT invalid = w.pm.GetInvalidRect();
  EXPECT_EQ(invalid.left, 0);
  EXPECT_EQ(invalid.right, 50);
  // Paint what changed into a canvas that holds something else elsewhere.
  cairo_set_source_rgb(canvas.cr(), 1, 1, 1);
  cairo_paint(canvas.cr());
  RECT painted = w.pm.PaintInvalid(canvas.cr());
  EXPECT_EQ(painted.right, 50);
  EXPECT_EQ(canvas.Pixel(25, 20), 0xFFFF0000u);
  EXPECT_EQ(canvas.Pixel(75, 20), 0xFFFFFFFFu);  // untouched
}

// Two keys far apart changed: what lies between them is not repainted.
TEST_F(Rendering, OnlyTheInvalidatedRectanglesAreRepaintedNotWhatLiesBetween) {
  Window w(150, 40);
  w.Build(
      LR"(<Window><HorizontalLayout>
      <Control name="a" width="50" bkcolor="#FF0000FF"/><Control name="b" width="50" bkcolor="#FF0000FF"/>
      <Control name="c" bkcolor="#FF0000FF"/>
    </HorizontalLayout></Window>)");
  Canvas canvas(150, 40);
  w.pm.PaintInvalid(canvas.cr());
  w.Find(L"a")->SetBkColor(0xFFFF0000);
  w.Find(L"c")->SetBkColor(0xFFFF0000);
  cairo_set_source_rgb(canvas.cr(), 1, 1, 1);
  cairo_paint(canvas.cr());
  RECT painted = w.pm.PaintInvalid(canvas.cr());
  EXPECT_EQ(painted.left, 0);
  EXPECT_EQ(painted.right, 150);
  EXPECT_EQ(canvas.Pixel(25, 20), 0xFFFF0000u);
  EXPECT_EQ(canvas.Pixel(75, 20), 0xFFFFFFFFu);  // between them: untouched
  EXPECT_EQ(canvas.Pixel(125, 20), 0xFFFF0000u);
  RECT left = w.pm.GetInvalidRect();
  EXPECT_TRUE(IsRectEmpty(&left));
}

TEST_F(Rendering, TextStylesPlaceTheText) {
  Window w(200, 40);
  Canvas canvas(200, 40);
  RECT left{0, 0, 200, 40};
  CRenderEngine::DrawTextW(canvas.cr(), &w.pm, left, L"MMMM", 0xFF000000, -1, DT_SINGLELINE | DT_VCENTER);
  RECT right{0, 0, 200, 40};
  Canvas canvas2(200, 40);
  CRenderEngine::DrawTextW(canvas2.cr(), &w.pm, right, L"MMMM", 0xFF000000, -1, DT_SINGLELINE | DT_RIGHT);
  auto inkColumns = [](Canvas& c, int from, int to) {
    int n = 0;
    for (int x = from; x < to; ++x) {
      for (int y = 0; y < 40; ++y) {
        if (c.Pixel(x, y) >> 24) {
          ++n;
          break;
        }
      }
    }
    return n;
  };
  EXPECT_GT(inkColumns(canvas, 0, 60), 0);
  EXPECT_EQ(inkColumns(canvas, 140, 200), 0);
  EXPECT_EQ(inkColumns(canvas2, 0, 60), 0);
  EXPECT_GT(inkColumns(canvas2, 140, 200), 0);
  SIZE sz = CRenderEngine::GetTextSize(nullptr, &w.pm, L"MMMM", -1, DT_SINGLELINE);
  EXPECT_GT(sz.cx, 10);
  EXPECT_GT(sz.cy, 5);
  // Markup: colour and bold change the drawing; tags are not drawn as text.
  RECT rc{0, 0, 200, 40};
  int links = 0;
  Canvas canvas3(200, 40);
  CRenderEngine::DrawHtmlText(canvas3.cr(), &w.pm, rc, L"<c #FF0000>RRRR</c>", 0xFF000000, nullptr, nullptr, links, -1,
                              DT_SINGLELINE);
  bool red = false;
  for (int x = 0; x < 60 && !red; ++x) {
    for (int y = 0; y < 40 && !red; ++y) red = canvas3.Pixel(x, y) == 0xFFFF0000u;
  }
  EXPECT_TRUE(red);
}

// Laid-out texts are kept between paintings: a font replaced under the same
// id measures anew, and plain text drawn through its kept coverage lands
// where Pango draws it.
TEST_F(Rendering, KeptTextFollowsItsFontAndDrawsLikePango) {
  Window w(200, 60);
  w.pm.AddFont(1, L"Sans", 10, false, false, false);
  const SIZE small = CRenderEngine::GetTextSize(nullptr, &w.pm, L"Wide", 1, DT_SINGLELINE);
  w.pm.RemoveFont(1);
  w.pm.AddFont(1, L"Sans", 30, false, false, false);
  const SIZE large = CRenderEngine::GetTextSize(nullptr, &w.pm, L"Wide", 1, DT_SINGLELINE);
  EXPECT_GT(large.cx, small.cx * 2);
  EXPECT_GT(large.cy, small.cy * 2);

  const struct {
    const wchar_t* text;
    UINT style;
  } cases[] = {
      {L"Esc", DT_SINGLELINE | DT_CENTER | DT_VCENTER},
      {L"Backspace", DT_SINGLELINE | DT_RIGHT | DT_BOTTOM},
      {L"PgUp gy", DT_SINGLELINE},
  };
  for (const auto& c : cases) {
    // Markup without tags is drawn by Pango straight away.
    Canvas pango(200, 60);
    RECT rc{7, 5, 190, 55};
    int links = 0;
    CRenderEngine::DrawHtmlText(pango.cr(), &w.pm, rc, c.text, 0xFF204080, nullptr, nullptr, links, 1, c.style);
    for (int round = 0; round < 2; ++round) {
      Canvas kept(200, 60);
      RECT place{7, 5, 190, 55};
      CRenderEngine::DrawTextW(kept.cr(), &w.pm, place, c.text, 0xFF204080, 1, c.style);
      int differing = 0, ink = 0;
      for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
          const std::uint32_t a = pango.Pixel(x, y) >> 24, b = kept.Pixel(x, y) >> 24;
          ink += a > 0;
          differing += (a > b ? a - b : b - a) > 2;
        }
      }
      EXPECT_GT(ink, 20);
      EXPECT_EQ(differing, 0) << platform::ToUtf8(c.text) << " round " << round;
    }
  }
}

// A line too long for its box ends with an ellipsis rather than a cut
// letter, and says it was cut; a line that fits is placed by its style.
TEST_F(Rendering, ACutLineEndsWithAnEllipsisAndALineThatFitsKeepsItsPlace) {
  Window w(200, 40);
  const wchar_t* text = L"Profile1 copy";
  const SIZE whole = CRenderEngine::GetTextSize(nullptr, &w.pm, text, -1, DT_SINGLELINE);
  ASSERT_GT(whole.cx, 40);
  const int width = whole.cx * 3 / 4;
  auto draw = [&](Canvas& c, int right, UINT style) {
    RECT rc{0, 0, right, 40};
    return CRenderEngine::DrawTextW(c.cr(), &w.pm, rc, text, 0xFF000000, -1, DT_SINGLELINE | DT_VCENTER | style);
  };
  Canvas clipped(200, 40), ellipsized(200, 40), fitting(200, 40);
  EXPECT_TRUE(draw(clipped, width, 0));
  EXPECT_TRUE(draw(ellipsized, width, DT_END_ELLIPSIS));
  EXPECT_FALSE(draw(fitting, 200, DT_END_ELLIPSIS));
  auto ink = [](Canvas& c, int from, int to) {
    int n = 0;
    for (int x = from; x < to; ++x)
      for (int y = 0; y < 40; ++y) n += (c.Pixel(x, y) >> 24) > 0x40;
    return n;
  };
  // The start is the same; the end is an ellipsis, not the cut letters.
  int differing = 0;
  for (int x = width - 12; x < width; ++x)
    for (int y = 0; y < 40; ++y) differing += (clipped.Pixel(x, y) >> 24) != (ellipsized.Pixel(x, y) >> 24);
  EXPECT_GT(differing, 10);
  EXPECT_EQ(ink(ellipsized, width, 200), 0);
  EXPECT_GT(ink(ellipsized, 0, 10), 0);

  // Centred, with an ellipsis style, a text that fits stands in the middle.
  Canvas centred(200, 40);
  RECT rc{0, 0, 200, 40};
  EXPECT_FALSE(CRenderEngine::DrawTextW(centred.cr(), &w.pm, rc, L"OK", 0xFF000000, -1,
                                        DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS));
  EXPECT_EQ(ink(centred, 0, 70), 0);
  EXPECT_GT(ink(centred, 70, 130), 0);
  EXPECT_EQ(ink(centred, 130, 200), 0);
}

}  // namespace
