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

namespace {

// The chip's equaliser as its writes carry it: the switch, then each band,
// four bytes apiece.
CDeviceLink::Content EqualiserContent(bool on, const std::vector<int>& bands) {
  CDeviceLink::Content content{static_cast<std::uint8_t>(on ? 1 : 0)};
  for (int band : bands)
    for (int shift = 0; shift < 32; shift += 8)
      content.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(band) >> shift));
  return content;
}

// The bands of such content; false when it is not the whole equaliser.
bool BandsOf(const CDeviceLink::Content& content, std::vector<int>* bands) {
  if (content.size() != 1 + 4 * static_cast<std::size_t>(kEqBandCount)) return false;
  bands->assign(kEqBandCount, 0);
  for (int b = 0; b < kEqBandCount; ++b) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | content[1 + 4 * b + i];
    (*bands)[b] = static_cast<std::int32_t>(v);
  }
  return true;
}

using Buffer = std::array<unsigned char, CONFLIB_BUFFER_BYTES>;

}  // namespace

const pagesections::Row<CMarluneHS6533Device> CMarluneHS6533Device::kSections[1] = {
    {kCommandEqualiser,
     pagesections::Where::kEqualiser,
     {},
     nullptr,
     &CMarluneHS6533Device::TakeEqualiser,
     &CMarluneHS6533Device::BuiltEqualiser,
     &CMarluneHS6533Device::WriteEqualiser},
};

std::vector<pagesections::Bound> CMarluneHS6533Device::Sections() {
  // The light record the pad's base declares, then the equaliser.
  std::vector<pagesections::Bound> sections = CPadLightDevice::Sections();
  for (pagesections::Bound& row : pagesections::Bind(this, kSections)) sections.push_back(std::move(row));
  return sections;
}

bool CMarluneHS6533Device::ChipPlaysEqualiser() {
  return m_pAudio && m_pAudio->IsLoaded() && m_pAudio->Render().Chosen();
}

std::optional<CDeviceLink::Content> CMarluneHS6533Device::BuiltEqualiser() {
  // No equaliser chosen: the page claims nothing of the chip's.
  if (!ChipPlaysEqualiser() || m_Settings.eqType < 1 || m_Settings.eqType > kEqTypeCustom) return std::nullopt;
  return EqualiserContent(true, m_BandList);
}

int CMarluneHS6533Device::WriteEqualiser(CommandDone done) {
  const std::optional<CDeviceLink::Content> wanted = BuiltEqualiser();
  if (!wanted) return Finish(zelproto::kResultOk, std::move(done));
  // Nothing goes where the chip plays this equaliser already.
  if (m_CommandChannel.IsOpen() && !m_Link.Wants(kCommandEqualiser, *wanted))
    return Finish(zelproto::kResultOk, std::move(done));
  // The calls own what they pass: the binding outlives the page's worker.
  auto write = [binding = m_pAudio, render = m_pAudio->Render(), bands = m_BandList] {
    Buffer value{}, param{};
    bool failed = binding->WriteInt(render, L"Enable_EQ_GFX", 1, ConfLibParam::None(), value.data(), param.data()) != 0;
    for (int b = 0; b < kEqBandCount; ++b)
      failed = binding->WriteInt(render, BandProperty(b).c_str(), bands[b], ConfLibParam::None(), value.data(),
                                 param.data()) != 0 ||
               failed;
    return failed ? zelproto::kResultWriteFailed : zelproto::kResultOk;
  };
  m_Link.IssueElsewhere(
      kCommandEqualiser,
      [this](std::function<int()> calls, CDeviceLink::Done then) {
        m_Chip.Post(std::move(calls), std::move(then), kCommandEqualiser);
      },
      std::move(write), std::move(done), [this](CommandDone then) { WriteEqualiser(std::move(then)); });
  return kCommandHandedOver;
}

void CMarluneHS6533Device::ReadEqualiserAtAttach(std::function<void()> then) {
  if (!ChipPlaysEqualiser()) {
    then();
    return;
  }
  auto held = std::make_shared<std::optional<CDeviceLink::Content>>();
  m_Chip.Post(
      [binding = m_pAudio, render = m_pAudio->Render(), held] {
        Buffer value{}, param{};
        std::wstring answer;
        auto read = [&](const wchar_t* property, int* into) {
          if (binding->Read(render, property, ConfLibParam::None(), value.data(), param.data(), &answer) != 0)
            return false;
          *into = ParseDecimalInt(answer);
          return true;
        };
        int on = 0;
        std::vector<int> bands(kEqBandCount, 0);
        // Only an equaliser the chip tells whole is known.
        bool whole = read(L"Enable_EQ_GFX", &on);
        for (int b = 0; whole && b < kEqBandCount; ++b) whole = read(BandProperty(b).c_str(), &bands[b]);
        if (whole) *held = EqualiserContent(on != 0, bands);
        return whole ? zelproto::kResultOk : zelproto::kResultNoReply;
      },
      [this, held, round = m_Link.ReadsRound(), then = std::move(then)](int) {
        // A later attach reads again, and ends its own reads.
        if (round != m_Link.ReadsRound()) return;
        // Which side wins is decided once the reads are in (DecideAttach).
        if (*held) m_Link.Know(kCommandEqualiser, **held);
        then();
      });
}

bool CMarluneHS6533Device::TakeEqualiser(const std::optional<CDeviceLink::Content>& held) {
  // An equaliser the chip could not tell whole stays the profile's.
  std::vector<int> bands;
  if (!held || !BandsOf(*held, &bands)) return false;
  const bool on = (*held)[0] != 0;
  int preset = 0;
  for (int p = 1; on && preset == 0 && p <= kEqPresetCount; ++p)
    if (std::equal(bands.begin(), bands.end(), EqPresetTable[p - 1].begin())) preset = p;
  if (on && preset == 0) {
    // Bands of no preset (a custom set made elsewhere): the sliders show
    // them, and the profile keeps claiming nothing, so no later attach
    // writes over them.
    m_BandList = bands;
    ShowBands();
    return false;
  }
  if (preset == m_Settings.eqType && (preset == 0 || bands == m_BandList)) return false;
  m_Settings.eqType = preset;
  if (preset != 0) {
    m_BandList = bands;
    m_ProfileData.SetEqBandValues(preset, m_BandList);
  }
  StoreSettings();
  // Still made at this start: the light record's read takes the headset's too.
  ProfileTookDevice();
  SaveProfileData();
  RefreshPage();
  return true;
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
  const auto& row = EqPresetTable[preset - 1];
  for (int b = 0; b < kEqBands; ++b) {
    if (m_pVoicePanel) m_pVoicePanel->SetBandValue(b, row[b]);
    m_BandList[b] = row[b];
  }
  m_Settings.eqType = preset;
  if (m_pVoicePanel) {
    m_pVoicePanel->SelectEqPreset(preset);
    m_pVoicePanel->SetCustomEqLayoutEnabled(false);
  }
  StoreSettings();
  m_ProfileData.SetEqBandValues(preset, m_BandList);
  SaveProfileData();
  WriteEqualiser({});
}

int CMarluneHS6533Device::OnEqBandChanged(int band) {
  if (band < 0 || band >= kEqBandCount || !m_pVoicePanel) return -1;
  if (m_Settings.eqType != kEqTypeCustom) {
    m_Settings.eqType = kEqTypeCustom;
    m_pVoicePanel->SelectEqPreset(kEqTypeCustom);
    m_pVoicePanel->SelectCustomEq(-1);
    m_pVoicePanel->SetCustomEqLayoutEnabled(true);
  }
  if (!ChipPlaysEqualiser()) return -1;
  // The chip plays the moved band from now on; the profile keeps its sets
  // until one is saved.
  m_BandList[band] = m_pVoicePanel->GetBandValue(band);
  return WriteEqualiser({});
}

void CMarluneHS6533Device::ApplyCustomEq() {
  if (!m_pVoicePanel) return;
  const int index = m_pVoicePanel->GetCustomEqSelection();
  if (index < 0) return;
  m_BandList = m_ProfileData.GetCustomEqBandValues(index);
  m_BandList.resize(kEqBandCount, 0);
  ShowBands();
  m_Settings.customEqSelectIndex = index;
  StoreSettings();
  SaveProfileData();
  WriteEqualiser({});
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
