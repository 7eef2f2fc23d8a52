/*
 * Keeps a constant table that pairs class name strings with creation functions and hands each pair
 * to the shared CControlFactory, so that a control can be built from its name alone.
 */
#include "controls/ControlClasses.h"

#include "controls/DeviceKeyButtonUI.h"
#include "controls/DrawnControls.h"
#include "controls/HandImgButtons.h"
#include "controls/ListElements.h"
#include "dui/UIDlgBuilder.h"

using namespace DuiLib;

namespace {

struct ControlClass {
  const wchar_t* name;
  CreateClass create;
};

// The names are lookup keys and need not equal what GetClass() returns: L"CDeviceKeyButtonUI"
// creates a control whose class is "DeviceKeyButton".
constexpr ControlClass kControlClasses[] = {
    {L"CCircleProgressUI", &CreateCircleProgressUI},
    {L"CChartViewUI", &CreateChartViewUI},
    {L"CWndUI", &CreateWndUI},
    {L"CSelectPanelUI", &CreateSelectPanelUI},
    {L"CDeviceKeyButtonUI", &CreateDeviceKeyButtonUI},
    {L"CCloudShareListItemUI", &CreateCloudShareListItemUI},
    {L"CComboEditContainerElementUI", &CreateComboEditContainerElementUI},
    {L"CHandImgButtonUI", &CreateHandImgButtonUI},
    {L"CHandImgSelectButtonUI", &CreateHandImgSelectButtonUI},
    {L"CRedioMacroButtonUI", &CreateRedioMacroButtonUI},
    {L"CAudioRecordUI", &CreateAudioRecordUI},
};

}  // namespace

void RegisterControlClasses() {
  CControlFactory* factory = CControlFactory::GetInstance();
  for (const ControlClass& c : kControlClasses) factory->RegistControl(c.name, c.create);
}
