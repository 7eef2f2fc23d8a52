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

void InstallLightPanelCalls(PagePanelCalls& calls) {
  calls.lightPanelOf = [](CControlUI* control) {
    return control ? static_cast<CLightControlUI*>(control->GetInterface(L"LightControl")) : nullptr;
  };
  calls.lightSetDeviceKind = [](CLightControlUI* panel, int kind) { panel->SetDeviceKind(kind); };
  calls.lightInitModeList = [](CLightControlUI* panel, const std::vector<CDuiString>& names,
                               const std::vector<int>& shown, int maxBrightness,
                               int maxSpeed) { panel->InitModeList(names, shown, maxBrightness, maxSpeed); };
  calls.lightShowSettings = [](CLightControlUI* panel, const LightInfo& info) { panel->ShowLightSettings(info); };
  calls.lightSelectCustomMode = [](CLightControlUI* panel, int index) { panel->SelectCustomMode(index); };
  calls.lightSelectedCustomMode = [](CLightControlUI* panel) { return panel->GetSelectedCustomMode(); };
  calls.showAudioLight = [](CLightControlUI* panel, const AudioLightSettings& info) { panel->SetAudioLightInfo(info); };
  calls.readAudioLight = [](CLightControlUI* panel, bool updateColor) { return panel->GetAudioLightInfo(updateColor); };
}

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
  InstallLightPanelCalls(calls);
  InstallKeySetPanelCalls(calls);
  calls.macroPanelOf = [](CControlUI* control) -> CMacroControlUI* { return dynamic_cast<CMacroControlUI*>(control); };
  calls.macroSetFolder = [](CMacroControlUI* panel, const CDuiString& folder) { panel->SetMacroFolder(folder); };
  calls.macroLoadList = [](CMacroControlUI* panel) { panel->LoadMacroList(); };
  calls.macroNames = [](CMacroControlUI* panel) { return panel->GetMacroNames(); };
  SetPagePanelCalls(calls);
}
