#include "panels/PanelClasses.h"

#include "devices/PagePanelCalls.h"
#include "dui/UIDlgBuilder.h"
#include "panels/DeviceProfileUI.h"
#include "panels/MagicControlUI.h"
#include "panels/MpDevicePowerUI.h"
#include "panels/ShootControlUI.h"
#include "panels/Voice6533ControlUI.h"

using namespace DuiLib;

namespace {

struct PanelClass {
  const wchar_t* name;
  CreateClass create;
};

constexpr PanelClass kPanelClasses[] = {
    {L"CMpDevicePowerUI", &CreateMpDevicePowerUI}, {L"CDeviceProfileUI", &CreateDeviceProfileUI},
    {L"CMagicControlUI", &CreateMagicControlUI},   {L"CVoice6533ControlUI", &CreateVoice6533ControlUI},
    {L"CShootControlUI", &CreateShootControlUI},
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
  calls.profilePanelOf = [](CControlUI* control) -> CDeviceProfileUI* {
    return dynamic_cast<CDeviceProfileUI*>(control);
  };
  calls.profileSetDeviceKind = [](CDeviceProfileUI* panel, int kind) { panel->SetDeviceKind(kind); };
  calls.profileSetPaths = [](CDeviceProfileUI* panel, const CDuiString& folder, const CDuiString& templ) {
    panel->SetPaths(folder, templ);
  };
  calls.profileLoadList = [](CDeviceProfileUI* panel) { panel->LoadProfileList(); };
  calls.profileSelectFeatureTab = [](CDeviceProfileUI* panel, int tab) { panel->SelectFeatureTab(tab); };
  calls.profileCurrentId = [](CDeviceProfileUI* panel) { return panel->GetCurrentProfileId(); };
  calls.profileReset = [](CDeviceProfileUI* panel) { panel->ResetProfile(); };
  calls.shootPanelOf = [](CControlUI* control) {
    return control ? static_cast<CShootControlUI*>(control->GetInterface(L"ShootControl")) : nullptr;
  };
  calls.shootSetUserFolder = [](CShootControlUI* panel, const CDuiString& folder) { panel->SetUserFolder(folder); };
  calls.shootSetDefaultFolder = [](CShootControlUI* panel, const CDuiString& folder) {
    panel->SetDefaultFolder(folder);
  };
  calls.shootInitControls = [](CShootControlUI* panel) { panel->InitControls(); };
  calls.shootSelectGun = [](CShootControlUI* panel, int gun) { panel->SelectGun(gun); };
  calls.shootSelectBullet = [](CShootControlUI* panel, int bullet) { panel->SelectBullet(bullet); };
  SetPagePanelCalls(calls);
}
