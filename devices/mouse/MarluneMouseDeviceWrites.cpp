// What the mouse page writes to the mouse: the key table (0x09), the macro
// image (0x15), the recoil image (0x17) and the profile block (0x06). Each
// write runs in one configuration session that is always ended, and returns
// the first result that is not success.
#include "core/JsonFileHelper.h"
#include "core/TextHelpers.h"
#include "devices/page/MacroImage.h"
#include "devices/mouse/MarluneMouseDevice.h"

namespace {

using zelproto::kResultOk;
using zelproto::kResultWriteFailed;

// A link check fails only through the receiver; the wired link is always up.
bool LinkUp(CDeviceCommandChannel& ch) { return !ch.IsWireless() || ch.CheckLink(); }

// Link down through the receiver: the device is not reached.
constexpr int kLinkDown = 0;

int FirstFailure(std::initializer_list<int> results) {
  for (int r : results)
    if (r != kResultOk) return r;
  return kResultOk;
}

}  // namespace

int CMarluneMouseDevice::MacroCount() { return macro::ReadMacroConfig(GetUserDataFolder().GetData()).Count(); }

std::vector<int> CMarluneMouseDevice::GetMacroList() {
  const macro::MacroConfig config = macro::ReadMacroConfig(GetUserDataFolder().GetData());
  if (!config.present) return {};
  return mouse::MacroListOf(m_KeyToHardware, m_Keys, config.Count());
}

int CMarluneMouseDevice::SendCurrentKeyTable(int bank) { return SendKeyTable(bank, m_Keys); }

int CMarluneMouseDevice::SendKeyTable(int bank, std::vector<KeyAssignPair> keys) {
  CDeviceCommandChannel& ch = m_CommandChannel;
  if (!ch.IsOpen()) return 0;
  // Without the mouse's own table there is nothing to lay the keys over.
  if (!m_bKeyTableRead) return kResultWriteFailed;
  if (!LinkUp(ch)) return kLinkDown;
  DeviceInfoBlock info;
  const int read = ch.ReadDeviceInfo(&info);
  if (read != kResultOk) return read;
  // The table is sized by the transfer the configuration read set up; a key
  // count that no longer matches it is not written.
  const int hardwareKeys = info.bytes[5];
  if (hardwareKeys > zelproto::kMaxKeyCount || hardwareKeys * 3 != ch.GetDataSize()) return 0;
  m_DeviceInfo = info;
  const std::vector<std::uint8_t> table =
      mouse::BuildKeyTable(m_ConfigImage.data(), hardwareKeys, m_KeyToHardware, keys, MacroCount());
  std::array<std::uint8_t, 512> block{};
  std::copy(table.begin(), table.end(), block.begin());
  if (!LinkUp(ch)) return kLinkDown;
  CConfigSession session(ch);
  if (session.Result() != kResultOk) return session.Result();
  if (!LinkUp(ch)) return kLinkDown;
  const int written = ch.WriteKeyTable(block.data(), bank);
  if (!LinkUp(ch)) return kLinkDown;
  return FirstFailure({written, session.End()});
}

int CMarluneMouseDevice::SendMacros(std::vector<int> macros) {
  CDeviceCommandChannel& ch = m_CommandChannel;
  if (ch.IsOpen()) {
    // 0 would report success: a mouse out of reach got nothing.
    if (!LinkUp(ch)) return zelproto::kResultWriteFailed;
    DeviceInfoBlock info;
    if (ch.ReadDeviceInfo(&info) == kResultOk) m_DeviceInfo = info;
  }
  const std::wstring folder = GetUserDataFolder().GetData();
  const macro::MacroConfig config = macro::ReadMacroConfig(folder);
  if (!config.present || macros.empty()) return 0;
  const std::vector<macro::Record> records = macro::ReadMacroRecords(folder, config, macros);
  if (const int over = macro::OverCapacity(macro::ImageSize(records), m_DeviceInfo.MacroCapacity())) return over;
  const std::vector<std::uint8_t> image = macro::BuildImage(records);
  if (image.empty()) return -1;
  if (!LinkUp(ch)) return -1;
  CConfigSession session(ch);
  // 0 is success here, so a write that was not answered (or a closed
  // channel) must not read as 0.
  auto failure = [](int result) { return result < 0 ? result : zelproto::kResultWriteFailed; };
  // Nothing is written outside a session the mouse took.
  if (session.Result() != kResultOk) return failure(session.Result());
  if (!LinkUp(ch)) return -1;
  const int written = ch.WriteMacroData(image.data(), static_cast<int>(image.size()));
  if (!LinkUp(ch)) return -1;
  const int result = FirstFailure({written, session.End()});
  return result == kResultOk ? 0 : failure(result);
}

void CMarluneMouseDevice::SendShootData() {
  CDeviceCommandChannel& ch = m_CommandChannel;
  if (ch.IsOpen()) {
    if (!LinkUp(ch)) return;
    DeviceInfoBlock info;
    if (ch.ReadDeviceInfo(&info) == kResultOk) m_DeviceInfo = info;
  }
  const CDuiString folder = GetUserDataFolder();
  mouse::ShootPatterns patterns;
  for (int k = 0; k < mouse::kShootPatternCount; ++k) {
    CDuiString name;
    name.Format(L"ShootData_%d.Shoot", k);
    patterns[static_cast<std::size_t>(k)] =
        mouse::ReadShootPattern(m_JsonHelper.LoadJsonFile((folder + name).GetData()));
  }
  const std::vector<std::uint8_t> image = mouse::BuildShootImage(patterns);
  if (image.empty()) {
    DebugOutput(L"the recoil patterns are too long for one recoil image; nothing was sent");
    return;
  }
  if (!ch.IsOpen()) return;
  if (!LinkUp(ch)) return;
  CConfigSession session(ch);
  if (session.Result() != kResultOk || !LinkUp(ch)) return;
  ch.WriteShootData(image.data(), static_cast<int>(image.size()));
}

int CMarluneMouseDevice::SendProfileSettings(int profile, int byte0, int flag, int width, int height) {
  mouse::ProfileBlockSource source;
  source.light = m_Profile.GetLightInfo();
  source.effectCodes = m_EffectCodes;
  source.reportRate = m_Profile.GetSystemSettings().reportRate;
  source.activeStage = m_Profile.GetActiveStage();
  source.stages = m_Profile.GetDpiStages();
  source.corrections = m_Profile.GetCorrectInfoList();
  source.byte0 = byte0;
  source.flag = flag;
  source.width = width;
  source.height = height;
  mouse::ProfileBlock block{};
  // A light mode without an effect code would send whatever lies past the list.
  if (!mouse::BuildProfileBlock(source, block)) return 0;
  CDeviceCommandChannel& ch = m_CommandChannel;
  if (!ch.IsOpen()) return 0;
  if (!LinkUp(ch)) return 0;
  CConfigSession session(ch);
  if (session.Result() != kResultOk) return session.Result();
  if (!LinkUp(ch)) return 0;
  const int written =
      ch.WriteProfileBlock(block.data(), static_cast<int>(block.size()), profile * mouse::kProfileStride);
  if (!LinkUp(ch)) return 0;
  return FirstFailure({written, session.End()});
}
