// The mouse page's own controls: DPI stages, polling rate, pointer options,
// option tabs, and the page's profile handling.
#include <gtest/gtest.h>

#include <tuple>

#include "MousePage.h"
#include "controls/DeviceKeyButtonUI.h"
#include "tests/core/ProfileTestFiles.h"

namespace {

using namespace mousetest;
using sim::Kind;

// A control that is not in the skin reads as not selected, so an expectation of false also holds
// for a missing control, while an expectation of true needs the control to be there.
bool Selected(MousePage& m, const std::wstring& name) {
  auto* o = m.Get<DuiLib::COptionUI>(name.c_str());
  return o && o->IsSelected();
}

// Find's result is used unchecked, so the name must belong to a control that is still on the page.
bool Enabled(MousePage& m, const std::wstring& name) { return m.Find(name.c_str())->IsEnabled(); }

std::wstring Indexed(const wchar_t* prefix, int n) { return prefix + std::to_wstring(n); }

// All five stages start on, then 0 to 3 go off in order, which leaves stage 4 alone. Its check box
// stays ticked but is disabled, so the user has no way to end up without a stage. Index 9, past
// the five stages, reads as off.
TEST(MouseControls, TheLastEnabledStageCannotBeSwitchedOff) {
  MousePage m;
  for (int n = 0; n < 5; ++n) m.page().SetDpiStageEnabled(n, 1);
  for (int n = 0; n < 4; ++n) m.page().SetDpiStageEnabled(n, 0);
  for (int n = 0; n < 4; ++n) {
    EXPECT_FALSE(Selected(m, Indexed(L"DPI_enable_check_", n)));
    EXPECT_FALSE(Enabled(m, Indexed(L"DPI_layout_", n)));
  }
  EXPECT_TRUE(Selected(m, L"DPI_enable_check_4"));
  EXPECT_FALSE(Enabled(m, L"DPI_enable_check_4"));
  EXPECT_EQ(m.page().IsDpiStageEnabled(4), 1);
  EXPECT_EQ(m.page().IsDpiStageEnabled(2), 0);
  EXPECT_EQ(m.page().IsDpiStageEnabled(9), 0);
}

TEST(MouseControls, AStageSwitchedOffIsDrawnGreyedAndBackWhenOn) {
  MousePage m;
  // Takes a snapshot of what marks a stage as greyed: two text colours and the slider's track
  // image. The image name is copied into a string, so a snapshot taken earlier can be compared
  // after the slider has changed.
  auto looks = [&](int n) {
    auto* number = m.Get<DuiLib::CLabelUI>(Indexed(L"DPI_select_check_", n).c_str());
    auto* edit = m.Get<DuiLib::CLabelUI>(Indexed(L"DPI_edit_", n).c_str());
    auto* slider = m.Get<DuiLib::CSliderUI>(Indexed(L"DPI_slider_", n).c_str());
    return std::make_tuple(number->GetTextColor(), edit->GetTextColor(), std::wstring(slider->GetForeImage()));
  };
  for (int n = 0; n < 5; ++n) m.page().SetDpiStageEnabled(n, 1);
  const auto on = looks(3);
  m.page().SetDpiStageEnabled(3, 0);
  m.page().SetDpiStageValue(3, 40);  // a value shown later keeps the grey track
  const auto off = looks(3);
  EXPECT_NE(std::get<0>(off), std::get<0>(on));
  EXPECT_NE(std::get<1>(off), std::get<1>(on));
  EXPECT_NE(std::get<2>(off), std::get<2>(on));
  EXPECT_EQ(looks(2), on);  // the others stay as they were
  m.page().SetDpiStageEnabled(3, 1);
  // The stage's value is not part of the snapshot, so setting 40 here does not disturb the
  // comparison; it only checks that drawing a value on an enabled stage keeps the normal track.
  m.page().SetDpiStageValue(3, 40);
  EXPECT_EQ(looks(3), on);
}

TEST(MouseControls, StageValuesShowTheirDpi) {
  MousePage m;
  m.Plug(Kind::Mouse);  // sensor 0x3325, step 100, minimum 100
  // The conversions below depend on the step and minimum read from the mouse, so the read has to
  // settle before any stage value is set.
  m.page().ReadDeviceConfig(0);
  pagetest::Settle(m.page());
  m.page().LoadProfileData();
  struct Case {
    int stage, value;
    const wchar_t* shown;
  };
  // The scale changes its step along the way. Up to value 48 each step adds 100: 100 + 48 * 100 =
  // 4900. Value 49 shows 5100, and from there each step adds 200: 5100 + (153 - 49) * 200 = 25900.
  for (const Case& c : {Case{0, 48, L"4900"}, Case{1, 49, L"5100"}, Case{2, 0, L"100"}, Case{3, 153, L"25900"}}) {
    m.page().SetDpiStageValue(c.stage, c.value);
    EXPECT_EQ(m.Find(Indexed(L"DPI_edit_", c.stage).c_str())->GetText().str(), c.shown);
    EXPECT_EQ(m.page().GetDpiSliderValue(c.stage), c.value);
  }
  // The profile's active stage carries the active marks.
  EXPECT_TRUE(Selected(m, L"DPI_select_check_1"));
  // The active stage cannot be switched off, so its check box is disabled while that of stage 0
  // stays usable.
  EXPECT_FALSE(Enabled(m, L"DPI_enable_check_1"));
  EXPECT_TRUE(Enabled(m, L"DPI_enable_check_0"));
  EXPECT_EQ(std::wstring(m.Get<DuiLib::CSliderUI>(L"DPI_slider_1")->GetThumbImage()),
            std::wstring(L"Control/SliderBar1_Thumb.png"));
  EXPECT_EQ(std::wstring(m.Get<DuiLib::CSliderUI>(L"DPI_slider_0")->GetThumbImage()),
            std::wstring(L"Control/SliderBar2_Thumb.png"));
  // Typed DPI back to stage values; an empty edit is the minimum.
  struct Typed {
    const wchar_t* text;
    int value;
  };
  // 4950 lies between two values the scale can show, 4900 and 5100, and gives the lower one, 48.
  // 60000 is above the top of the scale and is held at 153, the value of 25900.
  for (const Typed& t : {Typed{L"4950", 48}, Typed{L"5100", 49}, Typed{L"", 0}, Typed{L"60000", 153}}) {
    m.Find(L"DPI_edit_2")->SetText(t.text);
    EXPECT_EQ(m.page().GetDpiEditValue(2), t.value) << std::wstring(t.text).size();
  }
  // The edit takes every DPI the slider shows.
  EXPECT_EQ(m.Get<DuiLib::CEditUI>(L"DPI_edit_2")->GetMaxValue(), 25900);
}

// With a step of zero there is nothing to divide a typed DPI by; the conversion has to answer 0
// even for an ordinary number such as 5000.
TEST(MouseControls, AMouseWithoutADpiStepConvertsToZero) {
  MousePage m;
  auto mouse = m.Plug(Kind::Mouse);
  {
    // The firmware's memory is changed under the device's lock, and the scope ends before the page
    // starts its read, so the read meets the changed block with the lock released.
    auto lock = mouse->Lock();
    mouse->Firmware().InfoBlock()[11] = 0;
  }
  m.page().ReadDeviceConfig(0);
  pagetest::Settle(m.page());
  m.Find(L"DPI_edit_0")->SetText(L"5000");
  EXPECT_EQ(m.page().GetDpiEditValue(0), 0);
}

TEST(MouseControls, MissingControlsAreSkipped) {
  MousePage m;
  m.Plug(Kind::Mouse);
  // Four controls of different kinds are taken out before the attach, so the attach itself has to
  // fill in a page with gaps, not just the getters called afterwards.
  for (const wchar_t* name : {L"DPI_edit_2", L"DPI_slider_3", L"DPI_select_check_0", L"polling_rate_option_1"}) {
    DuiLib::CControlUI* c = m.Find(name);
    static_cast<DuiLib::CContainerUI*>(c->GetParent())->Remove(c);
  }
  m.page().OnDeviceAttached();
  pagetest::Settle(m.page());
  EXPECT_EQ(m.page().GetDpiEditValue(2), 0);
  EXPECT_EQ(m.page().GetDpiSliderValue(3), 0);
  // Stage 2 has lost its edit but not its slider. The 15 shows that one missing control does not
  // stop the rest of that stage from being filled in.
  EXPECT_EQ(m.page().GetDpiSliderValue(2), 15);
  // Stage 3 has no slider any more, yet selecting it must still move the mark to its number.
  m.page().SelectDpiStage(3);
  EXPECT_TRUE(Selected(m, L"DPI_select_check_3"));
}

TEST(MouseControls, PollingRateOptions) {
  MousePage m;
  struct Case {
    int n, selected;
  };
  // The options run from 0 to 4. Both 7 and -1 fall outside and select option 0. The inner loop
  // looks at all five options, so a second one left selected would fail as well.
  for (const Case& c : {Case{2, 2}, Case{4, 4}, Case{7, 0}, Case{-1, 0}}) {
    m.page().SetPollingRateOption(c.n);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Selected(m, Indexed(L"polling_rate_option_", i)), i == c.selected) << c.n;
  }
}

TEST(MouseControls, PointerOptionsAndOptionTabs) {
  MousePage m;
  // The profile's pointer options are shown ("DefaultData/mouse.Json").
  m.page().LoadProfileData();
  m.page().RefreshPage();
  EXPECT_EQ(m.page().GetPointerPrecision(), 1);
  EXPECT_EQ(m.page().GetScrollSpeed(), 3);
  EXPECT_EQ(m.page().GetDoubleClickSpeed(), 500);
  // The first argument is the page option and the second the scroll speed; both getters read back
  // what was set.
  m.page().SetScrollSettings(1, 7);
  EXPECT_EQ(m.page().GetScrollPage(), 1);
  EXPECT_EQ(m.page().GetScrollSpeed(), 7);
  EXPECT_EQ(m.page().GetPointerSpeed(), 10);
  EXPECT_EQ(m.page().GetDoubleClickSpeedMax(), 900);
  auto* tabs = m.Get<DuiLib::CTabLayoutUI>(L"mouse_device_seting_layout");
  m.page().SelectOptionTab(1);
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_TRUE(Selected(m, L"mouse_device_seting_option_1"));
  EXPECT_FALSE(Selected(m, L"mouse_device_seting_option_0"));
  // There is no tab 9, so the page falls back to tab 0, and the option buttons must follow the tab
  // layout instead of staying on 1.
  m.page().SelectOptionTab(9);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(Selected(m, L"mouse_device_seting_option_0"));
  EXPECT_FALSE(Selected(m, L"mouse_device_seting_option_1"));
}

TEST(MouseControls, EveryFeatureTabHidesTheHint) {
  for (int tab = 1; tab <= 8; ++tab) {
    // A new page for each tab: once one tab has hidden the hint, it would already be hidden for
    // the next and the check would prove nothing.
    MousePage m;
    ASSERT_TRUE(m.Find(L"device_tishi_info")->IsVisible());
    m.page().SelectFeatureTab(tab);
    EXPECT_FALSE(m.Find(L"device_tishi_info")->IsVisible()) << tab;
  }
}

TEST(MouseControls, TheSkinBindsElevenKeysFifteenLedsTwiceAndTheLogo) {
  MousePage m;
  for (int i = 0; i < 11; ++i) EXPECT_EQ(m.page().GetKeyButton(i)->GetName().str(), L"key_" + std::to_wstring(i));
  // The size is asserted before the loop because the loop indexes this list directly.
  ASSERT_EQ(m.page().SecondLedButtons().size(), 15u);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(m.page().GetLedButton(i)->GetName().str(), L"light_" + std::to_wstring(i));
    EXPECT_EQ(m.page().SecondLedButtons()[i]->GetName().str(), L"light_0_" + std::to_wstring(i));
  }
  ASSERT_NE(m.page().GetLogoButton(), nullptr);
  EXPECT_EQ(m.page().GetKeyPanel()->GetName().str(), L"mouse_key_panel");
  EXPECT_EQ(m.page().GetLedPanel()->GetName().str(), L"mouse_led_panel");
}

TEST(MouseControls, MacroKeysPastTheMacroListFallBack) {
  MousePage m;
  m.page().LoadProfileData();
  proftest::WriteText(m.UserFile("macro.config"),
                      R"({"MacroInfo": [{"Guid": "a", "MacroName": "A"}, {"Guid": "b", "MacroName": "B"},
                                        {"Guid": "c", "MacroName": "C"}]})");
  std::vector<KeyAssignPair> keys = m.page().GetKeyAssignments();
  // The file lists three macros, so the valid indexes are 0 to 2. Key 2 points at 3, one past the
  // end, and must return to its default; key 5 points at 2, the last macro, and must be kept.
  keys[2].assignment = {0, kKeyTypeMacro, 3, 1, 0};
  keys[5].assignment = {0, kKeyTypeMacroRepeat, 2, 4, 0};
  m.page().SetKeyAssignments(keys);
  // This save puts the macro key into the profile file, so the check at the end can only pass if
  // the second save replaces it with the fallback.
  m.page().SaveProfileData();
  m.page().RevalidateMacroKeys();
  const auto now = m.page().GetKeyAssignments();
  EXPECT_TRUE(KeyAssignmentEquals(now[2].assignment, now[2].defaultAssignment));
  EXPECT_EQ(now[5].assignment.type, kKeyTypeMacroRepeat);
  // The profile's key list holds the fallback (written when saved).
  m.page().SaveProfileData();
  const Json::Value file = proftest::ReadJson(m.UserFile("profile.Json"));
  EXPECT_EQ(file["Device"][0]["KeyList"][2]["Assignment"].asUInt(), PackKeyCode(now[2].defaultAssignment));
}

TEST(MouseControls, AChangedEffectClearsTheKeyEffectsAndTheSameDoesNot) {
  MousePage m;
  m.page().LoadProfileData();
  light::EffectBuffer& fx = m.page().Engine().Effects();
  // Leaves recognisable values in the effect buffers. If they survive, the buffers were not reset.
  auto dirty = [&] {
    fx.intensity[3] = 90;
    fx.ring[5] = 1;
  };
  dirty();
  m.page().ApplyProfileLighting();
  EXPECT_EQ(fx.intensity[3], 90);
  LightInfo light = m.page().ProfileData().GetLightInfo();
  light.mode = 5;
  m.page().ProfileData().SetLightInfo(light);
  m.page().ApplyProfileLighting();
  EXPECT_EQ(fx.intensity[3], 0);
  EXPECT_EQ(fx.ring[5], 0);
  // The reset does not simply zero the ring: entry 0 is expected to hold 1 while the entry dirtied
  // above is back to 0.
  EXPECT_EQ(fx.ring[0], 1);
  EXPECT_EQ(m.page().DeviceLightState().effect, 5);
}

TEST(MouseControls, RestoringTheDefaultsReplacesTheSectionAndSendsNothing) {
  MousePage m;
  auto mouse = m.Plug(Kind::Mouse);
  m.page().LoadProfileData();
  std::vector<DpiStage> stages = m.page().GetDpiStages();
  stages[0].dpiX = 99;
  m.page().SetDpiStages(stages);
  m.page().SaveProfileData();
  // Proves that the changed value reached the file, so that the 3 read next comes from the
  // restore. No save follows the restore, which therefore has to write the file itself.
  EXPECT_EQ(proftest::ReadJson(m.UserFile("profile.Json"))["Device"][0]["DPIStages"]["StageDPIs"][0]["StageDPIX"], 99);
  m.page().RestoreDefaultProfile();
  EXPECT_EQ(proftest::ReadJson(m.UserFile("profile.Json"))["Device"][0]["DPIStages"]["StageDPIs"][0]["StageDPIX"], 3);
  EXPECT_EQ(+m.page().GetDpiStages()[0].dpiX, 3);
  // A mouse is plugged in, so there is a device that could have received a request.
  EXPECT_TRUE(m.Requests().empty());
}

TEST(MouseControls, APageWithoutItsSkinHasNoButtons) {
  MousePage m;
  // The page was built with its skin; initialising it again with an empty path must drop the key
  // and light buttons, and the getters then return null.
  m.page().SetPageXmlPath(L"");
  m.page().InitDevicePage();
  EXPECT_EQ(m.page().GetKeyCount(), 0);
  EXPECT_EQ(m.page().GetLightCount(), 0);
  EXPECT_EQ(m.page().GetKeyButton(0), nullptr);
  EXPECT_EQ(m.page().GetLedButton(0), nullptr);
}

}  // namespace

namespace {

// Each stage's colour lives in its colour control; a page with no skin under
// it (not yet built, or headless) has none to set and reads 0.
TEST(MouseStageColours, SetAndReadBackOnThePageAndNothingWithoutOne) {
  mousetest::MousePage m;
  // The colours differ from one another, so a stage written to the wrong control shows up, and the
  // last has an alpha of 0x80, which must come back unchanged.
  const DWORD colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF123456, 0x80ABCDEF};
  for (int n = 0; n < 5; ++n) m.page().SetDpiStageColor(n, colours[n]);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(m.page().GetDpiStageColor(n), colours[n]) << n;
  EXPECT_EQ(m.page().GetDpiStageColor(5), 0u);
  // A stage below the range is ignored, as is reading stage 5 just above, which gives 0.
  m.page().SetDpiStageColor(-1, 0xFFFFFFFF);

  CMarluneMouseDevice headless;
  headless.SetDpiStageColor(0, 0xFF123456);
  EXPECT_EQ(headless.GetDpiStageColor(0), 0u);
}

}  // namespace
