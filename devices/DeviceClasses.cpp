#include "devices/DeviceClasses.h"

#include "devices/headset/MarluneHS6533Device.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "devices/pad/MarluneMousePadDevice.h"
#include "devices/page/MarluneUSBDevice.h"
#include "dui/UIDlgBuilder.h"

using namespace DuiLib;

namespace {

struct DeviceClass {
  const wchar_t* factoryName;  // null: created only by its skin name
  const wchar_t* skinName;     // null: created only by its factory name
  CreateClass create;
};

// One row per page class; the page base is registered as well, under its
// factory name, for a skin that names it.
constexpr DeviceClass kDeviceClasses[] = {
    {L"CMarluneUSBDevice", nullptr, &CreateMarluneUSBDevice},
    {nullptr, L"MarluneKeyboardDevice", &CreateMarluneKeyboardDevice},
    {nullptr, L"MarluneMouseDevice", &CreateMarluneMouseDevice},
    {L"CMarluneMousePadDevice", L"MarluneMousePadDevice", &CreateMarluneMousePadDevice},
    {L"CMarluneHS6533Device", L"MarluneHS6533Device", &CreateMarluneHS6533Device},
};

}  // namespace

void RegisterDeviceClasses() {
  CControlFactory* factory = CControlFactory::GetInstance();
  for (const DeviceClass& c : kDeviceClasses) {
    if (c.factoryName) factory->RegistControl(c.factoryName, c.create);
    if (c.skinName) factory->RegistControl(c.skinName, c.create);
  }
}
