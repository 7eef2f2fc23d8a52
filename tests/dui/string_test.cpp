#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "dui_fixture.h"

using DuiLib::CDuiString;

namespace {

// Equal texts held in separate buffers, as keys built at each paint are.
CDuiString Fresh(const wchar_t* text) { return CDuiString(std::wstring(text)); }

TEST(DuiStringOrder, EveryFormComparesByText) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int order;  // sign of a compared with b
  } cases[] = {{L"a.png", L"a.png", 0}, {L"a.png", L"b.png", -1}, {L"b", L"a", 1}, {L"", L"a", -1}, {L"ab", L"a", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    CDuiString a = Fresh(c.a), b = Fresh(c.b);
    EXPECT_EQ(a == b, c.order == 0);
    EXPECT_EQ(a < b, c.order < 0);
    EXPECT_EQ(a > b, c.order > 0);
    EXPECT_EQ(a < c.b, c.order < 0);
    EXPECT_EQ(c.a < b, c.order < 0);
    EXPECT_EQ(std::make_pair(a, Fresh(L"x")) < std::make_pair(b, Fresh(L"x")), c.order < 0);
    EXPECT_EQ(std::make_pair(a, Fresh(L"x")) == std::make_pair(b, Fresh(L"x")), c.order == 0);
    EXPECT_EQ((a <=> b) == 0, c.order == 0);
  }
  EXPECT_TRUE(CDuiString() == static_cast<const wchar_t*>(nullptr));
}

TEST(DuiStringOrder, ContainersKeyedByTextFindEqualTexts) {
  std::map<std::pair<CDuiString, CDuiString>, int> pairs;
  std::set<CDuiString> names;
  for (int i = 0; i < 50; ++i) {
    pairs[{Fresh(L"file='a.png'"), Fresh(L"dest='0,0,4,4'")}] = i;
    names.insert(Fresh(L"key_1"));
  }
  EXPECT_EQ(pairs.size(), 1u);
  EXPECT_EQ(names.size(), 1u);
  EXPECT_EQ(pairs.count({Fresh(L"file='a.png'"), Fresh(L"dest='0,0,4,4'")}), 1u);
}

// Every repaint asks for the draw description of each image again: equal
// descriptions must come from the cache, or it grows on each paint and hover.
TEST(DuiStringOrder, RepeatedDrawDescriptionsComeFromTheCache) {
  duitest::Window w;
  const DuiLib::TDrawInfo* first = w.pm.GetDrawInfo(Fresh(L"file='a.png' corner='2,2,2,2'"), Fresh(L"dest='1,1,5,5'"));
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(w.pm.GetDrawInfo(Fresh(L"file='a.png' corner='2,2,2,2'"), Fresh(L"dest='1,1,5,5'")), first);
  }
  EXPECT_NE(w.pm.GetDrawInfo(Fresh(L"file='a.png' corner='2,2,2,2'"), Fresh(L"dest='1,1,6,6'")), first);
}

}  // namespace
