#include "shell/ControlRegistry.h"

#include "core/MarluneUSBDevice.h"
#include "dui/UIlib.h"
#include "panels/MpDevicePowerUI.h"
#include "shell/DeviceOptionUI.h"

using namespace DuiLib;

void RegisterOwnControls() {
  CControlFactory* factory = CControlFactory::GetInstance();
  factory->RegistControl(L"CDeviceOptionUI", &CreateDeviceOptionUI);
  factory->RegistControl(L"CMpDevicePowerUI", &CreateMpDevicePowerUI);
  factory->RegistControl(L"CMarluneUSBDevice", &CreateMarluneUSBDevice);
  // The mouse-pad and headset pages are the page base until their own classes exist.
  factory->RegistControl(L"CMarluneMousePadDevice", &CreateMarluneUSBDevice);
  factory->RegistControl(L"CMarluneHS6533Device", &CreateMarluneUSBDevice);
}
