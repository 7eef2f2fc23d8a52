// A page holds its feature panels by the interfaces it drives them through
// (devices/page/PagePanels.h); the shell, above the panels, works with the
// panel classes themselves. Each gives null for a null page or a page
// without that panel.
#pragma once

#include "devices/page/MarluneUSBDevice.h"
#include "panels/DeviceProfileUI.h"
#include "panels/LightControlUI.h"
#include "panels/MpDevicePowerUI.h"

inline CLightControlUI* LightPanelOf(const CMarluneUSBDevice* page) {
  return page ? dynamic_cast<CLightControlUI*>(page->GetLightPanel()) : nullptr;
}

inline CDeviceProfileUI* ProfilePanelOf(const CMarluneUSBDevice* page) {
  return page ? dynamic_cast<CDeviceProfileUI*>(page->GetProfilePanel()) : nullptr;
}

inline CMpDevicePowerUI* PowerWidgetOf(const CMarluneUSBDevice* page) {
  return page ? dynamic_cast<CMpDevicePowerUI*>(page->GetPowerWidget()) : nullptr;
}
