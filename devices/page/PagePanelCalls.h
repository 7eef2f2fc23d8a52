// The feature panels sit above the device pages, so the pages reach the
// panel operations they need through these calls, which the panels install
// once at start-up. A page finds a panel by its name; the panel's "...Of"
// call tells whether the control found is that panel. A call left empty does
// nothing (a getter gives its empty result).
#pragma once

#include <vector>

#include "core/KeyAssignment.h"
#include "dui/UIString.h"
#include "platform/win32.h"

namespace DuiLib {
class CControlUI;
}
class CKeySetControlUI;
class CMacroControlUI;
class CShootControlUI;

struct PagePanelCalls {
  // The control as that panel, or null when it is something else.
  CKeySetControlUI* (*keySetPanelOf)(DuiLib::CControlUI* control) = nullptr;
  CMacroControlUI* (*macroPanelOf)(DuiLib::CControlUI* control) = nullptr;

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
