// Device pages, their tab entries and power widgets: building them, opening
// and closing devices on them as the scan reports, wired and receiver
// switching, and the device list.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "controls/DeviceKeyButtonUI.h"
#include "core/TextHelpers.h"
#include "devices/page/MarluneUSBDevice.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/LightControlUI.h"
#include "panels/MpDevicePowerUI.h"
#include "shell/DeviceOptionUI.h"
#include "shell/MainWnd.h"
#include "shell/PanelsOfPage.h"
#include "shell/ShellMessages.h"
#include "update/UpdateClient.h"

using namespace DuiLib;

namespace {

// Listener interfaces match a page on the model alone: ids and kind.
bool SameModel(const DeviceIdentity& a, const DeviceIdentity& page) {
  // The path, the sub kind and the partner take no part, so a notification interface can match a
  // page whose own identity is the command interface's. FindPage compares whole identities
  // instead.
  return a.productId == page.productId && a.vendorId == page.vendorId && a.deviceKind == page.deviceKind;
}

constexpr const wchar_t* kPowerWidgetXml = L"XML\\CustomControlXML\\MpDevicePower.xml";

// Keyboards and mice check a receiver link up to this many times after a switch.
constexpr int kLinkChecksAfterSwitch = 26;

}  // namespace

// A model's position in kDeviceModels is its Family value, and Info goes back the same way. The
// assertion compares the counts alone, so the order of the table and of the enum must be kept
// equal by hand. A kind that belongs to no model gives nullopt, and the callers then do nothing
// for it.
std::optional<CMainWnd::Family> CMainWnd::FamilyOf(int kind) {
  static_assert(kDeviceOptionCount == static_cast<int>(Family::Headset) + 1, "every model has its family of pages");
  const DeviceModel* model = ModelOfKind(kind);
  if (!model) return std::nullopt;
  return static_cast<Family>(ModelIndex(*model));
}

// Gathers what differs between the families, so the open, loss and page code is written once. The
// pages pointer leads to the window's own list, so a change through it changes that list. A
// receiver kind of 0 means the family has no receiver. A text left unset is null and is tested
// before it is printed.
CMainWnd::FamilyInfo CMainWnd::Info(Family family) {
  const DeviceModel& model = *kDeviceModels[static_cast<int>(family)];
  FamilyInfo info{model.wired.kind, model.receiver.kind, nullptr};
  switch (family) {
    case Family::Mouse:
      info.pages = &m_MousePages;
      info.addedText = L"添加一个鼠标设备";
      info.removedText = L"删除一个鼠标设备";
      info.lostText = L"鼠标设备丢失";
      break;
    case Family::Keyboard:
      info.pages = &m_KeyboardPages;
      info.addedText = L"添加一个键盘设备";
      info.removedText = L"删除一个键盘设备";
      info.lostText = L"键盘设备丢失";
      break;
    case Family::MousePad:
      info.pages = &m_MousePadPages;
      info.addedText = L"添加一个鼠标垫设备";
      info.removedText = L"删除一个鼠标垫设备";
      break;
    case Family::Headset:
      info.pages = &m_HeadsetPages;
      break;
  }
  return info;
}

// Null while the layout holds no such control; the helpers below turn that into a count of 0 or a
// null entry.
CContainerUI* CMainWnd::TabList() { return static_cast<CContainerUI*>(Find(L"device_select_layout")); }

int CMainWnd::GetTabCount() {
  CContainerUI* list = TabList();
  return list ? list->GetCount() : 0;
}

// The class name is compared before the cast because the list may hold other items. A bad index, a
// missing list and a foreign item all give nullptr, so loops over GetTabCount skip null entries
// instead of stopping at them.
CDeviceOptionUI* CMainWnd::GetTabEntry(int index) {
  CContainerUI* list = TabList();
  if (!list || index < 0 || index >= list->GetCount()) return nullptr;
  CControlUI* item = list->GetItemAt(index);
  if (!item || CDuiString(item->GetClass()) != L"DeviceOption") return nullptr;
  return static_cast<CDeviceOptionUI*>(item);
}

// Matches the whole identity, unlike SameModel, and returns the first page that fits. The pointer
// is borrowed: the page stays with the window.
CMarluneUSBDevice* CMainWnd::FindPage(std::vector<CMarluneUSBDevice*>& pages, const DeviceIdentity& identity) {
  for (CMarluneUSBDevice* page : pages) {
    if (page && page->GetDeviceInfo() == identity) return page;
  }
  return nullptr;
}

// A hidden tab counts too. CreatePage adds its entry hidden and RemoveDeviceTab only hides it, so
// a device that comes back finds its earlier page and OnDeviceAdded builds no second one.
bool CMainWnd::HasDeviceTab(int index) {
  if (!m_DeviceTable.IsValidIndex(index)) return false;
  const DeviceIdentity canonical = m_DeviceTable.CanonicalIdentity(index);
  for (int i = 0, n = GetTabCount(); i < n; ++i) {
    CDeviceOptionUI* entry = GetTabEntry(i);
    if (entry && entry->GetDevice() && entry->GetDevice()->GetDeviceInfo() == canonical) return true;
  }
  return false;
}

bool CMainWnd::IsPartnerConnected(int index) { return m_DeviceTable.IsPartnerConnected(index); }

// The page is built from t, the table entry with the same ids and kind but the command sub kind,
// while the open uses the entry that was reported. A notification interface that is found first
// therefore still gets a page made from its command row. CreatePage checks t itself.
void CMainWnd::OnDeviceAdded(int index, LPARAM) {
  if (!m_DeviceTable.IsValidIndex(index)) return;
  const DeviceIdentity e = m_DeviceTable.Entry(index);
  const int t = m_DeviceTable.FindTableEntry(e.vendorId, e.productId, e.deviceKind, kSubKindCommand);
  const bool hasTab = HasDeviceTab(index);
  if (const std::optional<Family> family = FamilyOf(e.deviceKind)) {
    const FamilyInfo info = Info(*family);
    if (info.addedText) DebugOutput(info.addedText);
    if (!hasTab) CreatePage(*family, t, 0);
    OpenDevice(*family, index);
  }
  if (m_bFirstShowDone) BringToFrontAndRefresh(0);
}

// The entry must still be in the table here, because OnDeviceLost reads its kind, sub kind and
// partner from it. The page is kept: its link is detached and its tab hidden, ready for the next
// arrival.
void CMainWnd::OnDeviceRemoved(int index, LPARAM) {
  if (!m_DeviceTable.IsValidIndex(index)) return;
  if (const std::optional<Family> family = FamilyOf(m_DeviceTable.Entry(index).deviceKind)) {
    const FamilyInfo info = Info(*family);
    if (info.removedText) DebugOutput(info.removedText);
    OnDeviceLost(*family, index);
  }
}

void CMainWnd::OpenMouse(int index) { OpenDevice(Family::Mouse, index); }
void CMainWnd::OpenKeyboard(int index) { OpenDevice(Family::Keyboard, index); }
void CMainWnd::OpenMousePad(int index) { OpenDevice(Family::MousePad, index); }
void CMainWnd::OpenHeadset(int index) { OpenDevice(Family::Headset, index); }
void CMainWnd::OnMouseLost(int index) { OnDeviceLost(Family::Mouse, index); }
void CMainWnd::OnKeyboardLost(int index) { OnDeviceLost(Family::Keyboard, index); }
void CMainWnd::OnMousePadLost(int index) { OnDeviceLost(Family::MousePad, index); }
void CMainWnd::OnHeadsetLost(int index) { OnDeviceLost(Family::Headset, index); }

// Sorts an arrival into three cases: a notification interface goes to the listeners, a command
// interface whose partner is connected concerns a page already in use, and any other command
// interface is a fresh attach. Other sub kinds are ignored. The order matters, since the partner
// test must come before an attach that would open a second link for the same device.
void CMainWnd::OpenDevice(Family family, int index) {
  const FamilyInfo info = Info(family);
  const DeviceIdentity e = m_DeviceTable.Entry(index);
  if (e.subKind == kSubKindNotification) {
    OpenSecondaryInterface(index, e.deviceKind);
    return;
  }
  if (e.subKind != kSubKindCommand) return;
  // The test against 0 comes first, so a family without a receiver can never take an entry for
  // one.
  const bool receiver = info.receiverKind != 0 && e.deviceKind == info.receiverKind;
  if (info.receiverKind != 0 && IsPartnerConnected(index)) {
    if (e.deviceKind == info.wiredKind) {
      // The cable came while the receiver serves the page.
      SwitchTransport(index, true);
    } else if (CMarluneUSBDevice* page = FindPage(*info.pages, m_DeviceTable.Entry(e.partner))) {
      // The receiver went while the cable holds the device: its transport
      // would stay open on an interface that is gone.
      page->GetCommandChannel().CloseReceiver();
    }
    return;
  }
  // A receiver with a partner looks for its page under the partner's identity, so cable and
  // receiver lead to one page and one command channel.
  const DeviceIdentity identity = (receiver && e.hasPartner) ? m_DeviceTable.Entry(e.partner) : e;
  CMarluneUSBDevice* page = FindPage(*info.pages, identity);
  if (!page) return;
  CDeviceCommandChannel& channel = page->GetCommandChannel();
  // An arrival reported again for an open channel ends here, which leaves the running link and the
  // tab as they are.
  if (channel.IsOpen()) return;
  CDeviceLink& link = page->GetLink();
  const bool attached = receiver ? link.AttachReceiver(e.devicePath) : link.AttachWired(e.devicePath);
  // This attach replaces a switch that was waiting to be tried again, whether or not it succeeded;
  // a retry left behind could later move the page to another transport.
  if (CDeviceOptionUI* entry = page->GetDeviceOptionPanel()) entry->CancelSwitchRetry();
  if (!attached) {
    // Found but not opened (held elsewhere for a moment, or gone again): the
    // entry goes back to the scan, which claims it again while the device is
    // there, rather than staying claimed by a device that was never opened.
    m_DeviceTable.Free(index);
    return;
  }
  // Mouse pads and headsets keep the channel's initial connection type.
  if (info.receiverKind != 0 && !receiver) channel.SetConnectionType(1);
  // From here the page carries the identity it was looked up by, which for a receiver with a
  // partner is the partner's. OnDeviceLost looks it up in the same way.
  page->SetDeviceInfo(identity);
  // The tab shows before the attach runs: a change made in between waits for its reads.
  page->OnChannelOpened();
  // Taken before this tab is shown, so it tells whether another device already has the view. With
  // no tab shown the new one is selected as well; with one shown, the new tab appears beside it
  // and the user's current page stays.
  bool anyShown = false;
  int entryIndex = -1;
  for (int i = 0, n = GetTabCount(); i < n; ++i) {
    CDeviceOptionUI* entry = GetTabEntry(i);
    if (!entry) continue;
    if (entry->IsShown()) anyShown = true;
    if (entry->GetDevice() == page && entryIndex < 0) entryIndex = i;
  }
  if (entryIndex < 0) return;
  // A receiver device is shown once its link timer finds the device.
  if (!receiver) SelectDeviceTab(entryIndex, true, !anyShown);
  // Started for a cable too. For a receiver the tab stays hidden until OnWirelessTabState gets
  // state 1.
  GetTabEntry(entryIndex)->StartLinkTimer();
}

// The counterpart of OpenDevice, with the same three cases in the same order. When the partner is
// still connected the page moves to it or drops the receiver's transport, and the tab stays. Only
// a loss with no partner left detaches the link and hides the tab.
void CMainWnd::OnDeviceLost(Family family, int index) {
  const FamilyInfo info = Info(family);
  const DeviceIdentity e = m_DeviceTable.Entry(index);
  if (e.subKind == kSubKindNotification) {
    OnSecondaryInterfaceLost(index, e.deviceKind);
    return;
  }
  if (e.subKind != kSubKindCommand) return;
  if (info.lostText) DebugOutput(info.lostText);
  if (info.receiverKind != 0 && IsPartnerConnected(index)) {
    if (e.deviceKind == info.wiredKind) {
      // The cable went while the receiver holds the device.
      SwitchTransport(index, false);
    } else if (CMarluneUSBDevice* page = FindPage(*info.pages, m_DeviceTable.Entry(e.partner))) {
      // The receiver went while the cable holds the device: its transport
      // would stay open on an interface that is gone.
      page->GetCommandChannel().CloseReceiver();
    }
    return;
  }
  const bool receiver = info.receiverKind != 0 && e.deviceKind == info.receiverKind;
  const DeviceIdentity identity = (receiver && e.hasPartner) ? m_DeviceTable.Entry(e.partner) : e;
  CMarluneUSBDevice* page = FindPage(*info.pages, identity);
  if (!page) return;
  // A mouse pad or headset has only its wired transport to close. What
  // waits ends with its result, on the closed channel; what is due waits
  // for the next attach.
  page->GetLink().Detach(info.receiverKind == 0);
  // Cancelled before the tab is hidden: with the device gone, a waiting switch has nothing to
  // open.
  if (CDeviceOptionUI* entry = page->GetDeviceOptionPanel()) entry->CancelSwitchRetry();
  // The bound page index serves as the tab's position. That holds because CreatePage appends one
  // page and one entry together, and RemoveDevicePage takes both away at the same index and
  // renumbers the rest.
  if (CDeviceOptionUI* entry = page->GetDeviceOptionPanel()) RemoveDeviceTab(entry->GetBindTabIndex());
}

// Goes to the transport that is not in use: a channel that is wireless now gives toWired true, a
// wired one gives false. An entry without a partner has nothing to switch to.
void CMainWnd::SwitchWirelessMode(int index, int) {
  const DeviceIdentity e = m_DeviceTable.Entry(index);
  if (!e.hasPartner) return;
  CMarluneUSBDevice* page = SwitchingPage(index);
  if (page) SwitchTransport(index, page->GetCommandChannel().IsWireless());
}

// Searches the tabs for a page that carries either end's identity, since a page may be known by
// its cable's entry or by its receiver's. Null when the entry has no partner or no tab matches.
CMarluneUSBDevice* CMainWnd::SwitchingPage(int index) {
  const DeviceIdentity e = m_DeviceTable.Entry(index);
  if (!e.hasPartner) return nullptr;
  const DeviceIdentity partner = m_DeviceTable.Entry(e.partner);
  for (int i = 0, n = GetTabCount(); i < n; ++i) {
    CDeviceOptionUI* entry = GetTabEntry(i);
    if (!entry || !entry->GetDevice()) continue;
    const DeviceIdentity id = entry->GetDevice()->GetDeviceInfo();
    if (id == e || id == partner) return entry->GetDevice();
  }
  return nullptr;
}

// Moves an open page between cable and receiver without rebuilding it. The index must name the
// cable's entry, because its own path is the target for toWired and its partner's path is the
// target otherwise. OpenDevice and OnDeviceLost call it only for the wired kind for that reason.
void CMainWnd::SwitchTransport(int index, bool toWired) {
  const DeviceIdentity e = m_DeviceTable.Entry(index);
  CMarluneUSBDevice* page = SwitchingPage(index);
  if (!page) return;
  const DeviceIdentity partner = m_DeviceTable.Entry(e.partner);
  const CDuiString target = toWired ? e.devicePath : partner.devicePath;
  CDeviceOptionUI* entry = page->GetDeviceOptionPanel();
  // The open and its greeting in step with the page's commands: what waits
  // (a kept write waiting out a silent device) goes to the new transport
  // only after the greeting, and what is due after the attach's reads.
  const bool opened = page->GetLink().SwitchTransport(toWired, target, [&] {
    // The cable needs no greeting: the link checks and the short session below are for the
    // receiver.
    if (toWired) return;
    if (page->GetPowerDisplay()) {
      // A device that never links costs 26 checks and 26 waits of 50 ms, so 1300 ms besides the
      // checks themselves; one that links at the third check costs two waits, 100 ms. The command
      // returns 1 in both cases, so a slow link does not count as a failed command. The power
      // status is asked for after it.
      page->IssueCommand(CCommandWorker::kNoSlot, false,
                         [](CDeviceCommandChannel& ch) {
                           // Every answer but the link's waits 50 ms; the last one goes unreported.
                           for (int check = 1; check <= kLinkChecksAfterSwitch && !ch.CheckLink(); ++check) {
                             if (check < kLinkChecksAfterSwitch)
                               DebugOutput(L"switch: the receiver does not reach its device yet\n");
                             ::Sleep(50);
                           }
                           DebugOutput(L"switch: the receiver's link checks are done\n");
                           return 1;
                         },
                         {});
      page->UpdatePowerStatus();
    }
    if (entry) {
      // The receiver is greeted with a session that is ended at once, before
      // the page's own writes begin theirs.
      page->IssueCommand(CCommandWorker::kNoSlot, false,
                         [](CDeviceCommandChannel& ch) {
                           CConfigSession session(ch);
                           return session.Result();
                         },
                         {});
    }
  });
  if (!opened) {
    // Held elsewhere for a moment, or gone: the tab says the device is not
    // reached, and its link timer tries the switch again.
    DebugOutput(L"the switch's open failed; it is tried again\n");
    // The entry keeps the index and the direction. OnWirelessTabState takes them back on
    // kLinkSwitchRetry and calls this method again, so a failed open neither blocks here nor loses
    // the switch.
    if (entry) entry->RetrySwitchLater(index, toWired);
    return;
  }
  if (entry) entry->CancelSwitchRetry();
  // The two directions finish differently. On the receiver the status timer starts at 2000 ms and
  // the attach work runs; on the cable the link timer starts and the window is told the link state
  // at once. Both close the settings window.
  if (!toWired) {
    if (entry) {
      entry->StartStatusTimer(2000);
      page->OnDeviceAttached();
      if (m_hSettingsWnd) ::SendMessageW(m_hSettingsWnd, WM_CLOSE, 0, 0);
    }
  } else {
    if (entry) {
      entry->StartLinkTimer();
      // Sent rather than posted, so the window has handled the state before the settings window
      // closes and the power status is updated. The position is looked up now because the message
      // carries an index, not the entry.
      if (CContainerUI* list = TabList()) {
        ::SendMessageW(m_hWnd, kMsgReceiverLink, static_cast<WPARAM>(list->GetItemIndex(entry)), 1);
      }
      if (m_hSettingsWnd) ::SendMessageW(m_hSettingsWnd, WM_CLOSE, 0, 0);
    }
    // The greeting above returns early for the cable, so its power status is asked for here; the
    // receiver's was asked for after its link checks.
    if (page->GetPowerDisplay()) page->UpdatePowerStatus();
  }
}

// Takes a tab's link state: 0 hides the tab, 1 shows it, and kLinkSwitchRetry repeats a switch
// whose open failed. Other values change nothing.
void CMainWnd::OnWirelessTabState(int tabIndex, int state) {
  if (state == 0) {
    RemoveDeviceTab(tabIndex);
  } else if (state == kLinkSwitchRetry) {
    CDeviceOptionUI* entry = GetTabEntry(tabIndex);
    int index = -1;
    bool toWired = false;
    // Taking the retry is what allows the switch. If it was cancelled in the meantime, by an
    // attach, a loss or a switch that worked, nothing happens.
    if (!entry || !entry->TakeSwitchRetry(&index, &toWired)) return;
    // Both ends of the switch are still there: otherwise the loss or the
    // arrival of one of them decides.
    if (IsPartnerConnected(index)) SwitchTransport(index, toWired);
  } else if (state == 1) {
    CDeviceOptionUI* entry = GetTabEntry(tabIndex);
    // A link reported again for a tab already shown stops here, so it cannot change the selection.
    if (!entry || entry->IsShown()) return;
    int first = -1, count = 0;
    // Counted before this tab is shown. A count of 0 makes it the current device; with one or more
    // shown it only appears in the list.
    CountConnectedDevices(&first, &count);
    SelectDeviceTab(tabIndex, true, count == 0);
  }
}

// Puts a notification interface on the pages that should listen to it. Pages are matched by model,
// so one interface can serve several pages of a family with a receiver. What counts at the end is
// whether some page really listens, which is read back from the notify channel and not assumed
// from the open call.
void CMainWnd::OpenSecondaryInterface(int index, int kind) {
  const std::optional<Family> family = FamilyOf(kind);
  if (!family) return;
  const FamilyInfo info = Info(*family);
  const DeviceIdentity e = m_DeviceTable.Entry(index);
  const bool receiver = kind == info.receiverKind;
  // Whether a page now listens on the interface.
  bool served = false;
  if (receiver) {
    // A receiver's own ids differ from its page's, so the page is matched through the partner when
    // there is one.
    const DeviceIdentity owner = e.hasPartner ? m_DeviceTable.Entry(e.partner) : e;
    for (CMarluneUSBDevice* page : *info.pages) {
      if (!SameModel(owner, page->GetDeviceInfo())) continue;
      // A listener already running is left alone but still counts as served; otherwise a repeated
      // report would free an entry that is in use.
      if (!page->IsSyncListenerRunning(kind)) page->OpenSyncListener(e.devicePath, kind);
      served = served || page->GetNotifyChannel().IsListenerOpen(true);
    }
  } else if (info.receiverKind != 0) {
    for (CMarluneUSBDevice* page : *info.pages) {
      const DeviceIdentity id = page->GetDeviceInfo();
      // Read once before either branch, because opening the listener changes the answer. A page of
      // this model without a listener opens one. A page that already listens, and whose partner is
      // this model, has its listener reopened on the new path. Pages that fit neither are skipped
      // and do not count as served.
      const bool listenerOpen = page->GetNotifyChannel().IsOpen();
      if (!listenerOpen && SameModel(e, id)) {
        page->OpenSyncListener(e.devicePath, kind);
      } else if (listenerOpen && id.hasPartner && SameModel(e, m_DeviceTable.Entry(id.partner))) {
        page->ReopenSyncListener(e.devicePath, kind);
      } else {
        continue;
      }
      served = served || page->GetNotifyChannel().IsOpen();
    }
  } else {
    // A mouse pad or headset serves its first matching page only.
    for (CMarluneUSBDevice* page : *info.pages) {
      if (!page->GetNotifyChannel().IsOpen() && SameModel(e, page->GetDeviceInfo())) {
        page->OpenSyncListener(e.devicePath, kind);
        served = page->GetNotifyChannel().IsOpen();
        // Leaves the loop even when the open failed: served is then false and the entry is freed
        // below, rather than a second page taking the interface.
        break;
      }
    }
  }
  // Not opened (held elsewhere for a moment, or found before its device's
  // command interface was): the entry goes back to the scan, which claims it
  // again, so the device's events are not lost until it is plugged again.
  if (!served) m_DeviceTable.Free(index);
}

// Closes the listeners that OpenSecondaryInterface opened, with the same split into receiver,
// cable and single-transport families. A page whose listener is not open is passed over, so a loss
// reported twice does no more.
void CMainWnd::OnSecondaryInterfaceLost(int index, int kind) {
  const std::optional<Family> family = FamilyOf(kind);
  if (!family) return;
  const FamilyInfo info = Info(*family);
  const DeviceIdentity e = m_DeviceTable.Entry(index);
  // The receiver's listener is asked for by kind, so a page that listens only on its cable is not
  // touched.
  if (kind == info.receiverKind) {
    const DeviceIdentity owner = e.hasPartner ? m_DeviceTable.Entry(e.partner) : e;
    for (CMarluneUSBDevice* page : *info.pages) {
      if (page->IsSyncListenerRunning(kind) && SameModel(owner, page->GetDeviceInfo())) page->CloseSyncListener(kind);
    }
  } else if (info.receiverKind != 0) {
    for (CMarluneUSBDevice* page : *info.pages) {
      if (page->GetNotifyChannel().IsOpen() && SameModel(e, page->GetDeviceInfo())) page->CloseSyncListener(kind);
    }
  } else {
    for (CMarluneUSBDevice* page : *info.pages) {
      if (page->GetNotifyChannel().IsOpen() && SameModel(e, page->GetDeviceInfo())) {
        page->CloseSyncListener(kind);
        break;
      }
    }
  }
}

int CMainWnd::CreateMousePage(int index, int subKind) { return CreatePage(Family::Mouse, index, subKind); }
int CMainWnd::CreateKeyboardPage(int index, int subKind) { return CreatePage(Family::Keyboard, index, subKind); }
int CMainWnd::CreateMousePadPage(int index, int subKind) { return CreatePage(Family::MousePad, index, subKind); }
int CMainWnd::CreateHeadsetPage(int index, int subKind) { return CreatePage(Family::Headset, index, subKind); }

// Builds the power widget, the tab entry and the page of one table entry and joins them to the
// window; returns 1 when it did and 0 otherwise. Everything that can fail comes before the first
// Add, so a failure leaves the containers and lists as they were. The new tab stays hidden until a
// device is opened on its page.
int CMainWnd::CreatePage(Family family, int index, int subKind) {
  if (!m_DeviceTable.IsValidIndex(index)) return 0;
  const FamilyInfo info = Info(family);
  DeviceIdentity e = m_DeviceTable.Entry(index);
  int pageKind = e.deviceKind;
  DeviceIdentity ids = e;
  // A mouse found through its receiver uses the page of its wired kind, and with a partner also
  // the partner's ids, so the row search below finds the cable's row. The other families search
  // with the entry's own kind.
  if (family == Family::Mouse && e.deviceKind == info.receiverKind) {
    pageKind = info.wiredKind;
    if (e.hasPartner) ids = m_DeviceTable.Entry(e.partner);
  }
  // One row number is used for both tables, so the option table and the page table must list the
  // models in the same order. It is also given to the page as its model index.
  const int row = FindPageRow(ids.vendorId, ids.productId, pageKind, subKind);
  if (row < 0) return 0;
  const DeviceOptionRow& option = DeviceOptionTable()[row];
  const DevicePageRow& pageRow = DevicePageTable()[row];

  CDialogBuilder powerBuilder;
  auto* power = static_cast<CMpDevicePowerUI*>(powerBuilder.Create(STRINGorID(kPowerWidgetXml), nullptr, this, &m_pm));
  if (!power) {
    DebugOutput(L"cannot build the power widget: " + std::wstring(powerBuilder.GetLastErrorMessage().GetData()));
    return 0;
  }
  // The mouse builds its tab entry before its page, the others the other way round.
  CDeviceOptionUI* entry = nullptr;
  CMarluneUSBDevice* page = nullptr;
  auto buildEntry = [&] {
    CDialogBuilder b;
    entry = static_cast<CDeviceOptionUI*>(b.Create(STRINGorID(option.optionXml.GetData()), nullptr, this, &m_pm));
    return entry != nullptr;
  };
  auto buildPage = [&] {
    CDialogBuilder b;
    page = static_cast<CMarluneUSBDevice*>(b.Create(STRINGorID(pageRow.pageXml.GetData()), nullptr, this, &m_pm));
    return page != nullptr;
  };
  // The second builder runs only if the first succeeded. After a failure the pointer of what was
  // not built is still null, which the deletes below accept.
  const bool built = family == Family::Mouse ? (buildEntry() && buildPage()) : (buildPage() && buildEntry());
  if (!built) {
    DebugOutput(L"cannot build the tab entry or the page of " + std::wstring(option.kindName.GetData()));
    delete power;
    delete entry;
    delete page;
    return 0;
  }

  auto* powerSwitch = static_cast<CContainerUI*>(Find(L"device_power_switch"));
  auto* deviceSwitch = static_cast<CContainerUI*>(Find(L"device_switch"));
  CContainerUI* tabList = TabList();
  // The containers are checked before anything is added. Until then nothing else owns the three
  // controls, so they are deleted here; after Add they belong to their containers and must not be.
  if (!powerSwitch || !deviceSwitch || !tabList) {
    delete power;
    delete entry;
    delete page;
    return 0;
  }
  powerSwitch->Add(power);
  power->SetDeviceInfo(pageKind, subKind);
  // Appended together with the widget's place in the container, because DestroyPage later erases
  // from this vector by the entry's power index.
  m_PowerWidgets.push_back(power);

  page->SetManager(&m_pm, nullptr, false);
  page->SetPageXmlPath(pageRow.pageXml);
  page->SetNotifyWindow(m_hWnd);
  page->SetKeyCount(pageRow.keyCount);
  page->SetLightCount(pageRow.ledCount);
  page->SetModelIndex(row);
  page->SetPowerDisplay(pageRow.powerDisplay);
  page->SetProfileFileName(CDuiString());
  page->SetDeviceFolderName(option.kindName);
  page->SetPowerWidget(power);
  page->SetDeviceInfo(e);
  page->SetDefaultDataIndex(option.defaultDataIndex);
  page->SetLightConfigName(pageRow.lightLibraryName);
  // Comes after the setters above, so the counts, names, identity and power widget are in place
  // when the page sets itself up.
  page->InitDevicePage();
  deviceSwitch->Add(page);
  {
    // Held for the list change alone. LetDevicesFinish copies the list under the same lock.
    std::lock_guard<std::mutex> hold(m_PageListLock);
    info.pages->push_back(page);
  }

  tabList->Add(entry);
  entry->ShowSynchroOption(false);
  entry->SetGroup(option.tabGroup.GetData());
  // The page was appended just above, so its index is the count less one: the third page is bound
  // to index 2. The power binding is worked out in the same way.
  entry->BindTab(L"device_switch", deviceSwitch->GetCount() - 1);
  entry->SetPowerBinding(option.powerContainer.GetData(), powerSwitch->GetCount() - 1);
  entry->SetDeviceKind(option.deviceKind, option.subKind);
  entry->SetVisible(false);
  entry->SetDisplayName(option.kindName.GetData());
  entry->SetDevice(page);
  entry->SetRepaintControl(page->GetKeyPanel());
  return 1;
}

void CMainWnd::DestroyMousePage(int index, int subKind) { DestroyPage(Family::Mouse, index, subKind); }
void CMainWnd::DestroyKeyboardPage(int index, int subKind) { DestroyPage(Family::Keyboard, index, subKind); }
void CMainWnd::DestroyMousePadPage(int index, int subKind) { DestroyPage(Family::MousePad, index, subKind); }
void CMainWnd::DestroyHeadsetPage(int index, int subKind) { DestroyPage(Family::Headset, index, subKind); }

// Removes what CreatePage added. Both indices are read while the entry still exists, the channel
// is detached before the page goes, and the page leaves the list before RemoveDevicePage takes its
// control away, so no list is left pointing at a removed page.
void CMainWnd::DestroyPage(Family family, int index, int) {
  const FamilyInfo info = Info(family);
  CMarluneUSBDevice* page = FindPage(*info.pages, m_DeviceTable.Entry(index));
  if (!page) return;
  CDeviceOptionUI* entry = page->GetDeviceOptionPanel();
  // GetIndex is the place in the power container, the second value given to SetPowerBinding; the
  // tab's own place comes from GetBindTabIndex.
  const int powerIndex = entry ? entry->GetIndex() : -1;
  const int tabIndex = entry ? entry->GetBindTabIndex() : -1;
  page->GetCommandChannel().Detach();
  {
    std::lock_guard<std::mutex> hold(m_PageListLock);
    info.pages->erase(std::remove(info.pages->begin(), info.pages->end(), page), info.pages->end());
  }
  if (powerIndex >= 0 && powerIndex < static_cast<int>(m_PowerWidgets.size())) {
    m_PowerWidgets.erase(m_PowerWidgets.begin() + powerIndex);
  }
  RemoveDevicePage(powerIndex, tabIndex);
}

// Follows the option table's order, which becomes the order of the tabs. BuildUpdateDeviceList
// uses a tab's position as a row number when the tab has no page, and OnDeviceTabSelected counts
// on the mouse pages coming first.
void CMainWnd::CreateAllDevicePages() {
  for (const DeviceOptionRow& row : DeviceOptionTable()) {
    const int index = m_DeviceTable.FindTableEntry(row.vendorId, row.productId, row.deviceKind, row.subKind);
    if (const std::optional<Family> family = FamilyOf(row.deviceKind)) CreatePage(*family, index, row.subKind);
  }
}

// Waits for the pages' commands to end, with one deadline shared by all of them. If the first page
// uses all but 200 ms, the next gets at most those 200 ms, so the whole wait does not grow with
// the number of devices.
void CMainWnd::LetDevicesFinish() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndWritesMs);
  for (Family family : {Family::Mouse, Family::Keyboard, Family::MousePad, Family::Headset}) {
    std::vector<CMarluneUSBDevice*> pages;
    {
      // The list is copied so that the lock is free during the waits, which may be long.
      std::lock_guard<std::mutex> hold(m_PageListLock);
      pages = *Info(family).pages;
    }
    for (CMarluneUSBDevice* page : pages) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      // The time left is tested before the cast to an unsigned DWORD, where a negative value would
      // become a very long wait. Once the time is up or a wait fails, the remaining pages are not
      // waited for either.
      if (left.count() <= 0 || !page->GetCommands().WaitIdle(static_cast<DWORD>(left.count()))) {
        DebugOutput(L"a device is let go before what it was handed ended");
        return;
      }
    }
  }
}

// Finds each page by its table entry and not by its position, so the renumbering done by one
// removal does not mislead the next.
void CMainWnd::DestroyAllDevicePages() {
  for (const DeviceOptionRow& row : DeviceOptionTable()) {
    const int index = m_DeviceTable.FindTableEntry(row.vendorId, row.productId, row.deviceKind, row.subKind);
    if (const std::optional<Family> family = FamilyOf(row.deviceKind)) DestroyPage(*family, index, row.subKind);
  }
}

// Takes a page, its tab and its power widget out and closes the gap in the other tabs' indices.
// The counts are read first, and the tab is hidden while all indices are still valid, so that
// another device can become current before anything is removed.
void CMainWnd::RemoveDevicePage(int powerIndex, int tabIndex) {
  auto* powerSwitch = static_cast<CContainerUI*>(Find(L"device_power_switch"));
  auto* deviceSwitch = static_cast<CContainerUI*>(Find(L"device_switch"));
  CContainerUI* tabList = TabList();
  const int entryCount = GetTabCount();
  const int powerCount = powerSwitch ? powerSwitch->GetCount() : 0;
  if (tabIndex >= 0 && tabIndex < entryCount) {
    RemoveDeviceTab(tabIndex);
    for (int i = 0; i < entryCount; ++i) {
      CDeviceOptionUI* entry = GetTabEntry(i);
      if (!entry) continue;
      const int p = entry->GetIndex();
      // Only higher indices move down. With power index 1 removed from four, the entries at 2 and
      // 3 become 1 and 2, and the one at 0 stays. Without this, later tabs would show their
      // neighbour's widget. The page index below is shifted in the same way.
      if (powerIndex < p && p < powerCount) entry->SetPowerBinding(entry->GetPowerBinding(), p - 1);
      const int t = entry->GetBindTabIndex();
      if (tabIndex < t && t < entryCount) entry->BindTab(entry->GetBindTabLayoutName(), t - 1);
    }
  }
  if (powerSwitch && powerIndex >= 0 && powerIndex < powerCount) powerSwitch->RemoveAt(powerIndex);
  if (tabList && tabIndex >= 0 && tabIndex < entryCount) {
    if (deviceSwitch && tabIndex < deviceSwitch->GetCount()) deviceSwitch->RemoveAt(tabIndex);
    tabList->RemoveAt(tabIndex);
  }
}

// A tab must be both shown and selected, so a selected mark on a hidden tab does not count. Null
// when no device is current, which the callers check for.
CMarluneUSBDevice* CMainWnd::GetCurrentDevice() {
  for (int i = 0, n = GetTabCount(); i < n; ++i) {
    CDeviceOptionUI* entry = GetTabEntry(i);
    if (entry && entry->IsShown() && entry->IsDeviceSelected()) return entry->GetDevice();
  }
  return nullptr;
}

// SendMessage returns once the window has handled the close, so each one is done before the caller
// goes on.
void CMainWnd::CloseChildWindows() {
  for (HWND child : {m_hSettingsWnd, m_hAboutWnd, m_hColorWnd, m_hMusicWnd}) {
    if (child) ::SendMessageW(child, WM_CLOSE, 0, 0);
  }
}

// Refreshes the update list: the fixed texts from the update table, then a version for each tab's
// model, then the application itself in the last row, which is returned. The table must have at
// least one row. The reference points into m_UpdateList.
UpdateTableEntry& CMainWnd::BuildUpdateDeviceList() {
  const auto& table = UpdateTable();
  // Rows that exist already keep their fields. A version from an earlier call therefore stays
  // unless something below overwrites it.
  m_UpdateList.resize(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    UpdateTableEntry& u = m_UpdateList[i];
    u.category = table[i].category;
    u.variant = table[i].variant;
    u.brand = table[i].brand;
    u.modelCode = table[i].modelCode;
    u.typeWord = table[i].typeWord;
    u.listName = table[i].listName;
    u.versionText = table[i].versionText;
  }
  // A tab is its model's page row; its update row is the model's, and a
  // model without firmware has none.
  for (int k = 0, n = GetTabCount(); k < n; ++k) {
    CDeviceOptionUI* entry = GetTabEntry(k);
    CMarluneUSBDevice* page = entry ? entry->GetDevice() : nullptr;
    if (!page) {
      if (UpdateRowOf(k) >= 0) m_UpdateList[UpdateRowOf(k)].version = 0;
      continue;
    }
    const DeviceIdentity id = page->GetDeviceInfo();
    const int r = UpdateRowOf(FindPageRow(id.vendorId, id.productId, id.deviceKind, id.subKind));
    if (r < 0) continue;
    CDeviceCommandChannel& channel = page->GetCommandChannel();
    // A closed channel gives version 0 and a cable gives the version in the attributes. A wireless
    // one gives its version only while its tab is shown, and its variant becomes -1; a hidden one
    // keeps the earlier version. The variant is copied from the table again at the next call, so
    // the -1 does not outlast the wireless link.
    if (!channel.IsOpen()) {
      m_UpdateList[r].version = 0;
    } else if (!channel.IsWireless()) {
      m_UpdateList[r].version = channel.Attributes().version_number;
    } else if (entry->IsShown()) {
      m_UpdateList[r].version = channel.Attributes().version_number;
      m_UpdateList[r].variant = -1;
    }
  }
  m_UpdateList.back().version = CUpdateClient().GetInstalledAppVersion();
  return m_UpdateList.back();
}

// Shows or hides a tab and, with select, brings its page and power widget to the front. Afterwards
// it counts the shown tabs again, because the hint, the light sync and the sync marks depend on
// that number. An index without an entry still gets the recount.
void CMainWnd::SelectDeviceTab(int index, bool show, bool select) {
  if (CDeviceOptionUI* entry = GetTabEntry(index)) {
    entry->SetVisible(show);
    if (select) {
      LPCTSTR layoutName = entry->GetBindTabLayoutName();
      if (!layoutName) return;
      const int bound = entry->GetBindTabIndex();
      if (bound < 0) return;
      auto* layout = static_cast<CTabLayoutUI*>(Find(layoutName));
      if (!layout) return;
      layout->SelectItem(bound);
      LPCTSTR powerName = entry->GetPowerBinding();
      auto* power = powerName ? static_cast<CTabLayoutUI*>(Find(powerName)) : nullptr;
      if (!power) return;
      // A negative power index means the entry has no widget, so the container is hidden rather
      // than left showing the previous device's.
      if (entry->GetIndex() < 0) {
        power->SetVisible(false);
      } else {
        power->SetVisible(true);
        power->SelectItem(entry->GetIndex());
      }
    }
    entry->SetDeviceSelected(select);
  }
  int shown = 0, synchro = 0;
  for (int i = 0, n = GetTabCount(); i < n; ++i) {
    CDeviceOptionUI* e = GetTabEntry(i);
    if (!e || !e->IsShown()) continue;
    ++shown;
    if (e->IsSynchroSelected()) ++synchro;
  }
  // With the last device gone the hint replaces the pages, and both containers go back to their
  // first item.
  if (shown == 0) {
    ShowNoDeviceHint(true);
    if (auto* power = static_cast<CTabLayoutUI*>(Find(L"device_power_switch"))) power->SelectItem(0);
    if (auto* pages = static_cast<CTabLayoutUI*>(Find(L"device_switch"))) pages->SelectItem(0);
  } else {
    ShowNoDeviceHint(false);
  }
  // Light sync needs a second device to follow, so it is allowed from two shown tabs on.
  EnableLightSyncAll(shown >= 2);
  // A single marked tab has nothing to be in step with. When one of two marked devices goes, the
  // other's mark is cleared too, and the loop also reaches hidden tabs.
  if (synchro < 2) {
    for (int i = 0, n = GetTabCount(); i < n; ++i) {
      if (CDeviceOptionUI* e = GetTabEntry(i)) e->SetSynchroSelected(false);
    }
  }
}

// Hides the tab of a device that went; the entry and its page stay for its return, and
// RemoveDevicePage does the real removal. If it was the current device, the work tied to it is
// ended and the first other shown tab takes over.
void CMainWnd::RemoveDeviceTab(int index) {
  CDeviceOptionUI* entry = GetTabEntry(index);
  if (!entry) return;
  // Read before the tab is hidden, since hiding it clears both conditions.
  const bool current = entry->IsShown() && entry->IsDeviceSelected();
  // The level of a device that is no longer there says nothing any more.
  if (CMarluneUSBDevice* page = entry->GetDevice()) {
    if (CMpDevicePowerUI* power = PowerWidgetOf(page)) power->ForgetPowerReport();
  }
  int other = -1;
  if (current) {
    CloseChildWindows();
    // Key capture and recording belong to the device that is going: always end them.
    ::SendMessageW(m_hWnd, kMsgHookSwitch, 0, 0);
    StopMacroRecording();
    SetKeyEditState(true, true);
    for (int i = 0, n = GetTabCount(); i < n; ++i) {
      CDeviceOptionUI* e = GetTabEntry(i);
      if (i != index && e && e->IsShown()) {
        other = i;
        break;
      }
    }
  }
  // Hidden first and replaced after. With tabs 0, 1 and 2 shown and 1 current, losing 1 hides it
  // and then selects 0. A tab that was not current is only hidden, and the selection stays.
  SelectDeviceTab(index, false, false);
  if (current && other >= 0) SelectDeviceTab(other, true, true);
}

// Remembers the last visible tab passed on the way to the selected one. With tabs 0 and 2 visible
// and 2 selected it goes to 0. It does not wrap: on the first visible tab nothing happens.
void CMainWnd::SelectPrevDevice() {
  int previous = -1;
  for (int i = 0, n = GetTabCount(); i < n; ++i) {
    CDeviceOptionUI* e = GetTabEntry(i);
    if (!e) continue;
    if (e->IsDeviceSelected()) {
      if (previous >= 0) SelectDeviceTab(previous, true, true);
      return;
    }
    if (e->IsVisible()) previous = i;
  }
}

// Selects the first visible tab after the selected one. It does not wrap either, and with no tab
// selected it does nothing.
void CMainWnd::SelectNextDevice() {
  bool afterSelected = false;
  for (int i = 0, n = GetTabCount(); i < n; ++i) {
    CDeviceOptionUI* e = GetTabEntry(i);
    if (!e) continue;
    if (afterSelected && e->IsVisible()) {
      SelectDeviceTab(i, true, true);
      return;
    }
    if (e->IsDeviceSelected()) afterSelected = true;
  }
}

// Copies the selected tab's position and kinds into the window's fields and brings its power
// widget to the front. With no tab selected the fields keep their earlier values.
void CMainWnd::OnDeviceTabSelected() {
  for (int i = 0, n = GetTabCount(); i < n; ++i) {
    CDeviceOptionUI* e = GetTabEntry(i);
    if (!e || !e->IsDeviceSelected()) continue;
    m_nCurrentTab = i;
    // Counts from the first tab after the mice, so the mouse tabs must come first. With three
    // mouse pages, tab 4 gives 1; a mouse tab gives a negative number, such as -2 for tab 1.
    m_nCurrentKeyboardIndex = i - static_cast<int>(m_MousePages.size());
    m_nCurrentKind = e->GetDeviceKind();
    m_nCurrentSubKind = e->GetDeviceSubKind();
    LPCTSTR powerName = e->GetPowerBinding();
    auto* power = powerName ? static_cast<CTabLayoutUI*>(Find(powerName)) : nullptr;
    if (!power) return;
    if (e->GetIndex() < 0) {
      power->SetVisible(false);
    } else {
      power->SetVisible(true);
      power->SelectItem(e->GetIndex());
    }
    return;
  }
}

void CMainWnd::ProbeCurrentDevice() {
  if (CMarluneUSBDevice* page = GetCurrentDevice()) page->ProbeAnswering();
}

// Either pointer may be null when the caller does not need that value. With no tab shown the first
// index is -1 and the count 0.
bool CMainWnd::CountConnectedDevices(int* firstIndex, int* count) {
  int first = -1, n = 0;
  for (int i = 0, total = GetTabCount(); i < total; ++i) {
    CDeviceOptionUI* e = GetTabEntry(i);
    if (!e || !e->IsShown()) continue;
    if (first < 0) first = i;
    ++n;
  }
  if (firstIndex) *firstIndex = first;
  if (count) *count = n;
  return n > 0;
}

void CMainWnd::ShowNoDeviceHint(bool show) {
  // Before the first pass is over nothing is known: neither the hint nor an
  // empty page, only the window itself.
  if (CControlUI* hint = Find(L"No_device_Link")) hint->SetVisible(show && m_bFirstPassDone);
  // Devices plugged in that do not answer are no reason to plug anything in.
  if (CControlUI* text = Find(L"No_device_Link_text")) {
    text->SetText(m_bDevicesUnanswered ? L"No_device_answer" : L"No_device_Link");
  }
  if (CControlUI* text = Find(L"No_device_Link_hint")) {
    text->SetText(m_bDevicesUnanswered ? L"No_device_answer_hint" : L"No_device_Link_hint");
  }
  // The hint shares the pages' place: the last page shown must not stay under it.
  if (CControlUI* pages = Find(L"device_switch")) pages->SetVisible(!show);
}

void CMainWnd::SuspendPowerPollAll(int on) {
  for (CMarluneUSBDevice* page : m_MousePages) page->SuspendPowerPoll(on);
  for (CMarluneUSBDevice* page : m_KeyboardPages) page->SuspendPowerPoll(on);
}

// Turning it on only lets the panels offer the shared mode; turning it off also ends the sync on
// the channels, so no device goes on following after the second one has left.
void CMainWnd::EnableLightSyncAll(bool on) {
  for (auto* list : {&m_KeyboardPages, &m_MousePages, &m_MousePadPages, &m_HeadsetPages}) {
    for (CMarluneUSBDevice* page : *list) {
      if (CLightControlUI* panel = LightPanelOf(page)) panel->SetSameModeAllowed(on);
      if (!on) page->GetCommandChannel().SetLightSync(false);
    }
  }
}

// Headset pages are left out, here and in SetWindowActiveAll. The tabs are woken after the pages
// have the new state, for off as well as for on.
void CMainWnd::SetLightControlAll(int on) {
  for (auto* list : {&m_MousePages, &m_MousePadPages, &m_KeyboardPages}) {
    for (CMarluneUSBDevice* page : *list) page->SetLightOutputEnabled(on);
  }
  WakeLedFramesAll();
}

void CMainWnd::SetWindowActiveAll(int on) {
  for (auto* list : {&m_MousePages, &m_MousePadPages, &m_KeyboardPages}) {
    for (CMarluneUSBDevice* page : *list) page->SetLedPanelRefresh(on);
  }
  WakeLedFramesAll();
}

void CMainWnd::WakeLedFramesAll() {
  for (int i = 0, n = GetTabCount(); i < n; ++i) {
    if (CDeviceOptionUI* e = GetTabEntry(i)) e->WakeLedFrames();
  }
}

// While a key edit is open (finished false) the tab list and the profile panel are disabled, so
// the device and profile cannot change under it. With switchSelector false both stay as they are
// and only the key buttons follow.
void CMainWnd::SetKeyEditState(bool switchSelector, bool finished) {
  if (switchSelector) {
    if (CControlUI* list = TabList()) list->SetEnabled(finished);
  }
  if (CMarluneUSBDevice* page = GetCurrentDevice()) {
    if (CDeviceProfileUI* profiles = switchSelector ? ProfilePanelOf(page) : nullptr) profiles->SetEnabled(finished);
    // Save, cancel and save-to-device are there while something is left to save.
    if (CKeySetControlUI* keys = KeySetPanel(page)) keys->EnableButtons(!finished);
  }
  // Set even when no device is current, so an edit ended by a device's loss is recorded as
  // finished. Finishing also clears the mark for unsent keys; starting an edit leaves that mark
  // alone.
  m_bKeyEditFinished = finished;
  if (finished) m_bKeysUnsent = false;
}
