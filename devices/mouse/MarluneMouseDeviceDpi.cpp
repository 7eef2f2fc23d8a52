// The DPI stages, their colours and the system settings between the page's
// controls, its lists and its profile; the polling rate, pointer options and
// option tabs; and the two reads from the mouse (device information with the
// key table at attach, the active profile block at attach and on reloads).
#include <algorithm>

#include "devices/mouse/MarluneMouseDevice.h"
#include "devices/mouse/MouseTables.h"

using namespace DuiLib;

namespace {

constexpr int kStageCount = 5;
constexpr const wchar_t* kActiveThumb = L"Control/SliderBar1_Thumb.png";
constexpr const wchar_t* kOtherThumb = L"Control/SliderBar2_Thumb.png";
constexpr const wchar_t* kStageFore = L"file='Control/SliderBar_BK1.png' corner='4,0,4,0'";
// A stage switched off is drawn greyed: its track without the accent, its
// number and value in the skin's dim text colours.
constexpr const wchar_t* kStageForeOff = L"file='Control/SliderBar_BK0.png' corner='4,0,4,0'";
constexpr DWORD kStageNumberOn = 0xFF9AA1AD;
constexpr DWORD kStageValueOn = 0xFFE8EAED;
constexpr DWORD kStageTextOff = 0xFF4A505B;

template <typename T>
T* As(CControlUI* control, const wchar_t* iface) {
  return control ? static_cast<T*>(control->GetInterface(iface)) : nullptr;
}

void Select(CControlUI* control, bool on) {
  if (auto* option = As<COptionUI>(control, L"Option")) option->Selected(on, false);
}

bool IsSelected(CControlUI* control) {
  auto* option = As<COptionUI>(control, L"Option");
  return option && option->IsSelected();
}

}  // namespace

void CMarluneMouseDevice::SelectDpiStage(int stage) {
  if (m_nShownProfile == 0) m_Profile.SetActiveStage(stage);
  else if (stage >= 0 && stage < kStageCount) m_LastBlock[12] = static_cast<std::uint8_t>(stage);
  for (int i = 0; i < kStageCount; ++i) Select(FindIndexed(L"DPI_select_check_", i), i == stage);
}

void CMarluneMouseDevice::SetDpiStages(std::vector<DpiStage> stages) {
  m_DpiStages = stages;
  // Another profile's stages are the mouse's to keep, not the profile file's.
  if (m_nShownProfile == 0) m_Profile.SetDpiStages(m_DpiStages);
}

DWORD CMarluneMouseDevice::GetDpiStageColor(int stage) {
  CControlUI* c = FindIndexed(L"DPI_color_option_", stage);
  return c ? c->GetBkColor() : 0;
}

void CMarluneMouseDevice::SetDpiStageColor(int stage, DWORD color) {
  if (CControlUI* c = FindIndexed(L"DPI_color_option_", stage)) c->SetBkColor(color);
}

void CMarluneMouseDevice::SetSystemStages(MouseSystemSettings settings) {
  m_SystemSettings = settings;
  MouseSystemSettings kept = settings;
  // Another profile's polling rate is the mouse's to keep, not the profile file's.
  if (m_nShownProfile != 0) kept.reportRate = m_Profile.GetSystemSettings().reportRate;
  m_Profile.SetSystemSettings(kept);
}

void CMarluneMouseDevice::SetDpiStageEnabled(int stage, int enabled) {
  CControlUI* layout = FindIndexed(L"DPI_layout_", stage);
  if (!layout) return;
  layout->SetEnabled(enabled != 0);
  if (auto* number = As<CLabelUI>(FindIndexed(L"DPI_select_check_", stage), L"Label"))
    number->SetTextColor(enabled ? kStageNumberOn : kStageTextOff);
  if (auto* edit = As<CLabelUI>(FindIndexed(L"DPI_edit_", stage), L"Label"))
    edit->SetTextColor(enabled ? kStageValueOn : kStageTextOff);
  if (auto* slider = As<CSliderUI>(FindIndexed(L"DPI_slider_", stage), L"Slider"))
    slider->SetForeImage(enabled ? kStageFore : kStageForeOff);
  CControlUI* check = FindIndexed(L"DPI_enable_check_", stage);
  if (!check) return;
  Select(check, enabled != 0);
  if (enabled) return;
  // The last enabled stage cannot be switched off.
  CControlUI* only = nullptr;
  int selected = 0;
  for (int i = 0; i < kStageCount; ++i) {
    CControlUI* c = FindIndexed(L"DPI_enable_check_", i);
    if (IsSelected(c)) {
      ++selected;
      only = c;
    }
  }
  if (selected == 1) only->SetEnabled(false);
}

int CMarluneMouseDevice::IsDpiStageEnabled(int stage) { return IsSelected(FindIndexed(L"DPI_enable_check_", stage)); }

void CMarluneMouseDevice::SetDpiStageValue(int stage, int value) {
  auto* slider = As<CSliderUI>(FindIndexed(L"DPI_slider_", stage), L"Slider");
  if (!slider) return;
  slider->SetValue(value);
  CControlUI* edit = FindIndexed(L"DPI_edit_", stage);
  if (!edit) return;
  const bool active = stage == ShownStage();
  const wchar_t* thumb = active ? kActiveThumb : kOtherThumb;
  slider->SetForeImage(IsDpiStageEnabled(stage) ? kStageFore : kStageForeOff);
  slider->SetThumbImage(thumb);
  slider->SetThumbHotImage(thumb);
  slider->SetThumbPushedImage(thumb);
  if (CControlUI* check = FindIndexed(L"DPI_enable_check_", stage)) check->SetEnabled(!active);
  Select(FindIndexed(L"DPI_select_check_", stage), active);
  // Until the mouse has told its DPI steps, no number would be true.
  CDuiString text;
  if (m_bDpiKnown) text.Format(L"%d", mouse::DpiOfValue(Dpi(), value));
  edit->SetText(text);
}

int CMarluneMouseDevice::GetDpiSliderValue(int stage) {
  auto* slider = As<CSliderUI>(FindIndexed(L"DPI_slider_", stage), L"Slider");
  return slider ? slider->GetValue() : 0;
}

int CMarluneMouseDevice::GetDpiEditValue(int stage) {
  CControlUI* edit = FindIndexed(L"DPI_edit_", stage);
  return edit ? mouse::ValueOfTypedDpi(Dpi(), edit->GetText().GetData()) : 0;
}

void CMarluneMouseDevice::SetPollingRateOption(int n) {
  if (n < 0 || n >= kStageCount) n = 0;
  for (int i = 0; i < kStageCount; ++i) Select(FindIndexed(L"polling_rate_option_", i), i == n);
}

CControlUI* CMarluneMouseDevice::FindCachedOption(CControlUI*& cache, const wchar_t* name) {
  if (!cache) cache = FindControl(name);
  return cache;
}

int CMarluneMouseDevice::GetPointerSpeed() {
  auto* s = As<CSliderUI>(FindCachedOption(m_pPointerSpeed, L"pointer_speed_slider"), L"Slider");
  return s ? s->GetValue() : 0;
}

int CMarluneMouseDevice::GetScrollSpeed() {
  auto* s = As<CSliderUI>(FindCachedOption(m_pScrollSpeed, L"scroll_speed_slider"), L"Slider");
  return s ? s->GetValue() : 0;
}

int CMarluneMouseDevice::GetDoubleClickSpeed() {
  auto* s = As<CSliderUI>(FindCachedOption(m_pDoubleClick, L"double_click_slider"), L"Slider");
  return s ? s->GetValue() : 0;
}

int CMarluneMouseDevice::GetDoubleClickSpeedMax() {
  auto* s = As<CSliderUI>(FindCachedOption(m_pDoubleClick, L"double_click_slider"), L"Slider");
  return s ? s->GetMaxValue() : 0;
}

int CMarluneMouseDevice::GetPointerPrecision() {
  return IsSelected(FindCachedOption(m_pPointerPrecision, L"pointer_precision_check"));
}

int CMarluneMouseDevice::GetScrollPage() { return IsSelected(FindCachedOption(m_pScrollPage, L"scrolls_page_check")); }

void CMarluneMouseDevice::SetScrollSettings(int page, int speed) {
  CControlUI* check = FindCachedOption(m_pScrollPage, L"scrolls_page_check");
  auto* slider = As<CSliderUI>(FindCachedOption(m_pScrollSpeed, L"scroll_speed_slider"), L"Slider");
  if (!check || !slider) return;
  Select(check, page != 0);
  slider->SetValue(speed);
}

void CMarluneMouseDevice::ShowPointerOptions() {
  const MouseSystemSettings& s = m_SystemSettings;
  if (auto* speed = As<CSliderUI>(FindCachedOption(m_pPointerSpeed, L"pointer_speed_slider"), L"Slider"))
    speed->SetValue(s.mouseSpeed);
  if (auto* click = As<CSliderUI>(FindCachedOption(m_pDoubleClick, L"double_click_slider"), L"Slider"))
    click->SetValue(s.doubleClickTime);
  Select(FindCachedOption(m_pPointerPrecision, L"pointer_precision_check"), s.pointerPrecision != 0);
  SetScrollSettings(s.scrollPage, s.wheelScrollLines);
}

void CMarluneMouseDevice::SelectOptionTab(int n) {
  auto* tabs = As<CTabLayoutUI>(FindControl(L"mouse_device_seting_layout"), L"TabLayout");
  if (!tabs) return;
  if (n < 0 || n >= tabs->GetCount()) n = 0;
  tabs->SelectItem(n);
  auto* options = As<CContainerUI>(FindControl(L"mouse_option_layout"), L"Container");
  if (!options) return;
  CDuiString want;
  want.Format(L"mouse_device_seting_option_%d", n);
  for (int i = 0; i < options->GetCount(); ++i) {
    CControlUI* child = options->GetItemAt(i);
    if (!child || std::wcscmp(child->GetClass(), L"OptionUI") != 0) continue;
    Select(child, child->GetName().CompareNoCase(want) == 0);
  }
}

void CMarluneMouseDevice::ReadDeviceConfig(int) {
  m_bKeyTableRead = false;
  if (!m_CommandChannel.IsOpen()) return;
  struct Read {
    bool infoRead = false;
    DeviceInfoBlock info;
    bool tableRead = false;
    std::array<std::uint8_t, 512> table{};
  };
  IssueRead<Read>(
      [](CDeviceCommandChannel& ch, Read& r) {
        if (ch.IsWireless() && !ch.CheckLink()) return static_cast<int>(zelproto::kResultNoReply);
        CConfigSession session(ch);
        const int info = ch.ReadDeviceInfo(&r.info);
        if (info != zelproto::kResultOk) return info;
        // A key table past one transfer is refused where it enters: the old
        // image, key map and ranges stay.
        const int keys = r.info.bytes[5];
        const WORD before = ch.GetDataSize();
        if (keys > zelproto::kMaxKeyCount || !ch.SetDataSize(static_cast<WORD>(keys * 3)))
          return static_cast<int>(zelproto::kResultNoReply);
        r.infoRead = true;
        const int table = ch.ReadKeyTable(r.table.data());
        if (table != zelproto::kResultOk) {
          ch.SetDataSize(before);
          return table;
        }
        r.tableRead = true;
        return static_cast<int>(zelproto::kResultOk);
      },
      [this](int result, Read& r) {
        NoteAttachRead(result);
        // The DPI numbers come from the information block: with it the
        // stages show their values even while the key table is still to be
        // read.
        if (r.infoRead) {
          m_DeviceInfo = r.info;
          m_bDpiKnown = m_bDpiRead = true;
          SetDpiRanges();
          const mouse::DpiParams dpi = Dpi();
          const mouse::DpiParams& kept = m_Remembered.dpi;
          const bool same = m_Remembered.hasDpi && kept.sensor == dpi.sensor && kept.step == dpi.step &&
                            kept.stepCount == dpi.stepCount && kept.minimum == dpi.minimum;
          if (!same && dpi.step > 0 && dpi.stepCount > 0) {
            m_Remembered.hasDpi = true;
            m_Remembered.dpi = dpi;
            SaveRemembered();
          }
        }
        if (!r.tableRead) return;
        m_bKeyTableRead = true;
        m_ConfigImage = r.table;
        BuildKeyMap();
        const auto held = r.table.begin() + 3 * std::min<int>(m_DeviceInfo.bytes[5], zelproto::kMaxKeyCount);
        const std::vector<std::uint8_t> table(r.table.begin(), held);
        m_Link.Know(kCommandKeyTable, table);
        // Which side wins is decided once the reads are in (DecideAttach).
        MeetImages(table, {kCommandMacros, kCommandShootData});
      });
}

void CMarluneMouseDevice::SetDpiRanges() {
  const mouse::DpiParams dpi = Dpi();
  for (int n = 0; n < kStageCount; ++n) {
    if (auto* slider = As<CSliderUI>(FindIndexed(L"DPI_slider_", n), L"Slider")) {
      slider->SetMinValue(0);
      slider->SetMaxValue(dpi.stepCount);
    }
    // The edit takes every DPI the slider can show.
    if (auto* edit = As<CEditUI>(FindIndexed(L"DPI_edit_", n), L"Edit")) {
      edit->SetMinValue(0);
      edit->SetMaxValue(mouse::DpiOfValue(dpi, dpi.stepCount));
    }
  }
}

void CMarluneMouseDevice::ReadActiveProfile(CommandDone then) {
  struct Read {
    std::uint8_t active = 0;
    bool activeRead = false;
    mouse::ProfileBlock block{};
  };
  if (!m_CommandChannel.IsOpen()) {
    Finish(0, std::move(then));
    return;
  }
  IssueRead<Read>(
      [](CDeviceCommandChannel& ch, Read& r) {
        if (ch.IsWireless() && !ch.CheckLink()) return static_cast<int>(zelproto::kResultNoReply);
        const int active = ch.ReadProfileBlock(&r.active, 1, 0);
        if (active != zelproto::kResultOk) return active;
        r.activeRead = true;
        return ch.ReadProfileBlock(r.block.data(), static_cast<int>(r.block.size()), r.active * mouse::kProfileStride);
      },
      [this, then = std::move(then)](int result, Read& r) {
        if (r.activeRead) m_DeviceLight[0].store(r.active, std::memory_order_relaxed);
        if (result == zelproto::kResultOk) ApplyActiveProfile(r.active, r.block);
        if (then) then(result);
      });
}

void CMarluneMouseDevice::ApplyActiveProfile(std::uint8_t active, mouse::ProfileBlock block) {
  const mouse::ProfileBlock held = block;
  // A write still due for the profile the mouse left is built from what the
  // page held of it.
  if (active != m_nShownProfile) m_LeftProfiles[m_nShownProfile] = ShownHeld();
  const bool attach = AttachReadsMissing();
  block[0] = active;
  mouse::DeviceLight d = mouse::ReadBlockLight(block, m_EffectCodes, m_LightInfo.mode);
  // A code past the page's modes and saved lights is the mouse's own: the
  // page shows it as read and has no other code to send for it. One the
  // page reads as a light of its own (another mode, a saved light) is not.
  const bool saved = d.effect >= mouse::kFirstSavedLightMode &&
                     static_cast<std::size_t>(d.effect - mouse::kFirstSavedLightMode) < m_SavedLightNames.size();
  m_nMouseOnlyEffect =
      d.effect >= mouse::kFirstSavedLightMode && !saved && mouse::EffectCodeOf(d.effect, m_EffectCodes) != held[1]
          ? held[1]
          : -1;
  block[1] = d.effect;
  block[9] = 0;
  LightInfo info = m_LightInfo;
  info.mode = d.effect;
  info.brightness = d.brightness;
  info.speed = d.speed;
  info.multiColor = d.colourful;
  info.red = d.red;
  info.green = d.green;
  info.blue = d.blue;
  // A profile made at this start takes the mouse's light whole, its polling
  // rate and its stages, unless a change the mouse never got stands over them.
  const bool takesLight = AttachTakes(kCommandProfileBlock);
  const bool takes = takesLight && active == 0;
  // The direction is the user's: only a profile that holds no choice yet
  // takes the mouse's.
  if (takesLight) info.direction = held[4];
  if (takes) {
    if (held[11] < mouse::kReportRateCount) m_SystemSettings.reportRate = held[11];
    m_Profile.SetSystemSettings(m_SystemSettings);
    m_DpiStages = mouse::ReadBlockStages(held);
    m_Profile.SetDpiStages(m_DpiStages);
  }
  // A write of the block still under way was handed over after this read
  // and reaches the mouse after it: the change it carries stands.
  const bool underWay = active == 0 && m_Link.IsUnderWay(kCommandProfileBlock);
  if (attach || underWay) {
    // Changes made while the mouse was not read go over what it holds: the
    // writes held for the reads carry both. After a block the mouse never
    // got before it went away or refused, and over a write under way, each
    // field the page holds otherwise than the mouse is the user's.
    ReadFields read{info, block[12]};
    const ReadFields current{m_Profile.GetLightInfo(), m_Profile.GetActiveStage()};
    ReadFields shown = ResendsAfterReads(kCommandProfileBlock) || underWay ? read : m_ShownBeforeRead;
    KeepChanges(shown, current, read, &ReadFields::stage);
    KeepChanges(shown.light, current.light, read.light, &LightInfo::mode, &LightInfo::brightness, &LightInfo::speed,
                &LightInfo::multiColor, &LightInfo::red, &LightInfo::green, &LightInfo::blue);
    if (attach) m_ShownBeforeRead = shown;
    info = read.light;
    block[12] = static_cast<std::uint8_t>(read.stage);
    d.effect = info.mode;
    d.brightness = info.brightness;
    d.speed = info.speed;
    d.colourful = info.multiColor;
    d.red = info.red;
    d.green = info.green;
    d.blue = info.blue;
    if (attach) m_Link.Know(kCommandProfileBlock + active * kCommandSlotStride, mouse::WrittenContent(held));
  }
  m_LastBlock = block;
  SetDeviceLight(d);
  CMarluneUSBDevice::SetLightSettings(info);
  ShowMouseProfile(active, held);
  m_LeftProfiles.erase(active);
  // Another profile's block is the mouse's: the profile file keeps profile 0's.
  if (active == 0) {
    m_Profile.SetActiveStage(block[12]);
    m_Profile.SetLightInfo(m_LightInfo);
    if (takes) ProfileTookDevice();
    m_Profile.Save();
  }
}

void CMarluneMouseDevice::ShowMouseProfile(std::uint8_t active, const mouse::ProfileBlock& held) {
  const std::uint8_t was = m_nShownProfile;
  m_nShownProfile = active;
  m_nShownLead = held[0];
  if (active != 0) {
    // A change made before the reads stands and goes to the profile the mouse is in.
    if (AttachReadsMissing() && (m_Link.IsDue(kCommandProfileBlock) || ResendsAfterReads(kCommandProfileBlock))) return;
    m_DpiStages = mouse::ReadBlockStages(held);
    if (held[11] < mouse::kReportRateCount) m_SystemSettings.reportRate = held[11];
  } else if (was != 0) {
    m_DpiStages = m_Profile.GetDpiStages();
    m_SystemSettings = m_Profile.GetSystemSettings();
  }
}
