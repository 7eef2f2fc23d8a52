// The device table and the scan pass over a scripted set of HID interfaces.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "shell/DeviceDiscovery.h"

namespace {

struct FakeInterface {
  WORD vid, pid, usagePage, usage;
  bool openable = true;
};

class FakeSource : public IHidScanSource {
 public:
  std::map<std::wstring, FakeInterface> present;
  std::vector<std::wstring> order;  // enumeration order
  bool failEnumeration = false;
  int probes = 0;
  bool probeOpen = false;
  std::vector<std::string>* events = nullptr;  // "close" is added when the probe closes

  void Plug(const std::wstring& path, FakeInterface i) {
    present[path] = i;
    order.push_back(path);
  }
  void Unplug(const std::wstring& path) {
    present.erase(path);
    std::erase(order, path);
  }
  bool BeginEnumeration() override {
    if (failEnumeration) return false;
    listed_ = order;
    cursor_ = 0;
    return true;
  }
  const wchar_t* NextDevicePath() override { return cursor_ < listed_.size() ? listed_[cursor_++].c_str() : nullptr; }
  void FreeDevicePaths() override { listed_.clear(); }
  bool ProbeInterface(const wchar_t* path, WORD* vid, WORD* pid, WORD* page, WORD* usage) override {
    ++probes;
    auto it = present.find(path);
    if (it == present.end() || !it->second.openable) return false;
    *vid = it->second.vid;
    *pid = it->second.pid;
    *page = it->second.usagePage;
    *usage = it->second.usage;
    probeOpen = true;
    return true;
  }
  void CloseProbe() override {
    if (probeOpen && events) events->push_back("close");
    probeOpen = false;
  }
  bool IsPresent(const wchar_t* path) override { return present.count(path) != 0; }

 private:
  std::vector<std::wstring> listed_;
  size_t cursor_ = 0;
};

std::wstring Path(WORD pid, int iface, int col, int node) {
  wchar_t buf[128];
  swprintf(buf, 128, L"\\\\?\\hid#vid_1209&pid_%04x&mi_%02x&col%02x#mem:%d", pid, iface, col, node);
  return buf;
}

const DeviceIdConfig kIds = PlaceholderDeviceIds();
// The keyboard's two interfaces: commands (vendor page) and notifications.
const FakeInterface kKeyboardCommand{kIds.keyboard.vendorId, kIds.keyboard.productId, 0xFF1C, 0x92};
const FakeInterface kKeyboardNotify{kIds.keyboard.vendorId, kIds.keyboard.productId, 0x0C, 0x01};
const FakeInterface kMouseCommand{kIds.mouse.vendorId, kIds.mouse.productId, 0xFF1C, 0x92};

class DeviceScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto rows = BuildSupportedDeviceTable(kIds);
    table.Assign(std::vector<DeviceIdentity>(rows.begin(), rows.end()));
  }
  CDeviceScanner MakeScanner() {
    return CDeviceScanner(table, source,
                          DeviceScanSink{[this](int i) { events.push_back("add " + std::to_string(i)); },
                                         [this](int i) { events.push_back("remove " + std::to_string(i)); },
                                         [this] { events.push_back("first"); },
                                         [this](bool on) { events.push_back(on ? "unanswered" : "answered"); }});
  }
  CDeviceTable table;
  FakeSource source;
  std::vector<std::string> events;
};

TEST_F(DeviceScanTest, NothingAttachedReportsOnlyTheFirstPass) {
  CDeviceScanner scanner = MakeScanner();
  scanner.RunPass();
  scanner.RunPass();
  EXPECT_EQ(events, (std::vector<std::string>{"first"}));
}

TEST_F(DeviceScanTest, TwoInterfacesOfOneKeyboardClaimTwoEntriesInOnePass) {
  source.Plug(Path(kIds.keyboard.productId, 1, 3, 1), kKeyboardNotify);
  source.Plug(Path(kIds.keyboard.productId, 1, 4, 2), kKeyboardCommand);
  CDeviceScanner scanner = MakeScanner();
  scanner.RunPass();
  // Enumeration order: the notification interface (entry 1) comes first.
  EXPECT_EQ(events, (std::vector<std::string>{"add 1", "add 0", "first"}));
  EXPECT_EQ(table.Entry(0).devicePath.GetData(), Path(kIds.keyboard.productId, 1, 4, 2));
  EXPECT_EQ(table.Entry(0).inUse, 1);
  EXPECT_EQ(table.Entry(1).inUse, 1);
}

// The probe holds the interface while the window attaches it, and is closed
// after each candidate whether or not it was claimed.
TEST_F(DeviceScanTest, TheProbeIsClosedOnlyOnceTheWindowHasTheInterface) {
  source.events = &events;
  source.Plug(Path(kIds.keyboard.productId, 1, 3, 1), kKeyboardNotify);
  source.Plug(Path(kIds.keyboard.productId, 1, 4, 9),
              FakeInterface{kIds.keyboard.vendorId, kIds.keyboard.productId, 0xFF00, 1});  // usage of no row
  source.Plug(Path(kIds.keyboard.productId, 1, 4, 2), kKeyboardCommand);
  CDeviceScanner scanner = MakeScanner();
  scanner.RunPass();
  EXPECT_EQ(events, (std::vector<std::string>{"add 1", "close", "close", "add 0", "close", "first"}));
  EXPECT_FALSE(source.probeOpen);
}

TEST_F(DeviceScanTest, UnplugFreesEachInterfaceInIndexOrder) {
  source.Plug(Path(kIds.keyboard.productId, 1, 3, 1), kKeyboardNotify);
  source.Plug(Path(kIds.keyboard.productId, 1, 4, 2), kKeyboardCommand);
  CDeviceScanner scanner = MakeScanner();
  scanner.RunPass();
  events.clear();
  source.Unplug(Path(kIds.keyboard.productId, 1, 3, 1));
  source.Unplug(Path(kIds.keyboard.productId, 1, 4, 2));
  scanner.RunPass();
  EXPECT_EQ(events, (std::vector<std::string>{"remove 0", "remove 1"}));
  EXPECT_TRUE(table.Entry(0).devicePath.IsEmpty());
  EXPECT_EQ(table.Entry(1).inUse, 0);
}

TEST_F(DeviceScanTest, ADuplicateWaitsUntilTheFirstIsRemoved) {
  const std::wstring first = Path(kIds.mouse.productId, 1, 4, 1);
  const std::wstring second = Path(kIds.mouse.productId, 1, 4, 2);
  source.Plug(first, kMouseCommand);
  source.Plug(second, kMouseCommand);
  CDeviceScanner scanner = MakeScanner();
  scanner.RunPass();
  scanner.RunPass();
  EXPECT_EQ(events, (std::vector<std::string>{"add 4", "first"}));
  EXPECT_EQ(table.Entry(4).devicePath.GetData(), first);
  events.clear();
  source.Unplug(first);
  scanner.RunPass();  // the removal is seen after this pass's arrivals
  scanner.RunPass();
  EXPECT_EQ(events, (std::vector<std::string>{"remove 4", "add 4"}));
  EXPECT_EQ(table.Entry(4).devicePath.GetData(), second);
}

TEST_F(DeviceScanTest, InterfacesThatDoNotMatchAreNeverClaimed) {
  struct Case {
    const char* what;
    std::wstring path;
    FakeInterface iface;
  };
  const std::vector<Case> cases = {
      {"unknown product", Path(0x7777, 1, 4, 1), {kIds.keyboard.vendorId, 0x7777, 0xFF1C, 0x92}},
      {"wrong collection", Path(kIds.keyboard.productId, 1, 5, 2), kKeyboardCommand},
      {"wrong usage",
       Path(kIds.keyboard.productId, 1, 4, 3),
       {kIds.keyboard.vendorId, kIds.keyboard.productId, 0xFF00, 1}},
      {"ids zero", L"\\\\?\\hid#vid_0000&pid_0000&mi_01&col04#mem:4", {0, 0, 0xFF1C, 0x92}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDeviceTable t;
    auto rows = BuildSupportedDeviceTable(kIds);
    std::vector<DeviceIdentity> list(rows.begin(), rows.end());
    list.push_back(DeviceIdentity{});  // a row of ids 0
    t.Assign(list);
    FakeSource s;
    s.Plug(c.path, c.iface);
    std::vector<int> added;
    CDeviceScanner scanner(t, s, DeviceScanSink{[&](int i) { added.push_back(i); }, nullptr, nullptr, nullptr});
    scanner.RunPass();
    EXPECT_TRUE(added.empty());
  }
}

// The failure is said once while it lasts, and again when it comes back.
TEST_F(DeviceScanTest, AFailedEnumerationIsRetriedAndTheWindowStillComesUp) {
  int said = 0;
  platform::SetDebugSink(
      [&](const std::wstring& text) { said += text.find(L"listing the HID") != std::wstring::npos; });
  source.Plug(Path(kIds.keyboard.productId, 1, 4, 2), kKeyboardCommand);
  source.failEnumeration = true;
  CDeviceScanner scanner = MakeScanner();
  scanner.RunPass();
  scanner.RunPass();
  EXPECT_EQ(events, (std::vector<std::string>{"first"}));
  EXPECT_EQ(said, 1);
  source.failEnumeration = false;
  scanner.RunPass();
  EXPECT_EQ(events, (std::vector<std::string>{"first", "add 0"}));
  source.failEnumeration = true;
  scanner.RunPass();
  EXPECT_EQ(said, 2);
  platform::SetDebugSink({});
}

TEST_F(DeviceScanTest, AnInterfaceThatCannotBeOpenedIsTriedAgain) {
  FakeInterface closed = kKeyboardCommand;
  closed.openable = false;
  source.Plug(Path(kIds.keyboard.productId, 1, 4, 2), closed);
  CDeviceScanner scanner = MakeScanner();
  scanner.RunPass();
  EXPECT_EQ(events, (std::vector<std::string>{"unanswered", "first"}));
  source.present[Path(kIds.keyboard.productId, 1, 4, 2)].openable = true;
  scanner.RunPass();
  EXPECT_EQ(events, (std::vector<std::string>{"unanswered", "first", "add 0", "answered"}));
}

// A first pass that finds devices it cannot open says so before it ends, and
// once more when that changes: the device opens, or goes. Passes in between
// say nothing again.
TEST_F(DeviceScanTest, AnAttachedDeviceNothingOpensIsToldUntilItOpensOrGoes) {
  const std::wstring path = Path(kIds.keyboard.productId, 1, 4, 2);
  for (const bool unplugged : {false, true}) {
    SCOPED_TRACE(unplugged ? "unplugged" : "opened");
    events.clear();
    table.Free(0);
    FakeInterface closed = kKeyboardCommand;
    closed.openable = false;
    source.Plug(path, closed);
    CDeviceScanner scanner = MakeScanner();
    scanner.RunPass();
    scanner.RunPass();
    EXPECT_EQ(events, (std::vector<std::string>{"unanswered", "first"}));
    if (unplugged) {
      source.Unplug(path);
    } else {
      source.present[path].openable = true;
    }
    scanner.RunPass();
    scanner.RunPass();
    const std::vector<std::string> after =
        unplugged ? std::vector<std::string>{"unanswered", "first", "answered"}
                  : std::vector<std::string>{"unanswered", "first", "add 0", "answered", "remove 0"};
    if (!unplugged) {
      source.Unplug(path);
      scanner.RunPass();
    }
    EXPECT_EQ(events, after);
  }
}

// The window could not open what the scan claimed and gave the entry back:
// the unchanged list is looked at again, and the interface claimed again.
TEST_F(DeviceScanTest, AnEntryTheWindowGaveBackIsClaimedAgain) {
  source.Plug(Path(kIds.keyboard.productId, 1, 4, 2), kKeyboardCommand);
  int refusals = 1;
  CDeviceScanner scanner(table, source,
                         DeviceScanSink{[&](int i) {
                                          events.push_back("add " + std::to_string(i));
                                          if (refusals-- > 0) table.Free(i);
                                        },
                                        [&](int i) { events.push_back("remove " + std::to_string(i)); },
                                        [&] { events.push_back("first"); }, nullptr});
  scanner.RunPass();
  scanner.RunPass();
  scanner.RunPass();
  EXPECT_EQ(events, (std::vector<std::string>{"add 0", "first", "add 0"}));
  EXPECT_EQ(table.Entry(0).inUse, 1);
}

// A pass over the same list with the same free entries has nothing new to
// find and opens nothing; a change to either is looked at on the next pass.
TEST_F(DeviceScanTest, AnUnchangedListIsNotProbedAgain) {
  const FakeInterface wrongUsage{kIds.keyboard.vendorId, kIds.keyboard.productId, 0xFF00, 1};
  source.Plug(Path(kIds.keyboard.productId, 1, 4, 2), wrongUsage);
  CDeviceScanner scanner = MakeScanner();
  scanner.RunPass();
  const int probes = source.probes;
  EXPECT_EQ(probes, 1);
  scanner.RunPass();
  scanner.RunPass();
  EXPECT_EQ(source.probes, probes);

  source.Plug(Path(kIds.keyboard.productId, 1, 3, 3), kKeyboardNotify);
  scanner.RunPass();
  EXPECT_EQ(events, (std::vector<std::string>{"first", "add 1"}));
  EXPECT_EQ(source.probes, probes + 2);

  // The notification interface goes: its entry is free again, so the list
  // is looked through again even though it ends up as before.
  source.Unplug(Path(kIds.keyboard.productId, 1, 3, 3));
  scanner.RunPass();
  source.Plug(Path(kIds.keyboard.productId, 1, 3, 3), kKeyboardNotify);
  scanner.RunPass();
  EXPECT_EQ(events, (std::vector<std::string>{"first", "add 1", "remove 1", "add 1"}));
}

TEST_F(DeviceScanTest, WhileEveryEntryIsClaimedOnlyRemovalsAreChecked) {
  std::vector<DeviceIdentity> one = {table.Entry(0)};
  table.Assign(one);
  source.Plug(Path(kIds.keyboard.productId, 1, 4, 2), kKeyboardCommand);
  CDeviceScanner scanner = MakeScanner();
  scanner.RunPass();
  ASSERT_TRUE(table.AllEntriesInUse());
  const int probes = source.probes;
  scanner.RunPass();
  EXPECT_EQ(source.probes, probes);
}

TEST_F(DeviceScanTest, CanonicalIdentityOfNotificationAndReceiverEntries) {
  // Keyboard rows: 0 wired command, 1 wired notification, 2 receiver command
  // (partner 0), 3 receiver notification (partner 1).
  EXPECT_EQ(table.CanonicalIdentity(1), table.Entry(0));
  EXPECT_EQ(table.CanonicalIdentity(2), table.Entry(0));
  EXPECT_EQ(table.CanonicalIdentity(3), table.Entry(0));
  // A receiver entry whose partner does not point back keeps its own identity.
  auto rows = BuildSupportedDeviceTable(kIds);
  std::vector<DeviceIdentity> list(rows.begin(), rows.end());
  list[0].partner = 5;
  table.Assign(list);
  EXPECT_EQ(table.CanonicalIdentity(2), table.Entry(2));
}

TEST_F(DeviceScanTest, PartnerConnectedNeedsAClaimedTwinThatPointsBack) {
  source.Plug(Path(kIds.keyboard.productId, 1, 4, 2), kKeyboardCommand);
  CDeviceScanner scanner = MakeScanner();
  EXPECT_FALSE(table.IsPartnerConnected(2));
  scanner.RunPass();
  EXPECT_TRUE(table.IsPartnerConnected(2));   // the receiver entry sees its wired twin
  EXPECT_FALSE(table.IsPartnerConnected(0));  // the receiver itself is not claimed
  EXPECT_EQ(table.FindTableEntry(kIds.keyboard.vendorId, kIds.keyboard.productId, kDeviceKeyboard, 255), 1);
  EXPECT_EQ(table.FindTableEntry(0x1234, 0x5678, kDeviceKeyboard, 0), -1);
}

}  // namespace
