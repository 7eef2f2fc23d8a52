// What the keyboard page writes to the keyboard and reads back: the key maps,
// the key tables with their macro numbers, the macro image and the light and
// option block; and the key-table accessors of the shell.
#include <algorithm>

#include "devices/page/MacroImage.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"

void CMarluneKeyboardDevice::BuildKeyMaps() {
  m_KeyMaps = kbd::BuildKeyMaps(m_DeviceKeyTable, m_KeyLedTable, m_DeviceInfo.bytes[5]);
  m_KeyToHardware.clear();
  m_KeyToLed.clear();
  for (int k = 0; k < kbd::kLogicalKeys; ++k) {
    m_KeyToHardware[k] = m_KeyMaps.hardware[static_cast<std::size_t>(k)];
    m_KeyToLed[k] = m_KeyMaps.led[static_cast<std::size_t>(k)];
    m_LedOfKey[k].store(m_KeyMaps.led[static_cast<std::size_t>(k)], std::memory_order_relaxed);
  }
  m_Light.SetKeyMaps(m_KeyToHardware, m_KeyToLed);
}

bool CMarluneKeyboardDevice::RefreshDeviceInfo() {
  DeviceInfoBlock info;
  if (m_CommandChannel.ReadDeviceInfo(&info) != zelproto::kResultOk || info.bytes[5] > zelproto::kMaxKeyCount)
    return false;
  m_DeviceInfo = info;
  return true;
}

std::uint8_t CMarluneKeyboardDevice::LedOfKey(int key) const {
  return key >= 0 && key < kbd::kLogicalKeys ? m_LedOfKey[key].load(std::memory_order_relaxed) : kbd::kNone;
}

std::vector<int> CMarluneKeyboardDevice::GetMacroList() {
  const macro::MacroConfig config = macro::ReadMacroConfig(GetUserDataFolder().str());
  if (!config.present) return {};
  return kbd::MacroListOf(m_KeyTable, m_KeyMaps, config.Count());
}

int CMarluneKeyboardDevice::SendKeyTable(int bank, std::vector<KeyAssignPair> keys) {
  CDeviceCommandChannel& channel = m_CommandChannel;
  // Without the table the keyboard reported, the image would clear its keys.
  if (!channel.IsOpen() || !m_bKeyTableRead) return 0;
  RefreshDeviceInfo();
  const macro::MacroConfig config = macro::ReadMacroConfig(GetUserDataFolder().str());
  const kbd::KeyTableWrite w = kbd::BuildKeyTableImage(m_DeviceKeyTable, keys, m_KeyMaps, config.Count());
  CConfigSession session(channel);
  if (session.Result() != zelproto::kResultOk) return session.Result();
  return channel.WriteKeyTable(w.image.data(), bank);
}

int CMarluneKeyboardDevice::SendCurrentKeyTable(int bank) { return SendKeyTable(bank, m_KeyTable); }

int CMarluneKeyboardDevice::SendAltKeyTable(int bank, std::vector<KeyAssignPair> keys) {
  CDeviceCommandChannel& channel = m_CommandChannel;
  if (!channel.IsOpen() || !m_bKeyTableRead) return 0;
  RefreshDeviceInfo();
  const kbd::TableImage image = kbd::BuildAltKeyTableImage(m_AltKeyImage, keys, m_KeyMaps);
  CConfigSession session(channel);
  if (session.Result() != zelproto::kResultOk) return session.Result();
  return channel.WriteAltKeyTable(image.data(), bank);
}

int CMarluneKeyboardDevice::SendCurrentAltKeyTable(int bank) { return SendAltKeyTable(bank, m_AltKeyTable); }

int CMarluneKeyboardDevice::SendMacros(std::vector<int> macros) {
  CDeviceCommandChannel& channel = m_CommandChannel;
  if (channel.IsOpen()) RefreshDeviceInfo();
  const CDuiString folder = GetUserDataFolder();
  const macro::MacroConfig config = macro::ReadMacroConfig(folder.str());
  if (!config.present || macros.empty()) return 0;
  const std::vector<macro::Record> records = macro::ReadMacroRecords(folder.str(), config, macros);
  const int over = macro::OverCapacity(macro::ImageSize(records), m_DeviceInfo.MacroCapacity());
  if (over > 0) return over;
  const std::vector<std::uint8_t> image = macro::BuildImage(records);
  if (image.empty()) return -1;
  // A write that did not reach the keyboard is reported with the channel's
  // (negative) result; no reply counts as a failed write.
  auto failure = [](int result) { return result < 0 ? result : zelproto::kResultWriteFailed; };
  if (!channel.IsOpen()) return failure(zelproto::kResultNoReply);
  CConfigSession session(channel);
  if (session.Result() != zelproto::kResultOk) return failure(session.Result());
  const int result = channel.WriteMacroData(image.data(), static_cast<int>(image.size()));
  return result == zelproto::kResultOk ? 0 : failure(result);
}

int CMarluneKeyboardDevice::ReadLightBlock(int* slot, int) {
  CDeviceCommandChannel& channel = m_CommandChannel;
  channel.SetLightSync(false);
  auto keepSlot = [&] {
    if (slot) *slot = ActiveLightSlot();
    return 0;
  };
  if (!channel.IsOpen()) return keepSlot();
  std::uint8_t active = 0;
  if (channel.ReadProfileBlock(&active, 1, 0) != zelproto::kResultOk || active > kbd::kMaxLightSlot) return keepSlot();
  kbd::LightBlock raw{};
  if (channel.ReadProfileBlock(raw.data(), kbd::kLightBlockBytes, active * kbd::kLightBlockStride) !=
      zelproto::kResultOk)
    return keepSlot();
  const kbd::LightBlock kept = kbd::KeptBlock(raw, active, m_EffectCodes);
  {
    std::lock_guard<std::mutex> hold(m_LightBlockLock);
    m_ActiveSlot = active;
    m_LastLightBlock = kept;
  }
  if (slot) *slot = active;

  const int before = m_LightInfo.mode;
  const kbd::LightBlockRead read = kbd::ApplyLightBlock(kept, m_LightInfo, m_KeyOptions);
  StoreLight(read.light);
  if (read.light.mode != before || read.light.mode == 20) StartLightEffect(read.light.mode, true);
  m_KeyOptions = read.options;
  m_Profile.SetSystemSettings(m_KeyOptions);
  m_Profile.SetLightInfo(m_LightInfo);
  m_Profile.Save();
  return 1;
}

int CMarluneKeyboardDevice::SendProfileSettings(int slot, int value, int, int, int) {
  const kbd::LightBlock block =
      kbd::BuildLightBlock(LastLightBlock(), m_Profile.GetLightInfo(), m_Profile.GetSystemSettings(),
                           static_cast<std::uint8_t>(value), m_EffectCodes);
  CDeviceCommandChannel& channel = m_CommandChannel;
  if (!channel.IsOpen() || slot < 0 || slot > kbd::kMaxLightSlot) return 0;
  CConfigSession session(channel);
  if (session.Result() != zelproto::kResultOk) return session.Result();
  return channel.WriteProfileBlock(block.data(), kbd::kLightBlockBytes, slot * kbd::kLightBlockStride);
}

std::uint8_t CMarluneKeyboardDevice::ActiveLightSlot() const {
  std::lock_guard<std::mutex> hold(m_LightBlockLock);
  return m_ActiveSlot;
}

kbd::LightBlock CMarluneKeyboardDevice::LastLightBlock() const {
  std::lock_guard<std::mutex> hold(m_LightBlockLock);
  return m_LastLightBlock;
}

void CMarluneKeyboardDevice::ReplaceKeyTable(std::vector<KeyAssignPair> table) {
  m_KeyTable = std::move(table);
  m_Profile.SetKeyList(m_KeyTable);
}

void CMarluneKeyboardDevice::ReplaceSecondKeyTable(std::vector<KeyAssignPair> table) {
  m_Profile.SetSecondKeyList(table);
}

void CMarluneKeyboardDevice::SetSelectedKeyAssignment(KeyAssignPair pair) {
  if (m_nSelectedKey < 0 || static_cast<std::size_t>(m_nSelectedKey) >= m_KeyTable.size()) return;
  m_KeyTable[static_cast<std::size_t>(m_nSelectedKey)] = pair;
  m_Profile.SetKeyList(m_KeyTable);
}
