// The mouse's logical keys in its key table, the key information list beside
// the picture with the key tooltips, the logo tooltip, the key selection and
// its marks, and the key lists the shell reads and replaces.
#include <algorithm>

#include "controls/DeviceKeyButtonUI.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "devices/mouse/MouseKeyCaptions.h"
#include "devices/mouse/MouseTables.h"

using namespace DuiLib;

namespace {

constexpr int kRowHeight = 25;
constexpr int kNameWidth = 140;
constexpr int kCaptionWidth = 180;
constexpr DWORD kNameColor = 0xFFFFFFFF;
constexpr DWORD kCaptionColor = 0xFF0099FF;

// Texts too long for their column wrap, whole, and their row grows to hold
// every line: a caption's end may say why the key does not do what it shows.
constexpr UINT kWrapped = DT_VCENTER | DT_WORDBREAK;
constexpr int kRowPadding = 6;

// The name label must go in first and the caption second, because SetKeyInfoRow fills them by
// position 0 and 1. A new row starts hidden, so one added only to reach a higher key's index shows
// nothing until its own key is filled in.
CListContainerElementUI* NewRow() {
  auto* row = new CListContainerElementUI();
  row->SetFixedHeight(kRowHeight);
  auto* name = new CLabelUI();
  name->SetFixedWidth(kNameWidth);
  name->SetTextColor(kNameColor);
  name->SetTextStyle(kWrapped);
  auto* caption = new CLabelUI();
  caption->SetFixedWidth(kCaptionWidth);
  caption->SetTextColor(kCaptionColor);
  caption->SetTextStyle(kWrapped);
  row->Add(name);
  row->Add(caption);
  row->SetVisible(false);
  row->SetEnabled(false);
  return row;
}

// The height (at 96 DPI) a row needs for its labels' lines.
int RowHeightFor(CListContainerElementUI& row) {
  CPaintManagerUI* manager = row.GetManager();
  // Without a paint manager there is no DPI or font to measure with, so the row keeps its base
  // height.
  if (!manager) return kRowHeight;
  const int dpi = manager->GetDPIObj()->GetDPI();
  int height = kRowHeight;
  for (int i = 0; i < row.GetCount(); ++i) {
    auto* label = static_cast<CLabelUI*>(row.GetItemAt(i)->GetInterface(L"Label"));
    if (!label) continue;
    // The rectangle goes in with the column's width and no height; the height is read back from it
    // after the call.
    RECT rc{0, 0, label->GetFixedWidth(), 0};
    CRenderEngine::DrawTextW(nullptr, manager, rc, label->GetText(), 0, label->GetFont(), kWrapped);
    // The measured pixels are scaled back to 96 DPI before the padding is added: 60 pixels at 144
    // DPI give 40, plus 6 makes 46. The tallest label decides, and the row never gets lower than
    // kRowHeight.
    height = std::max<int>(height, static_cast<int>((rc.bottom - rc.top) * 96 / dpi) + kRowPadding);
  }
  return height;
}

}  // namespace

// Needs the device information and the key table in place, and m_bKeyTableRead already set. While
// that flag is false IsKeyPlaced answers true for every key, and the last step would drop all the
// noted changes.
void CMarluneMouseDevice::BuildKeyMap() {
  const keylayout::Identity identity{std::min<int>(m_DeviceInfo.bytes[5], zelproto::kMaxKeyCount), {}};
  const keylayout::KeyLayout layout =
      LearnKeyLayout(identity, m_ConfigImage.data(), mouse::ExpectedOf(m_Keys, MacroCount()));
  m_KeyToHardware = mouse::KeyMapOf(layout, m_ConfigImage.data());
  // A change noted for a key the mouse had no place for is forgotten once the new map places that
  // key.
  std::erase_if(m_UnplacedKeyChanges, [this](int k) { return IsKeyPlaced(k); });
}

bool CMarluneMouseDevice::IsKeyPlaced(int key) const {
  // Before the mouse's table is read nothing is known to be missing.
  if (!m_bKeyTableRead) return true;
  const auto at = m_KeyToHardware.find(key);
  // Only an explicit kNoHardwareKey entry means the key is missing; a key the map does not mention
  // counts as placed.
  return at == m_KeyToHardware.end() || at->second != mouse::kNoHardwareKey;
}

void CMarluneMouseDevice::RefreshKeyInfoList() {
  CControlUI* found = FindControl(L"device_setkeyinfo_list");
  auto* list = found ? static_cast<CListUI*>(found->GetInterface(L"List")) : nullptr;
  if (list) list->RemoveAll();
  std::vector<std::wstring> macros;
  for (const CDuiString& name : m_MacroNames) macros.push_back(name.GetData());
  const mouse::Translate tr = [this](const wchar_t* key) { return std::wstring(Translate(key).GetData()); };
  const std::vector<KeyAssignPair> keys = m_Keys;
  const CDuiString unknown = L" " + Translate(L"key_not_known");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto caption = mouse::KeyCaption(keys[i].assignment, macros, tr);
    // A key without a caption gets no row of its own. If keys 0 and 2 have captions and key 1 has
    // none, filling row 2 also adds row 1, which stays hidden.
    if (!caption) continue;
    // What the key shows may not be what the mouse's key does.
    CDuiString text(*caption);
    if (!IsKeyPlaced(static_cast<int>(i))) text += unknown;
    SetKeyInfoRow(static_cast<int>(i), text);
  }
  UpdateLogoTooltip();
  if (list) {
    list->SetVisible(true);
    list->Invalidate();
  }
}

void CMarluneMouseDevice::SetKeyInfoRow(int key, CDuiString caption) {
  if (key < 0 || static_cast<std::size_t>(key) >= m_KeyButtons.size() || key >= mouse::kKeyCount) return;
  CDeviceKeyButtonUI* button = m_KeyButtons[static_cast<std::size_t>(key)];
  if (!button) return;
  // The tooltips are set before the list is looked up, so a skin without the list still gets them.
  button->SetUserToolTitle(Translate(mouse::MouseKeyNameTable[key]));
  button->SetUserToolText(caption);
  CControlUI* found = FindControl(L"device_setkeyinfo_list");
  auto* list = found ? static_cast<CListUI*>(found->GetInterface(L"List")) : nullptr;
  if (!list) return;
  while (list->GetCount() < key + 1) list->Add(NewRow());
  auto* row = static_cast<CListContainerElementUI*>(list->GetItemAt(key)->GetInterface(L"ListContainerElement"));
  if (!row || row->GetCount() < 2) return;
  row->GetItemAt(0)->SetText(button->GetUserToolTitle());
  row->GetItemAt(1)->SetText(button->GetUserToolText());
  // Measured only now, since the height depends on the texts just set.
  row->SetFixedHeight(RowHeightFor(*row));
  row->SetVisible(button->GetStateFlag() != 0);
}

void CMarluneMouseDevice::UpdateLogoTooltip() {
  if (!m_pLogoButton) return;
  m_pLogoButton->SetUserToolTitle(L"Logo");
  CDuiString text = Translate(L"Light_Set") + L"\n" + Translate(L"Overall_Light_Set");
  const int mode = DeviceLightState().effect;
  // Modes below kFirstSavedLightMode index the built-in effect names; the rest index the saved
  // lights from 0, so kFirstSavedLightMode + 2 is the third saved light. A mode outside both lists
  // adds no name.
  if (mode < mouse::kFirstSavedLightMode) {
    if (static_cast<std::size_t>(mode) < m_EffectNames.size()) text += Translate(m_EffectNames[mode]);
  } else if (static_cast<std::size_t>(mode - mouse::kFirstSavedLightMode) < m_SavedLightNames.size()) {
    text += m_SavedLightNames[mode - mouse::kFirstSavedLightMode];
  }
  m_pLogoButton->SetUserToolText(text);
}

void CMarluneMouseDevice::SelectKey(int key) {
  CMarluneUSBDevice::SelectKey(key);
  IKeySetPanel* panel = m_pKeySetPanel;
  if (panel) panel->ShowPanel(true);
  // An index outside the key list still opens the panel, but changes no marks and hands it no
  // assignment.
  if (key < 0 || static_cast<std::size_t>(key) >= m_Keys.size()) return;
  for (std::size_t i = 0; i < m_KeyButtons.size(); ++i) {
    CDeviceKeyButtonUI* button = m_KeyButtons[i];
    if (!button) continue;
    // The flag records a mark given by selection. Selecting key 3 and then key 5 marks 5, and
    // takes the mark off 3 if its assignment still equals its default; a changed key 3 keeps it.
    if (!button->GetCustomAssigned()) {
      if (static_cast<int>(i) == key) {
        button->SetKeySetImageHidden(0);
        button->SetCustomAssigned(1);
      }
    } else if (i < m_Keys.size() && KeyAssignmentEquals(m_Keys[i].assignment, m_Keys[i].defaultAssignment)) {
      button->SetKeySetImageHidden(1);
      button->SetCustomAssigned(0);
    }
  }
  if (panel) panel->SetKeyAssignment(m_Keys[static_cast<std::size_t>(key)]);
}

void CMarluneMouseDevice::MarkModifiedKeys() {
  for (std::size_t i = 0; i < m_KeyButtons.size(); ++i) {
    CDeviceKeyButtonUI* button = m_KeyButtons[i];
    if (!button) continue;
    button->SetKeyUnsetImageHidden(1);
    // Clearing the flag forgets earlier selections, so the marks then follow from comparing each
    // assignment with its default. A button past the end of the key list counts as unchanged.
    button->SetCustomAssigned(0);
    const bool same = i >= m_Keys.size() || KeyAssignmentEquals(m_Keys[i].assignment, m_Keys[i].defaultAssignment);
    button->SetKeySetImageHidden(same ? 1 : 0);
  }
}

// Hides the images only; the custom-assigned flags stay, and MarkModifiedKeys can work the marks
// out again from m_Keys.
void CMarluneMouseDevice::HideKeySetMarks() {
  for (CDeviceKeyButtonUI* button : m_KeyButtons)
    if (button) button->SetKeySetImageHidden(1);
}

// SetKeyInfoRow shows a row only when its button's state flag is not 0, so a row filled before
// this call needs another refresh to appear.
void CMarluneMouseDevice::EnableKeyButtons() {
  for (CDeviceKeyButtonUI* button : m_KeyButtons)
    if (button) button->SetStateFlag(1);
}

void CMarluneMouseDevice::SetKeyAssignments(std::vector<KeyAssignPair> keys) {
  m_Keys = std::move(keys);
  m_Profile.SetKeyList(m_Keys);
}

void CMarluneMouseDevice::SetSelectedKeyAssignment(KeyAssignPair pair) {
  // A selection outside the list (or none) has no entry to replace.
  if (m_nSelectedKey < 0 || static_cast<std::size_t>(m_nSelectedKey) >= m_Keys.size()) return;
  m_Keys[static_cast<std::size_t>(m_nSelectedKey)] = pair;
  m_Profile.SetKeyList(m_Keys);
  // Notes a change to a key the mouse's table has no place for; BuildKeyMap removes the note if a
  // later layout places the key.
  if (!IsKeyPlaced(m_nSelectedKey)) m_UnplacedKeyChanges.insert(m_nSelectedKey);
}

void CMarluneMouseDevice::SetAltKeyAssignments(std::vector<KeyAssignPair> keys) {
  m_AltKeys = std::move(keys);
  m_Profile.SetSecondKeyList(m_AltKeys);
}
