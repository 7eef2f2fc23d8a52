// The mouse page: the mouse drawn with its eleven buttons and fifteen LEDs,
// its DPI stages, polling rate and pointer options, and its feature panels.
// It reads the mouse when it attaches, keeps the key assignments, DPI stages
// and system settings of the current profile, writes them to the mouse, and
// previews the mouse's lighting in software.
//
// Threads: the UI thread runs everything but the light frames (the page's
// light thread) and the reactive trigger (the device-event threads). What
// those threads share with the UI thread is atomic: the device light state,
// the LED colours, the effect buffer and the reactive phases.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "core/MouseProfiledata.h"
#include "devices/page/MarluneUSBDevice.h"
#include "devices/mouse/MouseBlocks.h"
#include "devices/mouse/MousePanels.h"

class CMouseThreads;

class CMarluneMouseDevice : public CMarluneUSBDevice {
 public:
  CMarluneMouseDevice();
  ~CMarluneMouseDevice() override;

  // Page base operations with the mouse's own bodies.
  int InitDevicePage() override;
  int BuildDevicePage() override;
  int ApplyProfileLighting() override;
  int LightFrameBreathingCycle() override;
  int LightFrameFlashCycle() override;
  void PaintLightFrame() override;
  void OnDeviceAttached() override;
  void OnChannelOpened() override;
  void ReloadFromDevice() override;
  void OnTimer1003() override {}
  void OnTimer1004() override {}
  void UpdatePowerStatus() override;
  void OnPowerReport(const std::uint8_t* status, int length) override;
  int LoadProfileData() override;
  int ReservedQuery() override { return 0; }
  void RefreshPage() override;
  void RevalidateMacroKeys() override;
  void RestoreDefaultProfile() override;
  std::vector<int> GetMacroList() override;
  int SendKeyTable(int bank, std::vector<KeyAssignPair> keys, CommandDone done = {}) override;
  int SendCurrentKeyTable(int bank, CommandDone done = {}) override;
  int SendMacros(std::vector<int> macros, CommandDone done = {}) override;
  int SendProfileSettings(int profile, int byte0, int flag, int width, int height, CommandDone done = {}) override;
  void InitProfileData() override;
  void SelectFeatureTab(int tab) override;
  void SetProfilePaths() override;
  CDuiString GetProfilePath() override;
  void SaveProfileData() override;
  void SetDefaultDataIndex(int index) override;
  void SetLightSettings(LightInfo info) override;
  void SelectKey(int key) override;
  void FeedAudioLevels(const int*, int) override {}
  void SetExternalColor(const int*, int) override {}

  // The mouse's own light frames (light thread).
  int LightFrameWave();
  int LightFrameZoneMarquee();
  int LightFrameReactiveFade();
  // Reactive trigger of device event 0x403 (device-event thread).
  void TriggerAllLeds(int key, int phase);
  void TriggerLedIfReactive(int led, int phase);
  void TriggerLed(int led, int phase);
  void SetLogoLedIndex(int index) { m_nLogoLedIndex = index; }
  int GetLogoLedIndex() const { return m_nLogoLedIndex; }

  // The reads of the attach sequence and of every reload, on the command
  // worker; what they read is taken on the UI thread. ReadActiveProfile
  // then gets the read's result: 1 when the state was applied, else 0 (a
  // failed link check or read, which applies nothing).
  void ReadDeviceConfig(int unused);
  void ReadActiveProfile(CommandDone then);
  // A switch made on the mouse: 0x10nn profile nn, 0x11nn also DPI stage.
  void OnDeviceProfileSwitched(int value);
  // The one-shot reload timer of the page's tab entry (UI thread).
  void ArmReloadTimer(UINT delayMs);

  // DPI stages, their colours and the system settings.
  void SelectDpiStage(int stage);
  std::vector<DpiStage> GetDpiStages() const { return m_DpiStages; }
  void SetDpiStages(std::vector<DpiStage> stages);
  DWORD GetDpiStageColor(int stage);
  void SetDpiStageColor(int stage, DWORD color);
  MouseSystemSettings GetSystemStages() const { return m_SystemSettings; }
  void SetSystemStages(MouseSystemSettings settings);
  void SetDpiStageEnabled(int stage, int enabled);
  int IsDpiStageEnabled(int stage);
  void SetDpiStageValue(int stage, int value);
  int GetDpiSliderValue(int stage);
  int GetDpiEditValue(int stage);
  void SetPollingRateOption(int n);
  int GetPointerSpeed();
  int GetScrollSpeed();
  int GetDoubleClickSpeed();
  int GetDoubleClickSpeedMax();
  int GetPointerPrecision();
  int GetScrollPage();
  void SetScrollSettings(int page, int speed);
  // The profile's pointer options on their controls.
  void ShowPointerOptions();
  void SelectOptionTab(int n);

  // The recoil image of the four pattern files (command 0x17).
  void SendShootData(CommandDone done = {});
  // That image (empty: too long for one image).
  std::vector<std::uint8_t> BuildShootImage();

  // Key map (through the mouse's key layout), key information list and key selection.
  void BuildKeyMap();
  bool IsKeyPlaced(int key) const override;
  void RefreshKeyInfoList();
  void SetKeyInfoRow(int key, CDuiString caption);
  void UpdateLogoTooltip();
  void MarkModifiedKeys();
  void HideKeySetMarks();
  void EnableKeyButtons();
  std::vector<KeyAssignPair> GetKeyAssignments() const { return m_Keys; }
  void SetKeyAssignments(std::vector<KeyAssignPair> keys);
  void SetSelectedKeyAssignment(KeyAssignPair pair);
  void SetAltKeyAssignments(std::vector<KeyAssignPair> keys);
  std::vector<KeyAssignPair> GetAltKeyAssignments() const { return m_AltKeys; }

  // Listener of the mouse's notification interface, kind 2 (cable) or 6 (receiver).
  void OpenSyncListener(const CDuiString& path, int kind) override;
  void CloseSyncListener(int kind) override;
  void ReopenSyncListener(const CDuiString& path, int kind) override;
  bool IsSyncListenerRunning(int kind) override;
  void StartLightThread();
  void StopLightThread();
  bool IsLightThreadRunning() const;

  // State for the shell, the panels and tests.
  CMouseProfiledata& ProfileData() { return m_Profile; }
  const std::array<std::uint8_t, 512>& ConfigImage() const { return m_ConfigImage; }
  mouse::ProfileBlock LastProfileBlock() const { return m_LastBlock; }
  mouse::DeviceLight DeviceLightState() const;
  const DeviceInfoBlock& DeviceInfo() const { return m_DeviceInfo; }
  const std::map<int, int>& KeyToHardware() const { return m_KeyToHardware; }
  const std::vector<CDeviceKeyButtonUI*>& SecondLedButtons() const { return m_SecondLedButtons; }
  CDeviceKeyButtonUI* GetLogoButton() const { return m_pLogoButton; }
  IShootPanel* GetShootPanel() const { return m_pShootPanel; }
  CSelectPanelUI* GetLedPanel() const { return m_pLedPanel; }
  std::uint8_t ReactivePhase(int led) const;
  // Translation of a language key through the page's hidden label "text_test".
  CDuiString Translate(const CDuiString& key);

 private:
  friend class CMouseThreads;
  void BindPictureButtons(DuiLib::CControlUI* layout);
  void BindPanels();
  // The toolkit's tree walk stays callable beside the lookup by name.
  using CMarluneUSBDevice::FindControl;
  DuiLib::CControlUI* FindControl(const CDuiString& name);
  DuiLib::CControlUI* FindIndexed(const wchar_t* prefix, int n);
  DuiLib::CControlUI* FindCachedOption(DuiLib::CControlUI*& cache, const wchar_t* name);
  // The mouse's DPI steps: read from it, or until then those it gave last time.
  mouse::DpiParams Dpi() const {
    return m_bDpiRead || !m_Remembered.hasDpi ? mouse::DpiParamsOf(m_DeviceInfo) : m_Remembered.dpi;
  }
  // What this mouse's reads gave last time (its DPI steps, its power
  // report), kept beside its profiles: the first frame after a start shows
  // them where the mouse's own are not read yet.
  void LoadRemembered();
  void SaveRemembered();
  void ShowRemembered();
  int MacroCount();
  // The mouse's sections, declared once: the block of the profile the
  // attach met, the key table, the macro and recoil images.
  static const pagesections::Row<CMarluneMouseDevice> kSections[4];
  std::vector<pagesections::Bound> Sections() override;
  int MetProfile() const { return m_nShownProfile; }
  // The block the page holds of profile 0 with the mouse's own flag and
  // screen size (only what the page shows changes); none while the mouse
  // is in another profile, which it keeps as it holds it.
  std::optional<CDeviceLink::Content> BuiltMetBlock();
  int WriteMetBlock(CommandDone done);
  // A profile made at this start takes the mouse's keys.
  bool TakeKeyTable(const std::optional<CDeviceLink::Content>& held);
  std::optional<CDeviceLink::Content> BuiltKeyTable();
  int WriteKeyTable(CommandDone done) { return SendCurrentKeyTable(0, std::move(done)); }
  bool TakeRecoilImage(const std::optional<CDeviceLink::Content>&);
  std::optional<CDeviceLink::Content> BuiltRecoilImage();
  int WriteRecoilImage(CommandDone done);
  void SetDeviceLight(const mouse::DeviceLight& d);
  // The DPI sliders' and edits' ranges from the information block.
  void SetDpiRanges();
  void ApplyActiveProfile(std::uint8_t active, mouse::ProfileBlock block);
  // What the page holds of one of the mouse's profiles: the block a write
  // of that profile is built from.
  struct HeldProfile {
    LightInfo light{};
    int reportRate = 0;
    int stage = 0;
    std::vector<DpiStage> stages;
    std::uint8_t lead = 0;
  };
  // The profile the page shows, as it holds it now.
  HeldProfile ShownHeld();
  // The block of a profile from what the page holds of it when the write is
  // built: the shown one's, or what the page held of another when the mouse
  // left it (false: none held, or its light mode has no effect code).
  // Profile 0's byte 0 keeps the mouse in the profile it is in.
  bool BuildHeldBlock(int profile, int flag, int width, int height, mouse::ProfileBlock& out);
  // The block of that profile, its writer bound to it.
  int WriteProfileBlock(int profile, int flag, int width, int height, CommandDone done);
  // The active stage the page shows: the profile's in the mouse's profile 0,
  // else the block's of the profile the mouse is in.
  int ShownStage() const { return m_nShownProfile == 0 ? m_Profile.GetActiveStage() : m_LastBlock[12]; }
  // The block of a profile the mouse chose (1-4) into what the page shows;
  // back in profile 0, the profile's own values.
  void ShowMouseProfile(std::uint8_t active, const mouse::ProfileBlock& held);
  void StoreKeyList();

  // Configuration image: the key table last read with 0x07, 3 bytes per hardware key.
  std::array<std::uint8_t, 512> m_ConfigImage{};
  // Whether that table was read on this attach: a table is only ever
  // written over one the mouse gave us.
  bool m_bKeyTableRead = false;
  // Whether DPI numbers can be shown: an information block was read, or one
  // is remembered from the last time.
  bool m_bDpiKnown = false;
  // Whether an information block was read from the mouse.
  bool m_bDpiRead = false;
  struct Remembered {
    bool loaded = false;
    bool hasDpi = false;
    mouse::DpiParams dpi{};
    bool hasPower = false;
    std::array<std::uint8_t, 6> power{};
  } m_Remembered;
  // Device light state: profile, effect, brightness, speed, spare, colourful, red, green, blue.
  std::array<std::atomic<std::uint8_t>, 21> m_DeviceLight{};
  mouse::ProfileBlock m_LastBlock{};
  // The flag and screen size of the block the attach met (bytes 59-63).
  int m_MetFlag = 1, m_MetWidth = 0, m_MetHeight = 0;
  // The mouse's profile the page shows and a change goes to: the one the
  // mouse is in. In another than 0 the page shows that profile's block and
  // the profile file keeps profile 0's; byte 0 of that block goes back as read.
  std::uint8_t m_nShownProfile = 0;
  std::uint8_t m_nShownLead = 0;
  // What the page held of each profile the mouse left, for a write of it
  // still due (a retry goes to the profile of the change it retries).
  std::map<int, HeldProfile> m_LeftProfiles;
  // The effect code the mouse was last read holding where the page has no
  // light of its own for it (the light mode is then that code): sent back as
  // it came while the page shows it. -1: none.
  int m_nMouseOnlyEffect = -1;
  // The fields of the page the active-profile read brings, as the page
  // showed them before the attach reads were in: what differs from them
  // meanwhile is the user's change (KeepChanges).
  struct ReadFields {
    LightInfo light{};
    int stage = 0;
  };
  ReadFields m_ShownBeforeRead;
  std::vector<KeyAssignPair> m_Keys;
  std::vector<DpiStage> m_DpiStages;
  MouseSystemSettings m_SystemSettings{};
  std::vector<KeyAssignPair> m_AltKeys;
  CMouseProfiledata m_Profile;
  // Panels found by name when the page is built ("KeySetControlItem",
  // "ShootControlItem"); null where the skin has none.
  IKeySetPanel* m_pKeySetPanel = nullptr;
  DuiLib::CControlUI* m_pHint = nullptr;
  IShootPanel* m_pShootPanel = nullptr;
  std::unique_ptr<CMouseThreads> m_Threads;
  std::array<std::atomic<std::uint8_t>, light::kMaxLeds> m_ReactivePhase{};
  int m_nLogoLedIndex = -1;
  std::vector<CDeviceKeyButtonUI*> m_SecondLedButtons;
  CDeviceKeyButtonUI* m_pLogoButton = nullptr;
  CSelectPanelUI* m_pLedPanel = nullptr;
  // Pointer options, looked up on first use.
  DuiLib::CControlUI* m_pPointerSpeed = nullptr;
  DuiLib::CControlUI* m_pPointerPrecision = nullptr;
  DuiLib::CControlUI* m_pScrollPage = nullptr;
  DuiLib::CControlUI* m_pScrollSpeed = nullptr;
  DuiLib::CControlUI* m_pDoubleClick = nullptr;
};

// Factory function of the skin class "MarluneMouseDevice".
DuiLib::CControlUI* CreateMarluneMouseDevice();
