// The colour picker: its fields, presets and kept colours, what its colour
// file records, the seven-colour choice, and the results of its modal loop.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "core/JsonFileHelper.h"
#include "dui/UIWindowGtk.h"
#include "platform/msg/window.h"
#include "platform/shell/folders.h"
#include "shell/ColorSelectWnd.h"
#include "shell/Startup.h"
#include "tests/shell/RenderWindow.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace DuiLib;

// The three channels differ, so a swapped pair would show: red 0x10 reads as 16 in its field,
// green 0x20 as 32 and blue 0x30 as 48.
constexpr DWORD kStart = 0xFF102030;

class ColorSelectTest : public testing::Test {
 protected:
  // gtest calls this after the fixture's members are built, so the data folder already points into
  // the temporary directory when a picker is made.
  void SetUp() override {
    InitSkinResources();
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
  }
  // A picker as the main window opens it, after its first layout.
  std::unique_ptr<CColorSelectWnd> Open(bool sevenColor = false) {
    auto wnd = std::make_unique<CColorSelectWnd>();
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function with a
    // result cannot do.
    EXPECT_NE(wnd->CreateHeadless(), nullptr);
    wnd->SetColor(kStart);
    wnd->Show7ColorOption(sevenColor);
    shelltest::RenderedWindow shot(wnd->GetPaintManager(), 800, 572);
    shot.Save("colour_picker.png");
    return wnd;
  }
  static CControlUI* Find(CColorSelectWnd& w, const std::wstring& name) {
    return w.GetPaintManager().FindControl(name.c_str());
  }
  static void Notify(CColorSelectWnd& w, const std::wstring& name, LPCTSTR type) {
    w.GetPaintManager().SendNotify(Find(w, name), type);
  }
  // The notification is sent by hand once the colour is set, so its handler finds the new colour
  // on the palette.
  static void Pick(CColorSelectWnd& w, DWORD color) {
    auto* pallet = static_cast<CColorPaletteUI*>(Find(w, L"Pallet"));
    pallet->SetSelectColor(color);
    w.GetPaintManager().SendNotify(pallet, DUI_MSGTYPE_COLORCHANGED);
  }
  // Loaded from disk on each call, so a check sees what the picker has written and not what it
  // holds in memory.
  static Json::Value File() { return CJsonFileHelper().LoadJsonFile(CColorSelectWnd::UserFile()); }
  static Json::Value Slot(int n) { return File()["coloroptioninfo"]["palletDialogcollectcoloroption"][n]; }

  // Declared before data, whose initialiser uses it. Members go in reverse order, so the
  // variable's guard is destroyed before the directory.
  TempDir dir;
  ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
};

TEST_F(ColorSelectTest, FieldsAreReadAsNumbersWithinTheByteRange) {
  auto w = Open();
  EXPECT_EQ(Find(*w, L"color_edit_r")->GetText().str(), L"16");
  // First row: 300 is cut to 255, an empty field counts as 0 and 7 stays, giving 0xFFFF0007.
  // Second row: -5 is raised to 0 and 12abc is read up to its first letter, 12 or 0x0C, giving
  // 0xFF000C00. Alpha stays FF.
  struct Case {
    const wchar_t* typed[3];
    const wchar_t* shown[3];
    DWORD color;
  } cases[] = {
      {{L"300", L"", L"7"}, {L"255", L"0", L"7"}, 0xFFFF0007},
      {{L"-5", L"12abc", L"0"}, {L"0", L"12", L"0"}, 0xFF000C00},
      {{L"1", L"2", L"3"}, {L"1", L"2", L"3"}, 0xFF010203},
  };
  const wchar_t* edits[] = {L"color_edit_r", L"color_edit_g", L"color_edit_b"};
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) Find(*w, edits[i])->SetText(c.typed[i]);
    // Only the green field loses focus, yet all three were changed: one notification must read and
    // rewrite all of them.
    Notify(*w, L"color_edit_g", DUI_MSGTYPE_KILLFOCUS);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Find(*w, edits[i])->GetText().str(), c.shown[i]) << c.typed[i];
    EXPECT_EQ(w->GetColor(), c.color) << std::hex << c.color;
    EXPECT_EQ(Find(*w, L"color_show_btn")->GetBkColor(), c.color);
  }
}

TEST_F(ColorSelectTest, APresetBecomesTheColourAndItsChoiceIsRecorded) {
  auto w = Open();
  CControlUI* preset = Find(*w, L"color_option_3");
  static_cast<COptionUI*>(preset)->Selected(true, true);
  EXPECT_EQ(w->GetColor(), preset->GetBkColor());
  // The shift comes before the mask: for 0xFFFFD500 the green byte is 0xD5, so the field would
  // read 213.
  EXPECT_EQ(Find(*w, L"color_edit_g")->GetText().str(), std::to_wstring(preset->GetBkColor() >> 8 & 0xFF));
  Notify(*w, L"okbtn", DUI_MSGTYPE_CLICK);
  EXPECT_EQ(w->GetColor(), preset->GetBkColor());
  const Json::Value info = File()["coloroptioninfo"];
  // The default file records 4 here, so 3 shows that the choice was written.
  EXPECT_EQ(info["palletDialogcoloroption_selectitem"].asInt(), 3);
  EXPECT_EQ(info["palletDialogcoloroption"][3]["color"].asString(), "FFFFD500");
}

TEST_F(ColorSelectTest, ColoursGoToTheSelectedSlotOnlyOnceOneIsPicked) {
  {
    // The default file names no slot: slot 0, selected, takes the colour.
    auto w = Open();
    EXPECT_EQ(w->GetSelectedSlot(), 0);
    // The file is read right after the pick, with no OK between them: the slot must be saved at
    // once.
    Pick(*w, 0xFF0099FF);
    EXPECT_EQ(Slot(0)["color"].asString(), "FF0099FF");
    EXPECT_EQ(Slot(0)["UserData"].asString(), "1");
    EXPECT_EQ(Find(*w, L"collect_color_option_0")->GetBorderSize(), 0);
  }
  // Opened again: the saved choice of slot is not taken.
  auto w = Open();
  // -1 means that no slot is selected, so the pick below must leave slot 0's saved colour as it
  // was.
  EXPECT_EQ(w->GetSelectedSlot(), -1);
  EXPECT_EQ(Find(*w, L"collect_color_option_0")->GetBkColor(), 0xFF0099FFu);
  EXPECT_EQ(Find(*w, L"collect_color_option_1")->GetBkColor(), 0xFFFFFFFFu);
  Pick(*w, 0xFF00FF00);
  EXPECT_EQ(Slot(0)["color"].asString(), "FF0099FF");
  // A free slot picked, then a colour: it is kept there.
  static_cast<COptionUI*>(Find(*w, L"collect_color_option_5"))->Selected(true, true);
  EXPECT_EQ(w->GetSelectedSlot(), 5);
  Pick(*w, 0xFFFF0000);
  EXPECT_EQ(Slot(5)["color"].asString(), "FFFF0000");
  EXPECT_EQ(Slot(5)["UserData"].asString(), "1");
  // A kept slot shows its colour again in the preview and the fields.
  static_cast<COptionUI*>(Find(*w, L"collect_color_option_0"))->Selected(true, true);
  // The last pick was red, with blue 0. Selecting the slot alone must bring back 0xFF0099FF, whose
  // blue byte 0xFF reads as 255.
  EXPECT_EQ(Find(*w, L"color_show_btn")->GetBkColor(), 0xFF0099FFu);
  EXPECT_EQ(Find(*w, L"color_edit_b")->GetText().str(), L"255");
}

// A slot that keeps no colour looks empty, not white; a kept colour shows as
// itself.
TEST_F(ColorSelectTest, AnEmptySlotLooksEmptyAndAKeptOneShowsItsColour) {
  auto w = Open();
  Pick(*w, 0xFF0099FF);
  // Rendered after the pick, so the image has slot 0 filled and the other slots still empty.
  shelltest::RenderedWindow shot(w->GetPaintManager(), 800, 572);
  shot.Save("colour_picker_slots.png");
  auto centre = [&](int n) {
    // The middle of the slot's rectangle keeps the sample off its border.
    const RECT r = Find(*w, L"collect_color_option_" + std::to_wstring(n))->GetPos();
    return shot.Pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  // The pixel is compared without alpha: 0xFF0099FF is expected as 0x0099FF.
  EXPECT_EQ(centre(0), 0x0099FFu);
  for (int n : {1, 19}) {
    const std::uint32_t p = centre(n);
    EXPECT_NE(p, 0xFFFFFFu) << n;
    // As dark as the window around it.
    EXPECT_LT((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF), 0x90u) << std::hex << p;
  }
  // Its file still holds every empty slot as white, as it always did.
  EXPECT_EQ(Slot(1)["color"].asString(), "FFFFFFFF");
  // The empty UserData tells a free slot from one that keeps white, since a kept slot has "1"
  // there.
  EXPECT_EQ(Slot(1)["UserData"].asString(), "");
}

TEST_F(ColorSelectTest, TheSevenColourChoiceShowsOnlyWhenOfferedAndAColourEndsIt) {
  auto hidden = Open(false);
  EXPECT_FALSE(Find(*hidden, L"7color")->IsEnabled());
  EXPECT_FALSE(Find(*hidden, L"7color_layout")->IsVisible());
  EXPECT_EQ(std::wstring(Find(*hidden, L"color_show_btn")->GetBkImage()), L"");

  auto offered = Open(true);
  auto* seven = static_cast<COptionUI*>(Find(*offered, L"7color"));
  EXPECT_TRUE(seven->IsEnabled());
  seven->Selected(true, true);
  EXPECT_TRUE(offered->Is7Color());
  // While the seven-colour choice is on, the preview carries an image; a picked colour must clear
  // both the choice and the image.
  EXPECT_EQ(std::wstring(Find(*offered, L"color_show_btn")->GetBkImage()), L"common/base1.png");
  Pick(*offered, 0xFF00FF00);
  EXPECT_FALSE(offered->Is7Color());
  EXPECT_FALSE(seven->IsSelected());
  EXPECT_EQ(std::wstring(Find(*offered, L"color_show_btn")->GetBkImage()), L"");
}

TEST_F(ColorSelectTest, AnUnreadableFileIsKeptAsideAndReplacedByTheDefault) {
  const std::string user = platform::NativePath(CColorSelectWnd::UserFile());
  // Incomplete JSON, written before the picker opens so that it meets the damaged file while
  // loading.
  std::ofstream(user) << "{ broken";
  auto w = Open();
  EXPECT_TRUE(std::filesystem::exists(user + ".bak"));
  // 4 is the preset the default file selects, and reading it back shows that the new file parses.
  EXPECT_EQ(File()["coloroptioninfo"]["palletDialogcoloroption_selectitem"].asInt(), 4);
}

// The modal loop's results, with a real screen.
TEST_F(ColorSelectTest, OkConfirmsWithOneAndEveryCloseGivesZero) {
  // The other tests create the picker headless; this one waits for a window that really becomes
  // visible.
  if (!gtkhost::EnsureStarted()) GTEST_SKIP() << "no display";
  struct Case {
    const wchar_t* how;
    UINT result;
    DWORD color;
  } cases[] = {{L"okbtn", 1, 0xFF445566}, {L"closebtn", 0, kStart}, {L"laterbtn", 0, kStart}, {L"system", 0, kStart}};
  for (const Case& c : cases) {
    CColorSelectWnd w;
    ASSERT_NE(w.Create(nullptr, L"PalletDialog", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 800, 572), nullptr);
    w.SetColor(kStart);
    w.Show7ColorOption(false);
    struct Step {
      CColorSelectWnd* w;
      const wchar_t* how;
    } step{&w, c.how};
    // ShowModal blocks, so the input comes from a timer that runs inside its loop and polls every
    // 5 ms until the window is visible. The callback is a plain function pointer and can capture
    // nothing, hence step, which stays in scope until ShowModal has returned.
    g_timeout_add(
        5,
        [](gpointer p) -> gboolean {
          auto* s = static_cast<Step*>(p);
          if (!IsWindowVisible(s->w->GetHWND())) return G_SOURCE_CONTINUE;
          // A colour is picked before each kind of close, so the zero results are tested with a
          // change pending.
          Pick(*s->w, 0xFF445566);
          // Made a string first: == on the two pointers would compare addresses, not text.
          if (std::wstring(s->how) == L"system") {
            ::PostMessageW(s->w->GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
          } else {
            s->w->GetPaintManager().SendNotify(s->w->GetPaintManager().FindControl(s->how), DUI_MSGTYPE_CLICK);
          }
          return G_SOURCE_REMOVE;
        },
        &step);
    EXPECT_EQ(w.ShowModal(), c.result) << c.how;
    // After a close the result alone is checked; the picked colour counts only after OK.
    if (c.result == 1) {
      EXPECT_EQ(w.GetColor(), c.color) << c.how;
    }
    // The picker must end only its own loop: a quit message left behind would end the next loop as
    // well.
    EXPECT_FALSE(platform::msg::QuitPosted()) << c.how;
  }
}

}  // namespace
