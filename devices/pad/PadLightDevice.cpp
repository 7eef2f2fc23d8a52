// The light record, name lists, profile lighting, power and page building
// shared by the mouse pad and headset pages.
#include "devices/pad/PadLightDevice.h"

#include <algorithm>

#include "controls/DeviceKeyButtonUI.h"
#include "core/ProfiledataJson.h"
#include "core/ProfiledataLightDefaults.h"
#include "core/TextHelpers.h"
#include "devices/page/PageNames.h"
#include "devices/page/PagePowerLink.h"
#include "platform/msg/window.h"
#include "devices/pad/PadLightFrames.h"

namespace {

using pagenames::IsClass;
using pagenames::IsProfileId;

constexpr int kLightModeMarquee = 6;
constexpr int kLightModeZoneMarquee = 7;
constexpr int kPanelMaxBrightness = 4;
constexpr int kPanelMaxSpeed = 4;

}  // namespace

// The container name is kept as a pointer, not copied, so the caller's string has to outlive the
// page; a literal does.
CPadLightDevice::CPadLightDevice(int kind, const wchar_t* keyLightContainer)
    : m_pszKeyLightContainer(keyLightContainer) {
  SetDeviceKind(kind, 0);
}

// By now the derived page is gone and LightFrameWave is pure again, so a light thread still
// running could call into nothing. Derived destructors therefore stop the threads themselves, and
// this call covers what is left.
CPadLightDevice::~CPadLightDevice() { StopThreads(); }

void CPadLightDevice::StopThreads() {
  m_LightOutput.Stop();
  StopLightThread();
  StopSyncThread();
}

// Mode and speed go to the light thread in a single word, so it can't pair the mode of one record
// with the speed of another. Mode 6 at speed 2 is stored as 0x0206. Change the record through this
// method, or the preview keeps running the old mode. Relaxed order is enough because the word
// stands alone and announces no other data.
void CPadLightDevice::SetLightBlock(const PadLightBlock& block) {
  m_LightBlock = block;
  m_ThreadModeSpeed.store(static_cast<std::uint16_t>(block[1] | block[3] << 8), std::memory_order_relaxed);
  // A marquee only moves what its ring already holds, so an empty ring would stay dark however
  // often it turned.
  if (block[1] == kLightModeMarquee || block[1] == kLightModeZoneMarquee) padlight::SeedRing(m_Engine);
}

int CPadLightDevice::BuildDevicePage() {
  // Without a page file the button lists and counts are emptied and the panels are left unbound,
  // so InitProfileData is not run from here either.
  if (m_strPageXmlPath.IsEmpty()) {
    SetKeyCount(0);
    SetLightCount(0);
    m_LedButtons.clear();
    m_KeyButtons.clear();
    return 0;
  }
  DuiLib::CPaintManagerUI* manager = GetManager();
  DuiLib::CControlUI* container = manager ? manager->FindSubControlByName(this, m_pszKeyLightContainer) : nullptr;
  if (!container) return 0;
  BindLedButtons(container);
  // The class check is what makes the static cast valid. A panel found once is kept when the page
  // is built again.
  if (!m_pKeyPanel && IsClass(container, L"SelectPanel")) m_pKeyPanel = static_cast<CSelectPanelUI*>(container);
  BindProfileAndLightPanels();
  return 1;
}

void CPadLightDevice::BindLedButtons(DuiLib::CControlUI* container) {
  auto* list = static_cast<DuiLib::IContainerUI*>(container->GetInterface(L"IContainer"));
  if (!list) return;
  for (int i = 0; i < list->GetCount(); ++i) {
    DuiLib::CControlUI* child = list->GetItemAt(i);
    if (IsClass(child, L"DeviceKeyButton")) BindPictureButton(static_cast<CDeviceKeyButtonUI*>(child), true);
  }
}

// The order matters: the profile panel gets its paths before it loads its list, its current
// profile then names the file, and the effect lists are filled before the light panel copies or
// shows them in its mode list.
void CPadLightDevice::BindProfileAndLightPanels() {
  if (!GetManager()) return;
  m_pProfilePanel = FindPanel<IProfilePanel>(L"DeviceProfileItem");
  if (m_pProfilePanel) {
    m_pProfilePanel->SetDeviceKind(GetDeviceKind());
    m_pProfilePanel->SetPaths(GetUserDataFolder(), GetDefaultProfilePath());
    m_pProfilePanel->LoadProfileList();
    m_pProfilePanel->SelectFeatureTab(kFeatureLight);
    const CDuiString id = m_pProfilePanel->GetCurrentProfileId();
    // An id that doesn't qualify leaves the profile file name as it was.
    if (IsProfileId(id)) SetProfileFileName(id);
  }
  // The device's effect codes are needed with or without a light panel.
  InitProfileData();
  m_pLightPanel = FindPanel<ILightPanel>(L"LightControlItem");
  if (m_pLightPanel) {
    m_pLightPanel->SetDeviceKind(GetDeviceKind());
    m_pLightPanel->InitModeList(m_EffectNames, m_EffectVisible, kPanelMaxBrightness, kPanelMaxSpeed);
  }
}

void CPadLightDevice::SetProfilePaths() {
  CBasicProfiledata& data = ProfileData();
  const CDuiString folder = GetUserDataFolder();
  data.SetDefaultProfilePath(GetDefaultProfilePath().GetData());
  // A profile panel with no profile to give (its list unreadable): nothing is written.
  if (m_strProfileTitle.IsEmpty() && m_pProfilePanel) data.ClearProfilePath();
  else data.SetProfilePath((folder + m_strProfileTitle + L".Json").GetData());
  data.SetLightLibraryPath((folder + m_strLightConfigName + L".config").GetData());
}

CDuiString CPadLightDevice::GetProfilePath() { return CDuiString(ProfileData().GetProfilePath().c_str()); }

void CPadLightDevice::SaveProfileData() { ProfileData().Save(); }

void CPadLightDevice::SetDefaultDataIndex(int index) {
  CMarluneUSBDevice::SetDefaultDataIndex(index);
  ProfileData().SetDeviceIndex(0);
}

// Updates the page's settings and the profile data in memory. The light record is not touched and
// nothing is saved here; ApplyProfileLighting is what carries the profile's light into the record.
void CPadLightDevice::SetLightSettings(LightInfo info) {
  CMarluneUSBDevice::SetLightSettings(info);
  ProfileData().SetLightInfo(info);
}

// Brings the profile's light into the page: settings, light record, key lights and custom effect
// steps. It neither saves the profile nor calls SendProfileSettings.
int CPadLightDevice::ApplyProfileLighting() {
  CBasicProfiledata& data = ProfileData();
  const LightInfo info = data.GetLightInfo();
  // The base version is called by name, because this class's override would write the settings
  // straight back into the profile data they came from.
  CMarluneUSBDevice::SetLightSettings(info);
  // Starting from the present record keeps bytes 0, 4 and 9 to 20, which the profile has no values
  // for but which are written back with the rest.
  PadLightBlock block = m_LightBlock;
  block[1] = info.mode;
  block[2] = info.brightness;
  block[3] = info.speed;
  block[5] = info.multiColor;
  block[6] = info.red;
  block[7] = info.green;
  block[8] = info.blue;
  SetLightBlock(block);
  SetKeyLights(data.GetLightList());
  m_Engine.ResetKeyOverlays();
  data.LoadLightLibrary(data.GetLightLibraryPath());
  SetLightSteps(data.GetCustomEffectSteps());
  return 1;
}

// Fills the macro names and the effect lists. The effect codes translate byte 1 of the light
// record, so this has to run before a record is read or sent: with an empty list each write is
// refused, and a record read keeps its raw device code as the mode.
void CPadLightDevice::InitProfileData() {
  const CDuiString folder = GetUserDataFolder();
  m_MacroNames.clear();
  const Json::Value macros = m_JsonHelper.LoadJsonFile((folder + L"drumo_macro.config").GetData());
  const Json::Value* info = profjson::Get(macros, "MacroInfo");
  for (unsigned i = 0; info && i < profjson::Size(info); ++i) {
    const Json::Value* entry = profjson::At(*info, i);
    // An entry that can't be found still adds an empty name, so that positions in the list match
    // those in the file.
    m_MacroNames.push_back(entry ? Utf8ToDuiString(profjson::Text(profjson::Get(*entry, "MacroName"))) : CDuiString());
  }

  LightNameLists lists{m_EffectNames, m_EffectVisible, m_EffectCodes, m_ZoneNames, m_SavedLightNames};
  ReadDefaultLightLists(m_JsonHelper.LoadJsonFile((GetDefaultDataFolder() + L"default_light.json").GetData()),
                        m_nDefaultDataIndex, lists);
  ReadSavedLightNames(m_JsonHelper.LoadJsonFile((folder + L"drumo_light.config").GetData()), m_nDefaultDataIndex,
                      lists);
  m_EffectNames = std::move(lists.effectNames);
  m_EffectVisible = std::move(lists.effectVisible);
  m_EffectCodes = std::move(lists.effectCodes);
  m_ZoneNames = std::move(lists.zoneNames);
  m_SavedLightNames = std::move(lists.savedLightNames);
}

void CPadLightDevice::ReadActiveProfile(CommandDone then) {
  // The light thread skips its frames while light sync is set, so clearing it lets the preview run
  // again.
  m_CommandChannel.SetLightSync(false);
  struct Read {
    BYTE active = 0;
    std::uint8_t buffer[kPadLightReadSize] = {};
  };
  IssueRead<Read>(
      [](CDeviceCommandChannel& ch, Read& r) {
        // The profile number decides where the record is read, so it is checked first. Profile 2
        // is read at offset 66; a number above 15 ends the command with 0 before a second read.
        if (ch.ReadProfileBlock(&r.active, 1, 0) != 1 || r.active > kPadMaxProfile) return 0;
        return ch.ReadProfileBlock(r.buffer, kPadLightReadSize, r.active * kPadLightReadStride) == 1 ? 1 : 0;
      },
      [this, then = std::move(then)](int result, Read& r) {
        // The record is replaced before the callback runs, so the callback can rely on
        // GetLightBlock. After a failed read it still finds the old record.
        if (result == 1) SetLightBlock(PadBlockFromDevice(r.buffer, r.active, m_EffectCodes));
        if (then) then(result);
      });
}

void CPadLightDevice::ReadLightBlockAtAttach() {
  if (!m_CommandChannel.IsOpen()) return;
  struct Read {
    std::uint8_t buffer[kPadLightReadSize] = {};
  };
  IssueRead<Read>(
      [](CDeviceCommandChannel& ch, Read& r) { return ch.ReadProfileBlock(r.buffer, kPadLightReadSize, 0); },
      [this](int result, Read& r) {
        // The outcome is noted before the failure check, so a failed read is reported too.
        NoteAttachRead(result);
        if (result != zelproto::kResultOk) return;
        // The link is given the raw bytes, in device form, because SendProfileSettings compares
        // its converted record with them. Page-form bytes would make equal records look different.
        m_Link.Know(kCommandProfileBlock, std::vector<std::uint8_t>(r.buffer, r.buffer + kPadLightBlockSize));
        // A profile made at this start takes the device's light (one whose
        // effect the page does not know stays the profile's); a change the
        // device never got stands over it. Whether the record then goes is
        // the attach's decision (kSections).
        if (AttachTakes(kCommandProfileBlock)) {
          // An active profile number out of range is replaced by the one the page already holds.
          const std::uint8_t active = r.buffer[0] <= kPadMaxProfile ? r.buffer[0] : m_LightBlock[0];
          const PadLightBlock held = PadBlockFromDevice(r.buffer, active, m_EffectCodes);
          // The mode is taken only if it leads back to the code that was read. With codes {1, 2,
          // 3}, a device code of 0 matches none and stays 0; the range check alone would accept it
          // as position 0, a different effect.
          if (held[1] < m_EffectCodes.size() && m_EffectCodes[held[1]] == r.buffer[1]) TakeLightBlock(held);
          return;
        }
        // Here the page's own light stands. Only the active profile and the device's own bytes are
        // merged in, so that a later write of the whole record returns those bytes unchanged.
        PadLightBlock block = m_LightBlock;
        if (r.buffer[0] <= kPadMaxProfile) block[0] = r.buffer[0];
        block[4] = r.buffer[4];
        std::copy(r.buffer + 9, r.buffer + kPadLightBlockSize, block.begin() + 9);
        SetLightBlock(block);
      });
}

// The light record is the one section: the read takes it as it comes in
// (ReadLightBlockAtAttach), and it is written whole, no byte ignored.
const pagesections::Row<CPadLightDevice> CPadLightDevice::kSections[1] = {
    {kCommandProfileBlock,
     pagesections::Where::kLightRecord,
     {},
     nullptr,
     nullptr,
     &CPadLightDevice::BuiltLightRecord,
     &CPadLightDevice::WriteLightRecord},
};

std::vector<pagesections::Bound> CPadLightDevice::Sections() { return pagesections::Bind(this, kSections); }

// Uses the same conversion as SendProfileSettings, so that what the attach compares is byte for
// byte what would be written.
std::optional<CDeviceLink::Content> CPadLightDevice::BuiltLightRecord() {
  // A light without an effect code is nothing to send.
  const std::optional<PadLightBlock> device = PadBlockToDevice(m_LightBlock, m_EffectCodes);
  if (!device) return std::nullopt;
  return CDeviceLink::Content(device->begin(), device->end());
}

// Profile 0 is the record ReadLightBlockAtAttach reads, so the comparison and the write concern
// the same slot.
int CPadLightDevice::WriteLightRecord(CommandDone done) { return SendProfileSettings(0, 0, 0, 0, 0, std::move(done)); }

// Takes a record in page form, whose mode must already be a valid list position. The record, the
// page settings and the profile data are all set before the save and the refresh, so neither works
// from the old light.
void CPadLightDevice::TakeLightBlock(const PadLightBlock& held) {
  SetLightBlock(held);
  // Copying the current settings first keeps the fields the record doesn't carry, such as the
  // direction.
  LightInfo info = m_LightInfo;
  info.mode = held[1];
  info.brightness = held[2];
  info.speed = held[3];
  info.multiColor = held[5];
  info.red = held[6];
  info.green = held[7];
  info.blue = held[8];
  CMarluneUSBDevice::SetLightSettings(info);
  ProfileData().SetLightInfo(info);
  ProfileTookDevice();
  SaveProfileData();
  RefreshPage();
}

// Captures the profile number but not the record, so a writer that runs later sends the light the
// page holds at that time.
CPadLightDevice::SectionWriter CPadLightDevice::LightBlockWriter(int profile) {
  return [this, profile](CommandDone then) { SendProfileSettings(profile, 0, 0, 0, 0, std::move(then)); };
}

// Finishes with 0 when the mode has no effect code or the profile is outside 0 to 15, and with 1
// without writing when the open device already holds the record. Otherwise the result comes from
// the issued command.
int CPadLightDevice::SendProfileSettings(int profile, int, int, int, int, CommandDone done) {
  const std::optional<PadLightBlock> device = PadBlockToDevice(m_LightBlock, m_EffectCodes);
  if (!device || profile < 0 || profile > kPadMaxProfile) return Finish(0, done);
  // Nothing goes where the device holds this record already.
  if (m_CommandChannel.IsOpen() &&
      !m_Link.Wants(kCommandProfileBlock + profile * kCommandSlotStride, {device->begin(), device->end()}))
    return Finish(1, done);
  return IssueCommand(
      kCommandProfileBlock + profile * kCommandSlotStride, true,
      [block = *device, profile](CDeviceCommandChannel& ch) {
        // The session object has to live until the write has returned; if it didn't open, its own
        // result is passed on.
        CConfigSession session(ch);
        if (session.Result() != 1) return session.Result();
        // Write offsets use a wider stride than reads: profile 2 is written at 128 but read at 66.
        return ch.WriteProfileBlock(block.data(), kPadLightBlockSize, profile * kPadLightWriteStride);
      },
      std::move(done), LightBlockWriter(profile));
}

void CPadLightDevice::ReloadFromDevice() {
  // The device changed something itself: what it holds is read again.
  m_Link.ForgetKnown();
  ReadActiveProfile([this](int result) {
    // The window is checked when the read completes, not when it is asked for, as it may have
    // changed in between.
    if (result != 1 || !m_hNotifyWnd) return;
    const int profile = GetLightBlock()[0];
    ::SendMessageW(m_hNotifyWnd, kMsgDeviceProfileSwitched, static_cast<WPARAM>(profile), 0);
  });
}

void CPadLightDevice::UpdatePowerStatus() { ReadPowerStatus(); }

void CPadLightDevice::ReadPowerStatus() { pagepower::UpdatePagePower(*this); }

// Loads the default light into the profile data, applies it to the record and the preview, then
// saves and redraws. Applying comes before the refresh so that the page shows the restored values.
void CPadLightDevice::RestoreDefaultProfile() {
  ProfileData().LoadSection(GetDefaultProfilePath().GetData());
  ApplyProfileLighting();
  SaveProfileData();
  RefreshPage();
}

int CPadLightDevice::LightFrameBreathing() { return CMarluneUSBDevice::LightFrameBreathing(); }
int CPadLightDevice::LightFrameStatic() { return CMarluneUSBDevice::LightFrameStatic(); }
int CPadLightDevice::LightFrameSpectrum() { return CMarluneUSBDevice::LightFrameSpectrum(); }
int CPadLightDevice::LightFrameFlash() { return CMarluneUSBDevice::LightFrameFlash(); }
// Lights the LEDs the ring marks, without looking at which keys are pressed.
void CPadLightDevice::LightPressedKeys() { padlight::LightRingPositions(m_Engine); }

// Both marquees count on the same ring counter, so a change between them continues the count
// instead of restarting it.
int CPadLightDevice::LightFrameZoneMarquee() { return padlight::ZoneMarquee(m_Engine, LightSetting(), m_RingCounter); }
int CPadLightDevice::LightFrameMarquee() { return padlight::Marquee(m_Engine, LightSetting(), m_RingCounter); }
