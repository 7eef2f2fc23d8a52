// The lighting panel on its own skin: the groups each device kind's modes
// use, the light record and the music light's colours shown and read back,
// the defaults of missing controls, and how it looks for keyboard and mouse.
#include <vector>

#include "panel_window.h"
#include "panels/LightControlUI.h"
#include "platform/debug.h"
#include "platform/text.h"

using namespace DuiLib;

namespace {

using Panel = CLightControlUI;

// The keyboard's and the mouse's mode lists as their light data gives them
// (hidden: keyboard 0, 19 and 30, mouse 9).
std::vector<CDuiString> Names(int count) {
  // Numbered names let a test recognise a mode by its index, such as "mode 20" at item 20.
  std::vector<CDuiString> names;
  for (int i = 0; i < count; ++i) names.emplace_back((L"mode " + std::to_wstring(i)).c_str());
  return names;
}
// One flag for each mode, 1 shown and 0 hidden. The hidden indices are used unchecked, so they
// must be below count.
std::vector<int> Shown(int count, std::initializer_list<int> hidden) {
  std::vector<int> shown(count, 1);
  for (int h : hidden) shown[h] = 0;
  return shown;
}

class LightPanel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { paneltest::SetUpSkin(); }

  // Each known kind gets its own mode list; any other kind would be left without one. The last two
  // arguments of InitModeList are the highest brightness and speed: 13 and 4 for the keyboard, 4
  // and 4 for the rest.
  std::unique_ptr<paneltest::PanelWindow<Panel>> Make(int kind, const paneltest::Host& host) {
    auto w = std::make_unique<paneltest::PanelWindow<Panel>>(L"LightControl.xml", host);
    EXPECT_NE(w->panel, nullptr);
    w->panel->SetDeviceKind(kind);
    if (kind == 1) w->panel->InitModeList(Names(31), Shown(31, {0, 19, 30}), 13, 4);
    if (kind == 2) w->panel->InitModeList(Names(12), Shown(12, {9}), 4, 4);
    if (kind == 3 || kind == 7) w->panel->InitModeList(Names(9), Shown(9, {5, 6, 7}), 4, 4);
    return w;
  }
};

// Enabled groups, in the order multi-colour, colour, palette, brightness,
// speed, direction, light colour: E on, D off.
struct Case {
  const char* what;
  int kind;
  // More than one entry checks that what an earlier mode showed or hid is undone, for example {29,
  // 17}, where the music controls must go away again.
  std::vector<int> modes;  // selected in turn; the last one is checked
  // The permission alone is not enough: with it the keyboard's mode 4 offers the option and mode 1
  // does not.
  bool sameAllowed;
  // Seven letters, read by position together with kGroupNames. A disabled group can still be
  // visible, so this is apart from the flags below.
  const char* groups;
  bool speedShown, subModeShown, audioShown, customShown, sameShown;
  // Page 1 holds the music light's colours, page 0 the ordinary ones.
  int colorPage;
  // Language keys, not the texts themselves; they are looked up when compared.
  const wchar_t* left;  // direction texts
  const wchar_t* right;
};

// The order must match the letters in Case::groups, as the loop pairs the two by index.
constexpr const wchar_t* kGroupNames[] = {L"deng_7color_check", L"deng_color_layout", L"colorpallet_layout",
                                          L"deng_light_layout", L"deng_speed_layout", L"deng_fx_layout",
                                          L"light_color_layout"};

TEST_F(LightPanel, TheGroupsOfEveryKindAndMode) {
  // Named by the direction of travel. The first of each pair belongs to the left option and the
  // second to the right one, so right to left stands on the left.
  const wchar_t* rtl = L"light_set_right_to_left_text";
  const wchar_t* ltr = L"light_set_left_to_right_text";
  const wchar_t* dtu = L"light_set_down_to_up_text";
  const wchar_t* utd = L"light_set_up_to_down_text";
  // Mode numbers mean different things for each kind: static is 6 on the keyboard but 3 on the
  // mouse and the pad, so each row has to be read with its kind. Where only the effect is left,
  // the letters are all D but the last.
  const Case cases[] = {
      {"keyboard wave", 1, {1}, false, "EEEEEEE", true, false, false, false, false, 0, rtl, ltr},
      {"keyboard whirl turns",
       1,
       {3},
       false,
       "EEEEEEE",
       true,
       false,
       false,
       false,
       false,
       0,
       L"light_set_clockwise_text",
       L"light_set_anticlockwise_text"},
      {"keyboard spectrum has no colour", 1, {4}, false, "DDDEEDD", true, false, false, false, false, 0, rtl, ltr},
      {"keyboard spectrum offers the same mode when allowed",
       1,
       {4},
       true,
       "DDDEEDD",
       true,
       false,
       false,
       false,
       true,
       0,
       rtl,
       ltr},
      {"keyboard wave never offers the same mode",
       1,
       {1},
       true,
       "EEEEEEE",
       true,
       false,
       false,
       false,
       false,
       0,
       rtl,
       ltr},
      {"keyboard static has no speed", 1, {6}, true, "EEEEDDE", true, false, false, false, true, 0, rtl, ltr},
      {"keyboard row wave runs up or down", 1, {12}, false, "DDDEEEE", true, false, false, false, false, 0, dtu, utd},
      {"keyboard mode 0 leaves only the effect",
       1,
       {0},
       false,
       "DDDDDDE",
       true,
       false,
       false,
       false,
       false,
       0,
       rtl,
       ltr},
      {"keyboard mode 19 likewise", 1, {19}, false, "DDDDDDE", true, false, false, false, false, 0, rtl, ltr},
      {"a mode above the list likewise", 1, {44}, false, "DDDDDDE", true, false, false, false, false, 0, rtl, ltr},
      {"keyboard preset colour shows its colours",
       1,
       {17},
       false,
       "DDDEEDD",
       false,
       true,
       false,
       false,
       false,
       0,
       rtl,
       ltr},
      {"keyboard mode 17 after the music mode",
       1,
       {29, 17},
       false,
       "DDDEEDD",
       false,
       true,
       false,
       false,
       false,
       0,
       rtl,
       ltr},
      {"keyboard music", 1, {17, 29}, false, "EEEEDEE", false, false, true, false, false, 1, rtl, ltr},
      {"keyboard rings",
       1,
       {18},
       false,
       "DDDEDED",
       true,
       false,
       false,
       false,
       false,
       0,
       L"light_set_outside_to_inside_text",
       L"light_set_inside_to_outside_text"},
      {"keyboard custom colours", 1, {20}, false, "DEEEDDE", false, false, false, true, false, 0, rtl, ltr},
      {"keyboard off offers the same mode", 1, {28}, true, "DDDDDDE", true, false, false, false, true, 0, rtl, ltr},
      {"keyboard external colour", 1, {30}, false, "DDDEDDD", true, false, false, false, false, 0, rtl, ltr},
      {"mouse wave", 2, {0}, true, "EEEEEEE", true, false, false, false, false, 0, dtu, utd},
      {"mouse static", 2, {3}, true, "DEEEDDE", true, false, false, false, false, 0, dtu, utd},
      {"mouse spectrum never offers the same mode",
       2,
       {1},
       true,
       "DDDEEDE",
       true,
       false,
       false,
       false,
       false,
       0,
       dtu,
       utd},
      {"mouse music", 2, {11}, false, "EEEEDEE", false, false, true, false, false, 1, dtu, utd},
      {"mouse after music", 2, {11, 2}, false, "EEEEEDE", true, false, false, false, false, 0, dtu, utd},
      {"mouse light steps", 2, {9}, false, "DDDDDDE", true, false, false, false, false, 0, dtu, utd},
      {"pad static offers the same mode", 3, {3}, true, "DEEEDDE", true, false, false, false, true, 0, rtl, ltr},
      {"pad wave does not", 3, {0}, true, "EEEEEEE", true, false, false, false, false, 0, rtl, ltr},
      {"headset breathing", 7, {2}, true, "EEEEEDE", true, false, false, false, true, 0, rtl, ltr},
      {"headset mode 6 leaves only the effect", 7, {6}, true, "DDDDDDE", true, false, false, false, false, 0, rtl, ltr},
  };
  // A new window for each row, so that only the modes listed in it can leave traces.
  for (const Case& c : cases) {
    auto w = Make(c.kind, paneltest::kKeyboardStrip);
    Panel& p = *w->panel;
    // Set before the modes are selected, so each selection has to take the permission into
    // account.
    p.SetSameModeAllowed(c.sameAllowed);
    for (int m : c.modes) p.SelectMode(m);
    const int mode = c.modes.back();
    // 31 is the length of the keyboard's list. Mode 44 lies beyond it and selects nothing, yet its
    // groups must still be set as for mode 0. The rows of the other kinds stay within their
    // shorter lists.
    EXPECT_EQ(p.GetSelectedMode(), mode < 31 ? mode : -1) << c.what;
    // The effect group holds the way out of a mode, so it must stay enabled even where nearly
    // everything else is off.
    EXPECT_TRUE(w->Find(L"lighteffect_layout")->IsEnabled()) << c.what;
    for (int g = 0; g < 7; ++g)
      EXPECT_EQ(w->Find(kGroupNames[g])->IsEnabled(), c.groups[g] == 'E') << c.what << ": group " << g;
    EXPECT_EQ(w->Find(L"deng_speed_layout")->IsVisible(), c.speedShown) << c.what;
    EXPECT_EQ(w->Find(L"light_combo_ZZCCmodeSelectLayout")->IsVisible(), c.subModeShown) << c.what;
    EXPECT_EQ(w->Find(L"light_combo_AudiomodeSelectLayout")->IsVisible(), c.audioShown) << c.what;
    EXPECT_EQ(w->Find(L"lightcustom_layout")->IsVisible(), c.customShown) << c.what;
    EXPECT_EQ(w->Find(L"deng_same_mode")->IsVisible(), c.sameShown) << c.what;
    EXPECT_EQ(w->Get<CTabLayoutUI>(L"light_color_tablayout")->GetCurSel(), c.colorPage) << c.what;
    // Both sides go through the same resources, so the row holds in whatever language is loaded.
    EXPECT_EQ(std::wstring(w->Find(L"deng_FXL_check")->GetText()), CResourceManager::GetInstance()->GetText(c.left))
        << c.what;
    EXPECT_EQ(std::wstring(w->Find(L"deng_FXR_check")->GetText()), CResourceManager::GetInstance()->GetText(c.right))
        << c.what;
    // Withdrawing the permission hides the option in every mode.
    p.SetSameModeAllowed(false);
    EXPECT_FALSE(w->Find(L"deng_same_mode")->IsVisible()) << c.what;
    // Switching modes from code moves lists and tab pages, but must not be reported as a choice by
    // the user.
    EXPECT_EQ(w->w->notes.Count(L"itemselect") + w->w->notes.Count(L"tabselect"), 0) << c.what;
  }
}

TEST_F(LightPanel, HiddenModesKeepTheirIndexAndTheRecordIsShown) {
  auto w = Make(1, paneltest::kKeyboardStrip);
  Panel& p = *w->panel;
  auto* modes = w->Get<CComboUI>(L"light_combo_modeSelect");
  // Hidden modes remain in the list as invisible items, so an item's index is still the mode
  // number. Leaving out 0 and 19 would move mode 20 to item 18.
  ASSERT_EQ(modes->GetCount(), 31);
  EXPECT_FALSE(modes->GetItemAt(19)->IsVisible());
  EXPECT_TRUE(modes->GetItemAt(20)->IsVisible());
  // The name given to InitModeList is found in the item's user data, and so can be checked apart
  // from the text shown.
  EXPECT_EQ(std::wstring(modes->GetItemAt(20)->GetUserData().GetData()), L"mode 20");
  EXPECT_EQ(w->Get<CSliderUI>(L"deng_light_slider")->GetMaxValue(), 13);
  EXPECT_EQ(w->Get<CSliderUI>(L"deng_speed_slider")->GetMaxValue(), 4);

  LightInfo info;
  info.mode = 21;
  info.brightness = 9;
  info.speed = 3;
  // Direction 1 selects the left option; the second record below uses 0 and expects the right one.
  info.direction = 1;
  info.multiColor = 1;
  info.red = 255;
  info.green = 0;
  info.blue = 16;
  info.zzccLedMode = 2;
  p.ShowLightSettings(info);
  EXPECT_EQ(p.GetSelectedMode(), 21);
  EXPECT_EQ(p.GetBrightness(), 9);
  EXPECT_EQ(p.GetSpeed(), 3);
  EXPECT_EQ(std::wstring(p.GetRedText().GetData()), L"255");
  EXPECT_EQ(std::wstring(p.GetGreenText().GetData()), L"0");
  EXPECT_EQ(std::wstring(p.GetBlueText().GetData()), L"16");
  // An opaque colour, 0xFF for alpha and then red, green and blue: 255, 0 and 16 give FF, 00 and
  // 10.
  EXPECT_EQ(p.GetPaletteColor(), 0xFFFF0010u);
  // The colour button carries the same value as its background, so the palette and the button must
  // agree.
  EXPECT_EQ(w->Find(L"deng_colordp_btn")->GetBkColor(), 0xFFFF0010u);
  EXPECT_TRUE(p.IsColorfulChecked());
  EXPECT_EQ(p.GetZZCCMode(), 2);
  EXPECT_TRUE(w->Get<COptionUI>(L"deng_FXL_check")->IsSelected());
  EXPECT_FALSE(w->Get<COptionUI>(L"deng_FXR_check")->IsSelected());
  // Brightness and speed past the maxima stop at them.
  info.brightness = 200;
  info.speed = 9;
  info.direction = 0;
  p.ShowLightSettings(info);
  EXPECT_EQ(p.GetBrightness(), 13);
  EXPECT_EQ(p.GetSpeed(), 4);
  EXPECT_FALSE(w->Get<COptionUI>(L"deng_FXL_check")->IsSelected());
  EXPECT_TRUE(w->Get<COptionUI>(L"deng_FXR_check")->IsSelected());
  EXPECT_EQ(p.GetPresetColor(0), 0xFFFF0000u);
  EXPECT_EQ(p.GetPresetColor(7), 0xFFFFFFFFu);
  // The presets run from 0 to 7. An index past them gives 0, which has no alpha and so differs
  // from opaque black.
  EXPECT_EQ(p.GetPresetColor(8), 0u);
  p.SelectCustomMode(2);
  EXPECT_EQ(p.GetSelectedCustomMode(), 2);
  EXPECT_EQ(w->w->notes.Count(L"itemselect") + w->w->notes.Count(L"selectchanged"), 0);
}

TEST_F(LightPanel, TheMusicLightsColourTargets) {
  auto w = Make(1, paneltest::kKeyboardStrip);
  Panel& p = *w->panel;
  // Mode 29 is the keyboard's music mode, which brings up the style list and the music colours
  // checked below.
  p.SelectMode(29);
  AudioLightSettings a;
  a.mode = 1;
  // Background and foreground get clearly different colours, so a mix-up of the two triples shows
  // at once.
  a.bkRed = 0, a.bkGreen = 0, a.bkBlue = 255;
  a.fgRed = 255, a.fgGreen = 0, a.fgBlue = 0;
  a.sevenColor = 1;
  a.colorType = 0;  // background
  p.SetAudioLightInfo(a);
  EXPECT_EQ(w->Get<CComboUI>(L"light_combo_audiomodeSelect")->GetCurSel(), 1);
  EXPECT_TRUE(w->Get<COptionUI>(L"audio_BkColor_check")->IsSelected());
  EXPECT_FALSE(w->Get<COptionUI>(L"audio_FgColor_check")->IsSelected());
  // The multi-colour choice does not apply to the background, so it is disabled although
  // sevenColor is 1.
  EXPECT_FALSE(w->Find(L"deng_7audiocolor_check")->IsEnabled());
  // Index 0 is red, 1 green and 2 blue, taken from the target selected at the moment: here the
  // background's 0, 0, 255. Index 3 is no channel and gives an empty text.
  EXPECT_EQ(std::wstring(p.GetAudioColorText(2).GetData()), L"255");
  EXPECT_EQ(std::wstring(p.GetAudioColorText(0).GetData()), L"0");
  EXPECT_EQ(std::wstring(p.GetAudioColorText(3).GetData()), L"");
  EXPECT_EQ(p.GetAudioPaletteColor(), 0xFF0000FFu);
  EXPECT_EQ(w->Find(L"deng_audiocolordp_btn")->GetBkColor(), 0xFF0000FFu);
  EXPECT_TRUE(w->Find(L"light_audiocolor_layout")->IsEnabled());

  // The user switches to the bars' colour and picks green on the button.
  w->Get<COptionUI>(L"audio_FgColor_check")->Selected(true, false);
  w->Find(L"deng_audiocolordp_btn")->SetBkColor(0xFF00FF00);
  // With true, the button's background colour is split into the triple of the selected target.
  // 0xFF00FF00 becomes 0, 255, 0 for the foreground, while the background keeps its blue 255.
  AudioLightSettings r = p.GetAudioLightInfo(true);
  EXPECT_EQ(r.colorType, 1);
  EXPECT_EQ(r.fgRed, 0);
  EXPECT_EQ(r.fgGreen, 255);
  EXPECT_EQ(r.fgBlue, 0);
  EXPECT_EQ(r.bkBlue, 255);
  EXPECT_EQ(r.mode, 1);
  // Without taking the button's colour the triples stay.
  w->Find(L"deng_audiocolordp_btn")->SetBkColor(0xFF123456);
  r = p.GetAudioLightInfo(false);
  EXPECT_EQ(r.fgGreen, 255);

  // Shown on the foreground, the multi-colour choice is open again.
  a.colorType = 1;
  a.sevenColor = 1;
  // The record still holds the red foreground from the start of the test, so showing it replaces
  // the green just picked, and channel 0 reads 255 again.
  p.SetAudioLightInfo(a);
  EXPECT_TRUE(w->Find(L"deng_7audiocolor_check")->IsEnabled());
  EXPECT_TRUE(w->Get<COptionUI>(L"deng_7audiocolor_check")->IsSelected());
  EXPECT_EQ(std::wstring(p.GetAudioColorText(0).GetData()), L"255");
  // With the background option selected as well, the background wins.
  w->Get<COptionUI>(L"audio_BkColor_check")->Selected(true, false);
  EXPECT_EQ(p.GetAudioLightInfo(false).colorType, 0);

  // The rings style uses no colours of its own.
  a.mode = 3;
  // Both the colour group and the palette are disabled for this style, while the light mode stays
  // the same.
  p.SetAudioLightInfo(a);
  EXPECT_FALSE(w->Find(L"light_audiocolor_layout")->IsEnabled());
  EXPECT_FALSE(w->Find(L"audiocolorpallet_layout")->IsEnabled());

  // A style list without a choice keeps the stored style.
  a.mode = 2;
  p.SetAudioLightInfo(a);
  // -1 clears the selection, so the list has no style to offer and the one stored by
  // SetAudioLightInfo must be returned.
  w->Get<CComboUI>(L"light_combo_audiomodeSelect")->SelectItem(-1, false, false);
  EXPECT_EQ(p.GetAudioLightInfo(false).mode, 2);
  // A layout change of the light mode leaves the audio groups as the style set them.
  a.mode = 3;
  p.SetAudioLightInfo(a);
  // Selecting the mode again applies its layout a second time. That must not enable the colours
  // that style 3 turned off.
  p.SelectMode(29);
  EXPECT_FALSE(w->Find(L"light_audiocolor_layout")->IsEnabled());
}

// Uses a bare panel with none of the skin's controls. Setters must do nothing harmful, getters
// must return fixed defaults, and the music functions must report the missing control through the
// debug sink.
TEST_F(LightPanel, MissingControlsGiveTheirDefaults) {
  std::vector<std::wstring> debug;
  // Collects the messages in a vector for the exact comparisons at the end of the test.
  platform::SetDebugSink([&](const std::wstring& s) { debug.push_back(s); });
  ctltest::Headless w(L"<Window size=\"100,100\"><LightControl/></Window>", 100, 100);
  auto* p = dynamic_cast<Panel*>(w.pm().GetRoot());
  ASSERT_NE(p, nullptr);
  p->SetDeviceKind(1);
  p->InitModeList(Names(3), Shown(3, {}), 13, 4);
  p->SelectMode(2);
  p->SetSameModeAllowed(true);
  LightInfo info;
  info.red = 9;
  p->ShowLightSettings(info);
  // The selection comes from the list control, so it stays -1 although mode 2 was selected above.
  EXPECT_EQ(p->GetSelectedMode(), -1);
  EXPECT_EQ(p->GetBrightness(), 0);
  EXPECT_EQ(p->GetSpeed(), 0);
  // The text comes from the edit and not from the record, so the red 9 passed in is not seen here.
  EXPECT_EQ(p->GetRedText(), L"");
  EXPECT_EQ(p->GetZZCCMode(), -1);
  EXPECT_EQ(p->GetSelectedCustomMode(), -1);
  // The two palettes fall back to opaque black, while the preset and music option colours below
  // fall back to 0, with no alpha at all.
  EXPECT_EQ(p->GetPaletteColor(), 0xFF000000u);
  EXPECT_EQ(p->GetAudioPaletteColor(), 0xFF000000u);
  EXPECT_EQ(p->GetPresetColor(0), 0u);
  EXPECT_EQ(p->GetLightAudioColor(0), 0u);
  EXPECT_FALSE(p->IsColorfulChecked());
  EXPECT_EQ(p->GetAudioColorText(0), L"");
  AudioLightSettings a;
  a.mode = 4;
  a.fgRed = 7;
  p->SetAudioLightInfo(a);
  // Asks for the button's colour although there is no button. The stored triple must be kept, so 7
  // comes back and not the 0 of a black default.
  const AudioLightSettings back = p->GetAudioLightInfo(true);
  EXPECT_EQ(back.mode, 4);
  EXPECT_EQ(back.fgRed, 7);
  // An empty function takes the place of the lambda, which refers to the local vector. The
  // messages collected so far are examined afterwards.
  platform::SetDebugSink({});
  // Compares whole messages, so the leading space of the first text below and the control name
  // joined directly to the function name in the last one are part of what is expected.
  const auto said = [&](const wchar_t* text) { return std::find(debug.begin(), debug.end(), text) != debug.end(); };
  EXPECT_TRUE(said(L" SetAudioLightInfo control is NULL"));
  EXPECT_TRUE(said(L"GetAudioLightInfo control is NULL"));
  EXPECT_TRUE(said(L"GetLightAudioColor control is NULL"));
  EXPECT_TRUE(said(L"audiocolor_option_0GetLightAudioColor"));
}

// The look: the keyboard in its music mode under the keyboard, the mouse's
// static light in the column beside the mouse.
TEST_F(LightPanel, TheLookUnderTheKeyboardAndBesideTheMouse) {
  auto kb = Make(1, paneltest::kKeyboardStrip);
  LightInfo info;
  info.mode = 5;
  info.brightness = 10;
  info.speed = 2;
  info.red = 255;
  info.green = 46;
  info.blue = 99;
  kb->panel->ShowLightSettings(info);
  kb->panel->SetSameModeAllowed(true);
  ctltest::Image kbImage(kb->host.width, kb->host.height);
  kb->Save("light_panel_keyboard.png", kbImage);
  const RECT effect = kb->Find(L"lighteffect_layout")->GetPos();
  const RECT colour = kb->Find(L"light_color_layout")->GetPos();
  // In the strip the cards stand side by side and start on one line; in the mouse column further
  // down they are stacked.
  EXPECT_EQ(effect.top, colour.top);
  EXPECT_LE(colour.right, kb->host.width);
  EXPECT_LE(colour.bottom, kb->host.height);

  auto ms = Make(2, paneltest::kMouseColumn);
  // The other fields carry over from the keyboard. Brightness 10 is above the mouse's maximum of
  // 4, so it is limited to 4 and the slider is full.
  info.mode = 3;  // static: no speed, no multi-colour
  info.red = 0, info.green = 200, info.blue = 255;
  ms->panel->ShowLightSettings(info);
  ctltest::Image msImage(ms->host.width, ms->host.height);
  ms->Save("light_panel_mouse.png", msImage);
  const RECT mEffect = ms->Find(L"lighteffect_layout")->GetPos();
  const RECT mColour = ms->Find(L"light_color_layout")->GetPos();
  // Strictly less, so the cards may not touch.
  EXPECT_LT(mEffect.bottom, mColour.top);
  EXPECT_LE(mColour.bottom, ms->host.height);
  EXPECT_LE(mColour.right, ms->host.width);
  // Nothing of the colour card is cut off at its inner edge.
  auto* card = static_cast<DuiLib::CContainerUI*>(ms->Find(L"light_color_layout")->GetInterface(L"Container"));
  // The card's right edge less its padding. A control beyond it would be cut off even while the
  // card itself fits the host.
  const LONG inner = mColour.right - card->GetInset().right;
  for (const wchar_t* name : {L"deng_colordp_btn", L"color_option_7", L"deng_edit_B"})
    EXPECT_LE(ms->Find(name)->GetPos().right, inner) << platform::ToUtf8(name);
  // The disabled speed slider is drawn grey, the enabled brightness in the accent.
  const RECT speed = ms->Find(L"deng_speed_slider")->GetPos();
  const RECT light = ms->Find(L"deng_light_slider")->GetPos();
  // Two pixels in from the left at half height, where a slider with a value above its minimum is
  // filled. Both sliders are sampled at the same spot, so the difference comes from their state.
  const ctltest::Pixel off = msImage.At(speed.left + 2, (speed.top + speed.bottom) / 2);
  const ctltest::Pixel on = msImage.At(light.left + 2, (light.top + light.bottom) / 2);
  // The accent is red, with red well above green. In grey the two channels are close, so the
  // disabled slider must stay under a difference of 30.
  EXPECT_GT(on.r, on.g + 60);
  EXPECT_LT(off.r, off.g + 30);

  // The music colours page of the keyboard.
  kb->panel->SelectMode(29);
  AudioLightSettings a;
  a.mode = 0;
  a.bkBlue = 255;
  a.fgRed = 255;
  // Shows the foreground, so the page is drawn with red and not with the background's blue.
  a.colorType = 1;
  kb->panel->SetAudioLightInfo(a);
  // A new image for the second picture. It is saved for viewing, and no pixel of it is checked.
  ctltest::Image music(kb->host.width, kb->host.height);
  kb->Save("light_panel_keyboard_music.png", music);
}

}  // namespace
