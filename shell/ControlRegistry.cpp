/*
 * Calls the four libraries' registration functions in turn, then gives the control factory a
 * creator for the class name CDeviceOptionUI.
 */
#include "shell/ControlRegistry.h"

#include "controls/ControlClasses.h"
#include "devices/DeviceClasses.h"
#include "dui/UIlib.h"
#include "panels/PanelClasses.h"
#include "shell/DeviceOptionUI.h"
#include "update/UpdateClasses.h"

void RegisterOwnControls() {
  RegisterControlClasses();
  RegisterPanelClasses();
  RegisterDeviceClasses();
  RegisterUpdateClasses();
  DuiLib::CControlFactory::GetInstance()->RegistControl(L"CDeviceOptionUI", &CreateDeviceOptionUI);
}
