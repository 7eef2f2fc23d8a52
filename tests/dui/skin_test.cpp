/*
 * Loads the program's skin from the folder beside the tests, builds its main window from XML_MAIN
 * and paints it once on a canvas of the same size. Resources and language have to be loaded before
 * the build, and both are released at the end because other tests share them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "dui_fixture.h"

using namespace DuiLib;
using duitest::Canvas;
using duitest::Window;

namespace {

// The program's own skin builds and paints with the toolkit alone (its own
// control classes are left out without the program's callback).
TEST(ProgramSkin, MainWindowSkinBuildsAndPaints) {
  if (!std::filesystem::exists("skin/res.xml")) GTEST_SKIP() << "no skin beside the tests";
  CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + L"skin\\").GetData());
  auto* res = CResourceManager::GetInstance();
  ASSERT_TRUE(res->LoadResource(L"res.xml"));
  ASSERT_TRUE(res->LoadLanguage(L"lan_en.xml"));
  Window w(1000, 640);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(L"XML_MAIN", nullptr, nullptr, &w.pm);
  ASSERT_TRUE(root) << builder.GetLastErrorMessage().GetLength();
  w.pm.AttachDialog(root);
  EXPECT_EQ(w.pm.GetInitSize().cx, 1000);
  Canvas canvas(1000, 640);
  w.pm.Paint(canvas.cr(), RECT{0, 0, 1000, 640});
  EXPECT_TRUE(w.log.Has(L"windowinit", root->GetName().str()));
  ASSERT_TRUE(w.Find(L"caption_subtitle"));
  // A subtitle equal to its key would mean the language lookup had not taken place.
  EXPECT_NE(w.Find(L"caption_subtitle")->GetText(), L"main_caption_subtitle");
  EXPECT_TRUE(w.Find(L"closebtn"));
  res->Release();
  CPaintManagerUI::SetResourcePath(L"");
}

}  // namespace
