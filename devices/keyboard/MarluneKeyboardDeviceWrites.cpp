// What the keyboard page writes to the keyboard and reads back: the key maps,
// the key tables with their macro numbers, the macro image and the light and
// option block; and the key-table accessors of the shell.
#include <algorithm>

#include "devices/page/MacroImage.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"

namespace {

// The information block read again before a write: the keyboard's numbers
// (key count, macro capacity) as it reports them now.
void RefreshInfo(CDeviceCommandChannel& ch, CMarluneKeyboardDevice::InfoRead& out) {
  DeviceInfoBlock info;
  if (ch.ReadDeviceInfo(&info) != zelproto::kResultOk || info.bytes[5] > zelproto::kMaxKeyCount) return;
  out.info = info;
  out.read = true;
}

}  // namespace

void CMarluneKeyboardDevice::PlaceKeys() {
  const int macros = macro::ReadMacroConfig(GetUserDataFolder().str()).Count();
  const keylayout::KeyLayout layout = LearnKeyLayout(kbd::IdentityOf(m_KeyLedTable, m_DeviceInfo.bytes[5]),
                                                     m_DeviceKeyTable.data(), kbd::ExpectedOf(m_KeyTable, macros));
  m_KeyMaps = kbd::MapsOf(layout, m_DeviceKeyTable);
  std::erase_if(m_UnplacedKeyChanges, [this](int k) { return IsKeyPlaced(k); });
  m_KeyToHardware.clear();
  m_KeyToLed.clear();
  for (int k = 0; k < kbd::kLogicalKeys; ++k) {
    m_KeyToHardware[k] = m_KeyMaps.hardware[static_cast<std::size_t>(k)];
    m_KeyToLed[k] = m_KeyMaps.led[static_cast<std::size_t>(k)];
    m_LedOfKey[k].store(m_KeyMaps.led[static_cast<std::size_t>(k)], std::memory_order_relaxed);
  }
  m_Light.SetKeyMaps(m_KeyToHardware, m_KeyToLed);
}

bool CMarluneKeyboardDevice::IsKeyPlaced(int key) const {
  // Before the first read nothing is known to be missing.
  return !m_bKeyTableRead || key < 0 || key >= kbd::kRealKeys ||
         m_KeyMaps.hardware[static_cast<std::size_t>(key)] != kbd::kNone;
}

void CMarluneKeyboardDevice::TakeDeviceInfo(const InfoRead& read) {
  if (read.read) m_DeviceInfo = read.info;
}

std::uint8_t CMarluneKeyboardDevice::LedOfKey(int key) const {
  return key >= 0 && key < kbd::kLogicalKeys ? m_LedOfKey[key].load(std::memory_order_relaxed) : kbd::kNone;
}

std::vector<int> CMarluneKeyboardDevice::GetMacroList() {
  const macro::MacroConfig config = macro::ReadMacroConfig(GetUserDataFolder().str());
  if (!config.present) return {};
  return kbd::MacroListOf(m_KeyTable, m_KeyMaps, config.Count());
}

int CMarluneKeyboardDevice::SendKeyTable(int bank, std::vector<KeyAssignPair> keys, CommandDone done) {
  // Made again from the key list, the layout and the macros the page then holds.
  SectionWriter writer = [this, bank](CommandDone then) { SendCurrentKeyTable(bank, std::move(then)); };
  // Without the table the keyboard reported, the image would clear its keys.
  if (!m_CommandChannel.IsOpen() || !m_bKeyTableRead) return DeferWrite(kCommandKeyTable, std::move(writer), 0, done);
  const macro::MacroConfig config = macro::ReadMacroConfig(GetUserDataFolder().str());
  const kbd::KeyTableWrite w = kbd::BuildKeyTableImage(m_DeviceKeyTable, keys, m_KeyMaps, config.Count());
  // Nothing goes where the keyboard holds this table already.
  if (!m_Link.Wants(kCommandKeyTable, kbd::TableContent(w.image, m_DeviceInfo.KeyCount())))
    return Finish(zelproto::kResultOk, done);
  return IssueTableWrite(kCommandKeyTable, w.image, bank, &CDeviceCommandChannel::WriteKeyTable, done,
                         std::move(writer));
}

int CMarluneKeyboardDevice::IssueTableWrite(int command, const kbd::TableImage& image, int bank, TableWriter write,
                                            const CommandDone& done, SectionWriter writer) {
  return IssueCommandWith<InfoRead>(
      command, true,
      [image, bank, write](CDeviceCommandChannel& ch, InfoRead& info) {
        RefreshInfo(ch, info);
        CConfigSession session(ch);
        if (session.Result() != zelproto::kResultOk) return session.Result();
        return (ch.*write)(image.data(), bank);
      },
      [this, done, command](int result, InfoRead& info) {
        TakeDeviceInfo(info);
        RecordKnown(command);
        if (done) done(result);
      },
      std::move(writer));
}

int CMarluneKeyboardDevice::SendCurrentKeyTable(int bank, CommandDone done) {
  return SendKeyTable(bank, m_KeyTable, std::move(done));
}

int CMarluneKeyboardDevice::SendAltKeyTable(int bank, std::vector<KeyAssignPair> keys, CommandDone done) {
  // The table sent is the page's from now on: a write made again later
  // carries it, not the one the page held before.
  if (&keys != &m_AltKeyTable) m_AltKeyTable = keys;
  SectionWriter writer = [this, bank](CommandDone then) { SendCurrentAltKeyTable(bank, std::move(then)); };
  if (!m_CommandChannel.IsOpen() || !m_bKeyTableRead)
    return DeferWrite(kCommandAltKeyTable, std::move(writer), 0, done);
  const kbd::TableImage image = kbd::BuildAltKeyTableImage(m_AltKeyImage, keys, m_KeyMaps);
  return IssueTableWrite(kCommandAltKeyTable, image, bank, &CDeviceCommandChannel::WriteAltKeyTable, done,
                         std::move(writer));
}

int CMarluneKeyboardDevice::SendCurrentAltKeyTable(int bank, CommandDone done) {
  return SendAltKeyTable(bank, m_AltKeyTable, std::move(done));
}

int CMarluneKeyboardDevice::SendMacros(std::vector<int> macros, CommandDone done) {
  const CDuiString folder = GetUserDataFolder();
  const macro::MacroConfig config = macro::ReadMacroConfig(folder.str());
  const bool any = config.present && !macros.empty();
  const std::vector<macro::Record> records =
      any ? macro::ReadMacroRecords(folder.str(), config, macros) : std::vector<macro::Record>{};
  const std::size_t size = macro::ImageSize(records);
  std::vector<std::uint8_t> image = any ? macro::BuildImage(records) : std::vector<std::uint8_t>{};
  // Made again from the macros the page's key list then uses.
  SectionWriter writer = [this](CommandDone then) { SendMacros(GetMacroList(), std::move(then)); };
  // A write that did not reach the keyboard is reported with the channel's
  // (negative) result; no reply counts as a failed write.
  if (!m_CommandChannel.IsOpen()) {
    if (!any) return DeferWrite(kCommandMacros, std::move(writer), 0, done);
    if (const int over = macro::OverCapacity(size, m_DeviceInfo.MacroCapacity())) return Finish(over, done);
    if (image.empty()) return Finish(-1, done);
    return DeferWrite(kCommandMacros, std::move(writer), zelproto::kResultWriteFailed, done);
  }
  if (any && !image.empty() && !m_Link.Wants(kCommandMacros, image, 0)) return Finish(0, done);
  // The capacity is the one the keyboard reports just before the write.
  return IssueCommandWith<InfoRead>(
      kCommandMacros, true,
      [any, image = std::move(image), size, known = m_DeviceInfo](CDeviceCommandChannel& ch, InfoRead& info) {
        RefreshInfo(ch, info);
        if (!any) return 0;
        const DeviceInfoBlock& now = info.read ? info.info : known;
        if (const int over = macro::OverCapacity(size, now.MacroCapacity())) return over;
        if (image.empty()) return -1;
        auto failure = [](int result) { return result < 0 ? result : zelproto::kResultWriteFailed; };
        CConfigSession session(ch);
        if (session.Result() != zelproto::kResultOk) return failure(session.Result());
        const int result = ch.WriteMacroData(image.data(), static_cast<int>(image.size()));
        return result == zelproto::kResultOk ? 0 : failure(result);
      },
      [this, done](int result, InfoRead& info) {
        TakeDeviceInfo(info);
        RecordKnown(kCommandMacros);
        if (done) done(result);
      },
      std::move(writer));
}

void CMarluneKeyboardDevice::ReadLightBlock(CommandDone then) { ReadSlotBlock(std::move(then), false); }

void CMarluneKeyboardDevice::ReadSlotBlock(CommandDone then, bool followingSlot) {
  m_CommandChannel.SetLightSync(false);
  if (!m_CommandChannel.IsOpen()) {
    Finish(0, std::move(then));
    return;
  }
  struct Read {
    std::uint8_t active = 0;
    kbd::LightBlock raw{};
  };
  IssueRead<Read>(
      [](CDeviceCommandChannel& ch, Read& r) {
        const int slot = ch.ReadProfileBlock(&r.active, 1, 0);
        if (slot != zelproto::kResultOk) return slot;
        if (r.active > kbd::kMaxLightSlot) return static_cast<int>(zelproto::kResultNoReply);
        return ch.ReadProfileBlock(r.raw.data(), kbd::kLightBlockBytes, r.active * kbd::kLightBlockStride);
      },
      [this, then = std::move(then), followingSlot](int result, Read& r) {
        if (result == zelproto::kResultOk) ApplyLightBlock(r.active, r.raw, followingSlot);
        if (then) then(result);
      });
}

void CMarluneKeyboardDevice::ApplyLightBlock(std::uint8_t active, const kbd::LightBlock& raw, bool followingSlot) {
  const kbd::LightBlock kept = kbd::KeptBlock(raw, active, m_EffectCodes);
  {
    std::lock_guard<std::mutex> hold(m_LightBlockLock);
    m_ActiveSlot = active;
    m_LastLightBlock = kept;
  }
  m_ShownSlot = active;
  m_ShownSlotLead = raw[kbd::kBlockSlot];
  const int before = m_LightInfo.mode;
  kbd::LightBlockRead read = kbd::ApplyLightBlock(kept, m_LightInfo, m_KeyOptions);
  const bool attach = AttachReadsMissing();
  // Slot 0 is the profile's: another slot's light is shown as the keyboard
  // holds it, but never taken into the profile.
  const bool profileSlot = active == 0;
  // A change of the user's that the keyboard has not taken stands over what
  // a read brings until it does: over an attach's, a block the keyboard went
  // without or refused; over any read, a write still under way, which was
  // handed over after the read and reaches the keyboard after it.
  const bool stands =
      profileSlot && ((attach && ResendsAfterReads(kCommandProfileBlock)) || m_Link.IsUnderWay(kCommandProfileBlock));
  if ((attach && profileSlot) || stands) {
    // Changes made while the keyboard was not read go over what it holds:
    // the writes held for the reads carry both. Over a change the keyboard
    // has not taken, each field the page holds otherwise than the keyboard
    // is the user's.
    ReadFields shown = stands ? ReadFields{read.light, read.options} : m_ShownBeforeRead;
    KeepChanges(shown.light, m_Profile.GetLightInfo(), read.light, &LightInfo::mode, &LightInfo::brightness,
                &LightInfo::speed, &LightInfo::direction, &LightInfo::multiColor, &LightInfo::red, &LightInfo::green,
                &LightInfo::blue, &LightInfo::zzccLedMode, &LightInfo::customGroup);
    KeepChanges(shown.options, m_Profile.GetSystemSettings(), read.options, &KeyboardSystemSettings::key6Flag,
                &KeyboardSystemSettings::winFlag, &KeyboardSystemSettings::wFlag);
    if (attach) m_ShownBeforeRead = shown;
  }
  // The keyboard met through the other transport, in another slot, or just
  // gone into a slot, gets the user's switches rather than giving its own to
  // the profile; a reload (the keyboard changed them itself) takes its own.
  // A profile made at this start takes what slot 0 holds, its polling rate
  // too, and the attach writes nothing of it.
  const bool made = profileSlot && !stands && AttachTakes(kCommandProfileBlock);
  if (made && kept[kbd::kBlockPollingRate] <= 3) read.options.pollingRate = kept[kbd::kBlockPollingRate];
  const bool otherTransport = attach && !made && m_ReadWireless && *m_ReadWireless != m_CommandChannel.IsWireless();
  const bool usersSwitches = otherTransport || followingSlot || (attach && !profileSlot);
  if (usersSwitches) {
    const KeyboardSystemSettings mine = m_Profile.GetSystemSettings();
    read.options.key6Flag = mine.key6Flag;
    read.options.winFlag = mine.winFlag;
    read.options.wFlag = mine.wFlag;
  }
  if (attach) m_ReadWireless = m_CommandChannel.IsWireless();
  // Back in slot 0 the page shows the profile's light again, which the user
  // may have changed (another profile chosen) while the keyboard was away.
  const bool profileLight = followingSlot && profileSlot;
  if (profileLight) read.light = m_Profile.GetLightInfo();
  StoreLight(read.light);
  if (read.light.mode != before || read.light.mode == 20) StartLightEffect(read.light.mode, !profileLight);
  m_KeyOptions = read.options;
  const bool takesLight = profileSlot && !profileLight;
  if (takesLight) m_Profile.SetLightInfo(m_LightInfo);
  if (!usersSwitches) m_Profile.SetSystemSettings(m_KeyOptions);
  if (made) ProfileTookDevice();
  if (takesLight || !usersSwitches) m_Profile.Save();
  // The block of the slot the keyboard plays is one section, whatever the
  // slot: its content names the slot.
  m_Link.Know(kCommandProfileBlock, kbd::HeldContent(kept, m_LightInfo, m_KeyOptions, m_EffectCodes));
  // Gone since the read: the next attach reads the block again. An
  // attach's block is decided with the other sections once the reads are
  // in (DecideAttach).
  if (!m_CommandChannel.IsOpen() || attach) return;
  // What the page shows and the keyboard does not hold (the polling rate,
  // which the page never takes from a read, the user's switches) goes to it
  // where the block differs.
  CDeviceLink::WhereItDiffers only(m_Link, true);
  SendProfileSettings(0, 0, 0, 0, 0);
}

int CMarluneKeyboardDevice::SendProfileSettings(int slot, int value, int, int, int, CommandDone done) {
  if (slot < 0 || slot > kbd::kMaxLightSlot) return Finish(0, done);
  // The block goes to the slot the page shows, the one the keyboard is in:
  // slot 0 with the profile's light, another slot with its own as shown.
  // Byte 0 of slot 0's block is the active slot (value keeps the keyboard
  // in slot 0); another slot's byte 0 is the slot before's last byte, which
  // goes back as read.
  std::uint8_t target = 0;
  const kbd::LightBlock block = BlockToWrite(value, target);
  // The block is the one the keyboard gave with the change laid over it:
  // while it is unread the link holds the write, and builds it again once
  // it is in.
  SectionWriter writer = [this, slot, value](CommandDone then) {
    SendProfileSettings(slot, value, 0, 0, 0, std::move(then));
  };
  const int section = kCommandProfileBlock + slot * kCommandSlotStride;
  if (!m_CommandChannel.IsOpen()) return DeferWrite(section, std::move(writer), 0, done);
  // Nothing goes where the keyboard holds this block in the slot already.
  if (!m_Link.Wants(section, kbd::WrittenContent(target, block))) return Finish(zelproto::kResultOk, done);
  return IssueCommand(
      section, true,
      [block, target](CDeviceCommandChannel& ch) {
        CConfigSession session(ch);
        if (session.Result() != zelproto::kResultOk) return session.Result();
        return ch.WriteProfileBlock(block.data(), kbd::kLightBlockBytes, target * kbd::kLightBlockStride);
      },
      std::move(done), std::move(writer));
}

kbd::LightBlock CMarluneKeyboardDevice::BlockToWrite(int value, std::uint8_t& target) {
  target = m_ShownSlot;
  const LightInfo light = target == 0 ? m_Profile.GetLightInfo() : m_LightInfo;
  const std::uint8_t lead = target == 0 ? static_cast<std::uint8_t>(value) : m_ShownSlotLead;
  return kbd::BuildLightBlock(LastLightBlock(), light, m_Profile.GetSystemSettings(), lead, m_EffectCodes);
}

const pagesections::Row<CMarluneKeyboardDevice> CMarluneKeyboardDevice::kSections[4] = {
    // The block of the slot the keyboard plays is one section, whatever the
    // slot: its content names the slot. The read takes it as it comes in
    // (ApplyLightBlock), as it follows the keyboard's own slot.
    {kCommandProfileBlock, pagesections::Where::kProfileBlock, kbd::kBlockIgnored, nullptr, nullptr,
     &CMarluneKeyboardDevice::BuiltSlotBlock, &CMarluneKeyboardDevice::WriteSlotBlock},
    // Before the macro image: it is built from the keys.
    {kCommandKeyTable,
     pagesections::Where::kKeyTable,
     {},
     nullptr,
     &CMarluneKeyboardDevice::TakeKeyTable,
     &CMarluneKeyboardDevice::BuiltKeyTable,
     &CMarluneKeyboardDevice::WriteKeyTable},
    {kCommandMacros,
     pagesections::Where::kMacroImage,
     {},
     nullptr,
     &CMarluneKeyboardDevice::TakeMacroImage,
     &CMarluneKeyboardDevice::BuiltMacroImage,
     &CMarluneKeyboardDevice::WriteMacroImage},
    // The read takes them as they come in (ReadCustomColors); an LED no key
    // of the page lights counts as the keyboard holds it.
    {kCommandKeyColors,
     pagesections::Where::kKeyColors,
     {},
     &CMarluneKeyboardDevice::ColorSection,
     nullptr,
     &CMarluneKeyboardDevice::BuiltKeyColors,
     &CMarluneKeyboardDevice::WriteKeyColors},
};

std::vector<pagesections::Bound> CMarluneKeyboardDevice::Sections() { return pagesections::Bind(this, kSections); }

std::optional<CDeviceLink::Content> CMarluneKeyboardDevice::BuiltSlotBlock() {
  std::uint8_t target = 0;
  const kbd::LightBlock block = BlockToWrite(0, target);
  return kbd::WrittenContent(target, block);
}

std::optional<CDeviceLink::Content> CMarluneKeyboardDevice::BuiltKeyTable() {
  if (!m_bKeyTableRead) return std::nullopt;
  const macro::MacroConfig config = macro::ReadMacroConfig(GetUserDataFolder().str());
  const kbd::KeyTableWrite w = kbd::BuildKeyTableImage(m_DeviceKeyTable, m_KeyTable, m_KeyMaps, config.Count());
  return kbd::TableContent(w.image, m_DeviceInfo.KeyCount());
}

bool CMarluneKeyboardDevice::TakeKeyTable(const std::optional<CDeviceLink::Content>& held) {
  if (!held || !CMarluneUSBDevice::TakeKeyTable(
                   m_KeyTable,
                   [this](int key) {
                     if (key >= kbd::kRealKeys) return -1;
                     const std::uint8_t h = m_KeyMaps.hardware[static_cast<std::size_t>(key)];
                     return h == kbd::kNone ? -1 : static_cast<int>(h);
                   },
                   *held))
    return false;
  m_Profile.SetKeyList(m_KeyTable);
  m_Profile.Save();
  // The keys tab draws what the keys do now, marks of changed keys included.
  LabelKeys();
  return true;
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
  if (!IsKeyPlaced(m_nSelectedKey)) m_UnplacedKeyChanges.insert(m_nSelectedKey);
}
