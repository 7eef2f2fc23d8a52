/*
 * Turns light records into the state of the panel's named child controls and reads values back out
 * of them. Children are found by name through typed accessors that give null when a control is
 * missing, so setters then do nothing and getters return a fixed fallback. UpdateModeLayout takes
 * the steps for a device kind and mode, records the wanted enabled states in m_bGroupOn and
 * changes visibility at once; ApplyGroupStates then puts the recorded states on the controls. The
 * device kind has to be set before a record is shown, because the layout depends on it. The audio
 * colours also keep their last record in m_AudioLight, since the controls show just one of its two
 * colour triples.
 */
#include "panels/LightControlUI.h"

#include <cwchar>
#include <string>

#include "panels/EnableTree.h"
#include "panels/LightModeLayouts.h"
#include "platform/debug.h"

using namespace DuiLib;

namespace {

// Indexed by CLightControlUI::Child, so entry n has to name the control of enumerator n. A swapped
// pair would still compile and make the accessors work on the wrong control.
constexpr const wchar_t* kChildNames[] = {
    L"deng_Color_Pallet",
    L"light_combo_modeSelect",
    L"deng_light_slider",
    L"deng_speed_slider",
    L"deng_same_mode",
    L"deng_colordp_btn",
    L"deng_edit_R",
    L"deng_edit_G",
    L"deng_edit_B",
    L"deng_7color_check",
    L"deng_FXL_check",
    L"deng_FXR_check",
    L"light_combo_custommodeSelect",
    L"light_combo_ZZCCmodeSelect",
    L"light_combo_audiomodeSelect",
    L"deng_audiocolordp_btn",
    L"deng_audioedit_R",
    L"deng_audioedit_G",
    L"deng_audioedit_B",
    L"deng_7audiocolor_check",
    L"audio_BkColor_check",
    L"audio_FgColor_check",
    L"deng_audioColor_Pallet",
};

// In the order of CLightControlUI::Group: a group comes after every group
// that holds it.
constexpr const wchar_t* kGroupNames[] = {
    L"lighteffect_layout",      L"deng_light_layout",       L"deng_speed_layout",      L"deng_fx_layout",
    L"light_color_layout",      L"deng_color_layout",       L"colorpallet_layout",     L"deng_7color_check",
    L"light_audiocolor_layout", L"audiocolorpallet_layout", L"deng_7audiocolor_check",
};

// The cast starts from an untyped pointer, so kind has to be the interface name that belongs to T;
// the compiler cannot check the pairing. A null control or an interface the control does not have
// gives null, which the callers test for.
template <typename T>
T* As(CControlUI* control, LPCTSTR kind) {
  return control ? static_cast<T*>(control->GetInterface(kind)) : nullptr;
}

// Packs the channels as 0xAARRGGBB with full alpha: 255, 128, 0 becomes 0xFFFF8000. The masks keep
// a value outside 0 to 255 from spilling into its neighbour, so 256 wraps to 0 instead of being
// clamped.
DWORD Opaque(int red, int green, int blue) {
  return 0xFF000000u | static_cast<DWORD>(red & 0xFF) << 16 | static_cast<DWORD>(green & 0xFF) << 8 |
         static_cast<DWORD>(blue & 0xFF);
}

CDuiString Decimal(int value) { return CDuiString(std::to_wstring(value).c_str()); }

}  // namespace

// The number is written out because kChildCount is private to the class. It has to grow with the
// Child enum, and it checks the length of the list, not its order.
static_assert(sizeof(kChildNames) / sizeof(kChildNames[0]) == 23);
static_assert(sizeof(kGroupNames) / sizeof(kGroupNames[0]) == CLightControlUI::kGroupCount);

// Hands out a new panel that the caller takes over.
CControlUI* CreateLightControlUI() { return new CLightControlUI(); }

CLightControlUI::~CLightControlUI() = default;

LPCTSTR CLightControlUI::GetClass() const { return L"LightControlUI"; }

// The result is an untyped pointer, so each branch first casts to the exact type the caller will
// cast back to. ILightPanel is a second base and can lie at another address than the panel itself;
// returning plain this for it would give a wrong pointer. Other names go to the base layout.
LPVOID CLightControlUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"LightControl") == 0) return static_cast<CLightControlUI*>(this);
  if (std::wcscmp(pstrName, ILightPanel::kInterface) == 0) return static_cast<ILightPanel*>(this);
  return CHorizontalLayoutUI::GetInterface(pstrName);
}

// Searches below this panel only, so another panel in the same window may use the same control
// names. Without a manager nothing can be found and the result is null.
CControlUI* CLightControlUI::Find(LPCTSTR name) {
  return m_pManager ? m_pManager->FindSubControlByName(this, name) : nullptr;
}

CControlUI* CLightControlUI::Get(Child child) {
  // A failed lookup is not remembered, so a call made before the children exist does no harm and
  // the next one searches again. A found pointer is not looked up a second time, so these children
  // have to stay in place as long as the panel is used.
  if (!m_pChildren[child]) m_pChildren[child] = Find(kChildNames[child]);
  return m_pChildren[child];
}

CComboUI* CLightControlUI::Combo(Child child) { return As<CComboUI>(Get(child), L"Combo"); }
CSliderUI* CLightControlUI::Slider(Child child) { return As<CSliderUI>(Get(child), L"Slider"); }
CEditUI* CLightControlUI::Edit(Child child) { return As<CEditUI>(Get(child), L"Edit"); }
COptionUI* CLightControlUI::Option(Child child) { return As<COptionUI>(Get(child), L"Option"); }
CColorPaletteUI* CLightControlUI::Palette(Child child) { return As<CColorPaletteUI>(Get(child), L"ColorPalette"); }

void CLightControlUI::InitModeList(std::vector<CDuiString> names, std::vector<int> shown, int maxBrightness,
                                   int maxSpeed) {
  CComboUI* combo = Combo(kModeCombo);
  if (!combo) return;
  // Clears the old items first, so that filling the list again replaces it instead of appending to
  // it.
  combo->RemoveAll();
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto* item = new CListLabelElementUI();
    item->SetFixedHeight(30);
    item->SetText(names[i]);
    item->SetUserData(names[i]);
    item->SetResourceText(true);
    // A name without a flag is shown.
    item->SetVisible(i >= shown.size() || shown[i] != 0);
    combo->Add(item);
  }
  CSliderUI* brightness = Slider(kBrightnessSlider);
  if (!brightness) return;
  brightness->SetMaxValue(maxBrightness);
  if (CSliderUI* speed = Slider(kSpeedSlider)) speed->SetMaxValue(maxSpeed);
}

// Writes the whole record to the controls. The colour goes to three places: the edits as decimal
// text, the palette and the colour button.
void CLightControlUI::ShowLightSettings(LightInfo info) {
  SelectMode(info.mode);
  SetBrightness(info.brightness);
  SetSpeed(info.speed);
  SetRedText(Decimal(info.red));
  SetGreenText(Decimal(info.green));
  SetBlueText(Decimal(info.blue));
  const DWORD color = Opaque(info.red, info.green, info.blue);
  SetPaletteColor(color);
  // SetPaletteColor colours the button too, but only when the palette exists; this call covers a
  // panel without one.
  SetColorButtonColor(color);
  SetColorfulChecked(info.multiColor != 0);
  SelectZZCCMode(info.zzccLedMode);
  SetDirection(info.direction);
  // SelectMode has already laid out the groups if the mode list was found. This call makes the
  // layout follow the record even without that list.
  UpdateModeLayout(m_nDeviceKind, info.mode);
}

void CLightControlUI::SelectCustomMode(int index) {
  if (CComboUI* combo = Combo(kCustomCombo)) combo->SelectItem1(index, false, false);
}

int CLightControlUI::GetSelectedCustomMode() {
  CComboUI* combo = Combo(kCustomCombo);
  return combo ? combo->GetCurSel() : -1;
}

void CLightControlUI::SelectMode(int mode) {
  CComboUI* combo = Combo(kModeCombo);
  if (!combo) return;
  // The mode number serves directly as the item index, which relies on InitModeList keeping hidden
  // modes in the list.
  combo->SelectItem1(mode, false, false);
  UpdateModeLayout(m_nDeviceKind, mode);
}

int CLightControlUI::GetSelectedMode() {
  CComboUI* combo = Combo(kModeCombo);
  return combo ? combo->GetCurSel() : -1;
}

void CLightControlUI::SetBrightness(int value) {
  if (CSliderUI* slider = Slider(kBrightnessSlider)) slider->SetValue(value);
}

int CLightControlUI::GetBrightness() {
  CSliderUI* slider = Slider(kBrightnessSlider);
  return slider ? slider->GetValue() : 0;
}

void CLightControlUI::SetSpeed(int value) {
  if (CSliderUI* slider = Slider(kSpeedSlider)) slider->SetValue(value);
}

int CLightControlUI::GetSpeed() {
  CSliderUI* slider = Slider(kSpeedSlider);
  return slider ? slider->GetValue() : 0;
}

void CLightControlUI::SetRedText(LPCTSTR text) {
  if (CEditUI* edit = Edit(kRedEdit)) edit->SetText(text);
}

CDuiString CLightControlUI::GetRedText() {
  CEditUI* edit = Edit(kRedEdit);
  return edit ? edit->GetText() : CDuiString();
}

void CLightControlUI::SetGreenText(LPCTSTR text) {
  if (CEditUI* edit = Edit(kGreenEdit)) edit->SetText(text);
}

CDuiString CLightControlUI::GetGreenText() {
  CEditUI* edit = Edit(kGreenEdit);
  return edit ? edit->GetText() : CDuiString();
}

void CLightControlUI::SetBlueText(LPCTSTR text) {
  if (CEditUI* edit = Edit(kBlueEdit)) edit->SetText(text);
}

CDuiString CLightControlUI::GetBlueText() {
  CEditUI* edit = Edit(kBlueEdit);
  return edit ? edit->GetText() : CDuiString();
}

void CLightControlUI::SelectZZCCMode(int index) {
  if (CComboUI* combo = Combo(kSubModeCombo)) combo->SelectItem1(index, false, false);
}

int CLightControlUI::GetZZCCMode() {
  CComboUI* combo = Combo(kSubModeCombo);
  return combo ? combo->GetCurSel() : -1;
}

// Keeps the colour button in step with the palette. Without a palette the button is left as it is.
void CLightControlUI::SetPaletteColor(DWORD color) {
  CColorPaletteUI* palette = Palette(kPalette);
  if (!palette) return;
  palette->SetSelectColor(color);
  SetColorButtonColor(color);
}

DWORD CLightControlUI::GetPaletteColor() {
  CColorPaletteUI* palette = Palette(kPalette);
  return palette ? palette->GetSelectColor() : 0xFF000000u;
}

// Presets are searched by a built name on each call and are not kept: n = 3 looks for
// "color_option_3". A missing preset gives 0, which differs from opaque black, 0xFF000000.
DWORD CLightControlUI::GetPresetColor(int n) {
  CControlUI* preset = Find((L"color_option_" + std::to_wstring(n)).c_str());
  return preset ? preset->GetBkColor() : 0;
}

void CLightControlUI::SetColorButtonColor(DWORD color) {
  if (CControlUI* button = Get(kColorButton)) button->SetBkColor(color);
}

void CLightControlUI::SetColorfulChecked(bool on) {
  if (COptionUI* option = Option(kSevenColor)) option->Selected(on, false);
}

bool CLightControlUI::IsColorfulChecked() {
  COptionUI* option = Option(kSevenColor);
  return option && option->IsSelected();
}

void CLightControlUI::SetDirection(int direction) {
  COptionUI* left = Option(kLeftOption);
  COptionUI* right = Option(kRightOption);
  // Both options are needed, so that the pair cannot end up half updated. After this exactly one
  // of them is selected.
  if (!left || !right) return;
  left->Selected(direction != 0, false);
  right->Selected(direction == 0, false);
}

void CLightControlUI::SetSameModeChecked(bool on) {
  if (COptionUI* option = Option(kSameMode)) option->Selected(on, false);
}

bool CLightControlUI::IsSameModeChecked() {
  COptionUI* option = Option(kSameMode);
  return option && option->IsSelected();
}

void CLightControlUI::SetSameModeAllowed(bool allowed) {
  m_bSameModeAllowed = allowed;
  // Lays the current mode out again, because the option's visibility depends on both the mode and
  // this permission. With nothing selected the mode is -1 and the kind's fallback row applies.
  UpdateModeLayout(m_nDeviceKind, GetSelectedMode());
}

DWORD CLightControlUI::GetLightAudioColor(int n) {
  const std::wstring name = L"audiocolor_option_" + std::to_wstring(n);
  OutputDebugStringW((name + L"GetLightAudioColor").c_str());
  CControlUI* preset = Find(name.c_str());
  return preset ? preset->GetBkColor() : 0;
}

DWORD CLightControlUI::GetAudioPaletteColor() {
  CColorPaletteUI* palette = Palette(kAudioPalette);
  return palette ? palette->GetSelectColor() : 0xFF000000u;
}

CDuiString CLightControlUI::GetAudioColorText(int channel) {
  CEditUI* edits[3] = {Edit(kAudioRedEdit), Edit(kAudioGreenEdit), Edit(kAudioBlueEdit)};
  // All three edits have to exist before any channel is read, so a missing blue edit also makes
  // the red text empty.
  if (!edits[0] || !edits[1] || !edits[2]) {
    OutputDebugStringW(L"GetLightAudioColor control is NULL");
    return CDuiString();
  }
  if (channel < 0 || channel > 2) return CDuiString();
  return edits[channel]->GetText();
}

void CLightControlUI::SetAudioLightInfo(AudioLightSettings info) {
  // Stored before any control is touched, so GetAudioLightInfo can return the record even if a
  // control is missing, and the colour triple not on display is not lost.
  m_AudioLight = info;
  CComboUI* combo = Combo(kAudioModeCombo);
  if (!combo) {
    OutputDebugStringW(L" SetAudioLightInfo control is NULL");
    return;
  }
  combo->SelectItem1(info.mode, false, false);
  CControlUI* button = Get(kAudioColorButton);
  if (!button) {
    OutputDebugStringW(L"GetAudioLightInfo control is NULL");
    return;
  }
  COptionUI* background = Option(kBackgroundOption);
  COptionUI* foreground = Option(kForegroundOption);
  COptionUI* sevenColor = Option(kAudioSevenColor);
  // Any colour type other than 1 counts as background. With type 1 the edits, palette and button
  // show the fgRed, fgGreen and fgBlue values, otherwise the bk ones.
  const bool onForeground = info.colorType == 1;
  const int red = onForeground ? info.fgRed : info.bkRed;
  const int green = onForeground ? info.fgGreen : info.bkGreen;
  const int blue = onForeground ? info.fgBlue : info.bkBlue;
  if (background) background->Selected(!onForeground, false);
  if (foreground) foreground->Selected(onForeground, false);
  // The multi-colour choice belongs to the foreground only.
  if (sevenColor && onForeground) sevenColor->Selected(info.sevenColor != 0, false);
  m_bGroupOn[kGroupAudioSevenColor] = onForeground;
  if (CEditUI* edit = Edit(kAudioRedEdit)) edit->SetText(Decimal(red));
  if (CEditUI* edit = Edit(kAudioGreenEdit)) edit->SetText(Decimal(green));
  if (CEditUI* edit = Edit(kAudioBlueEdit)) edit->SetText(Decimal(blue));
  const DWORD color = Opaque(red, green, blue);
  if (CColorPaletteUI* palette = Palette(kAudioPalette)) palette->SetSelectColor(color);
  button->SetBkColor(color);
  // The rings style draws in rainbow colours only.
  const bool colored = info.mode != 3;
  m_bGroupOn[kGroupAudioColor] = colored;
  m_bGroupOn[kGroupAudioPalette] = colored;
  // The three flags set above are only wishes until this call puts them on the controls.
  ApplyGroupStates();
}

AudioLightSettings CLightControlUI::GetAudioLightInfo(bool takeButtonColor) {
  CComboUI* combo = Combo(kAudioModeCombo);
  CControlUI* button = Get(kAudioColorButton);
  COptionUI* sevenColor = Option(kAudioSevenColor);
  COptionUI* background = Option(kBackgroundOption);
  COptionUI* foreground = Option(kForegroundOption);
  if (!combo || !button || !sevenColor || !background || !foreground) {
    OutputDebugStringW(L"GetAudioLightInfo control is NULL");
    return m_AudioLight;
  }
  // Starts from the stored record, so the fields no control shows, such as the other colour
  // triple, pass through unchanged.
  AudioLightSettings info = m_AudioLight;
  // An empty choice keeps the stored style instead of storing -1.
  if (combo->GetCurSel() >= 0) info.mode = static_cast<std::uint8_t>(combo->GetCurSel());
  info.sevenColor = sevenColor->IsSelected() ? 1 : 0;
  // The option the user has just selected wins over the stored target.
  if (m_AudioLight.colorType == 1) {
    info.colorType = background->IsSelected() ? 0 : 1;
  } else {
    info.colorType = foreground->IsSelected() ? 1 : 0;
  }
  if (takeButtonColor) {
    const DWORD color = button->GetBkColor();
    // The narrowing casts keep the low byte after each shift and drop the alpha: 0xFF204060 gives
    // red 0x20, green 0x40 and blue 0x60.
    const auto red = static_cast<std::uint8_t>(color >> 16);
    const auto green = static_cast<std::uint8_t>(color >> 8);
    const auto blue = static_cast<std::uint8_t>(color);
    if (info.colorType == 1) {
      info.fgRed = red;
      info.fgGreen = green;
      info.fgBlue = blue;
    } else {
      info.bkRed = red;
      info.bkGreen = green;
      info.bkBlue = blue;
    }
  }
  // Written back, so the next call compares the options with the target chosen now.
  m_AudioLight = info;
  return info;
}

// Only records the wish; ApplyGroupStates has to follow before the control changes.
void CLightControlUI::SetGroup(Group group, bool on) { m_bGroupOn[group] = on; }

void CLightControlUI::ShowGroup(LPCTSTR name, bool shown) {
  if (CControlUI* group = Find(name)) group->SetVisible(shown);
}

void CLightControlUI::ApplyGroupStates() {
  // The order of kGroupNames matters here: each parent must have its new state before a group
  // inside it reads that state.
  for (int g = 0; g < kGroupCount; ++g) {
    CControlUI* group = Find(kGroupNames[g]);
    if (!group) continue;
    // Outer groups were set first, so the parent already carries their state.
    const bool parentOn = !group->GetParent() || group->GetParent()->IsEnabled();
    // A group wanted on inside a disabled parent is switched off, but its flag stays true, so it
    // comes back when the parent is enabled in a later pass.
    SetTreeEnabled(group, m_bGroupOn[g] && parentOn);
  }
}

void CLightControlUI::ShowSameModeOption(bool requested) {
  if (CControlUI* option = Get(kSameMode)) option->SetVisible(m_bSameModeAllowed && requested);
}

void CLightControlUI::UpdateModeLayout(int kind, int mode) {
  const LightKindLayout* layout = LightLayoutOfKind(kind);
  // An unknown device kind leaves the panel exactly as it was.
  if (!layout) return;
  auto apply = [this](const LightLayoutSteps& s) {
    const struct {
      LightStep step;
      Group group;
    } enables[] = {{s.sevenColor, kGroupSevenColor}, {s.color, kGroupColor}, {s.palette, kGroupPalette},
                   {s.brightness, kGroupBrightness}, {s.speed, kGroupSpeed}, {s.direction, kGroupDirection},
                   {s.lightColor, kGroupLightColor}};
    for (const auto& e : enables) {
      // A step of kLightKeep leaves the flag from the opening steps or from an earlier mode.
      if (e.step != kLightKeep) SetGroup(e.group, e.step == kLightOn);
    }
    const struct {
      // Visibility is separate from the enabled state: the speed layout can be enabled and hidden
      // at the same time.
      LightStep step;
      LPCTSTR name;
    } shows[] = {{s.speedShown, L"deng_speed_layout"},
                 {s.subModeShown, L"light_combo_ZZCCmodeSelectLayout"},
                 {s.audioShown, L"light_combo_AudiomodeSelectLayout"},
                 {s.customShown, L"lightcustom_layout"}};
    for (const auto& e : shows) {
      if (e.step != kLightKeep) ShowGroup(e.name, e.step == kLightOn);
    }
    if (s.sameMode != kLightKeep) ShowSameModeOption(s.sameMode == kLightOn);
    // A negative page leaves the current colour page open.
    if (s.colorPage >= 0) {
      if (auto* tab = As<CTabLayoutUI>(Find(L"light_color_tablayout"), L"TabLayout"))
        tab->SelectItem(s.colorPage, false);
    }
    if (s.directionLeft) {
      if (COptionUI* left = Option(kLeftOption)) left->SetText(s.directionLeft);
    }
    if (s.directionRight) {
      if (COptionUI* right = Option(kRightOption)) right->SetText(s.directionRight);
    }
  };
  SetGroup(kGroupEffect, true);
  // The opening steps undo what an earlier mode changed, then the mode's own steps override them.
  // For keyboard mode 29 the opening shows the speed layout and page 0, then the mode hides the
  // speed, shows the audio list and opens page 1. Swapping the two calls would wipe out the mode's
  // choices.
  if (layout->opening) apply(*layout->opening);
  apply(LightStepsOfMode(*layout, mode));
  ApplyGroupStates();
}
