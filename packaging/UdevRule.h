// The udev rule that hands the devices' hidraw nodes to the user at the seat:
// one line per vendor and product id the program looks for.
#pragma once

#include <string>

#include "core/DeviceTables.h"

// origin: the comment line that says where the ids came from.
std::string UdevRuleText(const DeviceIdConfig& ids,
                         const std::string& origin = "Made at build time from DefaultData/device_ids.json.");

// The rule for the ids of a device_ids.json. False, with the reader's
// complaints in *error, when the program would not read an entry of it (or the
// file): the package would then grant access to placeholder ids instead of the
// intended ones.
bool UdevRuleForFile(const std::wstring& device_ids_path, std::string* rule, std::wstring* error);

// The rule for the ids the program uses: the shipped file's, with the entries
// of the administrator's file (when it is there) in their place. False, with
// the complaints in *error, when an entry of either cannot be read.
bool UdevRuleForProgram(const std::wstring& shipped_path, const std::wstring& admin_path, std::string* rule,
                        std::wstring* error);
