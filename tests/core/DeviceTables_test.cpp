/*
 * Checks the tables that describe supported devices, their pages and their firmware updates, first
 * against literal values and then against one another. Device ids start as a DeviceIdConfig,
 * either the placeholders or one read from a JSON file, and flow from there into the supported and
 * option tables. Those two tables are ordered differently, keyboard first in one and mouse first
 * in the other, so their rows are matched by kind and ids, not by position. The expected ids are
 * the placeholders, so the tests rely on no settings file being found.
 */
#include "core/DeviceTables.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "ProfileTestFiles.h"
#include "platform/shell/folders.h"

using namespace proftest;

namespace {

// A mouse command interface whose path, use flag and partner keep their defaults. Its identity
// values differ from those the cases below write, so each of those changes really alters the
// field.
DeviceIdentity Sample() {
  DeviceIdentity d;
  d.vendorId = 0x1209;
  d.productId = 0x0003;
  d.interfaceNumber = 1;
  d.collectionNumber = 4;
  d.deviceKind = kDeviceMouse;
  d.subKind = kSubKindCommand;
  d.usagePage = 0xFF1C;
  d.usage = 0x92;
  return d;
}

TEST(DeviceIdentity, EqualityIgnoresStateButNotIdentity) {
  const DeviceIdentity base = Sample();
  struct Case {
    const char* what;
    void (*change)(DeviceIdentity&);
    bool equal;
  };
  const Case cases[] = {
      {"path", [](DeviceIdentity& d) { d.devicePath = L"\\\\?\\hid#vid_1209&pid_0003&mi_01&col04#x"; }, true},
      {"in use", [](DeviceIdentity& d) { d.inUse = 1; }, true},
      {"partner",
       [](DeviceIdentity& d) {
         d.hasPartner = 1;
         d.partner = 6;
       },
       true},
      {"vendor", [](DeviceIdentity& d) { d.vendorId = 0x1210; }, false},
      {"product", [](DeviceIdentity& d) { d.productId = 4; }, false},
      {"interface", [](DeviceIdentity& d) { d.interfaceNumber = 3; }, false},
      {"collection", [](DeviceIdentity& d) { d.collectionNumber = 3; }, false},
      {"kind", [](DeviceIdentity& d) { d.deviceKind = kDeviceMouseReceiver; }, false},
      {"sub kind", [](DeviceIdentity& d) { d.subKind = kSubKindNotification; }, false},
      {"usage page", [](DeviceIdentity& d) { d.usagePage = 0x0C; }, false},
      {"usage", [](DeviceIdentity& d) { d.usage = 1; }, false},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so a difference comes from its own change and not from
    // an earlier one.
    DeviceIdentity other = base;
    c.change(other);
    EXPECT_EQ(base == other, c.equal) << c.what;
    // Both operators are checked for each field, because one left out of only one of them would
    // make the two disagree.
    EXPECT_EQ(base != other, !c.equal) << c.what;
  }
  DeviceIdentity copy;
  copy = base;
  EXPECT_TRUE(copy == base);
  EXPECT_EQ(DeviceIdentity().vendorId, 0);
  EXPECT_TRUE(DeviceIdentity().devicePath.IsEmpty());
}

TEST(DeviceTables, SupportedRowsPartnersAndInterfaces) {
  // Built straight from the placeholder ids, so no settings file has a part in the result.
  const auto t = BuildSupportedDeviceTable(PlaceholderDeviceIds());
  // Fatal on a mismatch, since the loop below indexes rows 0 to 10 directly.
  ASSERT_EQ(t.size(), 11u);
  struct Row {
    WORD iface, col, kind, sub, page, usage;
    // The index of the partner row in the same table, or -1 for a row that has none.
    int partner;
  };
  // Rows 0 to 9 come in pairs, collection 4 before collection 3. Partners share the sub kind but
  // not the kind: row 5 (kind 2, sub kind 255) names row 7 (kind 6, sub kind 255), and row 7 names
  // row 5.
  const Row rows[11] = {
      {1, 4, 1, 0, 0xFF1C, 0x92, 2}, {1, 3, 1, 255, 0x0C, 1, 3},    {1, 4, 9, 0, 0, 0, 0},
      {1, 3, 9, 255, 0x0C, 1, 1},    {1, 4, 2, 0, 0xFF1C, 0x92, 6}, {1, 3, 2, 255, 0x0C, 1, 7},
      {1, 4, 6, 0, 0, 0, 4},         {1, 3, 6, 255, 0x0C, 1, 5},    {1, 4, 3, 0, 0xFF1C, 0x92, -1},
      {1, 3, 3, 255, 0x0C, 1, -1},   {3, 0, 7, 0, 0x0C, 1, -1},
  };
  for (int i = 0; i < 11; ++i) {
    const DeviceIdentity& d = t[i];
    const Row& r = rows[i];
    EXPECT_EQ(d.interfaceNumber, r.iface) << i;
    EXPECT_EQ(d.collectionNumber, r.col) << i;
    // Compared with plain numbers and not the kind constants, so renumbering a kind fails here.
    EXPECT_EQ(d.deviceKind, r.kind) << i;
    EXPECT_EQ(d.subKind, r.sub) << i;
    EXPECT_EQ(d.usagePage, r.page) << i;
    EXPECT_EQ(d.usage, r.usage) << i;
    EXPECT_EQ(d.inUse, 0) << i;
    EXPECT_TRUE(d.devicePath.IsEmpty()) << i;
    EXPECT_EQ(d.hasPartner, r.partner >= 0 ? 1 : 0) << i;
    // Without a partner only the flag counts. The partner index itself is not checked then and
    // should not be relied on.
    if (r.partner >= 0) {
      EXPECT_EQ(d.partner, r.partner) << i;
      EXPECT_EQ(t[d.partner].partner, i) << "partners point at each other, row " << i;
    }
    // Only the headset has interface 3 and no collection.
    EXPECT_EQ(d.interfaceNumber == 3 && d.collectionNumber == 0, i == 10) << i;
  }
  // The command and notification rows of one device share its ids.
  for (int i = 0; i < 10; i += 2) {
    // The loop stops before row 10, which stands alone and has no neighbour to compare with.
    EXPECT_EQ(t[i].vendorId, t[i + 1].vendorId);
    EXPECT_EQ(t[i].productId, t[i + 1].productId);
  }
}

TEST(DeviceTables, ShippedIdsAreDistinctPerKindAndReceiver) {
  const auto& t = SupportedDeviceTable();
  // Six insertions leave six entries only if no two devices share both ids.
  std::set<std::pair<WORD, WORD>> ids;
  // The even rows take one row of each pair, plus the single last row, so each device is entered
  // once.
  for (int i : {0, 2, 4, 6, 8, 10}) {
    EXPECT_EQ(t[i].vendorId, 0x1209) << i;
    EXPECT_NE(t[i].productId, 0) << i;
    ids.insert({t[i].vendorId, t[i].productId});
  }
  EXPECT_EQ(ids.size(), 6u);
  EXPECT_EQ(t[0].productId, 0x0001);
  EXPECT_EQ(t[2].productId, 0x0002);
  EXPECT_EQ(t[4].productId, 0x0003);
  EXPECT_EQ(t[6].productId, 0x0004);
  EXPECT_EQ(t[8].productId, 0x0005);
  EXPECT_EQ(t[10].productId, 0x0006);

  // A page finds its row by the wired ids, kind and sub kind.
  const auto& options = DeviceOptionTable();
  // Options follow page order: the mouse is page 0 but supported row 4, and the keyboard is page 1
  // but supported row 0.
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[kModelMouse].productId, t[4].productId);
  EXPECT_EQ(options[kModelKeyboard].productId, t[0].productId);
  EXPECT_EQ(options[kModelMousePad].productId, t[8].productId);
  EXPECT_EQ(options[kModelHeadset].productId, t[10].productId);
}

// The machine's /etc/zelmora may name other ids (a set-up package): every
// test reads an empty settings folder of its own instead.
TEST(DeviceTables, TestsNeverReadTheMachinesSettingsFolder) {
  const std::string admin = WideToUtf8(AdminDeviceIdConfigPath());
  // This rfind looks only at position 0, so it yields 0 exactly when the path begins with /etc/
  // and npos otherwise.
  EXPECT_NE(admin.rfind("/etc/", 0), 0u) << admin;
  // A path elsewhere is not enough. The file must also be absent, or its ids would replace the
  // placeholders that other tests expect.
  EXPECT_FALSE(platform::FileExists(AdminDeviceIdConfigPath())) << admin;
}

TEST(DeviceTables, PageOptionAndUpdateRows) {
  const auto& o = DeviceOptionTable();
  const auto& p = DevicePageTable();
  const auto& u = UpdateTable();
  ASSERT_EQ(p.size(), 4u);
  ASSERT_EQ(u.size(), 4u);
  // The arrays down to the first loop are in page order: mouse, keyboard, mouse pad, headset.
  const wchar_t* names[4] = {L"mouse", L"keyboard", L"MousePad", L"HD"};
  const int dataIndex[4] = {1, 0, 2, 3}, kinds[4] = {2, 1, 3, 7};
  const int leds[4] = {15, 170, 15, 13}, keys[4] = {11, 170, 0, 0}, power[4] = {1, 0, 0, 0};
  const wchar_t* xml[4] = {L"XML\\DeviceXml\\mousedevice.xml", L"XML\\DeviceXml\\keyboarddevice.xml",
                           L"XML\\DeviceXml\\mousepaddevice.xml", L"XML\\DeviceXml\\hs6533device.xml"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(o[i].optionXml, L"XML\\CustomControlXML\\DeviceOption.xml");
    EXPECT_EQ(o[i].tabGroup, L"tab_header_device");
    EXPECT_EQ(o[i].powerContainer, L"device_power_switch");
    EXPECT_EQ(o[i].kindName, names[i]);
    EXPECT_EQ(o[i].defaultDataIndex, dataIndex[i]);
    EXPECT_EQ(o[i].deviceKind, kinds[i]);
    EXPECT_EQ(o[i].subKind, 0);
    EXPECT_EQ(p[i].ledCount, leds[i]);
    EXPECT_EQ(p[i].keyCount, keys[i]);
    EXPECT_EQ(p[i].powerDisplay, power[i]);
    EXPECT_EQ(p[i].logoLedIndex, -1);
    EXPECT_EQ(p[i].pageXml, xml[i]);
    EXPECT_EQ(p[i].lightLibraryName, L"drumo_light");
  }
  // From here the fourth entry is the application, not the headset, because the headset has no
  // firmware row.
  const int category[4] = {1, 1, 2, 0};
  const wchar_t* model[4] = {L"ZLM22B", L"ZLM21B", L"ZLM14B_1", L"ALL"};
  const wchar_t* type[4] = {L"MS", L"KB71", L"PD62", L"AP"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(u[i].category, category[i]);
    EXPECT_EQ(u[i].variant, 1);
    EXPECT_EQ(u[i].version, 0);
    EXPECT_EQ(u[i].brand, L"DRUMO");
    EXPECT_EQ(u[i].modelCode, model[i]);
    EXPECT_EQ(u[i].typeWord, type[i]);
    EXPECT_EQ(u[i].listName, type[i]);
    // Only the application's row carries a version text. It is derived from the running version,
    // so raising that version needs no change here.
    EXPECT_EQ(u[i].versionText, i == 3 ? VersionTextOf(ApplicationVersion()) : L"");
  }
}

// The update rows are the models with firmware in page order, wherever they
// stand: a model with firmware added after one without gets the next row.
TEST(DeviceTables, UpdateRowsAreTheModelsWithFirmwareInPageOrder) {
  EXPECT_EQ(UpdateRowOf(kModelMouse), 0);
  EXPECT_EQ(UpdateRowOf(kModelKeyboard), 1);
  EXPECT_EQ(UpdateRowOf(kModelMousePad), 2);
  EXPECT_EQ(UpdateRowOf(kModelHeadset), -1);
  // One past the last page gives -1, the same answer as for a model without firmware.
  EXPECT_EQ(UpdateRowOf(kDeviceOptionCount), -1);
  EXPECT_EQ(UpdateTable().back().modelCode, L"ALL") << "the application's row comes last";
  // A firmware category other than 0 is what gives a model an update row.
  static constexpr DeviceModel kLater{.kindName = L"later", .wired = {10}, .firmware = {3, L"ZLM99", L"NEW"}};
  // The headset in the middle gets no row, so the model at index 2 lands in row 1. Static storage
  // lets the addresses be used in constant expressions.
  static constexpr const DeviceModel* kAppended[] = {&kMouseModel, &kHeadsetModel, &kLater};
  // Evaluated by the compiler, so a wrong row number stops the build instead of failing a test
  // run.
  static_assert(UpdateRowIn(kAppended, 0) == 0 && UpdateRowIn(kAppended, 1) == -1 && UpdateRowIn(kAppended, 2) == 1);
}

// The key numbers of a page's skin file and the files it includes.
std::set<int> SkinKeyNumbers(const std::wstring& xml) {
  // The text is kept in a named string because the regex iterators below refer into it.
  const std::string text = ReadText(platform::NativePath(platform::ProgramFolder() + L"\\skin\\" + xml));
  // Without this check an unreadable file would look like a page that has no keys.
  EXPECT_FALSE(text.empty()) << WideToUtf8(xml);
  std::set<int> keys;
  // The number must run up to the closing quote: name="key_12" gives 12, while name="key_12_bg" is
  // passed over.
  const std::regex key("name=\"key_([0-9]+)\""), include("<Include source=\"([^\"]+)\"");
  for (std::sregex_iterator m(text.begin(), text.end(), key), end; m != end; ++m) keys.insert(std::stoi((*m)[1]));
  for (std::sregex_iterator m(text.begin(), text.end(), include), end; m != end; ++m) {
    // An included name is resolved from the skin folder again, not from the folder of the file
    // that includes it.
    const std::set<int> more = SkinKeyNumbers(Utf8ToWide((*m)[1].str().c_str()));
    keys.insert(more.begin(), more.end());
  }
  return keys;
}

// Each model row agrees with the tables made from it and with its page's keys.
TEST(DeviceTables, EveryModelAgreesWithItsRows) {
  const auto& supported = SupportedDeviceTable();
  const auto& options = DeviceOptionTable();
  const auto& pages = DevicePageTable();
  const auto& updates = UpdateTable();
  // i is the page index, shared by the model list, the option table and the page table. Update
  // rows need UpdateRowOf, as models without firmware are skipped there.
  for (int i = 0; i < kDeviceOptionCount; ++i) {
    const DeviceModel& model = *kDeviceModels[i];
    const std::string what = WideToUtf8(model.kindName);
    EXPECT_EQ(ModelIndex(model), i) << what;
    EXPECT_EQ(options[i].kindName, model.kindName) << what;
    EXPECT_EQ(options[i].deviceKind, model.Kind()) << what;
    EXPECT_EQ(pages[i].keyCount, model.keyCount) << what;
    EXPECT_EQ(pages[i].pageXml, model.pageXml) << what;
    if (model.firmware.category != 0) {
      // Stops before a -1 could be used as an index into the update table.
      ASSERT_GE(UpdateRowOf(i), 0) << what;
      EXPECT_EQ(updates[UpdateRowOf(i)].modelCode, model.firmware.modelCode) << what;
    }
    // The page's command interface carries the tab entry's ids.
    int command = -1;
    for (int r = 0; r < kSupportedDeviceCount; ++r) {
      const DeviceIdentity& d = supported[r];
      // Kind() matches only the model's own kind, while HasKind below also accepts its receiver.
      // The command row found is therefore the wired one, whose ids the option table holds.
      if (d.deviceKind == model.Kind() && d.subKind == kSubKindCommand) command = r;
      if (!model.HasKind(d.deviceKind)) continue;
      EXPECT_EQ(ModelOfKind(d.deviceKind), &model) << what;
      if (!d.hasPartner) continue;
      // A partner is the same interface of the model's other link.
      const DeviceIdentity& p = supported[d.partner];
      // For the mouse, row 4 (kind 2) leads to row 6 (kind 6): both kinds belong to the model, yet
      // they differ.
      EXPECT_TRUE(model.HasKind(p.deviceKind) && p.deviceKind != d.deviceKind) << what << " row " << r;
      EXPECT_EQ(p.subKind, d.subKind) << what << " row " << r;
      EXPECT_EQ(p.partner, r) << what << " row " << r;
    }
    ASSERT_GE(command, 0) << what;
    EXPECT_EQ(supported[command].vendorId, options[i].vendorId) << what;
    EXPECT_EQ(supported[command].productId, options[i].productId) << what;
    // Every key button of the page names a key the page counts.
    const std::set<int> keys = SkinKeyNumbers(model.pageXml);
    // Works both ways: a page with key buttons needs a key count, and a model with a key count
    // needs buttons.
    EXPECT_EQ(keys.empty(), model.keyCount == 0) << what;
    if (!keys.empty()) {
      // The set is sorted, so its last element is the highest number. Keys count from 0, so 11
      // keys allow numbers up to 10.
      EXPECT_LT(*keys.rbegin(), model.keyCount) << what;
    }
  }
  EXPECT_EQ(updates.back().modelCode, L"ALL");
  EXPECT_EQ(ModelOfKind(kDeviceMouseReceiver), &kMouseModel);
  EXPECT_EQ(ModelOfKind(kDeviceKeyboardReceiver), &kKeyboardModel);
  // A hub and kind 0 belong to no model, so callers have to expect a null pointer.
  EXPECT_EQ(ModelOfKind(kDeviceHub), nullptr);
  EXPECT_EQ(ModelOfKind(0), nullptr);
}

TEST(DeviceIdConfig, ReadsHexDecimalAndIntegersAndKeepsPlaceholdersForBadEntries) {
  ScratchDir dir;
  // The keyboard entries are valid: 4617 is 0x1209 as an integer, and "18" without 0x is read as
  // decimal. The others each break one rule: 0x10000 is one past 16 bits, -1 is negative, "zz" is
  // no number and the headset is not an object.
  WriteText(dir.Native("ids.json"), R"({
    "keyboard": {"vendorId": "0x046D", "productId": "0xC33A"},
    "keyboard_receiver": {"vendorId": 4617, "productId": "18"},
    "mouse": {"vendorId": "0x10000", "productId": "0x0001"},
    "mouse_receiver": {"vendorId": -1, "productId": 2},
    "mousepad": {"vendorId": "zz", "productId": 5},
    "headset": "0x1209"
  })");
  DebugCapture log;
  const DeviceIdConfig ids = ReadDeviceIdConfig(dir.File("ids.json"));
  const DeviceIdConfig ph = PlaceholderDeviceIds();
  EXPECT_EQ(ids.keyboard.vendorId, 0x046D);
  EXPECT_EQ(ids.keyboard.productId, 0xC33A);
  EXPECT_EQ(ids.keyboardReceiver.vendorId, 4617);
  EXPECT_EQ(ids.keyboardReceiver.productId, 18);
  // One bad id discards the whole entry. The mouse receiver's productId 2 is valid, yet its
  // placeholder stays because the vendorId beside it is -1.
  for (const auto& [got, want] : {std::pair{ids.mouse, ph.mouse}, std::pair{ids.mouseReceiver, ph.mouseReceiver},
                                  std::pair{ids.mousePad, ph.mousePad}, std::pair{ids.headset, ph.headset}}) {
    EXPECT_EQ(got.vendorId, want.vendorId);
    EXPECT_EQ(got.productId, want.productId);
  }
  const auto table = BuildSupportedDeviceTable(ids);
  // Row 1 is the keyboard's second interface and row 3 its receiver's, so the ids read reach both
  // rows of a pair.
  EXPECT_EQ(table[1].productId, 0xC33A);
  EXPECT_EQ(table[3].vendorId, 4617);
  EXPECT_EQ(BuildDeviceOptionTable(ids)[kModelKeyboard].vendorId, 0x046D);
  EXPECT_TRUE(log.Contains(L"\"mouse\""));
  EXPECT_TRUE(log.Contains(L"\"headset\""));
  // The closing quote matters: "keyboard" in quotes is not found within "keyboard_receiver", so a
  // message about the receiver would not match.
  EXPECT_FALSE(log.Contains(L"\"keyboard\""));
}

TEST(DeviceIdConfig, MissingOrBrokenFileKeepsPlaceholdersAndSaysSo) {
  ScratchDir dir;
  WriteText(dir.Native("broken.json"), "{ \"keyboard\": ");
  // Valid JSON but not an object, so parsing succeeds and the shape has to be refused.
  WriteText(dir.Native("array.json"), "[1, 2]");
  for (const char* name : {"missing.json", "broken.json", "array.json"}) {
    // A new capture for each file, so a message about one cannot satisfy the check for the next.
    DebugCapture log;
    const DeviceIdConfig ids = ReadDeviceIdConfig(dir.File(name));
    EXPECT_EQ(ids.headset.productId, 0x0006) << name;
    EXPECT_EQ(ids.keyboard.productId, 0x0001) << name;
    EXPECT_TRUE(log.Contains(L"placeholder")) << name;
  }
}

TEST(DeviceTables, TheVersionsVFormIsItsDigitsInFourPlaces) {
  // The digits of the parts are strung together, so 1.2.10 gives 1210, and the text pads that to
  // four places after the V. Reading ends at the tilde: 1.0.2~rc1 stays 102 and does not become
  // 1021.
  const struct {
    const char* dotted;
    int number;
    const wchar_t* text;
  } cases[] = {{"1.0.2", 102, L"V0102"},   {"1.0.0", 100, L"V0100"}, {"2.3.4", 234, L"V0234"},
               {"1.2.10", 1210, L"V1210"}, {"", 0, L"V0000"},        {"1.0.2~rc1", 102, L"V0102"}};
  for (const auto& c : cases) {
    EXPECT_EQ(VersionNumberOf(c.dotted), c.number) << c.dotted;
    EXPECT_EQ(VersionTextOf(c.dotted), c.text) << c.dotted;
  }
}

}  // namespace
