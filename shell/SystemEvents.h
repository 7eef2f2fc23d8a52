// System events for the main window from their desktop sources: suspend and
// resume from logind (WM_POWERBROADCAST), display changes from GDK
// (WM_DISPLAYCHANGE). Everything is optional: without a system bus or a
// display the window simply hears nothing.
#pragma once

#include "platform/win32.h"

class CSystemEvents {
 public:
  explicit CSystemEvents(HWND target);
  ~CSystemEvents();
  CSystemEvents(const CSystemEvents&) = delete;
  CSystemEvents& operator=(const CSystemEvents&) = delete;

  bool WatchesSleep() const;

  // Turns logind's PrepareForSleep(start) into the power event it stands for.
  static WPARAM PowerEventFor(bool sleepStarts);

  struct Impl;

 private:
  Impl* m_pImpl;
};
