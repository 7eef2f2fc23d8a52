// The keyboard's device page (wired or through its receiver): the keyboard
// picture with a button per key, the feature panels, and the translation
// between the page's logical keys, macros and light settings and the
// keyboard's own key table, macro image and light block.
//
// Threads: the UI thread runs every operation unless its comment says
// otherwise. The light thread runs the light frames; the device-event threads
// read the keyboard's notification interfaces and hand everything that
// touches controls or timers to the UI thread. What they share with the UI
// thread is atomic (light record copy, LED colours, key maps, pending code)
// or behind the light-block lock (active slot and last light block).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/KeyboardProfiledata.h"
#include "devices/page/MarluneUSBDevice.h"
#include "devices/page/DeviceEventListener.h"
#include "devices/keyboard/KeyboardEvents.h"
#include "devices/keyboard/KeyboardLight.h"
#include "devices/keyboard/KeyboardKeyMap.h"
#include "devices/keyboard/KeyboardLightBlock.h"

class CMarluneKeyboardDevice : public CMarluneUSBDevice {
 public:
  CMarluneKeyboardDevice();
  ~CMarluneKeyboardDevice() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

  // The page base's interface.
  int LightFrameBreathing() override;
  int LightFrameStatic() override;
  void PaintLightFrame() override;
  bool IsLightPreviewStill() override;
  bool TakesLedFrames() override { return m_Light.StreamsLiveFrame(); }
  int InitDevicePage() override;
  int BuildDevicePage() override;
  int ApplyProfileLighting() override;
  void OnDeviceAttached() override;
  void OnChannelOpened() override;
  void ReloadFromDevice() override;
  void UpdatePowerStatus() override;
  int LoadProfileData() override;
  void RefreshPage() override;
  void RevalidateMacroKeys() override;
  void RestoreDefaultProfile() override;
  std::vector<int> GetMacroList() override;
  int SendKeyTable(int bank, std::vector<KeyAssignPair> keys, CommandDone done = {}) override;
  int SendCurrentKeyTable(int bank, CommandDone done = {}) override;
  int SendCurrentAltKeyTable(int bank, CommandDone done = {}) override;
  int SendAltKeyTable(int bank, std::vector<KeyAssignPair> keys, CommandDone done = {}) override;
  int SendMacros(std::vector<int> macros, CommandDone done = {}) override;
  // Writes the light and option block of the slot the page shows (the one
  // the keyboard is in); slot (0 from the shell) names the section, value is
  // byte 0 of slot 0's block; the other three arguments mean nothing to the
  // keyboard. The result: 1 when the block was written, 0 when the slot is
  // out of range, else the channel's.
  int SendProfileSettings(int slot, int value, int, int, int, CommandDone done = {}) override;
  void InitProfileData() override;
  void SelectFeatureTab(int tab) override;
  void SetProfilePaths() override;
  CDuiString GetProfilePath() override;
  void SaveProfileData() override;
  void SetDefaultDataIndex(int index) override;
  void SetLightSettings(LightInfo info) override;
  void SetAudioLightInfo(AudioLightSettings info) override;
  AudioLightSettings GetAudioLightInfo(bool updateColor = false) override;
  void FeedAudioLevels(const int* levels, int count) override;
  void SetExternalColor(const int* data, int count) override;
  void SelectKey(int key) override;
  void SelectAltKey(int key) override;

  // The notification listener under the base's names: kinds 1 (wired) and 9
  // (receiver).
  void OpenSyncListener(const CDuiString& path, int kind) override;
  void CloseSyncListener(int kind) override;
  void ReopenSyncListener(const CDuiString& path, int kind) override;
  bool IsSyncListenerRunning(int kind) override;

  // Attach: information block, key table and key LED table; the key maps
  // follow. An early failure keeps the old images and maps.
  void ReadDeviceConfig();
  void ReadPowerStatus();
  // Reads the active slot's light block into the light state, key options
  // and profile (saved); then gets the read's result: 1 when read; 0 when
  // the channel is closed or a read failed, which changes nothing.
  void ReadLightBlock(CommandDone then);

  // The information block a write reads first.
  struct InfoRead {
    bool read = false;
    DeviceInfoBlock info;
  };

  KeyboardSystemSettings GetKeyOptions() const { return m_KeyOptions; }
  // Stores the options and writes them into the profile data (not saved).
  void SetKeyOptions(KeyboardSystemSettings options);

  std::vector<KeyAssignPair> GetKeyTable() const { return m_KeyTable; }
  void ReplaceKeyTable(std::vector<KeyAssignPair> table);
  void ReplaceSecondKeyTable(std::vector<KeyAssignPair> table);
  // The selected key's entry; nothing without a selection or past the table.
  void SetSelectedKeyAssignment(KeyAssignPair pair);

  // System tab controls.
  void SetPollingRateOption(int index);
  void SetWinLockOption(bool on);
  bool IsWinLockOption();
  void SetWFlagOption(bool on);
  bool IsWFlagOption();
  void SetSixKeyOption(bool on);
  bool IsSixKeyOption();
  void SetRepeatRate(int value);
  int GetRepeatRate();
  void SetRepeatDelayOption(int index);
  void ShowRepeatDelayTime(int index);
  void ClearRepeatTestInput();
  void SetRepeatTestTip();
  // A slot-change report (any thread): the active slot and report nibble are
  // stored; on the UI thread the new slot's light block is read and the page
  // shows it (another slot than 0 without the profile taking it).
  void OnSlotChangeReport(std::uint16_t value);

  // Key tooltips and marks.
  void SetKeyTooltip(int key, const CDuiString& text);
  void LabelKeys();
  void ClearKeyHighlights();
  void MarkChangedKeys();

  // Custom light effect 20: the current custom slot's colours in the LED
  // colours, the profile and the keyboard.
  void SetCustomLightSlot(int slot);
  void LoadCustomColors();
  void ReloadCustomColors();
  void ReadCustomColors();
  void FillCustomColors(bool on);
  void SetCustomKeyColor(int key);
  void SendCustomColors();
  void SendScaledKeyColors();
  // The custom slot the engine shows and the colour writes go to.
  int CustomSlot() const;

  // Threads. The light thread runs from the first attach until the page
  // goes; the device-event threads while their interface is open.
  void StartLightThread();
  void StopLightThread();
  bool IsLightThreadRunning() const;
  void StartInputThread(const CDuiString& path, int kind);
  void StopInputThread(int kind);
  void RestartInputThread(const CDuiString& path, int kind);
  void CreateInputThread(int kind);
  void EndInputThread(int kind);
  bool IsInputThreadRunning(int kind) const;
  // One event value of interface kind (device-event thread).
  void OnDeviceEvent(std::uint16_t value, int kind);
  // A key pressed (1) or released (2) on the keyboard, by hardware index.
  void OnDeviceKeyEvent(int hardwareKey, int action);

  // State the tests and the light engine read.
  const kbd::KeyMaps& KeyMaps() const { return m_KeyMaps; }
  CKeyboardLight& Light() { return m_Light; }
  std::uint8_t LedOfKey(int key) const;
  std::uint8_t ActiveLightSlot() const;
  kbd::LightBlock LastLightBlock() const;
  const DeviceInfoBlock& DeviceInfo() const { return m_DeviceInfo; }
  CKeyboardProfiledata& ProfileData() { return m_Profile; }
  // The code the keyboard's device-event threads leave for the next reload.
  static std::atomic<std::uint16_t>& PendingDeviceEvent();

 protected:
  // The engine's reset and start operation of the effect; effect 20 loads
  // the custom colours from the profile or, after a light block read, reads
  // them from the keyboard.
  void StartLightEffect(int effect, bool fromDevice);

 private:
  DuiLib::CControlUI* FindByName(LPCTSTR name);
  DuiLib::COptionUI* FindOption(LPCTSTR name);
  // Translation of a language key through the hidden label "text_test".
  CDuiString Translate(LPCTSTR key);
  void BindPanels();
  // The key maps of the key table just read, through the keyboard's layout.
  void PlaceKeys();
  bool IsKeyPlaced(int key) const override;
  // The light record into the base and the light thread's copy, without the profile.
  void StoreLight(const LightInfo& info);
  void TakeDeviceInfo(const InfoRead& read);
  // followingSlot: the read that follows a slot-change report.
  void ReadSlotBlock(CommandDone then, bool followingSlot);
  void ApplyLightBlock(std::uint8_t active, const kbd::LightBlock& raw, bool followingSlot);
  // scaled: the profile's colours scaled to the keyboard's (SendScaledKeyColors).
  void IssueColorWrite(kbd::TableImage block, bool scaled);
  // A key table written in a session of its own, the information block read first.
  using TableWriter = int (CDeviceCommandChannel::*)(const BYTE* data, int bank);
  int IssueTableWrite(int command, const kbd::TableImage& image, int bank, TableWriter write, const CommandDone& done,
                      SectionWriter writer);
  void ArmReloadTimer(UINT delayMs);
  CHidDevice& ListenerTransport(int kind);
  bool IsListenerOpen(int kind);
  std::vector<CustomKeyColor> LedColorsAsCustom() const;
  void SetLedsFromCustom(const std::vector<CustomKeyColor>& colors);
  bool ColorSlotUsable() const;
  int SelectedCustomMode();
  // The block a write of the slot the page shows lays (target: that slot).
  kbd::LightBlock BlockToWrite(int value, std::uint8_t& target);

  // The keyboard's sections, declared once: the block of the light slot it
  // plays, the key table, the macro image and the key colours of the
  // custom slot.
  static const pagesections::Row<CMarluneKeyboardDevice> kSections[4];
  std::vector<pagesections::Bound> Sections() override;
  std::optional<CDeviceLink::Content> BuiltSlotBlock();
  int WriteSlotBlock(CommandDone done) { return SendProfileSettings(0, 0, 0, 0, 0, std::move(done)); }
  // A profile made at this start takes the keyboard's keys.
  bool TakeKeyTable(const std::optional<CDeviceLink::Content>& held);
  std::optional<CDeviceLink::Content> BuiltKeyTable();
  int WriteKeyTable(CommandDone done) { return SendCurrentKeyTable(0, std::move(done)); }
  int ColorSection() const { return CustomSlot(); }
  std::optional<CDeviceLink::Content> BuiltKeyColors();
  int WriteKeyColors(CommandDone done);

  std::vector<KeyAssignPair> m_KeyTable;
  std::vector<KeyAssignPair> m_AltKeyTable;
  KeyboardSystemSettings m_KeyOptions{};
  CKeyboardProfiledata m_Profile;
  kbd::TableImage m_DeviceKeyTable{};
  kbd::TableImage m_KeyLedTable{};
  kbd::TableImage m_AltKeyImage{};
  bool m_bKeyTableRead = false;
  kbd::KeyMaps m_KeyMaps;
  std::atomic<std::uint8_t> m_LedOfKey[kbd::kLogicalKeys];
  mutable std::mutex m_LightBlockLock;
  std::uint8_t m_ActiveSlot = 0;
  kbd::LightBlock m_LastLightBlock{};
  // The slot of the block the page shows and its byte 0 as read (UI thread).
  std::uint8_t m_ShownSlot = 0;
  std::uint8_t m_ShownSlotLead = 0;
  // The transport of the last attach whose block was read: through the
  // receiver (true) or the cable.
  std::optional<bool> m_ReadWireless;
  // The fields of the page the light-block read brings, as the page showed
  // them before the attach reads were in: what differs from them meanwhile
  // is the user's change (KeepChanges).
  struct ReadFields {
    LightInfo light{};
    KeyboardSystemSettings options{};
  };
  ReadFields m_ShownBeforeRead;

  IKeySetPanel* m_pKeySetPanel = nullptr;
  IMacroPanel* m_pMacroPanel = nullptr;
  DuiLib::CControlUI* m_pTextTest = nullptr;
  DuiLib::COptionUI* m_pWinLockOption = nullptr;
  DuiLib::COptionUI* m_pWFlagOption = nullptr;
  DuiLib::COptionUI* m_pSixKeyOption = nullptr;
  DuiLib::CSliderUI* m_pRepeatSlider = nullptr;
  DuiLib::CLabelUI* m_pRepeatDelayLabel = nullptr;
  DuiLib::CRichEditUI* m_pRepeatInput = nullptr;

  CKeyboardLight m_Light{m_Engine};
  platform::WorkerThread m_LightThread;
  CDeviceEventListener m_Listeners[2];
  std::atomic<int> m_nCountedEvents{0};
  std::unique_ptr<CUiHandOver> m_pHandOver;
};

// Factory function of the skin class "MarluneKeyboardDevice".
DuiLib::CControlUI* CreateMarluneKeyboardDevice();
