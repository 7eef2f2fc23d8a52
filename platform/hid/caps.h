// Capabilities of one top-level collection and the unpacking of its reports,
// with the meanings the Windows HID class gives them: report byte lengths
// count the report id byte, button and value caps list every control with its
// report id, usage page, link collection and usage or usage range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/hid/descriptor.h"

namespace platform::hid {

// Results of the accessors; the numbers are those of the Windows HID class.
enum class Status : std::uint32_t {
  Success = 0x00110000u,
  Null = 0x80110001u,
  InvalidPreparsedData = 0xC0110001u,
  InvalidReportType = 0xC0110002u,
  InvalidReportLength = 0xC0110003u,
  UsageNotFound = 0xC0110004u,
  ValueOutOfRange = 0xC0110005u,
  BadLogPhyValues = 0xC0110006u,
  BufferTooSmall = 0xC0110007u,
  IncompatibleReportId = 0xC011000Au,
};

struct Caps {
  std::uint16_t usage = 0;
  std::uint16_t usage_page = 0;
  std::uint16_t input_report_byte_length = 0;
  std::uint16_t output_report_byte_length = 0;
  std::uint16_t feature_report_byte_length = 0;
  std::uint16_t number_link_collection_nodes = 0;
  std::uint16_t number_input_button_caps = 0;
  std::uint16_t number_input_value_caps = 0;
  std::uint16_t number_output_button_caps = 0;
  std::uint16_t number_output_value_caps = 0;
  std::uint16_t number_feature_button_caps = 0;
  std::uint16_t number_feature_value_caps = 0;
};

struct ButtonCaps {
  std::uint16_t usage_page = 0;
  std::uint8_t report_id = 0;
  std::uint16_t bit_field = 0;  // the main item's flags
  std::uint16_t link_collection = 0;
  std::uint16_t link_usage_page = 0;
  std::uint16_t link_usage = 0;
  bool is_range = false;
  bool is_absolute = true;
  std::uint16_t usage_min = 0;  // both the single usage when not a range
  std::uint16_t usage_max = 0;
  std::uint16_t report_count = 0;
  std::uint16_t bit_size = 0;
  std::int32_t logical_min = 0;
  std::int32_t logical_max = 0;
};

struct ValueCaps {
  std::uint16_t usage_page = 0;
  std::uint8_t report_id = 0;
  std::uint16_t bit_field = 0;
  std::uint16_t link_collection = 0;
  std::uint16_t link_usage_page = 0;
  std::uint16_t link_usage = 0;
  bool is_range = false;
  bool is_absolute = true;
  bool has_null = false;
  std::uint16_t usage_min = 0;
  std::uint16_t usage_max = 0;
  std::uint16_t bit_size = 0;
  std::uint16_t report_count = 0;
  std::int32_t logical_min = 0;
  std::int32_t logical_max = 0;
  std::int32_t physical_min = 0;
  std::int32_t physical_max = 0;
  std::int8_t unit_exponent = 0;
  std::uint32_t units = 0;
};

struct LinkCollectionNode {
  std::uint16_t link_usage = 0;
  std::uint16_t link_usage_page = 0;
  std::uint16_t parent = 0;
  std::uint16_t number_of_children = 0;
  std::uint16_t next_sibling = 0;
  std::uint16_t first_child = 0;
  std::uint8_t collection_type = 0;
};

// Everything known about one top-level collection of a parsed descriptor:
// what Windows keeps as a collection's preparsed data.
class Preparsed {
 public:
  Preparsed() = default;
  // The top-level collection is an index into TopLevelCollections().
  static bool Build(const ReportDescriptor& descriptor, int top_level, Preparsed* out);

  const Caps& GetCaps() const { return caps_; }
  const std::vector<ButtonCaps>& GetButtonCaps(ReportType type) const { return buttons_[Index(type)]; }
  const std::vector<ValueCaps>& GetValueCaps(ReportType type) const { return values_[Index(type)]; }
  const std::vector<LinkCollectionNode>& GetLinkCollectionNodes() const { return nodes_; }
  // Byte length of the report of that id as this collection sends it; 0 when
  // the id is not one of this collection's reports of that type.
  std::size_t ReportLength(ReportType type, std::uint8_t report_id) const;
  bool UsesReportIds() const { return uses_report_ids_; }

  // Longest usage list GetUsages can return for the type and usage page (0: all pages).
  std::uint32_t MaxUsageListLength(ReportType type, std::uint16_t usage_page) const;
  // Pressed button usages of one report (its first byte is the report id).
  // link_collection 0 takes every link collection. length is the room of
  // usages on entry and the number found on return.
  Status GetUsages(ReportType type, std::uint16_t usage_page, std::uint16_t link_collection, std::uint16_t* usages,
                   std::uint32_t* length, const std::uint8_t* report, std::size_t report_length) const;
  // Raw bits of a value (the first when the usage holds several).
  Status GetUsageValue(ReportType type, std::uint16_t usage_page, std::uint16_t link_collection, std::uint16_t usage,
                       std::uint32_t* value, const std::uint8_t* report, std::size_t report_length) const;
  // The value mapped from the logical onto the physical range.
  Status GetScaledUsageValue(ReportType type, std::uint16_t usage_page, std::uint16_t link_collection,
                             std::uint16_t usage, std::int32_t* value, const std::uint8_t* report,
                             std::size_t report_length) const;

 private:
  // One control bound to one usage: a bit of a variable item, a value, or a
  // whole array (which maps its field values onto its usage list).
  struct Field {
    ReportType type;
    std::uint8_t report_id;
    std::uint16_t link_collection;
    bool is_button;
    bool is_array;
    std::uint32_t usage;  // extended usage; variable items only
    std::uint32_t bit_offset;
    std::uint32_t bit_size;
    std::uint32_t count;  // fields of an array, repeats of a value array
    std::int32_t logical_min, logical_max, physical_min, physical_max;
    bool has_null;
    std::vector<UsageSpan> array_spans;  // arrays only: field value - logical_min indexes these in order
  };

  static int Index(ReportType type) { return static_cast<int>(type); }
  const Field* FindValue(ReportType type, std::uint16_t usage_page, std::uint16_t link_collection, std::uint16_t usage,
                         const std::uint8_t* report, std::size_t report_length, Status* status) const;

  Caps caps_;
  bool uses_report_ids_ = false;
  std::vector<ButtonCaps> buttons_[kReportTypeCount];
  std::vector<ValueCaps> values_[kReportTypeCount];
  std::vector<LinkCollectionNode> nodes_;
  std::vector<Field> fields_;
  std::uint16_t report_length_[kReportTypeCount][256] = {};
};

// Bits [offset, offset + size) of a report's data, least significant first.
std::uint32_t ExtractBits(const std::uint8_t* data, std::size_t data_length, std::uint32_t offset, std::uint32_t size);

}  // namespace platform::hid
