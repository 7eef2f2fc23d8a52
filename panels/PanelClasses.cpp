/*
 * Enters each panel class of a fixed table into the DuiLib control factory, which creates controls
 * by class name. RegisterPanelClasses has to run before a layout that names one of these classes
 * is built.
 */
#include "panels/PanelClasses.h"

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

// Pairs the name a layout uses with the function that makes the control; a new panel needs a row
// in the table below.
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

}  // namespace

void RegisterPanelClasses() {
  CControlFactory* factory = CControlFactory::GetInstance();
  for (const PanelClass& c : kPanelClasses) factory->RegistControl(c.name, c.create);
}
