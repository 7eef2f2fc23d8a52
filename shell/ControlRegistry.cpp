#include "shell/ControlRegistry.h"

#include "controls/ControlClasses.h"
#include "devices/DeviceClasses.h"
#include "dui/UIlib.h"
#include "panels/PanelClasses.h"
#include "shell/DeviceOptionUI.h"

void RegisterOwnControls() {
  RegisterControlClasses();
  RegisterPanelClasses();
  RegisterDeviceClasses();
  DuiLib::CControlFactory::GetInstance()->RegistControl(L"CDeviceOptionUI", &CreateDeviceOptionUI);
}
