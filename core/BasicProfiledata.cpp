/*
 * Moves one device's settings between the profile file, a section held in memory and typed
 * records. A load copies the device's entry, or the default one when the file has none, into the
 * section; getters and setters then work on that copy, and a save puts it back among the other
 * devices' entries. The light library is cached apart from this, and the current light record's
 * mode selects the custom effect within it. Custom effects therefore need the library and the
 * light record loaded first. The mutex is recursive because the locked methods call one another.
 */
#include "core/BasicProfiledata.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "core/ProfiledataJson.h"
#include "core/TextHelpers.h"
#include "platform/shell/folders.h"

using namespace profjson;

namespace {

// Accepted device indices run from 0 to 15.
constexpr int kMaxDeviceIndex = 15;

// The value is cut to its low byte before the limit applies, so 256 reads as 0.
std::uint8_t ClampBrightness(long long v) {
  return std::min<std::uint8_t>(static_cast<std::uint8_t>(v), kMaxLightBrightness);
}
std::uint8_t ClampSpeed(long long v) { return std::min<std::uint8_t>(static_cast<std::uint8_t>(v), kMaxLightSpeed); }

// What a rewrite of the file at path may do with what it holds.
enum class Rewrite { kFree, kKeepFirst, kNever };

// A file that is there but could not be read (no regular file, no
// permission) is never written over; one that read as something we cannot
// keep (no JSON object, "Device" no array, too large) is kept aside first.
Rewrite RewriteOf(JsonFileState state, const Json::Value& doc) {
  // The order matters: an unreadable file must be ruled out before its contents are judged, since
  // doc says nothing about it.
  if (state == JsonFileState::kUnreadable) return Rewrite::kNever;
  if (CJsonFileHelper::HoldsUnreadData(state)) return Rewrite::kKeepFirst;
  if (state != JsonFileState::kParsed || doc.isNull()) return Rewrite::kFree;
  if (!doc.isObject()) return Rewrite::kKeepFirst;
  const Json::Value* device = Get(doc, "Device");
  // A missing "Device" is no obstacle, as PutEntry creates it. One of another type would be lost
  // in the rewrite, so the file is kept aside first.
  return device && !device->isArray() ? Rewrite::kKeepFirst : Rewrite::kFree;
}

// Whether the file at path may now be replaced.
bool MayReplace(const std::wstring& path, JsonFileState state, const Json::Value& doc) {
  switch (RewriteOf(state, doc)) {
    case Rewrite::kFree:
      return true;
    case Rewrite::kKeepFirst:
      // When the copy cannot be kept aside, the answer is no and the file stays as it is.
      return platform::KeepAside(path);
    case Rewrite::kNever:
      DebugOutput(L"profile: " + path + L" cannot be read; it is not written over\n");
      return false;
  }
  return false;
}

// doc with "Device"[index] = value, keeping every other member and entry.
void PutEntry(Json::Value& doc, int index, const Json::Value& value) {
  if (!doc.isObject()) doc = Json::Value(Json::objectValue);
  Json::Value& device = doc["Device"];
  if (!device.isArray()) device = Json::Value(Json::arrayValue);
  // Writing past the end grows the array with nulls: index 3 in an empty array leaves entries 0 to
  // 2 null, and Entry treats those as missing.
  device[static_cast<Json::ArrayIndex>(index)] = value;
}

// Gives null for an entry that is missing or no object. The pointer points into doc, so it holds
// as long as doc is not changed.
const Json::Value* Entry(const Json::Value& doc, int index) {
  const Json::Value* device = Get(doc, "Device");
  const Json::Value* entry = device ? At(*device, index) : nullptr;
  return (entry && entry->isObject()) ? entry : nullptr;
}

// Keeps the last separator, so a file name can be appended directly: "a/b.json" gives "a/". A bare
// file name gives an empty string.
std::wstring FolderOf(const std::wstring& path) {
  const auto pos = path.find_last_of(L"\\/");
  return pos == std::wstring::npos ? std::wstring() : path.substr(0, pos + 1);
}

// These lists name the keys the matching readers look up, for LeaveNulls. A key added to a reader
// belongs here too.
constexpr std::initializer_list<const char*> kLightInfoKeys = {"SelectItem",  "Light",       "Speed",     "Fx",
                                                               "MultiColor",  "Red",         "Green",     "Blue",
                                                               "ZZCCLedMode", "CustomGroup", "OldLedmode"};
constexpr std::initializer_list<const char*> kAudioLightKeys = {"AudioMode", "BkColorR",    "BkColorG",
                                                                "BkColorB",  "FgColorR",    "FgColorG",
                                                                "FgColorB",  "7ColorFlags", "ColorTypeFlags"};
constexpr std::initializer_list<const char*> kLightListKeys = {
    "LEDREGMode", "LEDBrightness", "LEDSpeed", "LEDDirection", "LEDMultiColor", "red", "green", "blue"};

// Does not touch the present flag; ReadLightListArray sets that.
void ReadLightRecord(const Json::Value& e, LightInfo& r) {
  r.mode = Byte(e, "LEDREGMode");
  r.brightness = ClampBrightness(Int(e, "LEDBrightness"));
  r.speed = ClampSpeed(Int(e, "LEDSpeed"));
  r.direction = FlagByte(e, "LEDDirection");
  r.multiColor = FlagByte(e, "LEDMultiColor");
  r.red = Byte(e, "red");
  r.green = Byte(e, "green");
  r.blue = Byte(e, "blue");
}

}  // namespace

void CBasicProfiledata::SetProfilePath(const std::wstring& path) {
  Hold hold(lock_);
  if (!path.empty()) profile_path_ = path;
}

void CBasicProfiledata::SetDefaultProfilePath(const std::wstring& path) {
  Hold hold(lock_);
  if (!path.empty()) default_path_ = path;
}

void CBasicProfiledata::SetDeviceIndex(int index) {
  Hold hold(lock_);
  if (index >= 0 && index <= kMaxDeviceIndex) device_index_ = index;
}

// Fills target from the file's entry or else from the default file, and returns a copy of it. When
// seeding, it also writes the entry back to path if that file may be replaced.
Json::Value CBasicProfiledata::LoadInto(Json::Value& target, const std::wstring& path, bool* seeded) {
  Hold hold(lock_);
  JsonFileState state = JsonFileState::kMissing;
  Json::Value doc = file_.Load(path, &state);
  const Json::Value* entry = Entry(doc, device_index_);
  // Tells of the profile file alone: it is true even when the default file has no entry either.
  if (seeded) *seeded = !entry;
  if (entry) {
    target = *entry;
    return target;
  }
  const Json::Value defaults = json_.LoadJsonFile(default_path_);
  const Json::Value* seed = Entry(defaults, device_index_);
  // With no default entry the target becomes null, which the getters read as zeros and empty
  // lists.
  target = seed ? *seed : Json::Value();
  if (!seed) DebugOutput(L"profile: the default file " + default_path_ + L" has no device section to seed " + path);
  // No file to point at (no profile chosen): the defaults are shown, nothing is written.
  if (path.empty() || !MayReplace(path, state, doc)) return target;
  // The entry goes into the document as loaded, so the other devices' entries survive. The result
  // of the write does not change what is returned.
  PutEntry(doc, device_index_, target);
  WriteDocument(doc, path);
  return target;
}

Json::Value CBasicProfiledata::LoadSection(const std::wstring& path) {
  Hold hold(lock_);
  // A profile loaded reads its light library again.
  light_library_loaded_.clear();
  return LoadInto(section_, path, &seeded_);
}

// Leaves the seeded flag and the light library cache alone; both belong to the first section.
Json::Value CBasicProfiledata::LoadSecondSection(const std::wstring& path) {
  Hold hold(lock_);
  return LoadInto(second_section_, path);
}

// Saves work on copies so that the file I/O runs outside the lock and a
// light-thread read never waits for the disk.
bool CBasicProfiledata::Save() {
  Json::Value section;
  std::wstring path;
  {
    Hold hold(lock_);
    section = section_;
    path = profile_path_;
  }
  return SaveSection(section, path);
}

bool CBasicProfiledata::SaveSection(const Json::Value& value, const std::wstring& path) {
  // With no profile chosen there is nothing to write to, so this reports false.
  if (path.empty()) return false;
  // Read once, so the comparison and the write below use the same entry even if the index changes
  // meanwhile.
  const int index = GetDeviceIndex();
  JsonFileState state = JsonFileState::kMissing;
  Json::Value doc = file_.Load(path, &state);
  // Asked before the comparison, so a damaged file is kept aside before anything else happens to
  // it.
  if (!MayReplace(path, state, doc)) return false;
  // A save that changes nothing writes nothing (a 120 KB keyboard profile at
  // every attach's reads).
  if (const Json::Value* old = Entry(doc, index); old && *old == value) return true;
  // A file that went (kept aside when another program damaged it, or its
  // folder removed) comes back whole: its name and id with the section.
  if (doc.isNull()) doc = file_.LastGood(path);
  PutEntry(doc, index, value);
  return WriteDocument(doc, path);
}

bool CBasicProfiledata::SaveSecondTo(const std::wstring& path) {
  Json::Value section;
  {
    Hold hold(lock_);
    section = second_section_;
  }
  return SaveSection(section, path);
}

bool CBasicProfiledata::WriteDocument(const Json::Value& document, const std::wstring& path) {
  // A result other than 1 counts as a failed write.
  return file_.Write(path, document) == 1;
}

namespace {
// Starts at 1: a page that never read its library reads it.
std::atomic<unsigned> g_light_libraries{1};
}  // namespace

// Raises a number shared by the whole process; an object notices the difference at its next
// LoadLightLibrary. Relaxed order is enough because the counter announces no other data in memory.
void CBasicProfiledata::LightLibrariesChanged() { g_light_libraries.fetch_add(1, std::memory_order_relaxed); }

Json::Value CBasicProfiledata::LoadLightLibrary(const std::wstring& path) {
  Hold hold(lock_);
  // Taken before the file is read: a change announced during the read leaves the stored number
  // behind, and the next call reads again.
  const unsigned generation = g_light_libraries.load(std::memory_order_relaxed);
  // The cache holds while both path and number match. LoadSection clears the stored path to force
  // a new read for a non-empty path.
  if (path == light_library_loaded_ && generation == light_library_generation_) return light_library_;
  // Noted before the result is known, so a library that fails to load is remembered as null and
  // not tried again on each light change.
  light_library_loaded_ = path;
  light_library_generation_ = generation;
  light_library_ = json_.LoadJsonFile(path);
  if (!light_library_.isObject()) light_library_ = Json::Value();
  return light_library_;
}

// Also refreshes current_light_, whose mode GetCustomEffectSteps uses. LoadSection does not do
// that, so call this after a load and before asking for the steps.
LightInfo CBasicProfiledata::GetLightInfo() {
  Hold hold(lock_);
  LightInfo r;
  if (Json::Value* li = Look(section_, "LightInfo")) {
    r.mode = Byte(*li, "SelectItem");
    r.brightness = ClampBrightness(Int(*li, "Light"));
    r.speed = ClampSpeed(Int(*li, "Speed"));
    r.direction = Byte(*li, "Fx");
    r.multiColor = FlagByte(*li, "MultiColor");
    r.red = Byte(*li, "Red");
    r.green = Byte(*li, "Green");
    r.blue = Byte(*li, "Blue");
    r.zzccLedMode = Byte(*li, "ZZCCLedMode");
    r.customGroup = Byte(*li, "CustomGroup");
    r.oldMode = Byte(*li, "OldLedmode");
    LeaveNulls(*li, kLightInfoKeys);
  }
  // Without a "LightInfo" member the default record is stored, so no mode from an earlier profile
  // remains.
  current_light_ = r;
  return r;
}

void CBasicProfiledata::SetLightInfo(const LightInfo& r) {
  Hold hold(lock_);
  current_light_ = r;
  // Starts from an empty object: members of the old "LightInfo" that are not set below are gone
  // afterwards.
  Json::Value li(Json::objectValue);
  li["SelectItem"] = r.mode;
  li["Light"] = r.brightness;
  li["Speed"] = r.speed;
  li["Fx"] = r.direction;
  li["MultiColor"] = r.multiColor;
  li["Red"] = r.red;
  li["Green"] = r.green;
  li["Blue"] = r.blue;
  li["ZZCCLedMode"] = r.zzccLedMode;
  li["CustomGroup"] = r.customGroup;
  li["OldLedmode"] = r.oldMode;
  Member(section_, "LightInfo") = li;
}

AudioLightSettings CBasicProfiledata::GetAudioLightInfo() {
  Hold hold(lock_);
  AudioLightSettings r;
  if (Json::Value* a = Look(section_, "AudioLightInfo")) {
    r.mode = Byte(*a, "AudioMode");
    r.bkRed = Byte(*a, "BkColorR");
    r.bkGreen = Byte(*a, "BkColorG");
    r.bkBlue = Byte(*a, "BkColorB");
    r.fgRed = Byte(*a, "FgColorR");
    r.fgGreen = Byte(*a, "FgColorG");
    r.fgBlue = Byte(*a, "FgColorB");
    r.sevenColor = FlagByte(*a, "7ColorFlags");
    r.colorType = FlagByte(*a, "ColorTypeFlags");
    LeaveNulls(*a, kAudioLightKeys);
  }
  return r;
}

// Replaces the whole "AudioLightInfo" object in memory; Save brings it to the file.
void CBasicProfiledata::SetAudioLightInfo(const AudioLightSettings& r) {
  Hold hold(lock_);
  Json::Value a(Json::objectValue);
  a["AudioMode"] = r.mode;
  a["BkColorR"] = r.bkRed;
  a["BkColorG"] = r.bkGreen;
  a["BkColorB"] = r.bkBlue;
  a["FgColorR"] = r.fgRed;
  a["FgColorG"] = r.fgGreen;
  a["FgColorB"] = r.fgBlue;
  a["7ColorFlags"] = r.sevenColor;
  a["ColorTypeFlags"] = r.colorType;
  Member(section_, "AudioLightInfo") = a;
}

std::vector<LightInfo> CBasicProfiledata::GetLightList() {
  Hold hold(lock_);
  Json::Value* list = Look(section_, "LightList");
  // Limits the result: 200 entries in the file give 170 records. The list is touched for a count
  // above 0, so a missing list gives an empty vector.
  const unsigned n = std::min(Size(list), kMaxProfileLeds);
  std::vector<LightInfo> out(n);
  if (n) ReadLightListArray(*list, out, static_cast<int>(n));
  for (unsigned i = 0; i < n; ++i) LeaveNulls((*list)[i], kLightListKeys);
  return out;
}

// Follows the library's "LightInfo" by device index and then by the current mode to a "Guid", and
// reads the steps from the file of that name. A missing link along the way gives an empty list.
std::vector<LightEffectStep> CBasicProfiledata::GetCustomEffectSteps() {
  Hold hold(lock_);
  std::vector<LightEffectStep> steps;
  const Json::Value* lists = Get(light_library_, "LightInfo");
  const Json::Value* list = lists ? At(*lists, device_index_) : nullptr;
  const Json::Value* entry = list ? At(*list, current_light_.mode) : nullptr;
  const std::string guid = entry ? Text(Get(*entry, "Guid")) : std::string();
  // The text becomes part of a path below, so it is checked first. An empty name ends quietly; a
  // rejected one is logged.
  if (!IsValidEffectGuid(guid)) {
    if (!guid.empty()) DebugOutput(L"profile: ignoring the saved effect name \"" + Utf8ToWide(guid.c_str()) + L"\"");
    return steps;
  }
  std::wstring folder = FolderOf(light_library_path_);
  // Without a folder in the library path, the effect is looked for beside the profile.
  if (folder.empty()) folder = FolderOf(profile_path_);
  if (folder.empty()) return steps;
  // A guid "abc-1" leads to "abc-1.light" in that folder.
  const Json::Value doc = json_.LoadJsonFile(folder + Utf8ToWide(guid.c_str()) + L".light");
  const Json::Value* effects = Get(doc, "LEDEffectList");
  const unsigned n = std::min(Size(effects), kMaxEffectSteps);
  steps.resize(n);
  for (unsigned i = 0; i < n; ++i) {
    const Json::Value* e = At(*effects, i);
    // The vector already has its full size, so a skipped element keeps a default step and later
    // steps keep their positions.
    if (!e) continue;
    LightInfo& r = steps[i].light;
    r.mode = Byte(*e, "LEDREGMode");
    r.direction = Byte(*e, "LEDDirection");
    r.brightness = ClampBrightness(Int(*e, "LEDBrightness"));
    r.speed = ClampSpeed(Int(*e, "LEDSpeed"));
    r.multiColor = Byte(*e, "LEDMultiColor");
    r.red = Byte(*e, "red");
    r.green = Byte(*e, "green");
    r.blue = Byte(*e, "blue");
    steps[i].timeMs = Int32(Get(*e, "Time"));
    // The key is spelled as the data is read; another spelling would not find the same member.
    steps[i].cycles = Int32(Get(*e, "Cyle"));
  }
  return steps;
}

// Takes the section as a parameter so that both sections share it; the caller holds the lock.
std::vector<KeyAssignPair> CBasicProfiledata::ReadKeyList(Json::Value& section) {
  Json::Value* list = Look(section, "KeyList");
  const unsigned n = std::min(Size(list), kMaxProfileKeys);
  std::vector<KeyAssignPair> keys(n);
  for (unsigned i = 0; i < n; ++i) {
    const Json::Value* e = At(*list, i);
    // A key's position in the list serves as its id, so the order of the entries matters. An
    // absent entry is unpacked from code 0 with that id.
    const auto id = static_cast<std::uint16_t>(i);
    keys[i].assignment = UnpackKeyCode(e ? static_cast<std::uint32_t>(Int(*e, "Assignment")) : 0, id);
    keys[i].defaultAssignment = UnpackKeyCode(e ? static_cast<std::uint32_t>(Int(*e, "DefaultAssignment")) : 0, id);
    LeaveNulls((*list)[i], {"Assignment", "DefaultAssignment"});
  }
  return keys;
}

// Writes "Assignment" alone and leaves "DefaultAssignment" as it was. Entries beyond the end of
// keys stay unchanged.
void CBasicProfiledata::WriteKeyList(Json::Value& section, const std::vector<KeyAssignPair>& keys) {
  Json::Value& list = Member(section, "KeyList");
  for (size_t i = 0; i < keys.size(); ++i) {
    Json::Value* e = Element(list, static_cast<long long>(i));
    // The first element that cannot be had ends the loop, and the remaining keys are not written.
    if (!e) break;
    Member(*e, "Assignment") = PackKeyCode(keys[i].assignment);
  }
}

std::vector<KeyAssignPair> CBasicProfiledata::GetKeyList() {
  Hold hold(lock_);
  return ReadKeyList(section_);
}
void CBasicProfiledata::SetKeyList(const std::vector<KeyAssignPair>& keys) {
  Hold hold(lock_);
  WriteKeyList(section_, keys);
}
std::vector<KeyAssignPair> CBasicProfiledata::GetSecondKeyList() {
  Hold hold(lock_);
  return ReadKeyList(second_section_);
}
// Changes the second section in memory; SaveSecondTo writes it out, while Save covers the first
// section.
void CBasicProfiledata::SetSecondKeyList(const std::vector<KeyAssignPair>& keys) {
  Hold hold(lock_);
  WriteKeyList(second_section_, keys);
}

bool ParseMacroStep(const Json::Value& event, MacroStep& step) {
  // Anything but "down", a missing action included, counts as a release.
  const bool down = Text(Get(event, "Action")) == "down";
  long long delay = 0;
  // A missing delay, or a boolean one, stays 0. For text, "12ms" gives 12 and "abc" gives 0.
  if (const Json::Value* d = Get(event, "Delay")) {
    // As atoi reads text: blanks, a sign, then digits (saturating).
    if (d->isString()) delay = std::strtoll(d->asCString(), nullptr, 10);
    else if (!d->isBool()) delay = Int(d);
  }
  // The device takes 16 bits: "70000" goes as 0x1170, as it always has.
  step.delayLow = static_cast<std::uint8_t>(delay & 0xFF);
  // For a delay of 1000, which is 0x03E8, the low byte is 0xE8 and this one 0x03.
  step.delayHigh = static_cast<std::uint8_t>((delay >> 8) & 0xFF);
  // The top bit marks a press: type 1 becomes 0x81 when down and stays 0x01 otherwise.
  step.type = static_cast<std::uint8_t>(Byte(event, "Type") | (down ? 0x80 : 0));
  step.button = Byte(event, "Button");
  return true;
}

bool ReadLightListArray(const Json::Value& array, std::vector<LightInfo>& list, int count) {
  // A negative count reads nothing, and a count above the list's size stops at its end, so the
  // caller sizes the list beforehand.
  const size_t n = std::min<size_t>(count < 0 ? 0 : static_cast<size_t>(count), list.size());
  for (size_t i = 0; i < n; ++i) {
    LightInfo& r = list[i];
    const Json::Value* e = At(array, static_cast<long long>(i));
    if (e && e->isObject()) {
      r.present = 1;
      ReadLightRecord(*e, r);
    } else {
      r.present = 0;
      // Clears what an earlier read may have left, as the list can be reused; fields outside the
      // list record keep their values.
      r.mode = r.brightness = r.speed = r.direction = r.multiColor = r.red = r.green = r.blue = 0;
    }
  }
  return true;
}

bool IsValidEffectGuid(const std::string& guid) {
  if (guid.empty() || guid.size() > 128) return false;
  // The ranges are written out so that the result does not depend on the locale. A dot, a slash or
  // a character outside ASCII falls in none of them, so the name cannot lead to another folder.
  return std::all_of(guid.begin(), guid.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}
