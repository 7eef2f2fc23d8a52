/*
 * Recursively sets the enabled state of a control and everything below it, parents before
 * children; null is ignored.
 */
#include "panels/EnableTree.h"

void SetTreeEnabled(DuiLib::CControlUI* root, bool enabled) {
  if (!root) return;
  root->SetEnabled(enabled);
  auto* container = static_cast<DuiLib::IContainerUI*>(root->GetInterface(L"IContainer"));
  if (!container) return;
  for (int i = 0; i < container->GetCount(); ++i) SetTreeEnabled(container->GetItemAt(i), enabled);
}
