/*
 * Turns device ids into the text of a udev rule and tells whether an existing rule file came from
 * this tool. Both id-file readers feed the vector form of UdevRuleText, which writes a title, an
 * origin comment and the rule lines. RuleOwner reads that layout back, so writer and recogniser
 * must change together: its answer decides whether a file may be removed or replaced.
 */
#include "packaging/UdevRule.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <utility>

#include "platform/text.h"

namespace {

// RuleOwner compares this text too: rewording it makes files with the earlier header count as
// someone else's.
constexpr char kTitle[] = "# ZELMORA devices: hidraw access for the user at the local seat.";

// sysfs writes the ids in lower-case hexadecimal, four digits.
std::string RuleLine(unsigned vendor, unsigned product) {
  // The masks hold each id to four digits, so the line is 105 characters and fits.
  char line[160];
  std::snprintf(line, sizeof line,
                "SUBSYSTEM==\"hidraw\", KERNEL==\"hidraw*\", ATTRS{idVendor}==\"%04x\", "
                "ATTRS{idProduct}==\"%04x\", TAG+=\"uaccess\"",
                vendor & 0xFFFFU, product & 0xFFFFU);
  return line;
}

// sscanf ignores the tail and accepts capitals, so the ids are formatted again and compared: a
// line with 1A2B yields 1a2b and is refused.
bool IsRuleLine(const std::string& line) {
  unsigned vendor = 0, product = 0;
  return std::sscanf(line.c_str(),
                     "SUBSYSTEM==\"hidraw\", KERNEL==\"hidraw*\", ATTRS{idVendor}==\"%4x\", "
                     "ATTRS{idProduct}==\"%4x\"",
                     &vendor, &product) == 2 &&
         RuleLine(vendor, product) == line;
}

}  // namespace

std::string UdevRuleText(const std::vector<DeviceUsbIds>& ids, const std::string& origin) {
  std::string text = std::string(kTitle) + "\n# " + origin + "\n";
  // Devices sharing an id pair get one line, at the first one's place.
  std::set<std::pair<WORD, WORD>> written;
  for (const DeviceUsbIds& d : ids) {
    if (written.insert({d.vendorId, d.productId}).second) text += RuleLine(d.vendorId, d.productId) + "\n";
  }
  return text;
}

std::string IdFileOrigin(const std::string& device_ids_path) {
  // Skips the marker's "# ", which UdevRuleText puts back; the finished line then starts with
  // kRuleMarker.
  return std::string(kRuleMarker + 2) + "from " + device_ids_path + ".";
}

std::string UdevRuleText(const DeviceIdConfig& ids, const std::string& origin) {
  const std::vector<DeviceUsbIds> all = {ids.keyboard,      ids.keyboardReceiver, ids.mouse,
                                         ids.mouseReceiver, ids.mousePad,         ids.headset};
  return UdevRuleText(all, origin);
}

bool UdevRuleForFile(const std::wstring& device_ids_path, std::string* rule, std::vector<std::wstring>* problems,
                     const std::string& origin) {
  // The list may already hold problems, so only growth counts as failure; *rule is then left
  // untouched.
  const size_t before = problems->size();
  const DeviceIdConfig ids = ReadDeviceIdConfig(device_ids_path, problems);
  if (problems->size() != before) return false;
  *rule = UdevRuleText(ids, origin);
  return true;
}

bool AdminUdevRule(const std::wstring& admin_path, std::string* rule, std::vector<std::wstring>* problems) {
  rule->clear();
  // Which entries it gives and their ids; the shipped ones are the package's.
  DeviceIdConfig ids{};
  std::vector<std::string> given;
  const size_t before = problems->size();
  ReadAdminDeviceIds(admin_path, &ids, problems, &given);
  if (problems->size() != before) return false;
  // True with an empty rule means nothing to grant; main then removes the administrator's rule.
  if (given.empty()) return true;
  const std::pair<const char*, const DeviceUsbIds*> kinds[] = {
      {"keyboard", &ids.keyboard}, {"keyboard_receiver", &ids.keyboardReceiver},
      {"mouse", &ids.mouse},       {"mouse_receiver", &ids.mouseReceiver},
      {"mousepad", &ids.mousePad}, {"headset", &ids.headset}};
  std::vector<DeviceUsbIds> lines;
  std::string names;
  // Lines and names follow this table's order, not the file's.
  for (const auto& [kind, usb] : kinds) {
    for (const std::string& g : given) {
      if (g != kind) continue;
      lines.push_back(*usb);
      names += (names.empty() ? "" : ", ") + g;
    }
  }
  *rule = UdevRuleText(lines, std::string(kRuleMarker + 2) + "from " + platform::ToUtf8(admin_path) + " (" + names +
                                  "); the package's rule covers the shipped ids.");
  return true;
}

RuleFile RuleOwner(const std::string& path) {
  std::ifstream in(path);
  if (!in) return RuleFile::kUnreadable;
  // No newline between the parts, because getline strips it from the two header lines joined
  // below.
  const std::string earlierHeader = std::string(kTitle) + "# " + kBuildOrigin;
  std::string header;
  bool rulesAlone = true;
  int n = 0;
  for (std::string line; std::getline(in, line); ++n) {
    if (line.rfind(kRuleMarker, 0) == 0) return RuleFile::kOurs;
    if (n < 2) {
      header += line;
    } else if (!IsRuleLine(line)) {
      // One edited or blank line after the header is enough to make the file kOthers, unless a
      // marker line turns up.
      rulesAlone = false;
    }
  }
  // A folder or a read error ends the lines early: that is no answer.
  if (in.bad()) return RuleFile::kUnreadable;
  return header == earlierHeader && rulesAlone ? RuleFile::kOurs : RuleFile::kOthers;
}
