// Message and timer numbers the device pages share with the windows that
// hold them, named once here, the lowest layer that uses them.
#pragma once

#include "platform/win32.h"

// Sent by a page to its notify window.
constexpr UINT kMsgDeviceProfileSwitched = 0x0D00;  // wParam = profile number
constexpr UINT kMsgDeviceBatteryLevel = 0x0D01;     // wParam = level

// Timers of a page's tab entry, which runs the page's periodic work; the
// pages arm the reload timer when their device asks for a reload.
enum DeviceOptionTimer : UINT {
  kTimerLedFrame = 1000,
  kTimerLinkCheck = 1001,
  kTimerReload = 1002,
  kTimerPage1003 = 1003,
  kTimerPage1004 = 1004,
  kTimerPower = 1005,
  kTimerLinkWatch = 1007,
};
