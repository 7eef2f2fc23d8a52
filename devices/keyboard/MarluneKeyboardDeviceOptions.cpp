// The keyboard's system options on the page's system tab, the slot-change
// reports, and the power status and receiver link.
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/page/PagePowerLink.h"

namespace {

constexpr int kOptionGroupSize = 4;

int OptionIndex(int index) { return index >= 0 && index < kOptionGroupSize ? index : 0; }

// Sets an option without raising a notification, so the page never
// re-enters the shell's handlers.
void SetQuietly(DuiLib::COptionUI* option, bool on) {
  if (option) option->Selected(on, false);
}

}  // namespace

void CMarluneKeyboardDevice::SetPollingRateOption(int index) {
  index = OptionIndex(index);
  for (int i = 0; i < kOptionGroupSize; ++i) {
    CDuiString name;
    name.Format(L"%s%d", L"polling_rate_option_", i);
    SetQuietly(FindOption(name), i == index);
  }
}

void CMarluneKeyboardDevice::SetWinLockOption(bool on) {
  if (!m_pWinLockOption) m_pWinLockOption = FindOption(L"winlockflag_option");
  SetQuietly(m_pWinLockOption, on);
}

bool CMarluneKeyboardDevice::IsWinLockOption() {
  if (!m_pWinLockOption) m_pWinLockOption = FindOption(L"winlockflag_option");
  return m_pWinLockOption && m_pWinLockOption->IsSelected();
}

void CMarluneKeyboardDevice::SetWFlagOption(bool on) {
  if (!m_pWFlagOption) m_pWFlagOption = FindOption(L"wflag_option");
  SetQuietly(m_pWFlagOption, on);
}

bool CMarluneKeyboardDevice::IsWFlagOption() {
  if (!m_pWFlagOption) m_pWFlagOption = FindOption(L"wflag_option");
  return m_pWFlagOption && m_pWFlagOption->IsSelected();
}

void CMarluneKeyboardDevice::SetSixKeyOption(bool on) {
  if (!m_pSixKeyOption) m_pSixKeyOption = FindOption(L"6flag_option");
  SetQuietly(m_pSixKeyOption, on);
}

bool CMarluneKeyboardDevice::IsSixKeyOption() {
  if (!m_pSixKeyOption) m_pSixKeyOption = FindOption(L"6flag_option");
  return m_pSixKeyOption && m_pSixKeyOption->IsSelected();
}

void CMarluneKeyboardDevice::SetRepeatRate(int value) {
  if (!m_pRepeatSlider) m_pRepeatSlider = dynamic_cast<DuiLib::CSliderUI*>(FindByName(L"repeat_rate_slider"));
  if (m_pRepeatSlider) m_pRepeatSlider->SetValue(value);
}

int CMarluneKeyboardDevice::GetRepeatRate() {
  if (!m_pRepeatSlider) m_pRepeatSlider = dynamic_cast<DuiLib::CSliderUI*>(FindByName(L"repeat_rate_slider"));
  return m_pRepeatSlider ? m_pRepeatSlider->GetValue() : 0;
}

void CMarluneKeyboardDevice::SetRepeatDelayOption(int index) {
  index = OptionIndex(index);
  for (int i = 0; i < kOptionGroupSize; ++i) {
    CDuiString name;
    name.Format(L"%s%d", L"repeat_delay_check_", i);
    SetQuietly(FindOption(name), i == index);
  }
  ShowRepeatDelayTime(index);
}

void CMarluneKeyboardDevice::ShowRepeatDelayTime(int index) {
  index = OptionIndex(index);
  if (!m_pRepeatDelayLabel)
    m_pRepeatDelayLabel = dynamic_cast<DuiLib::CLabelUI*>(FindByName(L"repeat_delay_time_label1"));
  if (!m_pRepeatDelayLabel) return;
  // The translation is text, never a format.
  m_pRepeatDelayLabel->SetText(Translate(L"Repeat_Delay_Time") + std::to_wstring(index * 250 + 250).c_str() + L"ms");
}

void CMarluneKeyboardDevice::ClearRepeatTestInput() {
  if (!m_pRepeatInput) m_pRepeatInput = dynamic_cast<DuiLib::CRichEditUI*>(FindByName(L"repeat_input_richedit"));
  if (m_pRepeatInput) m_pRepeatInput->SetText(L"");
}

void CMarluneKeyboardDevice::SetRepeatTestTip() {
  if (!m_pRepeatInput) m_pRepeatInput = dynamic_cast<DuiLib::CRichEditUI*>(FindByName(L"repeat_input_richedit"));
  if (m_pRepeatInput) m_pRepeatInput->SetTipValue(Translate(L"Repeat_input_text"));
}

void CMarluneKeyboardDevice::OnSlotChangeReport(std::uint16_t value) {
  if (!m_CommandChannel.IsOpen()) return;
  bool taken = false;
  {
    std::lock_guard<std::mutex> hold(m_LightBlockLock);
    taken = kbd::ApplySlotReport(value, m_ActiveSlot, m_LastLightBlock);
  }
  if (!taken) return;
  // The page follows the keyboard into the slot: a change then goes there,
  // and the profile's light and options stay as the user set them. The read
  // and the refresh run on the UI thread; the report's nibble goes over the
  // block read.
  m_pHandOver->Post([this, value] {
    // Its own slot change moves the keyboard to another block; the keys and
    // their colours it holds stay as they were read.
    m_Link.Forget(kCommandProfileBlock);
    ReadSlotBlock(
        [this, value](int) {
          {
            std::lock_guard<std::mutex> hold(m_LightBlockLock);
            if ((value & 0x0F) == m_ShownSlot) kbd::ApplySlotReport(value, m_ActiveSlot, m_LastLightBlock);
          }
          RefreshPage();
        },
        true);
  });
}

void CMarluneKeyboardDevice::UpdatePowerStatus() { ReadPowerStatus(); }

void CMarluneKeyboardDevice::ReadPowerStatus() { pagepower::UpdatePagePower(*this); }
