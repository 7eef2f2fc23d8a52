/*
 * Writes a small skin with two languages to a temporary folder for each test and checks how text
 * keys become the words a control shows. The fixture points the resource path at that folder and
 * loads res.xml, which gives page.xml the id XML_TEST. The tests then load a language file and
 * read texts from the built page's labels or straight from the resource manager. Path and manager
 * outlive a test, so TearDown resets both.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "dui_fixture.h"
#include "tests/support/temp_dir.h"

using namespace DuiLib;
using duitest::Window;

namespace {

class ResourceText : public testing::Test {
 protected:
  void SetUp() override {
    // The English tip_key keeps its text in a value attribute, the other texts are element
    // content, so both forms are read. Each stream is a temporary that closes at the end of its
    // statement, so the file is complete before it is loaded.
    std::ofstream(dir.file("lan_en.xml")) << R"(<Language>
        <Text id="title_key">Settings</Text><Text id="tip_key" value="Close the window"/></Language>)";
    std::ofstream(dir.file("lan_de.xml")) << R"(<Language>
        <Text id="title_key">Einstellungen</Text><Text id="tip_key">Fenster schließen</Text></Language>)";
    std::ofstream(dir.file("res.xml")) << R"(<Res><Xml><Item id="XML_TEST" path="page.xml"/></Xml></Res>)";
    std::ofstream(dir.file("page.xml")) << R"(<Window><VerticalLayout>
        <Label name="title" text="title_key" tooltip="tip_key" resourcetext="true"/>
        <Label name="plain" text="title_key"/>
        <Label name="text_test" visible="false" resourcetext="true"/></VerticalLayout></Window>)";
    CPaintManagerUI::SetResourcePath((dir.wpath() + L"/").c_str());
    ASSERT_TRUE(CResourceManager::GetInstance()->LoadResource(L"res.xml"));
  }
  void TearDown() override {
    CResourceManager::GetInstance()->Release();
    CPaintManagerUI::SetResourcePath(L"");
  }
  TempDir dir;
};

TEST_F(ResourceText, LabelsShowTheTextsOfTheLoadedLanguage) {
  Window w;
  DuiLib::CDialogBuilder builder;
  CControlUI* root = builder.Create(L"XML_TEST", nullptr, nullptr, &w.pm);
  ASSERT_TRUE(root);
  w.pm.AttachDialog(root);
  auto* res = CResourceManager::GetInstance();
  ASSERT_TRUE(res->LoadLanguage(L"lan_en.xml"));
  CControlUI* title = w.Find(L"title");
  EXPECT_EQ(title->GetText(), L"Settings");
  EXPECT_EQ(title->GetToolTip(), L"Close the window");
  // Without resourcetext="true" the text is taken as it stands, even when it equals a known key.
  EXPECT_EQ(w.Find(L"plain")->GetText(), L"title_key");
  ASSERT_TRUE(res->LoadLanguage(L"lan_de.xml"));
  res->ReloadText();
  EXPECT_EQ(title->GetText(), L"Einstellungen");
  EXPECT_EQ(title->GetToolTip(), L"Fenster schließen");
  // The pages look texts up through a hidden label.
  CControlUI* probe = w.Find(L"text_test");
  probe->SetText(L"tip_key");
  EXPECT_EQ(probe->GetText(), L"Fenster schließen");
  probe->SetText(L"no_such_key");
  EXPECT_EQ(probe->GetText(), L"no_such_key");
  // A file that cannot be read keeps the texts there are.
  EXPECT_FALSE(res->LoadLanguage(L"lan_xx.xml"));
  EXPECT_EQ(title->GetText(), L"Einstellungen");
}

TEST_F(ResourceText, TheTextQueryInterfaceAnswersForMissingKeys) {
  struct Query : IQueryControlText {
    int asked = 0;
    LPCTSTR QueryControlText(LPCTSTR id, LPCTSTR) override {
      ++asked;
      // Null means no answer: GetText then hands back the key itself, as other_key shows below.
      return std::wstring(id) == L"asked_key" ? L"from the window" : nullptr;
    }
  } query;
  auto* res = CResourceManager::GetInstance();
  res->SetTextQueryInterface(&query);
  ASSERT_TRUE(res->LoadLanguage(L"lan_en.xml"));
  EXPECT_STREQ(res->GetText(L"title_key"), L"Settings");
  // A key found in the loaded language never reaches the query.
  EXPECT_EQ(query.asked, 0);
  EXPECT_STREQ(res->GetText(L"asked_key"), L"from the window");
  EXPECT_STREQ(res->GetText(L"other_key"), L"other_key");
  // The query is a local of this test, so the manager must let go of it before it is destroyed.
  res->SetTextQueryInterface(nullptr);
}

}  // namespace
