/*
 * Turns one top-level collection of a parsed HID report descriptor into capability lists and a
 * flat list of fields, and reads pressed buttons and values out of raw reports with them. Build
 * comes first: it numbers the link collections, then walks the main items, whose fields refer to
 * those numbers, and finally fills the summary caps. The queries are const and work from what
 * Build stored. A report buffer starts with its report id byte, and bit offsets count from the
 * byte after it, so the queries hand report + 1 to ExtractBits.
 */
#include "platform/hid/caps.h"

#include <algorithm>
#include <map>

namespace platform::hid {
namespace {

// A full usage carries its page in the upper 16 bits and its id in the lower 16: 0x00010030 is
// page 0x01, id 0x30.
std::uint16_t PageOf(std::uint32_t usage) { return static_cast<std::uint16_t>(usage >> 16); }
std::uint16_t IdOf(std::uint32_t usage) { return static_cast<std::uint16_t>(usage & 0xFFFF); }

// Flipping the sign bit and subtracting it again copies it into all higher bits: with 8 bits, 0xFF
// becomes 0x7F, and minus 0x80 gives -1, while 0x7F stays 127. The bits above the field must be
// clear in raw, as ExtractBits leaves them. Widths of 0 and of 32 or more return early, which
// keeps the shift in range.
std::int32_t SignExtend(std::uint32_t raw, std::uint32_t bits) {
  if (bits == 0 || bits >= 32) return static_cast<std::int32_t>(raw);
  std::uint32_t sign = 1u << (bits - 1);
  return static_cast<std::int32_t>((raw ^ sign) - sign);
}

}  // namespace

// Collects bits from the least significant up, across byte borders: offset 4 and size 8 over the
// bytes 0x34 0x12 give 0x23. Bits past the end of the data read as zero, and only the first 32
// bits of a wider field are taken.
std::uint32_t ExtractBits(const std::uint8_t* data, std::size_t data_length, std::uint32_t offset, std::uint32_t size) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < size && i < 32; ++i) {
    std::size_t bit = static_cast<std::size_t>(offset) + i;
    std::size_t byte = bit / 8;
    if (byte >= data_length) break;
    value |= static_cast<std::uint32_t>((data[byte] >> (bit % 8)) & 1u) << i;
  }
  return value;
}

// top_level counts among the top-level collections, not among all collections. With an index out
// of range the result is false and *out is left reset, whatever it held before.
bool Preparsed::Build(const ReportDescriptor& descriptor, int top_level, Preparsed* out) {
  *out = Preparsed{};
  std::vector<int> tops = descriptor.TopLevelCollections();
  if (top_level < 0 || top_level >= static_cast<int>(tops.size())) return false;
  int top = tops[top_level];
  out->uses_report_ids_ = descriptor.uses_report_ids;

  // Link collection nodes: the top-level collection is node 0, the
  // collections inside it follow in the order they appear.
  std::map<int, std::uint16_t> node_of;
  for (std::size_t i = 0; i < descriptor.collections.size(); ++i) {
    const Collection& c = descriptor.collections[i];
    if (c.top_level != top) continue;
    std::uint16_t node = static_cast<std::uint16_t>(out->nodes_.size());
    node_of[static_cast<int>(i)] = node;
    LinkCollectionNode n;
    n.link_usage = IdOf(c.usage);
    n.link_usage_page = PageOf(c.usage);
    n.collection_type = c.type;
    if (c.parent >= 0) {
      // This lookup needs the parent to have been numbered already, so a parent must come before
      // its children in descriptor.collections.
      std::uint16_t parent = node_of[c.parent];
      n.parent = parent;
      LinkCollectionNode& p = out->nodes_[parent];
      if (p.number_of_children == 0) {
        p.first_child = node;
      } else {
        // Children form a chain through next_sibling in order of appearance. 0 can end it because
        // node 0 is the top-level collection and so is never a sibling. With children 1, 3 and 4,
        // first_child is 1, node 1 points to 3 and node 3 to 4.
        std::uint16_t last = p.first_child;
        while (out->nodes_[last].next_sibling != 0) last = out->nodes_[last].next_sibling;
        out->nodes_[last].next_sibling = node;
      }
      ++p.number_of_children;
    }
    // The push comes after the last use of p, a reference into nodes_ that a growing vector would
    // invalidate. It must happen once for each number given out, since a node's number is its
    // position here.
    out->nodes_.push_back(n);
  }

  for (const MainItem& item : descriptor.items) {
    if (descriptor.collections[item.collection].top_level != top) continue;
    int t = Index(item.type);
    // Stored before padding is skipped, so a report made of nothing but padding still gets its
    // length.
    out->report_length_[t][item.report_id] =
        static_cast<std::uint16_t>(descriptor.ReportByteLength(item.type, item.report_id));
    if (item.usages.empty()) continue;  // padding

    std::uint16_t link = node_of[item.collection];
    const LinkCollectionNode& node = out->nodes_[link];
    Field base{};
    base.type = item.type;
    base.report_id = item.report_id;
    base.link_collection = link;
    base.is_button = item.IsButton();
    base.is_array = item.IsArray();
    base.bit_size = item.report_size;
    base.logical_min = item.logical_minimum;
    base.logical_max = item.logical_maximum;
    base.physical_min = item.physical_minimum;
    base.physical_max = item.physical_maximum;
    base.has_null = (item.flags & kNullState) != 0;

    // Adds one cap for a span of usages. last is the last usage really handed to a control, which
    // can lie before span.last, and count is the number of controls covered.
    auto button_caps = [&](const UsageSpan& span, std::uint32_t last, std::uint32_t count) {
      ButtonCaps b;
      b.usage_page = PageOf(span.first);
      b.report_id = item.report_id;
      b.bit_field = static_cast<std::uint16_t>(item.flags);
      b.link_collection = link;
      b.link_usage_page = node.link_usage_page;
      b.link_usage = node.link_usage;
      b.is_range = span.is_range;
      b.is_absolute = (item.flags & kRelative) == 0;
      b.usage_min = IdOf(span.first);
      b.usage_max = IdOf(last);
      b.report_count = static_cast<std::uint16_t>(count);
      b.bit_size = static_cast<std::uint16_t>(item.report_size);
      b.logical_min = item.logical_minimum;
      b.logical_max = item.logical_maximum;
      out->buttons_[t].push_back(b);
    };

    if (item.IsArray()) {
      // An array reports indices into its usage list; each span is one cap.
      for (const UsageSpan& span : item.usages) button_caps(span, span.last, item.report_count);
      Field f = base;
      f.bit_offset = item.bit_offset;
      // The array stays one field with count slots, because any slot can report any usage from the
      // spans. GetUsages resolves the slots one by one.
      f.count = item.report_count;
      f.array_spans = item.usages;
      out->fields_.push_back(std::move(f));
      continue;
    }

    // Variable item: usages are handed to the controls in order; the last
    // usage also names every control left over.
    std::uint32_t next = 0;
    // With five controls, a single usage X and then a range Y to Y+1, the first pass gives X one
    // control. The second has left = 4, n = 2 and extra = 2, so Y gets one control and Y+1 the
    // remaining three. Usages beyond the number of controls are dropped by the loop condition.
    for (std::size_t s = 0; s < item.usages.size() && next < item.report_count; ++s) {
      const UsageSpan& span = item.usages[s];
      std::uint32_t left = item.report_count - next;
      std::uint32_t n = span.is_range ? std::min(span.Count(), left) : 1;
      bool last_span = s + 1 == item.usages.size();
      std::uint32_t extra = last_span ? left - n : 0;
      std::uint32_t last_usage = span.first + n - 1;
      if (item.IsButton()) {
        button_caps(span, last_usage, n + extra);
        // Each button control gets a field of its own, since GetUsages tests one bit per variable
        // field. Controls left over repeat the last usage through the min.
        for (std::uint32_t j = 0; j < n + extra; ++j) {
          Field f = base;
          f.usage = span.first + std::min(j, n - 1);
          f.bit_offset = item.bit_offset + (next + j) * item.report_size;
          f.count = 1;
          out->fields_.push_back(std::move(f));
        }
      } else {
        ValueCaps v;
        v.usage_page = PageOf(span.first);
        v.report_id = item.report_id;
        v.bit_field = static_cast<std::uint16_t>(item.flags);
        v.link_collection = link;
        v.link_usage_page = node.link_usage_page;
        v.link_usage = node.link_usage;
        v.is_range = span.is_range;
        v.is_absolute = (item.flags & kRelative) == 0;
        v.has_null = base.has_null;
        v.usage_min = IdOf(span.first);
        v.usage_max = IdOf(last_usage);
        v.bit_size = static_cast<std::uint16_t>(item.report_size);
        v.report_count = static_cast<std::uint16_t>(n + extra);
        v.logical_min = item.logical_minimum;
        v.logical_max = item.logical_maximum;
        v.physical_min = item.physical_minimum;
        v.physical_max = item.physical_maximum;
        v.unit_exponent = item.unit_exponent;
        v.units = item.unit;
        out->values_[t].push_back(v);
        for (std::uint32_t j = 0; j < n; ++j) {
          Field f = base;
          f.usage = span.first + j;
          f.bit_offset = item.bit_offset + (next + j) * item.report_size;
          // Left-over controls are counted in the last field instead of getting fields of their
          // own. A value lookup reads bit_size bits at the field's offset, which is the first
          // control of such a run.
          f.count = j + 1 == n ? 1 + extra : 1;
          out->fields_.push_back(std::move(f));
        }
      }
      next += n + extra;
    }
  }

  Caps& caps = out->caps_;
  const Collection& c = descriptor.collections[top];
  caps.usage = IdOf(c.usage);
  caps.usage_page = PageOf(c.usage);
  // The order input, output, feature must match Index(), as must the subscripts 0, 1 and 2 below.
  // Each length is the maximum over all report ids, so one buffer of that size holds any report of
  // its type.
  std::uint16_t* lengths[kReportTypeCount] = {&caps.input_report_byte_length, &caps.output_report_byte_length,
                                              &caps.feature_report_byte_length};
  for (int t = 0; t < kReportTypeCount; ++t)
    for (int id = 0; id < 256; ++id) *lengths[t] = std::max(*lengths[t], out->report_length_[t][id]);
  caps.number_link_collection_nodes = static_cast<std::uint16_t>(out->nodes_.size());
  caps.number_input_button_caps = static_cast<std::uint16_t>(out->buttons_[0].size());
  caps.number_input_value_caps = static_cast<std::uint16_t>(out->values_[0].size());
  caps.number_output_button_caps = static_cast<std::uint16_t>(out->buttons_[1].size());
  caps.number_output_value_caps = static_cast<std::uint16_t>(out->values_[1].size());
  caps.number_feature_button_caps = static_cast<std::uint16_t>(out->buttons_[2].size());
  caps.number_feature_value_caps = static_cast<std::uint16_t>(out->values_[2].size());
  return true;
}

std::size_t Preparsed::ReportLength(ReportType type, std::uint8_t report_id) const {
  int t = Index(type);
  if (t < 0 || t >= kReportTypeCount) return 0;
  return report_length_[t][report_id];
}

// Adds up the controls over all report ids; page 0 stands for every page. Each span of an array
// brings the array's full report_count, so an array of 6 slots with two spans on the page counts
// 12, more than one report can yield.
std::uint32_t Preparsed::MaxUsageListLength(ReportType type, std::uint16_t usage_page) const {
  std::uint32_t total = 0;
  for (const ButtonCaps& b : GetButtonCaps(type)) {
    if (usage_page != 0 && b.usage_page != usage_page) continue;
    total += b.report_count;
  }
  return total;
}

// On entry *length is the room in usages, on return the number of usages found. When that is more
// than the room, the array holds the first ones and BufferTooSmall is returned, so a call with
// null usages and room 0 asks for the size needed. The error returns before the decoding leave
// *length untouched.
Status Preparsed::GetUsages(ReportType type, std::uint16_t usage_page, std::uint16_t link_collection,
                            std::uint16_t* usages, std::uint32_t* length, const std::uint8_t* report,
                            std::size_t report_length) const {
  if (Index(type) < 0 || Index(type) >= kReportTypeCount) return Status::InvalidReportType;
  if (!length || !report || report_length == 0) return Status::InvalidReportLength;
  std::uint8_t id = report[0];
  bool page_known = false;
  bool id_known = false;
  // Tells a page that no report of this type has from one that only other report ids carry.
  // link_collection plays no part here: a collection without matching buttons gives Success and a
  // count of 0.
  for (const ButtonCaps& b : GetButtonCaps(type)) {
    if (b.usage_page != usage_page) continue;
    page_known = true;
    if (b.report_id == id) id_known = true;
  }
  if (!page_known) return Status::UsageNotFound;
  if (!id_known) return Status::IncompatibleReportId;
  if (report_length < ReportLength(type, id)) return Status::InvalidReportLength;

  const std::uint8_t* data = report + 1;
  std::size_t data_length = report_length - 1;
  std::uint32_t room = *length;
  std::uint32_t found = 0;
  auto add = [&](std::uint32_t usage) {
    // An id of 0 names no control and is not reported. The page is checked per usage because the
    // spans of one array can lie on different pages.
    if (PageOf(usage) != usage_page || IdOf(usage) == 0) return;
    if (found < room && usages) usages[found] = IdOf(usage);
    ++found;
  };
  for (const Field& f : fields_) {
    if (f.type != type || !f.is_button || f.report_id != id) continue;
    if (link_collection != 0 && f.link_collection != link_collection) continue;
    if (!f.is_array) {
      if (ExtractBits(data, data_length, f.bit_offset, 1)) add(f.usage);
      continue;
    }
    for (std::uint32_t i = 0; i < f.count; ++i) {
      std::uint32_t raw = ExtractBits(data, data_length, f.bit_offset + i * f.bit_size, f.bit_size);
      // Raw bits are signed only if the logical range reaches below zero. 64 bits keep an unsigned
      // 32-bit value positive.
      std::int64_t v = f.logical_min < 0 ? SignExtend(raw, f.bit_size) : static_cast<std::int64_t>(raw);
      // A slot outside the logical range means that no button is reported in it.
      if (v < f.logical_min || v > f.logical_max) continue;
      std::uint64_t index = static_cast<std::uint64_t>(v - f.logical_min);
      // Walks the spans as one joined list. With logical_min 1, a span of three usages and then
      // one of two, the value 5 is index 4; the first span takes off 3, and index 1 picks the
      // second usage of the second span.
      for (const UsageSpan& span : f.array_spans) {
        if (index < span.Count()) {
          add(span.first + static_cast<std::uint32_t>(index));
          break;
        }
        index -= span.Count();
      }
    }
  }
  *length = found;
  return found > room ? Status::BufferTooSmall : Status::Success;
}

// Returns the first value field that fits, a pointer into fields_ that lasts only until this
// object is rebuilt or destroyed. link_collection 0 matches any collection. Every path sets
// *status, so callers may pass it uninitialized.
const Preparsed::Field* Preparsed::FindValue(ReportType type, std::uint16_t usage_page, std::uint16_t link_collection,
                                             std::uint16_t usage, const std::uint8_t* report, std::size_t report_length,
                                             Status* status) const {
  if (Index(type) < 0 || Index(type) >= kReportTypeCount) {
    *status = Status::InvalidReportType;
    return nullptr;
  }
  if (!report || report_length == 0) {
    *status = Status::InvalidReportLength;
    return nullptr;
  }
  std::uint32_t wanted = (static_cast<std::uint32_t>(usage_page) << 16) | usage;
  bool other_id = false;
  for (const Field& f : fields_) {
    if (f.type != type || f.is_button || f.usage != wanted) continue;
    if (link_collection != 0 && f.link_collection != link_collection) continue;
    if (f.report_id != report[0]) {
      // The search goes on, as the same usage may also occur in the report at hand. The flag only
      // decides which error is given if it does not.
      other_id = true;
      continue;
    }
    if (report_length < ReportLength(type, f.report_id)) {
      *status = Status::InvalidReportLength;
      return nullptr;
    }
    // The result is handed out in 32 bits, so a wider field is refused rather than cut short.
    if (f.bit_size > 32) {
      *status = Status::BufferTooSmall;
      return nullptr;
    }
    *status = Status::Success;
    return &f;
  }
  *status = other_id ? Status::IncompatibleReportId : Status::UsageNotFound;
  return nullptr;
}

// Gives the raw bits with no sign extension and no range check; GetScaledUsageValue does both. A
// null value still yields the status.
Status Preparsed::GetUsageValue(ReportType type, std::uint16_t usage_page, std::uint16_t link_collection,
                                std::uint16_t usage, std::uint32_t* value, const std::uint8_t* report,
                                std::size_t report_length) const {
  Status status;
  const Field* f = FindValue(type, usage_page, link_collection, usage, report, report_length, &status);
  if (!f) return status;
  if (value) *value = ExtractBits(report + 1, report_length - 1, f->bit_offset, f->bit_size);
  return Status::Success;
}

// Maps the logical range linearly onto the physical one, rounding down towards the physical
// minimum. With logical 0 to 255 and physical -127 to 127, the raw value 128 gives 128 * 254 / 255
// = 127, and adding -127 makes 0.
Status Preparsed::GetScaledUsageValue(ReportType type, std::uint16_t usage_page, std::uint16_t link_collection,
                                      std::uint16_t usage, std::int32_t* value, const std::uint8_t* report,
                                      std::size_t report_length) const {
  Status status;
  const Field* f = FindValue(type, usage_page, link_collection, usage, report, report_length, &status);
  if (!f) return status;
  std::int64_t lmin = f->logical_min, lmax = f->logical_max;
  std::int64_t pmin = f->physical_min, pmax = f->physical_max;
  // Without a physical range the physical values are the logical ones.
  if (pmin == 0 && pmax == 0) {
    pmin = lmin;
    pmax = lmax;
  }
  // Empty or reversed ranges stop here, which also keeps the divisor below above zero.
  if (lmin >= lmax || pmin >= pmax) return Status::BadLogPhyValues;
  std::uint32_t raw = ExtractBits(report + 1, report_length - 1, f->bit_offset, f->bit_size);
  std::int64_t v = lmin < 0 ? SignExtend(raw, f->bit_size) : static_cast<std::int64_t>(raw);
  // A control with a null state sends a value outside its range to say it has no position: a hat
  // switch with the range 0 to 7 that sends 8 gives Null. Without that flag the same value is an
  // error.
  if (v < lmin || v > lmax) return f->has_null ? Status::Null : Status::ValueOutOfRange;
  // Full 32-bit ranges on both sides overflow 64 bits in the product; the
  // quotient itself always lies within the physical range.
  const __int128 scaled = static_cast<__int128>(v - lmin) * (pmax - pmin) / (lmax - lmin) + pmin;
  if (value) *value = static_cast<std::int32_t>(scaled);
  return Status::Success;
}

}  // namespace platform::hid
