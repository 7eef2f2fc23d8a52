// Report descriptors as a device presents them: a descriptor the parser
// takes must describe reports that hold its items, and every top-level
// collection of it must give capabilities.
#include <cstdint>
#include <vector>

#include "platform/hid/caps.h"
#include "platform/hid/descriptor.h"
#include "tests/fuzz/fuzz_support.h"

using namespace platform::hid;

// A descriptor the parser rejects ends the run early; an accepted one is checked collection by
// collection, then item by item, then through the capabilities built from it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReportDescriptor d;
  if (!ParseReportDescriptor(data, size, &d)) return 0;

  for (std::size_t i = 0; i < d.collections.size(); ++i) {
    const Collection& c = d.collections[i];
    // A parent stands earlier in the list than its child, so climbing parents always ends;
    // collection 0 can only have a negative one, meaning none.
    FUZZ_CHECK(c.parent < static_cast<int>(i));
    FUZZ_CHECK(c.top_level >= 0 && c.top_level <= static_cast<int>(i));
    FUZZ_CHECK(d.collections[c.top_level].parent < 0);
  }
  for (const MainItem& m : d.items) {
    FUZZ_CHECK(m.collection >= 0 && m.collection < static_cast<int>(d.collections.size()));
    // Report IDs are all or nothing: once they are used, no item may keep ID 0.
    FUZZ_CHECK(d.uses_report_ids == (m.report_id != 0));
    // Widened to 64 bits before multiplying, so a huge size times count cannot wrap and pass.
    // Offset 8 with three 4-bit fields ends at bit 20.
    const std::uint64_t end = std::uint64_t{m.bit_offset} + std::uint64_t{m.report_size} * m.report_count;
    FUZZ_CHECK(end <= d.report_bits[static_cast<int>(m.type)][m.report_id]);
    for (const UsageSpan& u : m.usages) FUZZ_CHECK(u.first <= u.last);
  }

  const std::vector<int> tops = d.TopLevelCollections();
  for (std::size_t t = 0; t < tops.size(); ++t) {
    Preparsed p;
    // Build takes the position among the top-level collections, not the index stored in tops.
    FUZZ_CHECK(Preparsed::Build(d, static_cast<int>(t), &p));
    const Caps& caps = p.GetCaps();
    FUZZ_CHECK(caps.number_link_collection_nodes >= 1);
    // Indexed by the report type's number below, so the order must match ReportType.
    const std::uint16_t lengths[] = {caps.input_report_byte_length, caps.output_report_byte_length,
                                     caps.feature_report_byte_length};
    for (int type = 0; type < kReportTypeCount; ++type) {
      for (int id = 0; id < 256; ++id) {
        const std::size_t n = p.ReportLength(static_cast<ReportType>(type), static_cast<std::uint8_t>(id));
        FUZZ_CHECK(n <= lengths[type]);
        // Zero is let through: the descriptor may still give that ID a length.
        if (n) FUZZ_CHECK(n == d.ReportByteLength(static_cast<ReportType>(type), static_cast<std::uint8_t>(id)));
      }
    }
  }
  return 0;
}
