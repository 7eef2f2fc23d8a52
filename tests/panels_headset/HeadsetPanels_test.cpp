// The equaliser-and-microphone panel and the voice changer panel: their own
// skins for the look, and small skins where a control is missing.
#include <gtest/gtest.h>

#include "panels/MagicControlUI.h"
#include "panels/Voice6533ControlUI.h"
#include "platform/shell/folders.h"
#include "tests/controls/Headless.h"

using namespace DuiLib;

namespace {

// Each test builds its own window from markup, takes the window's root as the panel, drives it
// through its setters and reads the result back from the panel or from the named controls inside
// it. What the suite sets up once, the resource path, language and control factory, is shared by
// all the tests.
class HeadsetPanels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CPaintManagerUI::SetResourceType(1);
    CPaintManagerUI::SetResourcePath((platform::ProgramFolder() + L"/skin/").c_str());
    // The language file is given by its bare name, so the resource path has to be set before this
    // call.
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    // The markup tag is the class name without its leading C and trailing UI: Voice6533Control in
    // a skin asks the factory for CVoice6533ControlUI. Without these two registrations the panel
    // tags could not be built and the root casts would give null.
    CControlFactory::GetInstance()->RegistControl(L"CVoice6533ControlUI", &CreateVoice6533ControlUI);
    CControlFactory::GetInstance()->RegistControl(L"CMagicControlUI", &CreateMagicControlUI);
  }
  COptionUI* Option(ctltest::Headless& w, const std::wstring& name) { return w.Get<COptionUI>(name.c_str()); }
};

// The real skins, wrapped in a window of the size the headset page gives them.
constexpr wchar_t kVoiceWindow[] =
    L"<Window size=\"560,400\"><Include source=\"XML\\CustomControlXML\\Voice6533Control.xml\"/></Window>";
// The tests cast GetRoot() straight to the panel type, so the included skin must have the panel as
// its outermost control.
constexpr wchar_t kMagicWindow[] =
    L"<Window size=\"560,400\"><Include source=\"XML\\CustomControlXML\\MagicControl.xml\"/></Window>";

TEST_F(HeadsetPanels, PresetsSelectOneOptionOrNone) {
  ctltest::Headless w(kVoiceWindow, 560, 400);
  auto* panel = dynamic_cast<CVoice6533ControlUI*>(w.pm().GetRoot());
  ASSERT_NE(panel, nullptr);
  struct Case {
    int preset, stored;
  };
  // Presets run from 1 to 13, and 0 means none. Anything outside is stored as 0: after 14,
  // GetEqPreset() gives 0 and all thirteen options are unselected.
  for (const Case& c : {Case{3, 3}, Case{13, 13}, Case{1, 1}, Case{0, 0}, Case{14, 0}, Case{-1, 0}}) {
    // 7 is in none of the cases, so each one has to move the selection. Without it, the case for
    // 14 would start from the 0 left by the case before and pass even if the call did nothing.
    panel->SelectEqPreset(7);
    panel->SelectEqPreset(c.preset);
    EXPECT_EQ(panel->GetEqPreset(), c.stored) << c.preset;
    for (int p = 1; p <= 13; ++p)
      EXPECT_EQ(Option(w, L"6533_eq_option_" + std::to_wstring(p))->IsSelected(), p == c.stored)
          << "preset " << c.preset << " option " << p;
  }
  // Selecting from code must stay silent, or a listener would take it for a choice made by the
  // user. The count covers all twelve calls of the loop.
  EXPECT_EQ(w.notes.Count(L"selectchanged"), 0);
}

TEST_F(HeadsetPanels, BandsAndLevelsReadBackAndAMissingSliderReadsMinusOne) {
  ctltest::Headless w(
      L"<Window size=\"300,100\"><Voice6533Control><VerticalLayout>"
      L"<Slider name=\"6533_eq_hz_slider_0\" min=\"-20\" max=\"20\" height=\"10\"/>"
      L"<Slider name=\"6533_eq_hz_slider_2\" min=\"-20\" max=\"20\" height=\"10\"/>"
      L"<Slider name=\"6533_MicIn_slider\" min=\"0\" max=\"100\" height=\"10\"/>"
      L"</VerticalLayout></Voice6533Control></Window>",
      300, 100);
  auto* panel = dynamic_cast<CVoice6533ControlUI*>(w.pm().GetRoot());
  ASSERT_NE(panel, nullptr);
  panel->SetBandValue(0, -13);
  panel->SetBandValue(1, 5);  // absent: nothing happens
  // The number is part of the slider's name, not its place in the layout: band 2 is the second
  // slider here.
  panel->SetBandValue(2, 18);
  EXPECT_EQ(panel->GetBandValue(0), -13);
  EXPECT_EQ(panel->GetBandValue(1), -1);
  EXPECT_EQ(panel->GetBandValue(2), 18);
  EXPECT_EQ(panel->GetBandValue(-1), -1);
  EXPECT_EQ(panel->GetBandValue(99), -1);
  panel->SetMicInLevel(37);
  EXPECT_EQ(panel->GetMicInLevel(), 37);
  EXPECT_EQ(panel->GetMicMonitorLevel(), -1);
  EXPECT_EQ(panel->GetCustomEqSelection(), -1);
  EXPECT_EQ(panel->GetCustomEqCount(), 0);
  EXPECT_EQ(panel->GetCustomEqNameText(), L"");
  panel->SelectEqPreset(4);  // no options: stored all the same
  EXPECT_EQ(panel->GetEqPreset(), 4);
}

TEST_F(HeadsetPanels, CustomNamesArePlainTextAndChoosingOneEmptiesTheNameField) {
  ctltest::Headless w(kVoiceWindow, 560, 400);
  auto* panel = dynamic_cast<CVoice6533ControlUI*>(w.pm().GetRoot());
  ASSERT_NE(panel, nullptr);
  panel->AddCustomEqName(L"hd_device_name_text");  // a language key, shown as it is
  panel->AddCustomEqName(L"Ünïcode ✓");
  EXPECT_EQ(panel->GetCustomEqCount(), 2);
  EXPECT_EQ(panel->GetCustomEqNameAt(0), L"hd_device_name_text");
  EXPECT_EQ(panel->GetCustomEqNameAt(1), L"Ünïcode ✓");
  // Two entries take the indexes 0 and 1, so 2 is the first one past the end and reads as empty
  // text.
  EXPECT_EQ(panel->GetCustomEqNameAt(2), L"");
  EXPECT_EQ(panel->GetCustomEqNameAt(-1), L"");
  panel->SelectCustomEq(1);
  // The text is set between two selections of the same entry, so the second has something to clear
  // although the selection itself does not change.
  panel->SetCustomEqNameText(L"typed");
  panel->SelectCustomEq(1);  // the same entry again still clears the field
  EXPECT_EQ(panel->GetCustomEqSelection(), 1);
  EXPECT_EQ(panel->GetCustomEqNameText(), L"");
  panel->SelectCustomEq(-1);
  EXPECT_EQ(panel->GetCustomEqSelection(), -1);
  // Removing an entry moves the later ones down, so the name that was at 1 is now read at 0.
  panel->RemoveCustomEqAt(0);
  EXPECT_EQ(panel->GetCustomEqNameAt(0), L"Ünïcode ✓");
  panel->RemoveCustomEqAt(5);
  panel->RemoveAllCustomEq();
  EXPECT_EQ(panel->GetCustomEqCount(), 0);
  EXPECT_EQ(w.notes.Count(L"itemselect"), 0);
}

TEST_F(HeadsetPanels, TheCustomLayoutAndTheVoicesLookDisabledWithTheirLayout) {
  ctltest::Headless voice(kVoiceWindow, 560, 400);
  auto* panel = dynamic_cast<CVoice6533ControlUI*>(voice.pm().GetRoot());
  ASSERT_NE(panel, nullptr);
  panel->SetCustomEqLayoutEnabled(false);
  // Only the layout is switched, yet the button and the combo are asked as well: the state has to
  // reach the controls the user would click.
  EXPECT_FALSE(voice.Find(L"custom_eq_option_layout")->IsEnabled());
  EXPECT_FALSE(voice.Find(L"hs_EQ_btn_save")->IsEnabled());
  panel->SetCustomEqLayoutEnabled(true);
  EXPECT_TRUE(voice.Find(L"custom_eq_name_combo")->IsEnabled());

  ctltest::Headless magic(kMagicWindow, 560, 400);
  auto* changer = dynamic_cast<CMagicControlUI*>(magic.pm().GetRoot());
  ASSERT_NE(changer, nullptr);
  changer->SetMagicEnabled(false);
  EXPECT_FALSE(changer->IsMagicEnabled());
  EXPECT_FALSE(magic.Find(L"magic_option_layout")->IsEnabled());
  EXPECT_FALSE(magic.Find(L"magic_option_3")->IsEnabled());
  changer->SetMagicEnabled(true);
  EXPECT_TRUE(changer->IsMagicEnabled());
  EXPECT_TRUE(magic.Find(L"magic_option_3")->IsEnabled());
  EXPECT_EQ(magic.notes.Count(L"selectchanged"), 0);
}

TEST_F(HeadsetPanels, VoicesOneToFourOrNone) {
  ctltest::Headless w(kMagicWindow, 560, 400);
  auto* panel = dynamic_cast<CMagicControlUI*>(w.pm().GetRoot());
  ASSERT_NE(panel, nullptr);
  struct Case {
    int voice, stored;
  };
  for (const Case& c : {Case{2, 2}, Case{4, 4}, Case{0, 0}, Case{5, 0}, Case{-3, 0}}) {
    // Voice 1 is in none of the cases, so each must change the selection; 5 and -3 fall outside 1
    // to 4 and end as 0.
    panel->SelectVoice(1);
    panel->SelectVoice(c.voice);
    EXPECT_EQ(panel->GetVoice(), c.stored) << c.voice;
    for (int v = 1; v <= 4; ++v)
      EXPECT_EQ(Option(w, L"magic_option_" + std::to_wstring(v))->IsSelected(), v == c.stored)
          << "voice " << c.voice << " option " << v;
  }
}

TEST_F(HeadsetPanels, APanelWithoutItsControlsDoesNothing) {
  ctltest::Headless w(L"<Window size=\"100,100\"><MagicControl/></Window>", 100, 100);
  auto* panel = dynamic_cast<CMagicControlUI*>(w.pm().GetRoot());
  ASSERT_NE(panel, nullptr);
  panel->SetMagicEnabled(true);
  // The panel does not remember the request when it has no control to show it, whereas the voice
  // number below is kept without any options.
  EXPECT_FALSE(panel->IsMagicEnabled());
  panel->SelectVoice(3);
  EXPECT_EQ(panel->GetVoice(), 3);
  // GetInterface returns an untyped pointer, and casting that back adjusts no address. The panel
  // must therefore hand out its IMagicPanel part, not the start of the whole object.
  EXPECT_EQ(static_cast<IMagicPanel*>(panel->GetInterface(L"MagicControl")), static_cast<IMagicPanel*>(panel));
}

TEST_F(HeadsetPanels, TheLookOfBothPanels) {
  ctltest::Headless voice(kVoiceWindow, 560, 400);
  auto* panel = dynamic_cast<CVoice6533ControlUI*>(voice.pm().GetRoot());
  ASSERT_NE(panel, nullptr);
  const int bands[10] = {7, 11, 2, -3, -1, 4, 9, 12, 9, 5};
  for (int b = 0; b < 10; ++b) panel->SetBandValue(b, bands[b]);
  panel->SelectEqPreset(1);
  panel->SetCustomEqLayoutEnabled(false);
  panel->SetMicInEnabled(true);
  panel->SetMicInLevel(80);
  panel->SetMicMonitorLevel(30);
  panel->SetBkColor(0xFF14161B);  // the page's background
  // The image has the size of the window, so control positions serve directly as pixel coordinates
  // below.
  ctltest::Image image(560, 400);
  voice.Paint(image);
  image.SaveScreen("voice6533_panel.png");
  // The selected preset is drawn in the accent colour, the others are not.
  const RECT on = voice.Find(L"6533_eq_option_1")->GetPos();
  const RECT off = voice.Find(L"6533_eq_option_2")->GetPos();
  const ctltest::Pixel a = image.At(on.left + 4, (on.top + on.bottom) / 2);
  const ctltest::Pixel b = image.At(off.left + 4, (off.top + off.bottom) / 2);
  // Red is compared with green instead of an exact colour, so small changes of shade still pass.
  // The bare background, red 20 and green 22, would fail this check and pass the next.
  EXPECT_GT(a.r, a.g + 40);
  EXPECT_LT(b.r, b.g + 20);

  ctltest::Headless magic(kMagicWindow, 560, 400);
  auto* changer = dynamic_cast<CMagicControlUI*>(magic.pm().GetRoot());
  ASSERT_NE(changer, nullptr);
  changer->SetMagicEnabled(true);
  changer->SelectVoice(2);
  changer->SetBkColor(0xFF14161B);
  ctltest::Image image2(560, 400);
  magic.Paint(image2);
  image2.SaveScreen("magic_panel.png");
}

}  // namespace
