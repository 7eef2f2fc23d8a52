/*
 * Merges USB ids from two JSON files and joins them with the fixed model rows into lookup tables.
 * Reading starts from placeholder ids; the shipped file and then the administrator's file replace
 * the entries that read whole, and each fault becomes a text for the caller or the debug output.
 * The Build functions depend on nothing but the ids they are given, while the table getters build
 * once and keep the result for the life of the process. Compile-time checks guard the model lists,
 * because rows are found by position and partners by kind.
 */
#include "core/DeviceTables.h"

#include <json/json.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <iterator>

#include "core/JsonFileHelper.h"
#include "core/TextHelpers.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

// Two rows are equal when ids, interface, collection, kinds and usages all agree.
bool DeviceIdentity::operator==(const DeviceIdentity& o) const {
  return vendorId == o.vendorId && productId == o.productId && interfaceNumber == o.interfaceNumber &&
         collectionNumber == o.collectionNumber && deviceKind == o.deviceKind && subKind == o.subKind &&
         usagePage == o.usagePage && usage == o.usage;
}

namespace {

// An id is a JSON integer or a text: "0x1209" (hexadecimal) or "4617" (decimal); 0..0xFFFF.
bool ReadId(const Json::Value& v, WORD& out) {
  long long n = -1;
  if (v.isBool()) return false;
  // JsonCpp also counts a real number without a fraction as an integer, so 4617.0 passes and
  // 4617.5 ends as a problem.
  if (v.isInt64()) {
    n = v.asInt64();
  } else if (v.isString()) {
    std::string s = v.asString();
    int base = 10;
    // A bare "0x" is too short for this branch and is then refused as decimal text because of its
    // "x".
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      s = s.substr(2);
      base = 16;
    }
    // At most eight digits are taken, leading zeros included, so the sum below cannot overflow a
    // long long before the range check. "0x00001209" still passes.
    if (s.empty() || s.size() > 8) return false;
    n = 0;
    for (char ch : s) {
      int digit = -1;
      if (ch >= '0' && ch <= '9') digit = ch - '0';
      else if (base == 16 && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
      else if (base == 16 && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
      if (digit < 0) return false;
      // For "0x1209" n runs through 1, 18, 288 and 4617.
      n = n * base + digit;
    }
  } else {
    return false;
  }
  // Both forms meet here, so a negative integer or a text such as "70000" is refused before the
  // cast could cut it to 16 bits.
  if (n < 0 || n > 0xFFFF) return false;
  out = static_cast<WORD>(n);
  return true;
}

// The order is that of the slots in ReadEntries, which pairs the two lists by index.
constexpr const char* kIdKinds[] = {"keyboard", "keyboard_receiver", "mouse", "mouse_receiver", "mousepad", "headset"};

// What is wrong with one entry, naming it; empty when it reads whole.
std::wstring EntryProblem(const Json::Value& entry, const char* key, DeviceUsbIds* ids) {
  const std::wstring name = L"entry \"" + Utf8ToWide(key) + L"\"";
  if (!entry.isObject()) return name + L" is not an object with \"vendorId\" and \"productId\"";
  // Both ids are gathered here first and stored together at the end. An entry with a good vendorId
  // and a bad productId therefore leaves *ids as it was instead of mixing two sources.
  WORD id[2] = {0, 0};
  const char* fields[2] = {"vendorId", "productId"};
  for (int i = 0; i < 2; ++i) {
    if (!entry.isMember(fields[i])) return name + L" has no \"" + Utf8ToWide(fields[i]) + L"\"";
    if (!ReadId(entry[fields[i]], id[i])) {
      return name + L": \"" + Utf8ToWide(fields[i]) +
             L"\" is no id (\"0x\" and up to four hexadecimal digits, or 0 to 65535)";
    }
  }
  *ids = {id[0], id[1]};
  return L"";
}

// Reads the entries of the file's object into ids; an entry it lacks keeps
// what ids held when absentKeeps, else counts as a problem. Unknown kinds
// are problems too (a misspelt "keybord" would otherwise pass unseen).
void ReadEntries(const Json::Value& doc, DeviceIdConfig& ids, const std::wstring& path, bool absentKeeps,
                 std::vector<std::wstring>* problems, std::vector<std::string>* given) {
  // Each slot belongs to the kind at the same index of kIdKinds; a new kind must go into both
  // lists at the same place.
  DeviceUsbIds* slots[] = {&ids.keyboard,      &ids.keyboardReceiver, &ids.mouse,
                           &ids.mouseReceiver, &ids.mousePad,         &ids.headset};
  for (size_t k = 0; k < std::size(kIdKinds); ++k) {
    const char* key = kIdKinds[k];
    // The lookup takes the key as a begin and end pointer and gives null for an absent member,
    // without adding one to doc.
    const Json::Value* entry = doc.find(key, key + std::char_traits<char>::length(key));
    if (!entry) {
      if (!absentKeeps) problems->push_back(L"entry \"" + Utf8ToWide(key) + L"\" is missing in " + path);
      continue;
    }
    // A faulty entry is a problem whatever absentKeeps says, and its slot keeps the earlier ids.
    std::wstring why = EntryProblem(*entry, key, slots[k]);
    if (!why.empty()) {
      why += L" in ";
      problems->push_back(why += path);
    } else if (given) {
      given->push_back(key);
    }
  }
  // A second pass goes over what the file holds, since the loop above looks up known kinds and
  // would not notice other names.
  for (const std::string& member : doc.getMemberNames()) {
    // "_comment" and its like are notes for the reader.
    if (member.rfind('_', 0) == 0) continue;
    if (std::find(std::begin(kIdKinds), std::end(kIdKinds), member) != std::end(kIdKinds)) continue;
    problems->push_back(L"unknown entry \"" + Utf8ToWide(member.c_str()) + L"\" in " + path +
                        L" (the kinds are keyboard, keyboard_receiver, mouse, mouse_receiver, mousepad, headset)");
  }
}

// Without a caller to tell, each problem goes to the debug output with what
// the program does about it.
void Tell(const std::vector<std::wstring>& problems, const wchar_t* keeping) {
  for (const std::wstring& p : problems) {
    // The test relies on the opening words of the text made in ReadEntries; change both together.
    // An unknown entry has no slot, so there are no ids to keep for it.
    DebugOutput(L"device ids: " + p + (p.rfind(L"unknown entry", 0) == 0 ? L"; ignored" : keeping));
  }
}

// Every model's interfaces are listed, each once.
constexpr bool EachModelListedOnce() {
  for (const DeviceModel* model : kDeviceModels) {
    int seen = 0;
    for (const DeviceModel* listed : kInterfaceOrder) seen += SameModel(*listed, *model) ? 1 : 0;
    if (seen != 1) return false;
  }
  // The loop proves that each page model is listed once; equal sizes then rule out an additional
  // model that stands in kInterfaceOrder alone.
  return std::size(kInterfaceOrder) == std::size(kDeviceModels);
}
static_assert(EachModelListedOnce(), "kInterfaceOrder must list each model of kDeviceModels once");

// Two models never share a kind: a kind names its model.
constexpr bool KindsAreTheirModels() {
  constexpr int n = static_cast<int>(std::size(kDeviceModels));
  for (int i = 0; i < n; ++i) {
    const DeviceModel& a = *kDeviceModels[i];
    // A receiver kind of 0 means no receiver and may repeat. The two links of one model must
    // differ in kind, because BuildSupportedDeviceTable tells partners apart by it.
    if (a.wired.kind == 0 || a.wired.kind == a.receiver.kind) return false;
    for (int j = i + 1; j < n; ++j) {
      const DeviceModel& b = *kDeviceModels[j];
      for (WORD kind : {a.wired.kind, a.receiver.kind}) {
        if (kind != 0 && b.HasKind(kind)) return false;
      }
    }
  }
  return true;
}
static_assert(KindsAreTheirModels(),
              "each model needs a wired kind, and no kind (wired or receiver) may belong to two models");

// The in-use flag, the partner fields and the path keep their defaults here; partners are linked
// once all rows of the model exist.
DeviceIdentity Interface(const DeviceLink& link, WORD subKind, const DeviceInterfaceSpec& spec, DeviceUsbIds ids) {
  DeviceIdentity d;
  d.vendorId = ids.vendorId;
  d.productId = ids.productId;
  d.interfaceNumber = spec.interfaceNumber;
  d.collectionNumber = spec.collectionNumber;
  d.deviceKind = link.kind;
  d.subKind = subKind;
  d.usagePage = spec.usagePage;
  d.usage = spec.usage;
  return d;
}

// Why a file gave no JSON object, as the administrator would mend it.
std::wstring NoObject(const std::wstring& path, JsonFileState state) {
  switch (state) {
    case JsonFileState::kMissing:
      return path + L" is missing";
    case JsonFileState::kEmpty:
      return path + L" is empty";
    case JsonFileState::kUnparsable:
      return path + L" is malformed or cut off (no whole JSON text)";
    case JsonFileState::kTooLarge:
      return path + L" is too large for a list of device ids";
    case JsonFileState::kUnreadable:
      return path + L" cannot be read (no regular file, or no permission)";
    // Text that parsed but holds, say, an array at the top leaves the switch and gets the last
    // message.
    case JsonFileState::kParsed:
      break;
  }
  return path + L" is not a JSON object";
}

// The static is filled on the first call, so the interface table and the option table use the same
// ids even if a file changes between their first uses. An edited file takes effect at the next
// start of the program.
DeviceIdConfig LoadedIds() {
  static const DeviceIdConfig ids = ReadDeviceIds();
  return ids;
}

}  // namespace

std::wstring DeviceIdConfigPath() { return platform::ProgramFolder() + L"\\DefaultData\\device_ids.json"; }

DeviceIdConfig ReadDeviceIdConfig(const std::wstring& path, std::vector<std::wstring>* problems) {
  // Starting from a full set means that whatever cannot be read still has a value.
  DeviceIdConfig ids = PlaceholderDeviceIds();
  std::vector<std::wstring> found;
  CJsonFileHelper helper;
  JsonFileState state = JsonFileState::kMissing;
  const Json::Value doc = helper.LoadJsonFile(path, &state);
  if (!doc.isObject()) {
    found.push_back(NoObject(path, state));
  } else {
    ReadEntries(doc, ids, path, false, &found, nullptr);
  }
  // Problems are added behind those already in the caller's list, so one list can collect the
  // faults of both files.
  if (problems) problems->insert(problems->end(), found.begin(), found.end());
  else Tell(found, L"; keeping the placeholder ids");
  return ids;
}

std::wstring AdminDeviceIdConfigPath() {
  // A variable that is set but empty counts as unset.
  const char* dir = std::getenv("ZELMORA_SYSCONF_DIR");
  return platform::FromUtf8(dir && *dir ? dir : "/etc/zelmora") + L"/device_ids.json";
}

void ReadAdminDeviceIds(const std::wstring& path, DeviceIdConfig* ids, std::vector<std::wstring>* problems,
                        std::vector<std::string>* given) {
  // Having no administrator's file is the normal case and no problem, unlike a missing shipped
  // file.
  if (!platform::FileExists(path)) return;
  std::vector<std::wstring> found;
  CJsonFileHelper helper;
  JsonFileState state = JsonFileState::kMissing;
  const Json::Value doc = helper.LoadJsonFile(path, &state);
  if (!doc.isObject()) {
    found.push_back(NoObject(path, state));
  } else {
    ReadEntries(doc, *ids, path, true, &found, given);
  }
  if (problems) problems->insert(problems->end(), found.begin(), found.end());
  else Tell(found, L"; keeping the shipped ids");
}

DeviceIdConfig ReadDeviceIds() {
  // The order gives the administrator the last word: a file with just "mouse" changes that entry
  // and leaves the other five as shipped. Neither call passes a problem list, so faults go to the
  // debug output.
  DeviceIdConfig ids = ReadDeviceIdConfig(DeviceIdConfigPath());
  ReadAdminDeviceIds(AdminDeviceIdConfigPath(), &ids);
  return ids;
}

// With the present models the rows are keyboard 0 to 3, mouse 4 to 7, mouse pad 8 and 9, and
// headset 10. The count comes from InterfaceCount, which must agree with the rows written here.
std::array<DeviceIdentity, kSupportedDeviceCount> BuildSupportedDeviceTable(const DeviceIdConfig& ids) {
  std::array<DeviceIdentity, kSupportedDeviceCount> table;
  int row = 0;
  for (const DeviceModel* model : kInterfaceOrder) {
    const int first = row;
    for (const DeviceLink* link : {&model->wired, &model->receiver}) {
      // This must come before the ids are fetched, because an absent link has a null member
      // pointer.
      if (link->kind == 0) continue;
      const DeviceUsbIds usb = ids.*(link->ids);
      table[row++] = Interface(*link, kSubKindCommand, link->command, usb);
      if (link->hasNotification) table[row++] = Interface(*link, kSubKindNotification, link->notification, usb);
    }
    // The wired and the receiver interface of one sub kind are partners.
    for (int i = first; i < row; ++i) {
      for (int j = first; j < row; ++j) {
        if (table[i].deviceKind != table[j].deviceKind && table[i].subKind == table[j].subKind) {
          table[i].hasPartner = 1;
          table[i].partner = static_cast<WORD>(j);
        }
      }
    }
  }
  return table;
}

std::array<DeviceOptionRow, kDeviceOptionCount> BuildDeviceOptionTable(const DeviceIdConfig& ids) {
  std::array<DeviceOptionRow, kDeviceOptionCount> table;
  for (int i = 0; i < kDeviceOptionCount; ++i) {
    const DeviceModel& model = *kDeviceModels[i];
    // The option row carries the ids of the wired link, also for a model that has a receiver.
    const DeviceUsbIds usb = ids.*(model.wired.ids);
    DeviceOptionRow& r = table[i];
    r.optionXml = model.optionXml;
    r.tabGroup = model.tabGroup;
    r.powerContainer = model.powerContainer;
    r.kindName = model.kindName;
    r.defaultDataIndex = model.defaultDataIndex;
    r.vendorId = usb.vendorId;
    r.productId = usb.productId;
    r.deviceKind = model.Kind();
    r.subKind = kSubKindCommand;
  }
  return table;
}

const std::array<DeviceIdentity, kSupportedDeviceCount>& SupportedDeviceTable() {
  static const auto table = BuildSupportedDeviceTable(LoadedIds());
  return table;
}

const std::array<DeviceOptionRow, kDeviceOptionCount>& DeviceOptionTable() {
  static const auto table = BuildDeviceOptionTable(LoadedIds());
  return table;
}

const std::array<DevicePageRow, kDevicePageCount>& DevicePageTable() {
  // Page rows hold no USB ids, so building them does not read the id files.
  static const auto table = [] {
    std::array<DevicePageRow, kDevicePageCount> rows;
    for (int i = 0; i < kDevicePageCount; ++i) {
      const DeviceModel& model = *kDeviceModels[i];
      DevicePageRow& r = rows[i];
      r.ledCount = model.ledCount;
      r.keyCount = model.keyCount;
      r.powerDisplay = model.powerDisplay;
      r.logoLedIndex = model.logoLedIndex;
      r.pageXml = model.pageXml;
      r.lightLibraryName = model.lightLibraryName;
    }
    return rows;
  }();
  return table;
}

const char* ApplicationVersion() { return ZEL_VERSION; }

// Digits are appended across the dots: "1.0.2" goes 1, 10, 102. Any other character ends the
// number, so "1.0.2-rc1" is 102 as well, and null or an empty text gives 0.
int VersionNumberOf(const char* dotted) {
  long long value = 0;
  for (const char* c = dotted ? dotted : ""; *c; ++c) {
    if (*c == '.') continue;
    if (*c < '0' || *c > '9') break;
    // Capping at every step keeps the next multiplication within long long and the result within
    // int, however long the text is.
    value = std::min<long long>(value * 10 + (*c - '0'), INT_MAX);
  }
  return static_cast<int>(value);
}

std::wstring VersionText(int number) {
  wchar_t text[16];
  // Sixteen characters hold the "V", a sign, ten digits and the terminator. Four digits are a
  // minimum width: 12345 becomes "V12345".
  std::swprintf(text, 16, L"V%04d", number);
  return text;
}

std::wstring VersionTextOf(const char* dotted) { return VersionText(VersionNumberOf(dotted)); }

const std::array<UpdateTableEntry, kUpdateTableCount>& UpdateTable() {
  auto row = [](int category, const wchar_t* model, const wchar_t* type, const wchar_t* version) {
    UpdateTableEntry e;
    e.category = category;
    e.variant = 1;
    e.version = 0;
    e.brand = L"DRUMO";
    e.modelCode = model;
    e.typeWord = type;
    e.listName = type;
    e.versionText = version;
    return e;
  };
  static const auto table = [&row] {
    std::array<UpdateTableEntry, kUpdateTableCount> rows;
    for (int i = 0; i < kDeviceOptionCount; ++i) {
      const DeviceFirmwareRow& f = kDeviceModels[i]->firmware;
      // Models without firmware have row -1 and are left out. Now the mouse takes row 0, the
      // keyboard 1 and the mouse pad 2, while the headset has none; their version text starts
      // empty.
      if (UpdateRowOf(i) >= 0) rows[UpdateRowOf(i)] = row(f.category, f.modelCode, f.typeWord, L"");
    }
    // The array has one row more than there are firmware models, and that last one is the
    // application's.
    rows.back() = row(0, L"ALL", L"AP", VersionTextOf(ApplicationVersion()).c_str());
    return rows;
  }();
  return table;
}
