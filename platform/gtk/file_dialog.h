// Open and save dialogs through GTK's native file chooser, which uses the
// desktop portal where there is one. Filters come in the program's form:
// "label", "patterns" pairs, either zero-separated (ending in two zeros) or
// "|"-separated; patterns are ";"-separated ("*.json;").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"

namespace platform {

struct FileFilter {
  std::wstring label;
  std::vector<std::wstring> patterns;  // "*.json"
};
// Parses either form. A label without its patterns is dropped.
std::vector<FileFilter> ParseFileFilters(std::wstring_view text);
// The extension ("json") a save through that filter adds, empty for "*.*" and the like.
std::wstring FilterExtension(const FileFilter& filter);
// The pattern as the chooser takes it: letters match either case
// ("*.shoot" lists "ShootData_0.Shoot"), as the system's own dialogs do.
std::wstring CaseFreePattern(std::wstring_view pattern);

struct FileDialogRequest {
  bool save = false;
  HWND owner = nullptr;
  std::wstring title;
  std::vector<FileFilter> filters;
  int filter_index = 0;  // zero-based
};
struct FileDialogAnswer {
  bool accepted = false;
  std::wstring path;
  int filter_index = -1;  // the filter chosen in the dialog, -1 when unknown
};

// The interactive part, replaced by tests.
class FileDialogUi {
 public:
  virtual ~FileDialogUi() = default;
  // Runs the chooser; a save chooser already confirms overwriting the name as typed.
  virtual FileDialogAnswer Choose(const FileDialogRequest& request) = 0;
  // Asks whether an existing file may be replaced (after an extension was added).
  virtual bool ConfirmReplace(HWND owner, const std::wstring& path) = 0;
};
// Installs a replacement; null restores the GTK dialogs.
void SetFileDialogUi(FileDialogUi* ui);
// Lets the dialogs find the GTK window of an owner handle (the window host sets it).
void SetDialogParentResolver(std::function<void*(HWND)> resolver);

// Whether the session bus offers the desktop portal (running or startable),
// whose file chooser is the desktop's own.
bool DesktopOffersPortal();
// Makes GTK use the portal's chooser where the desktop offers one (GTK does so
// by itself only inside a sandbox); a GTK_USE_PORTAL the user set is kept.
// Called before the first dialog.
void PreferDesktopPortal();
// The theme's dark variant for the dialogs drawn in this process (the chooser
// without a portal, the replace question).
void PreferDarkDialogs();

// True with the chosen full path; false when the user cancels (path unchanged).
// A save adds the chosen filter's extension to a name typed without one and
// asks before replacing an existing file.
bool ShowOpenFileDialog(HWND owner, std::wstring_view filter, std::wstring* path, const std::wstring& title = L"");
bool ShowSaveFileDialog(HWND owner, std::wstring_view filter, std::wstring* path, const std::wstring& title = L"");

}  // namespace platform

// The common dialog calls, over the functions above. The filter may use
// either form; the chosen path is written to lpstrFile (up to nMaxFile).
struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;
#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
