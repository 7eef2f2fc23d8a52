// The battery display of one device tab: level as text and bar, charge state,
// wireless logo and, on the mouse pad, the phone on its charger. It keeps no
// model; it writes what the page hands it into its child controls.
#pragma once

#include "devices/page/PagePanels.h"
#include "dui/UIlib.h"

class CMpDevicePowerUI : public DuiLib::CHorizontalLayoutUI, public IPowerPanel {
 public:
  static constexpr unsigned kReportSize = 64;

  CMpDevicePowerUI() = default;
  ~CMpDevicePowerUI() override = default;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Activate() override;
  void DoEvent(DuiLib::TEventUI& event) override;

  void SetDeviceInfo(int kind, int subKind);
  int GetDeviceKind() const { return m_nDeviceKind; }
  int GetSubKind() const { return m_nSubKind; }
  void ShowLayout(bool show) override;
  // Byte 0 level in percent, byte 1 charge state, byte 3 wireless, byte 5
  // phone type (mouse pad); shorter reports are padded with zeros. The gauge
  // (and the mouse pad's phone slot) shows from the first report on.
  void ShowPowerReport(const BYTE* bytes, unsigned length) override;
  // Back to the look before any report: the device went away, and a level it
  // once had says nothing about the device shown next.
  void ForgetPowerReport();

 private:
  DuiLib::CControlUI* FindChild(LPCTSTR name);

  DuiLib::CControlUI* m_pLayout = nullptr;
  DuiLib::CLabelUI* m_pValue = nullptr;
  DuiLib::CControlUI* m_pWirelessLogo = nullptr;
  DuiLib::CControlUI* m_pStatus = nullptr;
  DuiLib::CProgressUI* m_pProgress = nullptr;
  DuiLib::CControlUI* m_pPhoneType = nullptr;
  DuiLib::CControlUI* m_pGauge = nullptr;
  int m_nDeviceKind = 0;
  int m_nSubKind = 0;
};

DuiLib::CControlUI* CreateMpDevicePowerUI();
