/*
 * Builds control trees from skin text and files and checks what comes out: attributes, lookup by
 * name, errors, includes and ownership. A skin goes through the dialog builder, which turns
 * elements into controls with the help of the class factory and a callback, and the tests then
 * look the controls up through the window's paint manager. The resource path is shared by the
 * whole process, so a test that points it at its temporary folder clears it again at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dui_fixture.h"
#include "tests/support/temp_dir.h"

using namespace DuiLib;
using duitest::Window;

namespace {

// A label with one attribute of its own. Whatever is not "needle" goes on to the label; without
// that, the name would be lost and the tests could not find the control.
class CGaugeUI : public CLabelUI {
 public:
  LPCTSTR GetClass() const override { return L"GaugeUI"; }
  void SetAttribute(LPCTSTR name, LPCTSTR value) override {
    if (IsName(name, L"needle")) {
      needle = ParseInt(value);
    } else {
      CLabelUI::SetAttribute(name, value);
    }
  }
  int needle = 0;
};

CControlUI* CreateGauge() { return new CGaugeUI; }

// Notes each class it is asked for before deciding, so refused ones are listed too. Null means
// that it does not know the class.
struct Callback : IDialogBuilderCallback {
  std::vector<std::wstring> asked;
  CControlUI* CreateControl(LPCTSTR cls) override {
    asked.push_back(cls);
    if (std::wstring(cls) == L"Dial") return new CGaugeUI;
    return nullptr;
  }
};

// The Default reaches both buttons, the style only OK_btn. Gauge, Dial and Mystery stand for a
// class from the factory, one from the callback and one from neither. The name "dup" is used on
// both pages on purpose, for the lookup rules.
const wchar_t* kSkin =
    LR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,300">
  <Font id="1" name="Sans" size="14" bold="true"/>
  <Default name="Button" value="textcolor=&quot;#FF112233&quot; height=&quot;30&quot;"/>
  <Style name="big" value="font=&quot;1&quot; width=&quot;120&quot;"/>
  <VerticalLayout name="root" bkcolor="#FF202020">
    <HorizontalLayout name="bar" height="40">
      <Button name="OK_btn" text="OK" style="big"/>
      <Button name="cancel" text="Cancel"/>
      <Gauge name="gauge" needle="7"/>
      <Dial name="dial" needle="3"/>
      <Mystery name="lost"><Label name="inside_lost"/></Mystery>
    </HorizontalLayout>
    <TabLayout name="pages">
      <VerticalLayout name="page0"><Label name="dup" text="first"/></VerticalLayout>
      <VerticalLayout name="page1"><Label name="dup" text="second"/><Edit name="edit"/></VerticalLayout>
    </TabLayout>
  </VerticalLayout>
</Window>)";

TEST(DialogBuilder, BuildsNestedLayoutsWithStylesDefaultsFactoryAndCallback) {
  // Must come before Build, which looks the class up while it reads the skin.
  CControlFactory::GetInstance()->RegistControl(L"CGaugeUI", CreateGauge);
  Window w;
  Callback cb;
  CControlUI* root = w.Build(kSkin, &cb);
  ASSERT_TRUE(root);
  EXPECT_STREQ(root->GetClass(), L"VerticalLayoutUI");
  EXPECT_EQ(root->GetBkColor(), 0xFF202020u);

  auto* ok = w.Find<CButtonUI>(L"OK_btn");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->GetTextColor(), 0xFF112233u);  // from the class default
  EXPECT_EQ(ok->GetFont(), 1);                 // from the style
  // The style gives the width and the class default the height: 30, although the bar is 40 high.
  EXPECT_EQ(ok->GetFixedWidth(), 120);
  EXPECT_EQ(ok->GetFixedHeight(), 30);
  EXPECT_EQ(ok->GetParent(), w.Find(L"bar"));

  // The factory answers for "Gauge" (as "CGaugeUI"), the callback for "Dial".
  auto* gauge = dynamic_cast<CGaugeUI*>(w.Find(L"gauge"));
  ASSERT_TRUE(gauge);
  EXPECT_EQ(gauge->needle, 7);
  auto* dial = dynamic_cast<CGaugeUI*>(w.Find(L"dial"));
  ASSERT_TRUE(dial);
  EXPECT_EQ(dial->needle, 3);
  // Gauge is not in the list, so the callback is asked only for classes that nothing else has
  // supplied.
  EXPECT_EQ(cb.asked, (std::vector<std::wstring>{L"Dial", L"Mystery"}));
  // An unknown element is left out with its children.
  EXPECT_EQ(w.Find(L"lost"), nullptr);
  EXPECT_EQ(w.Find(L"inside_lost"), nullptr);
  // Five elements stand in the bar; without Mystery, four controls remain.
  EXPECT_EQ(static_cast<CContainerUI*>(w.Find(L"bar"))->GetCount(), 4);
}

TEST(DialogBuilder, FindRulesIgnoreCaseTakeTheFirstAndSearchBelowAControl) {
  Window w;
  w.Build(kSkin);
  EXPECT_EQ(w.Find(L"ok_BTN"), w.Find(L"OK_btn"));
  ASSERT_TRUE(w.Find(L"dup"));
  EXPECT_EQ(w.Find(L"dup")->GetText(), L"first");
  CControlUI* page1 = w.Find(L"page1");
  // From the whole window "dup" gives the label on page0; from page1 down it gives that page's
  // own, again whatever the case.
  CControlUI* below = w.pm.FindSubControlByName(page1, L"DUP");
  ASSERT_TRUE(below);
  EXPECT_EQ(below->GetText(), L"second");
  // OK_btn exists, but outside page1, so a search below that page must not reach it.
  EXPECT_EQ(w.pm.FindSubControlByName(page1, L"OK_btn"), nullptr);
  EXPECT_EQ(w.pm.FindSubControlByName(page1, L"nothing"), nullptr);
  // A removed control is no longer found.
  auto* bar = static_cast<CContainerUI*>(w.Find(L"bar"));
  bar->Remove(w.Find(L"cancel"));
  EXPECT_EQ(w.Find(L"cancel"), nullptr);
}

TEST(DialogBuilder, ReportsAnUnreadableSkin) {
  Window w;
  CDialogBuilder builder;
  // The same argument takes skin text or a file name: here unclosed markup, further down a file
  // that does not exist.
  EXPECT_EQ(builder.Create(L"<Window><VerticalLayout>", nullptr, nullptr, &w.pm), nullptr);
  EXPECT_FALSE(builder.GetLastErrorMessage().IsEmpty());
  EXPECT_EQ(builder.Create(L"no_such_file.xml", nullptr, nullptr, &w.pm), nullptr);
  // Found by fuzzing: a folder named as a skin was opened as a file of
  // endless size.
  TempDir dir;
  std::filesystem::create_directories(dir.file("skins/folder.xml"));
  CPaintManagerUI::SetResourcePath((dir.wpath() + L"/").c_str());
  EXPECT_EQ(builder.Create(L"skins/folder.xml", nullptr, nullptr, &w.pm), nullptr);
  // The message must name the skin that failed, and must not blame memory, which would mean that
  // the folder had been taken for a huge file. Find gives -1 for text that is absent.
  EXPECT_NE(builder.GetLastErrorMessage().Find(L"skins/folder.xml"), -1);
  EXPECT_EQ(builder.GetLastErrorMessage().Find(L"memory"), -1);
  CPaintManagerUI::SetResourcePath(L"");
}

}  // namespace

namespace {

TEST(DialogBuilder, IncludeBuildsAnotherFileInPlace) {
  TempDir dir;
  // The unnamed stream closes at the end of the statement, so the file is complete before Build
  // reads it.
  std::ofstream(dir.file("row.xml")) << R"(<HorizontalLayout height="20"><Label name="cell"/></HorizontalLayout>)";
  CPaintManagerUI::SetResourcePath((dir.wpath() + L"/").c_str());
  Window w;
  w.Build(LR"(<Window><VerticalLayout name="rows"><Include source="row.xml" count="3"/></VerticalLayout></Window>)");
  auto* rows = w.Find<CContainerUI>(L"rows");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->GetCount(), 3);
  // Three rows, each 20 high, are stacked from 0, so the third starts at 2 * 20 = 40.
  EXPECT_EQ(rows->GetItemAt(2)->GetPos().top, 40);
  // A file that includes itself ends instead of recursing without end.
  std::ofstream(dir.file("loop.xml")) << R"(<VerticalLayout><Include source="loop.xml"/></VerticalLayout>)";
  Window w2;
  // Returning at all is the main point; the outer layout still comes back as the root.
  EXPECT_TRUE(w2.Build(LR"(<Window><VerticalLayout><Include source="loop.xml"/></VerticalLayout></Window>)"));
  CPaintManagerUI::SetResourcePath(L"");
}

}  // namespace

namespace {

// Counts the controls alive, so a control nobody owns shows.
struct Counted : CLabelUI {
  static int alive;
  Counted() { ++alive; }
  ~Counted() override { --alive; }
};
int Counted::alive = 0;

struct CountedClasses : IDialogBuilderCallback {
  CControlUI* CreateControl(LPCTSTR cls) override { return std::wstring(cls) == L"Counted" ? new Counted : nullptr; }
};

// Found by fuzzing: controls after the first at the top of a skin (or of an
// included file built several times there) were made and then lost.
TEST(DialogBuilder, OnlyTheFirstRootIsKeptAndTheOthersAreFreed) {
  TempDir dir;
  std::ofstream(dir.file("one.xml")) << R"(<Counted name="included"/>)";
  CPaintManagerUI::SetResourcePath((dir.wpath() + L"/").c_str());
  CountedClasses classes;
  // Extra roots in three forms: side by side in a Window, side by side without one, and one
  // included file built three times.
  for (const wchar_t* skin :
       {L"<Window><Counted name=\"a\"/><Counted name=\"b\"/><Counted name=\"c\"/></Window>",
        L"<Counted name=\"a\"/><Counted name=\"b\"/>", L"<Window><Include source=\"one.xml\" count=\"3\"/></Window>"}) {
    SCOPED_TRACE(std::wstring(skin).size());
    Counted::alive = 0;
    {
      Window w;
      CControlUI* root = w.Build(skin, &classes);
      ASSERT_TRUE(root);
      // The extra controls must be gone while the window still lives, not just when it closes.
      EXPECT_EQ(Counted::alive, 1);
    }
    // The window has now freed its root as well. A lost control would leave the count above 0, one
    // freed twice would take it below.
    EXPECT_EQ(Counted::alive, 0);
  }
  CPaintManagerUI::SetResourcePath(L"");
}

}  // namespace
