/*
 * Checks how the held images are stored as JSON and read back. Each image is optional and written
 * as lower case hex text, so reading has to tell an absent image from an empty one. A bad member
 * costs only itself, a document of the wrong kind costs everything, and both are reported through
 * the problem text.
 */
#include "devices/page/HeldImages.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using heldimages::Content;

Json::Value ParseRecord(const std::string& text) {
  Json::Value doc;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &doc, &errors)) << text;
  return doc;
}

}  // namespace

TEST(HeldImages, WrittenAndReadBackAsTheyWere) {
  heldimages::HeldImages held;
  held.keys = Content{0x00, 0x10, 0xFF};
  // An empty image is still a known one and must survive the round trip, unlike the macros, which
  // are not set and get no member.
  held.recoil = Content{};
  const Json::Value doc = heldimages::ToJson(held);
  EXPECT_EQ(doc["keys"].asString(), "0010ff");
  EXPECT_FALSE(doc.isMember("macros"));
  // Starts filled to show that a successful read clears it.
  std::string problem = "x";
  EXPECT_EQ(heldimages::FromJson(doc, &problem), held);
  EXPECT_EQ(problem, "");
}

// What the record cannot say is not known; the rest of it stands.
TEST(HeldImages, AMemberThatIsNoHexTextIsNotKnown) {
  struct Row {
    const char* text;
    bool keysKnown;
    bool problem;
  };
  const Row rows[] = {
      {R"({"keys": "0a1B", "macros": "aa55"})", false, true},  // upper case is not the record's form
      {R"({"keys": "0a1", "macros": "aa55"})", false, true},   // half a byte
      {R"({"keys": 10, "macros": "aa55"})", false, true},
      {R"({"keys": "0a zz", "macros": "aa55"})", false, true},
      {R"({"keys": "0a1b", "macros": "aa55", "other": 1})", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::string problem;
    const heldimages::HeldImages held = heldimages::FromJson(ParseRecord(row.text), &problem);
    EXPECT_EQ(held.keys.has_value(), row.keysKnown);
    EXPECT_EQ(held.macros, (Content{0xAA, 0x55}));
    EXPECT_FALSE(held.recoil);
    EXPECT_EQ(!problem.empty(), row.problem);
  }
}

TEST(HeldImages, ADocumentThatIsNoObjectKnowsNothing) {
  for (const char* text : {"[1, 2]", "\"0a\"", "7"}) {
    std::string problem;
    EXPECT_EQ(heldimages::FromJson(ParseRecord(text), &problem), heldimages::HeldImages{}) << text;
    EXPECT_FALSE(problem.empty()) << text;
  }
  std::string problem;
  // A null value stands for a missing file, so it yields nothing known but, unlike an array or a
  // number, no problem.
  EXPECT_EQ(heldimages::FromJson(Json::Value(), &problem), heldimages::HeldImages{});
  EXPECT_EQ(problem, "") << "no file is no problem";
}
