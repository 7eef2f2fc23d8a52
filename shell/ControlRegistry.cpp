#include "shell/ControlRegistry.h"

#include "controls/DeviceKeyButtonUI.h"
#include "controls/DrawnControls.h"
#include "controls/HandImgButtons.h"
#include "controls/ListElements.h"
#include "core/MarluneUSBDevice.h"
#include "dui/UIlib.h"
#include "panels/MpDevicePowerUI.h"
#include "shell/DeviceOptionUI.h"
#include "update/UpdateControls.h"

using namespace DuiLib;

void RegisterOwnControls() {
  CControlFactory* factory = CControlFactory::GetInstance();
  factory->RegistControl(L"CCircleProgressUI", &CreateCircleProgressUI);
  factory->RegistControl(L"CChartViewUI", &CreateChartViewUI);
  factory->RegistControl(L"CWndUI", &CreateWndUI);
  factory->RegistControl(L"CSelectPanelUI", &CreateSelectPanelUI);
  factory->RegistControl(L"CDeviceKeyButtonUI", &CreateDeviceKeyButtonUI);
  factory->RegistControl(L"CCloudShareListItemUI", &CreateCloudShareListItemUI);
  factory->RegistControl(L"CDeviceOptionUI", &CreateDeviceOptionUI);
  factory->RegistControl(L"CMpDevicePowerUI", &CreateMpDevicePowerUI);
  factory->RegistControl(L"CComboEditContainerElementUI", &CreateComboEditContainerElementUI);
  factory->RegistControl(L"CHandImgButtonUI", &CreateHandImgButtonUI);
  factory->RegistControl(L"CHandImgSelectButtonUI", &CreateHandImgSelectButtonUI);
  factory->RegistControl(L"CRedioMacroButtonUI", &CreateRedioMacroButtonUI);
  factory->RegistControl(L"CAudioRecordUI", &CreateAudioRecordUI);
  factory->RegistControl(L"CMarluneUSBDevice", &CreateMarluneUSBDevice);
  // The mouse-pad and headset pages are the page base until their own classes exist.
  factory->RegistControl(L"CMarluneMousePadDevice", &CreateMarluneUSBDevice);
  factory->RegistControl(L"CMarluneHS6533Device", &CreateMarluneUSBDevice);
  RegisterUpdateControls();
}
