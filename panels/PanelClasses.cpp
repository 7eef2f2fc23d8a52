#include "panels/PanelClasses.h"

#include "devices/page/PagePanelCalls.h"
#include "dui/UIDlgBuilder.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/LightControlUI.h"
#include "panels/MacroControlUI.h"
#include "panels/MagicControlUI.h"
#include "panels/MpDevicePowerUI.h"
#include "panels/ShootControlUI.h"
#include "panels/Voice6533ControlUI.h"
#include "panels/WrapLayoutUI.h"

using namespace DuiLib;

namespace {

struct PanelClass {
  const wchar_t* name;
  CreateClass create;
};

// One row per class.
// clang-format off
constexpr PanelClass kPanelClasses[] = {
    {L"CMpDevicePowerUI", &CreateMpDevicePowerUI},
    {L"CDeviceProfileUI", &CreateDeviceProfileUI},
    {L"CMagicControlUI", &CreateMagicControlUI},
    {L"CVoice6533ControlUI", &CreateVoice6533ControlUI},
    {L"CShootControlUI", &CreateShootControlUI},
    {L"CLightControlUI", &CreateLightControlUI},
    {L"CKeySetControlUI", &CreateKeySetControlUI},
    {L"CWrapLayoutUI", &CreateWrapLayoutUI},
    {L"CMacroControlUI", &CreateMacroControlUI},
};
// clang-format on

void InstallKeySetPanelCalls(PagePanelCalls& calls) {
  calls.keySetPanelOf = [](CControlUI* control) {
    return control ? static_cast<CKeySetControlUI*>(control->GetInterface(L"KeySetControl")) : nullptr;
  };
  calls.keySetBindControls = [](CKeySetControlUI* panel) { panel->BindControls(); };
  calls.keySetSetDeviceKind = [](CKeySetControlUI* panel, int kind) { panel->SetDeviceKind(kind); };
  calls.keySetShowPanel = [](CKeySetControlUI* panel, bool show) { panel->ShowPanel(show); };
  calls.keySetSetOwnerWindow = [](CKeySetControlUI* panel, HWND owner) { panel->SetOwnerWindow(owner); };
  calls.keySetFillMacroList = [](CKeySetControlUI* panel, const std::vector<CDuiString>& names) {
    panel->FillMacroList(names);
  };
  calls.keySetSetAssignment = [](CKeySetControlUI* panel, const KeyAssignPair& pair) { panel->SetKeyAssignment(pair); };
}

}  // namespace

void RegisterPanelClasses() {
  CControlFactory* factory = CControlFactory::GetInstance();
  for (const PanelClass& c : kPanelClasses) factory->RegistControl(c.name, c.create);

  PagePanelCalls calls;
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
  InstallKeySetPanelCalls(calls);
  calls.macroPanelOf = [](CControlUI* control) -> CMacroControlUI* { return dynamic_cast<CMacroControlUI*>(control); };
  calls.macroSetFolder = [](CMacroControlUI* panel, const CDuiString& folder) { panel->SetMacroFolder(folder); };
  calls.macroLoadList = [](CMacroControlUI* panel) { panel->LoadMacroList(); };
  calls.macroNames = [](CMacroControlUI* panel) { return panel->GetMacroNames(); };
  SetPagePanelCalls(calls);
}
