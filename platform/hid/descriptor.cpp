/*
 * Turns the raw bytes of a HID report descriptor into a ReportDescriptor: collections, data items
 * and the bit length of each report. ParseReportDescriptor hands the bytes to a Parser, whose Run
 * loop cuts them into items and sends each to the main, global or local handler. Global and local
 * items only change pending state; a main item combines that state into a Collection or MainItem
 * and then drops the local part. A running bit total for each report type and id gives each data
 * item its offset, so items must be handled in descriptor order. The first error ends the walk,
 * and the caller then gets an empty result and a reason with a byte offset.
 */
#include "platform/hid/descriptor.h"

#include <algorithm>
#include <optional>

namespace platform::hid {
namespace {

// Item types and tags of short items.
enum ItemType { kMain = 0, kGlobal = 1, kLocal = 2, kReserved = 3 };

enum MainTag { kInput = 0x8, kOutput = 0x9, kCollection = 0xA, kFeature = 0xB, kEndCollection = 0xC };

enum GlobalTag {
  kUsagePage = 0x0,
  kLogicalMinimum = 0x1,
  kLogicalMaximum = 0x2,
  kPhysicalMinimum = 0x3,
  kPhysicalMaximum = 0x4,
  kUnitExponent = 0x5,
  kUnit = 0x6,
  kReportSize = 0x7,
  kReportId = 0x8,
  kReportCount = 0x9,
  kPush = 0xA,
  kPop = 0xB,
};

enum LocalTag {
  kUsage = 0x0,
  kUsageMinimum = 0x1,
  kUsageMaximum = 0x2,
  kDelimiter = 0xA,
};

constexpr std::uint8_t kLongItemPrefix = 0xFE;

// Bounds that keep a hostile descriptor from making huge tables.
constexpr int kMaxCollectionDepth = 32;
constexpr int kMaxGlobalStack = 16;
constexpr std::uint32_t kMaxReportSize = 256;
constexpr std::uint32_t kMaxReportCount = 12288;
constexpr std::uint32_t kMaxReportBits = 16384 * 8;
// Counts entries in the usage list, where a whole usage range is one entry whatever its width.
constexpr std::size_t kMaxUsagesPerItem = 12288;
constexpr std::size_t kMaxCollections = 4096;

// State that lasts from one main item to the next until another global item changes it. Push and
// pop copy it whole, including the raw maximum encodings.
struct GlobalState {
  std::uint32_t usage_page = 0;
  std::int32_t logical_minimum = 0;
  std::int32_t logical_maximum = 0;
  std::int32_t physical_minimum = 0;
  std::int32_t physical_maximum = 0;
  std::int8_t unit_exponent = 0;
  std::uint32_t unit = 0;
  std::uint32_t report_size = 0;
  std::uint8_t report_id = 0;
  std::uint32_t report_count = 0;
  // Raw encodings, kept to read a one-byte maximum such as 0xFF as unsigned.
  std::uint32_t logical_maximum_raw = 0;
  // Data bytes of the last maximum item; while it is 0, the maximum reads as 0.
  int logical_maximum_size = 0;
  std::uint32_t physical_maximum_raw = 0;
  int physical_maximum_size = 0;
};

// A usage as declared; short usages take their page from the global state.
struct DeclaredUsage {
  UsageSpan span;
  bool extended = false;
};

// State that serves one main item only; MainItemFound replaces it with a fresh one afterwards.
struct LocalState {
  std::vector<DeclaredUsage> usages;
  bool have_minimum = false;
  std::uint32_t minimum = 0;
  bool minimum_extended = false;
  bool have_maximum = false;
  std::uint32_t maximum = 0;
  bool maximum_extended = false;
  int delimiter_depth = 0;
  bool delimiter_taken = false;  // only the first usage of a delimited set counts
};

// Reads little-endian data: the bytes 34 12 give 0x1234. An item without data gives 0.
std::uint32_t Unsigned(const std::uint8_t* p, int size) {
  std::uint32_t v = 0;
  for (int i = 0; i < size; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}

// Sign-extends from the item's own width, so 0xFF is -1 in one byte but 255 in two.
std::int32_t Signed(std::uint32_t v, int size) {
  switch (size) {
    case 1:
      return static_cast<std::int8_t>(v);
    case 2:
      return static_cast<std::int16_t>(v);
    case 4:
      return static_cast<std::int32_t>(v);
    default:
      return 0;
  }
}

// Descriptors often write a maximum such as 255 in one byte; read it as
// unsigned when the signed reading would fall below a non-negative minimum.
std::int32_t Maximum(std::int32_t minimum, std::uint32_t raw, int size) {
  std::int32_t v = Signed(raw, size);
  // With minimum 0, a one-byte 0xFF reads as -1, falls below the minimum and becomes 255. With
  // minimum -127 it stays -1. Four-byte data has no wider reading, so it is left signed.
  if (minimum >= 0 && v < minimum && size < 4) return static_cast<std::int32_t>(raw);
  return v;
}

// Replaces any page already in the upper half, which lets TakeUsages call it again on a usage that
// was given an earlier page.
std::uint32_t WithPage(std::uint32_t id, std::uint32_t page) { return (page << 16) | (id & 0xFFFF); }

class Parser {
 public:
  explicit Parser(ReportDescriptor* out) : out_(out) {}

  // Walks the items in order and stops at the first failure. Each length is checked before the
  // item's data is read, so a cut-off descriptor fails instead of being read past its end.
  bool Run(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    while (pos < size) {
      item_at_ = pos;
      std::uint8_t prefix = data[pos];
      if (prefix == kLongItemPrefix) {
        // Long items carry no meaning for reports; skip them whole.
        if (pos + 3 > size) return Fail("truncated long item");
        // A long item has three leading bytes, the second of which is the data length: a length of
        // 4 makes an item of 7 bytes.
        std::size_t length = data[pos + 1];
        if (pos + 3 + length > size) return Fail("truncated long item");
        pos += 3 + length;
        continue;
      }
      int b_size = prefix & 0x3;
      // The size codes 0, 1, 2 and 3 mean 0, 1, 2 and 4 data bytes.
      if (b_size == 3) b_size = 4;
      int b_type = (prefix >> 2) & 0x3;
      int b_tag = prefix >> 4;
      if (pos + 1 + b_size > size) return Fail("truncated item");
      const std::uint8_t* item = data + pos + 1;
      pos += 1 + b_size;
      bool ok = true;
      switch (b_type) {
        case kMain:
          ok = MainItemFound(b_tag, Unsigned(item, b_size));
          break;
        case kGlobal:
          ok = GlobalItemFound(b_tag, item, b_size);
          break;
        case kLocal:
          ok = LocalItemFound(b_tag, Unsigned(item, b_size), b_size);
          break;
        default:
          break;  // reserved item type: ignored
      }
      if (!ok) return false;
    }
    item_at_ = size;
    if (!open_.empty()) return Fail("collection not closed");
    // This can be judged only at the end, because the first report id may come after an unnumbered
    // item. The offset is set back so that the error names that item and not the end.
    if (out_->uses_report_ids && unnumbered_at_) {
      item_at_ = *unnumbered_at_;
      return Fail("item without a report id among numbered reports");
    }
    return true;
  }

  std::string error;

 private:
  // The reason and where: the offset of the item that failed, or the
  // descriptor's length for what only its end shows.
  bool Fail(const char* why) {
    error = std::string(why) + " at byte " + std::to_string(item_at_);
    return false;
  }

  bool MainItemFound(int tag, std::uint32_t value) {
    bool ok = true;
    switch (tag) {
      case kInput:
        ok = AddMainItem(ReportType::Input, value);
        break;
      case kOutput:
        ok = AddMainItem(ReportType::Output, value);
        break;
      case kFeature:
        ok = AddMainItem(ReportType::Feature, value);
        break;
      case kCollection:
        ok = OpenCollection(static_cast<std::uint8_t>(value));
        break;
      case kEndCollection:
        if (open_.empty()) return Fail("end collection without collection");
        open_.pop_back();
        break;
      default:
        break;  // reserved main tags
    }
    // Usages must not leak into the next main item, so they are dropped after collections, end
    // collections and reserved tags as well as after data items.
    local_ = LocalState{};
    return ok;
  }

  // The usage page that is current at the main item names short usages that
  // were declared after the last page change; walk back until one already
  // carries that page.
  std::vector<UsageSpan> TakeUsages() {
    std::vector<DeclaredUsage>& list = local_.usages;
    // With usage 0x30 declared under page 1 and page 9 set before the main item, the usage becomes
    // 0x00090030. If another short usage had followed the change to page 9, the walk would stop
    // there and 0x30 would keep page 1. Extended usages are passed over because they carry their
    // own page.
    for (std::size_t i = list.size(); i-- > 0;) {
      if (list[i].extended) continue;
      if ((list[i].span.first >> 16) == global_.usage_page) break;
      list[i].span.first = WithPage(list[i].span.first, global_.usage_page);
      list[i].span.last = WithPage(list[i].span.last, global_.usage_page);
    }
    std::vector<UsageSpan> spans;
    spans.reserve(list.size());
    for (const DeclaredUsage& u : list) spans.push_back(u.span);
    return spans;
  }

  bool OpenCollection(std::uint8_t type) {
    if (static_cast<int>(open_.size()) >= kMaxCollectionDepth) return Fail("collections nested too deep");
    if (out_->collections.size() >= kMaxCollections) return Fail("too many collections");
    Collection c;
    c.type = type;
    std::vector<UsageSpan> usages = TakeUsages();
    // Only the first usage names the collection; without one the usage stays 0.
    if (!usages.empty()) c.usage = usages.front().first;
    c.parent = open_.empty() ? -1 : open_.back();
    int index = static_cast<int>(out_->collections.size());
    // A top-level collection records its own index, and nested ones copy it from the outermost
    // open collection.
    c.top_level = open_.empty() ? index : out_->collections[open_.front()].top_level;
    out_->collections.push_back(c);
    open_.push_back(index);
    return true;
  }

  // Places one Input, Output or Feature item at the current end of its report and lengthens that
  // report. The report is chosen by type and the current report id, so items of different reports
  // may be interleaved.
  bool AddMainItem(ReportType type, std::uint32_t flags) {
    const GlobalState& g = global_;
    if (g.report_size > kMaxReportSize) return Fail("report size too large");
    if (g.report_count > kMaxReportCount) return Fail("report count too large");
    // The two limits above must be checked first: they hold the product to 256 * 12288 = 3145728,
    // well within 32 bits.
    std::uint32_t bits = g.report_size * g.report_count;
    std::uint32_t& report_bits = out_->report_bits[static_cast<int>(type)][g.report_id];
    if (report_bits + bits > kMaxReportBits) return Fail("report too long");
    // Items outside every collection belong to no interface: they keep their
    // place in the report but are not listed.
    if (!open_.empty() && bits > 0) {
      MainItem m;
      m.type = type;
      m.flags = flags;
      m.report_id = g.report_id;
      m.bit_offset = report_bits;
      m.report_size = g.report_size;
      m.report_count = g.report_count;
      m.logical_minimum = g.logical_minimum;
      m.logical_maximum = g.logical_maximum;
      m.physical_minimum = g.physical_minimum;
      m.physical_maximum = g.physical_maximum;
      m.unit_exponent = g.unit_exponent;
      m.unit = g.unit;
      m.usages = TakeUsages();
      m.collection = open_.back();
      out_->items.push_back(std::move(m));
      // Remembers only the first listed item with id 0; Run decides at the end whether that is an
      // error.
      if (g.report_id == 0 && !unnumbered_at_) unnumbered_at_ = item_at_;
    }
    // Grows for unlisted items too, or the items after them would get offsets that are too low.
    report_bits += bits;
    return true;
  }

  bool GlobalItemFound(int tag, const std::uint8_t* item, int size) {
    std::uint32_t u = Unsigned(item, size);
    GlobalState& g = global_;
    switch (tag) {
      case kUsagePage:
        g.usage_page = u & 0xFFFF;
        break;
      case kLogicalMinimum:
        g.logical_minimum = Signed(u, size);
        // The minimum may arrive after the maximum, and it decides how the maximum is read. A
        // one-byte 0xFF read as -1 under a negative minimum becomes 255 once the minimum is 0.
        g.logical_maximum = Maximum(g.logical_minimum, g.logical_maximum_raw, g.logical_maximum_size);
        break;
      case kLogicalMaximum:
        g.logical_maximum_raw = u;
        g.logical_maximum_size = size;
        g.logical_maximum = Maximum(g.logical_minimum, u, size);
        break;
      case kPhysicalMinimum:
        g.physical_minimum = Signed(u, size);
        g.physical_maximum = Maximum(g.physical_minimum, g.physical_maximum_raw, g.physical_maximum_size);
        break;
      case kPhysicalMaximum:
        g.physical_maximum_raw = u;
        g.physical_maximum_size = size;
        g.physical_maximum = Maximum(g.physical_minimum, u, size);
        break;
      case kUnitExponent:
        // Coded as a signed nibble; wider codings are plain signed numbers.
        if (size == 1 && u <= 0xF)
          g.unit_exponent = static_cast<std::int8_t>(u >= 8 ? static_cast<int>(u) - 16 : static_cast<int>(u));
        else g.unit_exponent = static_cast<std::int8_t>(Signed(u, size));
        break;
      case kUnit:
        g.unit = u;
        break;
      case kReportSize:
        g.report_size = u;
        break;
      case kReportId:
        // Id 0 is refused because report_id 0 stands for an unnumbered report here.
        if (u == 0 || u > 0xFF) return Fail("invalid report id");
        g.report_id = static_cast<std::uint8_t>(u);
        out_->uses_report_ids = true;
        break;
      case kReportCount:
        g.report_count = u;
        break;
      case kPush:
        if (static_cast<int>(stack_.size()) >= kMaxGlobalStack) return Fail("push stack overflow");
        stack_.push_back(g);
        break;
      case kPop:
        if (stack_.empty()) return Fail("pop without push");
        // This also brings back the report id, which may be 0 again if the push came before the
        // first report id.
        g = stack_.back();
        stack_.pop_back();
        break;
      default:
        break;  // reserved global tags
    }
    return true;
  }

  bool LocalItemFound(int tag, std::uint32_t u, int size) {
    LocalState& l = local_;
    // Four data bytes hold the usage page in the upper half; shorter data holds the usage id
    // alone.
    bool extended = size == 4;
    switch (tag) {
      case kUsage:
        if (l.delimiter_depth > 0) {
          // Later usages of the same delimited set are accepted but not recorded.
          if (l.delimiter_taken) return true;
          l.delimiter_taken = true;
        }
        return AddUsage(UsageSpan{u, u, false}, extended);
      case kUsageMinimum:
        l.have_minimum = true;
        l.minimum = u;
        l.minimum_extended = extended;
        break;
      case kUsageMaximum:
        l.have_maximum = true;
        l.maximum = u;
        l.maximum_extended = extended;
        break;
      case kDelimiter:
        if (u == 1) {
          ++l.delimiter_depth;
          l.delimiter_taken = false;
        } else if (l.delimiter_depth > 0) {
          --l.delimiter_depth;
        }
        return true;
      default:
        return true;  // designators and strings do not shape reports
    }
    // The two ends may come in either order; the range is added when the second arrives.
    if (l.have_minimum && l.have_maximum) {
      std::uint32_t first = l.minimum;
      std::uint32_t last = l.maximum;
      // A short end of a range takes the page of the other end when that one is extended.
      bool extended_range = l.minimum_extended || l.maximum_extended;
      if (extended_range) {
        std::uint32_t page = l.minimum_extended ? (first >> 16) : (last >> 16);
        if (!l.minimum_extended) first = WithPage(first, page);
        if (!l.maximum_extended) last = WithPage(last, page);
      }
      // Both ends are used up, so the next range needs a new minimum and a new maximum.
      l.have_minimum = l.have_maximum = false;
      if (last < first) return Fail("usage maximum below usage minimum");
      return AddUsage(UsageSpan{first, last, true}, extended_range);
    }
    return true;
  }

  // Gives a short usage the page current now, which is provisional: the extended mark stored with
  // it tells TakeUsages whether a later page may replace it.
  bool AddUsage(UsageSpan span, bool extended) {
    if (local_.usages.size() >= kMaxUsagesPerItem) return Fail("too many usages");
    if (!extended) {
      span.first = WithPage(span.first, global_.usage_page);
      span.last = WithPage(span.last, global_.usage_page);
    }
    local_.usages.push_back(DeclaredUsage{span, extended});
    return true;
  }

  ReportDescriptor* out_;
  GlobalState global_;
  LocalState local_;
  std::vector<GlobalState> stack_;
  // Indices of the open collections, outermost first. Indices stay valid when the collections
  // vector grows, where pointers would not.
  std::vector<int> open_;
  std::size_t item_at_ = 0;  // offset of the item being read
  // The first Input, Output or Feature item that no report id numbers.
  std::optional<std::size_t> unnumbered_at_;
};

}  // namespace

std::vector<int> ReportDescriptor::TopLevelCollections() const {
  std::vector<int> result;
  for (std::size_t i = 0; i < collections.size(); ++i)
    if (collections[i].parent < 0) result.push_back(static_cast<int>(i));
  return result;
}

std::size_t ReportDescriptor::ReportByteLength(ReportType type, std::uint8_t report_id) const {
  // Partial bytes round up: 12 bits give 1 + 2 = 3. A report without data gives 1, not 0, so test
  // report_bits to learn whether a report exists.
  return 1 + (report_bits[static_cast<int>(type)][report_id] + 7) / 8;
}

bool ParseReportDescriptor(const std::uint8_t* data, std::size_t size, ReportDescriptor* out, std::string* error) {
  *out = ReportDescriptor{};
  Parser parser(out);
  // A null pointer with a nonzero size fails before the parser runs, which leaves its error empty
  // and gives "no descriptor" below. Size 0 succeeds with an empty result.
  bool ok = (data != nullptr || size == 0) && parser.Run(data, size);
  if (!ok) {
    if (error) *error = parser.error.empty() ? "no descriptor" : parser.error;
    *out = ReportDescriptor{};
  }
  return ok;
}

}  // namespace platform::hid
