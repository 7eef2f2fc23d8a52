// A macro of 4000 rows: controls only for the rows in view, every row
// reachable by scrolling and selectable with the pointer, and what was typed
// into a row that scrolled away saved with the rest.
#include <set>

#include "tests/panels_macro/MacroFixture.h"

namespace macrotest {
namespace {

constexpr int kRows = 4000;

std::string DelayOf(int i) { return std::to_string((i * 7) % 1000); }

class MacroLongRows : public MacroPanel {
 protected:
  void SetUp() override {
    MacroPanel::SetUp();
    Json::Value events(Json::arrayValue);
    for (int i = 0; i < kRows; ++i) events.append(Event(i % 2 ? "up" : "down", 4 + (i / 2) % 26, 10, DelayOf(i)));
    WriteMacros({"long"}, events);
    ASSERT_NE(Open(960, 400), nullptr);
    Select(0);
    window->Layout();
    list = static_cast<DuiLib::CVirtualListUI*>(Actions()->GetInterface(L"VirtualList"));
    ASSERT_NE(list, nullptr);
  }
  // The row under a point of the list, as the pointer finds it; -1 for none.
  int RowAt(int x, int y) {
    for (DuiLib::CControlUI* c = window->pm().FindControl(POINT{x, y}); c; c = c->GetParent()) {
      if (c == list) return -1;
      if (auto* item = static_cast<DuiLib::IListItemUI*>(c->GetInterface(L"ListItem"))) return item->GetIndex();
    }
    return -1;
  }
  // The rows in view (their middle inside the list) with what they show.
  std::map<int, Row> InView() {
    window->Layout();
    std::map<int, Row> rows;
    const RECT area = list->GetPos();
    for (int y = area.top + 1; y < area.bottom; y += 5) {
      const int i = RowAt(area.left + 20, y);
      if (i < 0 || rows.count(i)) continue;
      auto* row = static_cast<DuiLib::CContainerUI*>(list->GetItemAt(i)->GetInterface(L"Container"));
      const RECT r = row->GetPos();
      const LONG middle = (r.top + r.bottom) / 2;
      if (middle < area.top || middle >= area.bottom) continue;
      rows[i] = {row->GetItemAt(0)->GetText().str(), row->GetItemAt(1)->GetText().str(),
                 row->GetItemAt(2)->GetText().str()};
    }
    return rows;
  }
  DuiLib::CVirtualListUI* list = nullptr;
};

TEST_F(MacroLongRows, EveryRowIsReachableByScrollingAndShowsItsEvent) {
  ASSERT_EQ(list->GetCount(), kRows);
  const int made = list->GetControlCount();
  EXPECT_LT(made, 40) << "controls for rows out of view";
  std::set<int> seen;
  for (int pages = 0; pages < kRows; ++pages) {
    for (const auto& [i, row] : InView()) {
      seen.insert(i);
      EXPECT_EQ(row.delay, platform::FromUtf8(DelayOf(i))) << i;
      EXPECT_EQ(row.action, Tr(i % 2 ? L"macro_action_up_text" : L"macro_action_down_text")) << i;
    }
    const SIZE before = list->GetScrollPos();
    list->PageDown();
    if (list->GetScrollPos().cy == before.cy) break;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kRows));
  EXPECT_EQ(*seen.rbegin(), kRows - 1);
  // The wheel goes back up one step at a time, through rows shown again.
  const int top = list->GetScrollPos().cy;
  list->LineUp();
  EXPECT_LT(list->GetScrollPos().cy, top);
  EXPECT_FALSE(InView().empty());
  EXPECT_LE(list->GetControlCount(), made + DuiLib::CVirtualListUI::kSpareRows);
}

TEST_F(MacroLongRows, RowsFarDownAreSelectedByTheirClickAndWhatWasTypedIsSaved) {
  // The last rows, clicked.
  list->EndDown();
  const std::map<int, Row> last = InView();
  ASSERT_FALSE(last.empty());
  ASSERT_EQ(last.rbegin()->first, kRows - 1);
  const RECT row = list->GetItemAt(kRows - 2)->GetPos();
  window->Down(row.left + 20, (row.top + row.bottom) / 2);
  window->Up(row.left + 20, (row.top + row.bottom) / 2);
  EXPECT_EQ(list->GetCurSel(), kRows - 2);
  // A delay typed far down, then the list scrolled back to the top: the row's
  // control shows other rows now, and the text stays with the row.
  panel->RowDelayEdit(list->GetItemAt(kRows - 1))->SetText(L"4321");
  list->HomeUp();
  EXPECT_EQ(InView().begin()->first, 0);
  EXPECT_EQ(list->GetCurSel(), kRows - 2);
  list->SelectItem(1500, false, false);
  EXPECT_EQ(InView().count(1500), 1u) << "selecting a row scrolls it into view";
  panel->MoveActionToTop();
  EXPECT_EQ(RowEvent(0)["Delay"], DelayOf(1500));
  EXPECT_EQ(RowEvent(1)["Delay"], DelayOf(0));

  panel->OnSaveMacro();
  const Json::Value saved = MacroFile("g0")["Events"];
  ASSERT_EQ(saved.size(), static_cast<Json::ArrayIndex>(kRows));
  for (int i = 0; i < kRows; ++i) {
    // Row 1500 went to the top; the rest moved down one row up to it.
    const int from = i == 0 ? 1500 : i <= 1500 ? i - 1 : i;
    const std::string delay = from == kRows - 1 ? "4321" : DelayOf(from);
    ASSERT_EQ(saved[i]["Delay"], delay) << i;
    ASSERT_EQ(saved[i]["Button"], 4 + (from / 2) % 26) << i;
    ASSERT_EQ(saved[i]["Action"], from % 2 ? "up" : "down") << i;
  }
  // Selecting the macro again reads the same rows.
  Select(0);
  EXPECT_EQ(list->GetCount(), kRows);
  EXPECT_EQ(RowEvent(kRows - 1)["Delay"], "4321");
}

}  // namespace
}  // namespace macrotest

namespace macrotest {
namespace {

// Rows are read from the file's text without the full reader where the file
// is plain; whatever the file, the rows are the objects the full reader finds.
TEST_F(MacroPanel, TheRowsAreTheObjectsTheFullReaderFindsInEveryKindOfFile) {
  const std::string a = R"({"Action": "down", "Button": 4, "Type": 10, "Delay": "5"})";
  const std::string b = R"({"Action": "up", "Button": 5, "Type": 10, "Delay": 6})";
  const std::string cases[] = {
      "{\"Events\": [" + a + ", 3, \"x\", null, [1], " + b + "]}",
      "{\"Guid\": \"g0\", \"Events\": [" + a + "], \"Version\": 64}",
      "{\"Events\": [" + a + "], // a comment\n \"Version\": 64}",
      "{\"Events\": [{\"Action\": \"down\", \"Button\": 4, \"Type\": 10, \"Delay\": 1.5}]}",
      "{\"Events\": [{\"Action\": \"d\\u006Fwn\", \"Button\": 4, \"Type\": 10}]}",
      "{\"Ev\\u0065nts\": [" + a + "]}",
      "{\"Events\": [" + a + "], \"Events\": [" + b + ", " + b + "]}",
      "{\"Events\": [" + a + "]} trailing",
      "{\"Events\": [" + a + ",]}",
      "{\"Events\": {\"0\": " + a + "}}",
      "{\"Events\": [{\"Action\": \"down\", \"Button\": 04, \"Type\": 10}]}",
      "{\"Events\": [{\"Nested\": {\"deep\": [[[{}]]]}, \"Button\": -7, \"Type\": 1, \"Flag\": true}]}",
      "[" + a + "]",
      "  \n",
      "",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    WriteMacros({"m"});
    WriteBytes(users / "g0.mac", text);
    ASSERT_NE(Open(), nullptr);
    Select(0);
    CJsonFileHelper json;
    const Json::Value doc = json.LoadJsonFile(folder + L"g0.mac");
    std::vector<Json::Value> expected;
    if (doc.isObject() && doc["Events"].isArray()) {
      for (const Json::Value& e : doc["Events"])
        if (e.isObject()) expected.push_back(e);
    }
    ASSERT_EQ(Actions()->GetCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(RowEvent(static_cast<int>(i)), expected[i]) << i;
  }
}

}  // namespace
}  // namespace macrotest
