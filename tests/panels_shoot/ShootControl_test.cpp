// The recoil-pattern editor on its own skin, with the user's and the default
// pattern files in scratch folders.
#include "panels/ShootControlUI.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/shell/folders.h"
#include "tests/controls/Headless.h"
#include "tests/core/ProfileTestFiles.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kWindow[] =
    L"<Window size=\"730,420\"><Include source=\"XML\\CustomControlXML\\ShootControl.xml\"/></Window>";

// A gun's pattern of bullets (x, y, delay), as the editor writes it.
std::string Pattern(const std::vector<std::array<int, 3>>& bullets) {
  // Each bullet becomes six events: a button pair of Type 1, the move, and a pair of zeros. The
  // move's first event (Type 4) carries x in Button, its second (Type 5) carries y in Button and
  // the bullet's delay in Delay. Action is the direction of a move: "down" is left or up, "up" is
  // right or down. So {3, 12, 102} gives "down" 3 with delay 5, then "up" 12 with delay 102.
  Json::Value events(Json::arrayValue);
  for (const auto& b : bullets) {
    auto e = [&](const char* a, int button, int delay, int type) {
      Json::Value v;
      v["Action"] = a;
      v["Button"] = button;
      v["Delay"] = delay;
      v["Type"] = type;
      events.append(v);
    };
    e("down", 1, 10, 1);
    e("up", 1, 0, 1);
    e("down", b[0], 5, 4);
    e("up", b[1], b[2], 5);
    e("down", 0, 0, 4);
    e("up", 0, 0, 5);
  }
  Json::Value doc;
  doc["Events"] = events;
  return Json::writeString(Json::StreamWriterBuilder(), doc);
}

// Gives each test two folders of its own: one of defaults for four guns, and a user folder that
// holds no patterns until the test writes some or Build has the editor fill it in.
class ShootControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CPaintManagerUI::SetResourceType(1);
    CPaintManagerUI::SetResourcePath((platform::ProgramFolder() + L"/skin/").c_str());
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    // The skin's XML creates controls by class name, so the editor has to be registered before a
    // window is built from it.
    CControlFactory::GetInstance()->RegistControl(L"CShootControlUI", &CreateShootControlUI);
  }
  void SetUp() override {
    std::filesystem::create_directories(user.Native("") + "/");
    std::filesystem::create_directories(defaults.path());
    // The first bullet differs from gun to gun, so the shown values tell whose file was read: gun
    // 0 starts with (1, 10, 100), gun 2 with (3, 12, 102). The second bullet is (g, 20, 90).
    for (int g = 0; g < 4; ++g) proftest::WriteText(DefaultFile(g), Pattern({{g + 1, 10 + g, 100 + g}, {g, 20, 90}}));
  }
  // The editor built and set up as the mouse page does it.
  CShootControlUI* Build(ctltest::Headless& w) {
    // Damaged or absent user patterns have been replaced by the defaults when this returns. A test
    // about such files must write them before the call; one that needs its own content in place
    // afterwards writes it again.
    auto* panel = dynamic_cast<CShootControlUI*>(w.pm().GetRoot());
    EXPECT_NE(panel, nullptr);
    panel->SetUserFolder(CDuiString(user.File("").c_str()));
    panel->SetDefaultFolder(CDuiString(defaults.File("").c_str()));
    panel->InitControls();
    panel->SelectGun(0);
    panel->SelectBullet(0);
    return panel;
  }
  // Native paths are for the test's own access to the disk, while the paths from File are the ones
  // handed to the editor.
  std::string UserFile(int gun) const { return user.Native("ShootData_" + std::to_string(gun) + ".Shoot"); }
  std::string DefaultFile(int gun) const { return defaults.Native("ShootData_" + std::to_string(gun) + ".Shoot"); }
  std::wstring Text(ctltest::Headless& w, const wchar_t* name) { return w.Find(name)->GetText().GetData(); }
  bool Selected(ctltest::Headless& w, const std::wstring& name) { return w.Get<COptionUI>(name.c_str())->IsSelected(); }
  void Type(ctltest::Headless& w, const wchar_t* x, bool left, const wchar_t* y, bool up, const wchar_t* delay) {
    // Fills the fields as a user would leave them. The second argument of Selected is false so
    // that no notification is raised; nothing reaches a file until SaveBullet is called.
    w.Find(L"bullet_x_eidt")->SetText(x);
    w.Find(L"bullet_y_eidt")->SetText(y);
    w.Find(L"bullet_delay_eidt")->SetText(delay);
    w.Get<COptionUI>(L"bullet_x_check")->Selected(left, false);
    w.Get<COptionUI>(L"bullet_y_check")->Selected(up, false);
  }
  proftest::ScratchDir user, defaults;
};

TEST_F(ShootControl, GunsAndBulletsStayInRange) {
  ctltest::Headless w(kWindow, 730, 420);
  CShootControlUI* panel = Build(w);
  struct Case {
    int bullet, selected;
    const wchar_t* shown;
  };
  // Bullets count from 0 inside and from 1 on the screen, and an index outside 0 to 29 is clamped:
  // 30 selects 29 and shows "30", -5 selects 0 and shows "1".
  for (const Case& c : {Case{30, 29, L"30"}, Case{-5, 0, L"1"}, Case{12, 12, L"13"}}) {
    panel->SelectBullet(c.bullet);
    EXPECT_EQ(panel->GetSelectedBullet(), c.selected);
    EXPECT_EQ(Text(w, L"bullet_select_index"), c.shown);
    // All thirty options are looked at, so one left selected from the case before would fail.
    for (int b = 0; b < 30; ++b) EXPECT_EQ(Selected(w, L"bullet_op_" + std::to_wstring(b)), b == c.selected);
  }
  // Stepping stops at either end and does not wrap round.
  panel->SelectBullet(29);
  panel->SelectNextBullet();
  EXPECT_EQ(panel->GetSelectedBullet(), 29);
  panel->SelectBullet(0);
  panel->SelectPreviousBullet();
  EXPECT_EQ(panel->GetSelectedBullet(), 0);
  // Guns are clamped as well, 7 to the last one, 3. The option and the picture have to follow the
  // clamped number.
  panel->SelectGun(7);
  EXPECT_EQ(panel->GetSelectedGun(), 3);
  EXPECT_TRUE(Selected(w, L"shoot_gun_op_3"));
  EXPECT_FALSE(Selected(w, L"shoot_gun_op_0"));
  EXPECT_EQ(w.Get<CTabLayoutUI>(L"shoot_image_display_switch")->GetCurSel(), 3);
  // Selecting by code must not raise the notice a click raises, or a page listening for it would
  // take it for the user's choice.
  EXPECT_EQ(w.notes.Count(L"selectchanged"), 0);
}

TEST_F(ShootControl, AFileThatCannotBeReadStartsAsTheDefault) {
  // Three ways to be unreadable: gun 0's file is empty, gun 1's does not parse, and gun 2 has none
  // at all. Gun 3's is sound and has to stay byte for byte.
  proftest::WriteText(UserFile(0), "");
  proftest::WriteText(UserFile(1), "{ not json");
  const std::string mine = Pattern({{7, 7, 7}});
  proftest::WriteText(UserFile(3), mine);
  ctltest::Headless w(kWindow, 730, 420);
  Build(w);
  for (int g = 0; g < 3; ++g) EXPECT_EQ(proftest::ReadText(UserFile(g)), proftest::ReadText(DefaultFile(g))) << g;
  EXPECT_EQ(proftest::ReadText(UserFile(3)), mine);
  // Gun 0's first bullet is shown.
  EXPECT_EQ(Text(w, L"bullet_x_eidt"), L"1");
  EXPECT_EQ(Text(w, L"bullet_y_eidt"), L"10");
  EXPECT_EQ(Text(w, L"bullet_delay_eidt"), L"100");
  // The default's x event is "down", which selects the option and reads as left; its y event is
  // "up", which leaves the option unselected and reads as down.
  EXPECT_TRUE(Selected(w, L"bullet_x_check"));
  EXPECT_FALSE(Selected(w, L"bullet_y_check"));
  EXPECT_EQ(Text(w, L"bullet_x_check"), L"Move left");
  EXPECT_EQ(Text(w, L"bullet_y_check"), L"Move down");
}

// What a damaged pattern held is kept beside the default that replaces it;
// a pipe in a pattern's place is neither waited on nor replaced.
TEST_F(ShootControl, ADamagedPatternIsKeptAsABackupAndAPipeIsLeftAlone) {
  const std::string garbage = "\x01\x02 garbage {\"Events\": [";
  // Well-formed JSON, with 2 << 20 = 2,097,152 spaces inside an empty event array. It counts as
  // damaged too, although it would parse.
  const std::string huge = "{\"Events\": [" + std::string(2u << 20, ' ') + "]}";
  proftest::WriteText(UserFile(0), garbage);
  // Valid JSON again, but the document is an array and not an object with Events.
  proftest::WriteText(UserFile(1), "[1, 2, 3]");
  proftest::WriteText(UserFile(2), huge);
  // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test here
  // in Build.
  ASSERT_EQ(mkfifo(UserFile(3).c_str(), 0600), 0);
  ctltest::Headless w(kWindow, 730, 420);
  Build(w);
  for (int g = 0; g < 3; ++g) EXPECT_EQ(proftest::ReadText(UserFile(g)), proftest::ReadText(DefaultFile(g))) << g;
  EXPECT_EQ(proftest::ReadText(UserFile(0) + ".bak"), garbage);
  EXPECT_EQ(proftest::ReadText(UserFile(1) + ".bak"), "[1, 2, 3]");
  // The size shows that the backup holds the whole file and not just a part read up to some limit.
  EXPECT_EQ(std::filesystem::file_size(UserFile(2) + ".bak"), huge.size());
  EXPECT_TRUE(std::filesystem::is_fifo(UserFile(3)));
  EXPECT_FALSE(std::filesystem::exists(UserFile(3) + ".bak"));
  EXPECT_EQ(Text(w, L"bullet_x_eidt"), L"1");
}

TEST_F(ShootControl, SavingWritesTheBulletsEventsAndFillsTheGap) {
  ctltest::Headless w(kWindow, 730, 420);
  CShootControlUI* panel = Build(w);
  // Build has put the two-bullet default here. With the file gone the save starts from an empty
  // pattern, so six events are written and not twelve.
  std::filesystem::remove(UserFile(1));
  panel->SelectGun(1);
  Type(w, L"3", true, L"7", false, L"80");
  ASSERT_TRUE(panel->SaveBullet(1, 0));
  Json::Value doc = proftest::ReadJson(UserFile(1));
  ASSERT_EQ(doc["Events"].size(), 6u);
  // Holds doc by reference, so after doc is read again below the same helper checks the new
  // content.
  auto expect = [&](int i, const char* action, int button, int delay, int type) {
    const Json::Value& e = doc["Events"][i];
    EXPECT_EQ(e["Action"].asString(), action) << i;
    EXPECT_EQ(e["Button"].asInt(), button) << i;
    EXPECT_EQ(e["Delay"].asInt(), delay) << i;
    EXPECT_EQ(e["Type"].asInt(), type) << i;
  };
  expect(0, "down", 1, 10, 1);
  expect(1, "up", 1, 0, 1);
  expect(2, "down", 3, 5, 4);
  expect(3, "up", 7, 80, 5);
  expect(4, "down", 0, 0, 4);
  expect(5, "up", 0, 0, 5);
  // Bullet 2 next: bullet 1 becomes a bullet without a move.
  Type(w, L"300", false, L"-5", true, L"70000");
  ASSERT_TRUE(panel->SaveBullet(1, 2));
  doc = proftest::ReadJson(UserFile(1));
  // Bullet n starts at event 6n and its move is at 6n + 2 and 6n + 3. Saving bullet 2 therefore
  // makes 3 * 6 = 18 events, with the filler bullet's move at 8 and 9 and bullet 2's at 14 and 15.
  ASSERT_EQ(doc["Events"].size(), 18u);
  for (int i = 6; i < 12; ++i) EXPECT_TRUE(doc["Events"][i].isObject()) << i;
  expect(8, "up", 0, 5, 4);
  expect(9, "up", 0, 0, 5);
  // Moves are bytes, the direction kept apart; the delay is 16 bits.
  expect(14, "up", 255, 5, 4);
  // Values are clamped, not wrapped: 300 becomes 255 and not 44, 70000 becomes 65535 and not 4464.
  // The -5 becomes 0, and its direction comes from the option alone, not from the sign.
  expect(15, "down", 0, 65535, 5);
  // What was saved comes back.
  panel->SelectBullet(2);
  EXPECT_EQ(Text(w, L"bullet_x_eidt"), L"255");
  EXPECT_EQ(Text(w, L"bullet_delay_eidt"), L"65535");
  EXPECT_TRUE(Selected(w, L"bullet_y_check"));
  // A bullet the file does not hold shows no move.
  panel->SelectBullet(20);
  // The file ends after bullet 2, so the fields must be cleared and not keep bullet 2's values.
  EXPECT_EQ(Text(w, L"bullet_x_eidt"), L"0");
  EXPECT_FALSE(Selected(w, L"bullet_x_check"));
  EXPECT_EQ(Text(w, L"bullet_x_check"), L"Move right");
}

TEST_F(ShootControl, ALongFileIsCutToThirtyBullets) {
  // 40 bullets are 240 events; the save keeps the first limit of 30, which is 180. A long file
  // already in the user folder is thus accepted and cut, whereas ImportFile refuses one.
  std::vector<std::array<int, 3>> many(40, {1, 1, 1});
  proftest::WriteText(UserFile(0), Pattern(many));
  ctltest::Headless w(kWindow, 730, 420);
  CShootControlUI* panel = Build(w);
  ASSERT_TRUE(panel->SaveBullet(0, 5));
  EXPECT_EQ(proftest::ReadJson(UserFile(0))["Events"].size(), 180u);
}

TEST_F(ShootControl, ResettingAnotherGunKeepsTheCurrentBullet) {
  ctltest::Headless w(kWindow, 730, 420);
  CShootControlUI* panel = Build(w);
  // Written after Build, so that the file differs from the default and the reset has something to
  // undo.
  proftest::WriteText(UserFile(2), Pattern({{9, 9, 9}}));
  panel->SelectBullet(1);
  ASSERT_TRUE(panel->ResetGun(2));
  EXPECT_EQ(proftest::ReadText(UserFile(2)), proftest::ReadText(DefaultFile(2)));
  EXPECT_EQ(panel->GetSelectedGun(), 0);
  EXPECT_EQ(panel->GetSelectedBullet(), 1);
  // 20 is the y of gun 0's second bullet: the fields still show the current gun, not the one that
  // was reset.
  EXPECT_EQ(Text(w, L"bullet_y_eidt"), L"20");
  // A default that cannot be read leaves the user's file as it is.
  const std::string mine = Pattern({{5, 5, 5}});
  proftest::WriteText(UserFile(3), mine);
  // Without the default there is nothing to copy, and the reset has to fail before it touches the
  // user's file.
  std::filesystem::remove(DefaultFile(3));
  EXPECT_FALSE(panel->ResetGun(3));
  EXPECT_EQ(proftest::ReadText(UserFile(3)), mine);
}

TEST_F(ShootControl, OnlyARecoilPatternIsImported) {
  ctltest::Headless w(kWindow, 730, 420);
  CShootControlUI* panel = Build(w);
  const std::string before = proftest::ReadText(UserFile(0));
  struct Case {
    const char* name;
    const char* text;  // null: no file
  };
  // Each entry breaks one rule of the format. The values are checked and not clamped as in
  // SaveBullet: a Button of 300 refuses the whole file.
  const Case bad[] = {
      {"missing", nullptr},
      {"unparsable", "{\"Events\": ["},
      {"not an object", "[1, 2]"},
      {"events not an array", R"({"Events": {"a": 1}})"},
      {"a button past a byte", R"({"Events": [{"Action": "up", "Button": 300, "Delay": 5, "Type": 4}]})"},
      {"a delay of text", R"({"Events": [{"Action": "up", "Button": 3, "Delay": "soon", "Type": 4}]})"},
      {"an action that is a number", R"({"Events": [{"Action": 1, "Button": 3, "Delay": 5, "Type": 4}]})"},
      {"an event missing", R"({"Events": [{"Action": "up", "Button": 3, "Type": 4}]})"},
  };
  for (const Case& c : bad) {
    const std::string path = user.Native("import.shoot");
    // Clears away the previous case's file; removing one that does not exist is no error.
    std::filesystem::remove(path);
    if (c.text) proftest::WriteText(path, c.text);
    EXPECT_FALSE(panel->ImportFile(CDuiString(user.File("import.shoot").c_str()))) << c.name;
    EXPECT_EQ(proftest::ReadText(UserFile(0)), before) << c.name;
  }
  // One bullet more than the thirty a pattern may hold.
  std::vector<std::array<int, 3>> tooMany(31, {1, 1, 1});
  proftest::WriteText(user.Native("long.shoot"), Pattern(tooMany));
  EXPECT_FALSE(panel->ImportFile(CDuiString(user.File("long.shoot").c_str())));
  EXPECT_FALSE(panel->ImportFile(L""));
  // A pattern replaces the current gun's file and is shown.
  const std::string good = Pattern({{4, 44, 144}});
  // The ending is in capitals here, so its case must not matter.
  proftest::WriteText(user.Native("good.SHOOT"), good);
  EXPECT_TRUE(panel->ImportFile(CDuiString(user.File("good.SHOOT").c_str())));
  // The text is equal byte for byte, so an import does not rewrite the pattern in the editor's own
  // layout.
  EXPECT_EQ(proftest::ReadText(UserFile(0)), good);
  EXPECT_EQ(Text(w, L"bullet_y_eidt"), L"44");
  // Export copies it out; an empty path does nothing.
  EXPECT_TRUE(panel->ExportFile(CDuiString(user.File("out.Shoot").c_str())));
  EXPECT_EQ(proftest::ReadText(user.Native("out.Shoot")), good);
  EXPECT_FALSE(panel->ExportFile(L""));
}

TEST_F(ShootControl, TheDirectionCaptionsFollowTheirOptions) {
  ctltest::Headless w(kWindow, 730, 420);
  CShootControlUI* panel = Build(w);
  // No notification is raised here, so the test calls the two update methods itself.
  w.Get<COptionUI>(L"bullet_x_check")->Selected(false, false);
  w.Get<COptionUI>(L"bullet_y_check")->Selected(true, false);
  panel->UpdateXDirectionText();
  panel->UpdateYDirectionText();
  EXPECT_EQ(Text(w, L"bullet_x_check"), L"Move right");
  EXPECT_EQ(Text(w, L"bullet_y_check"), L"Move up");
}

}  // namespace
