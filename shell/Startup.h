// Start-up and lifetime of the process: private fonts, the single-instance
// rule, the skin and the own control classes, the main window and the order
// in which everything ends.
#pragma once

#include <string>

#include "platform/win32.h"

// One font file beside the program, added for this process only.
class PrivateFont {
 public:
  PrivateFont();
  bool Load(const wchar_t* relativePath);
  void Unload();

 private:
  std::wstring m_Path;
  bool m_bLoaded = false;
};

// Skin from plain files under "skin\" with the index "res.xml", then the
// program's own control classes.
void InitSkinResources();

// What standard error says when no window could be made: what stopped it
// (no display set, the display named and what went wrong with it, or the
// window itself).
std::string NoWindowReason();

// Where every due save is kept until it lands (the runtime folder, memory
// for one login session); empty where there is none.
std::string RunningCopyPath();
// What an earlier run could not land goes to the disk now, before the pages
// read their files and before any device is attached: the devices took
// those changes, and the files they get again at the attach are these. A
// journal, or an entry, that cannot be taken is set aside once and told.
// From here on each save is kept in the running copy until it lands.
void LandKeptSaves();

// 0 after a normal end or when another copy runs (it was woken); 1, with the
// reason on standard error, when the program could not start.
int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);
