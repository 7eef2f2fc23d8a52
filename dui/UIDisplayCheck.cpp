/*
 * Finds out whether a display server can be reached and puts into words why one cannot. The
 * environment names the servers; Wayland is looked at before X11. Local sockets are dialled
 * directly because their errno tells the cause, while xcb makes the full X connection and reports
 * its own error class. StartWithRetry uses a reachability test to decide whether another start is
 * worthwhile, and DisplayFailure connects afresh to build its message, so it describes the state
 * at that moment.
 */
#include "dui/UIDisplayCheck.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace DuiLib::gtkhost {
namespace {

// An unset variable and an empty one give the same result, so callers test for empty only.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// errno of a connection to the local socket, 0 when it was taken.
int ConnectLocal(const std::string& path, bool abstract) {
  // Zeroed first: an abstract name needs its leading zero byte, and a file path its terminating
  // one.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  // Refuses a path that would fill sun_path completely, which always leaves a zero byte at the
  // end.
  if (path.size() + offset >= sizeof addr.sun_path) return ENAMETOOLONG;
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  // The length counts just the bytes in use. For an abstract socket it is part of the name, so
  // passing the whole structure would ask for a different socket.
  const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
  const int r = connect(fd, reinterpret_cast<const sockaddr*>(&addr), len);
  // Saved before close, which may overwrite errno.
  const int err = r == 0 ? 0 : errno;
  close(fd);
  return err;
}

// The local socket of an X display name (":N", ":N.S", "unix:N"); empty for
// a display over the network, whose reachability xcb alone tells.
std::string XSocketOf(const std::string& display) {
  // Searches from the right for the colon before the display number. For "unix:1.0" the host is
  // "unix", the number is cut from "1.0" to "1", and the result is /tmp/.X11-unix/X1.
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return {};
  const std::string host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return {};
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return {};
  return "/tmp/.X11-unix/X" + number;
}

std::string XFailure(const std::string& display) {
  const std::string named = "DISPLAY=" + display;
  // Whether anything listens is asked first: xcb does not say why a
  // connection failed, and a refusal looks the same as no server.
  if (const std::string path = XSocketOf(display); !path.empty()) {
    const int abstractErr = ConnectLocal(path, true);
    // The file socket is tried only when the abstract one fails, and its error is the one
    // reported. One success is enough to go on to xcb.
    const int pathErr = abstractErr == 0 ? 0 : ConnectLocal(path, false);
    if (pathErr != 0)
      return named + " cannot be reached" +
             (pathErr == ENOENT || pathErr == ECONNREFUSED ? ": no X server runs there" : "") + " (" + path + ": " +
             std::strerror(pathErr) + ")";
  }
  int screen = 0;  // asked for, so that a screen the server lacks is told
  xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
  const int err = xcb_connection_has_error(c);
  // Needed after a failure too, as xcb_connect returns an object even then. The error is read
  // before, since the connection is gone afterwards.
  xcb_disconnect(c);
  switch (err) {
    case 0:
      return "the X server of " + named +
             " took a connection when asked again, though not the first one (it was busy "
             "or restarting)";
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "DISPLAY=" + display + " is no display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the X server of " + named + " has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory while connecting to " + named;
    default:
      return "the X server of " + named +
             " refused the connection: not authorised (XAUTHORITY) or at its limit of clients; its own reason, when "
             "it gave one, is on the line above";
  }
}

std::string WaylandFailure(const std::string& name) {
  const std::string runtime = Env("XDG_RUNTIME_DIR");
  const std::string named = "WAYLAND_DISPLAY=" + name;
  // A name starting with a slash is a full path and needs no runtime directory; any other is taken
  // relative to it.
  if (name[0] != '/' && runtime.empty()) return named + " is set but XDG_RUNTIME_DIR is not";
  const std::string path = name[0] == '/' ? name : runtime + "/" + name;
  const int err = ConnectLocal(path, false);
  if (err != 0)
    return named + " cannot be reached" + (err == ENOENT || err == ECONNREFUSED ? ": no compositor runs there" : "") +
           " (" + path + ": " + std::strerror(err) + ")";
  return "the compositor of " + named + " takes connections, but GTK could not start on it";
}

// Makes the complete X connection, so a server that listens but refuses the client counts as not
// taking it.
bool XTakesConnection(const std::string& display) {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
  const bool taken = xcb_connection_has_error(c) == 0;
  xcb_disconnect(c);
  return taken;
}

bool WaylandTakesConnection(const std::string& name) {
  const std::string runtime = Env("XDG_RUNTIME_DIR");
  if (name[0] != '/' && runtime.empty()) return false;
  return ConnectLocal(name[0] == '/' ? name : runtime + "/" + name, false) == 0;
}

}  // namespace

// One reachable server is enough; X11 is asked only if Wayland is unset or fails.
bool DisplayTakesConnection() {
  const std::string wayland = Env("WAYLAND_DISPLAY");
  if (!wayland.empty() && WaylandTakesConnection(wayland)) return true;
  const std::string x11 = Env("DISPLAY");
  return !x11.empty() && XTakesConnection(x11);
}

// Calls start at most retries + 1 times, without a pause, and gives up early once no server takes
// a connection. With retries at 0 the connection test is not run at all.
bool StartWithRetry(const std::function<bool()>& start, const std::function<bool()>& takesConnection, int retries) {
  if (start()) return true;
  for (int i = 0; i < retries; ++i) {
    if (!takesConnection()) return false;
    if (start()) return true;
  }
  return false;
}

std::string DisplayFailure() {
  const std::string x11 = Env("DISPLAY");
  const std::string wayland = Env("WAYLAND_DISPLAY");
  if (x11.empty() && wayland.empty()) return "no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  std::string why;
  if (!wayland.empty()) why = WaylandFailure(wayland);
  // When both variables are set, both reasons are given, Wayland first, joined by "; ".
  if (!x11.empty()) why += (why.empty() ? "" : "; ") + XFailure(x11);
  return why;
}

}  // namespace DuiLib::gtkhost
