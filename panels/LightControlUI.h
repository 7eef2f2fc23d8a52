// The lighting panel every device page carries ("LightControlItem"): light
// mode, brightness, speed, direction, colour, multi-colour, the sub-mode, the
// keyboard's custom slot and the music light's colours. Its controls are the
// state: the page shows a light record on it, the main window reads single
// values back. For each device kind and mode it enables, disables, shows and
// hides the groups the mode uses (LightModeLayouts).
#pragma once

#include <vector>

#include "core/ProfiledataRecords.h"
#include "devices/page/PagePanels.h"
#include "dui/UIlib.h"

class CLightControlUI : public DuiLib::CHorizontalLayoutUI, public ILightPanel {
 public:
  CLightControlUI() = default;
  ~CLightControlUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  // Filled by the device pages.
  void SetDeviceKind(int kind) override { m_nDeviceKind = kind; }
  int GetDeviceKind() const { return m_nDeviceKind; }
  // One item per name (a language key), hidden where its flag is 0, so that
  // item indexes stay the mode numbers.
  void InitModeList(std::vector<DuiLib::CDuiString> names, std::vector<int> shown, int maxBrightness,
                    int maxSpeed) override;
  void ShowLightSettings(LightInfo info) override;
  void SelectCustomMode(int index) override;
  int GetSelectedCustomMode() override;
  void SetAudioLightInfo(AudioLightSettings info) override;
  // With takeButtonColor the colour button's colour goes into the triple of
  // the colour target the options now name.
  AudioLightSettings GetAudioLightInfo(bool takeButtonColor) override;

  // Read and set by the main window; a missing control reads as -1 (lists),
  // 0 (sliders, checks, presets), 0xFF000000 (palettes) or empty text.
  void SelectMode(int mode);
  int GetSelectedMode();
  void SetBrightness(int value);
  int GetBrightness();
  void SetSpeed(int value);
  int GetSpeed();
  void SetRedText(LPCTSTR text);
  DuiLib::CDuiString GetRedText();
  void SetGreenText(LPCTSTR text);
  DuiLib::CDuiString GetGreenText();
  void SetBlueText(LPCTSTR text);
  DuiLib::CDuiString GetBlueText();
  void SelectZZCCMode(int index);
  int GetZZCCMode();
  void SetPaletteColor(DWORD color);
  DWORD GetPaletteColor();
  DWORD GetPresetColor(int n);
  void SetColorButtonColor(DWORD color);
  void SetColorfulChecked(bool on);
  bool IsColorfulChecked();
  // Non-zero selects the left direction option, zero the right one.
  void SetDirection(int direction);
  void SetSameModeAllowed(bool allowed);
  bool IsSameModeAllowed() const { return m_bSameModeAllowed; }
  // The tick of "deng_same_mode" (set without a notification).
  void SetSameModeChecked(bool on);
  bool IsSameModeChecked();
  DWORD GetLightAudioColor(int n);
  DWORD GetAudioPaletteColor();
  // Channel 0 red, 1 green, 2 blue of the audio colour.
  DuiLib::CDuiString GetAudioColorText(int channel);

  // Applies the groups of a mode of a device kind.
  void UpdateModeLayout(int kind, int mode);
  // "deng_same_mode" is shown when asked for and allowed.
  void ShowSameModeOption(bool requested);

  // The groups whose enabled state the panel sets, outer groups first.
  enum Group {
    kGroupEffect,
    kGroupBrightness,
    kGroupSpeed,
    kGroupDirection,
    kGroupLightColor,
    kGroupColor,
    kGroupPalette,
    kGroupSevenColor,
    kGroupAudioColor,
    kGroupAudioPalette,
    kGroupAudioSevenColor,
    kGroupCount
  };

 private:
  enum Child {
    kPalette,
    kModeCombo,
    kBrightnessSlider,
    kSpeedSlider,
    kSameMode,
    kColorButton,
    kRedEdit,
    kGreenEdit,
    kBlueEdit,
    kSevenColor,
    kLeftOption,
    kRightOption,
    kCustomCombo,
    kSubModeCombo,
    kAudioModeCombo,
    kAudioColorButton,
    kAudioRedEdit,
    kAudioGreenEdit,
    kAudioBlueEdit,
    kAudioSevenColor,
    kBackgroundOption,
    kForegroundOption,
    kAudioPalette,
    kChildCount
  };

  DuiLib::CControlUI* Find(LPCTSTR name);
  // Looked up below the panel on first use and kept once found.
  DuiLib::CControlUI* Get(Child child);
  DuiLib::CComboUI* Combo(Child child);
  DuiLib::CSliderUI* Slider(Child child);
  DuiLib::CEditUI* Edit(Child child);
  DuiLib::COptionUI* Option(Child child);
  DuiLib::CColorPaletteUI* Palette(Child child);
  void SetGroup(Group group, bool on);
  void ShowGroup(LPCTSTR name, bool shown);
  // Puts the wanted enabled states on the groups: a group inside a disabled
  // one is disabled with it.
  void ApplyGroupStates();

  DuiLib::CControlUI* m_pChildren[kChildCount] = {};
  bool m_bGroupOn[kGroupCount] = {true, true, true, true, true, true, true, true, true, true, true};
  int m_nDeviceKind = 0;
  bool m_bSameModeAllowed = false;
  AudioLightSettings m_AudioLight;
};

DuiLib::CControlUI* CreateLightControlUI();
