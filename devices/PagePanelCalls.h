// The feature panels sit above the page base, so the base reaches the few
// panel operations it needs through these calls, which the panels install
// once at start-up. A call left empty does nothing.
#pragma once

#include "core/ProfiledataRecords.h"

class CLightControlUI;
class CMpDevicePowerUI;

struct PagePanelCalls {
  // CLightControlUI::SetAudioLightInfo
  void (*showAudioLight)(CLightControlUI* panel, const AudioLightSettings& info) = nullptr;
  // CLightControlUI::GetAudioLightInfo
  AudioLightSettings (*readAudioLight)(CLightControlUI* panel, bool updateColor) = nullptr;
  // CMpDevicePowerUI::ShowLayout
  void (*showPowerLayout)(CMpDevicePowerUI* widget, bool show) = nullptr;
};

// Installed before the pages are built; not changed while pages run.
void SetPagePanelCalls(const PagePanelCalls& calls);
const PagePanelCalls& GetPagePanelCalls();
