// Why no display could be opened, in words for the user: the display names
// of the environment are tried once more, and what stopped each is told.
#pragma once

#include <string>

namespace DuiLib::gtkhost {

// Said after GTK could not start: "no desktop session ..." when neither
// DISPLAY nor WAYLAND_DISPLAY is set, else what went wrong with the display
// named (not reachable and why, refused, a malformed name, a missing screen).
std::string DisplayFailure();

}  // namespace DuiLib::gtkhost
