// Every text the two panels show, the light modes' and the keys' names included, has a
// language key in both language files, and no file names a key twice (the
// second text would never be seen).
#include <gtest/gtest.h>

#include <json/json.h>
#include <pugixml.hpp>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "core/KeyCodeTables.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

namespace {

std::string SkinFile(const std::string& name) { return platform::ToUtf8(platform::ProgramFolder()) + "/skin/" + name; }

// The keys of a language file with how often each is defined.
std::map<std::string, int> LanguageKeys(const std::string& file) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file(SkinFile(file).c_str())) << file;
  std::map<std::string, int> keys;
  for (pugi::xml_node text : doc.child("Language").children("Text")) ++keys[text.attribute("id").value()];
  return keys;
}

// The keys a skin shows: texts and tooltips of elements with resource text,
// plus the keys the panels put on their controls at run time.
std::set<std::string> SkinKeys(const std::string& file) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file(SkinFile(file).c_str())) << file;
  std::set<std::string> keys;
  for (pugi::xpath_node n : doc.select_nodes("//*[@resourcetext='true']")) {
    for (const char* a : {"text", "tooltip"}) {
      const std::string v = n.node().attribute(a).value();
      if (!v.empty()) keys.insert(v);
    }
  }
  return keys;
}

TEST(PanelTexts, EveryKeyInBothLanguagesAndNoneTwice) {
  std::set<std::string> wanted = SkinKeys("XML/CustomControlXML/KeySetControl.xml");
  for (const std::string& k : SkinKeys("XML/CustomControlXML/LightControl.xml")) wanted.insert(k);
  ASSERT_TRUE(wanted.count("keyset_function_macro") && wanted.count("light_audio_mode_6"));
  // Direction texts of the mode layouts and the mode names of the light data.
  for (const char* k :
       {"light_set_clockwise_text", "light_set_anticlockwise_text", "light_set_down_to_up_text",
        "light_set_up_to_down_text", "light_set_outside_to_inside_text", "light_set_inside_to_outside_text"})
    wanted.insert(k);
  // The mode names the pages put into the mode list.
  Json::Value light;
  std::ifstream in(platform::ToUtf8(platform::ProgramFolder()) + "/DefaultData/default_light.json");
  ASSERT_TRUE(Json::Reader().parse(in, light));
  for (const Json::Value& list : light["DefaultLightName"])
    for (const Json::Value& mode : list) wanted.insert(mode["LightName"].asString());
  // The names of key assignments, shown on the key buttons and in the mouse's key list.
  const struct {
    const wchar_t* const* names;
    int count;
  } tables[] = {{KeyCodeNameTable, kKeyCodeTableCount},         {MouseKeyNameTable, kMouseKeyTableCount},
                {DpiKeyNameTable, kDpiKeyTableCount},           {MediaKeyNameTable, kMediaKeyTableCount},
                {SystemKeyNameTable, kSystemKeyTableCount},     {ComboKeyNameTable, kComboKeyTableCount},
                {ShortcutKeyNameTable, kShortcutKeyTableCount}, {MouseFunctionNameTable, kMouseFunctionTableCount}};
  for (const auto& t : tables)
    for (int i = 0; i < t.count; ++i) wanted.insert(platform::ToUtf8(t.names[i]));
  for (const char* file : {"lan_en.xml", "lan_cn.xml"}) {
    const std::map<std::string, int> keys = LanguageKeys(file);
    for (const std::string& k : wanted) EXPECT_EQ(keys.count(k), 1u) << file << " lacks " << k;
    for (const auto& [k, n] : keys) EXPECT_EQ(n, 1) << file << " defines " << k << " " << n << " times";
  }
}

}  // namespace
