#include "shell/SkinFrame.h"

#include <cstdint>

#include "core/SkinChange.h"
#include "core/TextHelpers.h"
#include "platform/gtk/file_dialog.h"
#include "platform/shell/folders.h"
#include "platform/shell/ini.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kStandardImage = L"common/background.png";
constexpr const wchar_t* kImageFilter = L"(*.png) | *.png |(*.*)|*.*||";
constexpr DWORD kNoActivate = 0x08000000L;  // WS_EX_NOACTIVATE

void Broadcast(bool color, DWORD value, const CDuiString& image) {
  SkinChangedParam param;
  param.bColor = color;
  param.bkcolor = value;
  param.bgimage = image;
  BroadcastSkinChange(GetSkinChangeObserver(), param);
}

void RecordImage(const wchar_t* flags, const CDuiString& image) {
  // A failed write changes nothing for the user: the choice is already shown.
  const std::wstring file = CSkinFrame::SettingsFile();
  WritePrivateProfileStringW(L"SKINIMAGE", L"FLAGS", flags, file.c_str());
  WritePrivateProfileStringW(L"SKINIMAGE", L"IMAGE", image.GetData(), file.c_str());
}

}  // namespace

CSkinFrame::CSkinFrame(HWND owner, CControlUI* anchor) : m_hOwner(owner), m_pAnchor(anchor) {
  // Owned by the main window so it stays above it and goes with it.
  Create(owner, L"skinframe", WS_POPUP | WS_VISIBLE, kNoActivate | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 0, 0);
}

std::wstring CSkinFrame::SettingsFile() {
  const std::wstring folder = platform::LocalAppDataFolder() + L"\\ZELMORA";
  platform::CreateDirectories(folder);
  return folder + L"\\main.ini";
}

CDuiString CSkinFrame::StoredImage() {
  const std::wstring file = platform::LocalAppDataFolder() + L"\\ZELMORA\\main.ini";
  wchar_t flags[8] = {};
  wchar_t image[MAX_PATH] = {};
  GetPrivateProfileStringW(L"SKINIMAGE", L"FLAGS", L"", flags, 8, file.c_str());
  GetPrivateProfileStringW(L"SKINIMAGE", L"IMAGE", L"", image, MAX_PATH, file.c_str());
  const std::wstring path = image;
  if (std::wstring(flags) != L"1" || path.empty()) return CDuiString();
  // Only the chooser's own pictures are recorded: a path inside the skin.
  const bool inside = path.front() != L'/' && path.front() != L'\\' && path.find(L"..") == std::wstring::npos &&
                      path.find(L':') == std::wstring::npos;
  const std::string resource = platform::NativePath(CPaintManagerUI::GetResourceFile(path.c_str()).GetData());
  if (!inside || platform::InspectRegularFile(resource, SIZE_MAX) != platform::FileRead::kOk) {
    DebugOutput(L"skin: the recorded background " + path + L" is no picture of the skin; the standard one is shown\n");
    return CDuiString();
  }
  return CDuiString(path.c_str());
}

void CSkinFrame::InitWindow() {
  // The name the desktop lists it by.
  ::SetWindowTextW(m_hWnd, CResourceManager::GetInstance()->GetText(L"skin_window_title"));
  // As large as the window it belongs to.
  if (m_pAnchor && m_pAnchor->GetManager()) m_pm.SetDPI(m_pAnchor->GetManager()->GetDPIObj()->GetDPI());
  Reposition();
}

void CSkinFrame::Reposition() {
  if (!m_pAnchor) return;
  const RECT anchor = m_pAnchor->GetPos();
  const SIZE size = m_pm.GetInitSize();
  // The chooser's right edge lines up with the button's, directly below it.
  POINT pt{anchor.right - size.cx, anchor.bottom};
  ::ClientToScreen(m_hOwner, &pt);
  ::SetWindowPos(m_hWnd, nullptr, pt.x, pt.y, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE);
}

void CSkinFrame::OnFinalMessage(HWND hWnd) {
  WindowImplBase::OnFinalMessage(hWnd);
  delete this;
}

LRESULT CSkinFrame::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // The file chooser takes the focus while it is open; the chooser closes after it.
  if (!m_bPicking) Close(0);
  bHandled = TRUE;
  return 0;
}

LRESULT CSkinFrame::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // While the file chooser is open the click that opened it is still being
  // handled: the chooser only goes out of sight, and closes after it.
  if (m_bPicking) {
    ::ShowWindow(m_hWnd, SW_HIDE);
    bHandled = TRUE;
    return 0;
  }
  bHandled = FALSE;
  return 0;
}

void CSkinFrame::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK) OnClick(msg);
}

void CSkinFrame::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const CDuiString name = msg.pSender->GetName();
  if (name.CompareNoCase(L"skin_image_btn") == 0) {
    const CDuiString image = msg.pSender->GetUserData();
    Broadcast(false, 0, image);
    RecordImage(L"1", image);
  } else if (name.CompareNoCase(L"skin_color_btn") == 0) {
    Broadcast(true, msg.pSender->GetBkColor(), CDuiString());
  } else if (name.CompareNoCase(L"skin_color") == 0) {
    if (auto* tab = static_cast<CTabLayoutUI*>(m_pm.FindControl(L"skin_tab"))) tab->SelectItem(1);
  } else if (name.CompareNoCase(L"skin_image") == 0) {
    if (auto* tab = static_cast<CTabLayoutUI*>(m_pm.FindControl(L"skin_tab"))) tab->SelectItem(0);
  } else if (name.CompareNoCase(L"skin_reset") == 0) {
    Broadcast(false, 0, kStandardImage);
    RecordImage(L"0", kStandardImage);
  } else if (name.CompareNoCase(L"skin_Custom") == 0) {
    std::wstring path;
    m_bPicking = true;
    if (platform::ShowOpenFileDialog(nullptr, kImageFilter, &path)) Broadcast(false, 0, path);
    m_bPicking = false;
    Close(0);
  }
}
