// The devices the program accepts and, per device kind, what the shell needs
// to build its page, tab entry and power widget, plus the update list rows.
// The layout and every column but the USB ids are fixed here; the ids come
// from "DefaultData\device_ids.json" the first time a table is used.
#pragma once

#include <array>
#include <string>

#include "dui/UIString.h"
#include "platform/win32.h"

enum DeviceKind : WORD {
  kDeviceKeyboard = 1,
  kDeviceMouse = 2,
  kDeviceMousePad = 3,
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

constexpr int kSupportedDeviceCount = 11;
constexpr int kDeviceOptionCount = 4;
constexpr int kDevicePageCount = 4;
constexpr int kUpdateTableCount = 4;

// Row order of the page tables (the page's model index).
enum DeviceModelIndex { kModelMouse = 0, kModelKeyboard = 1, kModelMousePad = 2, kModelHeadset = 3 };

// The USB ids of each device kind and receiver.
struct DeviceUsbIds {
  WORD vendorId = 0;
  WORD productId = 0;
};
struct DeviceIdConfig {
  DeviceUsbIds keyboard, keyboardReceiver, mouse, mouseReceiver, mousePad, headset;
};

// The placeholder ids the program ships with (the open test range of vendor
// 0x1209); the simulator answers with the same ones.
DeviceIdConfig PlaceholderDeviceIds();
// Reads the id file; a missing or broken file, or a broken entry, keeps the
// placeholders for what it cannot read and says so through DebugOutput.
DeviceIdConfig ReadDeviceIdConfig(const std::wstring& path);
// "DefaultData\device_ids.json" beside the program.
std::wstring DeviceIdConfigPath();
// The administrator's ids, which an upgrade of the package leaves alone:
// /etc/zelmora/device_ids.json ($ZELMORA_SYSCONF_DIR names another folder).
std::wstring AdminDeviceIdConfigPath();
// The entries of the administrator's file in place of those in *ids, when the
// file is there: an entry it lacks keeps the shipped ids, one it has wrong
// keeps them too and says so through DebugOutput.
void ReadAdminDeviceIds(const std::wstring& path, DeviceIdConfig* ids);
// The ids the program uses: the shipped file's, then the administrator's.
DeviceIdConfig ReadDeviceIds();

std::array<DeviceIdentity, kSupportedDeviceCount> BuildSupportedDeviceTable(const DeviceIdConfig& ids);
std::array<DeviceOptionRow, kDeviceOptionCount> BuildDeviceOptionTable(const DeviceIdConfig& ids);

// The process-wide tables, built on first use from the id file.
const std::array<DeviceIdentity, kSupportedDeviceCount>& SupportedDeviceTable();
const std::array<DeviceOptionRow, kDeviceOptionCount>& DeviceOptionTable();
const std::array<DevicePageRow, kDevicePageCount>& DevicePageTable();
const std::array<UpdateTableEntry, kUpdateTableCount>& UpdateTable();
