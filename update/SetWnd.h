// The modal settings window: the interface language and the update page.
// On opening it asks the update service about every row (the application
// and each connected device with firmware); the user ticks rows and starts;
// three workers download each ticked file, check its signature and run it,
// while the window stays responsive. Workers touch no control themselves:
// they hand every change and read to the UI thread and wait for it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/DeviceTables.h"
#include "core/JsonFileHelper.h"
#include "dui/UIWindow.h"
#include "dui/UIlib.h"
#include "platform/sync/sync.h"
#include "update/UpdateClient.h"
#include "update/UpdateLauncher.h"

class CUpdateInfoListItemUI;

// The update status shown at the top of the update page.
enum UpdateStatus {
  kUpdateChecking = 0,
  kUpdateOffered = 1,
  kUpdateNoService = 2,
  kUpdateRunning = 3,
  kUpdateUpToDate = 4,
};

class CSetWnd : public DuiLib::WindowImplBase {
 public:
  // Starts updaters as child processes; tests give their own launcher.
  explicit CSetWnd(std::unique_ptr<IUpdateLauncher> launcher = nullptr);
  ~CSetWnd() override;

  // Before the modal loop.
  void SetDPI(int dpi);
  SIZE GetWindowSize();
  void SetOwner(HWND owner, int languageIndex);
  void SetDeviceList(const std::vector<UpdateTableEntry>& list);
  // How "Update failed!" reaches the user (a message box over the owner's
  // choice); without one it goes to the debug output.
  void SetMessageBox(std::function<void(HWND parent, const wchar_t* text)> show);
  // Builds the window without a native window (tests).
  HWND CreateHeadless();

  LPCTSTR GetWindowClassName() const override { return L"SetWnd"; }
  void InitWindow() override;
  // The name the desktop lists it by, in the interface language.
  void ShowTitle();
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  virtual void OnSelectChanged(DuiLib::TNotifyUI& msg);
  virtual void OnItemSelect(DuiLib::TNotifyUI& msg);
  void OnWindowInit(DuiLib::TNotifyUI& msg);
  // The "windowinit" stage: language list, last-check date, the workers. Once.
  void OnWindowInit();
  DUI_DECLARE_MESSAGE_MAP()

 public:
  // The rows and the update status (UI thread).
  int GetUpdateStatus() const { return m_nUpdateStatus; }
  int GetRowCount();
  CUpdateInfoListItemUI* GetRow(int index);
  const UpdateInfo* GetRecord(int index) const;
  const DuiLib::CDuiString& GetLastCheckDate() const { return m_sLastCheckDate; }
  int GetLanguageIndex() const { return m_nLanguageIndex; }
  // A row is busy in states 0, 3, 4, 5 and 6, unless its installer was handed off.
  bool IsBusy();
  void StopThreads();

  void LoadLanguages();
  void AddUpdateRow(UpdateInfo record);
  void UpdateRow(UpdateInfo record, int index, bool checkDone);
  void QueueCheckedRows();
  void ShowUpdateStatus(int status);
  void OnFirmwareUpdateMessage(WPARAM wParam, LPARAM lParam);
  static void OnDownloadProgress(double total, double received, void* context);

 protected:
  DuiLib::CDuiString GetSkinFile() override { return L"setwnd.xml"; }

 private:
  DuiLib::CControlUI* Find(LPCTSTR name);
  // Runs fn on the UI thread and waits for it (at once when already there).
  void OnUi(const std::function<void()>& fn);
  void ShowStartButton(bool show);
  UpdateInfo FirstPassRecord(const UpdateTableEntry& entry) const;
  void SetLocalFile(UpdateInfo& record, int index) const;
  void WriteLastCheckDate();
  void ApplyCheckResult();
  void CheckUpdateThreadProc(HANDLE stop);
  void DownloadThreadProc(HANDLE stop);
  void InstallThreadProc(HANDLE stop);
  bool InstallRow(int index, HANDLE stop, std::vector<int>& starts, std::vector<std::wstring>& copies);
  bool OpenPackage(int index, const std::wstring& file, HANDLE stop, std::vector<std::wstring>& copies,
                   const std::function<void(bool, const wchar_t*)>& fail);
  UpdaterRun RunUpdater(int index, const std::wstring& file, HANDLE stop, std::vector<int>& starts);
  // A ticked row after this one that the running download pass will fetch.
  bool HasDownloadAfter(int index);
  void ShowFailure();
  bool HasFailedRow();
  void SettleAfterFailure();

  platform::WorkerThread m_CheckThread;
  platform::WorkerThread m_DownloadThread;
  platform::WorkerThread m_InstallThread;
  std::vector<UpdateTableEntry> m_Entries;
  std::vector<UpdateInfo> m_Records;
  std::vector<bool> m_Handed;  // rows whose package the desktop's handler opened, until queued again
  DuiLib::CListUI* m_pList = nullptr;
  int m_nCurrentUpdaterRow = -1;
  bool m_bUpdaterReported = false;  // the updater started last has reported
  int m_nRowCount = 0;
  CUpdateClient m_Client;
  std::unique_ptr<IUpdateLauncher> m_pLauncher;
  std::function<void(HWND, const wchar_t*)> m_ShowMessage;
  DuiLib::CControlUI* m_pCloseBtn = nullptr;
  DuiLib::CControlUI* m_pMaxBtn = nullptr;
  DuiLib::CControlUI* m_pRestoreBtn = nullptr;
  DuiLib::CControlUI* m_pMinBtn = nullptr;
  DuiLib::CControlUI* m_pMenuBtn = nullptr;
  DuiLib::CControlUI* m_pLaterBtn = nullptr;
  DuiLib::CComboUI* m_pLanguageCombo = nullptr;
  HWND m_hOwner = nullptr;
  int m_nLanguageIndex = -1;
  CJsonFileHelper m_JsonHelper;
  int m_nDpi = 96;
  DuiLib::CDuiString m_sLastCheckDate;
  int m_nUpdateStatus = kUpdateChecking;
  std::wstring m_DownloadFolder;
  std::wstring m_KeyFile;
  bool m_bInitDone = false;
  bool m_bThreadsStopped = false;
  bool m_bForceClose = false;
  bool m_bServiceRefused = false;  // the service address is neither https nor loopback
  int m_nQueriesFailed = 0;
};

// Set by the start button, cleared by the download worker after each pass.
bool GetDownloadStartFlag();
void SetDownloadStartFlag(bool on);
