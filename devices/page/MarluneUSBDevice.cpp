// Construction, the base bodies of the virtual interface, setters and folders.
#include "devices/page/MarluneUSBDevice.h"

#include <algorithm>

#include "core/TextHelpers.h"
#include "devices/page/PagePowerLink.h"
#include "platform/msg/window.h"
#include "platform/shell/folders.h"

namespace {

int ClampCount(int n) { return std::clamp(n, 0, light::kMaxLeds); }

}  // namespace

DuiLib::CControlUI* CreateMarluneUSBDevice() { return new CMarluneUSBDevice(); }

CMarluneUSBDevice::CMarluneUSBDevice()
    : m_Link([this](std::function<void()> work) {
        m_CommandResults.Post([work = std::move(work)] {
          platform::msg::CheckUiThread("a command's follow-up");
          work();
        });
      }),
      m_CommandChannel(m_Link.Channel()),
      m_Commands(m_Link.Worker()) {
  m_Link.SetListeners({[this](bool answering) { OnAnsweringChanged(answering); },
                       [this](bool taken) { OnTakenChanged(taken); },
                       [this](DWORD ms) {
                         // Before the attach has read, its reads are followed by
                         // every due write: a later link check armed now would
                         // only put the attach itself off.
                         if (!m_Link.HasRead()) return;
                         m_bRetryArmed = true;
                         ArmLinkCheck(ms);
                       }});
}

CMarluneUSBDevice::~CMarluneUSBDevice() {
  m_Commands.Stop();
  CloseHandle(m_hLightPassesWanted);
  m_pKeyPanel = nullptr;
  m_pOptionPanel = nullptr;
  m_pPowerWidget = nullptr;
  m_KeyButtons.clear();
  m_LedButtons.clear();
  m_KeyToHardware.clear();
  m_KeyToLed.clear();
  m_KeyNameMap.clear();
}

LPCTSTR CMarluneUSBDevice::GetClass() const { return L"MarluneUSBDevice"; }

LPVOID CMarluneUSBDevice::GetInterface(LPCTSTR name) { return DuiLib::CHorizontalLayoutUI::GetInterface(name); }

int CMarluneUSBDevice::ApplyProfileLighting() { return 0; }
void CMarluneUSBDevice::OnDeviceAttached() {}
void CMarluneUSBDevice::OnChannelOpened() {}
void CMarluneUSBDevice::ReloadFromDevice() {}
void CMarluneUSBDevice::OnTimer1003() {}
void CMarluneUSBDevice::OnTimer1004() {}
void CMarluneUSBDevice::UpdatePowerStatus() {}
int CMarluneUSBDevice::LoadProfileData() { return 0; }
int CMarluneUSBDevice::ReservedQuery() { return 0; }
void CMarluneUSBDevice::RefreshPage() {}
void CMarluneUSBDevice::ReservedAction1() {}
void CMarluneUSBDevice::ReservedAction2() {}
void CMarluneUSBDevice::RevalidateMacroKeys() {}
void CMarluneUSBDevice::RestoreDefaultProfile() {}
std::vector<int> CMarluneUSBDevice::GetMacroList() { return {}; }
// The interface hands its lists over by value; the base takes none of them.
// NOLINTBEGIN(performance-unnecessary-value-param)
int CMarluneUSBDevice::SendKeyTable(int, std::vector<KeyAssignPair>, CommandDone done) {
  return Finish(0, std::move(done));
}
int CMarluneUSBDevice::SendCurrentKeyTable(int, CommandDone done) { return Finish(0, std::move(done)); }
int CMarluneUSBDevice::SendCurrentAltKeyTable(int, CommandDone done) { return Finish(0, std::move(done)); }
int CMarluneUSBDevice::SendAltKeyTable(int, std::vector<KeyAssignPair>, CommandDone done) {
  return Finish(0, std::move(done));
}
int CMarluneUSBDevice::SendMacros(std::vector<int>, CommandDone done) { return Finish(0, std::move(done)); }
// NOLINTEND(performance-unnecessary-value-param)
int CMarluneUSBDevice::SendProfileSettings(int, int, int, int, int, CommandDone done) {
  return Finish(0, std::move(done));
}
void CMarluneUSBDevice::InitProfileData() {}
void CMarluneUSBDevice::SetKeyNameMap(std::map<int, CDuiString> names) { m_KeyNameMap = std::move(names); }
int CMarluneUSBDevice::GetFeatureTab() { return m_nFeatureTab; }
void CMarluneUSBDevice::SetProfilePaths() {}
CDuiString CMarluneUSBDevice::GetProfilePath() { return CDuiString(); }
void CMarluneUSBDevice::SaveProfileData() {}
void CMarluneUSBDevice::SetDefaultDataIndex(int index) { m_nDefaultDataIndex = index; }
int CMarluneUSBDevice::GetDefaultDataIndex() { return m_nDefaultDataIndex; }
void CMarluneUSBDevice::SelectKey(int key) { m_nSelectedKey = key; }
void CMarluneUSBDevice::SelectAltKey(int key) { m_nSelectedAltKey = key; }
void CMarluneUSBDevice::FeedAudioLevels(const int*, int) {}
void CMarluneUSBDevice::SetExternalColor(const int*, int) {}
int CMarluneUSBDevice::BuildDevicePage() { return 0; }
void CMarluneUSBDevice::OpenSyncListener(const CDuiString&, int) {}
void CMarluneUSBDevice::CloseSyncListener(int) {}
void CMarluneUSBDevice::ReopenSyncListener(const CDuiString&, int) {}
bool CMarluneUSBDevice::IsSyncListenerRunning(int) { return false; }

void CMarluneUSBDevice::SetLedColor(int index, DWORD color) {
  m_Engine.Leds().Set(index, color);
  WakeLightPreview();
}

void CMarluneUSBDevice::SetLightPassesWanted(bool wanted) {
  // Every event signal wakes each waiting thread to look: only changes signal.
  if (m_bLightPassesWanted.exchange(wanted) == wanted) return;
  if (wanted) {
    SetEvent(m_hLightPassesWanted);
  } else {
    ResetEvent(m_hLightPassesWanted);
  }
}

bool CMarluneUSBDevice::WaitForLightPasses(HANDLE stop) {
  if (m_bLightPassesWanted.load()) return false;
  const HANDLE handles[2] = {stop, m_hLightPassesWanted};
  return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
}

bool CMarluneUSBDevice::IsLightPreviewStill() { return false; }

bool CMarluneUSBDevice::TakesLedFrames() { return false; }

void CMarluneUSBDevice::WakeLightPreview() {
  m_bLightPreviewChanged.store(true);
  // Stopped LED frames start again on the entry's timer, as when the page is shown.
  constexpr UINT kFirstFrameMs = 5;
  if (!m_bLightPassesWanted.load() && platform::msg::IsUiThread() && m_pOptionControl && m_pOptionControl->GetManager())
    m_pOptionControl->GetManager()->SetTimer(m_pOptionControl, kTimerLedFrame, kFirstFrameMs);
}

DWORD CMarluneUSBDevice::GetLedColor(int index) { return m_Engine.Leds().Get(index); }

void CMarluneUSBDevice::SetLightSettings(LightInfo info) {
  m_LightInfo = info;
  m_LightWord.store(light::PackSetting(ToSetting(info)), std::memory_order_relaxed);
  WakeLightPreview();
}

LightInfo CMarluneUSBDevice::GetLightSettings() { return m_LightInfo; }

light::Setting CMarluneUSBDevice::LightSetting() const {
  return light::UnpackSetting(m_LightWord.load(std::memory_order_relaxed));
}

light::Setting CMarluneUSBDevice::ToSetting(const LightInfo& info) {
  return light::MakeSetting(info.mode, info.brightness, info.speed, info.direction, info.multiColor, info.red,
                            info.green, info.blue);
}

void CMarluneUSBDevice::SetAudioLightInfo(AudioLightSettings info) {
  m_AudioLight = info;
  WakeLightPreview();
  if (m_pLightPanel) m_pLightPanel->SetAudioLightInfo(info);
}

AudioLightSettings CMarluneUSBDevice::GetAudioLightInfo(bool updateColor) {
  if (m_pLightPanel) m_AudioLight = m_pLightPanel->GetAudioLightInfo(updateColor);
  return m_AudioLight;
}

void CMarluneUSBDevice::SetKeyCount(int n) {
  n = ClampCount(n);
  if (n == m_nKeyCount) return;
  m_nKeyCount = n;
  m_KeyButtons.resize(static_cast<std::size_t>(n), nullptr);
}

void CMarluneUSBDevice::SetLightCount(int n) {
  n = ClampCount(n);
  if (n != GetLightCount()) m_LedButtons.resize(static_cast<std::size_t>(n), nullptr);
  // Sizes both LED lists to n and zeroes every colour and per-LED light.
  m_Engine.ResetLeds(n);
}

void CMarluneUSBDevice::SetDeviceKind(int kind, int subKind) {
  m_nDeviceKind.store(kind, std::memory_order_relaxed);
  m_nSubKind.store(subKind, std::memory_order_relaxed);
}

void CMarluneUSBDevice::SetSubKind(int subKind) {
  if (subKind != GetSubKind()) m_nSubKind.store(subKind, std::memory_order_relaxed);
}

void CMarluneUSBDevice::SetLightOutputEnabled(int on) {
  m_nLightOutput.store(on, std::memory_order_relaxed);
  if (on && GetDeviceKind() == kDeviceKeyboard)
    IssueCommand(CCommandWorker::kNoSlot, false, [](CDeviceCommandChannel& ch) { return ch.StartLightOutput(); }, {});
}

int CMarluneUSBDevice::IssueCommand(int slot, bool keep, CCommandWorker::Exchanges run, CommandDone done,
                                    SectionWriter writer) {
  // The follow-ups run in the order the commands were handed over: only
  // one thread may hand them over.
  platform::msg::CheckUiThread("a page command");
  m_Link.Issue(slot, keep, std::move(run), std::move(done), std::move(writer));
  return kCommandHandedOver;
}

int CMarluneUSBDevice::Finish(int result, CommandDone done) {
  if (done)
    IssueCommand(
        CCommandWorker::kNoSlot, false, [result](CDeviceCommandChannel&) { return result; }, std::move(done));
  return result;
}

void CMarluneUSBDevice::CheckLinkUp(std::function<void(bool)> then) {
  IssueCommand(
      CCommandWorker::kNoSlot, false, [](CDeviceCommandChannel& ch) { return pagepower::IsReceiverLinkUp(ch) ? 1 : 0; },
      [this, then = std::move(then)](int up) {
        m_Link.NoteLinkUp(up == 1);
        if (then) then(up == 1);
      });
}

void CMarluneUSBDevice::ProbeAnswering() {
  // Before the attach's reads, or while commands run, their own exchanges tell.
  if (!m_CommandChannel.IsOpen() || !m_Link.IsServing() || !AreCommandsSettled()) return;
  IssueCommand(CCommandWorker::kNoSlot, false, [](CDeviceCommandChannel& ch) { return ch.Probe(); }, {});
}

bool CMarluneUSBDevice::AreCommandsSettled() { return m_Commands.IsIdle() && !m_CommandResults.HasQueued(); }

bool CMarluneUSBDevice::BeginPowerRead() {
  if (m_bPowerReadPending) return false;
  m_bPowerReadPending = true;
  return true;
}

void CMarluneUSBDevice::OnAnsweringChanged(bool answering) {
  DebugOutput(answering ? L"the device answers again\n" : L"the device does not answer\n");
  if (m_AnsweringListener) m_AnsweringListener(answering);
}

void CMarluneUSBDevice::OnTakenChanged(bool taken) {
  DebugOutput(taken ? L"the device took the changes\n" : L"the device did not take a change\n");
  if (m_TakenListener) m_TakenListener(taken);
}

bool CMarluneUSBDevice::RetryRefusedWrites() {
  const bool forRetry = m_bRetryArmed;
  m_bRetryArmed = false;
  if (!m_CommandChannel.IsOpen()) return false;
  // A check armed for a retry that is no longer owed (taken since, or
  // dropped with its profile) has nothing to do: the attach has read.
  if (!m_Link.OwesRefused()) return forRetry && m_Link.HasRead();
  // One still under way, or past its first tries and not yet due again,
  // waits: no attach instead.
  if (m_Link.HasRetry()) m_Link.WriteDue(true);
  else if (const DWORD ms = m_Link.NextRetryMs()) {
    m_bRetryArmed = true;
    ArmLinkCheck(ms);
  }
  return true;
}

void CMarluneUSBDevice::ArmLinkCheck(UINT ms) {
  if (m_pOptionControl && m_pOptionControl->GetManager())
    m_pOptionControl->GetManager()->SetTimer(m_pOptionControl, kTimerLinkCheck, ms);
}

int CMarluneUSBDevice::DeferWrite(int slot, SectionWriter writer, int result, CommandDone done) {
  m_Link.Defer(slot, std::move(writer));
  return Finish(result, std::move(done));
}

void CMarluneUSBDevice::NoteProfileLoaded(const CBasicProfiledata& data) {
  m_pShownProfile = &data;
  m_ShownProfilePath = data.GetProfilePath();
  if (m_ShownProfilePath.empty()) return;
  // The panel's own making counts at the profile's first load only: an
  // attach may have read into it since.
  const bool first = m_LoadedProfiles.insert(m_ShownProfilePath).second;
  const bool madeByPanel = first && m_pProfilePanel && m_pProfilePanel->MadeAtThisStart(m_strProfileTitle);
  if ((data.LastLoadSeeded() || madeByPanel) && !m_MadeProfiles.count(m_ShownProfilePath))
    m_MadeProfiles[m_ShownProfilePath] = data.Section();
}

bool CMarluneUSBDevice::ProfileTakesDevice() {
  const auto made = m_MadeProfiles.find(m_ShownProfilePath);
  if (made == m_MadeProfiles.end()) return false;
  // A change the user made in it since is a choice.
  if (m_pShownProfile && m_pShownProfile->Section() == made->second) return true;
  m_MadeProfiles.erase(made);
  return false;
}

void CMarluneUSBDevice::ProfileTookDevice() {
  const auto made = m_MadeProfiles.find(m_ShownProfilePath);
  if (made != m_MadeProfiles.end() && m_pShownProfile) made->second = m_pShownProfile->Section();
}

void CMarluneUSBDevice::DecideAttach() {
  const bool made = ProfileTakesDevice();
  bool took = false;
  for (const pagesections::Bound& s : Sections()) {
    // A change the device never got (cut, refused, or made during the
    // reads) stands over what they read, and goes as made.
    if (m_Link.IsDue(s.section)) continue;
    const std::optional<CDeviceLink::Content> known = m_Link.Known(s.section);
    if (made) {
      if (s.take && s.take(known)) took = true;
      continue;
    }
    const std::optional<CDeviceLink::Content> built = s.built();
    if (!built || (known && *known == *built)) continue;
    m_Link.Defer(s.section, s.writer);
  }
  if (took) ProfileTookDevice();
}

void CMarluneUSBDevice::EndAttachReads() {
  // After the reads handed over before it: their results are in. Reads
  // begun again meanwhile (a switch of transport) are another round: this
  // end is theirs to make, once their own results are in.
  Finish(0, [this, round = m_Link.ReadsRound()](int) {
    if (round != m_Link.ReadsRound()) return;
    if (m_Link.AttachReadFailed() && m_CommandChannel.IsOpen()) {
      DebugOutput(L"the attach reads failed; the device is read again\n");
      ArmLinkCheck(kAttachRetryMs);
      return;
    }
    if (m_CommandChannel.IsOpen()) DecideAttach();
    // What the device held is in the profile now: from here on it is the user's.
    if (m_CommandChannel.IsOpen()) m_MadeProfiles.erase(m_ShownProfilePath);
    // Read, or gone (the due sections then find the channel closed, and
    // wait for the next attach).
    m_Link.EndAttachReads(round);
  });
}

void CMarluneUSBDevice::SetPowerWidget(IPowerPanel* widget) {
  m_pPowerWidget = widget;
  if (m_pPowerWidget) m_pPowerWidget->ShowLayout(GetPowerDisplay() != 0);
}

void CMarluneUSBDevice::SetPowerDisplay(int on) {
  m_nPowerDisplay.store(on, std::memory_order_relaxed);
  if (m_pPowerWidget) m_pPowerWidget->ShowLayout(on != 0);
}

void CMarluneUSBDevice::SuspendPowerPoll(int on) {
  if (GetPowerDisplay()) m_nPowerPollSuspended.store(on, std::memory_order_relaxed);
}

void CMarluneUSBDevice::SetDeviceInfo(DeviceIdentity identity) {
  m_DeviceIdentity = identity;
  SetDeviceKind(m_DeviceIdentity.deviceKind, 0);
  SetSubKind(m_DeviceIdentity.subKind);
}

CDuiString CMarluneUSBDevice::GetDefaultDataFolder() const {
  return DuiLib::CPaintManagerUI::GetInstancePath() + L"DefaultData" + L"\\";
}

CDuiString CMarluneUSBDevice::GetDefaultProfilePath() const {
  return GetDefaultDataFolder() + m_strDeviceFolderName + L".Json";
}

CDuiString CMarluneUSBDevice::GetUserDataFolder() const {
  wchar_t base[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, base, CSIDL_LOCAL_APPDATA, TRUE);
  // A folder that cannot be made is not reported: the callers' file operations fail quietly.
  CDuiString folder = CDuiString(base) + L"\\" + L"ZELMORA";
  if (!PathFileExistsW(folder)) CreateDirectoryW(folder, nullptr);
  folder += L"\\";
  folder += m_strDeviceFolderName;
  if (!PathFileExistsW(folder)) CreateDirectoryW(folder, nullptr);
  folder += L"\\";
  return folder;
}
