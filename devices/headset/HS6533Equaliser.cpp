// The headset's ten-band equaliser: built-in presets, band moves, and the
// user's named custom sets kept in the profile.
#include <algorithm>
#include <cwctype>

#include "devices/headset/EqPresets.h"
#include "devices/headset/MarluneHS6533Device.h"

namespace {

bool SameNameNoCase(const CDuiString& a, const CDuiString& b) { return a.CompareNoCase(b) == 0; }

std::wstring BandProperty(int band) { return L"EQ_Slider" + std::to_wstring(band + 1); }

}  // namespace

void CMarluneHS6533Device::ShowBands() {
  if (!m_pVoicePanel) return;
  for (std::size_t b = 0; b < m_BandList.size(); ++b) m_pVoicePanel->SetBandValue(static_cast<int>(b), m_BandList[b]);
}

void CMarluneHS6533Device::WriteBands() {
  if (!m_pAudio) return;
  WriteInt(m_pAudio->Render(), L"Enable_EQ_GFX", 1);
  for (int b = 0; b < kEqBandCount; ++b) WriteInt(m_pAudio->Render(), BandProperty(b).c_str(), m_BandList[b]);
}

void CMarluneHS6533Device::EqToChipWhereItDiffers() {
  // No equaliser chosen: the page claims nothing of the chip's.
  if (!m_pAudio || m_Settings.eqType < 1 || m_Settings.eqType > kEqTypeCustom) return;
  const ConfLibDevice& render = m_pAudio->Render();
  std::wstring answer;
  auto differs = [&](const wchar_t* property, std::int32_t shown) {
    // A chip that cannot answer cannot take it either.
    return Read(render, property, ConfLibParam::None(), &answer) == 0 && ParseDecimalInt(answer) != shown;
  };
  if (differs(L"Enable_EQ_GFX", 1)) WriteInt(render, L"Enable_EQ_GFX", 1);
  for (int b = 0; b < kEqBandCount; ++b) {
    const std::wstring property = BandProperty(b);
    if (differs(property.c_str(), m_BandList[b])) WriteInt(render, property.c_str(), m_BandList[b]);
  }
}

void CMarluneHS6533Device::EqFromChip() {
  if (!m_pAudio) return;
  const ConfLibDevice& render = m_pAudio->Render();
  std::wstring answer;
  // Only an equaliser the chip tells whole is taken.
  if (Read(render, L"Enable_EQ_GFX", ConfLibParam::None(), &answer) != 0) return;
  const bool on = ParseDecimalInt(answer) != 0;
  std::vector<int> bands(kEqBandCount, 0);
  for (int b = 0; b < kEqBandCount; ++b) {
    if (Read(render, BandProperty(b).c_str(), ConfLibParam::None(), &answer) != 0) return;
    bands[b] = ParseDecimalInt(answer);
  }
  int preset = 0;
  for (int p = 1; on && preset == 0 && p <= kEqPresetCount; ++p)
    if (std::equal(bands.begin(), bands.end(), EqPresetTable[p - 1].begin())) preset = p;
  if (on && preset == 0) {
    // Bands of no preset (a custom set made elsewhere): the sliders show
    // them, and the profile keeps claiming nothing, so no later attach
    // writes over them.
    m_BandList = bands;
    return;
  }
  if (preset == m_Settings.eqType && (preset == 0 || bands == m_BandList)) return;
  m_Settings.eqType = preset;
  if (preset != 0) {
    m_BandList = bands;
    m_ProfileData.SetEqBandValues(preset, m_BandList);
  }
  StoreSettings();
  // Still made at this start: the light record's read takes the headset's too.
  ProfileTookDevice();
  SaveProfileData();
}

void CMarluneHS6533Device::ApplyEqPreset(int preset) {
  if (preset < 1 || preset > kEqTypeCustom) return;
  if (preset == kEqTypeCustom) {
    m_Settings.eqType = kEqTypeCustom;
    if (m_pVoicePanel) {
      m_pVoicePanel->SelectEqPreset(kEqTypeCustom);
      m_pVoicePanel->SetCustomEqLayoutEnabled(true);
    }
    ApplyCustomEq();
    // Also kept when no custom set is chosen yet.
    StoreSettings();
    SaveProfileData();
    return;
  }
  if (m_pAudio) WriteInt(m_pAudio->Render(), L"Enable_EQ_GFX", 1);
  const auto& row = EqPresetTable[preset - 1];
  for (int b = 0; b < kEqBands; ++b) {
    if (m_pVoicePanel) m_pVoicePanel->SetBandValue(b, row[b]);
    m_BandList[b] = row[b];
    if (m_pAudio) WriteInt(m_pAudio->Render(), BandProperty(b).c_str(), row[b]);
  }
  m_Settings.eqType = preset;
  if (m_pVoicePanel) {
    m_pVoicePanel->SelectEqPreset(preset);
    m_pVoicePanel->SetCustomEqLayoutEnabled(false);
  }
  StoreSettings();
  m_ProfileData.SetEqBandValues(preset, m_BandList);
  SaveProfileData();
}

int CMarluneHS6533Device::OnEqBandChanged(int band) {
  if (band < 0 || band >= kEqBandCount || !m_pVoicePanel) return -1;
  if (m_Settings.eqType != kEqTypeCustom) {
    m_Settings.eqType = kEqTypeCustom;
    m_pVoicePanel->SelectEqPreset(kEqTypeCustom);
    m_pVoicePanel->SelectCustomEq(-1);
    m_pVoicePanel->SetCustomEqLayoutEnabled(true);
  }
  if (!m_pAudio) return -1;
  return WriteInt(m_pAudio->Render(), BandProperty(band).c_str(), m_pVoicePanel->GetBandValue(band));
}

void CMarluneHS6533Device::ApplyCustomEq() {
  if (!m_pVoicePanel) return;
  const int index = m_pVoicePanel->GetCustomEqSelection();
  if (index < 0) return;
  m_BandList = m_ProfileData.GetCustomEqBandValues(index);
  m_BandList.resize(kEqBandCount, 0);
  if (m_pAudio) WriteInt(m_pAudio->Render(), L"Enable_EQ_GFX", 1);
  ShowBands();
  if (m_pAudio) {
    for (int b = 0; b < kEqBandCount; ++b) WriteInt(m_pAudio->Render(), BandProperty(b).c_str(), m_BandList[b]);
  }
  m_Settings.customEqSelectIndex = index;
  StoreSettings();
  SaveProfileData();
}

int CMarluneHS6533Device::SaveCustomEq() {
  if (!m_pVoicePanel) return -1;
  const CDuiString name = m_pVoicePanel->GetCustomEqNameText();
  auto takeSliders = [this] {
    for (int b = 0; b < kEqBandCount; ++b) m_BandList[b] = m_pVoicePanel->GetBandValue(b);
  };
  if (name.IsEmpty()) {
    const int index = m_pVoicePanel->GetCustomEqSelection();
    if (index < 0) return -1;
    takeSliders();
    m_Settings.customEqSelectIndex = index;
    StoreSettings();
    m_ProfileData.SetCustomEqBandValues(index, m_BandList);
    SaveProfileData();
    return 1;
  }
  const int count = m_pVoicePanel->GetCustomEqCount();
  if (count >= kMaxCustomEqNames) return -1;
  for (int i = 0; i < count; ++i) {
    if (SameNameNoCase(m_pVoicePanel->GetCustomEqNameAt(i), name)) return 0;
  }
  m_pVoicePanel->AddCustomEqName(name);
  m_CustomNames.push_back(name);
  takeSliders();
  const int index = m_pVoicePanel->GetCustomEqCount() - 1;
  m_Settings.customEqSelectIndex = index;
  m_pVoicePanel->SelectCustomEq(index);
  StoreSettings();
  m_ProfileData.SetCustomEqBandValues(index, m_BandList);
  m_ProfileData.SetCustomEqNames(m_CustomNames);
  SaveProfileData();
  return 1;
}

void CMarluneHS6533Device::DeleteCustomEq() {
  if (!m_pVoicePanel) return;
  const int index = m_pVoicePanel->GetCustomEqSelection();
  if (index < 0) return;
  m_pVoicePanel->RemoveCustomEqAt(index);
  // The later sets move down with their names.
  m_ProfileData.RemoveCustomEqBandValues(index);
  const int remaining = m_pVoicePanel->GetCustomEqCount();
  m_CustomNames.clear();
  for (int i = 0; i < remaining; ++i) m_CustomNames.push_back(m_pVoicePanel->GetCustomEqNameAt(i));
  if (remaining > 0) {
    m_Settings.customEqSelectIndex = 0;
    m_pVoicePanel->SelectCustomEq(0);
    StoreSettings();
    m_BandList = m_ProfileData.GetCustomEqBandValues(0);
  } else {
    m_pVoicePanel->SelectEqPreset(1);
    m_Settings.eqType = 1;
    StoreSettings();
    m_BandList = m_ProfileData.GetEqBandValues(1);
    m_pVoicePanel->SetCustomEqLayoutEnabled(false);
  }
  m_BandList.resize(kEqBandCount, 0);
  ShowBands();
  m_ProfileData.SetCustomEqNames(m_CustomNames);
  // Only the profile changes: the chip keeps playing its bands until the
  // next choice is made.
  SaveProfileData();
}
