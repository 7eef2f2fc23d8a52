// A layout that places its children in rows, left to right, and starts a new
// row when the next child does not fit. A row's spare width is shared by its
// children and each child of a row takes the row's height, so the cards of a
// panel line up whether a page gives it a wide strip or a narrow column.
#pragma once

#include "dui/UIContainer.h"

class CWrapLayoutUI : public DuiLib::CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

DuiLib::CControlUI* CreateWrapLayoutUI();
