// HID report-descriptor parser: walks the descriptor item by item (main,
// global and local items, push and pop, collections, report ids) and records
// every main item with the report layout it occupies. The names follow the
// HID 1.11 device class definition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::hid {

enum class ReportType { Input = 0, Output = 1, Feature = 2 };
constexpr int kReportTypeCount = 3;

// Bits of the data of an Input, Output or Feature item.
enum MainItemFlags : std::uint32_t {
  kConstant = 1u << 0,  // else Data
  kVariable = 1u << 1,  // else Array
  kRelative = 1u << 2,  // else Absolute
  kWrap = 1u << 3,
  kNonLinear = 1u << 4,
  kNoPreferred = 1u << 5,
  kNullState = 1u << 6,
  kVolatile = 1u << 7,
  kBufferedBytes = 1u << 8,
};

enum CollectionType : std::uint8_t {
  kPhysical = 0x00,
  kApplication = 0x01,
  kLogical = 0x02,
  kReport = 0x03,
  kNamedArray = 0x04,
  kUsageSwitch = 0x05,
  kUsageModifier = 0x06,
};

// A usage or a usage range, as extended usages (usage page << 16 | usage id).
struct UsageSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool is_range = false;
  std::uint32_t Count() const { return last - first + 1; }
};

struct Collection {
  std::uint8_t type = kApplication;
  std::uint32_t usage = 0;  // extended usage; 0 when the collection named none
  int parent = -1;          // index into ReportDescriptor::collections
  int top_level = 0;        // index of its top-level collection in that list
};

// One Input, Output or Feature item.
struct MainItem {
  ReportType type = ReportType::Input;
  std::uint32_t flags = 0;
  std::uint8_t report_id = 0;    // 0 when the descriptor declares no report ids
  std::uint32_t bit_offset = 0;  // from the first data byte, after the report id byte
  std::uint32_t report_size = 0;
  std::uint32_t report_count = 0;
  std::int32_t logical_minimum = 0;
  std::int32_t logical_maximum = 0;
  std::int32_t physical_minimum = 0;
  std::int32_t physical_maximum = 0;
  std::int8_t unit_exponent = 0;
  std::uint32_t unit = 0;
  std::vector<UsageSpan> usages;  // in descriptor order; empty for padding
  int collection = -1;            // innermost enclosing collection

  bool IsVariable() const { return (flags & kVariable) != 0; }
  bool IsArray() const { return !IsVariable(); }
  // Arrays and one-bit variables are buttons; everything else is a value.
  bool IsButton() const { return IsArray() || report_size == 1; }
};

struct ReportDescriptor {
  std::vector<Collection> collections;  // in order of appearance
  std::vector<MainItem> items;          // in order of appearance
  bool uses_report_ids = false;
  // Bits of every report, indexed by type and report id (data after the id byte).
  std::uint32_t report_bits[kReportTypeCount][256] = {};

  // Indices into collections of the top-level collections, in order.
  std::vector<int> TopLevelCollections() const;
  // Byte length of a report as Windows counts it: the id byte plus the data.
  std::size_t ReportByteLength(ReportType type, std::uint8_t report_id) const;
};

// Parses a whole descriptor. False with a reason for malformed input that
// names the byte offset of the item at fault ("truncated item at byte 57");
// the output then holds nothing usable.
bool ParseReportDescriptor(const std::uint8_t* data, std::size_t size, ReportDescriptor* out,
                           std::string* error = nullptr);

}  // namespace platform::hid
