// What the mouse page writes to the mouse: the key table (0x09), the macro
// image (0x15), the recoil image (0x17) and the profile block (0x06). Each
// write runs on the command worker in one configuration session that is
// always ended, and its result is the first one that is not success.
#include "core/JsonFileHelper.h"
#include "core/TextHelpers.h"
#include "devices/page/MacroImage.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "devices/mouse/MouseTables.h"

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

// The information block read again before a write; taken by the page when
// it was read (and, for the key table, fits the transfer).
struct InfoRead {
  bool read = false;
  DeviceInfoBlock info;
};

}  // namespace

int CMarluneMouseDevice::MacroCount() { return macro::ReadMacroConfig(GetUserDataFolder().GetData()).Count(); }

std::vector<int> CMarluneMouseDevice::GetMacroList() {
  const macro::MacroConfig config = macro::ReadMacroConfig(GetUserDataFolder().GetData());
  if (!config.present) return {};
  return mouse::MacroListOf(m_KeyToHardware, m_Keys, config.Count());
}

int CMarluneMouseDevice::SendCurrentKeyTable(int bank, CommandDone done) {
  return SendKeyTable(bank, m_Keys, std::move(done));
}

int CMarluneMouseDevice::SendKeyTable(int bank, std::vector<KeyAssignPair> keys, CommandDone done) {
  // Made again from the key list, the key map and the macros the page then holds.
  SectionWriter writer = [this, bank](CommandDone then) { SendCurrentKeyTable(bank, std::move(then)); };
  if (!m_CommandChannel.IsOpen()) return DeferWrite(kCommandKeyTable, std::move(writer), 0, done);
  // Without the mouse's own table there is nothing to lay the keys over.
  if (!m_bKeyTableRead) return Finish(kResultWriteFailed, done);
  // Nothing goes where the mouse holds this table already.
  if (!m_Link.Wants(kCommandKeyTable, mouse::BuildKeyTable(m_ConfigImage.data(), m_DeviceInfo.bytes[5], m_KeyToHardware,
                                                           keys, MacroCount())))
    return Finish(kResultOk, done);
  return IssueCommandWith<InfoRead>(
      kCommandKeyTable, true,
      [config = m_ConfigImage, map = m_KeyToHardware, keys, macros = MacroCount(), bank](CDeviceCommandChannel& ch,
                                                                                         InfoRead& info) {
        if (!LinkUp(ch)) return kLinkDown;
        const int read = ch.ReadDeviceInfo(&info.info);
        if (read != kResultOk) return read;
        // The table is sized by the transfer the configuration read set up;
        // a key count that no longer matches it is not written.
        const int hardwareKeys = info.info.bytes[5];
        if (hardwareKeys > zelproto::kMaxKeyCount || hardwareKeys * 3 != ch.GetDataSize()) return 0;
        info.read = true;
        const std::vector<std::uint8_t> table = mouse::BuildKeyTable(config.data(), hardwareKeys, map, keys, macros);
        std::array<std::uint8_t, 512> block{};
        std::copy(table.begin(), table.end(), block.begin());
        if (!LinkUp(ch)) return kLinkDown;
        CConfigSession session(ch);
        if (session.Result() != kResultOk) return session.Result();
        if (!LinkUp(ch)) return kLinkDown;
        const int written = ch.WriteKeyTable(block.data(), bank);
        if (!LinkUp(ch)) return kLinkDown;
        return FirstFailure({written, session.End()});
      },
      [this, done](int result, InfoRead& info) {
        if (info.read) m_DeviceInfo = info.info;
        RecordKnown(kCommandKeyTable);
        if (done) done(result);
      },
      std::move(writer));
}

int CMarluneMouseDevice::SendMacros(std::vector<int> macros, CommandDone done) {
  const std::wstring folder = GetUserDataFolder().GetData();
  const macro::MacroConfig config = macro::ReadMacroConfig(folder);
  const bool any = config.present && !macros.empty();
  const std::vector<macro::Record> records =
      any ? macro::ReadMacroRecords(folder, config, macros) : std::vector<macro::Record>{};
  const std::size_t size = macro::ImageSize(records);
  std::vector<std::uint8_t> image = any ? macro::BuildImage(records) : std::vector<std::uint8_t>{};
  // Made again from the macros the page's key list then uses.
  SectionWriter writer = [this](CommandDone then) { SendMacros(GetMacroList(), std::move(then)); };
  if (!m_CommandChannel.IsOpen()) {
    if (!any) return DeferWrite(kCommandMacros, std::move(writer), 0, done);
    if (const int over = macro::OverCapacity(size, m_DeviceInfo.MacroCapacity())) return Finish(over, done);
    // 0 would report success: nothing was written.
    return DeferWrite(kCommandMacros, std::move(writer), -1, done);
  }
  if (any && !image.empty() && !m_Link.Wants(kCommandMacros, image, 0)) return Finish(0, done);
  return IssueCommandWith<InfoRead>(
      kCommandMacros, true,
      [any, size, image = std::move(image), known = m_DeviceInfo](CDeviceCommandChannel& ch, InfoRead& info) {
        // 0 would report success: a mouse out of reach got nothing.
        if (!LinkUp(ch)) return static_cast<int>(kResultWriteFailed);
        info.read = ch.ReadDeviceInfo(&info.info) == kResultOk;
        if (!any) return 0;
        const DeviceInfoBlock& now = info.read ? info.info : known;
        if (const int over = macro::OverCapacity(size, now.MacroCapacity())) return over;
        if (image.empty()) return -1;
        if (!LinkUp(ch)) return -1;
        CConfigSession session(ch);
        // 0 is success here, so a write that was not answered (or a closed
        // channel) must not read as 0.
        auto failure = [](int result) { return result < 0 ? result : static_cast<int>(kResultWriteFailed); };
        // Nothing is written outside a session the mouse took.
        if (session.Result() != kResultOk) return failure(session.Result());
        if (!LinkUp(ch)) return -1;
        const int written = ch.WriteMacroData(image.data(), static_cast<int>(image.size()));
        if (!LinkUp(ch)) return -1;
        const int result = FirstFailure({written, session.End()});
        return result == kResultOk ? 0 : failure(result);
      },
      [this, done](int result, InfoRead& info) {
        if (info.read) m_DeviceInfo = info.info;
        RecordKnown(kCommandMacros);
        if (done) done(result);
      },
      std::move(writer));
}

std::vector<std::uint8_t> CMarluneMouseDevice::BuildShootImage() {
  const CDuiString folder = GetUserDataFolder();
  mouse::ShootPatterns patterns;
  for (int k = 0; k < mouse::kShootPatternCount; ++k) {
    CDuiString name;
    name.Format(L"ShootData_%d.Shoot", k);
    // Through the editor, which holds the files as it last read them: an
    // attach reads none of them again.
    patterns[static_cast<std::size_t>(k)] = mouse::ReadShootPattern(
        m_pShootPanel ? m_pShootPanel->Pattern(k) : m_JsonHelper.LoadJsonFile((folder + name).GetData()));
  }
  return mouse::BuildShootImage(patterns);
}

void CMarluneMouseDevice::SendShootData(CommandDone done) {
  std::vector<std::uint8_t> image = BuildShootImage();
  auto tooLong = [] { DebugOutput(L"the recoil patterns are too long for one recoil image; nothing was sent"); };
  // Made again from the patterns the page then holds, with the done it is handed.
  SectionWriter writer = [this](CommandDone then) { SendShootData(std::move(then)); };
  if (!m_CommandChannel.IsOpen()) {
    if (image.empty()) tooLong();
    else m_Link.Defer(kCommandShootData, std::move(writer));
    Finish(0, std::move(done));
    return;
  }
  // Nothing goes where the mouse holds this image already.
  if (!image.empty() && !m_Link.Wants(kCommandShootData, image)) {
    Finish(kResultOk, std::move(done));
    return;
  }
  IssueCommandWith<InfoRead>(
      kCommandShootData, true,
      [image = std::move(image), tooLong](CDeviceCommandChannel& ch, InfoRead& info) {
        if (!LinkUp(ch)) return kLinkDown;
        info.read = ch.ReadDeviceInfo(&info.info) == kResultOk;
        if (image.empty()) {
          tooLong();
          return 0;
        }
        if (!LinkUp(ch)) return kLinkDown;
        CConfigSession session(ch);
        if (session.Result() != kResultOk) return session.Result();
        // A mouse out of reach got nothing: the session's success is not the write's.
        if (!LinkUp(ch)) return kLinkDown;
        return ch.WriteShootData(image.data(), static_cast<int>(image.size()));
      },
      [this, done = std::move(done)](int result, InfoRead& info) {
        if (info.read) m_DeviceInfo = info.info;
        RecordKnown(kCommandShootData);
        if (done) done(result);
      },
      std::move(writer));
}

CMarluneMouseDevice::HeldProfile CMarluneMouseDevice::ShownHeld() {
  HeldProfile held;
  held.light = m_nShownProfile == 0 ? m_Profile.GetLightInfo() : m_LightInfo;
  held.reportRate = m_nShownProfile == 0 ? m_Profile.GetSystemSettings().reportRate : m_SystemSettings.reportRate;
  held.stage = ShownStage();
  held.stages = m_nShownProfile == 0 ? m_Profile.GetDpiStages() : m_DpiStages;
  held.lead = m_nShownProfile == 0 ? 0 : m_nShownLead;
  return held;
}

bool CMarluneMouseDevice::BuildHeldBlock(int profile, int flag, int width, int height, mouse::ProfileBlock& out) {
  HeldProfile held;
  if (profile == m_nShownProfile) {
    held = ShownHeld();
  } else if (const auto left = m_LeftProfiles.find(profile); left != m_LeftProfiles.end()) {
    held = left->second;
  } else {
    return false;
  }
  mouse::ProfileBlockSource source;
  source.light = held.light;
  source.effectCodes = m_EffectCodes;
  // The mouse's own code goes back only to the profile it was read in.
  source.mouseOnlyCode = profile == m_nShownProfile ? m_nMouseOnlyEffect : -1;
  source.reportRate = static_cast<std::uint16_t>(held.reportRate);
  source.activeStage = held.stage;
  source.stages = held.stages;
  source.corrections = m_Profile.GetCorrectInfoList();
  // Address 0 is the mouse's active profile: a write of profile 0's block
  // while the mouse is in another leaves it there.
  source.byte0 = profile == 0 ? m_nShownProfile : held.lead;
  source.flag = flag;
  source.width = width;
  source.height = height;
  return mouse::BuildProfileBlock(source, out);
}

int CMarluneMouseDevice::SendProfileSettings(int slot, int byte0, int flag, int width, int height, CommandDone done) {
  // The block goes to the profile the page shows, the one the mouse is in
  // (slot 0 from the shell names the section). Byte 0 of profile 0's block
  // is the profile the mouse is in (the callers' 0 while it is in profile
  // 0): BuildHeldBlock.
  (void)byte0;
  return WriteProfileBlock(slot == 0 ? m_nShownProfile : slot, flag, width, height, std::move(done));
}

int CMarluneMouseDevice::WriteProfileBlock(int profile, int flag, int width, int height, CommandDone done) {
  // A change made before the attach has read which profile the mouse is in
  // is for that one, whichever the reads find; once read, its writer keeps
  // to the profile it was made for, whatever the page shows when it runs
  // again (a retry after the mouse moved to another profile by itself).
  const bool unread = AttachReadsMissing();
  const int section = kCommandProfileBlock + profile * kCommandSlotStride;
  mouse::ProfileBlock block{};
  // A light mode without an effect code would send whatever lies past the
  // list; a profile the page holds nothing of any more has nothing to send.
  if (!BuildHeldBlock(profile, flag, width, height, block)) return Finish(0, done);
  // The block carries the mouse's active stage and light: while they are
  // unread the link holds it, and builds it again once they are in.
  SectionWriter writer = [this, unread, profile, flag, width, height](CommandDone then) {
    WriteProfileBlock(unread ? m_nShownProfile : profile, flag, width, height, std::move(then));
  };
  if (!m_CommandChannel.IsOpen()) return DeferWrite(section, std::move(writer), 0, done);
  // Nothing goes where the mouse holds what the page holds already.
  if (!m_Link.Wants(section, mouse::WrittenContent(block))) return Finish(kResultOk, done);
  return IssueCommand(
      section, true,
      [block, profile](CDeviceCommandChannel& ch) {
        if (!LinkUp(ch)) return kLinkDown;
        CConfigSession session(ch);
        if (session.Result() != kResultOk) return session.Result();
        if (!LinkUp(ch)) return kLinkDown;
        const int written =
            ch.WriteProfileBlock(block.data(), static_cast<int>(block.size()), profile * mouse::kProfileStride);
        if (!LinkUp(ch)) return kLinkDown;
        return FirstFailure({written, session.End()});
      },
      std::move(done), std::move(writer));
}

const pagesections::Row<CMarluneMouseDevice> CMarluneMouseDevice::kSections[4] = {
    // The block of the profile the mouse is in; the read takes it as it
    // comes in (ApplyActiveProfile), as it follows the mouse's own profile.
    {kCommandProfileBlock, pagesections::Where::kProfileBlock, mouse::kBlockIgnored, &CMarluneMouseDevice::MetProfile,
     nullptr, &CMarluneMouseDevice::BuiltMetBlock, &CMarluneMouseDevice::WriteMetBlock},
    // Before the images: a macro image is built from the keys.
    {kCommandKeyTable,
     pagesections::Where::kKeyTable,
     {},
     nullptr,
     &CMarluneMouseDevice::TakeKeyTable,
     &CMarluneMouseDevice::BuiltKeyTable,
     &CMarluneMouseDevice::WriteKeyTable},
    {kCommandMacros,
     pagesections::Where::kMacroImage,
     {},
     nullptr,
     &CMarluneMouseDevice::TakeMacroImage,
     &CMarluneMouseDevice::BuiltMacroImage,
     &CMarluneMouseDevice::WriteMacroImage},
    {kCommandShootData,
     pagesections::Where::kRecoilImage,
     {},
     nullptr,
     &CMarluneMouseDevice::TakeRecoilImage,
     &CMarluneMouseDevice::BuiltRecoilImage,
     &CMarluneMouseDevice::WriteRecoilImage},
};

std::vector<pagesections::Bound> CMarluneMouseDevice::Sections() { return pagesections::Bind(this, kSections); }

std::optional<CDeviceLink::Content> CMarluneMouseDevice::BuiltMetBlock() {
  if (m_nShownProfile != 0) return std::nullopt;
  m_MetFlag = m_LastBlock[59];
  m_MetWidth = zelproto::ReadLe16(m_LastBlock.data() + 60);
  m_MetHeight = zelproto::ReadLe16(m_LastBlock.data() + 62);
  // A light without an effect code is nothing the page can send.
  mouse::ProfileBlock shown{};
  if (!BuildHeldBlock(0, m_MetFlag, m_MetWidth, m_MetHeight, shown)) return std::nullopt;
  return mouse::WrittenContent(shown);
}

int CMarluneMouseDevice::WriteMetBlock(CommandDone done) {
  return WriteProfileBlock(0, m_MetFlag, m_MetWidth, m_MetHeight, std::move(done));
}

std::optional<CDeviceLink::Content> CMarluneMouseDevice::BuiltKeyTable() {
  if (!m_bKeyTableRead) return std::nullopt;
  return mouse::BuildKeyTable(m_ConfigImage.data(), m_DeviceInfo.bytes[5], m_KeyToHardware, m_Keys, MacroCount());
}

bool CMarluneMouseDevice::TakeKeyTable(const std::optional<CDeviceLink::Content>& held) {
  if (!held || !CMarluneUSBDevice::TakeKeyTable(
                   m_Keys,
                   [this](int key) {
                     const auto at = m_KeyToHardware.find(key);
                     return at == m_KeyToHardware.end() || at->second == mouse::kNoHardwareKey ? -1 : at->second;
                   },
                   *held))
    return false;
  m_Profile.SetKeyList(m_Keys);
  m_Profile.Save();
  RefreshKeyInfoList();
  MarkModifiedKeys();
  return true;
}

std::optional<CDeviceLink::Content> CMarluneMouseDevice::BuiltRecoilImage() {
  std::vector<std::uint8_t> image = BuildShootImage();
  if (image.empty()) return std::nullopt;
  return image;
}

bool CMarluneMouseDevice::TakeRecoilImage(const std::optional<CDeviceLink::Content>&) {
  TakeHeldImage(kCommandShootData, BuiltRecoilImage());
  return false;
}

int CMarluneMouseDevice::WriteRecoilImage(CommandDone done) {
  SendShootData(std::move(done));
  return kCommandHandedOver;
}
