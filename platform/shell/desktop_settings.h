// The desktop's own keyboard and mouse settings: which settings program of
// the running desktop opens that page, and starting it. Programs are looked
// up on the PATH (absolute folders only) and started without a shell, with
// fixed arguments.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class DesktopSettingsPage { kKeyboard, kMouse };

// The command (the program's absolute path first) that opens the page on
// the desktops named by `desktops` (XDG_CURRENT_DESKTOP's form, names joined
// by ':'), searching `path` (PATH's form). A desktop the table does not know,
// or none named, takes the first known program found; a known desktop
// without its program gives an empty command.
std::vector<std::string> FindDesktopSettingsCommand(DesktopSettingsPage page, const std::string& desktops,
                                                    const std::string& path);

// Starts the command for this process's desktop and PATH without waiting for
// it; false when the desktop has none or it could not be started.
bool OpenDesktopSettings(DesktopSettingsPage page);

}  // namespace platform
