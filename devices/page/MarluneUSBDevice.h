// The base of every device page: a container control showing one attached
// device (its picture with key and LED buttons, its feature panels) that also
// holds the device's state, drives it and previews its lighting in software.
//
// Threads: the UI thread runs every operation except the light frames and the
// effect-buffer operations, which the page's light thread runs. The light
// thread reads the light record through LightSetting() (an atomic copy), the
// LED colours and flags are atomics, and the step list and per-LED light list
// sit behind the engine's locks.
//
// Commands: the UI thread never waits on the device. Every read and write
// the page makes hands its exchanges to the page's command worker and
// returns at once; its follow-up (what a read brings, the result a caller
// asked for) runs later on the UI thread, in the order the commands were
// issued.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/BasicProfiledata.h"
#include "core/CommandWorker.h"
#include "core/DeviceCommandChannel.h"
#include "core/DeviceLink.h"
#include "core/DeviceTables.h"
#include "core/JsonFileHelper.h"
#include "core/LightEngine.h"
#include "core/ProfiledataRecords.h"
#include "devices/page/DeviceEventListener.h"
#include "devices/page/HeldImages.h"
#include "devices/page/KeyLayout.h"
#include "devices/page/LightOutputWorker.h"
#include "devices/page/PageMessages.h"
#include "devices/page/PageSections.h"
#include "devices/page/PagePanels.h"
#include "dui/UIlib.h"

using DuiLib::CDuiString;

namespace DuiLib {
class CDeviceKeyButtonUI;
class CSelectPanelUI;
}  // namespace DuiLib
using DuiLib::CDeviceKeyButtonUI;
using DuiLib::CSelectPanelUI;
class CDeviceOptionUI;

// Feature tabs of a page.
enum FeatureTab {
  kFeatureLight = 1,
  kFeatureKeys = 2,
  kFeatureMacros = 3,
  kFeatureSystem = 4,
  kFeatureCursor = 5,
  kFeatureVoice = 6,
  kFeatureVoiceChanger = 7,
  kFeatureSurround = 8,
};

class CMarluneUSBDevice : public DuiLib::CHorizontalLayoutUI, public DuiLib::CNotifyPump, public DuiLib::INotifyUI {
 public:
  // The result of a command, on the UI thread. The Send operations return
  // the result when it is known without the device (nothing was sent), else
  // kCommandHandedOver; a done given to them always runs once, later, with
  // the command's result.
  using CommandDone = CCommandWorker::Done;
  // Writes a section from what the page holds then, with its done: the
  // page's Send call the link makes again while the section is due.
  using SectionWriter = CDeviceLink::Writer;
  // Attach reads that failed on a device that stays attached, and writes
  // the device refused, run again this long after (the link timer's retry).
  static constexpr UINT kAttachRetryMs = CDeviceLink::kRetryMs;

  CMarluneUSBDevice();
  ~CMarluneUSBDevice() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // The virtual interface the shell, the tab entry's timers and the page's
  // own threads call; the page classes override most of it.
  virtual int InitDevicePage();
  virtual int ApplyProfileLighting();
  virtual int LightFrameBreathing();
  virtual int LightFrameBreathingCycle();
  virtual int LightFrameStatic();
  virtual int LightFrameSpectrum();
  virtual int LightFrameFlash();
  virtual int LightFrameFlashCycle();
  virtual int LightFrameOff();
  virtual void PaintLightFrame();
  virtual void SetLedColor(int index, DWORD color);
  virtual DWORD GetLedColor(int index);
  virtual void OnDeviceAttached();
  // The channel is open and the attach runs later (the tab entry's link
  // check), with the page already shown: a page whose attach reads what its
  // writes carry holds a change made meanwhile for those reads.
  virtual void OnChannelOpened();
  virtual void ReloadFromDevice();
  virtual void OnTimer1003();
  virtual void OnTimer1004();
  virtual void UpdatePowerStatus();
  // A power report the device gave, after the power widget showed it.
  virtual void OnPowerReport(const std::uint8_t* status, int length) {}
  virtual int LoadProfileData();
  virtual int ReservedQuery();
  virtual void RefreshPage();
  virtual void ReservedAction1();
  virtual void ReservedAction2();
  virtual void RevalidateMacroKeys();
  virtual void RestoreDefaultProfile();
  virtual std::vector<int> GetMacroList();
  // The key layouts the page learnt, once read: another program's damage of
  // their file is written over with them (WriteBackKeyLayouts, false when
  // none were read).
  bool HoldsKeyLayouts() const { return m_bKeyLayoutsRead; }
  bool WriteBackKeyLayouts();
  virtual int SendKeyTable(int bank, std::vector<KeyAssignPair> keys, CommandDone done = {});
  virtual int SendCurrentKeyTable(int bank, CommandDone done = {});
  virtual int SendCurrentAltKeyTable(int bank, CommandDone done = {});
  virtual int SendAltKeyTable(int bank, std::vector<KeyAssignPair> keys, CommandDone done = {});
  virtual int SendMacros(std::vector<int> macros, CommandDone done = {});
  virtual int SendProfileSettings(int option1, int option2, int option3, int screenWidth, int screenHeight,
                                  CommandDone done = {});
  virtual void InitProfileData();
  virtual void SetKeyNameMap(std::map<int, CDuiString> names);
  virtual void DecayKeyEffect(int key, int mode);
  virtual void LightPressedKeys();
  virtual void RotateKeyEffectRing(bool towardEnd);
  virtual void ClearKeyEffectBuffers();
  virtual void SelectFeatureTab(int tab);
  virtual int GetFeatureTab();
  virtual void SetProfilePaths();
  virtual CDuiString GetProfilePath();
  virtual void SaveProfileData();
  virtual void SetDefaultDataIndex(int index);
  virtual int GetDefaultDataIndex();
  virtual void SetLightSettings(LightInfo info);
  virtual void SetAudioLightInfo(AudioLightSettings info);
  // With updateColor the light panel's colour button is read into the record.
  virtual AudioLightSettings GetAudioLightInfo(bool updateColor = false);
  virtual void SelectKey(int key);
  virtual void SelectAltKey(int key);
  virtual void FeedAudioLevels(const int* levels, int count);
  virtual void SetExternalColor(const int* data, int count);
  virtual int BuildDevicePage();
  virtual LightInfo GetLightSettings();

  // The notification interface of the device, whatever each page calls its
  // listener: open it on a path, close it, reopen it, and ask whether its
  // thread runs. kind is the interface's device kind.
  virtual void OpenSyncListener(const CDuiString& path, int kind);
  virtual void CloseSyncListener(int kind);
  virtual void ReopenSyncListener(const CDuiString& path, int kind);
  virtual bool IsSyncListenerRunning(int kind);

  // Setters and getters the shell configures the page with.
  void SetPageXmlPath(const CDuiString& path) { m_strPageXmlPath = path; }
  void SetNotifyWindow(HWND window) { m_hNotifyWnd = window; }
  HWND GetNotifyWindow() const { return m_hNotifyWnd; }
  void SetProfileFileName(const CDuiString& title) { m_strProfileTitle = title; }
  void SetLightConfigName(const CDuiString& name) { m_strLightConfigName = name; }
  void SetDeviceFolderName(const CDuiString& name) { m_strDeviceFolderName = name; }
  // Counts are kept within 0..light::kMaxLeds.
  void SetKeyCount(int n);
  int GetKeyCount() const { return m_nKeyCount; }
  void SetLightCount(int n);
  int GetLightCount() const { return m_Engine.Leds().Count(); }
  void SetModelIndex(int row) { m_nModelIndex = row; }
  int GetModelIndex() const { return m_nModelIndex; }
  void SetDeviceKind(int kind, int subKind);
  int GetDeviceKind() const { return m_nDeviceKind.load(std::memory_order_relaxed); }
  void SetSubKind(int subKind);
  int GetSubKind() const { return m_nSubKind.load(std::memory_order_relaxed); }
  CSelectPanelUI* GetKeyPanel() const { return m_pKeyPanel; }
  // The page's lighting panel; null when its skin has none.
  ILightPanel* GetLightPanel() const { return m_pLightPanel; }
  // The page's profile panel (null until the page is built).
  IProfilePanel* GetProfilePanel() const { return m_pProfilePanel; }
  void SetLightOutputEnabled(int on);
  int IsLightOutputEnabled() const { return m_nLightOutput.load(std::memory_order_relaxed); }
  void SetLedPanelRefresh(int on) { m_nLedPanelRefresh.store(on, std::memory_order_relaxed); }
  int IsLedPanelRefresh() const { return m_nLedPanelRefresh.load(std::memory_order_relaxed); }
  // The tab entry, also as the control that owns the page's timers.
  void SetDeviceOptionPanel(CDeviceOptionUI* entry, DuiLib::CControlUI* control) {
    m_pOptionPanel = entry;
    m_pOptionControl = control;
  }
  CDeviceOptionUI* GetDeviceOptionPanel() const { return m_pOptionPanel; }
  DuiLib::CControlUI* GetDeviceOptionControl() const { return m_pOptionControl; }
  void SetPowerWidget(IPowerPanel* widget);
  IPowerPanel* GetPowerWidget() const { return m_pPowerWidget; }
  void SetPowerDisplay(int on);
  int GetPowerDisplay() const { return m_nPowerDisplay.load(std::memory_order_relaxed); }
  void SuspendPowerPoll(int on);
  int IsPowerPollSuspended() const { return m_nPowerPollSuspended.load(std::memory_order_relaxed); }
  void SetDeviceInfo(DeviceIdentity identity);
  DeviceIdentity GetDeviceInfo() const { return m_DeviceIdentity; }
  // The device's link (its command channel and worker, what the device
  // should hold) and the notification listener's channel; the shell
  // attaches, switches and detaches them as devices come and go.
  CDeviceLink& GetLink() { return m_Link; }
  CDeviceCommandChannel& GetCommandChannel() { return m_CommandChannel; }
  CDeviceCommandChannel& GetNotifyChannel() { return m_NotifyChannel; }
  // Sends the LED frames the UI thread computes (PaintLightFrame).
  CLightOutputWorker& GetLightOutput() { return m_LightOutput; }

  // The command worker of the command channel (see Commands above).
  CCommandWorker& GetCommands() { return m_Commands; }
  // Hands one command over: run gets the channel on the worker's thread and
  // must touch nothing else of the page; done gets its result on the UI
  // thread. A command of a slot replaces a waiting one of the same slot; a
  // kept one runs again while the device does not answer. A command with
  // its section's writer is a write of what the user set: its section stays
  // due on the link until the device took it (see core/DeviceLink.h), and
  // while the attach's reads bring what it carries it waits for them and is
  // built again on them. Returns kCommandHandedOver.
  int IssueCommand(int slot, bool keep, CCommandWorker::Exchanges run, CommandDone done, SectionWriter writer = {});
  // A result known without the device: returned, and given to done in the
  // order of the commands handed over before it.
  int Finish(int result, CommandDone done);
  // A write of what the user set that cannot be made now (the channel is
  // closed, or what it lays the change over is unread): its section is due
  // and the link writes it after the next attach's reads. result is what
  // done gets now, as Finish.
  int DeferWrite(int slot, SectionWriter writer, int result, CommandDone done);
  // The page took another profile: what was due of the one before is no
  // longer written (its file keeps it); the switch writes the new one.
  void ForgetDueWrites() { m_Link.DropDue(); }
  // A command that brings something back: run fills a T on the worker's
  // thread, apply takes it with the result on the UI thread. A command
  // replaced while it waited never runs: its apply gets the result of the
  // one that replaced it and a T as made.
  // The check cannot see writer moved into the call, which depends on T.
  template <typename T>
  int IssueCommandWith(int slot, bool keep, std::function<int(CDeviceCommandChannel&, T&)> run,
                       std::function<void(int, T&)> apply,
                       SectionWriter writer = {}) {  // NOLINT(performance-unnecessary-value-param)
    auto data = std::make_shared<T>();
    return IssueCommand(
        slot, keep, [run = std::move(run), data](CDeviceCommandChannel& ch) { return run(ch, *data); },
        [apply = std::move(apply), data](int result) { apply(result, *data); }, std::move(writer));
  }
  // A read: nothing replaces it and it is not run again.
  template <typename T>
  void IssueRead(std::function<int(CDeviceCommandChannel&, T&)> read, std::function<void(int, T&)> apply) {
    IssueCommandWith<T>(CCommandWorker::kNoSlot, false, std::move(read), std::move(apply));
  }
  // Through the receiver: whether the device behind it is in reach, given
  // to then on the UI thread.
  void CheckLinkUp(std::function<void(bool up)> then);
  // The user comes to the device (its tab, the window brought up): a device
  // read and idle gets one harmless read, so a silent one is shown as such
  // though nothing was sent to it for a while. No session is begun.
  void ProbeAnswering();
  // Whether the device answered its last commands. The listener (the tab
  // entry) is told on the UI thread each time that changes.
  bool IsDeviceAnswering() const { return m_Link.IsAnswering(); }
  void SetAnsweringListener(std::function<void(bool answering)> listener) { m_AnsweringListener = std::move(listener); }
  // Whether the device took every change written to it; the listener (the
  // tab entry) is told on the UI thread each time that changes.
  bool AreChangesTaken() const { return m_Link.AllTaken(); }
  void SetTakenListener(std::function<void(bool taken)> listener) { m_TakenListener = std::move(listener); }
  // The link check (the tab entry's link timer): writes the device refused
  // go again. False when there are none, or the attach has yet to run: the
  // check is then the attach's.
  bool RetryRefusedWrites();
  // The page's sections as its kind's table declares them, bound to what
  // the last attach met.
  std::vector<pagesections::Bound> DeclaredSections() { return Sections(); }
  // A key the user changed has no known hardware key on the device: the
  // change is kept, but no key table can carry it there.
  bool HasUnplacedKeyChanges() const { return !m_UnplacedKeyChanges.empty(); }
  // A change of every key (a reset of the profile): each key whose hardware
  // key is not known becomes such a change.
  void NoteUnplacedKeys();
  // Nothing waits or runs on the command worker and no follow-up waits for
  // the UI thread: what tests and the end of a page wait for.
  virtual bool AreCommandsSettled();
  // One power read at a time: false while one is under way.
  bool BeginPowerRead();
  void EndPowerRead() { m_bPowerReadPending = false; }

  // Program folder + "DefaultData\".
  CDuiString GetDefaultDataFolder() const;
  // Default data folder + device folder name + ".Json".
  CDuiString GetDefaultProfilePath() const;
  // Local application data + "\ZELMORA\" + device folder name + "\", both
  // folders created when missing.
  CDuiString GetUserDataFolder() const;

  // Light passes run while someone takes the LED colours: the tab entry says
  // so while its LED frames run (the preview is seen, or the device takes
  // streamed frames). A light thread waits in WaitForLightPasses while
  // nobody does; true when its stop event fired instead.
  void SetLightPassesWanted(bool wanted);
  bool WaitForLightPasses(HANDLE stop);
  // The preview cannot change until the light settings do (a colour that
  // stands): the entry stops looking at it once it stood still.
  virtual bool IsLightPreviewStill();
  // The device itself takes the LED frames, so they run whether or not the
  // page is seen (the headset while attached, the keyboard's streamed effects).
  virtual bool TakesLedFrames();
  // True once after the light settings changed (WakeLightPreview).
  bool TakeLightPreviewChange() { return m_bLightPreviewChanged.exchange(false); }

  // The engine's copy of the light record, for the light thread.
  light::Setting LightSetting() const;
  light::LightEngine& Engine() { return m_Engine; }

  // Light steps and per-LED lights handed over from the page's profile.
  void SetLightSteps(const std::vector<LightEffectStep>& steps);
  void SetKeyLights(const std::vector<LightInfo>& lights);
  // One tick of the light-step player and one pass of the per-key modes.
  void PlayLightSequence();
  void PaintKeyOverlays();
  // Rotates the first n bytes of the effect ring by one position.
  void RotateEffectRing(int n, bool towardEnd);
  static std::uint8_t StepWrap(bool up, std::uint8_t limit, std::uint8_t value, std::uint8_t step);
  int StepFrameStatic(const light::Setting& step);
  int StepFrameWave(const light::Setting& step, std::uint8_t phase);
  int StepFrameSpectrum(const light::Setting& step, std::uint8_t phase);
  // Per-key static and off modes over a per-LED light list; the caller
  // holds whatever lock guards the list.
  void KeyLightStatic(const std::vector<light::KeyLight>& list);
  void KeyLightOff(const std::vector<light::KeyLight>& list);

  // Key and LED buttons bound from the page skin (null where none).
  CDeviceKeyButtonUI* GetKeyButton(int key) const;
  CDeviceKeyButtonUI* GetLedButton(int led) const;
  int GetSelectedKey() const { return m_nSelectedKey; }
  int GetSelectedAltKey() const { return m_nSelectedAltKey; }
  CDuiString GetPageXmlPath() const { return m_strPageXmlPath; }
  CDuiString GetProfileFileName() const { return m_strProfileTitle; }
  CDuiString GetLightConfigName() const { return m_strLightConfigName; }
  CDuiString GetDeviceFolderName() const { return m_strDeviceFolderName; }

  // Brightness and speed clamped into the engine's tables.
  static light::Setting ToSetting(const LightInfo& info);

 protected:
  // The light settings changed (UI thread): a preview whose LED frames
  // stopped while it stood still moves again.
  void WakeLightPreview();
  // The attach's reads: each read's result is noted; once the last one is
  // in, a failed read on a channel still open has the tab entry's link
  // timer run the attach again, so the page is read once the device
  // answers. Until then the page shows what the profile holds. Once they
  // are in, the link writes every due section.
  void BeginAttachReads() { m_Link.BeginAttachReads(); }
  void NoteAttachRead(int result) { m_Link.NoteAttachRead(result); }
  void EndAttachReads();
  // From the start of an attach (or the channel's open before it, for a page
  // whose reads bring what its writes carry) until its reads have all come
  // in (a retry's included).
  bool AttachReadsMissing() const { return m_Link.ReadsOwed(); }
  // A write of the slot that the last detach cut, or that the device
  // refused, waits for this attach's reads: what the page holds for it is
  // the user's and stands over what they bring.
  bool ResendsAfterReads(int slot) const { return m_Link.WasCut(slot) || m_Link.WasRefused(slot); }
  // Which side wins at an attach. A profile whose file held the page's
  // section before this start is the user's choice: the device gets every
  // section it holds otherwise. One made at this start (no file, one that
  // could not be read, or one the profile panel made for want of any) holds
  // no choice yet: it takes what the attach reads, and the attach writes
  // nothing. Once the user changed it, or an attach's reads are in, it is
  // the user's too. Called by a page's profile load with its profile data.
  void NoteProfileLoaded(const CBasicProfiledata& data);
  bool ProfileTakesDevice();
  // What the attach read went into such a profile: no choice of the user's.
  void ProfileTookDevice();
  // At an attach, once the device's key table is read (as the link knows
  // it): what the device was last given whole of each image (the sections
  // no read brings back), kept outside the data folder, is what it holds,
  // unless it holds another key table than the one it was last left with.
  void MeetImages(const CDeviceLink::Content& keys, const std::vector<int>& images);
  // A profile made at this start takes what the device holds of an image
  // no read brings back: the page's as it stands (wanted) counts as the
  // device's, and only a later change of it is written.
  void TakeHeldImage(int section, std::optional<CDeviceLink::Content> wanted);
  // The macro image's row, alike for every page with macros: it cannot be
  // read, so a made profile takes the page's image as the device's.
  bool TakeMacroImage(const std::optional<CDeviceLink::Content>&);
  std::optional<CDeviceLink::Content> BuiltMacroImage();
  int WriteMacroImage(CommandDone done) { return SendMacros(GetMacroList(), std::move(done)); }
  // The rule DecideAttach applies, for a read that takes its section as it
  // comes in (it also follows the device's own profile or slot): at an
  // attach, a profile made at this start takes what the device holds,
  // unless a change the device never got stands over it.
  bool AttachTakes(int section) { return AttachReadsMissing() && !ResendsAfterReads(section) && ProfileTakesDevice(); }
  // The page's sections, from its kind's table, bound to what the attach
  // met (the profile or slot the device is in).
  virtual std::vector<pagesections::Bound> Sections() { return {}; }
  // Which side wins, for every section the table declares, once the
  // attach's reads are in and before the link writes what is due: a
  // change the device never got goes as made; a profile made at this start
  // takes what the device holds and nothing is written; a profile the user
  // had gets each section whose bytes, built from what the page holds,
  // differ from what the device is known to hold.
  void DecideAttach();
  // A profile made at this start takes the key table the attach read (as
  // the link knows it, 3 bytes a hardware key): each key whose hardware key
  // is known (hardwareOf, -1 where not) gets what the device holds there; a
  // macro key, the macro whose file makes the record the device was last
  // given at that place of its macro image (a key whose macro is not known
  // so keeps the profile's). True when a key changed. Before MeetImages.
  bool TakeKeyTable(std::vector<KeyAssignPair>& keys, const std::function<int(int key)>& hardwareOf,
                    const CDeviceLink::Content& table);
  // A write of the section ended: the record keeps what the link knows of it
  // now (a write refused or cut forgets it).
  void RecordKnown(int section);
  // Binds one button of the page's picture: "key_n" by its name becomes key
  // button n; "light_n" by its user data and, where the page's skin names
  // its LEDs so (every page but the base), by its name becomes LED button n,
  // lit white. The user data wins over the name.
  void BindPictureButton(CDeviceKeyButtonUI* button, bool lightByName);
  // Whether a key table write reaches the key: its hardware key is known.
  virtual bool IsKeyPlaced(int) const { return true; }
  // The device's key layout after a read of its key table: the one kept for
  // this device beside its profiles (read on first use) with what the read
  // adds, kept again when the read taught it something.
  keylayout::KeyLayout LearnKeyLayout(keylayout::Identity identity, const std::uint8_t* table,
                                      const keylayout::Expected& expected);
  // The control named item inside the page as panel T (PagePanels.h); null
  // when the skin has no such control or it is not that panel.
  template <typename T>
  T* FindPanel(const wchar_t* item) {
    DuiLib::CControlUI* c = m_pManager ? m_pManager->FindSubControlByName(this, item) : nullptr;
    return c ? static_cast<T*>(c->GetInterface(T::kInterface)) : nullptr;
  }

  // The commands' follow-ups reach the UI thread through it.
  CUiHandOver m_CommandResults;
  // After the hand-over; the page stops its worker first of all.
  CDeviceLink m_Link;
  CDeviceCommandChannel& m_CommandChannel;
  CCommandWorker& m_Commands;
  CDeviceCommandChannel m_NotifyChannel;
  // After the channels: it ends before them. Frames it sends use only them.
  CLightOutputWorker m_LightOutput;
  std::function<void(bool)> m_AnsweringListener;
  std::function<void(bool)> m_TakenListener;
  bool m_bPowerReadPending = false;
  // The link timer was last armed for a refused write's retry.
  bool m_bRetryArmed = false;
  DeviceInfoBlock m_DeviceInfo{};
  ILightPanel* m_pLightPanel = nullptr;
  IProfilePanel* m_pProfilePanel = nullptr;
  CSelectPanelUI* m_pKeyPanel = nullptr;
  CDeviceOptionUI* m_pOptionPanel = nullptr;
  DuiLib::CControlUI* m_pOptionControl = nullptr;
  IPowerPanel* m_pPowerWidget = nullptr;
  DuiLib::CTabLayoutUI* m_pFeatureSwitch = nullptr;
  DuiLib::CTabLayoutUI* m_pKeyFeatureSwitch = nullptr;
  CDuiString m_strPageXmlPath;
  HWND m_hNotifyWnd = nullptr;
  CDuiString m_strProfileTitle;
  CDuiString m_strLightConfigName;
  CDuiString m_strDeviceFolderName;
  std::atomic<int> m_nDeviceKind{0};
  std::atomic<int> m_nSubKind{0};
  int m_nKeyCount = 0;
  int m_nModelIndex = -1;
  int m_nSelectedKey = -1;
  int m_nSelectedAltKey = -1;
  int m_nFeatureTab = kFeatureLight;
  std::vector<CDeviceKeyButtonUI*> m_KeyButtons;
  std::vector<CDeviceKeyButtonUI*> m_LedButtons;
  std::map<int, int> m_KeyToHardware;
  std::map<int, int> m_KeyToLed;
  std::map<int, CDuiString> m_KeyNameMap;
  // Logical keys changed while their hardware key was not known.
  std::set<int> m_UnplacedKeyChanges;
  // Profiles made at this start that no attach has read into yet (each with
  // its section as it was made), and the one the page shows.
  std::map<std::wstring, Json::Value> m_MadeProfiles;
  std::set<std::wstring> m_LoadedProfiles;
  std::wstring m_ShownProfilePath;
  const CBasicProfiledata* m_pShownProfile = nullptr;
  std::vector<keylayout::KeyLayout> m_KeyLayouts;
  bool m_bKeyLayoutsRead = false;
  // UI-thread record; the light thread reads m_LightWord.
  LightInfo m_LightInfo{};
  std::atomic<std::uint64_t> m_LightWord{0};
  CJsonFileHelper m_JsonHelper;
  // LED colours, frame state, effect buffer, step list and per-LED lights with their locks.
  light::LightEngine m_Engine;
  std::atomic<int> m_nLightOutput{1};
  std::atomic<bool> m_bLightPassesWanted{true};
  HANDLE m_hLightPassesWanted = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // set while wanted
  std::atomic<bool> m_bLightPreviewChanged{false};
  std::atomic<int> m_nLedPanelRefresh{1};
  std::vector<CDuiString> m_ZoneNames;
  std::vector<CDuiString> m_EffectNames;
  std::vector<int> m_EffectVisible;
  std::vector<CDuiString> m_SavedLightNames;
  std::vector<CDuiString> m_MacroNames;
  std::vector<int> m_EffectCodes;
  std::atomic<int> m_nPowerDisplay{0};
  std::atomic<int> m_nPowerPollSuspended{0};
  DeviceIdentity m_DeviceIdentity;
  int m_nDefaultDataIndex = 0;
  AudioLightSettings m_AudioLight{};
  int m_BandLevels[25] = {};
  int m_AudioWork[2][25] = {};
  std::uint8_t m_AudioColumnFlags[100] = {};
  int m_ExternalColor[6] = {};

 private:
  void BindKeyPanel();
  // The tab entry's link timer, in ms.
  void ArmLinkCheck(UINT ms);
  void OnAnsweringChanged(bool answering);
  void OnTakenChanged(bool taken);
  // The images' record, read from its file on first use, and written back
  // (through the writer) when it changed.
  heldimages::HeldImages& HeldRecord();
  void SaveHeldRecord();
  std::wstring HeldRecordPath() const;
  heldimages::HeldImages m_HeldImages;
  heldimages::HeldImages m_SavedHeldImages;
  bool m_bHeldImagesRead = false;
};

// A record a device read brings while the user may have changed it on the
// page since the read began: a field that differs from what was shown is the
// user's and goes over the read one; every other takes the read value, which
// is from then on what counts as shown.
template <typename T, typename... Field>
void KeepChanges(T& shown, const T& current, T& read, Field T::*... fields) {
  (((current.*fields != shown.*fields) ? void(read.*fields = current.*fields) : void(shown.*fields = read.*fields)),
   ...);
}

// Factory function registered under "CMarluneUSBDevice".
DuiLib::CControlUI* CreateMarluneUSBDevice();
