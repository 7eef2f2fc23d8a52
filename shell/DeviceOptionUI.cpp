#include "shell/DeviceOptionUI.h"

#include "controls/DeviceKeyButtonUI.h"
#include "core/DeviceTables.h"
#include "core/TextHelpers.h"
#include "devices/page/MarluneUSBDevice.h"
#include "dui/UIWindow.h"
#include "platform/msg/window.h"

using namespace DuiLib;

namespace {

constexpr UINT kLinkCheckDelay = 500;
constexpr UINT kLinkRetry = 3000;
constexpr UINT kFirstFrame = 5;
constexpr UINT kFrameWired = 10;
constexpr UINT kFrameReceiver = 50;
constexpr UINT kStillFrame = 250;
constexpr DWORD kStillAfter = 1000;
constexpr UINT kFirstPower = 50;
constexpr UINT kPowerPeriod = 5000;
constexpr UINT kFirstWatch = 2000;
constexpr UINT kWatchPeriod = 3000;
// The caption's colour as the skin has it, and while the device does not answer.
constexpr DWORD kNameColor = 0xFF9AA1AD;
constexpr DWORD kNotAnsweringColor = 0xFFE8A33D;

// The icon prefix of a device kind; null keeps the images as they are.
const wchar_t* IconPrefix(int kind, int subKind) {
  switch (kind) {
    case kDeviceKeyboard:
      return L"kb";
    case kDeviceMouse:
      return L"ms";
    case kDeviceMousePad:
      if (subKind == kSubKindCommand) return L"hard_mp";
      if (subKind == 1) return L"soft_mp";
      return nullptr;
    case kDeviceOtherHeadset:
    case kDeviceHeadset:
      return L"hd";
    case kDeviceHub:
      return L"hub";
    default:
      return L"unknow";
  }
}

CDuiString ImageFile(const CDuiString& path) { return CDuiString(L"file='") + path + L"'"; }

}  // namespace

CControlUI* CreateDeviceOptionUI() { return new CDeviceOptionUI(); }

CDeviceOptionUI::CDeviceOptionUI()
    : m_sSynchroSelected(L"common/device_ico/unknow_device_synchro_selected.png"),
      m_sSynchroNormal(L"common/device_ico/unknow_device_synchro_normal.png"),
      m_sSelected(L"common/device_ico/unknow_device_selected.png"),
      m_sNormal(L"common/device_ico/unknow_device_normal.png") {}

LPCTSTR CDeviceOptionUI::GetClass() const { return L"DeviceOption"; }

LPVOID CDeviceOptionUI::GetInterface(LPCTSTR pstrName) { return CHorizontalLayoutUI::GetInterface(pstrName); }

bool CDeviceOptionUI::Activate() {
  if (!CHorizontalLayoutUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, L"selectchanged");
  return true;
}

void CDeviceOptionUI::SetVisible(bool bVisible) {
  m_bShown = bVisible;
  CHorizontalLayoutUI::SetVisible(bVisible);
}

void CDeviceOptionUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_TIMER) OnTimer(static_cast<UINT>(event.wParam));
  CHorizontalLayoutUI::DoEvent(event);
}

CControlUI* CDeviceOptionUI::FindChild(LPCTSTR name) {
  if (!m_pManager) return nullptr;
  return m_pManager->FindSubControlByName(this, name);
}

COptionUI* CDeviceOptionUI::DeviceOption() {
  if (!m_pDeviceOption) m_pDeviceOption = static_cast<COptionUI*>(FindChild(L"device_select"));
  return m_pDeviceOption;
}

COptionUI* CDeviceOptionUI::SynchroOption() {
  if (!m_pSynchroOption) m_pSynchroOption = static_cast<COptionUI*>(FindChild(L"synchro_device_select"));
  return m_pSynchroOption;
}

CLabelUI* CDeviceOptionUI::NameLabel() {
  if (!m_pName) m_pName = static_cast<CLabelUI*>(FindChild(L"device_select_name"));
  return m_pName;
}

void CDeviceOptionUI::ApplyImages() {
  COptionUI* option = DeviceOption();
  if (!option) return;
  COptionUI* synchro = SynchroOption();
  const bool synchroOn = synchro && synchro->IsSelected();
  const CDuiString normal = ImageFile(synchroOn ? m_sSynchroNormal : m_sNormal);
  const CDuiString selected = ImageFile(synchroOn ? m_sSynchroSelected : m_sSelected);
  option->SetNormalImage(normal.GetData());
  option->SetDisabledImage(normal.GetData());
  option->SetSelectedImage(selected.GetData());
}

void CDeviceOptionUI::SetDeviceKind(int kind, int subKind) {
  m_nDeviceKind = kind;
  m_nSubKind = subKind;
  const wchar_t* prefix = IconPrefix(kind, subKind);
  if (!prefix) return;
  const CDuiString base = CDuiString(L"common/device_ico/") + prefix;
  m_sNormal = base + L"_device_normal.png";
  m_sSelected = base + L"_device_selected.png";
  m_sSynchroSelected = base + L"_device_synchro_selected.png";
  m_sSynchroNormal = base + L"_device_synchro_normal.png";
  COptionUI* option = DeviceOption();
  if (!option) return;
  const CDuiString normal = ImageFile(m_sNormal);
  const CDuiString selected = ImageFile(m_sSelected);
  option->SetNormalImage(normal.GetData());
  option->SetDisabledImage(normal.GetData());
  // Only the selected tab has the selected picture: a tab under the pointer
  // keeps its own.
  option->SetSelectedImage(selected.GetData());
  // The tooltip is a language key: shown in the interface's language.
  option->SetToolTip((CDuiString(prefix) + L"_device_name_text").GetData());
  option->SetResourceText(true);
}

void CDeviceOptionUI::BindTab(LPCTSTR layoutName, int index) {
  COptionUI* option = DeviceOption();
  if (!option) return;
  option->SetBindTabLayoutName(layoutName);
  option->SetBindTabLayoutIndex(index);
}

LPCTSTR CDeviceOptionUI::GetBindTabLayoutName() {
  COptionUI* option = DeviceOption();
  return option ? option->GetBindTabLayoutName() : nullptr;
}

int CDeviceOptionUI::GetBindTabIndex() {
  COptionUI* option = DeviceOption();
  return option ? option->GetBindTabLayoutIndex() : -1;
}

void CDeviceOptionUI::SetPowerBinding(LPCTSTR name, int index) {
  if (!name) return;
  m_sPowerName = name;
  if (index >= 0) m_nPowerIndex = index;
}

void CDeviceOptionUI::SetGroup(LPCTSTR group) {
  if (COptionUI* option = DeviceOption()) option->SetGroup(group);
}

void CDeviceOptionUI::SetDisplayName(LPCTSTR text) {
  m_sDisplayName = text ? text : L"";
  if (m_pDevice && (!m_pDevice->IsDeviceAnswering() || !m_pDevice->AreChangesTaken())) return;
  if (CLabelUI* label = NameLabel()) label->SetText(text);
}

void CDeviceOptionUI::SetDevice(CMarluneUSBDevice* page) {
  if (m_pDevice && m_pDevice != page && m_pDevice->GetDeviceOptionPanel() == this) {
    m_pDevice->SetAnsweringListener({});
    m_pDevice->SetTakenListener({});
    m_pDevice->SetDeviceOptionPanel(nullptr, nullptr);
  }
  m_pDevice = page;
  if (!page) return;
  page->SetDeviceOptionPanel(this, this);
  // The caption says so while the device does not answer: whichever page is shown.
  page->SetAnsweringListener([self = std::weak_ptr<CDeviceOptionUI*>(m_pSelf)](bool) {
    if (const auto entry = self.lock()) (*entry)->ShowLinkCaption();
  });
  // And while it did not take a change, until it does.
  page->SetTakenListener([self = std::weak_ptr<CDeviceOptionUI*>(m_pSelf)](bool) {
    if (const auto entry = self.lock()) (*entry)->ShowLinkCaption();
  });
}

void CDeviceOptionUI::SetDeviceSelected(bool selected) {
  if (COptionUI* option = DeviceOption()) option->Selected(selected, true);
}

bool CDeviceOptionUI::IsDeviceSelected() {
  COptionUI* option = DeviceOption();
  return option && option->IsSelected();
}

void CDeviceOptionUI::ShowSynchroOption(bool show) {
  if (COptionUI* synchro = SynchroOption()) synchro->SetVisible(show);
  ApplyImages();
}

void CDeviceOptionUI::SetSynchroSelected(bool selected) {
  if (COptionUI* synchro = SynchroOption()) synchro->Selected(selected, true);
  ApplyImages();
}

bool CDeviceOptionUI::IsSynchroSelected() {
  COptionUI* synchro = SynchroOption();
  return synchro && synchro->IsSelected();
}

void CDeviceOptionUI::ArmTimer(UINT id, UINT elapse) {
  if (m_pManager) m_pManager->SetTimer(this, id, elapse);
}

void CDeviceOptionUI::StartLinkTimer() { ArmTimer(kTimerLinkCheck, kLinkCheckDelay); }

void CDeviceOptionUI::RetrySwitchLater(int tableIndex, bool toWired) {
  const bool again = m_nSwitchRetry >= 0;
  m_nSwitchRetry = tableIndex;
  m_bSwitchToWired = toWired;
  ArmTimer(kTimerLinkCheck, again ? kLinkRetry : kLinkCheckDelay);
}

bool CDeviceOptionUI::TakeSwitchRetry(int* tableIndex, bool* toWired) {
  if (m_nSwitchRetry < 0) return false;
  *tableIndex = m_nSwitchRetry;
  *toWired = m_bSwitchToWired;
  // Kept until the switch opens or is given up: a failure asks again later.
  return true;
}

void CDeviceOptionUI::StartStatusTimer(UINT period) {
  if (ChannelOpen()) ArmTimer(kTimerLinkWatch, period);
}

void CDeviceOptionUI::ArmLedFrame(UINT elapse) {
  ArmTimer(kTimerLedFrame, elapse);
  m_bLedFrameArmed = m_pManager != nullptr;
  if (m_pDevice && m_bLedFrameArmed) m_pDevice->SetLightPassesWanted(true);
}

bool CDeviceOptionUI::NeedsLedFrames() {
  if (!m_pDevice || !ChannelOpen() || !m_pDevice->IsLightOutputEnabled()) return false;
  if (m_pDevice->TakesLedFrames()) return true;
  if (!m_bShown || !IsDeviceSelected() || !m_pDevice->IsLedPanelRefresh()) return false;
  HWND window = m_pManager ? m_pManager->GetPaintWindow() : nullptr;
  return window && ::IsWindowVisible(window) && !::IsIconic(window);
}

void CDeviceOptionUI::WakeLedFrames() {
  if (m_bLedFrameArmed || !NeedsLedFrames()) return;
  m_dwLastMove = ::GetTickCount();
  ArmLedFrame(kFirstFrame);
}

bool CDeviceOptionUI::ChannelOpen() const { return m_pDevice && m_pDevice->GetCommandChannel().IsOpen(); }

bool CDeviceOptionUI::ReceiverMode() const { return m_pDevice && m_pDevice->GetCommandChannel().IsWireless(); }

void CDeviceOptionUI::SendLinkState(int state) {
  if (!m_pDevice) return;
  HWND notify = m_pDevice->GetNotifyWindow();
  // The entry's own place in the device list, which stays right when rows
  // and entries no longer line up.
  auto* list = m_pParent ? static_cast<IContainerUI*>(m_pParent->GetInterface(L"IContainer")) : nullptr;
  const int index = list ? list->GetItemIndex(this) : -1;
  if (notify && index >= 0) ::SendMessageW(notify, kMsgReceiverLink, static_cast<WPARAM>(index), state);
}

void CDeviceOptionUI::OnTimer(UINT id) {
  if (m_pManager) m_pManager->KillTimer(this, id);
  if (!m_pDevice) return;
  switch (id) {
    case kTimerLedFrame: {
      m_bLedFrameArmed = false;
      m_pDevice->PaintLightFrame();
      m_pRepaint = m_pDevice->GetKeyPanel();
      // Only the keys whose tint changed are repainted, not the whole panel,
      // and shown at once, not with the toolkit's next frame.
      if (m_pRepaint && IsDeviceSelected() && m_pDevice->IsLedPanelRefresh() &&
          InvalidateChangedTints(m_pRepaint) > 0) {
        m_dwLastMove = ::GetTickCount();
        if (m_pManager) ::UpdateWindow(m_pManager->GetPaintWindow());
      }
      // New light settings count as a move: the light thread shows them soon.
      if (m_pDevice->TakeLightPreviewChange()) m_dwLastMove = ::GetTickCount();
      // Frames nobody sees and the device does not take stop here, so an
      // idle program does not wake 64 times a second (WakeLedFrames resumes
      // them); a preview that has stood still a while is looked at now and
      // then only, and not at all when only new light settings can move it
      // (they start the frames again).
      if (ChannelOpen() && NeedsLedFrames()) {
        const bool moving = m_pDevice->TakesLedFrames() || ::GetTickCount() - m_dwLastMove < kStillAfter;
        if (moving) {
          ArmLedFrame(ReceiverMode() ? kFrameReceiver : kFrameWired);
        } else if (!m_pDevice->IsLightPreviewStill()) {
          ArmLedFrame(kStillFrame);
        }
      }
      // Nobody takes the LED colours now: the page's light thread rests.
      if (!m_bLedFrameArmed) m_pDevice->SetLightPassesWanted(false);
      break;
    }
    case kTimerLinkCheck:
      OnLinkCheck();
      break;
    case kTimerReload:
      m_pDevice->ReloadFromDevice();
      break;
    case kTimerPage1003:
      m_pDevice->OnTimer1003();
      break;
    case kTimerPage1004:
      m_pDevice->OnTimer1004();
      break;
    case kTimerPower:
      // The poll keeps its cadence after the device has gone; on a closed
      // channel it sends nothing and leaves the display as it is.
      if (ChannelOpen()) m_pDevice->UpdatePowerStatus();
      if (m_pDevice->GetPowerDisplay()) ArmTimer(kTimerPower, kPowerPeriod);
      break;
    case kTimerLinkWatch:
      OnLinkWatch();
      break;
    default:
      break;
  }
}

void CDeviceOptionUI::OnLinkCheck() {
  // A switch whose open failed is tried again first; a failure re-arms.
  if (m_nSwitchRetry >= 0) {
    SendLinkState(static_cast<int>(kLinkSwitchRetry));
    return;
  }
  // An attached device that refused a change (or whose host could not send
  // it) is given it again; a receiver's device out of reach is looked for first.
  if ((!ReceiverMode() || m_bShown) && m_pDevice->RetryRefusedWrites()) return;
  if (!ReceiverMode()) {
    Attach();
    return;
  }
  // The receiver has gone: nothing is there to look for.
  if (!ChannelOpen() || m_bLinkCheckPending) return;
  m_bLinkCheckPending = true;
  m_pDevice->CheckLinkUp([this](bool up) {
    m_bLinkCheckPending = false;
    // Gone or switched to its cable while the check ran: the open or the
    // switch looks again.
    if (!ReceiverMode() || !ChannelOpen()) return;
    if (!up) {
      if (m_bShown) {
        SetVisible(false);
        SendLinkState(0);
      }
      ArmTimer(kTimerLinkCheck, kLinkRetry);
      return;
    }
    SendLinkState(1);
    Attach();
  });
}

void CDeviceOptionUI::Attach() {
  m_pDevice->OnDeviceAttached();
  ArmLedFrame(kFirstFrame);
  if (m_pDevice->GetPowerDisplay() && ChannelOpen()) ArmTimer(kTimerPower, kFirstPower);
  if (ReceiverMode()) StartStatusTimer(kFirstWatch);
}

void CDeviceOptionUI::OnLinkWatch() {
  if (!ReceiverMode()) return;
  // A watch due after the receiver was unplugged must not bring its tab back.
  if (!ChannelOpen()) {
    DebugOutput(L"link watch: the receiver has gone\n");
    return;
  }
  m_pDevice->CheckLinkUp([this](bool up) {
    if (!ReceiverMode() || !ChannelOpen()) return;
    if (!up && m_bShown) {
      SendLinkState(0);
    } else if (up && !m_bShown) {
      SendLinkState(1);
      if (m_pDevice->GetPowerDisplay()) m_pDevice->UpdatePowerStatus();
    }
    StartStatusTimer(kWatchPeriod);
  });
}

void CDeviceOptionUI::ShowLinkCaption() {
  CLabelUI* label = NameLabel();
  if (!label || !m_pDevice) return;
  if (!m_pDevice->IsDeviceAnswering()) {
    label->SetText(L"device_not_answering");
    label->SetTextColor(kNotAnsweringColor);
  } else if (!m_pDevice->AreChangesTaken()) {
    label->SetText(L"device_change_not_taken");
    label->SetTextColor(kNotAnsweringColor);
  } else {
    label->SetText(m_sDisplayName.GetData());
    label->SetTextColor(kNameColor);
  }
}
