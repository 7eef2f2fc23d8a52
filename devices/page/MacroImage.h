// The macro image keyboards and mice receive with command 0x15, and the
// recoil image of command 0x17, which has the same shape: magic 0x55AA, total
// size, record count, ten reserved bytes, one offset per record from byte 16,
// then the records back to back, each a 16-bit event count, two reserved
// bytes and 4-byte events. Also the reading of "macro.config" and the macro
// files the image is built from, and the renumbering of macro keys to the
// order of the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ProfiledataRecords.h"

namespace macro {

constexpr std::uint16_t kImageMagic = 0x55AA;
constexpr std::size_t kHeaderBytes = 16;

using Record = std::vector<MacroStep>;

// 16 + 2 per record + 4 per record + 4 per event.
std::size_t ImageSize(const std::vector<Record>& records);
// The whole image; empty when its size, a record count or an offset would not
// fit its 16-bit field.
std::vector<std::uint8_t> BuildImage(const std::vector<Record>& records);
// 0 when size fits capacity; else by how many 4-byte units (plus one) it is over.
int OverCapacity(std::size_t size, std::size_t capacity);

// The "Events" of one macro or recoil file, each packed with ParseMacroStep;
// none for a missing or unreadable file.
Record ReadEventFile(const std::wstring& path);

// "macro.config" of a device's user data folder.
struct MacroConfig {
  bool present = false;            // false when the file is missing or not an object
  std::vector<std::string> guids;  // one per "MacroInfo" entry, empty where not a usable name
  std::vector<std::string> names;  // "MacroName" per entry (UTF-8)
  int Count() const { return static_cast<int>(guids.size()); }
};
MacroConfig ReadMacroConfig(const std::wstring& folder);

// The records of the listed macros (indices into "MacroInfo") in list order,
// each macro file read once. An index outside the list or a Guid that is not
// in the program's own form gives a record without events.
std::vector<Record> ReadMacroRecords(const std::wstring& folder, const MacroConfig& config,
                                     const std::vector<int>& list);

// The image of the listed macros a device of that capacity takes; empty
// where there is nothing to send: no "macro.config", no macro listed, or an
// image too large for its fields or for the device.
std::vector<std::uint8_t> ImageToSend(const std::wstring& folder, const std::vector<int>& list, std::size_t capacity);

// For each record of an image a device was given, the macro of the list
// ("MacroInfo") whose file makes that record, -1 where none does; empty for
// bytes that are no whole image.
std::vector<int> MacrosOfImage(const std::wstring& folder, const MacroConfig& config,
                               const std::vector<std::uint8_t>& image);

// Position of index in list; appended when not there yet.
int PositionInList(std::vector<int>& list, int index);

}  // namespace macro
