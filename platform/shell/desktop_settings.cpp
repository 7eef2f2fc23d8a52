/*
 * Turns a settings page into a command and starts it as a separate process. The desktop names are
 * matched, without regard to case, against a fixed table, and a row is used only if its program is
 * found on the search path. The first usable row wins, so both the order of the named desktops and
 * the order of the table decide the choice. The launch hands the finished argument list to
 * posix_spawn, and a detached thread collects the child's exit status.
 */
#include "platform/shell/desktop_settings.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <strings.h>
#include <thread>

extern char** environ;

namespace platform {
namespace {

struct SettingsProgram {
  const char* desktop;  // as XDG_CURRENT_DESKTOP names it
  const char* keyboardProgram;
  const char* keyboardArg;  // null: the program opens on that page by itself
  const char* mouseProgram;
  const char* mouseArg;
};

// The desktops' own settings programs, the usual one of each desktop first.
constexpr SettingsProgram kPrograms[] = {
    {"GNOME", "gnome-control-center", "keyboard", "gnome-control-center", "mouse"},
    {"Budgie", "budgie-control-center", "keyboard", "budgie-control-center", "mouse"},
    {"KDE", "systemsettings", "kcm_keyboard", "systemsettings", "kcm_mouse"},
    {"KDE", "systemsettings5", "kcm_keyboard", "systemsettings5", "kcm_mouse"},
    {"KDE", "kcmshell6", "kcm_keyboard", "kcmshell6", "kcm_mouse"},
    {"KDE", "kcmshell5", "kcm_keyboard", "kcmshell5", "kcm_mouse"},
    {"XFCE", "xfce4-keyboard-settings", nullptr, "xfce4-mouse-settings", nullptr},
    {"MATE", "mate-keyboard-properties", nullptr, "mate-mouse-properties", nullptr},
    {"X-Cinnamon", "cinnamon-settings", "keyboard", "cinnamon-settings", "mouse"},
    {"LXQt", "lxqt-config-input", nullptr, "lxqt-config-input", nullptr},
};

// Empty parts are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty part, so
// callers must cope with empty names.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (start <= text.size()) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// The program's place in an absolute folder of the PATH; empty when none
// holds it as an executable file. Relative and empty entries (the current
// folder) are never searched.
std::string FindOnPath(const std::string& program, const std::string& path) {
  for (const std::string& folder : Split(path, ':')) {
    if (folder.empty() || folder[0] != '/') continue;
    const std::string file = folder + "/" + program;
    struct stat st {};
    // A folder can also pass the X_OK test, where it means the folder may be entered, hence the
    // check for a regular file. stat follows links, so a link to a program counts.
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) return file;
  }
  return {};
}

std::vector<std::string> CommandOf(const SettingsProgram& p, DesktopSettingsPage page, const std::string& path) {
  const bool mouse = page == DesktopSettingsPage::kMouse;
  const std::string file = FindOnPath(mouse ? p.mouseProgram : p.keyboardProgram, path);
  if (file.empty()) return {};
  std::vector<std::string> command{file};
  if (const char* arg = mouse ? p.mouseArg : p.keyboardArg) command.emplace_back(arg);
  return command;
}

bool IsKnownDesktop(const std::string& desktop) {
  for (const SettingsProgram& p : kPrograms) {
    if (::strcasecmp(p.desktop, desktop.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> FindDesktopSettingsCommand(DesktopSettingsPage page, const std::string& desktops,
                                                    const std::string& path) {
  bool known = false;
  // With "ubuntu:GNOME" the first name matches no row and is skipped, then the GNOME row is tried.
  // A desktop with several rows, such as KDE, falls through to its next program until one is
  // installed.
  for (const std::string& desktop : Split(desktops, ':')) {
    if (!IsKnownDesktop(desktop)) continue;
    known = true;
    for (const SettingsProgram& p : kPrograms) {
      if (::strcasecmp(p.desktop, desktop.c_str()) != 0) continue;
      if (std::vector<std::string> command = CommandOf(p, page, path); !command.empty()) return command;
    }
  }
  if (known) return {};
  for (const SettingsProgram& p : kPrograms) {
    if (std::vector<std::string> command = CommandOf(p, page, path); !command.empty()) return command;
  }
  return {};
}

bool OpenDesktopSettings(DesktopSettingsPage page) {
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  const char* path = std::getenv("PATH");
  const std::vector<std::string> command = FindDesktopSettingsCommand(page, desktops ? desktops : "", path ? path : "");
  if (command.empty()) return false;
  std::vector<char*> argv;
  // The pointers borrow the strings in command, which must stay unchanged until the spawn returns;
  // the cast only meets the signature of posix_spawn, which does not modify them.
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so any value but 0 means that nothing was
  // started.
  if (::posix_spawn(&pid, command[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // The settings program outlives the click; it is reaped when it ends.
  std::thread([pid] {
    int status = 0;
    // Without this wait the ended child would stay a zombie for as long as this process runs; a
    // signal that interrupts the wait must not end it early.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
  return true;
}

}  // namespace platform
