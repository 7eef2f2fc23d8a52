// The key layouts kept for the page's kind of device, in its data folder
// beside its profiles: one per device model met, so that a key the user
// changed is still found after a replug, a switch or a restart.
#include "devices/page/MarluneUSBDevice.h"
#include "platform/shell/folders.h"

namespace {

constexpr const wchar_t* kLayoutFile = L"KeyLayout.json";

}  // namespace

keylayout::KeyLayout CMarluneUSBDevice::LearnKeyLayout(keylayout::Identity identity, const std::uint8_t* table,
                                                       const keylayout::Expected& expected) {
  const std::wstring path = (GetUserDataFolder() + kLayoutFile).GetData();
  if (!m_bKeyLayoutsRead) {
    m_bKeyLayoutsRead = true;
    // Entries that cannot be a layout are left out: the device is learnt again.
    JsonFileState state = JsonFileState::kMissing;
    const Json::Value doc = m_JsonHelper.LoadJsonFile(path, &state);
    // A file that does not read as layouts is kept (and told) before the next write replaces it.
    if (CJsonFileHelper::HoldsUnreadData(state) || (!doc.isNull() && !doc.isObject())) platform::KeepAside(path);
    m_KeyLayouts = keylayout::FromJson(doc, static_cast<int>(expected.factory.size()));
  }
  const keylayout::KeyLayout* kept = keylayout::Find(m_KeyLayouts, identity);
  keylayout::KeyLayout layout = keylayout::Learn(kept, std::move(identity), table, expected);
  if (!kept || *kept != layout) {
    keylayout::Keep(m_KeyLayouts, layout);
    m_JsonHelper.WriteJsonFile(path, keylayout::ToJson(m_KeyLayouts));
  }
  return layout;
}

bool CMarluneUSBDevice::WriteBackKeyLayouts() {
  if (!m_bKeyLayoutsRead) return false;
  m_JsonHelper.WriteJsonFile((GetUserDataFolder() + kLayoutFile).GetData(), keylayout::ToJson(m_KeyLayouts));
  return true;
}

void CMarluneUSBDevice::NoteUnplacedKeys() {
  for (std::size_t k = 0; k < m_KeyButtons.size(); ++k)
    if (m_KeyButtons[k] && !IsKeyPlaced(static_cast<int>(k))) m_UnplacedKeyChanges.insert(static_cast<int>(k));
}
