// Construction, skin controls, the two initialisation stages, skin changes,
// folders, thread stop and destruction of the main window.
#include "shell/MainWnd.h"

#include "shell/DataFolderWatch.h"
#include "shell/SaveStatus.h"

#include "dui/UIMenu.h"

#include "core/TextHelpers.h"
#include "devices/page/MarluneUSBDevice.h"
#include "panels/MpDevicePowerUI.h"
#include "platform/msg/bus.h"
#include "platform/shell/folders.h"
#include "shell/DeviceOptionUI.h"
#include "shell/ShellMessages.h"
#include "shell/SkinFrame.h"
#include "shell/SystemEvents.h"
#include "shell/TrayIcon.h"

using namespace DuiLib;

namespace {

HWND g_hMainWnd = nullptr;
int g_ScreenWidth = 0;
int g_ScreenHeight = 0;

struct CompositeControl {
  const wchar_t* name;
  const wchar_t* xml;
};

constexpr CompositeControl kComposites[] = {
    {L"DeviceProfileUI", L"XML\\CustomControlXML\\DeviceProfile.xml"},
    {L"LightSetControlUI", L"XML\\CustomControlXML\\LightControl.xml"},
    {L"Voice6533SetControlUI", L"XML\\CustomControlXML\\Voice6533Control.xml"},
    {L"MagicSetControlUI", L"XML\\CustomControlXML\\MagicControl.xml"},
    {L"KeySetControlUI", L"XML\\CustomControlXML\\KeySetControl.xml"},
    {L"MacroSetControlUI", L"XML\\CustomControlXML\\MacroControl.xml"},
    {L"ShootKeySetControlUI", L"XML\\CustomControlXML\\ShootControl.xml"},
    {L"VirtualSetControlUI", L"XML\\CustomControlXML\\VirtualSet.xml"},
};

}  // namespace

HWND GetMainWindowHandle() { return g_hMainWnd; }
int GetShellScreenWidth() { return g_ScreenWidth; }
int GetShellScreenHeight() { return g_ScreenHeight; }

CMainWnd::CMainWnd(MainWndOptions options) : m_Options(options) { InstallMacroReceivers(); }

CMainWnd::~CMainWnd() {
  // Unwatched, the files are looked at again before what is held is trusted.
  platform::SetWatchedFolder({});
  m_pDataWatch.reset();
  if (m_hSaveStatusWnd) savestatus::Uninstall(m_hSaveStatusWnd);
  // The skin-change broadcaster and the resource manager outlive every window.
  RemoveObserver();
  CResourceManager* resources = CResourceManager::GetInstance();
  if (resources->GetTextQueryInterface() == this) resources->SetTextQueryInterface(nullptr);
  m_pMacroMenu.reset();
  if (m_bHookInstalled) RemoveKeyHook();
  m_pTray.reset();
  if (!m_bThreadsStopped) StopThreads();
  LetDevicesFinish();
  DestroyAllDevicePages();
  m_MousePages.clear();
  m_MousePadPages.clear();
  m_PowerWidgets.clear();
  m_KeyboardPages.clear();
  if (g_hMainWnd == m_hWnd) g_hMainWnd = nullptr;
}

void CMainWnd::OnFinalMessage(HWND hWnd) { WindowImplBase::OnFinalMessage(hWnd); }

HWND CMainWnd::CreateHeadless() { return WindowImplBase::CreateHeadless(L"ZELMORA"); }

CControlUI* CMainWnd::CreateControl(LPCTSTR pstrClass) {
  if (!pstrClass) return nullptr;
  // Every library registers its classes with the factory: the pages under
  // their skin names, the controls and panels as "C<name>UI".
  CControlFactory* factory = CControlFactory::GetInstance();
  if (CControlUI* control = factory->CreateControl(pstrClass)) return control;
  if (CControlUI* control = factory->CreateControl(CDuiString(L"C") + pstrClass + L"UI")) return control;
  const CDuiString name(pstrClass);
  for (const auto& composite : kComposites) {
    if (name.CompareNoCase(composite.name) == 0) {
      CDialogBuilder builder;
      return builder.Create(STRINGorID(composite.xml), nullptr, nullptr, &m_pm, nullptr);
    }
  }
  return nullptr;
}

LPCTSTR CMainWnd::QueryControlText(LPCTSTR, LPCTSTR) { return nullptr; }

void CMainWnd::InitWindow() {
  DebugOutput(L"InitWindow");
  CResourceManager::GetInstance()->SetTextQueryInterface(this);
  CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml");
  AddSkinReceiver(GetSkinChangeObserver(), this);
  m_pCloseBtn = Find(L"closebtn");
  m_pMaxBtn = Find(L"maxbtn");
  m_pRestoreBtn = Find(L"restorebtn");
  m_pMinBtn = Find(L"minbtn");
  m_pSkinBtn = Find(L"skinbtn");
  m_pGameModeBtn = Find(L"gamemodebtn");
  m_pCloudBtn = Find(L"cloudbtn");
  m_pSmartEyesBtn = Find(L"smarteyesbtn");
  m_pSetBtn = Find(L"setbtn");
  m_MainPage.SetPaintManager(&m_pm);
  AddVirtualWnd(L"mainpage", &m_MainPage);
  g_hMainWnd = m_hWnd;
  SetIcon(107);
  m_pTray = std::make_unique<CShellTray>(m_hWnd, L"ZELMORA");
  m_hSaveStatusWnd = m_hWnd;
  savestatus::Install(m_hWnd, kMsgSaveStatus);
}

void CMainWnd::OnWindowInit() {
  if (m_bWindowInitDone) return;
  m_bWindowInitDone = true;
  // Cooperating programs reach the window through the bus; what each may
  // send is checked where the message is handled.
  const ShellRegisteredMessages& msgs = ShellMessages();
  if (msgs.lightsTaken) {
    platform::bus::Envelope e;
    e.message = msgs.lightsTaken;
    e.wparam = 1;
    e.lparam = 1;
    platform::bus::PostToAllOthers(e);
  }
  SetLanguage(LoadLanguageIndex());
  m_DeviceTable.AssignSupported();
  CreateAllDevicePages();
  StartDataFolderWatch();
  g_ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  g_ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  m_ScreenWidth = g_ScreenWidth;
  m_ScreenHeight = g_ScreenHeight;
  ShowWindow(false, true);
  ShowNoDeviceHint(true);  // held back until the first pass is over
  // Sized and placed for its monitor while hidden: it is mapped once, as it stays.
  FitToMonitor();
  m_pScanner = std::make_unique<CDeviceScanner>(
      m_DeviceTable, m_ScanSource,
      DeviceScanSink{
          [this](int index) { ::SendMessageW(m_hWnd, kMsgDeviceAdded, static_cast<WPARAM>(index), 0); },
          [this](int index) { ::SendMessageW(m_hWnd, kMsgDeviceRemoved, static_cast<WPARAM>(index), 0); },
          [this] {
            m_bFirstPassDone = true;
            ::PostMessageW(m_hWnd, ShellMessages().singleInstance, 0, 0);
          },
          [this](bool unanswered) { ::SendMessageW(m_hWnd, kMsgDevicesUnanswered, unanswered ? 1 : 0, 0); }});
  if (m_Options.startThreads) StartThreads();
  // Shown once the first pass has ended, or after at most this long.
  ::SetTimer(m_hWnd, kTimerFirstShow, kFirstShowLimitMs, nullptr);
  if (m_Options.watchSystemEvents) m_pSystemEvents = std::make_unique<CSystemEvents>(m_hWnd);
  ::SetTimer(m_hWnd, kTimerFitWindow, 100, nullptr);
  LoadAudioFileAtStart();
  ApplyStoredSkin();
}

void CMainWnd::ApplyStoredSkin() {
  const CDuiString image = CSkinFrame::StoredImage();
  if (image.IsEmpty()) return;
  SkinChangedParam param;
  param.bColor = false;
  param.bkcolor = 0;
  param.bgimage = image;
  Receive(param);
}

void CMainWnd::StartThreads() {
  m_ScanThread.Start([this](HANDLE stop) { DeviceGrabThread(stop); }, L"device scan");
  StartLightSyncThread();
}

void CMainWnd::DeviceGrabThread(HANDLE stopEvent) {
  // One sleep a pass: the stop is looked at before each pass without a
  // wait of its own (any wait lasts a whole tick), then the 100 ms pause.
  while (!platform::StopRequested(stopEvent, 0)) {
    RunDeviceScanPass();
    if (platform::StopRequested(stopEvent, 100)) break;
  }
  DebugOutput(L"抓取设备线程设定退出");
}

void CMainWnd::RunDeviceScanPass() {
  if (m_pScanner) m_pScanner->RunPass();
}

void CMainWnd::StopThreads() {
  if (m_bThreadsStopped) return;
  m_bThreadsStopped = true;
  if (m_hWnd) ShowWindow(false, false);
  m_ScanThread.RequestStop();
  m_LightSyncThread.RequestStop();
  // The scan thread may be blocked sending to this window: keep serving sent
  // messages while waiting so it can finish its pass and see the stop event.
  // Both threads use this window and its pages, which go next: they are
  // waited for however long their last device call takes, never left behind.
  const bool ui = platform::msg::IsUiThread();
  for (platform::WorkerThread* thread : {&m_ScanThread, &m_LightSyncThread}) {
    for (bool first = true; thread->IsRunning(); first = false) {
      const DWORD r = ui ? platform::msg::WaitServingSentMessages(thread->Handle(), 1000)
                         : WaitForSingleObject(thread->Handle(), 1000);
      if (r != WAIT_OBJECT_0 && first) DebugOutput(L"a worker thread did not end in time; waiting for it");
    }
    thread->Join(0);
  }
  m_pSystemEvents.reset();
  StopAudioHelper();
}

LRESULT CMainWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  if (m_pTray) m_pTray->RemoveIcon();
  ::PostQuitMessage(0);
  bHandled = FALSE;
  return 0;
}

LRESULT CMainWnd::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  return 0;
}

LRESULT CMainWnd::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT CMainWnd::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT CMainWnd::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

int CMainWnd::Receive(SkinChangedParam param) {
  CControlUI* root = Find(L"root");
  if (!root) return 1;
  if (param.bColor) {
    root->SetBkColor(param.bkcolor);
    root->SetBkImage(L"");
  } else {
    root->SetBkColor(0);
    root->SetBkImage(param.bgimage.GetData());
  }
  return 1;
}

CDuiString CMainWnd::GetDefaultDataFolder() const {
  return CPaintManagerUI::GetInstancePath() + L"DefaultData" + L"\\";
}

CDuiString CMainWnd::GetUserDataFolder() const {
  // The data folder is made when missing, as the system's folder query does.
  std::wstring folder = platform::LocalAppDataFolder() + L"\\ZELMORA";
  if (!platform::IsDirectory(folder)) platform::CreateDirectories(folder);
  return CDuiString(folder + L"\\");
}

CControlUI* CMainWnd::Find(LPCTSTR name) { return m_pm.FindControl(name); }
