/*
 * Covers the text helpers, the formatting of CDuiString and the skin change broadcast. The text
 * tests compare plain inputs and outputs, and free the buffer where a helper allocates one. The
 * broadcast test works on a single shared observer: receivers are added, reached in the order they
 * were added, and removed before they go out of scope.
 */
#include <gtest/gtest.h>

#include "core/SkinChange.h"
#include "core/TextHelpers.h"

namespace {

TEST(SplitNameNumber, SplitsAtTheLastUnderscore) {
  struct Case {
    const wchar_t* name;
    bool ok;
    const wchar_t* prefix;
    int number;
  };
  // The number is read as far as the digits go: 7x gives 7, nothing after the underscore gives 0,
  // and a minus sign counts.
  const Case cases[] = {
      {L"DPI_slider_3", true, L"DPI_slider_", 3},
      {L"key_12", true, L"key_", 12},
      {L"light_0_5", true, L"light_0_", 5},
      {L"key_", true, L"key_", 0},
      {L"key_-1", true, L"key_", -1},
      {L"key_7x", true, L"key_", 7},
      {L"nounderscore", false, L"untouched", 99},
  };
  for (const auto& c : cases) {
    // Both outputs are filled beforehand, so the name without an underscore shows that neither is
    // written.
    CDuiString prefix(L"untouched");
    int number = 99;
    EXPECT_EQ(SplitNameNumber(c.name, prefix, number), c.ok) << c.name;
    EXPECT_EQ(prefix, CDuiString(c.prefix)) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
}

TEST(TextHelpers, SmallConversions) {
  EXPECT_EQ(Hex8(26), "0000001A");
  EXPECT_EQ(Hex8(0xFFFFFFFFu), "FFFFFFFF");
  // An array, since RemoveChar edits in place. It returns the new end: six characters less three
  // dashes is text + 3.
  char text[] = "a-b--c";
  char* end = RemoveChar(text, '-');
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(end, text + 3);
  EXPECT_TRUE(IsBlank(L"   \t"));
  EXPECT_FALSE(IsBlank(L" a "));
  EXPECT_EQ(WideToInt(L"  +42z"), 42);
  EXPECT_EQ(WideToInt(L"99999999999"), 2147483647);
  EXPECT_EQ(WideToAnsiAlloc(nullptr), nullptr);
}

TEST(TextHelpers, ChineseAndThaiRoundTrip) {
  const char* samples[] = {"设备已连接", "ภาษาไทย", "mixed 键盘 ไทย!"};
  for (const char* s : samples) {
    std::wstring w = Utf8ToWide(s);
    EXPECT_EQ(WideToUtf8(w), s);
    // The caller owns this buffer and frees it with delete[].
    char* narrow = WideToOemAlloc(w.c_str());
    EXPECT_STREQ(narrow, s);
    delete[] narrow;
  }
  EXPECT_EQ(Utf8ToDuiString("设备"), CDuiString(L"设备"));
  EXPECT_TRUE(Utf8ToWide(nullptr).empty());
}

TEST(DuiStringFormat, PercentSIsWide) {
  CDuiString s;
  // Here %s takes wide text and %hs narrow. 2.25 is an exact tie, rounds to the even digit as 2.2
  // and is padded to five columns.
  s.Format(L"%s=%d %hs %5.1f %02X %c%%", L"键", -7, "narrow", 2.25, 10, L'x');
  EXPECT_EQ(s, CDuiString(L"键=-7 narrow   2.2 0A x%"));
  s.Format(L"%-4s|%3s|%.2s", L"ab", L"c", L"xyz");
  EXPECT_EQ(s, CDuiString(L"ab  |  c|xy"));
}

struct CountingReceiver : SkinChangeReceiver {
  int Receive(SkinChangedParam p) override {
    calls.push_back(p);
    return 0;
  }
  std::vector<SkinChangedParam> calls;
};

TEST(SkinChange, OneBroadcasterReachesReceiversInOrder) {
  SkinChangeObserver* a = GetSkinChangeObserver();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, GetSkinChangeObserver());
  BroadcastSkinChange(a, SkinChangedParam{true, 0xFF112233, L""});  // no receiver yet: nothing happens

  std::vector<int> order;
  struct Tagged : SkinChangeReceiver {
    Tagged(std::vector<int>& o, int id) : order(o), id(id) {}
    int Receive(SkinChangedParam) override {
      order.push_back(id);
      // A nonzero result does not end the broadcast: receivers added later are still called.
      return 1;
    }
    std::vector<int>& order;
    int id;
  } first(order, 1), second(order, 2);
  CountingReceiver counting;
  AddSkinReceiver(a, &first);
  AddSkinReceiver(a, &second);
  AddSkinReceiver(a, &counting);
  // Adding null must not disturb the broadcast that follows.
  AddSkinReceiver(a, nullptr);
  BroadcastSkinChange(a, SkinChangedParam{false, 0, L"common/background.png"});
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  ASSERT_EQ(counting.calls.size(), 1u);
  EXPECT_FALSE(counting.calls[0].bColor);
  EXPECT_EQ(counting.calls[0].bgimage, CDuiString(L"common/background.png"));
  // The receivers are locals while the observer lives on; one left registered would let a later
  // broadcast call a destroyed object.
  a->RemoveReceiver(&first);
  a->RemoveReceiver(&second);
  a->RemoveReceiver(&counting);
}

}  // namespace
