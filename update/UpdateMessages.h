// Messages between the settings window and its owner.
#pragma once

#include "platform/win32.h"

// To the owner: the user chose an interface language (wParam its index);
// from the owner to its child windows: the interface language changed.
constexpr UINT kMsgLanguageChanged = 0x0C11;
// To the owner: "everything is up to date" is shown.
constexpr UINT kMsgUpdateSeen = 0x0C16;
// The registered message of the firmware updater's reports (wParam 1 done,
// 2 and 3 failed, 4 progress with the percentage in lParam).
constexpr const wchar_t* kFirmwareReportMessageName = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}";
