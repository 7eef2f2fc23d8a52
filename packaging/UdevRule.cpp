#include "packaging/UdevRule.h"

#include <cstdio>
#include <set>
#include <utility>

#include "platform/debug.h"

std::string UdevRuleText(const DeviceIdConfig& ids) {
  std::string text =
      "# ZELMORA devices: hidraw access for the user at the local seat.\n"
      "# Made at build time from DefaultData/device_ids.json.\n";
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

bool UdevRuleForFile(const std::wstring& device_ids_path, std::string* rule, std::wstring* error) {
  std::wstring complaints;
  // The id reader's own complaints; the file reader below it logs every read.
  platform::SetDebugSink([&](const std::wstring& text) {
    if (text.rfind(L"device ids:", 0) == 0) complaints += text + L"\n";
  });
  const DeviceIdConfig ids = ReadDeviceIdConfig(device_ids_path);
  platform::SetDebugSink(nullptr);
  *error = complaints;
  if (!complaints.empty()) return false;
  *rule = UdevRuleText(ids);
  return true;
}
