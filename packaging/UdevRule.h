// The udev rules that hand the devices' hidraw nodes to the user at the seat:
// one line per vendor and product id. The package's rule holds the shipped
// ids; the administrator's rule, which zelmora-udev-rule writes beside it
// under a name of its own, holds only the ids of the entries of
// /etc/zelmora/device_ids.json, so an upgrade's new shipped ids still reach
// udev through the package's rule.
#pragma once

#include <string>
#include <vector>

#include "core/DeviceTables.h"

// The administrator's rule in /etc/udev/rules.d: it shadows no rule of the
// package.
constexpr char kAdminRuleName[] = "70-zelmora-local.rules";
// Where zelmora-udev-rule wrote a full copy of every id before, which hid the
// package's rule of the same name; the first line of its comment marks it.
constexpr char kEarlierRuleName[] = "70-zelmora.rules";
constexpr char kRuleMarker[] = "# Made by zelmora-udev-rule ";

// The header 1.0.2's --ids wrote, without the mark: a file that holds it
// and rule lines alone is the tool's too.
constexpr char kBuildOrigin[] = "Made at build time from DefaultData/device_ids.json.";

// origin: the comment line that says where the ids came from.
std::string UdevRuleText(const std::vector<DeviceUsbIds>& ids, const std::string& origin);
// Every id of the config.
std::string UdevRuleText(const DeviceIdConfig& ids, const std::string& origin);
// The origin of the rule made from an id file: it carries the mark.
std::string IdFileOrigin(const std::string& device_ids_path);

// The rule for every id of a device_ids.json. False, with what is wrong in
// *problems, when the program would not read an entry of it (or the file):
// the package would then grant access to placeholder ids instead of the
// intended ones.
bool UdevRuleForFile(const std::wstring& device_ids_path, std::string* rule, std::vector<std::wstring>* problems,
                     const std::string& origin);

// The administrator's rule: the ids of the entries the administrator's file
// gives, in *rule; empty when there is no such file or it gives none. False,
// with what is wrong in *problems (each naming its entry), when the program
// would not read all of it.
bool AdminUdevRule(const std::wstring& admin_path, std::string* rule, std::vector<std::wstring>* problems);

// Whether zelmora-udev-rule wrote a rule file: it carries the marker, or it is
// 1.0.2's header over rule lines alone.
enum class RuleFile { kOurs, kOthers, kUnreadable };
RuleFile RuleOwner(const std::string& path);
