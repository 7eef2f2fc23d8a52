// The keyboard page's life: construction, the page skin's buttons and panels,
// the attach-time read, the reload after a device event, the profile and its
// lighting, the name lists and the refresh of the page's controls.
#include "devices/keyboard/MarluneKeyboardDevice.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "controls/DeviceKeyButtonUI.h"
#include "core/ProfiledataLightDefaults.h"
#include "core/TextHelpers.h"
#include "devices/page/MacroImage.h"
#include "devices/page/PageNames.h"

namespace {

using pagenames::IsClass;
using pagenames::IsProfileId;

constexpr int kMaxPanelBrightness = 13;
constexpr int kMaxPanelSpeed = 4;
// The profile file the page uses while no valid profile id is chosen.
constexpr const wchar_t* kFallbackProfileTitle = L"default";

}  // namespace

DuiLib::CControlUI* CreateMarluneKeyboardDevice() { return new CMarluneKeyboardDevice(); }

std::atomic<std::uint16_t>& CMarluneKeyboardDevice::PendingDeviceEvent() {
  static std::atomic<std::uint16_t> code{0};
  return code;
}

CMarluneKeyboardDevice::CMarluneKeyboardDevice() : m_pHandOver(std::make_unique<CUiHandOver>()) {
  SetDeviceKind(kDeviceKeyboard, 0);
  for (auto& led : m_LedOfKey) led.store(kbd::kNone, std::memory_order_relaxed);
}

CMarluneKeyboardDevice::~CMarluneKeyboardDevice() {
  StopLightThread();
  EndInputThread(kbd::kWiredInterface);
  EndInputThread(kbd::kReceiverInterface);
  m_pHandOver.reset();
}

LPCTSTR CMarluneKeyboardDevice::GetClass() const { return L"MarluneKeyboardDevice"; }

LPVOID CMarluneKeyboardDevice::GetInterface(LPCTSTR name) {
  if (std::wcscmp(name, L"MarluneKeyboardDevice") == 0) return this;
  return CMarluneUSBDevice::GetInterface(name);
}

DuiLib::CControlUI* CMarluneKeyboardDevice::FindByName(LPCTSTR name) {
  return m_pManager ? m_pManager->FindSubControlByName(this, name) : nullptr;
}

DuiLib::COptionUI* CMarluneKeyboardDevice::FindOption(LPCTSTR name) {
  return dynamic_cast<DuiLib::COptionUI*>(FindByName(name));
}

CDuiString CMarluneKeyboardDevice::Translate(LPCTSTR key) {
  if (!m_pTextTest) m_pTextTest = FindByName(L"text_test");
  if (!m_pTextTest) return CDuiString();
  m_pTextTest->SetText(key);
  return m_pTextTest->GetText();
}

int CMarluneKeyboardDevice::InitDevicePage() {
  if (m_pManager) m_pManager->AddNotifier(this);
  return BuildDevicePage();
}

int CMarluneKeyboardDevice::BuildDevicePage() {
  if (m_strPageXmlPath.IsEmpty()) {
    SetKeyCount(0);
    m_KeyButtons.clear();
    m_LedButtons.clear();
    SetLightCount(0);
    return 0;
  }
  DuiLib::CControlUI* found = FindByName(L"keyboard_device_key_light");
  auto* container = dynamic_cast<DuiLib::CContainerUI*>(found);
  if (!container) return 0;
  for (int i = 0; i < container->GetCount(); ++i) {
    DuiLib::CControlUI* child = container->GetItemAt(i);
    if (IsClass(child, L"DeviceKeyButton")) BindPictureButton(static_cast<CDeviceKeyButtonUI*>(child), true);
  }
  if (!m_pKeyPanel) m_pKeyPanel = dynamic_cast<CSelectPanelUI*>(container);
  if (m_pKeyPanel) BindPanels();
  return 0;
}

void CMarluneKeyboardDevice::BindPanels() {
  m_Profile.SetDefaultProfilePath(GetDefaultProfilePath().str());
  m_pProfilePanel = FindPanel<IProfilePanel>(L"DeviceProfileItem");
  if (m_pProfilePanel) {
    m_pProfilePanel->SetDeviceKind(GetDeviceKind());
    m_pProfilePanel->SetPaths(GetUserDataFolder(), GetDefaultProfilePath());
    m_pProfilePanel->LoadProfileList();
    m_pProfilePanel->SelectFeatureTab(kFeatureLight);
    SetProfileFileName(m_pProfilePanel->GetCurrentProfileId());
  }
  m_pLightPanel = FindPanel<ILightPanel>(L"LightControlItem");
  if (m_pLightPanel) {
    m_pLightPanel->SetDeviceKind(GetDeviceKind());
    InitProfileData();
    m_pLightPanel->InitModeList(m_EffectNames, m_EffectVisible, kMaxPanelBrightness, kMaxPanelSpeed);
  }
  m_pMacroPanel = FindPanel<IMacroPanel>(L"MacroControlItem");
  if (m_pMacroPanel) {
    m_pMacroPanel->SetMacroFolder(GetUserDataFolder());
    m_pMacroPanel->LoadMacroList();
  }
  m_pKeySetPanel = FindPanel<IKeySetPanel>(L"KeySetControlItem");
  if (m_pKeySetPanel) {
    m_pKeySetPanel->BindControls();
    m_pKeySetPanel->SetDeviceKind(GetDeviceKind());
    m_pKeySetPanel->ShowPanel(false);
    m_pKeySetPanel->SetOwnerWindow(m_hNotifyWnd);
    if (m_pMacroPanel) m_pKeySetPanel->FillMacroList(m_pMacroPanel->GetMacroNames());
  }
}

void CMarluneKeyboardDevice::OnDeviceAttached() {
  const bool retry = AttachReadsMissing();
  // The channel's open loaded the profile for this attach (and its own
  // changes since stand); a retry of failed reads loads it again.
  const bool loadedAtOpen = retry && m_Link.GetState() == CDeviceLink::State::Greeting;
  BeginAttachReads();
  ReadDeviceConfig();
  if (!loadedAtOpen) LoadProfileData();
  // A retry (or an attach whose channel opened earlier) keeps what was shown
  // before: the changes made since are the user's.
  if (!retry) m_ShownBeforeRead = {m_Profile.GetLightInfo(), m_Profile.GetSystemSettings()};
  // The profile's values stand until the keyboard's come in.
  RefreshPage();
  // The reads end after the key colours' read the light block brings.
  ReadLightBlock([this](int result) {
    NoteAttachRead(result);
    RefreshPage();
    EndAttachReads();
  });
  StartLightThread();
}

void CMarluneKeyboardDevice::OnChannelOpened() {
  // The tab shows from now on, with the profile: a change made before the
  // attach goes into it, and what the page showed is what the attach tells
  // the change by. The reads are owed before the profile loads: what its
  // load would write (the key colours) waits for them.
  const bool owed = AttachReadsMissing();
  m_Link.OweReads();
  if (!owed) {
    LoadProfileData();
    RefreshPage();
    m_ShownBeforeRead = {m_Profile.GetLightInfo(), m_Profile.GetSystemSettings()};
  }
}

void CMarluneKeyboardDevice::ReadDeviceConfig() {
  if (!m_CommandChannel.IsOpen()) return;
  struct Read {
    bool infoRead = false;
    DeviceInfoBlock info;
    bool tablesRead = false;
    kbd::TableImage keys{};
    kbd::TableImage leds{};
  };
  IssueRead<Read>(
      [](CDeviceCommandChannel& ch, Read& r) {
        CConfigSession session(ch);
        const int info = ch.ReadDeviceInfo(&r.info);
        if (info != zelproto::kResultOk) return info;
        // A key table of more than 170 keys cannot be moved in one transfer.
        const int n = r.info.bytes[5];
        if (n > zelproto::kMaxKeyCount) return static_cast<int>(zelproto::kResultNoReply);
        r.infoRead = true;
        if (!ch.SetDataSize(static_cast<WORD>(n * 3))) return static_cast<int>(zelproto::kResultNoReply);
        const int keys = ch.ReadKeyTable(r.keys.data());
        if (keys != zelproto::kResultOk) return keys;
        // Without its LEDs the table would put every key on LED 0.
        const int leds = ch.ReadKeyLedTable(r.leds.data());
        if (leds != zelproto::kResultOk) return leds;
        r.tablesRead = true;
        return static_cast<int>(zelproto::kResultOk);
      },
      [this](int result, Read& r) {
        NoteAttachRead(result);
        if (r.infoRead) m_DeviceInfo = r.info;
        if (!r.tablesRead) return;
        m_DeviceKeyTable = r.keys;
        m_KeyLedTable = r.leds;
        m_bKeyTableRead = true;
        PlaceKeys();
        const CDeviceLink::Content table = kbd::TableContent(r.keys, m_DeviceInfo.KeyCount());
        m_Link.Know(kCommandKeyTable, table);
        // Which side wins is decided once the reads are in (DecideAttach).
        MeetImages(table, {kCommandMacros});
      });
}

void CMarluneKeyboardDevice::ReloadFromDevice() {
  // The keyboard changed something itself: what it holds is read again.
  m_Link.ForgetKnown();
  if (PendingDeviceEvent().load() == kbd::kEventReloadProfile) {
    if (m_pProfilePanel) m_pProfilePanel->ResetProfile();
    LoadProfileData();
    ClearKeyHighlights();
    PendingDeviceEvent().store(0);
  }
  ReadLightBlock([this](int) { RefreshPage(); });
}

void CMarluneKeyboardDevice::SetProfilePaths() {
  m_Profile.SetDefaultProfilePath(GetDefaultProfilePath().str());
  const CDuiString folder = GetUserDataFolder();
  // Without a profile panel the page keeps a profile of its own; with one
  // that has no profile to give (its list unreadable), nothing is written.
  const CDuiString title = IsProfileId(m_strProfileTitle) ? m_strProfileTitle
                           : m_pProfilePanel              ? CDuiString()
                                                          : CDuiString(kFallbackProfileTitle);
  if (title.IsEmpty()) m_Profile.ClearProfilePath();
  else m_Profile.SetProfilePath((folder + title + L".Json").str());
  m_Profile.SetLightLibraryPath((folder + m_strLightConfigName + L".config").str());
}

CDuiString CMarluneKeyboardDevice::GetProfilePath() { return CDuiString(m_Profile.GetProfilePath()); }

void CMarluneKeyboardDevice::SaveProfileData() { m_Profile.Save(); }

int CMarluneKeyboardDevice::LoadProfileData() {
  SetProfilePaths();
  m_Profile.LoadSection(m_Profile.GetProfilePath());
  NoteProfileLoaded(m_Profile);
  m_KeyTable = m_Profile.GetKeyList();
  ApplyProfileLighting();
  m_KeyOptions = m_Profile.GetSystemSettings();
  return 1;
}

void CMarluneKeyboardDevice::RestoreDefaultProfile() {
  SetProfilePaths();
  m_Profile.LoadSection(GetDefaultProfilePath().str());
  m_KeyTable = m_Profile.GetKeyList();
  ApplyProfileLighting();
  m_KeyOptions = m_Profile.GetSystemSettings();
  SaveProfileData();
  RefreshPage();
}

int CMarluneKeyboardDevice::ApplyProfileLighting() {
  const int before = LightSetting().mode;
  // The profile's light is slot 0's: in another slot the page keeps that slot's.
  const LightInfo info = m_ShownSlot == 0 ? m_Profile.GetLightInfo() : m_LightInfo;
  m_AudioLight = m_Profile.GetAudioLightInfo();
  m_Light.SetAudioSettings(m_AudioLight);
  StoreLight(info);
  if (info.mode != before || info.mode == 20) StartLightEffect(info.mode, false);
  SetKeyLights(m_Profile.GetLightList());
  m_Engine.ResetKeyOverlays();
  m_Light.FinishProfileLighting();
  m_Profile.LoadLightLibrary(m_Profile.GetLightLibraryPath());
  SetLightSteps(m_Profile.GetCustomEffectSteps());
  return 1;
}

void CMarluneKeyboardDevice::InitProfileData() {
  const CDuiString userFolder = GetUserDataFolder();
  const macro::MacroConfig macros = macro::ReadMacroConfig(userFolder.str());
  m_MacroNames.clear();
  for (const std::string& name : macros.names) m_MacroNames.push_back(Utf8ToDuiString(name));

  LightNameLists lists{m_EffectNames, m_EffectVisible, m_EffectCodes, m_ZoneNames, m_SavedLightNames};
  ReadDefaultLightLists(m_JsonHelper.LoadJsonFile((GetDefaultDataFolder() + L"default_light.json").str()),
                        m_nDefaultDataIndex, lists);
  ReadSavedLightNames(m_JsonHelper.LoadJsonFile((userFolder + L"drumo_light.config").str()), m_nDefaultDataIndex,
                      lists);
  m_EffectNames = lists.effectNames;
  m_EffectVisible = lists.effectVisible;
  m_EffectCodes = lists.effectCodes;
  m_ZoneNames = lists.zoneNames;
  m_SavedLightNames = lists.savedLightNames;
}

void CMarluneKeyboardDevice::RefreshPage() {
  InitProfileData();
  LabelKeys();
  if (m_pLightPanel) {
    m_pLightPanel->ShowLightSettings(m_LightInfo);
    m_pLightPanel->SetAudioLightInfo(m_AudioLight);
  }
  SetCustomLightSlot(m_LightInfo.customGroup);
  SetWinLockOption(m_KeyOptions.winFlag != 0);
  SetWFlagOption(m_KeyOptions.wFlag != 0);
  SetSixKeyOption(m_KeyOptions.key6Flag != 0);
  SetRepeatRate(m_KeyOptions.repeat);
  SetRepeatDelayOption(m_KeyOptions.repeatDelay);
  ClearRepeatTestInput();
  SetRepeatTestTip();
  SetPollingRateOption(m_KeyOptions.pollingRate);
  WakeLightPreview();
}

void CMarluneKeyboardDevice::RevalidateMacroKeys() {
  InitProfileData();
  const int count = static_cast<int>(m_MacroNames.size());
  bool changed = false;
  for (KeyAssignPair& pair : m_KeyTable) {
    if (kbd::IsMacroType(pair.assignment.type) && pair.assignment.code1 >= count) {
      pair.assignment = pair.defaultAssignment;
      changed = true;
    }
  }
  if (changed) ReplaceKeyTable(m_KeyTable);
  InitProfileData();
  if (changed) LabelKeys();
}

void CMarluneKeyboardDevice::SelectFeatureTab(int tab) {
  CMarluneUSBDevice::SelectFeatureTab(tab);
  // The keys are tinted on the lighting tab only: the picture changes with the tab.
  WakeLightPreview();
  CDeviceKeyButtonUI* fn = GetKeyButton(kbd::kFnKey);
  if (!fn) return;
  if (tab == kFeatureLight) fn->SetEnabled(true);
  if (tab == kFeatureKeys) fn->SetEnabled(false);
}

void CMarluneKeyboardDevice::SetDefaultDataIndex(int index) {
  CMarluneUSBDevice::SetDefaultDataIndex(index);
  m_Profile.SetDeviceIndex(0);
}

void CMarluneKeyboardDevice::SetLightSettings(LightInfo info) {
  StoreLight(info);
  // A change of another slot's light is the keyboard's to keep, not the profile's.
  if (m_ShownSlot == 0) m_Profile.SetLightInfo(info);
}

void CMarluneKeyboardDevice::SetAudioLightInfo(AudioLightSettings info) {
  CMarluneUSBDevice::SetAudioLightInfo(info);
  m_Light.SetAudioSettings(m_AudioLight);
  m_Profile.SetAudioLightInfo(m_AudioLight);
}

AudioLightSettings CMarluneKeyboardDevice::GetAudioLightInfo(bool updateColor) {
  const AudioLightSettings info = CMarluneUSBDevice::GetAudioLightInfo(updateColor);
  m_Light.SetAudioSettings(info);
  return info;
}

void CMarluneKeyboardDevice::SetKeyOptions(KeyboardSystemSettings options) {
  m_KeyOptions = options;
  m_Profile.SetSystemSettings(options);
}
