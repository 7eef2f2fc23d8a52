/*
 * Builds small windows from XML, paints them into an in-memory image and compares single pixels
 * with the colours the controls should draw, or reads a control's getters after attributes and
 * events are set. Control classes have to be registered before the builder meets their tags, so
 * the tests begin with RegisterDrawn or, for the hosted window, their own registration. The last
 * test works with real windows and screen positions, so it is skipped where there is no display.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Headless.h"
#include "controls/DrawnControls.h"
#include "dui/UIWindow.h"
#include "dui/UIWindowGtk.h"

using namespace DuiLib;
using ctltest::Headless;
using ctltest::Image;
using ctltest::Pixel;

namespace {

void RegisterDrawn() {
  // The registered name is the XML tag with C in front and UI behind: CircleProgress in the XML is
  // found as CCircleProgressUI.
  auto* f = CControlFactory::GetInstance();
  f->RegistControl(L"CCircleProgressUI", CreateCircleProgressUI);
  f->RegistControl(L"CAudioRecordUI", CreateAudioRecordUI);
  f->RegistControl(L"CRedioMacroButtonUI", CreateRedioMacroButtonUI);
  f->RegistControl(L"CChartViewUI", CreateChartViewUI);
}

// Each channel may be off by 3, which absorbs rounding in drawing and blending. Alpha is not
// compared.
bool Is(const Pixel& p, DWORD argb) {
  auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
  return near(p.r, (argb >> 16) & 0xFF) && near(p.g, (argb >> 8) & 0xFF) && near(p.b, argb & 0xFF);
}

// These repeat the colours written as text in RingXml; change both together. kWhite is the ring's
// centre, which the XML does not set.
constexpr DWORD kPage = 0xFF202020, kBack = 0xFF303A48, kFore = 0xFFE8343F, kWhite = 0xFFFFFFFF;

// The ring's top left corner is at 10,10, so a size of 100 spans 10 to 110 and has its centre at
// 60,60.
std::wstring RingXml(int size, int value, int min, int max) {
  return L"<Window size=\"120,120\"><VerticalLayout bkcolor=\"#FF202020\">"
         L"<CircleProgress name=\"ring\" float=\"true\" pos=\"10,10," +
         std::to_wstring(10 + size) + L"," + std::to_wstring(10 + size) +
         L"\" bkcolor=\"#FF303A48\" forecolor=\"#FFE8343F\" min=\"" + std::to_wstring(min) + L"\" max=\"" +
         std::to_wstring(max) + L"\" value=\"" + std::to_wstring(value) + L"\"/></VerticalLayout></Window>";
}

// A point of the ring band at an angle (degrees clockwise from +x).
POINT OnRing(int angle, int size = 100) {
  // The radius stays 5 pixels inside the outer edge, to land within the band. For size 100, r is
  // 45 and c is 60, so angle 90 gives (60,105): y grows downwards, which makes 90 the bottom and
  // growing angles clockwise.
  const double r = size / 2.0 - 5, c = 10 + size / 2.0, a = angle * M_PI / 180;
  return POINT{static_cast<LONG>(std::lround(c + r * std::cos(a))),
               static_cast<LONG>(std::lround(c + r * std::sin(a)))};
}

TEST(CircleProgress, FillsClockwiseFromTheBottom) {
  RegisterDrawn();
  struct Case {
    int value, min, max;
    std::vector<int> fore, back;  // angles on the band
  };
  // Progress starts at angle 90. A value of 25 fills 90 to 180, so 100, 135 and 170 show the fore
  // colour while 80 and 200 on either side do not. The sample angles keep away from the ends of a
  // partial arc, where smoothing would mix the two colours.
  const Case cases[] = {
      {0, 0, 100, {}, {90, 180, 270, 0}},
      {25, 0, 100, {100, 135, 170}, {80, 200, 270, 0}},
      {50, 0, 100, {100, 180, 260}, {280, 0, 80}},
      {100, 0, 100, {90, 180, 270, 0, 45}, {}},
      {250, 0, 100, {90, 180, 270, 0, 45}, {}},  // clamped to the full ring
      {-5, 0, 100, {}, {90, 180, 270}},
      {5, 10, 10, {}, {90, 180, 270, 0}},  // empty range: no progress drawn
      {5, 10, 0, {}, {90, 180, 270, 0}},
  };
  for (const Case& c : cases) {
    Headless w(RingXml(100, c.value, c.min, c.max).c_str(), 120, 120);
    Image out(120, 120);
    w.Paint(out);
    const std::string what = std::to_string(c.value) + " in " + std::to_string(c.min) + ".." + std::to_string(c.max);
    for (int a : c.fore) EXPECT_TRUE(Is(out.At(OnRing(a).x, OnRing(a).y), kFore)) << what << " at " << a;
    for (int a : c.back) EXPECT_TRUE(Is(out.At(OnRing(a).x, OnRing(a).y), kBack)) << what << " at " << a;
    EXPECT_TRUE(Is(out.At(60, 60), kWhite)) << what << " centre";
    // This point is inside the control's rectangle but about 68 pixels from the centre, beyond the
    // radius of 50, so the page must show through.
    EXPECT_TRUE(Is(out.At(12, 12), kPage)) << what << " outside the ring";
  }
}

TEST(CircleProgress, SmallRingHasNoWhiteCentre) {
  RegisterDrawn();
  Headless w(RingXml(18, 0, 0, 100).c_str(), 120, 120);
  Image out(120, 120);
  w.Paint(out);
  // The middle of an 18 pixel ring at 10,10 is 19,19. It has the back colour where the large ring
  // is white.
  EXPECT_TRUE(Is(out.At(19, 19), kBack));
}

TEST(LevelBars, OneBarEveryTwoPixelsFromTheSamples) {
  RegisterDrawn();
  // Tall enough that sample i (the start-up samples count up from 0) is i pixels high.
  Headless w(L"<Window size=\"10,8192\"><AudioRecord name=\"bars\" bkcolor=\"#FFFF0000\"/></Window>", 10, 8192);
  Image out(10, 8192);
  w.Paint(out);
  // Counts the black pixels of one column, which is the bar's height as long as nothing else in
  // that column is black.
  auto blackRun = [&](int x) {
    int n = 0;
    for (int y = 0; y < 8192; ++y) n += Is(out.At(x, y), 0xFF000000) ? 1 : 0;
    return n;
  };
  EXPECT_TRUE(Is(out.At(1, 0), kWhite));  // white ground, not the skin's colour
  // A width of 10 holds five bars on the even columns with gaps on the odd ones. The expected
  // black heights are 0, 0, 1, 2 and 3: one pixel less than the sample, and not below zero.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(blackRun(2 * i), std::max(0, i - 1)) << "bar " << i;
    EXPECT_EQ(blackRun(2 * i + 1), 0) << "gap " << i;
  }
}

TEST(PulseButton, TimerStepsTheFadeOfItsImage) {
  RegisterDrawn();
  Headless w(L"<Window size=\"60,30\"><RedioMacroButton name=\"rec\" REDIOIMAGE=\"rec.png\"/></Window>", 60, 30);
  auto* button = w.Get<CRedioMacroButtonUI>(L"rec");
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(button->GetRedioImage(), L"rec.png");
  EXPECT_STREQ(button->GetNormalImage(), L"");
  // Hands the timer event straight to the button, so the test does not depend on a running timer
  // or on elapsed time.
  auto tick = [&](UINT id) {
    TEventUI e;
    e.Type = UIEVENT_TIMER;
    e.pSender = button;
    e.wParam = id;
    button->Event(e);
  };
  tick(7);  // another timer leaves the pulse alone
  EXPECT_STREQ(button->GetNormalImage(), L"");
  // The fade drops by 20 a tick down to 95. The next step would be 75 but reads 80, the lower
  // limit, and from there it climbs by 20 again.
  for (int fade : {235, 215, 195, 175, 155, 135, 115, 95, 80, 100}) {
    tick(CRedioMacroButtonUI::kPulseTimerId);
    EXPECT_EQ(std::wstring(button->GetNormalImage()), L"res='rec.png' fade='" + std::to_wstring(fade) + L"'");
  }
}

TEST(ChartView, AttributesAreCaseSensitive) {
  RegisterDrawn();
  // The value "TRUE" is deliberately in capitals: the text flag must stay off, while the
  // lower-case "true" turns the HTML flag on.
  Headless w(
      L"<Window size=\"60,60\"><ChartView name=\"chart\" view=\"histpgram\" shadowimageheight=\"12\" "
      L"pillarimagewidth=\"8\" showhtml=\"true\" showtext=\"TRUE\" font=\"2\"/></Window>",
      60, 60);
  auto* chart = w.Get<CChartViewUI>(L"chart");
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->GetView(), 1);
  EXPECT_EQ(chart->GetShadowImageHeight(), 12);
  EXPECT_EQ(chart->GetPillarImageWidth(), 8);
  EXPECT_TRUE(chart->IsShowHtml());
  EXPECT_FALSE(chart->IsShowText());
  EXPECT_EQ(chart->GetFont(), 2);
  // An unknown view name keeps the current view instead of falling back to a default, so the
  // histogram's 1 remains until the exact "pie" sets 0.
  chart->SetAttribute(L"view", L"Pie");
  EXPECT_EQ(chart->GetView(), 1);
  chart->SetAttribute(L"view", L"pie");
  EXPECT_EQ(chart->GetView(), 0);
}

TEST(ChartView, MissingShadowImageIsTriedOnce) {
  RegisterDrawn();
  Headless w(
      L"<Window size=\"60,60\"><ChartView name=\"chart\" view=\"histpgram\" shadowimage=\"no-such.png\" "
      L"shadowimageheight=\"10\"/></Window>",
      60, 60);
  auto* chart = w.Get<CChartViewUI>(L"chart");
  ASSERT_NE(chart, nullptr);
  Image out(60, 60);
  w.Paint(out);
  // Painting with a file that cannot be loaded empties the image name, so later paints have no
  // name left to try.
  EXPECT_STREQ(chart->GetShadowImage(), L"");
}

class PlainWindow : public CWindowWnd {
 protected:
  LPCTSTR GetWindowClassName() const override { return L"PlainTestWindow"; }
};

TEST(WndHost, KeepsTheHostedWindowOverTheControl) {
  if (!gtkhost::EnsureStarted()) GTEST_SKIP() << "no display";
  CControlFactory::GetInstance()->RegistControl(L"CWndUI", CreateWndUI);
  PlainWindow host, hosted;
  // The host's position matters below: its corner at 100,120 is added to the slot's place within
  // the window.
  ASSERT_NE(host.Create(nullptr, L"host", WS_POPUP, 0, 100, 120, 300, 200), nullptr);
  ASSERT_NE(hosted.Create(nullptr, L"hosted", WS_POPUP, 0, 0, 0, 20, 20), nullptr);
  CPaintManagerUI pm;
  pm.Init(host.GetHWND(), L"wndhost");
  pm.SetClientSize(300, 200);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(
      L"<Window><VerticalLayout><Wnd name=\"slot\" float=\"true\" pos=\"10,20,60,60\"/></VerticalLayout></Window>",
      nullptr, nullptr, &pm);
  ASSERT_NE(root, nullptr);
  pm.AttachDialog(root);
  auto* slot = dynamic_cast<CWndUI*>(pm.FindControl(L"slot"));
  ASSERT_NE(slot, nullptr);
  slot->Attach(hosted.GetHWND());
  Image scratch(300, 200);
  pm.Paint(scratch.context(), RECT{0, 0, 300, 200});  // lays the control out

  RECT rc{};
  ::GetWindowRect(hosted.GetHWND(), &rc);  // not a child: placed in screen coordinates
  // Host corner 100,120 plus the slot's 10,20,60,60 gives 110,140,160,180. The hosted window's own
  // size of 20 by 20 is replaced by the slot's 50 by 40.
  const RECT want{110, 140, 160, 180};
  EXPECT_TRUE(::EqualRect(&rc, &want)) << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
  EXPECT_TRUE(::IsWindowVisible(hosted.GetHWND()));
  // Hiding the control must hide the hosted window too, since it is a separate window that the
  // paint manager does not draw.
  slot->SetVisible(false);
  EXPECT_FALSE(::IsWindowVisible(hosted.GetHWND()));
  ::DestroyWindow(hosted.GetHWND());
  slot->SetVisible(true);  // a window that is gone is left alone
  ::DestroyWindow(host.GetHWND());
}

}  // namespace
