/*
 * Lets skins create the update row control by its class name.
 */
#include "update/UpdateClasses.h"

#include "dui/UIDlgBuilder.h"
#include "update/UpdateInfoListItemUI.h"

void RegisterUpdateClasses() {
  DuiLib::CControlFactory::GetInstance()->RegistControl(L"CUpdateInfoListItemUI", &CreateUpdateInfoListItemUI);
}
