// The key buttons' tooltips (what each key does now), the marks of changed
// keys and of the key being edited, and the selection of a key.
#include "controls/DeviceKeyButtonUI.h"
#include "devices/keyboard/KeyCaptions.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"

// Sets the tooltip and the key-set mark together. The mark depends on the caption, not on the key
// table: it is hidden when text equals the key's default name, ignoring case.
void CMarluneKeyboardDevice::SetKeyTooltip(int key, const CDuiString& text) {
  CDeviceKeyButtonUI* button = GetKeyButton(key);
  if (!button || key >= kbd::kLogicalKeys) return;
  const KeyAssignment code = kbd::ToAssignment(kbd::DefaultKeyCodeTable[static_cast<std::size_t>(key)], 0);
  const CDuiString title = Translate(kbd::DefaultKeyName(code));
  button->SetUserToolTitle(title);
  button->SetKeySetImageHidden(title.CompareNoCase(text) == 0 ? 1 : 0);
  CDuiString tip = title + Translate(L"Key_Set") + text;
  // What the key shows may not be what the keyboard's key does.
  if (!IsKeyPlaced(key)) tip += CDuiString(L"\n") + Translate(L"key_not_known");
  button->SetUserToolText(tip);
}

void CMarluneKeyboardDevice::LabelKeys() {
  std::vector<std::wstring> macroNames;
  for (const CDuiString& name : m_MacroNames) macroNames.push_back(name.str());
  const kbd::Translate tr = [this](const wchar_t* key) { return Translate(key).str(); };
  const std::vector<KeyAssignPair> table = m_KeyTable;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // A key whose assignment gives no text is skipped, so its earlier tooltip and mark stay.
    if (const auto text = kbd::AssignmentText(table[i].assignment, macroNames, tr))
      SetKeyTooltip(static_cast<int>(i), CDuiString(*text));
  }
  // Both carry translated text, so they are rebuilt along with the captions; delay index 1 shows
  // as 500 ms.
  ShowRepeatDelayTime(m_KeyOptions.repeatDelay);
  SetRepeatTestTip();
}

// The custom-assigned flag on a button remembers that it is outlined, which tells a first pick of
// a key from a repeated one.
void CMarluneKeyboardDevice::SelectKey(int key) {
  CMarluneUSBDevice::SelectKey(key);
  if (m_pKeySetPanel) m_pKeySetPanel->ShowPanel(true);
  // An index outside the table leaves all marks as they were, and guards the table accesses below.
  if (m_nSelectedKey < 0 || static_cast<std::size_t>(m_nSelectedKey) >= m_KeyTable.size()) return;
  for (std::size_t i = 0; i < m_KeyButtons.size(); ++i) {
    CDeviceKeyButtonUI* button = m_KeyButtons[i];
    if (!button) continue;
    const bool selected = static_cast<int>(i) == m_nSelectedKey;
    if (!selected) {
      // One key is outlined at a time; a changed key keeps its key-set mark.
      button->SetKeyUnsetImageHidden(1);
      button->SetCustomAssigned(0);
      continue;
    }
    if (!button->GetCustomAssigned()) {
      button->SetKeyUnsetImageHidden(0);
      button->SetCustomAssigned(1);
      continue;
    }
    // Picked again at its default, the key loses its outline.
    const KeyAssignPair& pair = m_KeyTable[i];
    // Both comparisons must hold for the key to count as default; a changed key picked again keeps
    // its outline.
    const bool same = KeyAssignmentEquals(pair.assignment, pair.defaultAssignment) &&
                      pair.assignment.reserved == pair.defaultAssignment.reserved;
    button->SetKeyUnsetImageHidden(same ? 1 : 0);
    button->SetCustomAssigned(same ? 0 : 1);
  }
  if (m_pKeySetPanel) m_pKeySetPanel->SetKeyAssignment(m_KeyTable[static_cast<std::size_t>(m_nSelectedKey)]);
}

// Unlike SelectKey, this marks the selection with the key-set image and does not reset every other
// button. Picking key 5 at its default marks it; picking key 7 next clears 5 and marks 7, while a
// changed key 5 would stay marked.
void CMarluneKeyboardDevice::SelectAltKey(int key) {
  CMarluneUSBDevice::SelectAltKey(key);
  if (m_pKeySetPanel) m_pKeySetPanel->ShowPanel(true);
  if (m_nSelectedAltKey < 0 || static_cast<std::size_t>(m_nSelectedAltKey) >= m_AltKeyTable.size()) return;
  for (std::size_t i = 0; i < m_KeyButtons.size(); ++i) {
    CDeviceKeyButtonUI* button = m_KeyButtons[i];
    if (!button) continue;
    const bool selected = static_cast<int>(i) == m_nSelectedAltKey;
    if (!button->GetCustomAssigned()) {
      if (selected) {
        button->SetKeySetImageHidden(0);
        button->SetCustomAssigned(1);
      }
      continue;
    }
    // A button beyond the table's end counts as not at default, so a mark it has stays.
    const bool atDefault = i < m_AltKeyTable.size() &&
                           KeyAssignmentEquals(m_AltKeyTable[i].assignment, m_AltKeyTable[i].defaultAssignment);
    if (atDefault) {
      button->SetKeySetImageHidden(1);
      button->SetCustomAssigned(0);
    }
    if (selected) {
      button->SetKeySetImageHidden(atDefault ? 1 : 0);
      button->SetCustomAssigned(atDefault ? 0 : 1);
    }
  }
}

// The flag is dropped with the images, or the next pick of that key would be taken for a repeated
// one.
void CMarluneKeyboardDevice::ClearKeyHighlights() {
  for (CDeviceKeyButtonUI* button : m_KeyButtons) {
    if (!button) continue;
    button->SetKeySetImageHidden(1);
    button->SetKeyUnsetImageHidden(1);
    button->SetCustomAssigned(0);
  }
}

// Works from the key table, where SetKeyTooltip compares captions, and ends any selection outline.
// Buttons without a table entry are left untouched.
void CMarluneKeyboardDevice::MarkChangedKeys() {
  for (std::size_t i = 0; i < m_KeyButtons.size() && i < m_KeyTable.size(); ++i) {
    CDeviceKeyButtonUI* button = m_KeyButtons[i];
    if (!button) continue;
    button->SetKeySetImageHidden(KeyAssignmentEquals(m_KeyTable[i].assignment, m_KeyTable[i].defaultAssignment) ? 1
                                                                                                                : 0);
    button->SetKeyUnsetImageHidden(1);
    button->SetCustomAssigned(0);
  }
}
