// Construction, the page's build from its skin, the attach sequence, the
// profile (load, restore, save), the name lists and the page refresh.
#include "devices/mouse/MarluneMouseDevice.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "controls/DeviceKeyButtonUI.h"
#include "core/ProfiledataLightDefaults.h"
#include "core/TextHelpers.h"
#include "devices/page/MacroImage.h"
#include "devices/page/PageNames.h"
#include "devices/mouse/MouseEvents.h"
#include "devices/mouse/MouseTables.h"
#include "devices/page/PageMessages.h"
#include "devices/page/PagePowerLink.h"
#include "devices/mouse/MouseThreads.h"

using namespace DuiLib;

namespace {

using pagenames::IndexedName;
using pagenames::IsClass;

// The pairs a key list lacks, from the mouse's factory codes.
void PadKeyList(std::vector<KeyAssignPair>& keys) {
  // Pairs already in the list stay as the file gave them; only missing places at the end are
  // filled. A list already of full length is left alone. Both halves of an added pair are the same
  // code, so LoadProfileData finds the key unchanged and hides its image.
  for (std::size_t i = keys.size(); i < static_cast<std::size_t>(mouse::kKeyCount); ++i) {
    const KeyAssignment& k = mouse::MouseDefaultKeyCodeTable[i];
    keys.push_back({k, k});
  }
}

}  // namespace

// The page comes from a plain new and is returned as a raw pointer, so whoever calls this takes
// over its lifetime.
CControlUI* CreateMarluneMouseDevice() { return new CMarluneMouseDevice(); }

// The thread object keeps to this page through the reference it is given, which is why the
// destructor ends it by hand. Cleared effect buffers and a 1 in ring[0] are the same start state
// that ApplyProfileLighting sets when the effect mode changes.
CMarluneMouseDevice::CMarluneMouseDevice() : m_Threads(std::make_unique<CMouseThreads>(*this)) {
  SetDeviceKind(kDeviceMouse, 0);
  ClearKeyEffectBuffers();
  m_Engine.Effects().ring[0].store(1, std::memory_order_relaxed);
}

CMarluneMouseDevice::~CMarluneMouseDevice() {
  m_SecondLedButtons.clear();
  // The threads read the page: they end before any member goes.
  m_Threads.reset();
}

int CMarluneMouseDevice::InitDevicePage() { return BuildDevicePage(); }

void CMarluneMouseDevice::OnPowerReport(const std::uint8_t* status, int length) {
  if (!status || length <= 0) return;
  // The report has a fixed six bytes. A shorter status leaves the rest at zero, so four bytes give
  // zeros in report[4] and report[5], and a longer one is cut after the sixth.
  std::array<std::uint8_t, 6> report{};
  std::memcpy(report.data(), status, std::min<std::size_t>(static_cast<std::size_t>(length), report.size()));
  // An unchanged report ends here, so the file is written only when something differs. hasPower is
  // tested first because the bytes held mean nothing until one report has been stored.
  if (m_Remembered.hasPower && m_Remembered.power == report) return;
  m_Remembered.hasPower = true;
  m_Remembered.power = report;
  SaveRemembered();
}

namespace {

constexpr const wchar_t* kRememberedFile = L"LastRead.json";

}  // namespace

void CMarluneMouseDevice::LoadRemembered() {
  if (m_Remembered.loaded) return;
  // Set before the read, so a missing or malformed file is tried once and not again each time the
  // page shows its remembered values.
  m_Remembered.loaded = true;
  const Json::Value v = m_JsonHelper.LoadJsonFile((GetUserDataFolder() + kRememberedFile).GetData());
  if (!v.isObject()) return;
  // Gives -1 for a key that is missing, not an integer, negative or above its limit, so that 0
  // stays a real value. A SensorId of 70000 is above 0xFFFF (65535) and gives -1, which then drops
  // all four DPI figures together.
  auto number = [&v](const char* key, int limit) {
    const Json::Value& n = v[key];
    return n.isInt() && n.asInt() >= 0 && n.asInt() <= limit ? n.asInt() : -1;
  };
  const int sensor = number("SensorId", 0xFFFF), step = number("DpiStep", 0xFF);
  const int count = number("DpiStepCount", 0xFFFF), minimum = number("MinimumDpi", 0xFFFF);
  // A step of 0 or a value that cannot be the mouse's shows nothing.
  if (sensor >= 0 && step > 0 && count > 0 && minimum >= 0) {
    m_Remembered.hasDpi = true;
    m_Remembered.dpi = {static_cast<std::uint16_t>(sensor), step, count, minimum};
  }
  const Json::Value& power = v["PowerStatus"];
  if (power.isArray() && power.size() == m_Remembered.power.size()) {
    // Once one entry fails, whole stays false for the rest. With 80, 1, 300 the first two bytes
    // are already copied when 300 fails, but hasPower then stays false and keeps the half-filled
    // report off the page.
    bool whole = true;
    for (Json::ArrayIndex i = 0; i < power.size(); ++i) {
      whole = whole && power[i].isInt() && power[i].asInt() >= 0 && power[i].asInt() <= 0xFF;
      if (whole) m_Remembered.power[i] = static_cast<std::uint8_t>(power[i].asInt());
    }
    // A level past 100 % is no report the mouse gave.
    m_Remembered.hasPower = whole && m_Remembered.power[0] <= 100;
  }
}

void CMarluneMouseDevice::SaveRemembered() {
  // The file is written anew from the members, not merged with what it held. A part without its
  // flag is left out, and LoadRemembered then finds no valid values for it and leaves that flag
  // unset.
  Json::Value v(Json::objectValue);
  if (m_Remembered.hasDpi) {
    v["SensorId"] = m_Remembered.dpi.sensor;
    v["DpiStep"] = m_Remembered.dpi.step;
    v["DpiStepCount"] = m_Remembered.dpi.stepCount;
    v["MinimumDpi"] = m_Remembered.dpi.minimum;
  }
  if (m_Remembered.hasPower) {
    Json::Value power(Json::arrayValue);
    for (std::uint8_t b : m_Remembered.power) power.append(b);
    v["PowerStatus"] = power;
  }
  m_JsonHelper.WriteJsonFile((GetUserDataFolder() + kRememberedFile).GetData(), v);
}

void CMarluneMouseDevice::ShowRemembered() {
  LoadRemembered();
  // Remembered DPI figures stand in only until the mouse's own have been read; after that
  // m_bDpiRead keeps them from being used again.
  if (!m_bDpiRead && m_Remembered.hasDpi) {
    m_bDpiKnown = true;
    SetDpiRanges();
  }
  if (m_Remembered.hasPower && m_pPowerWidget && GetPowerDisplay()) {
    // A copy is changed, not the stored report. OnPowerReport compares the next status with the
    // stored bytes, so writing byte 3 there would make an unchanged status look new and cause a
    // save.
    std::array<std::uint8_t, 6> report = m_Remembered.power;
    // How the mouse is reached is known now, whatever it was last time.
    report[3] = GetCommandChannel().IsWireless() ? 1 : 0;
    m_pPowerWidget->ShowPowerReport(report.data(), static_cast<unsigned>(report.size()));
  }
}

// Returns 1 only when the layout and at least one key panel were found. The buttons are bound
// before the panels because that step finds m_pKeyPanel, and without it the panels are never set
// up.
int CMarluneMouseDevice::BuildDevicePage() {
  if (m_strPageXmlPath.IsEmpty()) {
    m_nKeyCount = 0;
    m_Engine.ResetLeds(0);
    m_LedButtons.clear();
    m_KeyButtons.clear();
    return 0;
  }
  m_Profile.SetDefaultProfilePath(GetDefaultProfilePath().GetData());
  CControlUI* layout = FindControl(L"mouse_device_seting_layout");
  if (!layout) return 0;
  BindPictureButtons(layout);
  if (!m_pKeyPanel) return 0;
  BindPanels();
  SelectOptionTab(0);
  return 1;
}

// Looks only at the layout's direct children and the items in their select panels. The first
// select panel becomes the key panel, and the first one holding a second LED button becomes the
// LED panel; they may be the same one.
void CMarluneMouseDevice::BindPictureButtons(CControlUI* layout) {
  auto* container = static_cast<IContainerUI*>(layout->GetInterface(L"IContainer"));
  if (!container) return;
  m_pKeyPanel = nullptr;
  for (int p = 0; p < container->GetCount(); ++p) {
    CControlUI* child = container->GetItemAt(p);
    // The class name is checked before each static_cast, here and for the buttons below. The cast
    // itself checks nothing, so a control of another class must be skipped first.
    if (!IsClass(child, L"SelectPanel")) continue;
    auto* panel = static_cast<CSelectPanelUI*>(child);
    for (int i = 0; i < panel->GetCount(); ++i) {
      CControlUI* item = panel->GetItemAt(i);
      if (!IsClass(item, L"DeviceKeyButton")) continue;
      auto* button = static_cast<CDeviceKeyButtonUI*>(item);
      BindPictureButton(button, true);
      // A negative result means the name does not fit the prefix. With an index of 3, a list of
      // four or more has slot 3 replaced, while a shorter list has the button appended. The
      // buttons must therefore come in index order from 0 for slot and index to agree.
      const int second = IndexedName(button->GetName(), L"light_0_");
      if (second >= 0) {
        if (static_cast<std::size_t>(second) < m_SecondLedButtons.size())
          m_SecondLedButtons[static_cast<std::size_t>(second)] = button;
        else m_SecondLedButtons.push_back(button);
        button->SetLightColor(0xFFFFFF, 255, true);
        if (!m_pLedPanel) m_pLedPanel = panel;
      }
      if (button->GetToolTip().CompareNoCase(L"logo") == 0) m_pLogoButton = button;
    }
    if (!m_pKeyPanel) m_pKeyPanel = panel;
  }
}

// Each panel is optional, and a skin without one skips its block. The order matters where one
// block feeds another: the macro names are gathered before the key panel is filled with them.
void CMarluneMouseDevice::BindPanels() {
  const CDuiString userFolder = GetUserDataFolder();
  m_pProfilePanel = FindPanel<IProfilePanel>(L"DeviceProfileItem");
  if (m_pProfilePanel) {
    m_pProfilePanel->SetDeviceKind(kDeviceMouse);
    m_pProfilePanel->SetPaths(userFolder, GetDefaultProfilePath());
    // The list is loaded before the current profile's id is asked for, as that id sets the file
    // name the later loads work with.
    m_pProfilePanel->LoadProfileList();
    m_pProfilePanel->SelectFeatureTab(kFeatureLight);
    SetProfileFileName(m_pProfilePanel->GetCurrentProfileId());
  }
  m_pLightPanel = FindPanel<ILightPanel>(L"LightControlItem");
  if (m_pLightPanel) {
    m_pLightPanel->SetDeviceKind(kDeviceMouse);
    // This fills m_EffectNames and m_EffectVisible, which InitModeList takes on the next line. In
    // the other order the mode list would be built from lists not yet read.
    InitProfileData();
    m_pLightPanel->InitModeList(m_EffectNames, m_EffectVisible, 4, 4);
  }
  IMacroPanel* macros = FindPanel<IMacroPanel>(L"MacroControlItem");
  std::vector<CDuiString> macroNames;
  if (macros) {
    macros->SetMacroFolder(userFolder);
    macros->LoadMacroList();
    macroNames = macros->GetMacroNames();
  }
  m_pKeySetPanel = FindPanel<IKeySetPanel>(L"KeySetControlItem");
  if (m_pKeySetPanel) {
    m_pKeySetPanel->BindControls();
    m_pKeySetPanel->SetDeviceKind(kDeviceMouse);
    m_pKeySetPanel->ShowPanel(false);
    m_pKeySetPanel->SetOwnerWindow(m_hNotifyWnd);
    if (macros) m_pKeySetPanel->FillMacroList(macroNames);
  }
  m_pShootPanel = FindPanel<IShootPanel>(L"ShootControlItem");
  if (m_pShootPanel) {
    m_pShootPanel->SetUserFolder(userFolder);
    m_pShootPanel->SetDefaultFolder(GetDefaultDataFolder());
    m_pShootPanel->InitControls();
    m_pShootPanel->SelectGun(0);
    m_pShootPanel->SelectBullet(0);
  }
}

// Searches only below this page. The result is null when the page has no paint manager yet or no
// control has the name, so callers test it.
CControlUI* CMarluneMouseDevice::FindControl(const CDuiString& name) {
  CPaintManagerUI* manager = GetManager();
  return manager ? manager->FindSubControlByName(this, name) : nullptr;
}

CControlUI* CMarluneMouseDevice::FindIndexed(const wchar_t* prefix, int n) {
  CDuiString name;
  name.Format(L"%s%d", prefix, n);
  return FindControl(name);
}

void CMarluneMouseDevice::OnDeviceAttached() {
  const bool retry = AttachReadsMissing();
  // The mouse met now is in the profile its reads say; till then the page shows the file.
  if (!retry && m_nShownProfile != 0) {
    // The block is stored under its own profile number before that number goes back to 0. The
    // other way round it would land in slot 0.
    m_LeftProfiles[m_nShownProfile] = ShownHeld();
    m_nShownProfile = 0;
  }
  // The channel's open loaded the profile for this attach (and its own
  // changes since stand); a retry of failed reads loads it again.
  const bool loadedAtOpen = retry && m_Link.GetState() == CDeviceLink::State::Greeting;
  BeginAttachReads();
  ReadDeviceConfig(0);
  if (!loadedAtOpen) LoadProfileData();
  // A retry (or an attach whose channel opened earlier) keeps what was shown
  // before: the changes made since are the user's.
  if (!retry) m_ShownBeforeRead = {m_Profile.GetLightInfo(), m_Profile.GetActiveStage()};
  // The profile's stages and lights stand until the mouse's come in.
  RefreshPage();
  // The page is drawn twice: above from the file, and here when the read ends. The callback draws
  // whatever the result was, so after a failed read the page still shows what the members hold.
  ReadActiveProfile([this](int result) {
    NoteAttachRead(result);
    RefreshPage();
  });
  EndAttachReads();
  StartLightThread();
}

void CMarluneMouseDevice::OnChannelOpened() {
  // The tab shows from now on, with the profile: a change made before the
  // attach goes into it, and what the page showed is what the attach tells
  // the change by.
  if (!AttachReadsMissing()) {
    // The load comes before the refresh because RefreshPage draws from the members and does not
    // read the profile file itself. The copy kept afterwards is what the page then shows.
    LoadProfileData();
    ShowRemembered();
    RefreshPage();
    m_ShownBeforeRead = {m_Profile.GetLightInfo(), m_Profile.GetActiveStage()};
  }
  m_Link.OweReads();
}

void CMarluneMouseDevice::ReloadFromDevice() {
  // The mouse changed something itself: what it holds is read again.
  m_Link.ForgetKnown();
  // The result is not looked at: the page is redrawn from what is held even when the read fails.
  ReadActiveProfile([this](int) { RefreshPage(); });
}

// Called at the start of LoadProfileData, so a changed title or light config name takes effect
// with the next load. A title of Game gives Game.Json in the user's folder.
void CMarluneMouseDevice::SetProfilePaths() {
  const CDuiString folder = GetUserDataFolder();
  m_Profile.SetDefaultProfilePath(GetDefaultProfilePath().GetData());
  // A profile panel with no profile to give (its list unreadable): nothing is written.
  if (m_strProfileTitle.IsEmpty() && m_pProfilePanel) m_Profile.ClearProfilePath();
  else m_Profile.SetProfilePath((folder + m_strProfileTitle + L".Json").GetData());
  m_Profile.SetLightLibraryPath((folder + m_strLightConfigName + L".config").GetData());
}

CDuiString CMarluneMouseDevice::GetProfilePath() { return CDuiString(m_Profile.GetProfilePath()); }

void CMarluneMouseDevice::SaveProfileData() { m_Profile.Save(); }

void CMarluneMouseDevice::SetDefaultDataIndex(int index) {
  CMarluneUSBDevice::SetDefaultDataIndex(index);
  // The profile stays on device index 0 whatever index the base class is given.
  m_Profile.SetDeviceIndex(0);
}

// Fills the members from the profile file in a fixed order: paths, file, keys, then light. With
// m_nShownProfile at 0 everything comes from the file. Otherwise the keys and per-LED lights do,
// while the shown light, DPI stages and report rate stay as they are.
int CMarluneMouseDevice::LoadProfileData() {
  SetProfilePaths();
  m_Profile.LoadSection(m_Profile.GetProfilePath());
  NoteProfileLoaded(m_Profile);
  m_Keys = m_Profile.GetKeyList();
  PadKeyList(m_Keys);
  for (std::size_t i = 0; i < m_KeyButtons.size() && i < m_Keys.size(); ++i) {
    CDeviceKeyButtonUI* button = m_KeyButtons[i];
    if (!button) continue;
    // Button i stands for key i. Its image is hidden while the assignment equals the default and
    // shown once the two differ.
    button->SetKeySetImageHidden(KeyAssignmentEquals(m_Keys[i].assignment, m_Keys[i].defaultAssignment) ? 1 : 0);
    button->SetCustomAssigned(0);
  }
  if (m_nShownProfile != 0) {
    // The page shows the block of the profile the mouse is in, beside the file's keys.
    const LightInfo light = m_LightInfo;
    const mouse::DeviceLight d = DeviceLightState();
    const int rate = m_SystemSettings.reportRate;
    ApplyProfileLighting();
    // ApplyProfileLighting is needed for the per-LED lights and the library, but it also rewrites
    // the light with capped brightness and speed. The copies taken before it are put back here.
    // The base class method is named outright because this class's own would also write the light
    // into the profile.
    CMarluneUSBDevice::SetLightSettings(light);
    SetDeviceLight(d);
    m_SystemSettings = m_Profile.GetSystemSettings();
    m_SystemSettings.reportRate = rate;
    return 1;
  }
  ApplyProfileLighting();
  m_DpiStages = m_Profile.GetDpiStages();
  m_SystemSettings = m_Profile.GetSystemSettings();
  return 1;
}

// Every member is refilled from the default file before the save and the redraw, since RefreshPage
// shows members. Unlike LoadProfileData, this takes the DPI stages and report rate from the file
// whichever profile is shown.
void CMarluneMouseDevice::RestoreDefaultProfile() {
  m_Profile.SetDefaultProfilePath(GetDefaultProfilePath().GetData());
  m_Profile.LoadSection(GetDefaultProfilePath().GetData());
  m_Keys = m_Profile.GetKeyList();
  PadKeyList(m_Keys);
  ApplyProfileLighting();
  m_DpiStages = m_Profile.GetDpiStages();
  m_SystemSettings = m_Profile.GetSystemSettings();
  SaveProfileData();
  RefreshPage();
}

void CMarluneMouseDevice::InitProfileData() {
  const CDuiString folder = GetUserDataFolder();
  const int d = GetDefaultDataIndex();
  // Cleared first because RefreshPage comes through here each time, and the names would otherwise
  // pile up as duplicates. RevalidateMacroKeys relies on the count being that of the macro config
  // as it is now.
  m_MacroNames.clear();
  for (const std::string& name : macro::ReadMacroConfig(folder.GetData()).names)
    m_MacroNames.push_back(Utf8ToDuiString(name));
  LightNameLists lists{m_EffectNames, m_EffectVisible, m_EffectCodes, m_ZoneNames, m_SavedLightNames};
  ReadDefaultLightLists(m_JsonHelper.LoadJsonFile((GetDefaultDataFolder() + L"default_light.json").GetData()), d,
                        lists);
  ReadSavedLightNames(m_JsonHelper.LoadJsonFile((folder + L"drumo_light.config").GetData()), d, lists);
  m_EffectNames = lists.effectNames;
  m_EffectVisible = lists.effectVisible;
  m_EffectCodes = lists.effectCodes;
  m_ZoneNames = lists.zoneNames;
  m_SavedLightNames = lists.savedLightNames;
}

int CMarluneMouseDevice::ApplyProfileLighting() {
  // In another of the mouse's profiles the page shows that profile's light.
  const LightInfo info = m_nShownProfile == 0 ? m_Profile.GetLightInfo() : m_LightInfo;
  CMarluneUSBDevice::SetLightSettings(info);
  // Read before SetDeviceLight overwrites it, as the test below needs the old mode. Starting d
  // from the present state also carries the profile number through, which LightInfo does not set
  // here.
  const int before = m_DeviceLight[1].load(std::memory_order_relaxed);
  mouse::DeviceLight d = DeviceLightState();
  d.effect = info.mode;
  d.brightness = std::min(info.brightness, kMaxLightBrightness);
  d.speed = std::min(info.speed, kMaxLightSpeed);
  d.colourful = info.multiColor;
  d.red = info.red;
  d.green = info.green;
  d.blue = info.blue;
  SetDeviceLight(d);
  // Applying the same mode again leaves a running effect's buffers alone; only a change of mode
  // starts them afresh.
  if (info.mode != before) {
    ClearKeyEffectBuffers();
    m_Engine.Effects().ring[0].store(1, std::memory_order_relaxed);
  }
  // The per-LED lights and their first overlay frame.
  SetKeyLights(m_Profile.GetLightList());
  m_Engine.ResetKeyOverlays();
  m_Profile.LoadLightLibrary(m_Profile.GetLightLibraryPath());
  SetLightSteps(m_Profile.GetCustomEffectSteps());
  return 1;
}

// Rereads the name lists, then draws from the members. It neither loads the profile nor asks the
// mouse, so callers fill the members first.
void CMarluneMouseDevice::RefreshPage() {
  InitProfileData();
  RefreshKeyInfoList();
  if (m_pLightPanel) m_pLightPanel->ShowLightSettings(GetLightSettings());
  // At most five stages are drawn. A shorter list leaves the remaining stage controls as they
  // were.
  for (std::size_t i = 0; i < 5 && i < m_DpiStages.size(); ++i) {
    const DpiStage& s = m_DpiStages[i];
    const int n = static_cast<int>(i);
    SetDpiStageEnabled(n, s.enabled);
    SetDpiStageValue(n, s.dpiX);
    // Packs the colour as opaque ARGB: red 255, green 128 and blue 0 give 0xFFFF8000.
    SetDpiStageColor(n, 0xFF000000 | static_cast<DWORD>(s.red) << 16 | static_cast<DWORD>(s.green) << 8 | s.blue);
  }
  SetPollingRateOption(m_SystemSettings.reportRate);
  ShowPointerOptions();
}

void CMarluneMouseDevice::RevalidateMacroKeys() {
  InitProfileData();
  const int m = static_cast<int>(m_MacroNames.size());
  bool changed = false;
  for (KeyAssignPair& pair : m_Keys) {
    const KeyAssignment& k = pair.assignment;
    // code1 is an index into the macro names just reread. With three macros 0 to 2 are valid, so a
    // key holding 3 goes back to its default. If no key changed, nothing is assigned or redrawn.
    if ((k.type == kKeyTypeMacro || k.type == kKeyTypeMacroRepeat) && k.code1 >= m) {
      pair.assignment = pair.defaultAssignment;
      changed = true;
    }
  }
  if (!changed) return;
  SetKeyAssignments(m_Keys);
  RefreshKeyInfoList();
}

void CMarluneMouseDevice::SelectFeatureTab(int tab) {
  CMarluneUSBDevice::SelectFeatureTab(tab);
  // The hint is looked up once and kept. While it is not found, each tab change looks again.
  if (!m_pHint) m_pHint = FindControl(L"device_tishi_info");
  if (m_pHint) m_pHint->SetVisible(false);
}

void CMarluneMouseDevice::SetLightSettings(LightInfo info) {
  CMarluneUSBDevice::SetLightSettings(info);
  // The user's light is the file's, in whichever of its profiles the mouse
  // shows it: the next start shows it again.
  m_Profile.SetLightInfo(m_LightInfo);
}

// The slot numbers must match those in SetDeviceLight. Slot 4 belongs to no field here, and the
// writer leaves it untouched. Each slot is atomic by itself; the set as a whole is not.
mouse::DeviceLight CMarluneMouseDevice::DeviceLightState() const {
  mouse::DeviceLight d;
  d.profile = m_DeviceLight[0].load(std::memory_order_relaxed);
  d.effect = m_DeviceLight[1].load(std::memory_order_relaxed);
  d.brightness = m_DeviceLight[2].load(std::memory_order_relaxed);
  d.speed = m_DeviceLight[3].load(std::memory_order_relaxed);
  d.colourful = m_DeviceLight[5].load(std::memory_order_relaxed);
  d.red = m_DeviceLight[6].load(std::memory_order_relaxed);
  d.green = m_DeviceLight[7].load(std::memory_order_relaxed);
  d.blue = m_DeviceLight[8].load(std::memory_order_relaxed);
  return d;
}

void CMarluneMouseDevice::SetDeviceLight(const mouse::DeviceLight& d) {
  m_DeviceLight[0].store(d.profile, std::memory_order_relaxed);
  m_DeviceLight[1].store(d.effect, std::memory_order_relaxed);
  m_DeviceLight[2].store(d.brightness, std::memory_order_relaxed);
  m_DeviceLight[3].store(d.speed, std::memory_order_relaxed);
  m_DeviceLight[5].store(d.colourful, std::memory_order_relaxed);
  m_DeviceLight[6].store(d.red, std::memory_order_relaxed);
  m_DeviceLight[7].store(d.green, std::memory_order_relaxed);
  m_DeviceLight[8].store(d.blue, std::memory_order_relaxed);
}

// The key is put into a label and read back, so the label's own text lookup does the translating.
// Each call replaces that label's text. Without the label the resource manager is asked directly.
CDuiString CMarluneMouseDevice::Translate(const CDuiString& key) {
  CControlUI* label = FindControl(L"text_test");
  if (!label) return CResourceManager::GetInstance()->GetText(key);
  label->SetText(key);
  return label->GetText();
}

void CMarluneMouseDevice::UpdatePowerStatus() { pagepower::UpdatePagePower(*this); }

void CMarluneMouseDevice::OnDeviceProfileSwitched(int value) {
  if (!m_CommandChannel.IsOpen()) return;
  const mouse::ProfileSwitch sw = mouse::ProfileSwitchOf(value);
  if (sw.profile < 0) return;
  m_Link.ForgetKnown();
  m_DeviceLight[0].store(static_cast<std::uint8_t>(sw.profile), std::memory_order_relaxed);
  // Another profile's stage comes with its block's read.
  if (sw.stage >= 0 && sw.profile == m_nShownProfile) {
    // Byte 12 of the held block is the active stage. It is updated only for the profile on show,
    // so the block stays in step with the mouse without a new read.
    m_LastBlock[12] = static_cast<std::uint8_t>(sw.stage);
    // The page shows the stage the mouse now uses, as a reload would.
    if (m_nShownProfile == 0 && sw.profile == 0) {
      // Only profile 0 is backed by the file, so a stage change in another profile is not saved.
      m_Profile.SetActiveStage(sw.stage);
      m_Profile.Save();
    }
  }
  // In another profile the page shows that profile's block.
  if (sw.profile != m_nShownProfile) ReadActiveProfile([this](int) { RefreshPage(); });
  // Draws at once from what is held. After a switch to another profile, the read's callback draws
  // again when that block has come in.
  RefreshPage();
}

void CMarluneMouseDevice::ArmReloadTimer(UINT delayMs) {
  CControlUI* entry = GetDeviceOptionControl();
  // The timer needs the control's paint manager; without the control or its manager none is set
  // and the caller is not told.
  if (entry && entry->GetManager()) entry->GetManager()->SetTimer(entry, kTimerReload, delayMs);
}

// These calls go straight to m_Threads, which lives from construction until the destructor resets
// it, so they must not be made once destruction has begun.
void CMarluneMouseDevice::StartLightThread() { m_Threads->StartLight(); }
void CMarluneMouseDevice::StopLightThread() { m_Threads->StopLight(); }
bool CMarluneMouseDevice::IsLightThreadRunning() const { return m_Threads->LightRunning(); }

void CMarluneMouseDevice::OpenSyncListener(const CDuiString& path, int kind) {
  m_Threads->OpenListener(path.GetData(), kind);
}

void CMarluneMouseDevice::CloseSyncListener(int kind) { m_Threads->CloseListener(kind); }

void CMarluneMouseDevice::ReopenSyncListener(const CDuiString& path, int kind) {
  m_Threads->ReopenListener(path.GetData(), kind);
}

bool CMarluneMouseDevice::IsSyncListenerRunning(int kind) { return m_Threads->SyncRunning(kind); }
