// The key assignment panel through the main window: a committed key lives in
// the page and its profile data until save-to-device writes the macros, the
// key table and the profile file; what the device did not take is reported
// and leaves the panel's buttons for another try.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>

#include "controls/MsgWnd.h"
#include "core/KeyCodeTables.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "panels/KeySetControlUI.h"
#include "platform/shell/folders.h"
#include "tests/core/ProfileTestFiles.h"
#include "tests/shell/RenderWindow.h"
#include "tests/shell/ShellFixture.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

class KeyRoutes : public shelltest::MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    SetMessageBoxAnswer([this](const MessageBoxRequest& r) {
      boxes.push_back(r);
      return 1;
    });
  }
  void TearDown() override {
    SetMessageBoxAnswer(nullptr);
    MainWindow::TearDown();
  }
  // The device attached and current, key k selected on the key tab.
  CMarluneUSBDevice* Attach(sim::Kind kind, int k) {
    device = sim::PlugDevice(kind);
    Scan();
    Advance(600);
    CMarluneUSBDevice* p = main->GetCurrentDevice();
    EXPECT_NE(p, nullptr);
    if (!p) return nullptr;
    main->SelectFeatureTab(2);
    main->OnDeviceKeyClick(k);
    EXPECT_EQ(p->GetSelectedKey(), k);
    page = p;
    device->ClearLog();
    boxes.clear();
    return p;
  }
  CControlUI* Find(const wchar_t* name) { return main->GetPaintManager().FindSubControlByName(page, name); }
  void Click(const wchar_t* name) {
    CControlUI* c = Find(name);
    ASSERT_NE(c, nullptr) << platform::ToUtf8(name);
    main->GetPaintManager().SendNotify(c, L"click");
    Pump();
  }
  // The media function's item n for the selected key, committed as the panel's lists do.
  void ChooseMedia(int n) {
    auto* panel = dynamic_cast<CKeySetControlUI*>(Find(L"KeySetControlItem"));
    ASSERT_NE(panel, nullptr);
    static_cast<CComboUI*>(Find(L"keyset_function_combo"))
        ->SelectItem(panel->FindFunctionItem(CKeySetControlUI::kFunctionMedia));
    static_cast<CComboUI*>(Find(L"keyset_media_combo"))->SelectItem(n);
    Pump();
  }
  // The visible controls under c that reach past r (a combo's items live in
  // its drop-down and are not walked).
  static void Outside(CControlUI* c, const RECT& r, std::vector<std::string>& out) {
    if (!c->IsVisible()) return;
    const RECT p = c->GetPos();
    if (p.left < r.left || p.top < r.top || p.right > r.right || p.bottom > r.bottom)
      out.push_back(platform::ToUtf8(c->GetName().GetData()) + " " + platform::ToUtf8(c->GetClass()));
    if (c->GetInterface(L"Combo")) return;
    if (auto* box = static_cast<CContainerUI*>(c->GetInterface(L"Container")))
      for (int i = 0; i < box->GetCount(); ++i) Outside(box->GetItemAt(i), r, out);
  }
  // Every function the panel offers for the selected key, with the window at
  // its own size: what of both cards lies outside them.
  std::vector<std::string> ClippedInputs() {
    std::vector<std::string> clipped;
    auto* functions = static_cast<CComboUI*>(Find(L"keyset_function_combo"));
    for (int i = 0; i < functions->GetCount(); ++i) {
      if (!functions->GetItemAt(i)->IsVisible()) continue;
      functions->SelectItem(i);
      Pump();
      // The window at its own size, which grows with the desktop's text resolution.
      const int dpi = main->GetPaintManager().GetDPIObj()->GetDPI();
      shelltest::RenderedWindow shot(main->GetPaintManager(), 1000 * dpi / 96, 640 * dpi / 96);
      for (CControlUI* card : {functions->GetParent()->GetParent(), Find(L"function_switch_tablayout")->GetParent()}) {
        // Inside the card's padding: the card clips its page there.
        auto* box = static_cast<CContainerUI*>(card->GetInterface(L"Container"));
        RECT inner = box->GetPos();
        const RECT inset = box->GetInset();
        inner.left += inset.left, inner.top += inset.top, inner.right -= inset.right, inner.bottom -= inset.bottom;
        std::vector<std::string> out;
        for (int k = 0; k < box->GetCount(); ++k) Outside(box->GetItemAt(k), inner, out);
        for (const std::string& o : out)
          clipped.push_back(platform::ToUtf8(functions->GetItemAt(i)->GetText().GetData()) + ": " + o);
      }
    }
    return clipped;
  }
  // Transfers of a command the device took: their first chunks (address 0).
  int CountOf(std::uint8_t command) const {
    int n = 0;
    for (const sim::LogEntry& e : device->Log())
      n += e.type == sim::LogEntry::kOut && e.bytes.size() == 64 && e.bytes[0] == 4 && e.bytes[3] == command &&
           e.bytes[5] == 0 && e.bytes[6] == 0;
    return n;
  }
  Json::Value KeyList() {
    return proftest::ReadJson(platform::NativePath(page->GetProfilePath().GetData()))["Device"][0]["KeyList"];
  }
  bool ButtonsOn() { return Find(L"key_butt_prosave")->IsEnabled(); }
  // Macro 0 of n presses, bound to key k of the keyboard; 0 presses: key k
  // back to its default.
  void BindMacro(int k, int presses) {
    const fs::path folder = fs::path(dir.file("data")) / "ZELMORA" / "keyboard";
    Json::Value config;
    config["MacroInfo"][0]["Guid"] = "m1";
    config["MacroInfo"][0]["MacroName"] = "macro_1";
    std::ofstream(folder / "macro.config") << config.toStyledString();
    Json::Value macro;
    macro["Guid"] = "m1";
    macro["MacroName"] = "macro_1";
    for (int i = 0; i < presses; ++i) {
      for (const char* action : {"down", "up"}) {
        Json::Value e;
        e["Action"] = action;
        e["Button"] = 4;
        e["Delay"] = "10";
        e["Type"] = 10;
        macro["Events"].append(e);
      }
    }
    std::ofstream(folder / "m1.mac") << macro.toStyledString();
    auto* keyboard = dynamic_cast<CMarluneKeyboardDevice*>(page);
    std::vector<KeyAssignPair> keys = keyboard->GetKeyTable();
    KeyAssignPair& key = keys[static_cast<std::size_t>(k)];
    key.assignment = presses ? KeyAssignment{0, 0x70, 0, 0, 0} : key.defaultAssignment;
    keyboard->ReplaceKeyTable(keys);
  }

  std::shared_ptr<sim::SimDevice> device;
  CMarluneUSBDevice* page = nullptr;
  std::vector<MessageBoxRequest> boxes;
};

TEST_F(KeyRoutes, ACommittedKeyWaitsInTheProfileDataUntilSavedToTheDevice) {
  ASSERT_NE(Attach(sim::Kind::Keyboard, 22), nullptr);
  EXPECT_FALSE(ButtonsOn()) << "nothing to save yet";
  const Json::Value before = KeyList()[22];
  ChooseMedia(4);
  EXPECT_EQ(CountOf(0x09), 0);
  EXPECT_EQ(KeyList()[22], before) << "the file was written before save-to-device";
  EXPECT_TRUE(ButtonsOn());
  Click(L"key_butt_prosave");
  EXPECT_EQ(CountOf(0x09), 1);
  const KeyAssignment media = MediaKeyTable[4];
  EXPECT_EQ(KeyList()[22]["Assignment"].asInt(), media.type << 16 | media.code1 << 8 | media.code2);
  EXPECT_FALSE(ButtonsOn());
  EXPECT_TRUE(main->IsKeyEditFinished());
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(device->SessionOpen());
}

// The key tab's Cancel, Apply and "Save to device" say whether anything is
// left to save from the tab's first showing, before any key is picked.
class FreshKeyTab : public KeyRoutes, public testing::WithParamInterface<sim::Kind> {};

TEST_P(FreshKeyTab, HasNothingToSave) {
  device = sim::PlugDevice(GetParam());
  Scan();
  Advance(600);
  page = main->GetCurrentDevice();
  ASSERT_NE(page, nullptr);
  main->SelectFeatureTab(2);
  for (const wchar_t* name : {L"key_butt_keysave", L"key_butt_keycancel", L"key_butt_prosave"})
    EXPECT_FALSE(Find(name)->IsEnabled()) << platform::ToUtf8(name) << " enabled with nothing pending";
}

INSTANTIATE_TEST_SUITE_P(KeyRoutes, FreshKeyTab, testing::Values(sim::Kind::Mouse, sim::Kind::Keyboard),
                         [](const testing::TestParamInfo<sim::Kind>& info) {
                           return info.param == sim::Kind::Mouse ? "Mouse" : "Keyboard";
                         });

TEST_F(KeyRoutes, SaveToDeviceReportsWhatTheMacrosAndTheKeyTableDid) {
  const struct {
    const char* what;
    int presses;           // of the bound macro; 0: none bound
    std::uint8_t refuses;  // the command the keyboard answers with an error; 0: none
    sim::Fault::Type how;
    const wchar_t* shown;  // the message's text, or part of it; null: none
    bool tableSent;
    bool finished;
  } cases[] = {
      {"written", 3, 0, sim::Fault::kStatus, nullptr, true, true},
      {"the macros refused", 3, 0x15, sim::Fault::kStatus, L"message_text_7", true, false},
      {"the macro write failed (-1)", 3, 0x15, sim::Fault::kWriteFail, L"message_text_7", true, false},
      {"too large", 550, 0, sim::Fault::kStatus, L": 82 events too many", false, false},
      {"the key table refused", 0, 0x09, sim::Fault::kStatus, L"message_text_keys_not_sent", true, false},
  };
  ASSERT_NE(Attach(sim::Kind::Keyboard, 5), nullptr);
  for (const auto& c : cases) {
    BindMacro(6, c.presses);
    device->ClearFaults();
    if (c.refuses) {
      sim::Fault f;
      f.type = c.how;
      f.command = c.refuses;
      device->AddFault(f);
    }
    device->ClearLog();
    boxes.clear();
    // Each case meets a keyboard whose table is not known: it goes (an
    // unchanged one would not).
    page->GetLink().ForgetKnown();
    main->SetKeyEditState(false, false);
    Click(L"key_butt_prosave");
    EXPECT_EQ(CountOf(0x09) > 0, c.tableSent) << c.what;
    EXPECT_EQ(main->IsKeyEditFinished(), c.finished) << c.what;
    EXPECT_EQ(ButtonsOn(), !c.finished) << c.what;
    if (c.shown) {
      ASSERT_EQ(boxes.size(), 1u) << c.what;
      EXPECT_NE(boxes[0].text.find(c.shown), std::wstring::npos) << c.what;
      EXPECT_EQ(boxes[0].text.find(L"%d"), std::wstring::npos) << c.what;
    } else {
      EXPECT_TRUE(boxes.empty()) << c.what;
    }
    EXPECT_FALSE(device->SessionOpen()) << c.what;
  }
}

TEST_F(KeyRoutes, TheKeyboardWritesTheDefaultAtOnce) {
  ASSERT_NE(Attach(sim::Kind::Keyboard, 22), nullptr);
  ChooseMedia(4);
  Click(L"key_butt_prosave");
  device->ClearLog();
  Click(L"key_butt_keydefalut");
  EXPECT_EQ(CountOf(0x09), 1);
  auto* keyboard = dynamic_cast<CMarluneKeyboardDevice*>(page);
  const KeyAssignPair k = keyboard->GetKeyTable()[22];
  EXPECT_TRUE(KeyAssignmentEquals(k.assignment, k.defaultAssignment));
}

TEST_F(KeyRoutes, TheMouseOnlyShowsTheDefaultUntilItIsApplied) {
  auto* mouse = dynamic_cast<CMarluneMouseDevice*>(Attach(sim::Kind::Mouse, 3));
  ASSERT_NE(mouse, nullptr);
  ChooseMedia(4);
  const KeyAssignment chosen = mouse->GetKeyAssignments()[3].assignment;
  Click(L"key_butt_keydefalut");
  EXPECT_EQ(CountOf(0x09), 0);
  EXPECT_TRUE(KeyAssignmentEquals(mouse->GetKeyAssignments()[3].assignment, chosen));
  // Cancelling shows the key's own record again; the media key applied
  // before it is still to be sent, so "Save to device" stays.
  Click(L"key_butt_keycancel");
  EXPECT_FALSE(main->IsKeyEditFinished());
  EXPECT_TRUE(ButtonsOn()) << "an applied change was left unsent with nothing to send it";
  EXPECT_TRUE(KeyAssignmentEquals(mouse->GetKeyAssignments()[3].assignment, chosen));
  Click(L"key_butt_prosave");
  EXPECT_EQ(CountOf(0x09), 1);
  EXPECT_FALSE(ButtonsOn());
  // With everything sent, cancelling the shown default ends the editing.
  Click(L"key_butt_keydefalut");
  EXPECT_TRUE(ButtonsOn());
  Click(L"key_butt_keycancel");
  EXPECT_TRUE(main->IsKeyEditFinished());
  EXPECT_FALSE(ButtonsOn());
}

// A new macro assignment starts with the first macro and repeat mode, as the
// inputs start; without a macro nothing is applied or enabled, so no key is
// ever sent with the macro function but no macro.
TEST_F(KeyRoutes, AMacroFunctionIsAppliedOnlyWithAMacroChosen) {
  for (const auto& [kind, k] : {std::pair{sim::Kind::Mouse, 3}, {sim::Kind::Keyboard, 20}}) {
    SCOPED_TRACE(kind == sim::Kind::Mouse ? "mouse" : "keyboard");
    const int key = k;
    ASSERT_NE(Attach(kind, key), nullptr);
    auto* panel = dynamic_cast<CKeySetControlUI*>(Find(L"KeySetControlItem"));
    ASSERT_NE(panel, nullptr);
    auto assigned = [&] {
      if (auto* keyboard = dynamic_cast<CMarluneKeyboardDevice*>(page)) return keyboard->GetKeyTable()[key].assignment;
      return dynamic_cast<CMarluneMouseDevice*>(page)->GetKeyAssignments()[key].assignment;
    };
    auto pick = [&](int function) {
      static_cast<CComboUI*>(Find(L"keyset_function_combo"))->SelectItem(panel->FindFunctionItem(function));
      Pump();
    };
    const KeyAssignment before = assigned();
    pick(CKeySetControlUI::kFunctionMacro);
    EXPECT_EQ(panel->GetInput(CKeySetControlUI::kInputMacro), -1);
    EXPECT_FALSE(ButtonsOn());
    Click(L"key_butt_keysave");
    Click(L"key_butt_prosave");
    EXPECT_TRUE(KeyAssignmentEquals(assigned(), before));
    EXPECT_NE(KeyList()[key]["Assignment"].asInt() >> 16 & 0xFE, 0x70) << "a macro key without a macro was saved";

    Click(L"macro_btn_name_add");
    pick(CKeySetControlUI::kFunctionMedia);
    pick(CKeySetControlUI::kFunctionMacro);
    EXPECT_EQ(panel->GetInput(CKeySetControlUI::kInputMacro), 0);
    EXPECT_EQ(panel->GetInput(CKeySetControlUI::kInputMacroOver), 0);
    EXPECT_TRUE(ButtonsOn());
    EXPECT_EQ(assigned().type, 0x70);
    EXPECT_EQ(assigned().code1, 0);
    EXPECT_EQ(assigned().code2, 0);
    Click(L"key_butt_prosave");
    EXPECT_EQ(KeyList()[key]["Assignment"].asInt(), 0x70 << 16);
    sim::RemoveAllDevices();
    Scan();
    Advance(600);
  }
}

// Beside the mouse's key list the panel has less room than under the
// keyboard; every input of every function must still be whole there.
TEST_F(KeyRoutes, EveryFunctionsInputsFitThePanelOnBothPages) {
  for (const auto& [kind, key] : {std::pair{sim::Kind::Mouse, 3}, {sim::Kind::Keyboard, 20}}) {
    ASSERT_NE(Attach(kind, key), nullptr);
    for (const std::string& c : ClippedInputs())
      ADD_FAILURE() << (kind == sim::Kind::Mouse ? "mouse " : "keyboard ") << c;
    sim::RemoveAllDevices();
    Scan();
    Advance(600);
  }
}

}  // namespace
