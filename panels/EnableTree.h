// Enabling a layout of a panel: the layout blocks input to its children, and
// each child takes the same state so that it also looks enabled or disabled.
#pragma once

#include "dui/UIlib.h"

void SetTreeEnabled(DuiLib::CControlUI* root, bool enabled);
