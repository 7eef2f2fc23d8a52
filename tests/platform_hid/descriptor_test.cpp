/*
 * Feeds report descriptors through ParseReportDescriptor and Preparsed::Build, then checks the
 * resulting caps and the usages and values unpacked from sample reports. Each sample report starts
 * with an id byte, which is 0 when the descriptor numbers no reports, so offsets and byte lengths
 * count it. The malformed cases stop at the parser and compare its error text. The last test
 * drives the same path with mutated descriptors and looks mainly for crashes and stray reads, so
 * it tells most when run under a memory checker.
 */
#include <gtest/gtest.h>

#include "platform/hid/caps.h"
#include "platform/hid/descriptor.h"
#include "tests/platform_hid/descriptors.h"

using namespace platform::hid;
namespace d = test_descriptors;

namespace {

// Failures here are only recorded, and the caller still gets p back, which is why the tests assert
// the size of a caps list before indexing it. top_level is a zero-based index: in kComposite, 0 is
// the mouse and 3 the vendor collection.
Preparsed Build(const d::Bytes& bytes, int top_level = 0) {
  ReportDescriptor descriptor;
  std::string why;
  EXPECT_TRUE(ParseReportDescriptor(bytes.data(), bytes.size(), &descriptor, &why)) << why;
  Preparsed p;
  EXPECT_TRUE(Preparsed::Build(descriptor, top_level, &p));
  return p;
}

// The expected figures are filled in by position, with usage before usage page, so reordering the
// fields of Caps would change what the table means.
struct CapsCase {
  const char* name;
  const d::Bytes* bytes;
  int top_level;
  Caps expected;
};

}  // namespace

// The figures Windows reports for these collections.
TEST(HidCaps, TopLevelCollectionCapsMatchWindows) {
  //                                     usage page  in  out feat links inB inV outB outV
  const CapsCase cases[] = {
      {"boot keyboard", &d::kBootKeyboard, 0, {0x06, 0x01, 9, 2, 0, 1, 2, 0, 1, 0, 0, 0}},
      {"wheel mouse", &d::kWheelMouse, 0, {0x02, 0x01, 5, 0, 0, 2, 1, 3, 0, 0, 0, 0}},
      {"consumer", &d::kConsumer, 0, {0x01, 0x0C, 3, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
      {"vendor", &d::kVendor, 0, {0x92, 0xFF1C, 64, 64, 0, 1, 0, 1, 0, 1, 0, 0}},
      {"composite mouse", &d::kComposite, 0, {0x02, 0x01, 6, 0, 0, 2, 1, 2, 0, 0, 0, 0}},
      {"composite system", &d::kComposite, 1, {0x80, 0x01, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
      {"composite consumer", &d::kComposite, 2, {0x01, 0x0C, 3, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
      {"composite vendor", &d::kComposite, 3, {0x92, 0xFF1C, 64, 64, 0, 1, 0, 1, 0, 1, 0, 0}},
  };
  for (const CapsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied out, because the temporary Preparsed is destroyed at the end of this statement.
    Caps got = Build(*c.bytes, c.top_level).GetCaps();
    const Caps& e = c.expected;
    EXPECT_EQ(got.usage_page, e.usage_page);
    EXPECT_EQ(got.usage, e.usage);
    // Lengths include the id byte: the boot keyboard's 9 is the id, one modifier byte, one unused
    // byte and six key slots, and its output length of 2 is the id and one byte of LEDs.
    EXPECT_EQ(got.input_report_byte_length, e.input_report_byte_length);
    EXPECT_EQ(got.output_report_byte_length, e.output_report_byte_length);
    EXPECT_EQ(got.feature_report_byte_length, e.feature_report_byte_length);
    // The top-level collection counts as a node itself, so 1 means nothing is nested and the wheel
    // mouse's 2 is the top level plus its pointer collection.
    EXPECT_EQ(got.number_link_collection_nodes, e.number_link_collection_nodes);
    EXPECT_EQ(got.number_input_button_caps, e.number_input_button_caps);
    EXPECT_EQ(got.number_input_value_caps, e.number_input_value_caps);
    EXPECT_EQ(got.number_output_button_caps, e.number_output_button_caps);
    EXPECT_EQ(got.number_output_value_caps, e.number_output_value_caps);
  }
}

TEST(HidCaps, ButtonAndValueCapsCarryRangesIdsAndLinks) {
  Preparsed keyboard = Build(d::kBootKeyboard);
  const auto& keys = keyboard.GetButtonCaps(ReportType::Input);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].usage_page, 0x07);
  EXPECT_TRUE(keys[0].is_range);
  EXPECT_EQ(keys[0].usage_min, 0xE0);
  EXPECT_EQ(keys[0].usage_max, 0xE7);
  // Usages 0xE0 to 0xE7 are eight modifiers for eight fields, one bit each.
  EXPECT_EQ(keys[0].report_count, 8);
  EXPECT_EQ(keys[1].usage_min, 0x00);
  EXPECT_EQ(keys[1].usage_max, 0x65);
  EXPECT_EQ(keys[1].report_count, 6);
  EXPECT_EQ(keys[1].bit_size, 8);
  // Without the variable flag this is an array item: each of the six bytes names a pressed key,
  // instead of each key having its own bit.
  EXPECT_EQ(keys[1].bit_field & kVariable, 0);
  const auto& leds = keyboard.GetButtonCaps(ReportType::Output);
  ASSERT_EQ(leds.size(), 1u);
  EXPECT_EQ(leds[0].usage_page, 0x08);
  EXPECT_EQ(leds[0].usage_max, 0x05);
  // The most usages one report can hold on this page: 8 modifier bits plus 6 key slots.
  EXPECT_EQ(keyboard.MaxUsageListLength(ReportType::Input, 0x07), 14u);

  Preparsed mouse = Build(d::kWheelMouse);
  const auto& values = mouse.GetValueCaps(ReportType::Input);
  ASSERT_EQ(values.size(), 3u);
  // X, Y and wheel on the Generic Desktop page, in the order the caps list them.
  const std::uint16_t axes[] = {0x30, 0x31, 0x38};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(values[i].is_range);
    EXPECT_EQ(values[i].usage_min, axes[i]);
    EXPECT_EQ(values[i].logical_min, -127);
    EXPECT_EQ(values[i].logical_max, 127);
    EXPECT_FALSE(values[i].is_absolute);
    EXPECT_EQ(values[i].link_collection, 1);  // the pointer collection
    EXPECT_EQ(values[i].link_usage, 0x01);
    EXPECT_EQ(values[i].link_usage_page, 0x01);
  }
  const auto& nodes = mouse.GetLinkCollectionNodes();
  ASSERT_EQ(nodes.size(), 2u);
  // Links between nodes are indexes into this list: node 0, the mouse itself, has node 1, the
  // pointer collection, as its only child.
  EXPECT_EQ(nodes[0].number_of_children, 1);
  EXPECT_EQ(nodes[0].first_child, 1);
  EXPECT_EQ(nodes[1].collection_type, kPhysical);

  Preparsed consumer = Build(d::kConsumer);
  const auto& c = consumer.GetButtonCaps(ReportType::Input);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].report_id, 3);
  EXPECT_EQ(c[0].usage_max, 0x1FFF);
  // Usages up to 0x1FFF do not fit in one byte, so the slot is 16 bits wide.
  EXPECT_EQ(c[0].bit_size, 16);

  Preparsed vendor = Build(d::kComposite, 3);
  const auto& out = vendor.GetValueCaps(ReportType::Output);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].report_id, 4);
  EXPECT_EQ(out[0].usage_page, 0xFF1C);
  EXPECT_EQ(out[0].usage_min, 0x02);
  // 63 data bytes plus the id byte make the report length of 64 checked below.
  EXPECT_EQ(out[0].report_count, 63);
  // Logical limits are signed, so 0xFF in a single byte would mean -1; the extra zero byte keeps
  // it at 255.
  EXPECT_EQ(out[0].logical_max, 255);  // written as 0xFF in two bytes
  EXPECT_EQ(vendor.ReportLength(ReportType::Output, 4), 64u);
  EXPECT_EQ(vendor.ReportLength(ReportType::Output, 3), 0u);  // another collection's id

  Preparsed axes_range = Build(d::kAxisRange);
  const auto& range = axes_range.GetValueCaps(ReportType::Input);
  // One item with a usage range gives a single entry, not three: 0x30 to 0x32 share it, with a
  // report count of 3.
  ASSERT_EQ(range.size(), 1u);
  EXPECT_TRUE(range[0].is_range);
  EXPECT_EQ(range[0].usage_min, 0x30);
  EXPECT_EQ(range[0].usage_max, 0x32);
  EXPECT_EQ(range[0].report_count, 3);
  EXPECT_EQ(range[0].physical_max, 1000);
  EXPECT_EQ(range[0].unit_exponent, -2);
}

TEST(HidCaps, UnpacksPressedUsagesAndValues) {
  Preparsed keyboard = Build(d::kBootKeyboard);
  const std::uint8_t keys[] = {0x00, 0x22, 0x00, 0x04, 0x05, 0x00, 0x00, 0x00, 0x00};  // id 0, shifts, a, b
  std::uint16_t usages[14] = {};
  // Goes in as the room in usages and comes out as the number of usages, so it has to be set again
  // before a call that needs the full room.
  std::uint32_t n = 14;
  ASSERT_EQ(keyboard.GetUsages(ReportType::Input, 0x07, 0, usages, &n, keys, sizeof keys), Status::Success);
  ASSERT_EQ(n, 4u);
  // 0x22 has bits 1 and 5 set, which counted from 0xE0 give 0xE1 and 0xE5. The empty key slots add
  // nothing to the list.
  EXPECT_EQ(usages[0], 0xE1);
  EXPECT_EQ(usages[1], 0xE5);
  EXPECT_EQ(usages[2], 0x04);
  EXPECT_EQ(usages[3], 0x05);
  n = 2;
  // With room for only 2 the call fails but still sets n to the 4 it needs, so a caller can size
  // its buffer and try again.
  EXPECT_EQ(keyboard.GetUsages(ReportType::Input, 0x07, 0, usages, &n, keys, sizeof keys), Status::BufferTooSmall);
  EXPECT_EQ(n, 4u);
  n = 14;
  // Four bytes are fewer than the 9 of this report, so it is refused even though the modifier byte
  // lies within them.
  EXPECT_EQ(keyboard.GetUsages(ReportType::Input, 0x07, 0, usages, &n, keys, 4), Status::InvalidReportLength);
  // A page the collection does not have is an error, unlike a known page with nothing pressed,
  // which succeeds with a count of 0.
  EXPECT_EQ(keyboard.GetUsages(ReportType::Input, 0x09, 0, usages, &n, keys, sizeof keys), Status::UsageNotFound);

  Preparsed mouse = Build(d::kWheelMouse);
  const std::uint8_t move[] = {0x00, 0x05, 0xFB, 0x7F, 0x81};  // buttons 1 and 3, X -5, Y 127, wheel -127
  n = 3;
  ASSERT_EQ(mouse.GetUsages(ReportType::Input, 0x09, 0, usages, &n, move, sizeof move), Status::Success);
  ASSERT_EQ(n, 2u);
  // 0x05 has bits 0 and 2 set, and button usages count from 1, hence 1 and 3.
  EXPECT_EQ(usages[0], 1);
  EXPECT_EQ(usages[1], 3);
  std::uint32_t raw = 0;
  std::int32_t scaled = 0;
  EXPECT_EQ(mouse.GetUsageValue(ReportType::Input, 0x01, 0, 0x30, &raw, move, sizeof move), Status::Success);
  // The raw value is the bare 8-bit field without sign extension. The scaled call reads the same
  // bits as signed, 0xFB - 256 = -5, because the logical minimum is negative.
  EXPECT_EQ(raw, 0xFBu);
  EXPECT_EQ(mouse.GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x30, &scaled, move, sizeof move), Status::Success);
  EXPECT_EQ(scaled, -5);
  EXPECT_EQ(mouse.GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x38, &scaled, move, sizeof move), Status::Success);
  EXPECT_EQ(scaled, -127);
  const std::uint8_t out_of_range[] = {0x00, 0x00, 0x80, 0x00, 0x00};  // X -128 is below the logical minimum
  EXPECT_EQ(mouse.GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x30, &scaled, out_of_range, 5),
            Status::ValueOutOfRange);
  EXPECT_EQ(mouse.GetUsageValue(ReportType::Input, 0x01, 0, 0x32, &raw, move, sizeof move), Status::UsageNotFound);

  Preparsed consumer = Build(d::kComposite, 2);
  // After report id 3 the usage is stored low byte first: 0x03, 0x10 is 0x1003.
  const std::uint8_t press[] = {0x03, 0x03, 0x10};  // usage 0x1003
  n = 1;
  ASSERT_EQ(consumer.GetUsages(ReportType::Input, 0x0C, 0, usages, &n, press, sizeof press), Status::Success);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(usages[0], 0x1003);
  const std::uint8_t release[] = {0x03, 0x00, 0x00};
  // n still holds 1 from the call before, which is the room this call needs.
  EXPECT_EQ(consumer.GetUsages(ReportType::Input, 0x0C, 0, usages, &n, release, sizeof release), Status::Success);
  EXPECT_EQ(n, 0u);
  // Id 4 belongs to the vendor collection of the same composite descriptor, so the consumer
  // collection must not unpack it.
  const std::uint8_t other[] = {0x04, 0x01, 0x00};
  EXPECT_EQ(consumer.GetUsages(ReportType::Input, 0x0C, 0, usages, &n, other, sizeof other),
            Status::IncompatibleReportId);

  Preparsed axes = Build(d::kAxisRange);
  const std::uint8_t stick[] = {0x00, 0xFF, 0x03, 0x00, 0x02, 0x00, 0x00};  // 1023, 512, 0
  EXPECT_EQ(axes.GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x30, &scaled, stick, sizeof stick), Status::Success);
  EXPECT_EQ(scaled, 1000);
  EXPECT_EQ(axes.GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x31, &scaled, stick, sizeof stick), Status::Success);
  // 1023 maps to the physical maximum of 1000, so 512 gives 512 * 1000 / 1023, about 500.49,
  // returned as the whole number 500.
  EXPECT_EQ(scaled, 500);
  EXPECT_EQ(axes.GetUsageValue(ReportType::Input, 0x01, 0, 0x32, &raw, stick, sizeof stick), Status::Success);
  EXPECT_EQ(raw, 0u);
}

// Values that use all 32 bits on both ranges (found by fuzzing: the
// product of the two ranges overflowed).
TEST(HidCaps, FullThirtyTwoBitRangesScaleExactly) {
  // Each range spans 2^32 - 1, so the product of the two spans is close to 2^64, more than a
  // signed 64-bit integer holds. As both ranges are equal, the scaled result must be the raw bits
  // read as a signed number.
  const d::Bytes wide = {
      0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x09, 0x30,              // Joystick, X
      0x17, 0x00, 0x00, 0x00, 0x80, 0x27, 0xFF, 0xFF, 0xFF, 0x7F,  // Logical -2^31..2^31-1
      0x37, 0x00, 0x00, 0x00, 0x80, 0x47, 0xFF, 0xFF, 0xFF, 0x7F,  // Physical the same
      0x75, 0x20, 0x95, 0x01, 0x81, 0x02, 0xC0,
  };
  Preparsed p = Build(wide);
  struct Case {
    std::uint32_t raw;
    std::int32_t scaled;
  };
  for (const Case& c :
       {Case{0x80000000u, INT32_MIN}, Case{0x7FFFFFFFu, INT32_MAX}, Case{0xFFFFFFFFu, -1}, Case{0u, 0}}) {
    // The id byte, then the value low byte first: 0x7FFFFFFF becomes 00 FF FF FF 7F.
    const std::uint8_t report[] = {0x00, static_cast<std::uint8_t>(c.raw), static_cast<std::uint8_t>(c.raw >> 8),
                                   static_cast<std::uint8_t>(c.raw >> 16), static_cast<std::uint8_t>(c.raw >> 24)};
    std::int32_t scaled = 0;
    ASSERT_EQ(p.GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x30, &scaled, report, sizeof report), Status::Success);
    EXPECT_EQ(scaled, c.scaled) << c.raw;
  }
}

TEST(HidDescriptor, GlobalStackAndLateUsagePage) {
  // Push keeps 8-bit fields; the pushed-in 1-bit state is dropped by Pop.
  // The second item's usage is declared before its usage page.
  const d::Bytes bytes = {
      0x05, 0x01, 0x09, 0x05, 0xA1, 0x01,  // Game pad
      0x75, 0x08, 0x95, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
      0xA4,  // Push
      0x75, 0x01, 0x95, 0x04, 0x25, 0x01, 0x05, 0x09, 0x19,
      0x01, 0x29, 0x04, 0x81, 0x02, 0x95, 0x04, 0x81, 0x01,  // pad to a byte
      0xB4,                                                  // Pop
      0x05, 0x09, 0x09, 0x33, 0x05, 0x01,                    // Usage (0x33) seen under Button, then Generic Desktop
      0x81, 0x02, 0xC0,
  };
  Preparsed p = Build(bytes);
  ASSERT_EQ(p.GetValueCaps(ReportType::Input).size(), 1u);
  const ValueCaps& rx = p.GetValueCaps(ReportType::Input)[0];
  // The page in force at the Input item counts, not the one at the Usage item, so 0x33 lands on
  // Generic Desktop and not on Button.
  EXPECT_EQ(rx.usage_page, 0x01);
  EXPECT_EQ(rx.usage_min, 0x33);
  // Size 8 and maximum 255 are the values saved by Push; had Pop not restored them, both would be
  // 1 here.
  EXPECT_EQ(rx.bit_size, 8);
  EXPECT_EQ(rx.logical_max, 255);
  // The id byte, one byte of 4 button bits and 4 padding bits, and the 8-bit value.
  EXPECT_EQ(p.GetCaps().input_report_byte_length, 3);
  // 0x09 has bits 0 and 3 set, giving buttons 1 and 4, and 0xC8 is the value 200.
  const std::uint8_t report[] = {0x00, 0x09, 0xC8};
  std::uint32_t raw = 0;
  EXPECT_EQ(p.GetUsageValue(ReportType::Input, 0x01, 0, 0x33, &raw, report, 3), Status::Success);
  EXPECT_EQ(raw, 200u);
  std::uint16_t usages[4];
  std::uint32_t n = 4;
  EXPECT_EQ(p.GetUsages(ReportType::Input, 0x09, 0, usages, &n, report, 3), Status::Success);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(usages[0], 1);
  EXPECT_EQ(usages[1], 4);
}

TEST(HidDescriptor, MalformedDescriptorsAreRefusedSayingWhereAndWhy) {
  struct Bad {
    d::Bytes bytes;
    const char* why;
  };
  // The offset is where the item at fault starts, which need not be the last one read: in the
  // final case the Input at byte 6 becomes wrong only once the report id at byte 8 appears. The
  // oversized count is likewise reported at the Input that uses it, byte 9. An unclosed collection
  // is reported at the end of the descriptor.
  const Bad cases[] = {
      {{0x05, 0x01, 0x09}, "truncated item at byte 2"},
      {{0xFE, 0x05, 0x00, 0x01}, "truncated long item at byte 0"},
      {{0xC0}, "end collection without collection at byte 0"},
      {{0x05, 0x01, 0x09, 0x02, 0xA1, 0x01}, "collection not closed at byte 6"},
      {{0xB4}, "pop without push at byte 0"},
      {{0x85, 0x00}, "invalid report id at byte 0"},
      {{0x19, 0x05, 0x29, 0x01}, "usage maximum below usage minimum at byte 2"},
      {{0xA1, 0x01, 0x75, 0x08, 0x97, 0xFF, 0xFF, 0xFF, 0x00, 0x81, 0x02, 0xC0}, "report count too large at byte 9"},
      {{0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x85, 0x01, 0x81, 0x02, 0xC0},
       "item without a report id among numbered reports at byte 6"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.why);
    ReportDescriptor descriptor;
    std::string why;
    EXPECT_FALSE(ParseReportDescriptor(c.bytes.data(), c.bytes.size(), &descriptor, &why));
    EXPECT_EQ(why, c.why);
    // Items read before the error must not be handed out as a partial result.
    EXPECT_TRUE(descriptor.items.empty());
  }
  d::Bytes deep;
  // Every collection is closed again, so the nesting depth is the only ground for refusal.
  for (int i = 0; i < 40; ++i) deep.insert(deep.end(), {0xA1, 0x00});
  for (int i = 0; i < 40; ++i) deep.push_back(0xC0);
  ReportDescriptor descriptor;
  EXPECT_FALSE(ParseReportDescriptor(deep.data(), deep.size(), &descriptor));
}

// Devices send whatever they like: any bytes must parse or be refused, and
// whatever parses must unpack any report without reading outside it.
TEST(HidDescriptor, ArbitraryBytesAreSafe) {
  // A fixed seed makes each run produce the same bytes, so a failing round can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so a higher byte is used.
    return static_cast<std::uint8_t>(seed >> 16);
  };
  // Mutations of real descriptors reach deeper than pure noise.
  const d::Bytes* bases[] = {&d::kBootKeyboard, &d::kWheelMouse, &d::kComposite, &d::kAxisRange};
  for (int round = 0; round < 3000; ++round) {
    // A copy, so that changes do not build up in the shared descriptors from round to round.
    d::Bytes bytes = *bases[round % 4];
    int flips = 1 + next() % 6;
    for (int i = 0; i < flips; ++i) bytes[next() % bytes.size()] = next();
    ReportDescriptor descriptor;
    // Refusal is a valid outcome; only descriptors that parse go on, and each of their top-level
    // collections must then build.
    if (!ParseReportDescriptor(bytes.data(), bytes.size(), &descriptor)) continue;
    for (std::size_t t = 0; t < descriptor.TopLevelCollections().size(); ++t) {
      Preparsed p;
      ASSERT_TRUE(Preparsed::Build(descriptor, static_cast<int>(t), &p));
      // Sized exactly to the reported length, so that a read beyond it leaves the allocation and a
      // memory checker can see it.
      std::vector<std::uint8_t> report(p.GetCaps().input_report_byte_length);
      // A collection without input reports has length 0, and writing report[0] below would then be
      // out of range.
      if (report.empty()) continue;
      for (auto& b : report) b = next();
      for (const ButtonCaps& b : p.GetButtonCaps(ReportType::Input)) {
        std::vector<std::uint16_t> usages(p.MaxUsageListLength(ReportType::Input, b.usage_page));
        std::uint32_t n = static_cast<std::uint32_t>(usages.size());
        // Puts a matching id over the random first byte, since a wrong one would be turned away
        // before any field is unpacked.
        report[0] = b.report_id;
        // The status is ignored, as a mutated descriptor may well give an error; the point is that
        // the call stays within both buffers.
        p.GetUsages(ReportType::Input, b.usage_page, 0, usages.data(), &n, report.data(), report.size());
      }
      for (const ValueCaps& v : p.GetValueCaps(ReportType::Input)) {
        std::int32_t scaled;
        report[0] = v.report_id;
        // Random bits may fall outside the logical range, so an error is acceptable here too, and
        // scaled is never read.
        p.GetScaledUsageValue(ReportType::Input, v.usage_page, 0, v.usage_min, &scaled, report.data(), report.size());
      }
    }
  }
}
