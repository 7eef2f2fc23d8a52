// Overlay repaints: a control whose top layer alone changed is repainted over
// a kept picture of what lies under it, and the window looks exactly as if it
// had been painted whole.
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>

#include "dui_fixture.h"
#include "tests/support/temp_dir.h"

using namespace DuiLib;
using duitest::Canvas;
using duitest::Window;

namespace {

// A lamp: its cap (background colour) under a light square and its caption;
// only the light changes often.
class CLampUI : public CLabelUI {
 public:
  CLampUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER | DT_VCENTER; }
  // A whole painting is the two layers in this order, which is what lets a repaint of the overlay
  // alone end in the same pixels.
  bool DoPaint(HDC hDC, const RECT&, CControlUI*) override {
    PaintUnderOverlay(hDC);
    PaintOverlay(hDC);
    return true;
  }
  // Must not depend on the light: this layer is part of the kept picture, which a light change
  // does not renew.
  void PaintUnderOverlay(HDC hDC) override { PaintBkColor(hDC); }
  // The light is inset by 4 on each side, so lamp a at 10,10,50,40 is lit in 14,14,46,36 and its
  // cap shows as a rim. The caption belongs to this layer because it lies on the light and has to
  // be drawn again after it.
  void PaintOverlay(HDC hDC) override {
    RECT light = m_rcItem;
    InflateRect(&light, -4, -4);
    CRenderEngine::DrawColor(hDC, light, m_dwLight);
    PaintText(hDC);
  }
  void SetLight(DWORD color) {
    m_dwLight = color;
    // Reports a change of the top layer only; a change of the cap goes through SetBkColor instead.
    InvalidateOverlay();
  }

 private:
  // Half transparent, so the cap shows through and a wrong picture underneath would be visible.
  DWORD m_dwLight = 0x80FF0000;
};

// A lamp whose light is a tinted image (soft, so its mask has every level)
// under its caption, as a key's: a new tint alone is drawn from the masks the
// lamp's overlay drew last. A framed lamp's overlay fills a colour too.
class CTintLampUI : public CLabelUI {
 public:
  CTintLampUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER | DT_VCENTER; }
  bool DoPaint(HDC hDC, const RECT&, CControlUI*) override {
    PaintUnderOverlay(hDC);
    PaintOverlay(hDC);
    return true;
  }
  void PaintUnderOverlay(HDC hDC) override { PaintBkColor(hDC); }
  void PaintOverlay(HDC hDC) override {
    // Counted even when neither light nor frame is drawn, so the tests see each call and not each
    // light.
    ++overlays;
    if (shown)
      CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, L"light.png", nullptr, nullptr, color, value,
                                     true);
    // A filled strip 3 pixels high is neither a tinted image nor text, so masks alone cannot
    // reproduce this overlay.
    if (framed)
      CRenderEngine::DrawColor(hDC, RECT{m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.top + 3}, 0x8000FF00);
    PaintText(hDC);
  }
  // Reports the tint that PaintOverlay would use right now, so the two must read the same fields.
  // With the light off it returns false and leaves both outputs untouched.
  bool GetOverlayTint(DWORD& c, int& v) const override {
    if (!shown) return false;
    c = color;
    v = value;
    return true;
  }
  // Leaving out the last argument switches a hidden light on again.
  void SetTint(DWORD c, int v, bool show = true) {
    color = c;
    value = v;
    shown = show;
    InvalidateOverlay();
  }
  DWORD color = 0xFF;
  int value = 255;
  bool shown = true;
  bool framed = false;
  int overlays = 0;
};

// A panel that counts how often it is painted.
class CCountingPanelUI : public CContainerUI {
 public:
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override {
    ++paints;
    return CContainerUI::DoPaint(hDC, rcPaint, pStopControl);
  }
  int paints = 0;
};

// Makes the test's own controls by their XML names; null for other names leaves those, such as
// Combo and Label, to the builder.
struct Classes : IDialogBuilderCallback {
  CControlUI* CreateControl(LPCTSTR name) override {
    if (std::wcscmp(name, L"Lamp") == 0) return new CLampUI;
    if (std::wcscmp(name, L"TintLamp") == 0) return new CTintLampUI;
    if (std::wcscmp(name, L"CountingPanel") == 0) return new CCountingPanelUI;
    return nullptr;
  }
};

// Three lamps on a panel over a gradient; a label painted after them covers
// part of lamp c; a combo's list drops over lamps a and b.
const wchar_t* kLampsXml =
    LR"(<Window><VerticalLayout bkcolor="#FF102030" bkcolor2="#FF304050">
      <CountingPanel name="panel" bkcolor="#80406080">
        <Combo name="combo" float="true" pos="20,0,90,6" dropboxsize="70,30" dropbkcolor="#FF202020">
          <ListLabelElement text="Wave" height="14"/><ListLabelElement text="Static" height="14"/>
        </Combo>
        <Lamp name="a" float="true" pos="10,10,50,40" bkcolor="#FF505050" text="Esc" textcolor="#FFFFFFFF"/>
        <Lamp name="b" float="true" pos="60,10,100,40" bkcolor="#C0505050" text="F1" textcolor="#FFE0E0E0"/>
        <Lamp name="c" float="true" pos="110,10,150,40" bkcolor="#FF505050" text="F2" textcolor="#FFFFFFFF"/>
        <Label name="over" float="true" pos="140,30,170,50" bkcolor="#FF00FF00"/>
      </CountingPanel></VerticalLayout></Window>)";

// Keeps one picture across a test, as a window does, and brings it up to date by partial repaints
// only. An error in one repaint therefore stays visible in later comparisons.
class Overlay : public testing::Test {
 public:
  void SetUp() override {
    w.Build(kLampsXml, &classes);
    // The whole window is painted once, so that later only the changed parts have to be added.
    w.pm.Paint(shown.cr(), RECT{0, 0, 200, 60});
  }
  CLampUI* Lamp(const wchar_t* name) { return w.Find<CLampUI>(name); }
  // Paints what is invalid into the picture the window shows, and compares it
  // with a whole painting of the same state.
  void ExpectSameAsWholePainting(const std::string& what) {
    // The partial repaint comes first, while the change is still pending; the whole painting then
    // goes to a fresh canvas and leaves the shown picture alone.
    w.pm.PaintInvalid(shown.cr());
    Canvas whole(200, 60);
    w.pm.Paint(whole.cr(), RECT{0, 0, 200, 60});
    int differing = 0;
    // Pixels are compared exactly, without a tolerance, over all 200 by 60 of them.
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x) differing += shown.Pixel(x, y) != whole.Pixel(x, y);
    EXPECT_EQ(differing, 0) << what;
  }

  // Declared before the window, which is built with its address, so it is destroyed after it.
  Classes classes;
  Window w{200, 60};
  Canvas shown{200, 60};
};

TEST_F(Overlay, RepaintOfChangedLightsLooksLikeAWholePainting) {
  struct Step {
    const char* what;
    std::function<void(Overlay&)> change;
  };
  // The steps share one window and run in order: each starts from the colours, places and open
  // list the earlier ones left.
  const Step steps[] = {
      {"two lights",
       [](Overlay& t) {
         t.Lamp(L"a")->SetLight(0xFF00FF00);
         t.Lamp(L"b")->SetLight(0x4000FFFF);
       }},
      {"the same lights again",
       [](Overlay& t) {
         // The second repaint of the same lamps can draw over the pictures kept by the first. Lamp
         // b goes from a faint light to an opaque one, so traces of the old light would show.
         t.Lamp(L"a")->SetLight(0xFF0000FF);
         t.Lamp(L"b")->SetLight(0xFFFFFF00);
       }},
      {"the panel under them changed too",
       [](Overlay& t) {
         // What lies under both lamps is now out of date, though only b gets a new light; a has to
         // show the new panel too.
         t.w.Find(L"panel")->SetBkColor(0xFF802020);
         t.Lamp(L"b")->SetLight(0x80FFFFFF);
       }},
      {"a lamp's own cap changed",
       [](Overlay& t) {
         // The cap is part of the kept picture, so b's picture must be made anew before the light
         // goes over it.
         t.Lamp(L"b")->SetBkColor(0xFF2020A0);
         t.Lamp(L"b")->SetLight(0xFF00FF00);
       }},
      {"a lamp moved",
       [](Overlay& t) {
         // The lamp goes from 10,10 to 20,15. Its old place must show the panel again, and a
         // picture kept for the old place does not fit the new one.
         t.Lamp(L"a")->SetFixedXY(SIZE{20, 15});
         t.Lamp(L"a")->NeedParentUpdate();
         t.Lamp(L"a")->SetLight(0xFFFF00FF);
       }},
      {"a lamp something covers", [](Overlay& t) { t.Lamp(L"c")->SetLight(0xFF00FFFF); }},
      {"a lamp's caption",
       [](Overlay& t) {
         t.Lamp(L"a")->SetText(L"Tab");
         t.Lamp(L"a")->SetLight(0xFF808080);
       }},
      {"lamps under a dropped list",
       [](Overlay& t) {
         // The list drops over both lamps, so their new lights must not be painted on top of it.
         t.w.Find<CComboUI>(L"combo")->Activate();
         t.Lamp(L"a")->SetLight(0xFF00FF00);
         t.Lamp(L"b")->SetLight(0xFF00FF00);
       }},
      {"lamps under a list kept open",
       [](Overlay& t) {
         // No opening or layout change this time: the lights alone change while the list still
         // covers them.
         t.Lamp(L"a")->SetLight(0xFFFF0000);
         t.Lamp(L"b")->SetLight(0xFF0000FF);
       }},
      {"the list closed again",
       [](Overlay& t) {
         // Closing uncovers the lamps, and nothing of the list may remain in what is shown or kept
         // beneath them.
         t.w.Find<CComboUI>(L"combo")->CloseDropList();
         t.Lamp(L"a")->SetLight(0xFF00FFFF);
         t.Lamp(L"b")->SetLight(0xFFFFFF00);
       }},
  };
  for (const Step& step : steps) {
    step.change(*this);
    ExpectSameAsWholePainting(step.what);
  }
}

// Equal pixels would not reveal needless work, so this counts the panel's paintings. Three rounds
// of lights may add three, all from the comparison's whole paintings and none from the partial
// repaints.
TEST_F(Overlay, ALightChangeAlonePaintsNothingUnderTheLamp) {
  auto* panel = w.Find<CCountingPanelUI>(L"panel");
  // The first overlay repaint keeps the pictures under the lamps.
  Lamp(L"a")->SetLight(0xFF00FF00);
  Lamp(L"b")->SetLight(0xFF00FF00);
  w.pm.PaintInvalid(shown.cr());
  // Taken after the first repaint, which may still paint the panel to make the kept pictures.
  const int paints = panel->paints;
  for (DWORD light : {0xFF0000FFu, 0xFFFFFFFFu, 0x20FF0000u}) {
    Lamp(L"a")->SetLight(light);
    Lamp(L"b")->SetLight(light);
    ExpectSameAsWholePainting("light " + std::to_string(light));
  }
  // The whole paintings of the comparison paint the panel once each.
  EXPECT_EQ(panel->paints, paints + 3);
}

const wchar_t* kTintLampsXml =
    LR"(<Window><VerticalLayout bkcolor="#FF102030" bkcolor2="#FF304050">
      <Container bkcolor="#80406080">
        <TintLamp name="a" float="true" pos="10,10,50,40" bkcolor="#FF505050" text="Esc" textcolor="#FFFFFFFF"/>
        <TintLamp name="b" float="true" pos="60,10,100,40" bkcolor="#C0505050" text="F1" textcolor="#C0E0E0E0"/>
        <TintLamp name="c" float="true" pos="110,10,150,40" bkcolor="#FF505050" text="F2" textcolor="#FFFFFFFF"/>
      </Container></VerticalLayout></Window>)";

// Replaces the base SetUp instead of calling it, since the image and resource path must be there
// before the first painting. Its Lamp hides the base one and returns the tinted kind.
class TintedOverlay : public Overlay {
 public:
  void SetUp() override {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* glow = cairo_pattern_create_radial(10, 10, 0, 10, 10, 10);
    // White throughout, with alpha falling from 0.9 at the centre to 0 at radius 10, so the tint
    // supplies the colour and the image only its strength.
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(s, dir.file("light.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
    CPaintManagerUI::SetResourcePath((dir.wpath() + L"/").c_str());
    w.Build(kTintLampsXml, &classes);
    // Set before the first painting, so lamp c's overlay has its strip from the start.
    w.Find<CTintLampUI>(L"c")->framed = true;
    w.pm.Paint(shown.cr(), RECT{0, 0, 200, 60});
  }
  // The path is static and would otherwise go on pointing at this test's temporary directory.
  void TearDown() override { CPaintManagerUI::SetResourcePath(L""); }
  CTintLampUI* Lamp(const wchar_t* name) { return w.Find<CTintLampUI>(name); }
  TempDir dir;
};

// Follows how often the overlays of a and b are really painted. A new tint or level should cost no
// painting; a changed caption or a light switched off costs one for that lamp, and switching it on
// again costs none.
TEST_F(TintedOverlay, ANewTintAloneIsDrawnFromTheLastOverlaysMasks) {
  struct Step {
    const char* what;
    std::function<void(TintedOverlay&)> change;
    int painted;  // overlays of a and b painted the usual way
  };
  const Step steps[] = {
      {"first tints: the overlays are painted and kept",
       [](TintedOverlay& t) {
         // The packed colour has red in the low byte, then blue, then green: 0x2080F0 is red F0,
         // blue 80, green 20.
         t.Lamp(L"a")->SetTint(0x2080F0, 255);
         t.Lamp(L"b")->SetTint(0xF00010, 200);
       },
       2},
      {"new tints",
       [](TintedOverlay& t) {
         t.Lamp(L"a")->SetTint(0x00FF00, 255);
         t.Lamp(L"b")->SetTint(0x0000FF, 90);
       },
       0},
      {"other colours at the same levels: what the lights leave of the caps is kept",
       [](TintedOverlay& t) {
         // The levels stay at 255 and 90 from the step before, so only the colours differ.
         t.Lamp(L"a")->SetTint(0xFF0000, 255);
         t.Lamp(L"b")->SetTint(0x00FF80, 90);
       },
       0},
      {"and drawn from without the caps",
       [](TintedOverlay& t) {
         t.Lamp(L"a")->SetTint(0x0000FF, 255);
         t.Lamp(L"b")->SetTint(0xFF00FF, 90);
       },
       0},
      {"no light at all, then full light",
       [](TintedOverlay& t) {
         // Level 0 draws nothing visible, but the light still counts as shown and keeps reporting
         // a tint, unlike a light switched off.
         t.Lamp(L"a")->SetTint(0, 0);
         t.Lamp(L"b")->SetTint(0xFFFFFF, 255);
       },
       0},
      {"a light switched off", [](TintedOverlay& t) { t.Lamp(L"a")->SetTint(0x00FF00, 255, false); }, 1},
      {"and on again", [](TintedOverlay& t) { t.Lamp(L"a")->SetTint(0x4040FF, 128); }, 0},
      {"a new caption",
       [](TintedOverlay& t) {
         // The caption's mask no longer fits, so b is painted the usual way although its tint
         // changes as well; a is left alone.
         t.Lamp(L"b")->SetText(L"Tab");
         t.Lamp(L"b")->SetTint(0x80FF80, 255);
       },
       1},
      {"a new caption colour",
       [](TintedOverlay& t) {
         // The caption's colour is not part of the reported tint, so a new one needs the overlay
         // painted again.
         t.Lamp(L"a")->SetTextColor(0xFF000000);
         t.Lamp(L"a")->SetTint(0x80FF80, 255);
       },
       1},
      {"new tints after them",
       [](TintedOverlay& t) {
         t.Lamp(L"a")->SetTint(0x123456, 77);
         t.Lamp(L"b")->SetTint(0x654321, 255);
       },
       0},
  };
  for (const Step& step : steps) {
    const int before = Lamp(L"a")->overlays + Lamp(L"b")->overlays;
    step.change(*this);
    w.pm.PaintInvalid(shown.cr());
    // Read before the comparison below, whose whole painting goes through DoPaint and raises both
    // counters.
    EXPECT_EQ(Lamp(L"a")->overlays + Lamp(L"b")->overlays - before, step.painted) << step.what;
    ExpectSameAsWholePainting(step.what);
  }
}

// Lamp c reports a tint like the others, but its green strip is not covered by it; drawing from
// masks would lose or miscolour the strip.
TEST_F(TintedOverlay, AnOverlayThatDrawsMoreThanMasksIsPaintedEveryTime) {
  CTintLampUI* framed = Lamp(L"c");
  for (DWORD tint : {0x00FF00u, 0xFF0000u, 0x0000FFu}) {
    // Taken anew each round, because the comparison at the end of the round paints the overlay
    // too.
    const int before = framed->overlays;
    framed->SetTint(tint, 255);
    w.pm.PaintInvalid(shown.cr());
    EXPECT_EQ(framed->overlays - before, 1);
    ExpectSameAsWholePainting("tint " + std::to_string(tint));
  }
}

}  // namespace
