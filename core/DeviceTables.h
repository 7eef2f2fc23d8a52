// The device models the program drives, one row each, and the tables the
// rest of the program reads, all made from those rows: the HID interfaces it
// accepts, per page what the shell needs to build the page, its tab entry and
// power widget, and the update list rows. Every column but the USB ids is
// fixed here; the ids come from "DefaultData\device_ids.json" the first time a
// table is used.
#pragma once

#include <array>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "dui/UIString.h"
#include "platform/win32.h"

enum DeviceKind : WORD {
  kDeviceKeyboard = 1,
  kDeviceMouse = 2,
  kDeviceMousePad = 3,
  // Kinds the panels and tab entries still know though no model here has
  // them: a second headset kind and a hub.
  kDeviceOtherHeadset = 4,
  kDeviceHub = 5,
  kDeviceMouseReceiver = 6,
  kDeviceHeadset = 7,
  kDeviceKeyboardReceiver = 9,
};

// Sub kinds: the command interface and the notification interface of a device.
constexpr WORD kSubKindCommand = 0;
constexpr WORD kSubKindNotification = 255;

// One supported HID interface.
struct DeviceIdentity {
  WORD vendorId = 0;
  WORD productId = 0;
  WORD interfaceNumber = 0;   // after "&mi_"
  WORD collectionNumber = 0;  // after "&col"; 0 without collections
  WORD deviceKind = 0;        // DeviceKind
  WORD subKind = 0;
  WORD inUse = 0;
  WORD usagePage = 0;
  WORD usage = 0;
  WORD hasPartner = 0;
  WORD partner = 0;               // row of the wired or receiver twin
  DuiLib::CDuiString devicePath;  // empty while free

  // Ignores the in-use flag, the partner fields and the path.
  bool operator==(const DeviceIdentity& other) const;
  bool operator!=(const DeviceIdentity& other) const { return !(*this == other); }
};

struct DeviceOptionRow {
  DuiLib::CDuiString optionXml;       // skin file of the tab entry
  DuiLib::CDuiString tabGroup;        // option group of the tab entries
  DuiLib::CDuiString powerContainer;  // container that takes the power widget
  DuiLib::CDuiString kindName;        // device folder name and tab caption key
  int defaultDataIndex = 0;
  int vendorId = 0;
  int productId = 0;
  int deviceKind = 0;
  int subKind = 0;
};

struct DevicePageRow {
  int ledCount = 0;
  int keyCount = 0;
  int powerDisplay = 0;
  int logoLedIndex = -1;
  DuiLib::CDuiString pageXml;
  DuiLib::CDuiString lightLibraryName;
};

struct UpdateTableEntry {
  int category = 0;  // 0 the application, else a firmware category
  int variant = 1;
  int version = 0;
  DuiLib::CDuiString brand;
  DuiLib::CDuiString modelCode;
  DuiLib::CDuiString typeWord;
  DuiLib::CDuiString listName;
  DuiLib::CDuiString versionText;
};

// The USB ids of each device kind and receiver.
struct DeviceUsbIds {
  WORD vendorId = 0;
  WORD productId = 0;
};
struct DeviceIdConfig {
  DeviceUsbIds keyboard, keyboardReceiver, mouse, mouseReceiver, mousePad, headset;
};

// One HID interface of a model as the scan matches it.
struct DeviceInterfaceSpec {
  WORD interfaceNumber = 0;
  WORD collectionNumber = 0;
  WORD usagePage = 0;
  WORD usage = 0;
};

// One way a model is reached, by cable or through its receiver: its kind, where
// its ids are configured and its interfaces. The same interface of the other
// link is an interface's partner.
struct DeviceLink {
  WORD kind = 0;  // 0: the model has no such link
  DeviceUsbIds DeviceIdConfig::*ids = nullptr;
  DeviceInterfaceSpec command{};
  bool hasNotification = false;
  DeviceInterfaceSpec notification{};

  constexpr int InterfaceCount() const { return kind == 0 ? 0 : hasNotification ? 2 : 1; }
};

// A model's row in the update list; category 0 = the model has none.
struct DeviceFirmwareRow {
  int category = 0;
  const wchar_t* modelCode = L"";
  const wchar_t* typeWord = L"";  // also its name in the update list
};

// One device model.
struct DeviceModel {
  const wchar_t* kindName = L"";  // device folder name and tab caption key
  int defaultDataIndex = 0;       // its section in the default data files
  int ledCount = 0;
  int keyCount = 0;
  int powerDisplay = 0;
  int logoLedIndex = -1;
  const wchar_t* pageXml = L"";
  const wchar_t* lightLibraryName = L"drumo_light";
  const wchar_t* optionXml = L"XML\\CustomControlXML\\DeviceOption.xml";  // skin file of the tab entry
  const wchar_t* tabGroup = L"tab_header_device";                         // option group of the tab entries
  const wchar_t* powerContainer = L"device_power_switch";                 // container that takes the power widget
  DeviceLink wired{};
  DeviceLink receiver{};
  DeviceFirmwareRow firmware{};

  constexpr WORD Kind() const { return wired.kind; }
  constexpr bool HasKind(int kind) const { return kind != 0 && (kind == wired.kind || kind == receiver.kind); }
  constexpr int InterfaceCount() const { return wired.InterfaceCount() + receiver.InterfaceCount(); }
};

namespace device_models {
constexpr WORD kVendorPage = 0xFF1C, kVendorUsage = 0x92, kConsumerPage = 0x0C, kConsumerUsage = 0x01;
constexpr DeviceInterfaceSpec kVendorCommand{1, 4, kVendorPage, kVendorUsage};
// A receiver's command interface reports no top-level usage of its own.
constexpr DeviceInterfaceSpec kReceiverCommand{1, 4, 0, 0};
constexpr DeviceInterfaceSpec kConsumerNotification{1, 3, kConsumerPage, kConsumerUsage};
}  // namespace device_models

inline constexpr DeviceModel kMouseModel{
    .kindName = L"mouse",
    .defaultDataIndex = 1,
    .ledCount = 15,
    .keyCount = 11,
    .powerDisplay = 1,
    .pageXml = L"XML\\DeviceXml\\mousedevice.xml",
    .wired = {kDeviceMouse, &DeviceIdConfig::mouse, device_models::kVendorCommand, true,
              device_models::kConsumerNotification},
    .receiver = {kDeviceMouseReceiver, &DeviceIdConfig::mouseReceiver, device_models::kReceiverCommand, true,
                 device_models::kConsumerNotification},
    .firmware = {1, L"ZLM22B", L"MS"},
};

inline constexpr DeviceModel kKeyboardModel{
    .kindName = L"keyboard",
    .defaultDataIndex = 0,
    .ledCount = 170,
    .keyCount = 170,
    .pageXml = L"XML\\DeviceXml\\keyboarddevice.xml",
    .wired = {kDeviceKeyboard, &DeviceIdConfig::keyboard, device_models::kVendorCommand, true,
              device_models::kConsumerNotification},
    .receiver = {kDeviceKeyboardReceiver, &DeviceIdConfig::keyboardReceiver, device_models::kReceiverCommand, true,
                 device_models::kConsumerNotification},
    .firmware = {1, L"ZLM21B", L"KB71"},
};

inline constexpr DeviceModel kMousePadModel{
    .kindName = L"MousePad",
    .defaultDataIndex = 2,
    .ledCount = 15,
    .pageXml = L"XML\\DeviceXml\\mousepaddevice.xml",
    .wired = {kDeviceMousePad, &DeviceIdConfig::mousePad, device_models::kVendorCommand, true,
              device_models::kConsumerNotification},
    .firmware = {2, L"ZLM14B_1", L"PD62"},
};

// The headset has one interface, without collections.
inline constexpr DeviceModel kHeadsetModel{
    .kindName = L"HD",
    .defaultDataIndex = 3,
    .ledCount = 13,
    .pageXml = L"XML\\DeviceXml\\hs6533device.xml",
    .wired = {kDeviceHeadset,
              &DeviceIdConfig::headset,
              {3, 0, device_models::kConsumerPage, device_models::kConsumerUsage}},
};

// Page order: the row of DeviceOptionTable and DevicePageTable, a page's
// model index and its tab entry's place; the models with firmware have their
// update rows in the same order (UpdateRowOf). Other programs and stored
// settings see it: add models at the end, never reorder.
inline constexpr const DeviceModel* kDeviceModels[] = {&kMouseModel, &kKeyboardModel, &kMousePadModel, &kHeadsetModel};
// Interface order: the models whose interfaces SupportedDeviceTable lists one
// after the other, the wired link before the receiver, the command interface
// before the notification one. Its rows are the device-table index the scan
// reports: likewise add at the end.
inline constexpr const DeviceModel* kInterfaceOrder[] = {&kKeyboardModel, &kMouseModel, &kMousePadModel,
                                                         &kHeadsetModel};

// One model is another by its wired kind, which no two models share (checked
// below). Not by address: GCC cannot compare the addresses of two objects in
// a constant expression when AddressSanitizer instruments them.
constexpr bool SameModel(const DeviceModel& a, const DeviceModel& b) { return a.wired.kind == b.wired.kind; }

// The model's page order; -1 for one not in kDeviceModels.
constexpr int ModelIndex(const DeviceModel& model) {
  for (int i = 0; i < static_cast<int>(std::size(kDeviceModels)); ++i) {
    if (SameModel(*kDeviceModels[i], model)) return i;
  }
  return -1;
}

// The model a kind (wired or receiver) belongs to; null for none.
constexpr const DeviceModel* ModelOfKind(int kind) {
  for (const DeviceModel* model : kDeviceModels) {
    if (model->HasKind(kind)) return model;
  }
  return nullptr;
}

constexpr int SupportedInterfaceCount() {
  int n = 0;
  for (const DeviceModel* model : kInterfaceOrder) n += model->InterfaceCount();
  return n;
}

// The update row of the model at index in models: the models with firmware
// in their order; -1 for a model without firmware or an index past the list.
constexpr int UpdateRowIn(std::span<const DeviceModel* const> models, int index) {
  if (index < 0 || index >= static_cast<int>(models.size()) || models[index]->firmware.category == 0) return -1;
  int row = 0;
  for (int i = 0; i < index; ++i) row += models[i]->firmware.category != 0 ? 1 : 0;
  return row;
}
constexpr int UpdateRowOf(int modelIndex) { return UpdateRowIn(kDeviceModels, modelIndex); }

constexpr int FirmwareModelCount() {
  int n = 0;
  for (const DeviceModel* model : kDeviceModels) n += model->firmware.category != 0 ? 1 : 0;
  return n;
}

constexpr int kSupportedDeviceCount = SupportedInterfaceCount();
constexpr int kDeviceOptionCount = static_cast<int>(std::size(kDeviceModels));
constexpr int kDevicePageCount = kDeviceOptionCount;
// The models' firmware rows, then the application's.
constexpr int kUpdateTableCount = FirmwareModelCount() + 1;

// Page order by name.
constexpr int kModelMouse = ModelIndex(kMouseModel);
constexpr int kModelKeyboard = ModelIndex(kKeyboardModel);
constexpr int kModelMousePad = ModelIndex(kMousePadModel);
constexpr int kModelHeadset = ModelIndex(kHeadsetModel);

// The placeholder ids the program ships with (the open test range of vendor
// 0x1209); the simulator answers with the same ones.
constexpr DeviceIdConfig PlaceholderDeviceIds() {
  DeviceIdConfig c;
  c.keyboard = {0x1209, 0x0001};
  c.keyboardReceiver = {0x1209, 0x0002};
  c.mouse = {0x1209, 0x0003};
  c.mouseReceiver = {0x1209, 0x0004};
  c.mousePad = {0x1209, 0x0005};
  c.headset = {0x1209, 0x0006};
  return c;
}
// Reads the id file; a missing or broken file, or a broken entry, keeps the
// placeholders for what it cannot read. What is wrong (one text per fault,
// naming its entry; an unknown kind too) goes to *problems, or without them
// to DebugOutput with what the program does about it.
DeviceIdConfig ReadDeviceIdConfig(const std::wstring& path, std::vector<std::wstring>* problems = nullptr);
// "DefaultData\device_ids.json" beside the program.
std::wstring DeviceIdConfigPath();
// The administrator's ids, which an upgrade of the package leaves alone:
// /etc/zelmora/device_ids.json ($ZELMORA_SYSCONF_DIR names another folder).
std::wstring AdminDeviceIdConfigPath();
// The entries of the administrator's file in place of those in *ids, when the
// file is there: an entry it lacks keeps the shipped ids, one it has wrong
// keeps them too and is told as above. *given gets the kinds whose entries it
// read ("keyboard", "mouse_receiver", ...).
void ReadAdminDeviceIds(const std::wstring& path, DeviceIdConfig* ids, std::vector<std::wstring>* problems = nullptr,
                        std::vector<std::string>* given = nullptr);
// The ids the program uses: the shipped file's, then the administrator's.
DeviceIdConfig ReadDeviceIds();

std::array<DeviceIdentity, kSupportedDeviceCount> BuildSupportedDeviceTable(const DeviceIdConfig& ids);
std::array<DeviceOptionRow, kDeviceOptionCount> BuildDeviceOptionTable(const DeviceIdConfig& ids);

// The process-wide tables, built on first use from the id file.
const std::array<DeviceIdentity, kSupportedDeviceCount>& SupportedDeviceTable();
const std::array<DeviceOptionRow, kDeviceOptionCount>& DeviceOptionTable();
const std::array<DevicePageRow, kDevicePageCount>& DevicePageTable();
const std::array<UpdateTableEntry, kUpdateTableCount>& UpdateTable();

// A dotted version as one number, its digits in order ("1.0.2" is 102), as
// the installed version file is read; and that number in the "V" form every
// place shows the application's version in: the About window and both
// columns of the update list's application row ("V0102").
int VersionNumberOf(const char* dotted);
std::wstring VersionText(int number);
std::wstring VersionTextOf(const char* dotted);
// The application's own version, the one --version and the package give.
const char* ApplicationVersion();
