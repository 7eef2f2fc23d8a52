#include "panels/PanelClasses.h"

#include "devices/PagePanelCalls.h"
#include "dui/UIDlgBuilder.h"
#include "panels/MagicControlUI.h"
#include "panels/MpDevicePowerUI.h"
#include "panels/Voice6533ControlUI.h"

using namespace DuiLib;

namespace {

struct PanelClass {
  const wchar_t* name;
  CreateClass create;
};

constexpr PanelClass kPanelClasses[] = {
    {L"CMpDevicePowerUI", &CreateMpDevicePowerUI},
    {L"CMagicControlUI", &CreateMagicControlUI},
    {L"CVoice6533ControlUI", &CreateVoice6533ControlUI},
};

}  // namespace

void RegisterPanelClasses() {
  CControlFactory* factory = CControlFactory::GetInstance();
  for (const PanelClass& c : kPanelClasses) factory->RegistControl(c.name, c.create);

  PagePanelCalls calls;
  calls.showPowerLayout = [](CMpDevicePowerUI* widget, bool show) {
    if (widget) widget->ShowLayout(show);
  };
  calls.showPowerReport = [](CMpDevicePowerUI* widget, const BYTE* bytes, unsigned length) {
    if (widget) widget->ShowPowerReport(bytes, length);
  };
  SetPagePanelCalls(calls);
}
