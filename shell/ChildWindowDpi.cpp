/*
 * Passes listed DPI values through; 100, for example, becomes 96.
 */
#include "shell/ChildWindowDpi.h"

#include "platform/debug.h"

int ChildWindowDpi(int dpi) {
  for (int known : {48, 72, 96, 120, 144, 168, 192}) {
    if (dpi == known) return dpi;
  }
  OutputDebugStringW(L"SET_WND DPI SET ERROR");
  return 96;
}
