// Message numbers of the shell: the private ones used inside the process and
// the registered ones shared with cooperating programs.
#pragma once

#include "platform/win32.h"
#include "update/UpdateMessages.h"

// Private messages of the main window (the pages' own are in devices/page/PageMessages.h,
// those to and from the settings window in update/UpdateMessages.h).
constexpr UINT kMsgTray = 0x0401;
constexpr UINT kMsgHookSwitch = 0x041E;
constexpr UINT kMsgMenuClick = 0x0479;
constexpr UINT kMsgDebugOnly = 0x04C8;
constexpr UINT kMsgShowSettingProgress = 0x0C00;
constexpr UINT kMsgDeviceAdded = 0x0C12;
constexpr UINT kMsgDeviceRemoved = 0x0C13;
// The scan sees a device attached that nothing could open (wParam 1), or no longer (0).
constexpr UINT kMsgDevicesUnanswered = 0x0C14;
constexpr UINT kMsgOpenUpdatePage = 0x0C15;
constexpr UINT kMsgReserved0D02 = 0x0D02;
// A save failed, or one that had failed was written (shell/SaveStatus.h).
constexpr UINT kMsgSaveStatus = 0x0C20;

// Main-window timers.
constexpr UINT kTimerFitWindow = 1011;
constexpr UINT kTimerTrayMenu = 1032;
constexpr UINT kTimerApplyProfile = 1055;
constexpr UINT kTimerGameLight = 1066;
// The first show when the scan's first pass takes longer than kFirstShowLimitMs.
constexpr UINT kTimerFirstShow = 1077;
constexpr UINT kFirstShowLimitMs = 1000;
// The end waits for the saves: how often it looks.
constexpr UINT kTimerEndWait = 1088;
constexpr UINT kEndWaitMs = 200;
// The status line's notice of a damaged file has been there long enough.
constexpr UINT kTimerSaveNotice = 1099;

// Suspend and resume events of WM_POWERBROADCAST.
constexpr WPARAM kPbtSuspend = 4;
constexpr WPARAM kPbtResumeAutomatic = 0x12;

// The registered messages, each registered once by name.
struct ShellRegisteredMessages {
  // "Gaming device": sent by a second start, and posted by the device scan
  // when its first pass ends, which is what lets the main window show first.
  UINT singleInstance = 0;
  UINT firmwareProgress = 0;  // ...EBF15, from the outside firmware updater
  UINT lightsTaken = 0;       // ...EBF16, broadcast by this program
  UINT lightControl = 0;      // ...EBF17, from cooperating programs
  UINT deviceListQuery = 0;   // ...EBF18, from cooperating programs
  UINT audioRecord = 0;       // ...EBE19, to the audio-record program
  // Hook, mouse and game messages, in registration order.
  UINT hookKeySingleKey = 0, hookKeyHitKey = 0, hookKeyKbMacro = 0, hookKeyMsMacro = 0, hookKeyKbMacroSingle = 0,
       hookKeyKbMacroPrevious = 0, hookKeyKbMacroLater = 0, hookMouSingleKey = 0, hookMouHitKey = 0, hookMouKbMacro = 0,
       hookMouMsMacro = 0, hookKeyMsMacroSingle = 0, hookKeyMsMacroPrevious = 0, hookKeyMsMacroLater = 0,
       mouseRButtonDown = 0, mouseLButtonUp = 0, mouseLButtonDown = 0, mouseRButtonUp = 0, mouseMove = 0;
  UINT gameStart = 0, gameEnd = 0, gameKill = 0, gameDeath = 0;
};

// The static set (hook, mouse and game messages) is registered on first use;
// RegisterStartupMessages adds the single-instance and the GUID-named ones.
ShellRegisteredMessages& ShellMessages();
void RegisterSingleInstanceMessage();
void RegisterGuidMessages();
// The 20 hook and mouse messages in their registration order (the message filter's list).
void HookAndMouseMessages(UINT out[20]);
