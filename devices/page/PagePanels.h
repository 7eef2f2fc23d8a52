// The feature panels as the pages drive them. The panels sit above the pages
// and implement these; a page finds each panel by its item name and asks the
// control for the interface by its name (the shell hands the power display
// over instead). A page without the panel holds null and leaves it alone.
#pragma once

#include <vector>

#include "core/KeyAssignment.h"
#include "core/ProfiledataRecords.h"
#include "dui/UIString.h"
#include "platform/win32.h"

// "DeviceProfileItem": the device's named profiles.
class IProfilePanel {
 public:
  static constexpr const wchar_t* kInterface = L"ProfilePanel";

  virtual void SetDeviceKind(int kind) = 0;
  virtual void SetPaths(DuiLib::CDuiString folder, DuiLib::CDuiString templatePath) = 0;
  virtual void LoadProfileList() = 0;
  virtual void SelectFeatureTab(int tab) = 0;
  // The selected profile's id, the page's profile file name.
  virtual DuiLib::CDuiString GetCurrentProfileId() const = 0;
  virtual void ResetProfile() = 0;
  // Whether the panel made the profile's file at this start (it found no
  // profile to give): it holds none of the user's choices yet.
  virtual bool MadeAtThisStart(const DuiLib::CDuiString& id) const { return false; }

 protected:
  ~IProfilePanel() = default;
};

// "LightControlItem": the light record and the music light's colours.
class ILightPanel {
 public:
  static constexpr const wchar_t* kInterface = L"LightPanel";

  virtual void SetDeviceKind(int kind) = 0;
  // One item per name, hidden where its flag is 0.
  virtual void InitModeList(std::vector<DuiLib::CDuiString> names, std::vector<int> shown, int maxBrightness,
                            int maxSpeed) = 0;
  virtual void ShowLightSettings(LightInfo info) = 0;
  virtual void SelectCustomMode(int index) = 0;
  virtual int GetSelectedCustomMode() = 0;
  virtual void SetAudioLightInfo(AudioLightSettings info) = 0;
  // With takeButtonColor the colour button's colour goes into the record.
  virtual AudioLightSettings GetAudioLightInfo(bool takeButtonColor) = 0;

 protected:
  ~ILightPanel() = default;
};

// "KeySetControlItem": the assignment of the selected key.
class IKeySetPanel {
 public:
  static constexpr const wchar_t* kInterface = L"KeySetPanel";

  virtual void BindControls() = 0;
  virtual void SetDeviceKind(int kind) = 0;
  virtual void ShowPanel(bool show) = 0;
  virtual void SetOwnerWindow(HWND owner) = 0;
  virtual void FillMacroList(std::vector<DuiLib::CDuiString> names) = 0;
  virtual void SetKeyAssignment(KeyAssignPair pair) = 0;

 protected:
  ~IKeySetPanel() = default;
};

// "MacroControlItem": the macros of the user's folder.
class IMacroPanel {
 public:
  static constexpr const wchar_t* kInterface = L"MacroPanel";

  virtual void SetMacroFolder(const DuiLib::CDuiString& folder) = 0;
  virtual void LoadMacroList() = 0;
  virtual std::vector<DuiLib::CDuiString> GetMacroNames() const = 0;

 protected:
  ~IMacroPanel() = default;
};

// The battery display of the page's tab.
class IPowerPanel {
 public:
  virtual void ShowLayout(bool show) = 0;
  virtual void ShowPowerReport(const BYTE* bytes, unsigned length) = 0;

 protected:
  ~IPowerPanel() = default;
};
