/*
 * Checks which command is chosen to open a desktop's keyboard or mouse page. Folders of small
 * executable scripts take the place of installed programs, and the desktop names and the search
 * path are passed in as arguments, so the result does not depend on the machine. The commands are
 * only compared, never run.
 */
#include "platform/shell/desktop_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::DesktopSettingsPage;

// A folder holding stand-ins for the named programs.
std::string Folder(const TempDir& dir, const std::string& name, std::initializer_list<const char*> programs,
                   bool executable = true) {
  const fs::path folder = dir.file(name);
  fs::create_directories(folder);
  for (const char* p : programs) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // permissions change.
    std::ofstream(folder / p) << "#!/bin/sh\n";
    fs::permissions(folder / p, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  }
  return folder.string();
}

TEST(DesktopSettings, TheRunningDesktopsOwnProgramOpensTheKeyboardOrMousePage) {
  TempDir dir;
  const std::string gnome = Folder(dir, "gnome", {"gnome-control-center"});
  const std::string kde = Folder(dir, "kde", {"kcmshell5"});
  const std::string xfce = Folder(dir, "xfce", {"xfce4-keyboard-settings", "xfce4-mouse-settings"});
  const std::string plain = Folder(dir, "plain", {"gnome-control-center"}, false);
  // An empty command means nothing suitable was found. A known desktop does not borrow another's
  // program, yet with no desktop named an installed program is enough.
  const struct {
    const char* what;
    std::string desktops, path;
    DesktopSettingsPage page;
    std::vector<std::string> command;
  } cases[] = {
      {"GNOME keyboard", "GNOME", gnome, DesktopSettingsPage::kKeyboard, {gnome + "/gnome-control-center", "keyboard"}},
      {"GNOME named second",
       "ubuntu:GNOME",
       gnome,
       DesktopSettingsPage::kMouse,
       {gnome + "/gnome-control-center", "mouse"}},
      {"KDE's older tool", "KDE", gnome + ":" + kde, DesktopSettingsPage::kMouse, {kde + "/kcmshell5", "kcm_mouse"}},
      {"XFCE's mouse program", "XFCE", xfce, DesktopSettingsPage::kMouse, {xfce + "/xfce4-mouse-settings"}},
      {"a known desktop without its program", "KDE", gnome, DesktopSettingsPage::kKeyboard, {}},
      {"no desktop named", "", xfce, DesktopSettingsPage::kKeyboard, {xfce + "/xfce4-keyboard-settings"}},
      {"an unknown desktop, nothing found", "Sway", dir.file("none"), DesktopSettingsPage::kKeyboard, {}},
      {"not executable", "GNOME", plain, DesktopSettingsPage::kKeyboard, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FindDesktopSettingsCommand(c.page, c.desktops, c.path), c.command) << c.what;
  }
  // Relative and empty entries would search the current folder: never.
  const fs::path before = fs::current_path();
  // The program stands in this folder, so each of the three entries below (empty, "." and
  // "../gnome") would find it if it were searched.
  fs::current_path(gnome);
  EXPECT_TRUE(platform::FindDesktopSettingsCommand(DesktopSettingsPage::kKeyboard, "GNOME", ":.:../gnome").empty());
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  fs::current_path(before);
}

}  // namespace
