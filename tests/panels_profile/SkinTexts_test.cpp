// Every language key the profile and macro panel skins and the profile and macro commands use
// has its text in both language files.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <set>
#include <string>
#include <vector>

#include "platform/shell/folders.h"
#include "platform/text.h"

namespace {

// Collects the ids alone; whether a Text has any content is not looked at. A file that cannot be
// loaded gives an empty set, which the test below reports before it checks single keys.
std::set<std::string> Keys(const std::string& languageFile) {
  pugi::xml_document doc;
  std::set<std::string> keys;
  if (!doc.load_file(languageFile.c_str())) return keys;
  for (pugi::xml_node t : doc.document_element().children("Text")) keys.insert(t.attribute("id").value());
  return keys;
}

// The texts and tooltips of controls marked as language keys.
std::vector<std::string> SkinKeys(const std::string& skin) {
  pugi::xml_document doc;
  std::vector<std::string> keys;
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so fits only void
  // functions. The search below then runs over whatever was loaded.
  EXPECT_TRUE(doc.load_file(skin.c_str())) << skin;
  for (pugi::xpath_node n : doc.select_nodes("//*[@resourcetext='true']")) {
    for (const char* attribute : {"text", "tooltip"}) {
      // pugixml gives an empty string for an attribute that is absent, so a control with only one
      // of the two adds one key.
      const std::string v = n.node().attribute(attribute).value();
      if (!v.empty()) keys.push_back(v);
    }
  }
  return keys;
}

TEST(PanelTexts, EveryKeyHasItsTextInBothLanguages) {
  const std::string skin = platform::ToUtf8(platform::ProgramFolder()) + "/skin/";
  std::vector<std::string> used = SkinKeys(skin + "XML/CustomControlXML/DeviceProfile.xml");
  for (const char* file : {"XML/CustomControlXML/MacroControl.xml", "XML/Menus/macro_action_menu.xml"}) {
    const std::vector<std::string> more = SkinKeys(skin + file);
    used.insert(used.end(), more.begin(), more.end());
  }
  // The texts the action rows' styles give.
  used.push_back("macro_action_down_text");
  used.push_back("macro_action_up_text");
  for (const char* k : {"message_text_2", "message_text_4", "message_text_5", "message_text_5_2", "message_text_6",
                        "message_text_7", "message_text_16", "message_text_22", "message_text_26", "message_text_27",
                        "message_text_28", "message_text_29", "message_text_30"})
    used.push_back(k);
  // Guards against skins that load but yield few marked controls. 15 of the keys are listed by
  // hand (2 and 13), so at least 66 must come from the three skin files, repeats included.
  ASSERT_GT(used.size(), 80u);
  for (const char* language : {"lan_en.xml", "lan_cn.xml"}) {
    const std::set<std::string> keys = Keys(skin + language);
    ASSERT_FALSE(keys.empty()) << language;
    for (const std::string& k : used) EXPECT_TRUE(keys.count(k)) << k << " is missing in " << language;
  }
}

}  // namespace
