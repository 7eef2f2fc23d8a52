// The feature panels sit above the device pages, so the pages reach the
// panel operations they need through these calls, which the panels install
// once at start-up. A page finds a panel by its name; the panel's "...Of"
// call tells whether the control found is that panel. A call left empty does
// nothing (a getter gives its empty result).
#pragma once

#include <vector>

#include "core/KeyAssignment.h"
#include "core/ProfiledataRecords.h"
#include "dui/UIString.h"
#include "platform/win32.h"

namespace DuiLib {
class CControlUI;
}
class CDeviceProfileUI;
class CLightControlUI;
class CKeySetControlUI;
class CMacroControlUI;
class CShootControlUI;
class CMpDevicePowerUI;

struct PagePanelCalls {
  // CLightControlUI::SetAudioLightInfo
  void (*showAudioLight)(CLightControlUI* panel, const AudioLightSettings& info) = nullptr;
  // CLightControlUI::GetAudioLightInfo
  AudioLightSettings (*readAudioLight)(CLightControlUI* panel, bool updateColor) = nullptr;
  // CMpDevicePowerUI::ShowLayout
  void (*showPowerLayout)(CMpDevicePowerUI* widget, bool show) = nullptr;
  // CMpDevicePowerUI::ShowPowerReport
  void (*showPowerReport)(CMpDevicePowerUI* widget, const BYTE* bytes, unsigned length) = nullptr;

  // The control as that panel, or null when it is something else.
  CDeviceProfileUI* (*profilePanelOf)(DuiLib::CControlUI* control) = nullptr;
  CLightControlUI* (*lightPanelOf)(DuiLib::CControlUI* control) = nullptr;
  CKeySetControlUI* (*keySetPanelOf)(DuiLib::CControlUI* control) = nullptr;
  CMacroControlUI* (*macroPanelOf)(DuiLib::CControlUI* control) = nullptr;

  // CDeviceProfileUI
  void (*profileSetDeviceKind)(CDeviceProfileUI* panel, int kind) = nullptr;
  void (*profileSetPaths)(CDeviceProfileUI* panel, const DuiLib::CDuiString& userFolder,
                          const DuiLib::CDuiString& defaultProfile) = nullptr;
  void (*profileLoadList)(CDeviceProfileUI* panel) = nullptr;
  void (*profileSelectFeatureTab)(CDeviceProfileUI* panel, int tab) = nullptr;
  DuiLib::CDuiString (*profileCurrentId)(CDeviceProfileUI* panel) = nullptr;
  void (*profileReset)(CDeviceProfileUI* panel) = nullptr;

  // CLightControlUI
  void (*lightSetDeviceKind)(CLightControlUI* panel, int kind) = nullptr;
  void (*lightInitModeList)(CLightControlUI* panel, const std::vector<DuiLib::CDuiString>& names,
                            const std::vector<int>& visible, int maxBrightness, int maxSpeed) = nullptr;
  void (*lightShowSettings)(CLightControlUI* panel, const LightInfo& info) = nullptr;
  void (*lightSelectCustomMode)(CLightControlUI* panel, int index) = nullptr;
  int (*lightSelectedCustomMode)(CLightControlUI* panel) = nullptr;

  // CKeySetControlUI
  void (*keySetBindControls)(CKeySetControlUI* panel) = nullptr;
  void (*keySetSetDeviceKind)(CKeySetControlUI* panel, int kind) = nullptr;
  void (*keySetShowPanel)(CKeySetControlUI* panel, bool show) = nullptr;
  void (*keySetSetOwnerWindow)(CKeySetControlUI* panel, HWND owner) = nullptr;
  void (*keySetFillMacroList)(CKeySetControlUI* panel, const std::vector<DuiLib::CDuiString>& names) = nullptr;
  void (*keySetSetAssignment)(CKeySetControlUI* panel, const KeyAssignPair& pair) = nullptr;

  // CMacroControlUI
  void (*macroSetFolder)(CMacroControlUI* panel, const DuiLib::CDuiString& folder) = nullptr;
  void (*macroLoadList)(CMacroControlUI* panel) = nullptr;
  std::vector<DuiLib::CDuiString> (*macroNames)(CMacroControlUI* panel) = nullptr;

  // CShootControlUI
  CShootControlUI* (*shootPanelOf)(DuiLib::CControlUI* control) = nullptr;
  void (*shootSetUserFolder)(CShootControlUI* panel, const DuiLib::CDuiString& folder) = nullptr;
  void (*shootSetDefaultFolder)(CShootControlUI* panel, const DuiLib::CDuiString& folder) = nullptr;
  void (*shootInitControls)(CShootControlUI* panel) = nullptr;
  void (*shootSelectGun)(CShootControlUI* panel, int gun) = nullptr;
  void (*shootSelectBullet)(CShootControlUI* panel, int bullet) = nullptr;
};

// Installed before the pages are built; not changed while pages run.
void SetPagePanelCalls(const PagePanelCalls& calls);
const PagePanelCalls& GetPagePanelCalls();
