/*
 * Makes the update list's row class known to the control factory by name.
 */
#include "update/UpdateControls.h"

#include "dui/UIlib.h"
#include "update/UpdateInfoListItemUI.h"

void RegisterUpdateControls() {
  DuiLib::CControlFactory::GetInstance()->RegistControl(L"CUpdateInfoListItemUI", &CreateUpdateInfoListItemUI);
}
