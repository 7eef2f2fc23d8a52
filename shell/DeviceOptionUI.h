// The entry of one device in the device list: the icon option that makes the
// device current, bound to its page and its power widget, and the owner of
// the page's periodic work on control timers (LED frames, link check,
// reload, power polling, receiver link watch).
#pragma once

#include <memory>

#include "devices/page/PageMessages.h"
#include "dui/UIlib.h"

class CMarluneUSBDevice;

// Sent to the page's notify window: wParam the entry's index in the device
// list, lParam 0 link lost, 1 back.
constexpr UINT kMsgReceiverLink = 0x0D03;
// lParam of kMsgReceiverLink: a switch whose open failed is due again.
constexpr LPARAM kLinkSwitchRetry = 2;

class CDeviceOptionUI : public DuiLib::CHorizontalLayoutUI {
 public:
  CDeviceOptionUI();
  ~CDeviceOptionUI() override = default;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Activate() override;
  void SetVisible(bool bVisible = true) override;
  void DoEvent(DuiLib::TEventUI& event) override;

  void SetDeviceKind(int kind, int subKind);
  int GetDeviceKind() const { return m_nDeviceKind; }
  int GetDeviceSubKind() const { return m_nSubKind; }
  void BindTab(LPCTSTR layoutName, int index);
  LPCTSTR GetBindTabLayoutName();
  int GetBindTabIndex();
  void SetPowerBinding(LPCTSTR name, int index);
  LPCTSTR GetPowerBinding() const { return m_sPowerName.IsEmpty() ? nullptr : m_sPowerName.GetData(); }
  int GetIndex() const { return m_nPowerIndex; }
  void SetGroup(LPCTSTR group);
  void SetDisplayName(LPCTSTR text);
  void SetDevice(CMarluneUSBDevice* page);
  CMarluneUSBDevice* GetDevice() const { return m_pDevice; }
  void SetRepaintControl(DuiLib::CControlUI* control) { m_pRepaint = control; }
  void SetDeviceSelected(bool selected);
  bool IsDeviceSelected();
  void ShowSynchroOption(bool show);
  void SetSynchroSelected(bool selected);
  bool IsSynchroSelected();
  bool IsShown() const { return m_bShown; }
  void StartLinkTimer();
  void StartStatusTimer(UINT period);
  // A switch between cable and receiver whose open failed: the link timer
  // asks for it again (kLinkSwitchRetry), soon the first time, then at the
  // link retry's pace, until it opens or the device goes.
  void RetrySwitchLater(int tableIndex, bool toWired);
  void CancelSwitchRetry() { m_nSwitchRetry = -1; }
  bool TakeSwitchRetry(int* tableIndex, bool* toWired);
  // LED frames (timer 1000) run while the device is open, its light output
  // is on and someone sees them (this page shown in a visible, active
  // window) or the device takes them (the page's TakesLedFrames). This
  // starts them again when that may have become so.
  void WakeLedFrames();

  // The images the device option shows (kept for the synchro swap).
  const DuiLib::CDuiString& GetNormalImage() const { return m_sNormal; }
  const DuiLib::CDuiString& GetSelectedImage() const { return m_sSelected; }

  void OnTimer(UINT id);

 private:
  DuiLib::COptionUI* DeviceOption();
  DuiLib::COptionUI* SynchroOption();
  DuiLib::CLabelUI* NameLabel();
  DuiLib::CControlUI* FindChild(LPCTSTR name);
  void ApplyImages();
  void ArmTimer(UINT id, UINT elapse);
  void SendLinkState(int state);
  bool ChannelOpen() const;
  bool ReceiverMode() const;
  void OnLinkCheck();
  // The attach and the periodic work that follows it.
  void Attach();
  void OnLinkWatch();
  // The caption: the device's name, or that it does not answer, or that
  // it did not take a change.
  void ShowLinkCaption();
  bool NeedsLedFrames();
  void ArmLedFrame(UINT elapse);

  DuiLib::CDuiString m_sSynchroSelected;
  DuiLib::CDuiString m_sSynchroNormal;
  DuiLib::CDuiString m_sSelected;
  DuiLib::CDuiString m_sNormal;
  DuiLib::COptionUI* m_pDeviceOption = nullptr;
  DuiLib::COptionUI* m_pSynchroOption = nullptr;
  DuiLib::CLabelUI* m_pName = nullptr;
  int m_nDeviceKind = 0;
  int m_nSubKind = 0;
  CMarluneUSBDevice* m_pDevice = nullptr;
  // Held by the listener this entry gives its page: gone with the entry, so a
  // page that outlives it never calls it (the entry calls nothing of its page
  // when destroyed: the shell removes the page first).
  std::shared_ptr<CDeviceOptionUI*> m_pSelf = std::make_shared<CDeviceOptionUI*>(this);
  DuiLib::CControlUI* m_pRepaint = nullptr;
  DuiLib::CDuiString m_sPowerName;
  int m_nPowerIndex = -1;
  bool m_bShown = true;
  bool m_bLedFrameArmed = false;
  // A link check handed to the device and not yet answered: one at a time.
  bool m_bLinkCheckPending = false;
  // The device-table entry of a failed switch and its direction; -1: none.
  int m_nSwitchRetry = -1;
  bool m_bSwitchToWired = false;
  DuiLib::CDuiString m_sDisplayName;
  DWORD m_dwLastMove = 0;  // tick of the last frame that changed the preview
};

DuiLib::CControlUI* CreateDeviceOptionUI();
