/*
 * Turns a battery report into the look of named child controls, which are searched for on first
 * use and then kept. ShowPowerReport pads the bytes, finds the controls, then sets level, logo,
 * charge image and phone. The kind given to SetDeviceInfo decides about logo and phone, so it has
 * to be set before a report is shown. ForgetPowerReport hides gauge, logo and phone again.
 */
#include "panels/MpDevicePowerUI.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/DeviceTables.h"

using namespace DuiLib;

CControlUI* CreateMpDevicePowerUI() { return new CMpDevicePowerUI(); }

LPCTSTR CMpDevicePowerUI::GetClass() const { return L"MpDevicePower"; }

LPVOID CMpDevicePowerUI::GetInterface(LPCTSTR pstrName) { return CHorizontalLayoutUI::GetInterface(pstrName); }

bool CMpDevicePowerUI::Activate() {
  // The notification goes out only once the base class has accepted the activation.
  if (!CHorizontalLayoutUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, L"selectchanged");
  return true;
}

void CMpDevicePowerUI::DoEvent(TEventUI& event) { CHorizontalLayoutUI::DoEvent(event); }

void CMpDevicePowerUI::SetDeviceInfo(int kind, int subKind) {
  m_nDeviceKind = kind;
  m_nSubKind = subKind;
}

CControlUI* CMpDevicePowerUI::FindChild(LPCTSTR name) {
  if (!m_pManager) return nullptr;
  return m_pManager->FindSubControlByName(this, name);
}

void CMpDevicePowerUI::ShowLayout(bool show) {
  if (!m_pLayout) m_pLayout = FindChild(L"device_power_Layout");
  if (m_pLayout) m_pLayout->SetVisible(show);
}

void CMpDevicePowerUI::ShowPowerReport(const BYTE* bytes, unsigned length) {
  BYTE report[kReportSize] = {};
  // The copy stops at kReportSize, and bytes not sent stay zero, so the fixed positions read below
  // exist even for an empty report.
  if (bytes) std::memcpy(report, bytes, std::min(length, kReportSize));

  if (!m_pValue) m_pValue = static_cast<CLabelUI*>(FindChild(L"device_power_value"));
  if (!m_pWirelessLogo) m_pWirelessLogo = FindChild(L"device_wuxian_logo");
  if (!m_pProgress) m_pProgress = static_cast<CProgressUI*>(FindChild(L"device_Power_progress"));
  if (!m_pStatus) m_pStatus = FindChild(L"device_power_status");
  if (!m_pPhoneType) m_pPhoneType = FindChild(L"device_phone_type");
  // These five must all be found before a value is shown; the gauge may be absent.
  if (!m_pValue || !m_pWirelessLogo || !m_pProgress || !m_pStatus || !m_pPhoneType) return;
  if (!m_pGauge) m_pGauge = FindChild(L"device_power_gauge");
  if (m_pGauge) m_pGauge->SetVisible(true);

  const int level = report[0];
  // The bar is fed the missing part: level 80 sets it to 20.
  m_pProgress->SetValue(100 - level);
  m_pValue->SetText((std::to_wstring(level) + L"%").c_str());

  const bool logoKind = m_nDeviceKind == kDeviceKeyboard || m_nDeviceKind == kDeviceMouse;
  const bool wireless = report[3] != 0;
  if (logoKind) m_pWirelessLogo->SetVisible(wireless);

  switch (report[1]) {
    case 0:
      m_pProgress->SetVisible(true);
      m_pStatus->SetBkImage(L"file='power/powered.png'");
      break;
    case 1:
      // In state 1 the bar shows only while byte 3 is zero; states 0 and 2 bring it back.
      m_pProgress->SetVisible(!wireless);
      m_pStatus->SetBkImage(L"file='power/powering.png'");
      break;
    case 2:
      m_pProgress->SetVisible(true);
      m_pStatus->SetBkImage(L"file='power/power.png'");
      break;
    // An unlisted state leaves bar and image as the previous report set them.
    default:
      break;
  }

  if (m_nDeviceKind == kDeviceMousePad) {
    const wchar_t* tip = L"Phone_type_no_device";
    const wchar_t* image = L"file='power/Phone_type_no_device.png'";
    switch (report[5]) {
      case 1:
        tip = L"Phone_type_iphone";
        image = L"file='power/Phone_type_iphone.png'";
        break;
      case 2:
        tip = L"Phone_type_samsung";
        image = L"file='power/Phone_type_samsung.png'";
        break;
      case 3:
        tip = L"Phone_type_other";
        image = L"file='power/Phone_type_other.png'";
        break;
      default:
        break;
    }
    m_pPhoneType->SetToolTip(tip);
    m_pPhoneType->SetBkImage(image);
    m_pPhoneType->SetVisible(true);
  }
}

void CMpDevicePowerUI::ForgetPowerReport() {
  // Looked up here too, since this can run before the first report. Only visibility changes; text
  // and images stay as set.
  if (!m_pGauge) m_pGauge = FindChild(L"device_power_gauge");
  if (!m_pWirelessLogo) m_pWirelessLogo = FindChild(L"device_wuxian_logo");
  if (!m_pPhoneType) m_pPhoneType = FindChild(L"device_phone_type");
  for (CControlUI* c : {m_pGauge, m_pWirelessLogo, m_pPhoneType}) {
    if (c) c->SetVisible(false);
  }
}
