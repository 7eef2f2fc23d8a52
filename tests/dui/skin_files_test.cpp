// The program's skin files: one accent colour, defined once and named by
// every window; every text a window shows comes from both language files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "dui_fixture.h"
#include "platform/sync/clock.h"
#include "tests/support/temp_dir.h"

using namespace DuiLib;
namespace fs = std::filesystem;

namespace {

const fs::path kSkin = fs::path(ZEL_SOURCE_DIR) / "resources" / "skin";

// Collects the window layouts at any depth below the skin folder. rfind with position 0 is a
// prefix test: lan_en.xml is left out, while a name such as plan_en.xml would stay in. The colour
// table and the resource list are left out too, since the first has to write the accent out.
std::vector<fs::path> WindowFiles() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(kSkin)) {
    const fs::path& p = e.path();
    if (p.extension() != ".xml") continue;
    const std::string name = p.filename().string();
    if (name.rfind("lan_", 0) == 0 || name == "colors.xml" || name == "res.xml") continue;
    out.push_back(p);
  }
  return out;
}

// Reads one language file into a map from id to text. A file that fails to load is recorded as a
// failure but does not stop the test, and the map comes back empty. When an id occurs twice the
// later text wins.
std::map<std::string, std::string> Texts(const char* file) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file((kSkin / file).c_str())) << file;
  std::map<std::string, std::string> out;
  for (pugi::xml_node t : doc.child("Language").children("Text")) {
    // The value attribute goes before element content, even when it is empty; such a text then
    // fails the check for empty texts.
    out[t.attribute("id").value()] = t.attribute("value") ? t.attribute("value").value() : t.child_value();
  }
  return out;
}

// Every element of a skin file with its attributes, Style values taken apart.
void ForEachElement(const pugi::xml_node& root, const std::function<void(const pugi::xml_node&)>& f) {
  // Walks depth first, a parent before its children. The root passed in is not reported itself,
  // and comments and plain text are skipped because they carry no attributes.
  for (pugi::xml_node n : root.children()) {
    if (n.type() != pugi::node_element) continue;
    f(n);
    ForEachElement(n, f);
  }
}

bool IsColourAttribute(const std::string& name) { return name.find("color") != std::string::npos; }

TEST(SkinColours, ANamedColourIsTheSkinsAndUnknownNamesAreNone) {
  TempDir dir;
  std::ofstream(dir.file("colors.xml")) << R"(<Colors><Color name="accent" value="#FFFF2E63"/>)"
                                        << R"(<Color name="loop" value="$accent"/></Colors>)";
  // The resource path is shared by the whole process, so it is kept here and put back at the end
  // for the tests that follow.
  const CDuiString before = CPaintManagerUI::GetResourcePath();
  CPaintManagerUI::SetResourcePath(dir.wpath().c_str());
  EXPECT_EQ(ParseColor(L"$accent"), 0xFFFF2E63u);
  // A blank before the dollar sign does not stop the name from being found.
  EXPECT_EQ(ParseColor(L" $accent"), 0xFFFF2E63u);
  EXPECT_EQ(ParseColor(L"$missing"), 0u);
  EXPECT_EQ(ParseColor(L"$loop"), 0u);  // a colour naming another is no colour
  duitest::Window w;
  w.Build(
      LR"(<Window><VerticalLayout><Button name="b" bkcolor="$accent" textcolor="#FF000000"/></VerticalLayout></Window>)");
  EXPECT_EQ(w.Find(L"b")->GetBkColor(), 0xFFFF2E63u);
  // Another skin folder has colours of its own.
  TempDir other;
  // This folder has no colors.xml, so a colour still found here would be left over from the
  // previous folder.
  CPaintManagerUI::SetResourcePath(other.wpath().c_str());
  EXPECT_EQ(ParseColor(L"$accent"), 0u);
  CPaintManagerUI::SetResourcePath(before.GetData());
}

// Gathers the defined colour names and the values of those starting with "accent", then goes
// through each attribute of each window file twice: once for an accent written out as a number,
// once for a $name that colors.xml does not define.
TEST(ProgramSkinFiles, EveryWindowNamesTheOneAccent) {
  pugi::xml_document colours;
  ASSERT_TRUE(colours.load_file((kSkin / "colors.xml").c_str()));
  std::set<std::string> defined;
  std::set<std::string> accents;
  for (pugi::xml_node c : colours.child("Colors").children("Color")) {
    const std::string name = c.attribute("name").value();
    defined.insert(name);
    if (name.rfind("accent", 0) == 0) accents.insert(c.attribute("value").value());
  }
  ASSERT_TRUE(defined.count("accent"));
  // The accents windows had of their own, and the accent itself written out.
  std::set<std::string> banned{"#FF08D9D6", "#FF3FE7E4", "#FF06AEAB"};
  for (const std::string& v : accents) banned.insert(v);
  for (const fs::path& file : WindowFiles()) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str())) << file;
    ForEachElement(doc, [&](const pugi::xml_node& n) {
      // Colours to pick and the picked colour shown are the user's, not the skin's.
      const std::string name = n.attribute("name").value();
      // Only the colour attributes of these controls are exempt. Their other attributes go through
      // both checks like those of any control.
      const bool swatch = name.find("color_option_") != std::string::npos || name == "color_show_btn";
      for (pugi::xml_attribute a : n.attributes()) {
        std::string v = a.value();
        if (swatch && IsColourAttribute(a.name())) continue;
        for (std::string b : banned) {
          std::string lower = b;
          // Hex digits may be written either way, so #FF08D9D6 is also looked for as #ff08d9d6.
          // The cast to unsigned char is needed because tolower is undefined for negative values.
          for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          EXPECT_TRUE(v.find(b) == std::string::npos && v.find(lower) == std::string::npos)
              << file.filename() << ": " << n.name() << " " << n.attribute("name").value() << " " << a.name() << "="
              << v << " writes out an accent";
        }
        // Every named colour is one the skin defines.
        for (size_t at = v.find('$'); at != std::string::npos; at = v.find('$', at + 1)) {
          // A value can hold several names inside other text, so each dollar sign is followed up.
          // In bkcolor='$accent' the sign is at 9 and the scan stops at the quote at 16, which
          // leaves the 6 characters of accent.
          size_t end = at + 1;
          while (end < v.size() && (std::isalnum(static_cast<unsigned char>(v[end])) || v[end] == '_')) ++end;
          EXPECT_TRUE(defined.count(v.substr(at + 1, end - at - 1)))
              << file.filename() << ": " << a.name() << "=" << v << " names no skin colour";
        }
      }
    });
  }
}

// Compares the two languages in both directions, since a key missing from either one would go
// unnoticed in a one-way check. The window files are then checked against the English keys alone,
// which is enough once both sets are known to match.
TEST(ProgramSkinFiles, EveryTextComesFromBothLanguageFiles) {
  const auto en = Texts("lan_en.xml");
  const auto cn = Texts("lan_cn.xml");
  for (const auto& [id, text] : en) {
    EXPECT_TRUE(cn.count(id)) << id << " has no Chinese text";
    EXPECT_FALSE(text.empty()) << id << " has an empty English text";
  }
  for (const auto& [id, text] : cn) {
    EXPECT_TRUE(en.count(id)) << id << " has no English text";
    EXPECT_FALSE(text.empty()) << id << " has an empty Chinese text";
  }
  for (const fs::path& file : WindowFiles()) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str())) << file;
    ForEachElement(doc, [&](const pugi::xml_node& n) {
      // pugixml gives an empty string for a missing attribute, so a control without the flag
      // counts as not using resources.
      const bool resource = std::string(n.attribute("resourcetext").value()) == "true";
      for (const char* attr : {"text", "tooltip", "tipvalue"}) {
        const std::string v = n.attribute(attr).value();
        if (v.empty()) continue;
        // One ASCII letter is enough to make a value a key that must exist; "100%" or "0" has none
        // and passes.
        const bool words =
            std::any_of(v.begin(), v.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); });
        if (resource) {
          // Numbers stand as they are.
          if (words)
            EXPECT_TRUE(en.count(v)) << file.filename() << ": " << n.attribute("name").value() << " " << attr << "="
                                     << v << " is not in the language files";
        } else {
          // A key without the flag shows as the raw key.
          EXPECT_FALSE(en.count(v)) << file.filename() << ": " << n.attribute("name").value() << " " << attr << "=" << v
                                    << " is a language key shown raw";
        }
      }
    });
  }
}

}  // namespace

namespace {

// A picture whose read failed once is looked for again after a while, not
// left blank until the program restarts.
TEST(SkinImages, AMissingImageIsLookedForAgainAfterAWhile) {
  // Time moves only through Advance, so the test needs no real waiting. The clock is a local
  // installed for the whole process and has to be taken out again before it goes out of scope.
  platform::FakeClock clock;
  platform::SetClock(&clock);
  TempDir dir;
  const CDuiString before = CPaintManagerUI::GetResourcePath();
  CPaintManagerUI::SetResourcePath(dir.wpath().c_str());
  {
    // The inner block destroys the window while the fake clock and the temporary folder are still
    // in place.
    duitest::Window w;
    EXPECT_EQ(w.pm.GetImage(L"late.png"), nullptr);
    // The file appears only after the first read has failed, so the null at 100 comes from the
    // remembered failure and the image at 1100 from a new read.
    fs::copy_file(kSkin / "Control" / "toggle_on.png", dir.file("late.png"));
    clock.Advance(100);
    EXPECT_EQ(w.pm.GetImage(L"late.png"), nullptr);  // not at every paint
    clock.Advance(1000);
    EXPECT_NE(w.pm.GetImage(L"late.png"), nullptr);
  }
  CPaintManagerUI::SetResourcePath(before.GetData());
  platform::SetClock(nullptr);
}

}  // namespace
