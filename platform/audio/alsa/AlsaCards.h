// Finding the headset's USB audio card: the USB audio driver names each
// card's USB ids in <root>/cardN/usbid ("1209:0006"), root being /proc/asound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace conflib_alsa {

struct UsbIds {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
};

constexpr char kAsoundRoot[] = "/proc/asound";

// "vvvv:pppp" in hexadecimal, optionally followed by white space.
bool ParseUsbId(const std::string& text, UsbIds* ids);
// Numbers of the cards under root whose USB ids match, ascending.
std::vector<int> FindUsbCards(const std::string& root, UsbIds ids);
// True while card number still names a card with these ids.
bool CardMatches(const std::string& root, int card, UsbIds ids);

// The headset's ids from "DefaultData/device_ids.json" in the program folder
// ($ZELMORA_PROGRAM_DIR, else the resources beside the executable or those
// of its install, platform/shell/layout.h), then from the administrator's
// /etc/zelmora/device_ids.json ($ZELMORA_SYSCONF_DIR) where that has one; the
// placeholder ids when no entry can be read, as the program itself does.
UsbIds ReadHeadsetIds(const std::string& program_folder);
std::string ProgramFolder();

}  // namespace conflib_alsa
