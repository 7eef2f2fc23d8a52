// A window's DPI: skin sizes are written for 96 DPI and scaled by it.
#pragma once

#include "platform/win32.h"

namespace DuiLib {

class CDPI {
 public:
  // The value is never 0, because SetScale turns 0 into 96, so ScaleBack can divide by it.
  int GetDPI() const { return m_nDPI; }
  // Percent of 96 DPI (100 at 96, 150 at 144).
  int GetScale() const { return m_nDPI * 100 / 96; }
  void SetScale(UINT uDPI) { m_nDPI = uDPI ? static_cast<int>(uDPI) : 96; }
  // Multiplies before dividing so that the fraction survives until the end, then truncates toward
  // zero: 5 at 144 DPI gives 7. Scaling back can therefore lose a unit, as 7 gives 4.
  int Scale(int iValue) const { return m_nDPI == 96 ? iValue : iValue * m_nDPI / 96; }
  int ScaleBack(int iValue) const { return m_nDPI == 96 ? iValue : iValue * 96 / m_nDPI; }
  RECT Scale(RECT rc) const { return RECT{Scale(rc.left), Scale(rc.top), Scale(rc.right), Scale(rc.bottom)}; }
  void Scale(RECT* rc) const { *rc = Scale(*rc); }
  void ScaleBack(RECT* rc) const {
    *rc = RECT{ScaleBack(rc->left), ScaleBack(rc->top), ScaleBack(rc->right), ScaleBack(rc->bottom)};
  }
  POINT Scale(POINT pt) const { return POINT{Scale(pt.x), Scale(pt.y)}; }
  void Scale(POINT* pt) const { *pt = Scale(*pt); }
  SIZE Scale(SIZE sz) const { return SIZE{Scale(sz.cx), Scale(sz.cy)}; }
  void Scale(SIZE* sz) const { *sz = Scale(*sz); }

 private:
  int m_nDPI = 96;
};

}  // namespace DuiLib
