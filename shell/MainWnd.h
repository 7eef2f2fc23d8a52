// The one top-level window: owner of the device table, the device pages with
// their tab entries and power widgets, the shell's worker threads, the tray
// icon and the child-window handles. It finds devices coming and going, opens
// them on their pages and routes window messages.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/DeviceTables.h"
#include "core/JsonFileHelper.h"
#include "core/ProfiledataRecords.h"
#include "core/SkinChange.h"
#include "dui/UIWindow.h"
#include "dui/UIlib.h"
#include "platform/sync/sync.h"
#include "panels/DeviceHook.h"
#include "shell/DeviceDiscovery.h"
#include "shell/AudioLight.h"
#include "shell/LightSync.h"

class CMarluneUSBDevice;
class CMacroControlUI;
class CKeySetControlUI;
namespace DuiLib {
class CMenuWnd;
}
class CLightControlUI;
class CMarluneHS6533Device;
class CMarluneMouseDevice;
class CMarluneKeyboardDevice;
class CLightControlUI;
class CKeySetControlUI;
class CShootControlUI;
class CDeviceOptionUI;
class CMpDevicePowerUI;
class CSystemEvents;
class CShellTray;
class CDataFolderWatch;

struct MainWndOptions {
  // Tests drive the device scan pass by pass instead of on its thread.
  bool startThreads = true;
  // Watch logind and the displays for system events.
  bool watchSystemEvents = true;
  // Tests that run no tray act as if one showed the icon.
  bool assumeTray = false;
};

// Where the macro hook messages end: the macro editor of the current
// keyboard or mouse page (append, insert before or after the selected row,
// replace it; key or mouse events). A message without its receiver ends at
// the main window.
struct HookMessageReceivers {
  using MacroFn = std::function<void(CMarluneUSBDevice* page, WPARAM, LPARAM)>;
  MacroFn kbMacro, kbMacroPrevious, kbMacroLater, kbMacroSingle;
  MacroFn msMacro, msMacroPrevious, msMacroLater, msMacroSingle;
};

// The virtual window "mainpage": notifications of controls that name it in
// the skin come here through DuiLib's pump; it takes no action on them.
class CMainPage : public DuiLib::CNotifyPump {
 public:
  CMainPage() = default;
  void SetPaintManager(DuiLib::CPaintManagerUI* manager) { m_pPaintManager = manager; }
  virtual void OnClick(DuiLib::TNotifyUI&) {}
  virtual void OnSelectChanged(DuiLib::TNotifyUI&) {}
  virtual void OnItemClick(DuiLib::TNotifyUI&) {}
  DUI_DECLARE_MESSAGE_MAP()

 private:
  DuiLib::CPaintManagerUI* m_pPaintManager = nullptr;
};

class CMainWnd : public DuiLib::WindowImplBase, public ReceiverImpl<int, SkinChangedParam> {
 public:
  explicit CMainWnd(MainWndOptions options = {});
  ~CMainWnd() override;

  // Window base.
  LPCTSTR GetWindowClassName() const override { return L"MainWnd"; }
  UINT GetClassStyle() const override { return 8; }  // CS_DBLCLKS
  void OnFinalMessage(HWND hWnd) override;
  void InitWindow() override;
  DuiLib::CDuiString GetSkinFile() override { return L"XML_MAIN"; }
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  virtual LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  LPCTSTR QueryControlText(LPCTSTR lpstrId, LPCTSTR lpstrType) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  int Receive(SkinChangedParam param) override;

  // Builds the window without a native window (tests): the skin, InitWindow
  // and the "windowinit" stage run as for a real one.
  HWND CreateHeadless();
  void OnWindowInit();
  void StopThreads();

  // Folders.
  DuiLib::CDuiString GetDefaultDataFolder() const;
  DuiLib::CDuiString GetUserDataFolder() const;

  // Language and fonts.
  int LoadLanguageIndex();
  void SaveLanguageId(int languageId);
  void SetLanguage(int index);
  // Texts the pages put together themselves (key lists and tooltips, the
  // repeat delay) in the current language.
  void RelabelKeyLists();
  void RebuildFonts(LPCTSTR face);
  int GetLanguageIndex() const { return m_nLanguageIndex; }

  // Device discovery.
  CDeviceTable& DeviceTable() { return m_DeviceTable; }
  // One pass of the device scan on the calling thread (tests, and the scan thread).
  void RunDeviceScanPass();
  bool HasDeviceTab(int index);

  // Attaching and detaching.
  void OnDeviceAdded(int index, LPARAM lParam);
  void OnDeviceRemoved(int index, LPARAM lParam);
  // The per-kind entry points under their kinds' names (tests reach a kind by
  // them); the shell itself goes through the family-driven OpenDevice,
  // OnDeviceLost, CreatePage and DestroyPage below, which they call.
  void OpenMouse(int index);
  void OpenKeyboard(int index);
  void OpenMousePad(int index);
  void OpenHeadset(int index);
  void OnMouseLost(int index);
  void OnKeyboardLost(int index);
  void OnMousePadLost(int index);
  void OnHeadsetLost(int index);
  int CreateMousePage(int index, int subKind);
  int CreateKeyboardPage(int index, int subKind);
  int CreateMousePadPage(int index, int subKind);
  int CreateHeadsetPage(int index, int subKind);
  void DestroyMousePage(int index, int subKind);
  void DestroyKeyboardPage(int index, int subKind);
  void DestroyMousePadPage(int index, int subKind);
  void DestroyHeadsetPage(int index, int subKind);
  void CreateAllDevicePages();
  void DestroyAllDevicePages();
  // At the end, before the devices are let go: what each page handed its
  // device (a change just made, the writes after an attach) runs to its end,
  // its session ended, for kEndWritesMs at the most in all.
  void LetDevicesFinish();
  static constexpr int kEndWritesMs = 1500;
  bool IsPartnerConnected(int index);
  void SwitchWirelessMode(int index, int subKind);
  // The switch toward the cable (toWired) or the receiver, as the arrival or
  // the loss of the cable asks; a failed open is tried again by the tab's
  // link timer.
  void SwitchTransport(int index, bool toWired);
  // The page of the device whose entry (cable or receiver) index is.
  CMarluneUSBDevice* SwitchingPage(int index);
  void OpenSecondaryInterface(int index, int kind);
  void OnSecondaryInterfaceLost(int index, int kind);
  void RemoveDevicePage(int powerIndex, int tabIndex);
  void OnWirelessTabState(int tabIndex, int state);
  CMarluneUSBDevice* GetCurrentDevice();

  // Notification dispatch: Notify picks a handler by the notification's
  // type, each handler an action by the sender's name.
  void OnClick(DuiLib::TNotifyUI& msg) override;
  void OnSelectChanged(DuiLib::CControlUI* sender);
  void OnItemSelect(DuiLib::CControlUI* sender);
  void OnValueChanged(DuiLib::CControlUI* sender);
  void OnMoveValueChanged(DuiLib::CControlUI* sender);
  void OnColorChanged(DuiLib::CControlUI* sender);
  void OnKillFocus(DuiLib::CControlUI* sender);
  void OnSelectEnd(DuiLib::TNotifyUI& msg);
  void OnWindowSize(DuiLib::CControlUI* sender);
  // Through the message map.
  virtual void OnItemActivate(DuiLib::TNotifyUI& msg);
  virtual void OnControlSetFocus(DuiLib::TNotifyUI& msg);
  // The light-control switch: this program drives the device lights or leaves them.
  void ToggleLightControl();
  // The desktop's own keyboard (0) or mouse (1) settings, where it has them.
  void OpenInputControlPanel(int page);
  void OnDeviceSelectChanged();
  // Timer 1055: the profile chosen in the list is applied 400 ms later.
  void ArmProfileSwitch();

  // Forwarders of the lighting panel; each ends in the light tail (the
  // record saved, applied and sent).
  void OnLightModeSelected();
  void OnCustomLightSlotSelected();
  void OnZZCCModeSelected();
  void OnLightBrightnessChanged();
  void OnLightSpeedChanged();
  void OnLightDirectionChanged(int direction);
  void OnLightColorfulChanged();
  void OnLightPaletteColor();
  void OnLightPresetColor(int n);
  void OnLightRedEdit();
  void OnLightGreenEdit();
  void OnLightBlueEdit();
  // Every open page takes the current page's light record in its own mode
  // code and joins light synchronisation.
  void ApplyLightToAllDevices();
  // "deng_same_mode" ticked (every open page takes the current page's effect)
  // or unticked (the synchronisation stops; no device or file changes).
  void OnSameModeOption(bool ticked);
  void StopLightSync();
  void FillCustomKeyColors(bool on);

  // Forwarders of the key assignment panel.
  void OnKeyFunctionSelected();
  void OnMacroRepeatModeSelected();
  void OnModifierOptionSelected(int n);
  // The panel's record into the selected key of the page and its profile data.
  void CommitKeyAssignment();
  void RestoreDefaultKeyAssignment();
  void CancelKeyAssignment();
  // The macros and the key table to the device, then the profile file.
  // Macros, then the key table; after (when given) runs once the device's
  // answers are in and shown.
  void SaveKeysToDevice(const std::function<void()>& after = {});
  // The key table of a reset profile to the device, saying so when a key
  // it cannot reach stays as the device has it.
  void SendResetKeyTable(CMarluneUSBDevice* page);

  // The mouse and keyboard setting handlers: each change goes into the
  // page's records and the profile file, and what the device holds is sent.
  void OnDpiStageEnableChanged(int n);
  void OnDpiStageSelected(int n);
  void OnDpiSliderChanged(int n);
  void OnDpiSliderMoving(int n);
  void OnDpiEditDone(int n);
  void OnSecondDpiSliderMoving(int n);
  void OnSecondDpiEditDone(int n);
  void OnPollingRateSelected(int n);
  void OnRepeatDelaySelected(int n);
  void OnPointerPrecisionChanged();
  void OnScrollPageChanged();
  void OnPointerSpeedChanged();
  void OnScrollSpeedChanged();
  void OnDoubleClickChanged();
  void OnRepeatRateChanged();
  void OnWinLockChanged();
  void OnWFlagChanged();
  void OnSixKeyChanged();
  void ClearRepeatTestInput();
  void OnMouseOptionTab(int n);

  // Forwarders of the mouse's recoil editor.
  void OnGunSelected(int n);
  void OnBulletSelected(int n);
  void StepBullet(bool next);
  void OnBulletXDirection();
  void OnBulletYDirection();
  void SaveBullet();
  void ResetGun();
  void SendRecoilPatterns();
  void ImportShootData();
  void ExportShootData();

  // Forwarders of the headset's audio panels.
  CMarluneHS6533Device* CurrentHeadset();
  void OnMagicVoiceEnable();
  void OnMagicVoiceSelected(int n);
  void OnMicInToggle();
  void OnMicInLevel();
  void OnMicMonitorToggle();
  void OnMicMonitorLevel();
  void OnEqBandChanged(int n);
  void OnEqPresetSelected(int n);
  void OnCustomEqSelected();
  void SaveCustomEq();
  void DeleteCustomEq();
  CMarluneMouseDevice* CurrentMouse();
  CMarluneKeyboardDevice* CurrentKeyboard();
  void CloseChildWindows();
  // Refreshes the update list and returns its last entry (the application).
  UpdateTableEntry& BuildUpdateDeviceList();
  const std::vector<UpdateTableEntry>& GetUpdateList() const { return m_UpdateList; }

  // The device list.
  void SelectDeviceTab(int index, bool show, bool select);
  void RemoveDeviceTab(int index);
  void SelectPrevDevice();
  void SelectNextDevice();
  void OnDeviceTabSelected();
  // The user comes to the selected device: whether it answers is shown.
  void ProbeCurrentDevice();
  bool CountConnectedDevices(int* firstIndex, int* count);
  CDeviceOptionUI* GetTabEntry(int index);
  int GetTabCount();
  int GetCurrentTabIndex() const { return m_nCurrentTab; }

  // Messages, tray and timers.
  void BringToFrontAndRefresh(int flag);
  void FitToMonitor();
  void OnDisplayChange(WPARAM wParam, LPARAM lParam);
  void ShowTrayMenu();
  void GetTrayMenuAnchor(POINT* point, DWORD* align);
  void OnMenuCommand(LPCTSTR name, LPCTSTR text);
  void OnGameEvent(WPARAM wParam, LPARAM lParam);
  void RestoreDeviceLight();
  bool IsAwake() const { return m_bAwake; }
  int GetDpi() const { return m_nDpi; }
  int GetLightControlFlag() const { return m_nLightControl; }

  // Light synchronisation (the light-sync thread and its steps).
  void SetLightSyncSettings(const LightSyncSettings& settings);
  LightSyncSettings GetLightSyncSettings() const;
  // Started with the other threads; tests that drive the scan by hand start it alone.
  void StartLightSyncThread();
  void LightSyncThread(HANDLE stopEvent);
  // Some attached page has its light-sync flag set.
  bool IsLightSyncActive();
  // One pass of the stepping thread at the tick count now.
  void RunLightSyncPass(DWORD now);
  void SyncLightBreathingStep();
  void SyncLightStatic();
  void SyncLightBlinkStep();
  void SyncLightColourCycleStep();
  void SyncLightOff();
  void SetSyncColourAll(BYTE red, BYTE green, BYTE blue, BYTE level);
  const CLightSyncEffect& LightSyncEffect() const { return m_LightSyncEffect; }

  // The music light: the audio-record program's link, the audio light
  // styles and their file, the music-light window, the WorkTool list.
  void StartAudioHelper();
  void StopAudioHelper();
  HWND GetAudioRecordWindow() const { return m_hAudioRecordWnd; }
  void SendAudioLightInfo(AudioLightInfo info);
  // Reads the user's "AudioFile.json", seeded from the default one when it
  // holds no styles, and sends the selected style.
  void LoadAudioFileAtStart();
  // The background the user chose last (recorded in "main.ini"), at start.
  void ApplyStoredSkin();
  AudioLightInfo LoadAudioLightInfo();
  void SaveAudioLightInfo(AudioLightInfo info);
  bool WriteAudioFile();
  // Sets "Device" of the JSON file at path, keeping its other members.
  bool WriteJsonDeviceMember(const Json::Value& value, const DuiLib::CDuiString& path);
  void SetAudioFilePath(const DuiLib::CDuiString& path);
  const DuiLib::CDuiString& GetAudioFilePath() const { return m_strAudioFilePath; }
  void ResetAudioFile();
  const AudioLightInfo& CurrentAudioLightInfo() const { return m_AudioLightInfo; }
  void ShowMusicLightWindow();
  // After a spectrum or an external colour from the audio-record window was copied in.
  void OnMusicSpectrum();
  void OnMusicBytes();
  void SendDeviceListToWorkTool();
  // The music light's controls of the current device's lighting panel.
  void OnAudioModeChanged();
  void OnAudioTargetChanged();
  void OnAudioPaletteColor();
  void OnAudioPresetColor(int n);
  // channel 0 red, 1 green, 2 blue.
  void OnAudioColorEdit(int channel);
  void OnAudioBackgroundOff();
  // A red, green or blue slider of the audio-record program's colour (channel 0..2).
  void OnAudioRecordSlider(int channel, int value);
  const std::int32_t* KeyboardBandLevels() const { return m_KeyboardLevels; }
  const std::int32_t* ExternalColorBuffer() const { return m_ExternalColor; }
  const std::int32_t* MouseBandLevels() const { return m_MouseLevels; }

  // Pages all at once.
  void EnableLightSyncAll(bool on);
  void SetLightControlAll(int on);
  void SetWindowActiveAll(int on);
  // Resumes the LED frames of entries that have someone to show them to.
  void WakeLedFramesAll();

  // Key capture and recording, ended when the current device goes away.
  bool IsKeyEditFinished() const { return m_bKeyEditFinished; }
  // With switchSelector the device selector and the current page's profile
  // panel are enabled exactly when finished; the flag becomes finished.
  void SetKeyEditState(bool switchSelector, bool finished);
  void StopMacroRecording();
  bool IsHookInstalled() const { return m_bHookInstalled; }
  bool IsRecording() const { return m_bRecording; }
  // The capture in a hook mode (1 single key, 4/8/16/32 recording) for this
  // window, replacing the one before; and off again.
  void InstallKeyHook(int mode);
  void RemoveKeyHook();
  void SetHookReceivers(HookMessageReceivers receivers) { m_HookReceivers = std::move(receivers); }
  // The hook messages' forwarders (the macro ones act on keyboard and mouse
  // pages); a key the key field captured goes into the key panel and the
  // selected key.
  void OnKeyCaptured(WPARAM wParam, LPARAM lParam);
  void OnKbMacro(WPARAM wParam, LPARAM lParam);
  void OnKbMacroPrevious(WPARAM wParam, LPARAM lParam);
  void OnKbMacroLater(WPARAM wParam, LPARAM lParam);
  void OnKbMacroSingle(WPARAM wParam, LPARAM lParam);
  void OnMsMacro(WPARAM wParam, LPARAM lParam);
  void OnMsMacroPrevious(WPARAM wParam, LPARAM lParam);
  void OnMsMacroLater(WPARAM wParam, LPARAM lParam);
  void OnMsMacroSingle(WPARAM wParam, LPARAM lParam);

  // The profile commands of the current device, each after its confirmation.
  void RestoreDefaultSettings();
  void AddProfile();
  void DeleteProfile();
  void CopyProfile();
  void RenameProfile();
  void ResetAll();
  void DeleteColourOptionFile();
  // Timer 1055: the profile chosen in the combo goes to the page and the device.
  void ApplySelectedProfile();
  void SelectFeatureTab(int tab);
  void OnDeviceKeyClick(int key);
  void ToggleProfileMenu();
  // The desktop's file chooser: 1 with the chosen path, 0 when cancelled.
  int PickOpenFile(LPCWSTR filter, HWND owner, DuiLib::CDuiString& path, int unused);
  int PickSaveFile(LPCWSTR filter, HWND owner, DuiLib::CDuiString& path, int unused);
  void ImportProfile();
  void ExportProfile();

  // The macro commands of the current keyboard or mouse page.
  CMacroControlUI* MacroPanel();
  void OnMacroSelected();
  void AddMacro();
  void DeleteMacro();
  void RenameMacro();
  void ImportMacro();
  void ExportMacro();
  void SaveMacro();
  // After an edit of the selected macro: key editing is left unfinished only
  // when a key plays that macro (the device then holds an older copy).
  void MacroEdited();
  void CancelMacroEdit();
  void MoveActionUp();
  void MoveActionDown();
  void MoveActionToTop();
  void MoveActionToBottom();
  void DeleteAction();
  void DeleteAllActions();
  // A mouse action of the action menu (its item name) into the action list.
  void InsertMouseAction(const DuiLib::CDuiString& item);
  void InsertHorizontalMove(bool left);
  void InsertVerticalMove(bool up);
  void OnStartRecordClick();
  void StartMacroRecording(int delayMode, int hookMode);
  void SetRecordingHook(int hookMode, bool on, bool keyboardHook, bool libraryHook);
  void ShowMacroActionMenu(DuiLib::TNotifyUI& msg);

  // Child windows (their handles while their modal loop runs).

  void ShowSettingsWindow(bool centred);
  void ShowAboutWindow();
  void ShowSkinChooser();
  // The colour picker for the colour of DPI stage n of the current mouse.
  void ShowColourPicker(int stage);
  HWND m_hSettingsWnd = nullptr;
  HWND m_hAboutWnd = nullptr;
  HWND m_hColorWnd = nullptr;
  HWND m_hMusicWnd = nullptr;
  // What the tray hid, in creation order (owners before what they own), each
  // with the place it comes back to.
  struct HiddenWindow {
    HWND hwnd;
    RECT place;
  };
  std::vector<HiddenWindow> m_HiddenOwned;
  // Where the window was when the tray hid it.
  std::optional<RECT> m_TrayPlace;

  const std::vector<CMarluneUSBDevice*>& MousePages() const { return m_MousePages; }
  const std::vector<CMarluneUSBDevice*>& KeyboardPages() const { return m_KeyboardPages; }
  const std::vector<CMarluneUSBDevice*>& MousePadPages() const { return m_MousePadPages; }
  const std::vector<CMarluneUSBDevice*>& HeadsetPages() const { return m_HeadsetPages; }
  const std::vector<CMpDevicePowerUI*>& PowerWidgets() const { return m_PowerWidgets; }

 protected:
  DUI_DECLARE_MESSAGE_MAP()

 private:
  // The page families, by their model's page row.
  enum class Family {
    Mouse = kModelMouse,
    Keyboard = kModelKeyboard,
    MousePad = kModelMousePad,
    Headset = kModelHeadset
  };
  struct FamilyInfo {
    int wiredKind;
    int receiverKind;  // 0 when the family has no receiver
    std::vector<CMarluneUSBDevice*>* pages;
    // Debugger texts (null: none) when an interface is added or removed, and
    // when the command interface is lost.
    const wchar_t* addedText = nullptr;
    const wchar_t* removedText = nullptr;
    const wchar_t* lostText = nullptr;
  };
  // The family serving a device kind, wired or receiver; none for other kinds.
  static std::optional<Family> FamilyOf(int kind);
  FamilyInfo Info(Family family);
  void OpenDevice(Family family, int index);
  void OnDeviceLost(Family family, int index);
  int CreatePage(Family family, int index, int subKind);
  void DestroyPage(Family family, int index, int subKind);
  CMarluneUSBDevice* FindPage(std::vector<CMarluneUSBDevice*>& pages, const DeviceIdentity& identity);
  void ShowNoDeviceHint(bool show);
  void SuspendPowerPollAll(int on);
  // A tray shows the icon: hidden, the window can be brought back and the
  // program ended from there.
  bool TrayShowsIcon() const;
  // The close button and the window manager's close: hide the window while a
  // tray shows the icon, else end the program.
  void CloseToTray();
  DuiLib::CControlUI* Find(LPCTSTR name);
  DuiLib::CContainerUI* TabList();
  bool AcceptExternal(UINT uMsg, WPARAM wParam, LPARAM lParam);
  bool HandleStageOne(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled, LRESULT* result);
  void HandleStageTwo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // A hook message goes to its forwarder; false for any other message.
  bool DispatchHookMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  CMarluneUSBDevice* MacroPage();
  void ForwardMacroEvent(const HookMessageReceivers::MacroFn& receiver, WPARAM wParam, LPARAM lParam);
  // The light tail, the one road of every light change: change the page's
  // light record, save it, apply it to the preview (unless told not to),
  // let `shown` put the stored record on the panel, then send it.
  enum class LightApply { kApply, kSkip };
  void ChangeLight(CMarluneUSBDevice* page, const std::function<void(LightInfo&)>& change,
                   const std::function<void(const LightInfo&)>& shown = {}, LightApply apply = LightApply::kApply);
  void SendProfileBlock(CMarluneUSBDevice* page);
  CShootControlUI* ShootPanel();
  // Stage n of the current mouse takes a slider value, saved and sent.
  void SetDpiStage(int n, int value);
  void OnLightColor(DWORD color, bool fromPalette);
  void OnLightColorEdit(int component);
  void ChangeKeyboardOptions(const std::function<void(CMarluneKeyboardDevice&, KeyboardSystemSettings&)>& change,
                             bool send);
  // The macro action menu's items; true when the name was one.
  bool OnMacroMenuCommand(const DuiLib::CDuiString& item);
  // The macro panel's hook handlers as the hook messages' receivers.
  void InstallMacroReceivers();
  // Loads the profile the page's profile panel selects and sends it; one
  // another program chose (elsewhere) goes only where the device differs.
  void LoadSelectedProfile(CMarluneUSBDevice* page, bool elsewhere = false);

 public:
  // Saves (shell/MainWndSaves.cpp). The status line tells the newest save
  // that failed (and the standard error, once), else a file another
  // program damaged, else the usual text once every file has landed.
  void ShowSaveStatus();
  // The status line's text for the bar's width now.
  void FitStatusLine();
  // The tray's Exit and a close with no tray: the program ends once what
  // the user changed is on the disk. Meanwhile the window stays, answering,
  // and the status line names the file that waits; a save the disk refuses
  // asks whether to try again or to end without it. A second start while
  // it waits keeps the program.
  void EndWhenSaved();
  void OnEndWaitTimer();
  void KeepRunning();
  // The data folder's watch: a file another program changed is read again
  // when it reads whole; a damaged one is kept aside and what the page
  // holds written back in its place.
  void StartDataFolderWatch();
  void OnDataFileChanged(const std::string& path);
  void OnDataFolderMade(const std::string& folder);

 private:
  // What a macro transfer's result means: false when the operation ends there.
  bool AcceptMacroResult(int result);
  void HideKeyPanel(CMarluneUSBDevice* page);
  // The key assignment panel of a keyboard or mouse page; null for others.
  CKeySetControlUI* KeySetPanel(CMarluneUSBDevice* page);
  int Ask(HWND parent, LPCTSTR key);
  void OnTrayMessage(LPARAM mouseMessage);
  // Shows (brought to the front) or hides the window as a click on the tray icon does.
  void ShowFromTray(bool show);
  // The shown windows the main window owns (settings, a message box over
  // them ...) hide with it and come back with it where they were; the skin
  // chooser, a pop-up, closes instead.
  void HideOwnedWindows();
  void ShowOwnedWindowsAgain();
  // The window comes back from the tray where it was hidden.
  void ReturnToTrayPlace();
  void OnMenuClick(WPARAM wParam);
  void OnCopyData(LPARAM lParam);
  HWND FindAudioRecordWindow();
  // The sending process owns the audio-record window: the one found at start
  // while its program runs, else the one there now.
  bool IsFromAudioRecordProcess();
  // The audio light settings of the current page (read with or without the
  // panel's colour button), changed, shown, saved and applied.
  void ChangeAudioLight(bool takeButtonColor, const std::function<void(AudioLightSettings&, CLightControlUI*)>& change);
  // The pages at the current keyboard and mouse indexes; null outside the lists.
  CMarluneUSBDevice* CurrentKeyboardPage();
  CMarluneUSBDevice* CurrentMousePage();
  void StartThreads();
  void DeviceGrabThread(HANDLE stopEvent);

  MainWndOptions m_Options;
  int m_nLanguageIndex = -1;
  CJsonFileHelper m_JsonHelper;
  int m_nLightControl = 1;
  CMainPage m_MainPage;
  // While DuiLib's own pump runs after the dispatch: its click entry must
  // not run the click handler a second time.
  bool m_bInBaseNotify = false;
  bool m_bAwake = true;
  DuiLib::CControlUI* m_pCloseBtn = nullptr;
  DuiLib::CControlUI* m_pMaxBtn = nullptr;
  DuiLib::CControlUI* m_pRestoreBtn = nullptr;
  DuiLib::CControlUI* m_pMinBtn = nullptr;
  DuiLib::CControlUI* m_pSkinBtn = nullptr;
  DuiLib::CControlUI* m_pGameModeBtn = nullptr;
  DuiLib::CControlUI* m_pCloudBtn = nullptr;
  DuiLib::CControlUI* m_pSmartEyesBtn = nullptr;
  DuiLib::CControlUI* m_pSetBtn = nullptr;
  std::unique_ptr<CShellTray> m_pTray;
  std::vector<CMarluneUSBDevice*> m_MousePages;
  std::vector<CMarluneUSBDevice*> m_KeyboardPages;
  std::vector<CMarluneUSBDevice*> m_MousePadPages;
  std::vector<CMarluneUSBDevice*> m_HeadsetPages;
  // The light-sync thread walks the four lists under it; the UI thread takes
  // it only to add or remove a page (a page is deleted once out of its list).
  std::mutex m_PageListLock;
  std::vector<CMpDevicePowerUI*> m_PowerWidgets;
  // The current tab index, and the same less the mouse pages: the tabs hold
  // the mice first, then the keyboards, so that is the index of the current
  // keyboard among them (CurrentMousePage, CurrentKeyboardPage).
  int m_nCurrentTab = -1;
  int m_nCurrentKeyboardIndex = -1;
  int m_nCurrentKind = 0;
  int m_nCurrentSubKind = 0;
  bool m_bKeyEditFinished = true;
  // A key change was applied (committed) and has not been saved to the device.
  bool m_bKeysUnsent = false;
  bool m_bHookInstalled = false;
  CDeviceHook m_Hook;
  std::unique_ptr<DuiLib::CMenuWnd> m_pMacroMenu;
  bool m_bRecording = false;
  HookMessageReceivers m_HookReceivers;
  CDeviceTable m_DeviceTable;
  std::vector<UpdateTableEntry> m_UpdateList;
  int m_nDpi = 96;
  int m_nDisplayChanged = 0;
  int m_nWindowActive = 0;
  int m_nActiveOrHovered = 0;
  int m_ScreenWidth = 0;
  int m_ScreenHeight = 0;
  std::int32_t m_Spectrum[audiorecord::kSpectrumValues] = {};
  std::int32_t m_ExternalColor[audiorecord::kExternalColorValues] = {};
  std::int32_t m_PrevSpectrum[audiorecord::kSpectrumValues] = {};
  std::int32_t m_KeyboardLevels[audiolink::kKeyboardBands] = {};
  std::int32_t m_MouseLevels[audiolink::kMouseBands] = {};
  std::int32_t m_nKeyboardFrames = 0;
  std::int32_t m_nMouseFrames = 0;
  HWND m_hAudioRecordWnd = nullptr;
  HWND m_hAudioSourceWnd = nullptr;  // the audio-record window found when data came, not at start
  AudioLightInfo m_AudioLightInfo;
  Json::Value m_AudioDocument;
  DuiLib::CDuiString m_strAudioFilePath;
  std::vector<CMarluneUSBDevice*> m_GameLightDevices;
  bool m_bWindowInitDone = false;
  // The window first comes up once the scan's first pass is over, with every
  // device found at start attached and painted: the attaches of that pass
  // do not bring it up one by one, each behind the next one's work.
  bool m_bFirstShowDone = false;
  // Set by the scan thread once its first pass is over: before that the
  // window makes no claim about devices (no "no device" hint).
  std::atomic<bool> m_bFirstPassDone{false};
  bool m_bThreadsStopped = false;
  bool m_bEndWaiting = false;
  bool m_bEndAsking = false;
  // The files of a question the user closed: not asked about again until
  // another is refused or the end is asked for again.
  std::vector<std::string> m_EndClosedFor;
  // Slot 0: the device scan. The scan objects live as long as the window.
  platform::WorkerThread m_ScanThread;
  // Slot 8: light synchronisation.
  platform::WorkerThread m_LightSyncThread;
  CSharedLightSyncSettings m_LightSyncSettings;
  CLightSyncEffect m_LightSyncEffect;
  CHidScanSource m_ScanSource;
  std::unique_ptr<CDeviceScanner> m_pScanner;
  // A device is attached that the scan could not open: the hint says so.
  bool m_bDevicesUnanswered = false;
  std::unique_ptr<CSystemEvents> m_pSystemEvents;
  std::unique_ptr<CDataFolderWatch> m_pDataWatch;
  HWND m_hSaveStatusWnd = nullptr;  // the window the save status was told to
};

// The process-wide main window handle and screen size the pages are given.
HWND GetMainWindowHandle();
int GetShellScreenWidth();
int GetShellScreenHeight();
