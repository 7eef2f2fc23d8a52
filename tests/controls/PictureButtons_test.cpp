/*
 * Checks a view that pans across a larger picture and a button that draws a picture at an offset
 * and reports clicks. The picture is red on the left and blue on the right, so a painted pixel
 * tells which part of it is showing. The shared layout puts a 40 x 30 view at 10,10. A window x
 * minus 10, plus the left edge of the source window, therefore gives the picture x. The controls
 * are registered before a window is built from XML.
 */
#include <gtest/gtest.h>

#include <string>

#include "Headless.h"
#include "controls/HandImgButtons.h"

using namespace DuiLib;
using ctltest::Headless;
using ctltest::Image;
using ctltest::Pixel;

namespace {

void RegisterPictures() {
  auto* f = CControlFactory::GetInstance();
  f->RegistControl(L"CHandImgButtonUI", CreateHandImgButtonUI);
  f->RegistControl(L"CHandImgSelectButtonUI", CreateHandImgSelectButtonUI);
}

// 100 x 80 picture: red left half, blue right half.
std::wstring Picture() {
  // Tests call this again to compare the path with the image a view reports, so the file name has
  // to stay the same on each call.
  return ctltest::MakePng("halves.png", 100, 80, [](cairo_t* cr, int w, int h) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, w / 2, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, w / 2, 0, w / 2, h);
    cairo_fill(cr);
  });
}

bool SameRect(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b); }

bool Red(const Pixel& p) { return p.r > 200 && p.b < 50; }
bool Blue(const Pixel& p) { return p.b > 200 && p.r < 50; }

// The extra text is pasted in as raw attributes, so it must be complete name and value pairs.
std::wstring ViewXml(const std::wstring& extra) {
  return L"<Window size=\"100,100\"><VerticalLayout bkcolor=\"#FF000000\">"
         L"<HandImgSelectButton name=\"view\" float=\"true\" pos=\"10,10,50,40\" width=\"40\" height=\"30\" " +
         extra + L" handimage=\"" + Picture() + L"\"/></VerticalLayout></Window>";
}

TEST(PictureView, ShowsAWindowOfALargerPictureAndPansInsideIt) {
  RegisterPictures();
  Headless w(ViewXml(L"").c_str(), 100, 100);
  auto* view = w.Get<CHandImgSelectButtonUI>(L"view");
  ASSERT_NE(view, nullptr);
  // The source window starts at the picture's top left corner and has the size of the view, so the
  // picture is shown unscaled.
  EXPECT_EQ(std::wstring(view->GetCurrentImage()), L"file='" + Picture() + L"' source='0,0,40,30'");
  Image before(100, 100);
  w.Paint(before);
  EXPECT_TRUE(Red(before.At(45, 20)));  // picture x 35: left half

  // Dragging left by 30 shows picture x 30..70.
  w.Drag({40, 20}, {10, 20});
  // The window moves against the drag: 30 to the left turns 0..40 into 30..70.
  EXPECT_TRUE(SameRect(view->GetSourceWindow(), RECT{30, 0, 70, 30}));
  Image after(100, 100);
  w.Paint(after);
  EXPECT_TRUE(Red(after.At(25, 20)));   // picture x 45
  EXPECT_TRUE(Blue(after.At(35, 20)));  // picture x 55

  // Far further left: the window stops at the picture's right edge.
  w.Drag({45, 20}, {11, 20});
  // Each drag covers 34 pixels. The first would reach 64 and is held at 60, which is the picture's
  // 100 minus the view's 40; the second must change nothing.
  w.Drag({45, 20}, {11, 20});
  EXPECT_TRUE(SameRect(view->GetSourceWindow(), RECT{60, 0, 100, 30}));
  // And far right: back at the left edge with its width kept.
  w.Drag({11, 20}, {49, 20});
  // Two drags are needed to return: 60 - 38 leaves 22, and 22 - 38 would be -16, which is held at
  // 0.
  w.Drag({11, 20}, {49, 20});
  EXPECT_TRUE(SameRect(view->GetSourceWindow(), RECT{0, 0, 40, 30}));
  EXPECT_EQ(w.notes.Count(L"click"), 0);  // panning is not a click
}

TEST(PictureView, PansOnlyWhilePressedInsideAndEnabled) {
  RegisterPictures();
  Headless w(ViewXml(L"").c_str(), 100, 100);
  auto* view = w.Get<CHandImgSelectButtonUI>(L"view");
  ASSERT_NE(view, nullptr);
  const RECT start{0, 0, 40, 30};
  // Pressed outside, then moved across it.
  TEventUI e;
  // The events are built by hand so that the view receives a press lying outside its own area of
  // 10,10 to 50,40. The move that follows is inside, so only the place of the press can prevent
  // panning.
  e.pSender = view;
  e.Type = UIEVENT_BUTTONDOWN;
  e.ptMouse = POINT{80, 80};
  view->Event(e);
  e.Type = UIEVENT_MOUSEMOVE;
  e.ptMouse = POINT{20, 20};
  view->Event(e);
  EXPECT_TRUE(SameRect(view->GetSourceWindow(), start));
  e.Type = UIEVENT_BUTTONUP;
  view->Event(e);

  view->SetEnabled(false);
  w.Drag({40, 20}, {10, 20});
  EXPECT_TRUE(SameRect(view->GetSourceWindow(), start));
}

TEST(PictureView, CursorNamesAndHover) {
  RegisterPictures();
  Headless w(ViewXml(L"cursor=\"Hand\"").c_str(), 100, 100);
  auto* view = w.Get<CHandImgSelectButtonUI>(L"view");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetCursor(), 32649);
  // An unknown name leaves the cursor as it was, so the value set by the layout remains.
  view->SetAttribute(L"cursor", L"pointer");
  EXPECT_EQ(view->GetCursor(), 32649);
  w.Move(20, 20);
  w.Move(90, 90);
  EXPECT_EQ(w.notes.Count(L"msenter", view), 1);
  EXPECT_EQ(w.notes.Count(L"msleave", view), 1);
}

TEST(PictureView, PictureNoLargerThanTheViewIsStretchedAndDoesNotPan) {
  RegisterPictures();
  const std::wstring xml =
      L"<Window size=\"300,300\"><VerticalLayout><HandImgSelectButton name=\"view\" "
      L"float=\"true\" pos=\"0,0,200,160\" width=\"200\" height=\"160\" handimage=\"" +
      Picture() + L"\"/></VerticalLayout></Window>";
  Headless w(xml.c_str(), 300, 300);
  auto* view = w.Get<CHandImgSelectButtonUI>(L"view");
  ASSERT_NE(view, nullptr);
  // A 100 x 80 picture in a 200 x 160 view needs no source part, so the image is the bare path.
  EXPECT_EQ(std::wstring(view->GetCurrentImage()), Picture());
  w.Drag({150, 100}, {20, 20});
  // In this case the source window holds the size of the view and not that of the picture.
  EXPECT_TRUE(SameRect(view->GetSourceWindow(), RECT{0, 0, 200, 160}));
  Image out(300, 300);
  w.Paint(out);
  // The picture is stretched to twice its size, so x 90 shows picture x 45 and x 110 shows picture
  // x 55, one on each side of the colour border.
  EXPECT_TRUE(Red(out.At(90, 80)));
  EXPECT_TRUE(Blue(out.At(110, 80)));
}

TEST(PictureButton, DestinationOffsetsAndClicks) {
  RegisterPictures();
  const std::wstring xml =
      L"<Window size=\"100,100\"><VerticalLayout bkcolor=\"#FF000000\">"
      L"<HandImgButton name=\"pic\" float=\"true\" pos=\"10,10,60,60\" HandImage=\"file='" +
      Picture() + L"' dest='5'\" deletenormalimage=\"x.png\"/></VerticalLayout></Window>";
  Headless w(xml.c_str(), 100, 100);
  auto* pic = w.Get<CHandImgButtonUI>(L"pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_STREQ(pic->GetDeleteNormalImage(), L"x.png");
  Image out(100, 100);
  w.Paint(out);
  // dest='5' reads as 5,0,0,0: a rectangle with no width, so nothing is drawn.
  EXPECT_FALSE(Red(out.At(30, 30)));

  // The destination counts from the button's corner at 10,10, so the picture covers 10..30 in the
  // window. Pixel 15 lies in its red half, while 40 is inside the button but outside the picture.
  pic->SetHandImage((L"file='" + Picture() + L"' dest='0,0,20,20'").c_str());
  Image placed(100, 100);
  w.Paint(placed);
  EXPECT_TRUE(Red(placed.At(15, 15)));
  EXPECT_FALSE(Red(placed.At(40, 40)));

  // Moving in before the press gives the one enter notification that is counted below.
  w.Move(30, 30);
  w.Down(30, 30);
  w.Up(30, 30);
  EXPECT_EQ(w.notes.Count(L"click", pic), 1);
  EXPECT_EQ(w.notes.Count(L"msenter", pic), 1);
  w.Down(30, 30);
  // The button ends at 60, so the release at 80,80 falls outside and the click total stays at 1.
  w.Move(80, 80);
  w.Up(80, 80);  // released outside: no click
  EXPECT_EQ(w.notes.Count(L"click", pic), 1);
}

TEST(PictureButton, AbsolutePathIsNotAResourceFile) {
  // An absolute path, an empty name and a name with no file behind it are all refused.
  EXPECT_FALSE(CHandImgButtonUI::IsResourceFile(L"C:\\skin\\a.png"));
  EXPECT_FALSE(CHandImgButtonUI::IsResourceFile(L""));
  EXPECT_FALSE(CHandImgButtonUI::IsResourceFile(L"no-such-file.png"));
}

}  // namespace
