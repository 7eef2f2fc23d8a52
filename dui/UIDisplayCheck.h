// Why no display could be opened, in words for the user: the display names
// of the environment are tried once more, and what stopped each is told.
#pragma once

#include <functional>
#include <string>

namespace DuiLib::gtkhost {

// Said after GTK could not start: "no desktop session ..." when neither
// DISPLAY nor WAYLAND_DISPLAY is set, else what went wrong with the display
// named (not reachable and why, refused, a malformed name, a missing screen).
std::string DisplayFailure();

// Whether the display named by the environment takes a connection now.
bool DisplayTakesConnection();

// Runs start; while it fails and the display takes a connection when asked
// again (a server busy or restarting refuses one and takes the next), start
// runs again on it, at most retries more times. True once start succeeded.
bool StartWithRetry(const std::function<bool()>& start, const std::function<bool()>& takesConnection, int retries);

}  // namespace DuiLib::gtkhost
