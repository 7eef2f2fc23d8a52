/*
 * Carries the headset page's calls to the child controls: a control's name goes to Child, which
 * finds it, and As turns the result into an option, slider, combo or edit whose value is then read
 * or set. Setting a value on a missing control does nothing, while reading one answers -1, zero or
 * an empty string. The chosen preset is also kept as a number, as it is spread over thirteen
 * options.
 */
#include "panels/Voice6533ControlUI.h"

#include <string>

#include "panels/EnableTree.h"

using namespace DuiLib;

namespace {

// The cast from void* is right only when kind names T itself. A null control, or one of another
// kind, gives null.
template <typename T>
T* As(CControlUI* control, LPCTSTR kind) {
  return control ? static_cast<T*>(control->GetInterface(kind)) : nullptr;
}

}  // namespace

CControlUI* CreateVoice6533ControlUI() { return new CVoice6533ControlUI(); }

CVoice6533ControlUI::~CVoice6533ControlUI() = default;

LPCTSTR CVoice6533ControlUI::GetClass() const { return L"Voice6533ControlUI"; }

LPVOID CVoice6533ControlUI::GetInterface(LPCTSTR name) {
  if (std::wcscmp(name, IVoice6533Panel::kInterface) == 0) return static_cast<IVoice6533Panel*>(this);
  return CHorizontalLayoutUI::GetInterface(name);
}

// Before the panel has a manager nothing is found and the cache stays null. A found pointer is not
// looked up again, so a named child must not be deleted while the panel is in use.
CControlUI* CVoice6533ControlUI::Child(CControlUI*& cache, LPCTSTR name) {
  if (!cache && m_pManager) cache = m_pManager->FindSubControlByName(this, name);
  return cache;
}

COptionUI* CVoice6533ControlUI::PresetOption(int preset) {
  if (preset < 1 || preset > kPresetCount) return nullptr;
  // Names count from 1 and slots from 0: preset 13 is 6533_eq_option_13 in slot 12.
  std::wstring name = L"6533_eq_option_" + std::to_wstring(preset);
  return As<COptionUI>(Child(m_pPresets[preset - 1], name.c_str()), L"Option");
}

CSliderUI* CVoice6533ControlUI::BandSlider(int band) {
  if (band < 0 || band >= kMaxBands) return nullptr;
  std::wstring name = L"6533_eq_hz_slider_" + std::to_wstring(band);
  return As<CSliderUI>(Child(m_pBands[band], name.c_str()), L"Slider");
}

CComboUI* CVoice6533ControlUI::NameCombo() {
  return As<CComboUI>(Child(m_pNameCombo, L"custom_eq_name_combo"), L"Combo");
}

CEditUI* CVoice6533ControlUI::NameEdit() { return As<CEditUI>(Child(m_pNameEdit, L"custom_eq_name_edit"), L"Edit"); }

void CVoice6533ControlUI::SelectEqPreset(int preset) {
  for (int p = 1; p <= kPresetCount; ++p) {
    if (COptionUI* option = PresetOption(p)) option->Selected(false, false);
  }
  // A number outside 1 to 13 becomes 0, for which PresetOption gives null: SelectEqPreset(14)
  // leaves the options cleared and GetEqPreset answering 0.
  m_nPreset = preset >= 1 && preset <= kPresetCount ? preset : 0;
  if (COptionUI* option = PresetOption(m_nPreset)) option->Selected(true, false);
}

void CVoice6533ControlUI::SetCustomEqLayoutEnabled(bool enabled) {
  SetTreeEnabled(Child(m_pCustomLayout, L"custom_eq_option_layout"), enabled);
}

void CVoice6533ControlUI::SetBandValue(int band, int value) {
  if (CSliderUI* slider = BandSlider(band)) slider->SetValue(value);
}

int CVoice6533ControlUI::GetBandValue(int band) {
  CSliderUI* slider = BandSlider(band);
  return slider ? slider->GetValue() : -1;
}

void CVoice6533ControlUI::SetMicInEnabled(bool on) {
  if (auto* option = As<COptionUI>(Child(m_pMicInOption, L"6533_MicIn_option"), L"Option")) option->Selected(on, false);
}

void CVoice6533ControlUI::SetMicMonitorEnabled(bool on) {
  if (auto* option = As<COptionUI>(Child(m_pMonitorOption, L"6533_MicMoniter_option"), L"Option"))
    option->Selected(on, false);
}

void CVoice6533ControlUI::SetMicInLevel(int level) {
  if (auto* slider = As<CSliderUI>(Child(m_pMicInSlider, L"6533_MicIn_slider"), L"Slider")) slider->SetValue(level);
}

void CVoice6533ControlUI::SetMicMonitorLevel(int level) {
  if (auto* slider = As<CSliderUI>(Child(m_pMonitorSlider, L"6533_MicMoniter_slider"), L"Slider"))
    slider->SetValue(level);
}

int CVoice6533ControlUI::GetMicInLevel() {
  auto* slider = As<CSliderUI>(Child(m_pMicInSlider, L"6533_MicIn_slider"), L"Slider");
  return slider ? slider->GetValue() : -1;
}

int CVoice6533ControlUI::GetMicMonitorLevel() {
  auto* slider = As<CSliderUI>(Child(m_pMonitorSlider, L"6533_MicMoniter_slider"), L"Slider");
  return slider ? slider->GetValue() : -1;
}

void CVoice6533ControlUI::SetCustomEqNameText(const CDuiString& text) {
  if (CEditUI* edit = NameEdit()) edit->SetText(text);
}

CDuiString CVoice6533ControlUI::GetCustomEqNameText() {
  CEditUI* edit = NameEdit();
  return edit ? edit->GetText() : CDuiString();
}

void CVoice6533ControlUI::AddCustomEqName(const CDuiString& name) {
  CComboUI* combo = NameCombo();
  if (!combo) return;
  // Made only once the combo is known to exist, as the combo takes over the item and deletes it
  // later.
  auto* item = new CListLabelElementUI();
  item->SetFixedHeight(30);
  item->SetText(name);
  item->SetUserData(name);
  item->SetToolTip(name);
  item->SetResourceText(false);
  combo->Add(item);
}

int CVoice6533ControlUI::GetCustomEqSelection() {
  CComboUI* combo = NameCombo();
  return combo ? combo->GetCurSel() : -1;
}

int CVoice6533ControlUI::GetCustomEqCount() {
  CComboUI* combo = NameCombo();
  return combo ? combo->GetCount() : 0;
}

CDuiString CVoice6533ControlUI::GetCustomEqNameAt(int index) {
  CComboUI* combo = NameCombo();
  // The -1 that GetCustomEqSelection gives without a combo may be passed straight in and yields an
  // empty name.
  if (!combo || index < 0 || index >= combo->GetCount()) return CDuiString();
  CControlUI* item = combo->GetItemAt(index);
  return item ? item->GetText() : CDuiString();
}

// Clears the name edit whatever the index, so a name to be shown there must be set after this
// call.
void CVoice6533ControlUI::SelectCustomEq(int index) {
  if (CComboUI* combo = NameCombo()) combo->SelectItem(index, false, false);
  if (CEditUI* edit = NameEdit()) edit->SetText(L"");
}

void CVoice6533ControlUI::RemoveCustomEqAt(int index) {
  CComboUI* combo = NameCombo();
  // Later entries move down by one, so removing 1 and 3 must start with 3.
  if (combo && index >= 0 && index < combo->GetCount()) combo->RemoveAt(index);
}

void CVoice6533ControlUI::RemoveAllCustomEq() {
  if (CComboUI* combo = NameCombo()) combo->RemoveAll();
}
