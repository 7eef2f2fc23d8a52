/*
 * Checks the key button's layers, repaint requests and double clicks, and the select panel's
 * rubber-band selection. Each test builds a fresh window from XML; the drawing tests use
 * single-colour pictures, so one pixel tells which layer is on top. Repaint tests read the
 * manager's invalid rectangle and then lay out again to clear it, in that order. Selection tests
 * drag across the panel and read the keys' flags and the recorded notifications.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Headless.h"
#include "controls/DeviceKeyButtonUI.h"
#include "platform/text.h"

using namespace DuiLib;
using ctltest::Headless;
using ctltest::Image;
using ctltest::Pixel;

namespace {

void RegisterKeyControls() {
  CControlFactory::GetInstance()->RegistControl(L"CDeviceKeyButtonUI", CreateDeviceKeyButtonUI);
  CControlFactory::GetInstance()->RegistControl(L"CSelectPanelUI", CreateSelectPanelUI);
}

std::wstring Png(const std::string& name, int w, int h, void (*paint)(cairo_t*, int, int)) {
  return ctltest::MakePng(name, w, h, paint);
}

// Plain test pictures: a grey key, a white light, a blue and a yellow mark.
struct PlainImages {
  // The files are written when the struct is constructed, and the members keep their paths for the
  // XML. Being one colour throughout, a picture looks the same however it is stretched.
  std::wstring key = Png("grey.png", 4, 4, [](cairo_t* cr, int, int) {
    cairo_set_source_rgb(cr, 0x40 / 255.0, 0x40 / 255.0, 0x40 / 255.0);
    cairo_paint(cr);
  });
  std::wstring light = Png("white.png", 4, 4, [](cairo_t* cr, int, int) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  });
  std::wstring unset = Png("blue.png", 4, 4, [](cairo_t* cr, int, int) {
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
  });
  std::wstring set = Png("yellow.png", 4, 4, [](cairo_t* cr, int, int) {
    cairo_set_source_rgb(cr, 1, 1, 0);
    cairo_paint(cr);
  });
};

// The key covers 10 to 50 in the window. The unset mark's dest is relative to the key and lands on
// 12 to 20, the set mark's on 16 to 24. So 13,13 meets just the unset mark, 18,18 lies where both
// overlap, and 30,30 is clear of them. The attribute names differ in case on purpose.
std::wstring OneKeyXml(const PlainImages& img) {
  return L"<Window size=\"60,60\"><SelectPanel name=\"panel\" bkcolor=\"#FF000000\">"
         L"<DeviceKeyButton name=\"key\" float=\"true\" pos=\"10,10,50,50\" normalimage=\"file='" +
         img.key + L"'\" LightImage=\"file='" + img.light + L"'\" keyunsetimage=\"file='" + img.unset +
         L"' dest='2,2,10,10'\" KEYSETIMAGE=\"file='" + img.set +
         L"' dest='6,6,14,14'\" gmnametextcolor=\"#FF00FF\"/>"
         L"</SelectPanel></Window>";
}

// Allows 3 per channel for rounding in blending; alpha is not checked.
void ExpectNear(const Pixel& p, int r, int g, int b, const std::string& what) {
  EXPECT_NEAR(p.r, r, 3) << what;
  EXPECT_NEAR(p.g, g, 3) << what;
  EXPECT_NEAR(p.b, b, 3) << what;
}

class KeyButton : public testing::Test {
 protected:
  void SetUp() override { RegisterKeyControls(); }
  PlainImages img;
};

TEST_F(KeyButton, NewButtonDrawsOnlyItsBaseImage) {
  Headless w(OneKeyXml(img).c_str(), 60, 60);
  auto* key = w.Get<CDeviceKeyButtonUI>(L"key");
  ASSERT_NE(key, nullptr);
  // Here 1 means hidden, so both marks start out invisible although their images are set.
  EXPECT_EQ(key->GetKeySetImageHidden(), 1);
  EXPECT_EQ(key->GetKeyUnsetImageHidden(), 1);
  EXPECT_FALSE(key->IsLightShown());
  // With red in the lowest byte, 255 is pure red. It does not appear yet because the light is not
  // shown.
  EXPECT_EQ(key->GetLightColor(), 255u);
  EXPECT_EQ(key->GetLightValue(), 200);
  EXPECT_FALSE(key->IsRangeSelected());
  // Attribute names in any case reach the button.
  EXPECT_NE(std::wstring(key->GetLightImage()).find(L"white.png"), std::wstring::npos);
  EXPECT_NE(std::wstring(key->GetKeySetImage()).find(L"yellow.png"), std::wstring::npos);
  Image out(60, 60);
  w.Paint(out);
  ExpectNear(out.At(13, 13), 0x40, 0x40, 0x40, "unset mark area");
  ExpectNear(out.At(18, 18), 0x40, 0x40, 0x40, "set mark area");
  ExpectNear(out.At(30, 30), 0x40, 0x40, 0x40, "centre");
}

TEST_F(KeyButton, OverlayTakesThePackedColourAtItsIntensityBelowTheMarks) {
  Headless w(OneKeyXml(img).c_str(), 60, 60);
  auto* key = w.Get<CDeviceKeyButtonUI>(L"key");
  ASSERT_NE(key, nullptr);
  // Both marks are made visible so that each painted case also checks the stacking: key, overlay,
  // unset mark, set mark.
  key->SetKeyUnsetImageHidden(0);
  key->SetKeySetImageHidden(0);
  const struct {
    DWORD packed;
    int value;
  } cases[] = {
      {0x0000FF, 255},                 // red
      {0xFF0000, 255},                 // green sits in the third byte
      {0x00FF00, 255},                 // blue in the second
      {0x3080C0, 128},                 // red 0xC0, blue 0x80, green 0x30 at half intensity
      {0xFFFFFF, 64},  {0x00FFFF, 0},  // a dark LED leaves the key as it is
  };
  int n = 0;
  for (const auto& c : cases) {
    key->SetLightColor(c.packed, c.value, true);
    Image out(60, 60);
    w.Paint(out);
    // The LED colour over the grey key at the LED's intensity.
    const int red = c.packed & 0xFF, blue = (c.packed >> 8) & 0xFF, green = (c.packed >> 16) & 0xFF;
    // Plain alpha blending over the key's grey 0x40, which is 64. For red 0xC0 at 128 it is (192 *
    // 128 + 64 * 127) / 255 = 128. At 255 the colour replaces the grey, and at 0 the grey stays.
    auto mix = [&](int colour) { return (colour * c.value + 0x40 * (255 - c.value)) / 255; };
    const std::string what = "case " + std::to_string(n);
    ExpectNear(out.At(30, 30), mix(red), mix(green), mix(blue), what + " overlay");
    ExpectNear(out.At(13, 13), 0, 0, 255, what + " unset mark above the overlay");
    ExpectNear(out.At(18, 18), 255, 255, 0, what + " set mark above the unset mark");
    out.SaveScreen("key_tint_" + std::to_string(n++) + ".png");
  }
  key->SetLightColor(0x0000FF, 255, false);  // not shown: the base image again
  Image off(60, 60);
  w.Paint(off);
  ExpectNear(off.At(30, 30), 0x40, 0x40, 0x40, "overlay hidden");
}

// The LED timer repaints the keys whose tint changed, and only those.
TEST_F(KeyButton, OnlyKeysWhoseTintChangedAreInvalidated) {
  PlainImages img;
  const std::wstring xml =
      L"<Window size=\"200,60\"><SelectPanel name=\"panel\"><HorizontalLayout>"
      L"<DeviceKeyButton name=\"a\" width=\"50\" LightImage=\"file='" +
      img.light +
      L"'\"/>"
      L"<DeviceKeyButton name=\"b\" width=\"50\" LightImage=\"file='" +
      img.light +
      L"'\"/>"
      L"<DeviceKeyButton name=\"c\" width=\"50\" LightImage=\"file='" +
      img.light +
      L"'\"/>"
      L"</HorizontalLayout></SelectPanel></Window>";
  Headless w(xml.c_str(), 200, 60);
  auto* panel = w.Find(L"panel");
  auto* a = w.Get<CDeviceKeyButtonUI>(L"a");
  auto* b = w.Get<CDeviceKeyButtonUI>(L"b");
  auto* c = w.Get<CDeviceKeyButtonUI>(L"c");
  ASSERT_TRUE(panel && a && b && c);
  // Gives the three keys the same starting tint. The call after it takes up that first change and
  // the layout clears the invalid area, so the steps below begin with nothing pending.
  for (auto* key : {a, b, c}) key->SetLightColor(0x112233, 100, true);
  InvalidateChangedTints(panel);
  w.Layout();

  struct Step {
    DWORD color;
    int value;
    int changed;
  };
  // The first step repeats the starting tint and must report 0. The second changes the colour
  // alone and the third the intensity alone; each must count as one changed key.
  for (const Step& step : {Step{0x112233, 100, 0}, Step{0x0000FF, 100, 1}, Step{0x0000FF, 120, 1}}) {
    c->SetLightColor(step.color, step.value, true);
    b->SetLightColor(0x112233, 100, true);  // the same as before
    EXPECT_EQ(InvalidateChangedTints(panel), step.changed);
    // Has to be read before the layout at the end of the loop, which empties it.
    const RECT rc = w.pm().GetInvalidRect();
    if (step.changed) {
      // The keys stand side by side, so matching c's left and right edges shows that a and b were
      // not included.
      EXPECT_EQ(rc.left, c->GetPos().left);
      EXPECT_EQ(rc.right, c->GetPos().right);
    } else {
      EXPECT_TRUE(::IsRectEmpty(&rc));
    }
    w.Layout();
  }
}

TEST_F(KeyButton, RepaintsOnlyWhenAMarkChanges) {
  Headless w(OneKeyXml(img).c_str(), 60, 60);
  auto* key = w.Get<CDeviceKeyButtonUI>(L"key");
  ASSERT_NE(key, nullptr);
  w.Layout();
  // Reads the invalid rectangle first and lays out afterwards, so each call reports what has
  // happened since the previous one.
  auto dirty = [&] {
    RECT rc = w.pm().GetInvalidRect();
    w.Layout();
    return !::IsRectEmpty(&rc);
  };
  ASSERT_FALSE(dirty());
  key->SetKeySetImageHidden(0);
  EXPECT_TRUE(dirty());
  // Setting the value it already has must not ask for a repaint.
  key->SetKeySetImageHidden(0);
  EXPECT_FALSE(dirty());
  key->SetCustomAssigned(1);
  EXPECT_TRUE(dirty());
  EXPECT_EQ(key->GetCustomAssigned(), 1);
  // A new tint does not invalidate the key by itself; InvalidateChangedTints does that for a whole
  // panel at once.
  key->SetLightColor(0xFF, 10, true);
  EXPECT_FALSE(dirty());
  // The selection flag is stored without a repaint, as the button does not look different for it.
  key->SetRangeSelected(1);
  EXPECT_FALSE(dirty());
  EXPECT_TRUE(key->IsRangeSelected());
}

TEST_F(KeyButton, DoubleClickOnlyWhenEnabledAndInside) {
  Headless w(OneKeyXml(img).c_str(), 60, 60);
  auto* key = w.Get<CDeviceKeyButtonUI>(L"key");
  ASSERT_NE(key, nullptr);
  // The full sequence of press, release, double click and release must yield exactly one dbclick.
  w.DoubleClick(30, 30);
  EXPECT_EQ(w.notes.Count(L"dbclick", key), 1);

  // Straight to the button: a double click outside its rectangle is dropped.
  TEventUI outside;
  outside.Type = UIEVENT_DBLCLICK;
  outside.pSender = key;
  // 5,5 is outside the key, which starts at 10,10. Sent through the window, this click would not
  // reach the key, so the event is given to it directly.
  outside.ptMouse = POINT{5, 5};
  key->Event(outside);
  EXPECT_EQ(w.notes.Count(L"dbclick", key), 1);

  key->SetEnabled(false);
  // Drops the earlier dbclick, so that both counts below must be zero for the disabled key.
  w.notes.seen.clear();
  w.DoubleClick(30, 30);
  EXPECT_EQ(w.notes.Count(L"dbclick"), 0);
  EXPECT_EQ(w.notes.Count(L"click"), 0);
}

// --- select panel -------------------------------------------------------------

// Three key buttons in a row, a label, and a key button inside a nested layout.
const wchar_t* kPanelXml =
    L"<Window size=\"300,200\"><SelectPanel name=\"panel\">"
    L"<DeviceKeyButton name=\"a\" float=\"true\" pos=\"20,20,60,60\"/>"
    L"<DeviceKeyButton name=\"b\" float=\"true\" pos=\"80,20,120,60\"/>"
    L"<DeviceKeyButton name=\"c\" float=\"true\" pos=\"140,20,180,60\"/>"
    L"<Label name=\"label\" float=\"true\" pos=\"20,100,60,140\"/>"
    L"<HorizontalLayout float=\"true\" pos=\"200,100,280,180\">"
    L"<DeviceKeyButton name=\"nested\" width=\"40\" height=\"40\"/></HorizontalLayout>"
    L"</SelectPanel></Window>";

class SelectPanel : public testing::Test {
 protected:
  void SetUp() override { RegisterKeyControls(); }
  // One digit per key in the order a, b, c, nested: "1100" means a and b are selected. The window
  // must be built from kPanelXml, because the keys are used without a null check.
  std::string Flags(Headless& w) {
    std::string s;
    for (const wchar_t* n : {L"a", L"b", L"c", L"nested"})
      s += w.Get<CDeviceKeyButtonUI>(n)->IsRangeSelected() ? '1' : '0';
    return s;
  }
};

TEST_F(SelectPanel, DragSelectsTheKeysTheBandMeetsInEveryDirection) {
  struct Case {
    POINT from, to;
    const char* flags;
  };
  // Keys a, b and c span x 20 to 60, 80 to 120 and 140 to 180, all at y 20 to 60. A band from
  // 10,10 to 100,70 covers a and half of b, and partial overlap is enough. Sharing just an edge is
  // not, nor is a band without height. The drags start on bare panel, so the press goes to the
  // panel and not to a key.
  const Case cases[] = {
      {{10, 10}, {100, 70}, "1100"},   // right and down
      {{100, 70}, {10, 10}, "1100"},   // left and up
      {{100, 10}, {10, 70}, "1100"},   // left and down
      {{10, 70}, {100, 10}, "1100"},   // right and up
      {{130, 5}, {290, 195}, "0010"},  // the nested key keeps its flag
      {{60, 5}, {80, 70}, "0000"},     // touches a's right and b's left edge only
      {{5, 40}, {290, 40}, "0000"},    // purely horizontal: no height
      {{5, 5}, {295, 195}, "1110"},
  };
  for (const Case& c : cases) {
    Headless w(kPanelXml, 300, 200);
    CControlUI* panel = w.Find(L"panel");
    w.Drag(c.from, c.to);
    EXPECT_EQ(Flags(w), c.flags) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    // The end of a drag is announced once, even when the band met no key.
    EXPECT_EQ(w.notes.Count(L"click_select_end", panel), 1);
  }
}

TEST_F(SelectPanel, EachDragRewritesEveryDirectKey) {
  Headless w(kPanelXml, 300, 200);
  w.Drag({5, 5}, {295, 195});
  EXPECT_EQ(Flags(w), "1110");
  // This band spans x 130 to 190 and meets only c, so a and b must lose the flags from the first
  // drag: a new selection replaces the old one rather than adding to it.
  w.Drag({130, 5}, {190, 70});
  EXPECT_EQ(Flags(w), "0010");
  EXPECT_EQ(w.notes.Count(L"click_select_end"), 2);
}

TEST_F(SelectPanel, PressAndReleaseWithoutAMoveChangesNothing) {
  Headless w(kPanelXml, 300, 200);
  w.Drag({5, 5}, {100, 70});
  // The drag that set up the selection sent its own end notification, which must not be counted
  // below.
  w.notes.seen.clear();
  // 150,150 is empty panel. Without a move there is no band, so the earlier selection has to
  // survive a plain click.
  w.Down(150, 150);
  w.Up(150, 150);
  EXPECT_EQ(Flags(w), "1100");
  EXPECT_EQ(w.notes.Count(L"click_select_end"), 0);
}

TEST_F(SelectPanel, DisabledPanelDoesNotSelect) {
  Headless w(kPanelXml, 300, 200);
  // Disabled before the press, so the whole drag must pass without a selection or an end
  // notification.
  w.Find(L"panel")->SetEnabled(false);
  w.Drag({5, 5}, {295, 195});
  EXPECT_EQ(Flags(w), "0000");
  EXPECT_EQ(w.notes.Count(L"click_select_end"), 0);
}

}  // namespace
