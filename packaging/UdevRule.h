// The udev rule that hands the devices' hidraw nodes to the user at the seat:
// one line per vendor and product id the program looks for.
#pragma once

#include <string>

#include "core/DeviceTables.h"

std::string UdevRuleText(const DeviceIdConfig& ids);

// The rule for the ids of a device_ids.json. False, with the reader's
// complaints in *error, when the program would not read an entry of it (or the
// file): the package would then grant access to placeholder ids instead of the
// intended ones.
bool UdevRuleForFile(const std::wstring& device_ids_path, std::string* rule, std::wstring* error);
