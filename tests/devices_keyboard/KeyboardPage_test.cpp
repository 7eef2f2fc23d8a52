// The keyboard page on its real skin against the simulated keyboard, wired
// and through the receiver: what it reads at attach, what it writes, and how
// it keeps its state and ends its sessions when the keyboard fails.
#include <gtest/gtest.h>
#include <json/json.h>

#include "../support/keyboard_page.h"
#include "../support/page_commands.h"
#include "core/JsonFileHelper.h"
#include "devices/page/PagePowerLink.h"
#include "platform/sync/clock.h"

namespace {

using kbdtest::KeyboardPage;

// Parses the file anew on each call, so a test sees what the page has saved up to that moment.
Json::Value ReadJson(const std::string& path) {
  CJsonFileHelper json;
  return json.LoadJsonFile(platform::FromUtf8(path));
}

KeyAssignment Code(std::uint8_t type, std::uint8_t code1, std::uint8_t code2) {
  KeyAssignment a;
  a.type = type;
  a.code1 = code1;
  a.code2 = code2;
  return a;
}

// The key table holds three bytes per key at hardware position times three, so position 10 is read
// from bytes 30 to 32. The bytes are copied out while the device lock is held, so the caller can
// compare them after the lock is gone.
std::array<std::uint8_t, 3> KeyBytes(sim::SimDevice& device, int hardware) {
  auto hold = device.Lock();
  const auto& t = device.Firmware().KeyTable();
  return {t[hardware * 3], t[hardware * 3 + 1], t[hardware * 3 + 2]};
}

// "macro.config" with n macros "m0".."m(n-1)", and the events of each.
void WriteMacros(const KeyboardPage& rig, const std::vector<int>& eventCounts) {
  // The JSON is put together by hand, with a comma before each element but the first. A count of 0
  // still gives the macro a file, with an empty "Events" array.
  std::string config = R"({"MacroInfo": [)";
  for (std::size_t i = 0; i < eventCounts.size(); ++i) {
    config += (i ? "," : "") + std::string(R"({"Guid": "m)") + std::to_string(i) + R"(", "MacroName": "Macro )" +
              std::to_string(i) + R"("})";
    std::string events = R"({"Events": [)";
    for (int e = 0; e < eventCounts[i]; ++e)
      events += (e ? "," : "") + std::string(R"({"Action": "down", "Button": 4, "Delay": "10", "Type": 10})");
    // The file name repeats the Guid from the list, which ties an entry to its events. A macro's
    // number in a key assignment is its position in this list, counted from 0.
    rig.WriteUserFile("m" + std::to_string(i) + ".mac", events + "]}");
  }
  // Tests call this before OnDeviceAttached or LoadProfileData, so that the macro list is in place
  // when the page loads its profile.
  rig.WriteUserFile("macro.config", config + "]}");
}

// The parameter is true for a keyboard behind the receiver and false for a wired one. Each TEST_P
// below runs once for either, and expectations that differ ask Receiver().
class KeyboardPageTest : public testing::TestWithParam<bool> {
 protected:
  bool Receiver() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(WiredAndReceiver, KeyboardPageTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Receiver" : "Wired"; });

}  // namespace

TEST(KeyboardPageSkin, BindsEveryDrawnKeyWithItsLedAndThePanels) {
  KeyboardPage rig;
  CMarluneKeyboardDevice* page = rig.page;
  ASSERT_NE(page, nullptr);
  int keys = 0;
  // 170 is the number of entries in the page's key table, more than the keyboard has keys. An
  // index without a drawn button gives null and is skipped, so the count at the end is of real
  // buttons.
  for (int k = 0; k < 170; ++k) {
    CDeviceKeyButtonUI* key = page->GetKeyButton(k);
    if (!key) continue;
    ++keys;
    EXPECT_EQ(page->GetLedButton(k), key) << k;
    // Key 108 is the one button that may have an empty text.
    EXPECT_FALSE(key->GetText().IsEmpty() && k != 108) << "key " << k << " has no label";
  }
  EXPECT_EQ(keys, 110);
  EXPECT_NE(page->GetKeyButton(64), nullptr);   // A
  EXPECT_EQ(page->GetKeyButton(18), nullptr);   // no key carries logical key 18
  EXPECT_EQ(page->GetKeyButton(126), nullptr);  // past the keyboard's keys
  EXPECT_EQ(page->GetKeyPanel(), rig.Find(L"keyboard_device_key_light"));

  using Calls = std::vector<std::wstring>;
  // The lists are compared whole, so a missing, extra or reordered call fails. No keyboard is
  // plugged in here: these calls come from setting up the page alone.
  EXPECT_EQ(rig.Panel(L"DeviceProfileItem")->calls, (Calls{L"SetDeviceKind 1", L"SetPaths", L"LoadProfileList",
                                                           L"SelectFeatureTab 1", L"GetCurrentProfileId"}));
  EXPECT_EQ(rig.Panel(L"LightControlItem")->calls, (Calls{L"SetDeviceKind 1", L"InitModeList 31 13 4"}));
  EXPECT_EQ(rig.Panel(L"MacroControlItem")->calls, (Calls{L"SetMacroFolder", L"LoadMacroList"}));
  EXPECT_EQ(rig.Panel(L"KeySetControlItem")->calls,
            (Calls{L"BindControls", L"SetDeviceKind 1", L"ShowPanel 0", L"SetOwnerWindow", L"FillMacroList 0"}));
  // With ".Json" added this is the file the page saves its settings to, and the tests below read
  // it back under that name.
  EXPECT_EQ(page->GetProfileFileName(), L"2026_12_15_13_00_00_000");
}

// Built with false, the rig has no panels for the page to call. Attaching, selecting a key and
// refreshing must all get by without them.
TEST(KeyboardPageSkin, WithoutPanelsThePageStillWorks) {
  KeyboardPage rig(false);
  ASSERT_NE(rig.page, nullptr);
  EXPECT_NE(rig.page->GetKeyButton(0), nullptr);
  rig.Plug(false);
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  rig.page->SelectKey(64);
  rig.page->RefreshPage();
  // No valid profile id: the page keeps its settings in a profile of its own.
  EXPECT_TRUE(ReadJson(rig.UserFile("default.Json")).isObject());
}

TEST(KeyboardPageSkin, TheKeysTabDisablesTheFnKey) {
  KeyboardPage rig;
  CDeviceKeyButtonUI* fn = rig.page->GetKeyButton(110);
  ASSERT_NE(fn, nullptr);
  rig.page->SelectFeatureTab(2);
  EXPECT_FALSE(fn->IsEnabled());
  // Going from tab 2 to tab 3 must leave the key disabled; tab 1 is the one seen to enable it
  // again.
  rig.page->SelectFeatureTab(3);
  EXPECT_FALSE(fn->IsEnabled());
  rig.page->SelectFeatureTab(1);
  EXPECT_TRUE(fn->IsEnabled());
}

TEST_P(KeyboardPageTest, AttachReadsTheKeyboardInOneSessionAndChangesNothing) {
  KeyboardPage rig;
  rig.Plug(Receiver());
  rig.page->OnDeviceAttached();
  // The page's commands run from a queue, so the test waits for it to drain before it looks at the
  // log or at what was read.
  pagetest::Settle(*rig.page);

  const auto cmds = rig.Commands();
  ASSERT_GE(cmds.size(), 6u);
  // The probe, then the session.
  EXPECT_EQ(cmds[0], 0x03);
  EXPECT_EQ(cmds[1], 0x01);
  // An allow list of the commands that attach may use. The writes used further down, 0x06, 0x09
  // and 0x15, are not in it, so an attach that changed the keyboard fails here.
  for (std::uint8_t c : cmds)
    EXPECT_TRUE(c == 0x01 || c == 0x02 || c == 0x03 || c == 0x07 || c == 0x1B || c == 0x05)
        << "command " << int(c) << " at attach";
  // 0x01 begins a session and 0x02 ends it. A single begin means the key table, the LED table and
  // the light block were read in the same session.
  EXPECT_EQ(rig.CountOf(0x01), 1);
  EXPECT_GT(rig.CountOf(0x07), 0);
  EXPECT_GT(rig.CountOf(0x1B), 0);
  rig.ExpectSessionsClosed();

  // The simulated keyboard reports its keys in logical order.
  for (int k : {0, 64, 110, 124}) EXPECT_EQ(rig.page->KeyMaps().hardware[k], k) << k;
  EXPECT_EQ(rig.page->LedOfKey(64), 64);
  // The keyboard reports 126 keys of three bytes each, 378 bytes in all, which is also how much
  // key data the channel is left set for.
  EXPECT_EQ(rig.page->GetCommandChannel().GetDataSize(), 126 * 3);
  EXPECT_TRUE(rig.page->IsLightThreadRunning());

  // A fresh profile and the factory keyboard agree: the profile is the default one.
  const Json::Value profile = ReadJson(rig.UserFile("2026_12_15_13_00_00_000.Json"))["Device"][0];
  // The shipped defaults are the yardstick: reading a factory keyboard into a fresh profile must
  // leave both the light settings and the system settings equal to them.
  const Json::Value defaults = ReadJson(
      platform::ToUtf8((DuiLib::CPaintManagerUI::GetInstancePath() + L"DefaultData/keyboard.Json").str()))["Device"][0];
  EXPECT_EQ(profile["LightInfo"], defaults["LightInfo"]);
  EXPECT_EQ(profile["SystemStages"], defaults["SystemStages"]);
  EXPECT_EQ(rig.page->GetLightSettings().mode, 1);
  EXPECT_EQ(rig.page->GetLightSettings().brightness, 13);
}

TEST_P(KeyboardPageTest, AKeyCountAboveTheLimitIsRefusedAndTheOldMapsStay) {
  KeyboardPage rig;
  rig.Plug(Receiver());
  rig.page->ReadDeviceConfig();
  pagetest::Settle(*rig.page);
  // A copy, not a reference, because the second read below works on the page's own maps.
  const kbd::KeyMaps before = rig.page->KeyMaps();
  {
    auto hold = rig.device->Lock();
    // Byte 5 of the information block is the key count, 126 until now. 171 is one more than the
    // 170 entries of the page's key table.
    rig.device->Firmware().InfoBlock()[5] = 171;
    std::swap(rig.device->Firmware().KeyTable()[0], rig.device->Firmware().KeyTable()[3]);
  }
  rig.device->ClearLog();
  rig.page->ReadDeviceConfig();
  pagetest::Settle(*rig.page);
  EXPECT_EQ(rig.page->KeyMaps().hardware, before.hardware);
  EXPECT_EQ(rig.page->KeyMaps().led, before.led);
  // The count is checked before the key table is requested, so not a single 0x07 goes out. The
  // refused information block is dropped as well: the page still shows 126 keys.
  EXPECT_EQ(rig.CountOf(0x07), 0);
  EXPECT_EQ(rig.page->DeviceInfo().bytes[5], 126);
  rig.ExpectSessionsClosed();
}

TEST_P(KeyboardPageTest, EarlyFailuresKeepTheOldStateAndEndTheSession) {
  struct Case {
    const char* what;
    sim::Fault fault;
    bool unlink;
  };
  sim::Fault statusOnChunk2;
  statusOnChunk2.type = sim::Fault::kStatus;
  statusOnChunk2.command = 0x07;
  // Occurrences count from 0, so 1 lets the first 0x07 succeed and fails the second. By then part
  // of the key table has arrived, and none of it may reach the page's maps.
  statusOnChunk2.occurrence = 1;
  sim::Fault ledTableFails;
  ledTableFails.type = sim::Fault::kStatus;
  ledTableFails.command = 0x1B;
  ledTableFails.status = 0xFE;
  sim::Fault noInfo;
  noInfo.type = sim::Fault::kNoReply;
  noInfo.command = 0x03;
  noInfo.occurrence = 1;  // the read in the session, not the probe before it
  std::vector<Case> cases = {{"status 0xFF on the key table's second chunk", statusOnChunk2, false},
                             {"status 0xFE on the LED table", ledTableFails, false},
                             {"no reply to the information read", noInfo, false}};
  // Only a keyboard behind the receiver can lose its link while the channel stays open, so the
  // wired run has three cases and the receiver run four.
  if (Receiver()) cases.push_back({"the keyboard out of the receiver's reach", sim::Fault{}, true});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each case, so the faults and half-finished reads of one case can't reach the
    // next. The first read must succeed, as its maps are the old state that has to survive.
    KeyboardPage rig;
    rig.Plug(Receiver());
    rig.page->ReadDeviceConfig();
    pagetest::Settle(*rig.page);
    const kbd::KeyMaps before = rig.page->KeyMaps();
    {
      auto hold = rig.device->Lock();
      // Keys 0 and 1 swapped on the keyboard: a full read would show it.
      auto& t = rig.device->Firmware().KeyTable();
      // All three bytes of both keys change places, so a page that took over the new table would
      // no longer have 0 as the hardware position of key 0. That makes the check for 0 below
      // meaningful.
      for (int b = 0; b < 3; ++b) std::swap(t[b], t[3 + b]);
    }
    if (c.unlink) {
      rig.device->SetLinked(false);
    } else {
      rig.device->AddFault(c.fault);
    }
    rig.device->ClearLog();
    platform::FakeClock clock;
    // The fake clock goes in before the read starts, so that timeouts run on it. Each time the
    // queue is still busy the loop moves it on by 50, and a missing reply costs no real waiting
    // time. The clock is a local variable, so it must be taken out again before this pass of the
    // loop ends.
    platform::SetClock(&clock);
    rig.page->ReadDeviceConfig();
    while (!rig.page->GetCommands().WaitIdle(1)) clock.Advance(50);
    platform::SetClock(nullptr);
    pagetest::Settle(*rig.page);
    EXPECT_EQ(rig.page->KeyMaps().hardware, before.hardware);
    EXPECT_EQ(rig.page->KeyMaps().hardware[0], 0);
    // Stops the test before back() is called on an empty log, which would be undefined.
    ASSERT_FALSE(rig.Commands().empty());
    // Out of reach the keyboard never took the begin; otherwise it was ended.
    if (!c.unlink) {
      EXPECT_EQ(rig.Commands().back(), 0x02) << "the session was not ended";
    }
    rig.device->ClearFaults();
    rig.device->SetLinked(true);
    EXPECT_FALSE(rig.device->SessionOpen());
  }
}

TEST_P(KeyboardPageTest, MacroKeysAreWrittenWithTheirImagePositions) {
  KeyboardPage rig;
  WriteMacros(rig, {1, 1, 1, 1, 1});
  rig.Plug(Receiver());
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  std::vector<KeyAssignPair> table = rig.page->GetKeyTable();
  ASSERT_EQ(table.size(), 170u);
  // Macro numbers are collected in key order, each one once: key 10 brings 4, key 12 repeats it,
  // key 40 brings 2. The list is therefore {4, 2}, and in the image macro 4 has position 0 and
  // macro 2 position 1.
  table[10].assignment = Code(0x70, 4, 0);
  table[40].assignment = Code(0x70, 2, 1);
  table[12].assignment = Code(0x71, 4, 3);
  table[60].assignment = Code(0x70, 5, 0);  // equal to the number of macros
  rig.page->ReplaceKeyTable(table);
  EXPECT_EQ(rig.page->GetMacroList(), (std::vector<int>{4, 2}));
  rig.device->ClearLog();
  // The result 1 means the table was written. SendMacros differs: there 0 is success.
  EXPECT_EQ(pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendCurrentKeyTable(0, done); }), 1);
  using B = std::array<std::uint8_t, 3>;
  // code1 goes out as the macro's position in the image, while the type and code2 pass unchanged:
  // key 40 holds {0x70, 2, 1} in the page and {0x70, 1, 1} on the keyboard. Key 60 names macro 5
  // of five, numbered 0 to 4, so its default assignment is sent instead.
  EXPECT_EQ(KeyBytes(*rig.device, 10), (B{0x70, 0, 0}));
  EXPECT_EQ(KeyBytes(*rig.device, 40), (B{0x70, 1, 1}));
  EXPECT_EQ(KeyBytes(*rig.device, 12), (B{0x71, 0, 3}));
  EXPECT_EQ(KeyBytes(*rig.device, 60), (B{0x20, 0, 0x60}));
  EXPECT_EQ(KeyBytes(*rig.device, 0), (B{0x20, 0, 0x29}));
  EXPECT_EQ(rig.page->GetKeyTable()[60].assignment.code1, 5);  // the page keeps its own numbers
  rig.ExpectSessionsClosed();
}

TEST_P(KeyboardPageTest, AMacroImageWithThreeZeroAndFiveEvents) {
  KeyboardPage rig;
  WriteMacros(rig, {3, 0, 5});
  rig.Plug(Receiver());
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  std::vector<KeyAssignPair> table = rig.page->GetKeyTable();
  // GetMacroList returns only macros that some key uses, so each of the three needs a key. Keys 1
  // to 3 in this order make the list {0, 1, 2}.
  table[1].assignment = Code(0x70, 0, 0);
  table[2].assignment = Code(0x70, 1, 0);
  table[3].assignment = Code(0x70, 2, 0);
  rig.page->ReplaceKeyTable(table);
  rig.device->ClearLog();
  EXPECT_EQ(pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendMacros(rig.page->GetMacroList(), done); }),
            0);
  const sim::ImageCheck check = rig.device->Firmware().MacroImage();
  EXPECT_TRUE(check.written);
  EXPECT_TRUE(check.valid) << check.error;
  EXPECT_EQ(check.event_counts, (std::vector<int>{3, 0, 5}));
  {
    auto hold = rig.device->Lock();
    const auto& m = rig.device->Firmware().MacroMemory();
    // Low byte first. Bytes 2 and 3 hold the image's whole size, and from byte 16 each macro has a
    // two-byte offset, so the first macro starts at 16 + 3 * 2 = 22. A macro takes 4 bytes plus 4
    // per event: 22 + 16 = 38, 38 + 4 = 42 for the empty one, and 42 + 24 = 66, the end.
    EXPECT_EQ(m[2] | m[3] << 8, 66);
    EXPECT_EQ(m[16] | m[17] << 8, 22);
    EXPECT_EQ(m[18] | m[19] << 8, 38);
    EXPECT_EQ(m[20] | m[21] << 8, 42);
  }
  rig.ExpectSessionsClosed();

  // A keyboard with no room for the image gets nothing, and the shell learns by how much.
  {
    auto hold = rig.device->Lock();
    // Changed after attach, so SendMacros must look at the keyboard's room again and not rely on
    // what attach read. With none left the result is (66 >> 2) + 1 = 17: a positive number is the
    // shortage, and it comes back before a session is begun.
    rig.device->Firmware().InfoBlock()[6] = 0;
  }
  rig.device->ClearLog();
  EXPECT_EQ(pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendMacros(rig.page->GetMacroList(), done); }),
            ((66 - 0) >> 2) + 1);
  EXPECT_EQ(rig.CountOf(0x15), 0);
  EXPECT_EQ(rig.CountOf(0x01), 0);
}

TEST_P(KeyboardPageTest, FailedWritesReportTheChannelsResult) {
  KeyboardPage rig;
  WriteMacros(rig, {2});
  rig.Plug(Receiver());
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  std::vector<KeyAssignPair> table = rig.page->GetKeyTable();
  // Gives macro 0 a key; without one the macro list would be empty and the 0x15 case would have
  // nothing to write.
  table[5].assignment = Code(0x70, 0, 0);
  rig.page->ReplaceKeyTable(table);
  struct Case {
    std::uint8_t command, status;
    int want;
  };
  // The result follows the status and not the command: 0xFF gives -102 for the key table and the
  // macros alike, and 0xFE gives -103.
  for (const Case& c : {Case{0x09, 0xFF, -102}, Case{0x06, 0xFE, -103}, Case{0x15, 0xFF, -102}}) {
    SCOPED_TRACE(int(c.command));
    sim::Fault f;
    f.type = sim::Fault::kStatus;
    f.command = c.command;
    f.status = c.status;
    rig.device->AddFault(f);
    rig.device->ClearLog();
    // Matches none of the expected results, so a command without a branch below fails.
    int result = 0;
    if (c.command == 0x09)
      result = pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendCurrentKeyTable(0, done); });
    if (c.command == 0x06)
      result = pagetest::Await(*rig.page,
                               [&](auto done) { return rig.page->SendProfileSettings(0, 0, 1, 1920, 1080, done); });
    if (c.command == 0x15)
      result =
          pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendMacros(rig.page->GetMacroList(), done); });
    EXPECT_EQ(result, c.want);
    rig.device->ClearFaults();
    rig.ExpectSessionsClosed();
  }
  // A closed channel writes nothing and says so.
  rig.Close();
  // With the channel closed the first two calls return 0, which is neither their success value 1
  // nor a channel error. SendMacros has to return a negative number, since its 0 means success.
  EXPECT_EQ(pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendCurrentKeyTable(0, done); }), 0);
  EXPECT_EQ(
      pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendProfileSettings(0, 0, 1, 1920, 1080, done); }),
      0);
  EXPECT_LT(pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendMacros(rig.page->GetMacroList(), done); }),
            0);
}

// Plug only connects the keyboard; without OnDeviceAttached or ReadDeviceConfig the page has no
// key table from it. The send must then report 0 and put no 0x09 on the wire.
TEST(KeyboardPageWrites, NoKeyTableIsWrittenBeforeOneWasRead) {
  KeyboardPage rig;
  rig.Plug(false);
  EXPECT_EQ(pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendCurrentKeyTable(0, done); }), 0);
  EXPECT_EQ(rig.CountOf(0x09), 0);
}

TEST_P(KeyboardPageTest, TheLightBlockBothWays) {
  KeyboardPage rig;
  rig.Plug(Receiver());
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  // Copies the first 34 bytes of profile memory: byte 0 is the active slot, followed by the 33
  // bytes of slot 0. In that slot the effect code is byte 1 and the speed byte 3.
  auto block = [&] {
    auto hold = rig.device->Lock();
    const auto& m = rig.device->Firmware().ProfileMemory();
    return std::vector<std::uint8_t>(m.begin(), m.begin() + 34);
  };
  // Changes the page's settings and its profile file only. The keyboard sees nothing of it until
  // SendProfileSettings is called.
  auto setMode = [&](int mode, int speed) {
    LightInfo info = rig.page->GetLightSettings();
    info.mode = static_cast<std::uint8_t>(mode);
    info.speed = static_cast<std::uint8_t>(speed);
    rig.page->SetLightSettings(info);
    rig.page->SaveProfileData();
  };

  setMode(30, 0);
  rig.device->ClearLog();
  EXPECT_EQ(
      pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendProfileSettings(0, 0, 1, 1920, 1080, done); }),
      1);
  EXPECT_EQ(block()[1], 0xFE);  // the program streams this effect
  // The speed byte is 4 minus the page's speed: 0 goes out as 4, and 3 goes out as 1 further down.
  // Reading turns it round again, so the page gets its 0 back.
  EXPECT_EQ(block()[3], 4);     // speed 0 goes out inverted
  rig.ExpectSessionsClosed();
  EXPECT_EQ(pagetest::Await(*rig.page, [&](auto done) { rig.page->ReadLightBlock(done); }), 1);
  EXPECT_EQ(rig.page->ActiveLightSlot(), 0);
  // 0xFE says only that the program drives the light, not which effect it shows, so reading it
  // must not replace the 30 the page already has.
  EXPECT_EQ(rig.page->GetLightSettings().mode, 30);  // 0xFE keeps the page's effect
  EXPECT_EQ(rig.page->GetLightSettings().speed, 0);

  setMode(7, 3);
  rig.page->SendProfileSettings(0, 0, 1, 1920, 1080);
  pagetest::Settle(*rig.page);
  EXPECT_EQ(block()[1], 7);
  EXPECT_EQ(block()[3], 1);

  // A code the effect list does not hold is the effect number itself.
  {
    auto hold = rig.device->Lock();
    // Written straight into the keyboard's memory, as if the keyboard had changed its effect by
    // itself.
    rig.device->Firmware().ProfileMemory()[1] = 45;
  }
  pagetest::Await(*rig.page, [&](auto done) { rig.page->ReadLightBlock(done); });
  EXPECT_EQ(rig.page->GetLightSettings().mode, 45);
  // ... and a mode without a code goes back as that code.
  rig.device->ClearLog();
  setMode(45, 2);
  EXPECT_EQ(
      pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendProfileSettings(0, 0, 1, 1920, 1080, done); }),
      1);
  EXPECT_EQ(block()[1], 45);
  rig.ExpectSessionsClosed();
}

TEST_P(KeyboardPageTest, AnOptionSendsOneBlockWriteAndTheRepeatSettingsNone) {
  KeyboardPage rig;
  rig.Plug(Receiver());
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  rig.device->ClearLog();

  // As the shell's handler of "wflag_option" does.
  KeyboardSystemSettings options = rig.page->GetKeyOptions();
  options.wFlag = 1;
  rig.page->SetKeyOptions(options);
  rig.page->SaveProfileData();
  rig.page->SendProfileSettings(0, 0, 1, 1920, 1080);
  pagetest::Settle(*rig.page);
  EXPECT_EQ(rig.CountOf(0x01), 1);
  // Through the receiver the 34 bytes take two 0x06 commands, over the wire one. Both are a single
  // write inside the one session counted above.
  EXPECT_EQ(rig.CountOf(0x06), Receiver() ? 2 : 1);  // one 34-byte block
  {
    auto hold = rig.device->Lock();
    EXPECT_EQ(rig.device->Firmware().ProfileMemory()[19], 1);
  }

  // The repeat rate and delay live in the profile only.
  rig.device->ClearLog();
  rig.page->SetRepeatRate(9);
  rig.page->SetRepeatDelayOption(2);
  options = rig.page->GetKeyOptions();
  // The rate is read back from the control into the options, because the options are what
  // SaveProfileData puts into the file.
  options.repeat = static_cast<std::uint16_t>(rig.page->GetRepeatRate());
  options.repeatDelay = 2;
  rig.page->SetKeyOptions(options);
  rig.page->SaveProfileData();
  // Setting options and saving them must not touch the keyboard; without a SendProfileSettings
  // call the log stays empty.
  EXPECT_TRUE(rig.Commands().empty());
  const Json::Value stages = ReadJson(rig.UserFile("2026_12_15_13_00_00_000.Json"))["Device"][0]["SystemStages"];
  EXPECT_EQ(stages["Repeat"].asInt(), 9);
  EXPECT_EQ(stages["RepeatDelay"].asInt(), 2);
  EXPECT_EQ(stages["WFlag"].asInt(), 1);
}

// Found in use: with an effect the list has no code for (here one the
// keyboard runs that the list does not hold), options and light changes were
// dropped without a word.
TEST_P(KeyboardPageTest, OptionsReachTheKeyboardWhateverEffectItRuns) {
  KeyboardPage rig;
  rig.Plug(Receiver());
  {
    auto hold = rig.device->Lock();
    std::vector<std::uint8_t>& memory = rig.device->Firmware().ProfileMemory();
    // Byte 0 is the active slot and each slot is 33 bytes long, so this is the effect byte of
    // whichever slot is active: byte 1 for slot 0, byte 34 for slot 1. It has to be set before
    // attach, which reads it.
    memory[memory[0] * 33 + 1] = 0x77;
  }
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  // The rest depends on this: the page must have taken the unlisted code over as its effect
  // number, or the write below would test an ordinary effect.
  ASSERT_EQ(rig.page->GetLightSettings().mode, 0x77);
  rig.device->ClearLog();
  KeyboardSystemSettings options = rig.page->GetKeyOptions();
  options.winFlag = 1;
  options.key6Flag = 1;
  options.pollingRate = 2;
  rig.page->SetKeyOptions(options);
  rig.page->SaveProfileData();
  EXPECT_EQ(
      pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendProfileSettings(0, 0, 1, 1920, 1080, done); }),
      1);
  EXPECT_EQ(rig.CountOf(0x06), Receiver() ? 2 : 1);
  {
    auto hold = rig.device->Lock();
    const std::vector<std::uint8_t>& memory = rig.device->Firmware().ProfileMemory();
    // The unlisted effect goes back unchanged while the options land behind it: winFlag in byte
    // 20, key6Flag in 21 and pollingRate in 22, next to wFlag in byte 19.
    EXPECT_EQ(memory[1], 0x77);
    EXPECT_EQ(memory[20], 1);
    EXPECT_EQ(memory[21], 1);
    EXPECT_EQ(memory[22], 2);
  }
  rig.ExpectSessionsClosed();
}

TEST(KeyboardPageOptions, ControlsFollowTheRulesOfTheirGroups) {
  KeyboardPage rig;
  CMarluneKeyboardDevice* page = rig.page;
  // The cast gives null for a missing control or one of another type, and that counts as not
  // selected.
  auto selected = [&](const std::wstring& name) {
    auto* option = dynamic_cast<DuiLib::COptionUI*>(rig.Find(name.c_str()));
    return option && option->IsSelected();
  };
  // The group has options 0 to 3. An index on either side of that range, such as 5 or -1, selects
  // option 0 just as 0 itself does.
  for (int index : {5, -1, 0}) {
    page->SetPollingRateOption(index);
    EXPECT_TRUE(selected(L"polling_rate_option_0")) << index;
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(selected(L"polling_rate_option_" + std::to_wstring(i))) << index;
  }
  page->SetPollingRateOption(3);
  EXPECT_TRUE(selected(L"polling_rate_option_3"));
  EXPECT_FALSE(selected(L"polling_rate_option_0"));

  auto* label = dynamic_cast<DuiLib::CLabelUI*>(rig.Find(L"repeat_delay_time_label1"));
  ASSERT_NE(label, nullptr);
  page->ShowRepeatDelayTime(2);
  EXPECT_EQ(label->GetText(), L"Repeat delay: 750ms");
  // Index 2 shows 750ms, but 7 is outside the choices and falls back to 250ms instead of a longer
  // time.
  page->ShowRepeatDelayTime(7);
  EXPECT_EQ(label->GetText(), L"Repeat delay: 250ms");

  page->SetWinLockOption(true);
  EXPECT_TRUE(page->IsWinLockOption());
  page->SetWinLockOption(false);
  EXPECT_FALSE(page->IsWinLockOption());
  page->SetRepeatRate(17);
  EXPECT_EQ(page->GetRepeatRate(), 17);
}

TEST(KeyboardPageReload, Event0x402ResetsTheProfileBeforeTheLightBlockIsRead) {
  KeyboardPage rig;
  rig.Plug(false);
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  kbdtest::FakePanel* profile = rig.Panel(L"DeviceProfileItem");
  // Drops the calls left from setup and attach, so the list holds only what the reloads cause.
  profile->calls.clear();
  rig.page->ReloadFromDevice();
  pagetest::Settle(*rig.page);
  EXPECT_TRUE(profile->calls.empty());  // 0x401 only reads the light block

  // The pending event belongs to the class and not to one page, so it outlives this rig. The
  // reload must use it up and set it back to 0, or the next reload would reset the profile again.
  CMarluneKeyboardDevice::PendingDeviceEvent().store(0x402);
  rig.device->ClearLog();
  rig.page->ReloadFromDevice();
  pagetest::Settle(*rig.page);
  EXPECT_EQ(profile->calls, std::vector<std::wstring>{L"ResetProfile"});
  EXPECT_EQ(CMarluneKeyboardDevice::PendingDeviceEvent().load(), 0);
  EXPECT_EQ(rig.CountOf(0x05), 2);
}

TEST(KeyboardPageKeys, MacroKeysPastTheMacroListFallBackToTheirDefault) {
  // The same key assignment with two list lengths, on either side of the limit: macro 5 does not
  // exist among five macros, numbered 0 to 4, but is the last of six. No keyboard is needed, as
  // the page works from its files here.
  for (int macros : {5, 6}) {
    KeyboardPage rig;
    WriteMacros(rig, std::vector<int>(static_cast<std::size_t>(macros), 1));
    rig.page->LoadProfileData();
    std::vector<KeyAssignPair> table = rig.page->GetKeyTable();
    table[30].assignment = Code(0x70, 5, 0);
    rig.page->ReplaceKeyTable(table);
    rig.page->RevalidateMacroKeys();
    const KeyAssignment now = rig.page->GetKeyTable()[30].assignment;
    if (macros == 5) {
      EXPECT_TRUE(KeyAssignmentEquals(now, Code(0x20, 0, 0x26)));  // the key "9"
    } else {
      EXPECT_TRUE(KeyAssignmentEquals(now, Code(0x70, 5, 0)));
    }
  }
}

TEST(KeyboardPageKeys, TheSelectedKeyTakesTheAssignmentAndNoneIsIgnored) {
  KeyboardPage rig;
  rig.page->LoadProfileData();
  const std::vector<KeyAssignPair> before = rig.page->GetKeyTable();
  // Starts from the key's own table entry, so only the assignment differs from what the page
  // already holds.
  KeyAssignPair pair = before[64];
  pair.assignment = Code(0x20, 0, 0x05);
  rig.page->SetSelectedKeyAssignment(pair);  // nothing selected
  // 400 is past the 170 entries of the table, so the assignment must be ignored and not written
  // outside it. The loop below compares the whole table to show that neither attempt changed a
  // key.
  rig.page->SelectKey(400);
  rig.page->SetSelectedKeyAssignment(pair);  // past the table
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_TRUE(KeyAssignmentEquals(rig.page->GetKeyTable()[i].assignment, before[i].assignment)) << i;
  rig.page->SelectKey(64);
  rig.page->SetSelectedKeyAssignment(pair);
  EXPECT_EQ(rig.page->GetKeyTable()[64].assignment.code2, 0x05);
}

TEST_P(KeyboardPageTest, PowerStatusCarriesTheConnection) {
  KeyboardPage rig;
  rig.Plug(Receiver());
  pagepower::PowerStatus status{};
  // Plug is enough for this; the page needs no attach before the status can be read. Byte 3 tells
  // the connection, 1 for the receiver and 0 for the wire.
  ASSERT_TRUE(pagepower::ReadPowerStatus(rig.page->GetCommandChannel(), false, status));
  EXPECT_EQ(status[3], Receiver() ? 1 : 0);
  EXPECT_EQ(status[0], 85);
  EXPECT_FALSE(pagepower::ReadPowerStatus(rig.page->GetCommandChannel(), true, status));
  // Passes the callback's bool on as the int that Await returns. A wired keyboard gives 0 here
  // although it is connected, so the answer is about the receiver's link only.
  auto linkUp = [&] {
    return pagetest::Await(*rig.page, [&](auto done) { rig.page->CheckLinkUp([done](bool up) { done(up); }); });
  };
  EXPECT_EQ(linkUp(), Receiver() ? 1 : 0);
  if (Receiver()) {
    // Once the keyboard is out of reach both the link check and the status read must fail, even
    // though the receiver itself is still plugged in.
    rig.device->SetLinked(false);
    EXPECT_EQ(linkUp(), 0);
    EXPECT_FALSE(pagepower::ReadPowerStatus(rig.page->GetCommandChannel(), false, status));
  }
}
