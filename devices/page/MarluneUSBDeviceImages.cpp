// The images no read brings back (the macro image, the recoil image): what
// each device was last given of them whole, kept per kind of device in the
// configuration folder rather than beside the profiles, since the data folder
// may be put back from an older copy that would then claim the old images.
#include "core/TextHelpers.h"
#include "devices/page/MacroImage.h"
#include "devices/page/MarluneUSBDevice.h"
#include "platform/shell/folders.h"

namespace {

std::optional<heldimages::Content>* FieldOf(heldimages::HeldImages& held, int section) {
  switch (section) {
    case kCommandKeyTable:
      return &held.keys;
    case kCommandMacros:
      return &held.macros;
    case kCommandShootData:
      return &held.recoil;
    default:
      return nullptr;
  }
}

}  // namespace

std::wstring CMarluneUSBDevice::HeldRecordPath() const {
  if (m_strDeviceFolderName.IsEmpty()) return {};
  return platform::ConfigFolder() + L"/ZELMORA/" + m_strDeviceFolderName.GetData() + L".images.json";
}

heldimages::HeldImages& CMarluneUSBDevice::HeldRecord() {
  if (m_bHeldImagesRead) return m_HeldImages;
  m_bHeldImagesRead = true;
  const std::wstring path = HeldRecordPath();
  if (path.empty()) return m_HeldImages;
  JsonFileState state = JsonFileState::kMissing;
  const Json::Value doc = m_JsonHelper.LoadJsonFile(path, &state);
  std::string problem;
  m_HeldImages = heldimages::FromJson(doc, &problem);
  if (state != JsonFileState::kParsed && state != JsonFileState::kMissing) problem = "it does not read as JSON";
  // Whatever is wrong with it only makes the images unknown: they are written again.
  if (!problem.empty())
    DebugOutput(L"the record of the device's images is left out in part: " + Utf8ToWide(problem.c_str()) + L"\n");
  m_SavedHeldImages = m_HeldImages;
  return m_HeldImages;
}

void CMarluneUSBDevice::SaveHeldRecord() {
  if (m_HeldImages == m_SavedHeldImages) return;
  const std::wstring path = HeldRecordPath();
  if (path.empty()) return;
  m_SavedHeldImages = m_HeldImages;
  m_JsonHelper.WriteJsonFile(path, heldimages::ToJson(m_HeldImages));
}

void CMarluneUSBDevice::MeetImages(const CDeviceLink::Content& keys, const std::vector<int>& images) {
  if (!AttachReadsMissing()) return;
  heldimages::HeldImages& held = HeldRecord();
  // Another key table than the one this program left: the device was set
  // up elsewhere, and its images may be anything.
  if (held.keys != keys) held = {keys, std::nullopt, std::nullopt};
  for (int section : images) {
    std::optional<heldimages::Content>* kept = FieldOf(held, section);
    // A change the user made while the device was away goes after the reads
    // as made: the record, no read, is all that says the device holds it.
    if (!kept || m_Link.IsDue(section)) continue;
    if (*kept) m_Link.Know(section, **kept);
  }
  SaveHeldRecord();
}

void CMarluneUSBDevice::TakeHeldImage(int section, std::optional<CDeviceLink::Content> wanted) {
  std::optional<heldimages::Content>* kept = FieldOf(HeldRecord(), section);
  if (!kept || !wanted || *kept == wanted) return;
  m_Link.Know(section, *wanted);
  *kept = std::move(wanted);
  SaveHeldRecord();
}

bool CMarluneUSBDevice::TakeKeyTable(std::vector<KeyAssignPair>& keys, const std::function<int(int)>& hardwareOf,
                                     const CDeviceLink::Content& table) {
  // The macro image the device holds, where this program gave it with this
  // very key table.
  const heldimages::HeldImages& held = HeldRecord();
  const std::wstring folder = GetUserDataFolder().GetData();
  const macro::MacroConfig config = macro::ReadMacroConfig(folder);
  std::vector<int> imageMacros;
  if (held.keys == table && held.macros) imageMacros = macro::MacrosOfImage(folder, config, *held.macros);
  bool changed = false;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const int h = hardwareOf(static_cast<int>(k));
    if (h < 0) continue;
    const std::size_t at = 3 * static_cast<std::size_t>(h);
    if (at + 2 >= table.size()) continue;
    KeyAssignment read = keys[k].assignment;
    read.type = table[at];
    read.code1 = table[at + 1];
    read.code2 = table[at + 2];
    if (read.type == kKeyTypeMacro || read.type == kKeyTypeMacroRepeat) {
      // The device numbers its macros by their place in its image.
      const std::size_t place = read.code1;
      if (place >= imageMacros.size() || imageMacros[place] < 0) continue;
      read.code1 = static_cast<std::uint8_t>(imageMacros[place]);
    }
    if (KeyAssignmentEquals(read, keys[k].assignment)) continue;
    keys[k].assignment = read;
    changed = true;
  }
  return changed;
}

void CMarluneUSBDevice::RecordKnown(int section) {
  std::optional<heldimages::Content>* kept = FieldOf(HeldRecord(), section);
  if (!kept) return;
  *kept = m_Link.Known(section);
  SaveHeldRecord();
}

std::optional<CDeviceLink::Content> CMarluneUSBDevice::BuiltMacroImage() {
  std::vector<std::uint8_t> image =
      macro::ImageToSend(GetUserDataFolder().str(), GetMacroList(), m_DeviceInfo.MacroCapacity());
  if (image.empty()) return std::nullopt;
  return image;
}

bool CMarluneUSBDevice::TakeMacroImage(const std::optional<CDeviceLink::Content>&) {
  TakeHeldImage(kCommandMacros, BuiltMacroImage());
  return false;
}
