/*
 * Reads the headset's USB ids from JSON configuration and finds the sound cards whose usbid file
 * carries the same pair. ReadHeadsetIds starts from the placeholder pair and lets each file with a
 * usable entry override it; FindUsbCards walks the root folder and has CardMatches check each card
 * folder. The parsers here write their output only on success, so a failed read leaves the earlier
 * ids in force. Nothing is cached: each call sees the files as they are at that moment.
 */
#include "platform/audio/alsa/AlsaCards.h"

#include <dirent.h>
#include <json/json.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/shell/layout.h"

namespace conflib_alsa {
namespace {

constexpr UsbIds kPlaceholderHeadset{0x1209, 0x0006};

// Leaves *out alone unless all count characters are hex digits. Callers pass 4, the most that fits
// 16 bits: "1209" gives 0x1209.
bool HexDigits(const std::string& s, std::size_t from, std::size_t count, std::uint16_t* out) {
  if (from + count > s.size()) return false;
  unsigned v = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    char c = s[i];
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  *out = static_cast<std::uint16_t>(v);
  return true;
}

// Fails only when the file cannot be opened; an empty file gives empty text, which the parsers
// then reject.
bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// A JSON integer or a text "0x1209" / "4617", within 0..0xFFFF.
bool ReadId(const Json::Value& v, std::uint16_t* out) {
  // -1 stands for no number, so a missing key or a value of another type fails the range check
  // below.
  long long n = -1;
  if (v.isInt64() && !v.isBool()) {
    n = v.asInt64();
  } else if (v.isString()) {
    std::string s = v.asString();
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      s = s.substr(2);
      base = 16;
    }
    // At most eight characters keep strtoll far from overflow.
    if (s.empty() || s.size() > 8) return false;
    char* end = nullptr;
    n = std::strtoll(s.c_str(), &end, base);
    if (*end != '\0' || s[0] == '-' || s[0] == '+') return false;
  }
  if (n < 0 || n > 0xFFFF) return false;
  *out = static_cast<std::uint16_t>(n);
  return true;
}

}  // namespace

bool ParseUsbId(const std::string& text, UsbIds* ids) {
  UsbIds found;
  if (text.size() < 9 || text[4] != ':') return false;
  if (!HexDigits(text, 0, 4, &found.vendor_id) || !HexDigits(text, 5, 4, &found.product_id)) return false;
  for (std::size_t i = 9; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') return false;
  }
  *ids = found;
  return true;
}

bool CardMatches(const std::string& root, int card, UsbIds ids) {
  std::string text;
  UsbIds found;
  if (card < 0 || !ReadFile(root + "/card" + std::to_string(card) + "/usbid", &text)) return false;
  return ParseUsbId(text, &found) && found.vendor_id == ids.vendor_id && found.product_id == ids.product_id;
}

std::vector<int> FindUsbCards(const std::string& root, UsbIds ids) {
  std::vector<int> cards;
  DIR* dir = opendir(root.c_str());
  if (!dir) return cards;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    // Allows one to four digits after "card", so atoi cannot overflow; "cards" passes this length
    // test but fails the digit test.
    if (name.size() < 5 || name.size() > 8 || name.compare(0, 4, "card") != 0) continue;
    if (name.find_first_not_of("0123456789", 4) != std::string::npos) continue;
    int card = std::atoi(name.c_str() + 4);
    if (CardMatches(root, card, ids)) cards.push_back(card);
  }
  closedir(dir);
  // readdir promises no order, and device indexes follow this list.
  std::sort(cards.begin(), cards.end());
  return cards;
}

namespace {

// The "headset" entry of a device_ids.json; false when the file or the entry
// cannot be read.
bool HeadsetIdsFrom(const std::string& path, UsbIds* ids) {
  std::string text;
  if (!ReadFile(path, &text)) return false;
  Json::CharReaderBuilder builder;
  Json::Value doc;
  std::string errors;
  std::istringstream in(text);
  try {
    if (!Json::parseFromStream(builder, in, &doc, &errors)) return false;
  } catch (const std::exception&) {
    return false;
  }
  // find needs an object, so an array or a bare number has to stop here.
  if (!doc.isObject()) return false;
  const Json::Value* entry = doc.find("headset", "headset" + 7);
  UsbIds read;
  // Both ids must be good; a half-read pair stays in read and never mixes with the caller's.
  if (!entry || !entry->isObject() || !ReadId((*entry)["vendorId"], &read.vendor_id) ||
      !ReadId((*entry)["productId"], &read.product_id)) {
    return false;
  }
  *ids = read;
  return true;
}

}  // namespace

UsbIds ReadHeadsetIds(const std::string& program_folder) {
  UsbIds ids = kPlaceholderHeadset;
  // The shipped file comes first so that the administrator's can win over it.
  HeadsetIdsFrom(program_folder + "/DefaultData/device_ids.json", &ids);
  // The administrator's ids, as the program reads them.
  const char* sysconf = std::getenv("ZELMORA_SYSCONF_DIR");
  HeadsetIdsFrom(std::string(sysconf && *sysconf ? sysconf : "/etc/zelmora") + "/device_ids.json", &ids);
  return ids;
}

std::string ProgramFolder() {
  const char* named = std::getenv("ZELMORA_PROGRAM_DIR");
  if (named && *named) return named;
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  // readlink writes no terminating zero, so the string takes its length from n.
  std::string exe(buf, static_cast<std::size_t>(n));
  std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : platform::ResourceFolderFor(exe.substr(0, slash));
}

}  // namespace conflib_alsa
