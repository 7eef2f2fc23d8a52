// The parser against the report descriptors of real devices and what an
// independent parser finds in them (reference.json beside corpus.json): the
// top-level collections with their usages and report ids, each report's
// length in bits and in bytes by the Windows rule, and every main item's
// report id, first bit and bit count. The folder is read where it lies:
// $ZEL_HID_CORPUS_DIR, else ../shared/data/hid-real-devices beside the tree.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/hid/caps.h"
#include "platform/hid/descriptor.h"

using namespace platform::hid;

namespace {

std::string CorpusDir() {
  if (const char* dir = std::getenv("ZEL_HID_CORPUS_DIR"); dir && *dir) return dir;
  return std::string(ZEL_SOURCE_DIR) + "/../shared/data/hid-real-devices";
}

Json::Value ReadJson(const std::string& path) {
  std::ifstream in(path);
  Json::Value v;
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!Json::parseFromStream(builder, in, &v, &errors)) ADD_FAILURE() << path << ": " << errors;
  return v;
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

const char* const kDirections[kReportTypeCount] = {"in", "out", "feat"};

// Descriptors the reference takes and this parser refuses on purpose, with
// the reason it gives: with numbered reports every report starts with its id,
// so an item declared before the first id belongs to no report the device
// can send.
const std::map<std::string, std::string> kRefused = {
    {"TestCollectionOverflow.create_device", "item without a report id among numbered reports at byte 28"},
};

}  // namespace

TEST(HidRealDescriptors, ParseAsTheReferenceParserDoes) {
  const std::string dir = CorpusDir();
  if (!std::filesystem::exists(dir + "/reference.json")) GTEST_SKIP() << "no descriptor corpus at " << dir;
  const Json::Value corpus = ReadJson(dir + "/corpus.json");
  const Json::Value reference = ReadJson(dir + "/reference.json");
  ASSERT_TRUE(corpus.isArray() && reference.isArray());
  ASSERT_EQ(corpus.size(), reference.size());
  ASSERT_GT(corpus.size(), 0u);

  for (Json::ArrayIndex n = 0; n < corpus.size(); ++n) {
    const Json::Value& ref = reference[n];
    const std::string name = corpus[n]["name"].asString();
    SCOPED_TRACE(name);
    ASSERT_EQ(ref["name"].asString(), name);
    const std::vector<std::uint8_t> bytes = FromHex(corpus[n]["hex"].asString());
    ReportDescriptor d;
    std::string why;
    const bool parsed = ParseReportDescriptor(bytes.data(), bytes.size(), &d, &why);
    if (auto refused = kRefused.find(name); refused != kRefused.end()) {
      EXPECT_FALSE(parsed);
      EXPECT_EQ(why, refused->second);
      continue;
    }
    ASSERT_EQ(parsed, ref["ok"].asBool()) << why;

    // Bits of every report, and no report the reference does not know.
    for (int t = 0; t < kReportTypeCount; ++t) {
      const Json::Value& reports = ref["reports"][kDirections[t]];
      for (int id = 0; id < 256; ++id) {
        const Json::Value& bits = reports[std::to_string(id)];
        EXPECT_EQ(d.report_bits[t][id], bits.isNull() ? 0u : bits.asUInt()) << kDirections[t] << " report " << id;
      }
    }

    // Every main item in order: direction, report id, first bit, bits.
    const Json::Value& items = ref["items"];
    ASSERT_EQ(d.items.size(), items.size());
    for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
      const MainItem& m = d.items[i];
      EXPECT_EQ(kDirections[static_cast<int>(m.type)], items[i][0].asString()) << "item " << i;
      EXPECT_EQ(m.report_id, items[i][1].asUInt()) << "item " << i;
      EXPECT_EQ(m.bit_offset, items[i][2].asUInt()) << "item " << i;
      EXPECT_EQ(m.report_size * m.report_count, items[i][3].asUInt()) << "item " << i;
    }

    // Top-level collections in order, their reports, and the byte lengths
    // Windows gives them: the largest report of a direction rounded up to
    // bytes, plus the id byte.
    const std::vector<int> tops = d.TopLevelCollections();
    const Json::Value& tlcs = ref["tlcs"];
    ASSERT_EQ(tops.size(), tlcs.size());
    for (std::size_t c = 0; c < tops.size(); ++c) {
      SCOPED_TRACE("collection " + std::to_string(c));
      const Collection& top = d.collections[tops[c]];
      EXPECT_EQ(top.type, tlcs[static_cast<Json::ArrayIndex>(c)]["type"].asUInt());
      EXPECT_EQ(top.usage, tlcs[static_cast<Json::ArrayIndex>(c)]["usage_first"].asUInt());
      Preparsed p;
      ASSERT_TRUE(Preparsed::Build(d, static_cast<int>(c), &p));
      const std::uint16_t lengths[] = {p.GetCaps().input_report_byte_length, p.GetCaps().output_report_byte_length,
                                       p.GetCaps().feature_report_byte_length};
      for (int t = 0; t < kReportTypeCount; ++t) {
        std::set<unsigned> ours, theirs;
        for (const MainItem& m : d.items)
          if (m.type == static_cast<ReportType>(t) && d.collections[m.collection].top_level == tops[c])
            ours.insert(m.report_id);
        unsigned longest = 0;
        for (const Json::Value& id : tlcs[static_cast<Json::ArrayIndex>(c)]["ids"][kDirections[t]]) {
          theirs.insert(id.asUInt());
          longest = std::max(longest, ref["reports"][kDirections[t]][id.asString()].asUInt());
        }
        EXPECT_EQ(ours, theirs) << kDirections[t] << " report ids";
        EXPECT_EQ(lengths[t], theirs.empty() ? 0u : 1 + (longest + 7) / 8) << kDirections[t] << " byte length";
      }
    }
  }
}
