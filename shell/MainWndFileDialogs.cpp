// The open and save dialogs of the main window (the desktop's file chooser)
// and the import and export of the current device's selected profile.
#include <vector>

#include "devices/page/MarluneUSBDevice.h"
#include "panels/DeviceProfileUI.h"
#include "platform/gtk/file_dialog.h"
#include "shell/MainWnd.h"
#include "shell/PanelsOfPage.h"

using namespace DuiLib;

namespace {

constexpr DWORD kFileBufferLength = 26261;
constexpr DWORD kDialogFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_READONLY;
constexpr wchar_t kProfileFilter[] = L"Profile Files(*.json)\0*.json;\0";

int RunFileDialog(bool save, LPCWSTR filter, HWND owner, CDuiString& path) {
  std::vector<wchar_t> buffer(kFileBufferLength, 0);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = 88;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = kFileBufferLength;
  ofn.lpstrTitle = L"";
  ofn.Flags = kDialogFlags;
  ofn.lpstrDefExt = L"*.*";
  if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return 0;
  path = buffer.data();
  return 1;
}

}  // namespace

int CMainWnd::PickOpenFile(LPCWSTR filter, HWND owner, CDuiString& path, int) {
  return RunFileDialog(false, filter, owner, path);
}

int CMainWnd::PickSaveFile(LPCWSTR filter, HWND owner, CDuiString& path, int) {
  return RunFileDialog(true, filter, owner, path);
}

void CMainWnd::ImportProfile() {
  CMarluneUSBDevice* page = GetCurrentDevice();
  CDeviceProfileUI* panel = ProfilePanelOf(page);
  if (!panel || panel->GetSelectedIndex() == -1) return;
  CDuiString path;
  if (!PickOpenFile(kProfileFilter, m_hWnd, path, 1)) return;
  // The panel reads and checks the file before anything is written; a file
  // that is no profile of this device is ignored.
  panel->ImportProfile(path);
}

void CMainWnd::ExportProfile() {
  CMarluneUSBDevice* page = GetCurrentDevice();
  CDeviceProfileUI* panel = ProfilePanelOf(page);
  if (!panel || panel->GetSelectedIndex() == -1) return;
  CDuiString path;
  if (!PickSaveFile(kProfileFilter, m_hWnd, path, 1) || path.IsEmpty()) return;
  panel->ExportProfile(path);
}
