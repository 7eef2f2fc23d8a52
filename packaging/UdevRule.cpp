#include "packaging/UdevRule.h"

#include <cstdio>
#include <set>
#include <utility>

#include "platform/debug.h"
#include "platform/text.h"

std::string UdevRuleText(const DeviceIdConfig& ids, const std::string& origin) {
  std::string text = "# ZELMORA devices: hidraw access for the user at the local seat.\n# " + origin + "\n";
  std::set<std::pair<WORD, WORD>> written;
  for (const DeviceUsbIds& d :
       {ids.keyboard, ids.keyboardReceiver, ids.mouse, ids.mouseReceiver, ids.mousePad, ids.headset}) {
    if (!written.insert({d.vendorId, d.productId}).second) continue;
    // sysfs writes the ids in lower-case hexadecimal, four digits.
    char line[160];
    std::snprintf(line, sizeof line,
                  "SUBSYSTEM==\"hidraw\", KERNEL==\"hidraw*\", ATTRS{idVendor}==\"%04x\", "
                  "ATTRS{idProduct}==\"%04x\", TAG+=\"uaccess\"\n",
                  d.vendorId, d.productId);
    text += line;
  }
  return text;
}

namespace {

// Runs read with the id reader's complaints collected; the file reader below
// it logs every read, which is no complaint.
template <typename Read>
bool Complaints(Read read, std::wstring* error) {
  std::wstring complaints;
  platform::SetDebugSink([&](const std::wstring& text) {
    if (text.rfind(L"device ids:", 0) == 0) complaints += text + L"\n";
  });
  read();
  platform::SetDebugSink(nullptr);
  *error = complaints;
  return complaints.empty();
}

}  // namespace

bool UdevRuleForFile(const std::wstring& device_ids_path, std::string* rule, std::wstring* error) {
  DeviceIdConfig ids;
  if (!Complaints([&] { ids = ReadDeviceIdConfig(device_ids_path); }, error)) return false;
  *rule = UdevRuleText(ids);
  return true;
}

bool UdevRuleForProgram(const std::wstring& shipped_path, const std::wstring& admin_path, std::string* rule,
                        std::wstring* error) {
  DeviceIdConfig ids;
  if (!Complaints(
          [&] {
            ids = ReadDeviceIdConfig(shipped_path);
            ReadAdminDeviceIds(admin_path, &ids);
          },
          error))
    return false;
  *rule = UdevRuleText(ids, "Made by zelmora-udev-rule from " + platform::ToUtf8(shipped_path) + " and " +
                                platform::ToUtf8(admin_path) + ".");
  return true;
}
