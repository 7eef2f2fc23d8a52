#include "core/DeviceTables.h"

#include <json/json.h>

#include <cstdlib>

#include "core/JsonFileHelper.h"
#include "core/TextHelpers.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

bool DeviceIdentity::operator==(const DeviceIdentity& o) const {
  return vendorId == o.vendorId && productId == o.productId && interfaceNumber == o.interfaceNumber &&
         collectionNumber == o.collectionNumber && deviceKind == o.deviceKind && subKind == o.subKind &&
         usagePage == o.usagePage && usage == o.usage;
}

DeviceIdConfig PlaceholderDeviceIds() {
  DeviceIdConfig c;
  c.keyboard = {0x1209, 0x0001};
  c.keyboardReceiver = {0x1209, 0x0002};
  c.mouse = {0x1209, 0x0003};
  c.mouseReceiver = {0x1209, 0x0004};
  c.mousePad = {0x1209, 0x0005};
  c.headset = {0x1209, 0x0006};
  return c;
}

namespace {

// An id is a JSON integer or a text: "0x1209" (hexadecimal) or "4617" (decimal); 0..0xFFFF.
bool ReadId(const Json::Value& v, WORD& out) {
  long long n = -1;
  if (v.isBool()) return false;
  if (v.isInt64()) {
    n = v.asInt64();
  } else if (v.isString()) {
    std::string s = v.asString();
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      s = s.substr(2);
      base = 16;
    }
    if (s.empty() || s.size() > 8) return false;
    n = 0;
    for (char ch : s) {
      int digit = -1;
      if (ch >= '0' && ch <= '9') digit = ch - '0';
      else if (base == 16 && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
      else if (base == 16 && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
      if (digit < 0) return false;
      n = n * base + digit;
    }
  } else {
    return false;
  }
  if (n < 0 || n > 0xFFFF) return false;
  out = static_cast<WORD>(n);
  return true;
}

void ReadEntry(const Json::Value& doc, const char* key, DeviceUsbIds& ids, const std::wstring& path,
               bool absentKeeps = false) {
  const Json::Value* entry = doc.isObject() ? doc.find(key, key + std::char_traits<char>::length(key)) : nullptr;
  if (!entry && absentKeeps) return;
  WORD vid = 0, pid = 0;
  if (entry && entry->isObject() && entry->isMember("vendorId") && entry->isMember("productId") &&
      ReadId((*entry)["vendorId"], vid) && ReadId((*entry)["productId"], pid)) {
    ids = {vid, pid};
    return;
  }
  DebugOutput(L"device ids: entry \"" + Utf8ToWide(key) + L"\" missing or invalid in " + path +
              (absentKeeps ? L"; keeping the shipped ids" : L"; keeping the placeholder ids"));
}

void ReadEntries(const Json::Value& doc, DeviceIdConfig& ids, const std::wstring& path, bool absentKeeps) {
  ReadEntry(doc, "keyboard", ids.keyboard, path, absentKeeps);
  ReadEntry(doc, "keyboard_receiver", ids.keyboardReceiver, path, absentKeeps);
  ReadEntry(doc, "mouse", ids.mouse, path, absentKeeps);
  ReadEntry(doc, "mouse_receiver", ids.mouseReceiver, path, absentKeeps);
  ReadEntry(doc, "mousepad", ids.mousePad, path, absentKeeps);
  ReadEntry(doc, "headset", ids.headset, path, absentKeeps);
}

DeviceIdentity Row(WORD iface, WORD col, WORD kind, WORD sub, WORD page, WORD usage, int partner, DeviceUsbIds ids) {
  DeviceIdentity d;
  d.vendorId = ids.vendorId;
  d.productId = ids.productId;
  d.interfaceNumber = iface;
  d.collectionNumber = col;
  d.deviceKind = kind;
  d.subKind = sub;
  d.usagePage = page;
  d.usage = usage;
  d.hasPartner = partner >= 0 ? 1 : 0;
  d.partner = partner >= 0 ? static_cast<WORD>(partner) : 0;
  return d;
}

DeviceIdConfig LoadedIds() {
  static const DeviceIdConfig ids = ReadDeviceIds();
  return ids;
}

}  // namespace

std::wstring DeviceIdConfigPath() { return platform::ProgramFolder() + L"\\DefaultData\\device_ids.json"; }

DeviceIdConfig ReadDeviceIdConfig(const std::wstring& path) {
  DeviceIdConfig ids = PlaceholderDeviceIds();
  CJsonFileHelper helper;
  const Json::Value doc = helper.LoadJsonFile(path);
  if (!doc.isObject()) {
    DebugOutput(L"device ids: " + path + L" is missing or not a JSON object; using the placeholder ids");
    return ids;
  }
  ReadEntries(doc, ids, path, false);
  return ids;
}

std::wstring AdminDeviceIdConfigPath() {
  const char* dir = std::getenv("ZELMORA_SYSCONF_DIR");
  return platform::FromUtf8(dir && *dir ? dir : "/etc/zelmora") + L"/device_ids.json";
}

void ReadAdminDeviceIds(const std::wstring& path, DeviceIdConfig* ids) {
  if (!platform::FileExists(path)) return;
  CJsonFileHelper helper;
  const Json::Value doc = helper.LoadJsonFile(path);
  if (!doc.isObject()) {
    DebugOutput(L"device ids: " + path + L" is not a JSON object; keeping the shipped ids");
    return;
  }
  ReadEntries(doc, *ids, path, true);
}

DeviceIdConfig ReadDeviceIds() {
  DeviceIdConfig ids = ReadDeviceIdConfig(DeviceIdConfigPath());
  ReadAdminDeviceIds(AdminDeviceIdConfigPath(), &ids);
  return ids;
}

std::array<DeviceIdentity, kSupportedDeviceCount> BuildSupportedDeviceTable(const DeviceIdConfig& ids) {
  constexpr WORD kVendorPage = 0xFF1C, kVendorUsage = 0x92, kConsumerPage = 0x0C, kConsumerUsage = 0x01;
  return {{
      Row(1, 4, kDeviceKeyboard, kSubKindCommand, kVendorPage, kVendorUsage, 2, ids.keyboard),
      Row(1, 3, kDeviceKeyboard, kSubKindNotification, kConsumerPage, kConsumerUsage, 3, ids.keyboard),
      Row(1, 4, kDeviceKeyboardReceiver, kSubKindCommand, 0, 0, 0, ids.keyboardReceiver),
      Row(1, 3, kDeviceKeyboardReceiver, kSubKindNotification, kConsumerPage, kConsumerUsage, 1, ids.keyboardReceiver),
      Row(1, 4, kDeviceMouse, kSubKindCommand, kVendorPage, kVendorUsage, 6, ids.mouse),
      Row(1, 3, kDeviceMouse, kSubKindNotification, kConsumerPage, kConsumerUsage, 7, ids.mouse),
      Row(1, 4, kDeviceMouseReceiver, kSubKindCommand, 0, 0, 4, ids.mouseReceiver),
      Row(1, 3, kDeviceMouseReceiver, kSubKindNotification, kConsumerPage, kConsumerUsage, 5, ids.mouseReceiver),
      Row(1, 4, kDeviceMousePad, kSubKindCommand, kVendorPage, kVendorUsage, -1, ids.mousePad),
      Row(1, 3, kDeviceMousePad, kSubKindNotification, kConsumerPage, kConsumerUsage, -1, ids.mousePad),
      Row(3, 0, kDeviceHeadset, kSubKindCommand, kConsumerPage, kConsumerUsage, -1, ids.headset),
  }};
}

std::array<DeviceOptionRow, kDeviceOptionCount> BuildDeviceOptionTable(const DeviceIdConfig& ids) {
  auto row = [](const wchar_t* name, int dataIndex, DeviceUsbIds usb, int kind) {
    DeviceOptionRow r;
    r.optionXml = L"XML\\CustomControlXML\\DeviceOption.xml";
    r.tabGroup = L"tab_header_device";
    r.powerContainer = L"device_power_switch";
    r.kindName = name;
    r.defaultDataIndex = dataIndex;
    r.vendorId = usb.vendorId;
    r.productId = usb.productId;
    r.deviceKind = kind;
    r.subKind = 0;
    return r;
  };
  return {{
      row(L"mouse", 1, ids.mouse, kDeviceMouse),
      row(L"keyboard", 0, ids.keyboard, kDeviceKeyboard),
      row(L"MousePad", 2, ids.mousePad, kDeviceMousePad),
      row(L"HD", 3, ids.headset, kDeviceHeadset),
  }};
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
  auto row = [](int leds, int keys, int power, const wchar_t* xml) {
    DevicePageRow r;
    r.ledCount = leds;
    r.keyCount = keys;
    r.powerDisplay = power;
    r.logoLedIndex = -1;
    r.pageXml = xml;
    r.lightLibraryName = L"drumo_light";
    return r;
  };
  static const std::array<DevicePageRow, kDevicePageCount> table = {{
      row(15, 11, 1, L"XML\\DeviceXml\\mousedevice.xml"),
      row(170, 170, 0, L"XML\\DeviceXml\\keyboarddevice.xml"),
      row(15, 0, 0, L"XML\\DeviceXml\\mousepaddevice.xml"),
      row(13, 0, 0, L"XML\\DeviceXml\\hs6533device.xml"),
  }};
  return table;
}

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
  static const std::array<UpdateTableEntry, kUpdateTableCount> table = {{
      row(1, L"ZLM22B", L"MS", L""),
      row(1, L"ZLM21B", L"KB71", L""),
      row(2, L"ZLM14B_1", L"PD62", L""),
      row(0, L"ALL", L"AP", L"V0100"),
  }};
  return table;
}
