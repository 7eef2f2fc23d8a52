// The whole toolkit in one include (for windows and pages; controls include
// only what they use).
#pragma once

#include "dui/UIColorPalette.h"
#include "dui/UICombo.h"
#include "dui/UIContainer.h"
#include "dui/UIControl.h"
#include "dui/UIDPI.h"
#include "dui/UIDefine.h"
#include "dui/UIDlgBuilder.h"
#include "dui/UIEdit.h"
#include "dui/UILabel.h"
#include "dui/UIList.h"
#include "dui/UIManager.h"
#include "dui/UIProgress.h"
#include "dui/UIRender.h"
#include "dui/UIResourceManager.h"
#include "dui/UIScrollBar.h"
#include "dui/UIString.h"
#include "dui/UIVirtualList.h"
