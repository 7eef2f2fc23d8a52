// The list of interfaces the scan reads every pass: a backend that hears of
// changes from the system is listed (and its descriptors parsed) again only
// after a notice, and presence is answered from that list.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "platform/hid/backend.h"
#include "platform/hid/hid.h"
#include "platform/sync/clock.h"
#include "tests/platform_hid/descriptors.h"

using namespace platform::hid;
namespace d = test_descriptors;

namespace {

class NoticedBackend : public Backend {
 public:
  std::string Name() const override { return "noticed"; }
  bool Enumerate(std::vector<InterfaceInfo>* out) override {
    ++listed;
    if (fail_next) {
      fail_next = false;
      return false;
    }
    out->insert(out->end(), present.begin(), present.end());
    return true;
  }
  bool Describe(const std::string& node, InterfaceInfo* out) override {
    ++described;
    for (const InterfaceInfo& i : present)
      if (i.node == node) return *out = i, true;
    return false;
  }
  std::unique_ptr<Connection> Open(const std::string&, bool, bool) override { return nullptr; }
  bool Exists(const std::string& node) override {
    ++looked;
    return std::any_of(present.begin(), present.end(), [&](const InterfaceInfo& i) { return i.node == node; });
  }
  bool Changed() override { return std::exchange(notice, false); }

  std::vector<InterfaceInfo> present;
  bool notice = false;
  bool fail_next = false;
  int listed = 0, described = 0, looked = 0;
};

InterfaceInfo Interface(const std::string& node, std::uint16_t product, const d::Bytes& descriptor) {
  InterfaceInfo i;
  i.node = node;
  i.vendor_id = 0x1209;
  i.product_id = product;
  i.interface_number = 1;
  i.report_descriptor = descriptor;
  return i;
}

std::vector<std::wstring> Paths() {
  std::vector<std::wstring> all, mine;
  EnumeratePaths(&all);
  for (const std::wstring& p : all)
    if (p.find(L"#noticed:") != std::wstring::npos) mine.push_back(p);
  return mine;
}

class InterfaceListTest : public testing::Test {
 protected:
  void SetUp() override {
    backend_ = std::make_shared<NoticedBackend>();
    backend_->present = {Interface("a", 0x0001, d::kComposite)};
    RegisterBackend(backend_);
  }
  void TearDown() override { RestoreDefaultBackends(); }
  std::shared_ptr<NoticedBackend> backend_;
};

TEST_F(InterfaceListTest, ListedAgainOnlyAfterANotice) {
  const std::vector<std::wstring> first = Paths();
  ASSERT_EQ(first.size(), 4u);
  for (int pass = 0; pass < 5; ++pass) {
    EXPECT_EQ(Paths(), first);
    for (const std::wstring& p : first) EXPECT_TRUE(IsPresent(p));
  }
  EXPECT_EQ(backend_->listed, 1);
  EXPECT_EQ(backend_->described, 0);
  EXPECT_EQ(backend_->looked, 5 * 4) << "each presence check looks at the node itself";

  // Unplugged, and the system says so: gone on the very next look.
  backend_->present.clear();
  backend_->notice = true;
  EXPECT_FALSE(IsPresent(first[0]));
  EXPECT_TRUE(Paths().empty());
  EXPECT_EQ(backend_->listed, 2);

  // Another device under the old node is not the device of the old path.
  backend_->present = {Interface("a", 0x0002, d::kComposite)};
  backend_->notice = true;
  EXPECT_FALSE(IsPresent(first[0]));
  EXPECT_EQ(Paths().size(), 4u);
}

TEST_F(InterfaceListTest, AFailedListingIsTriedAgainWithoutANotice) {
  RestoreDefaultBackends();
  backend_->fail_next = true;
  RegisterBackend(backend_);
  std::vector<std::wstring> paths;
  EXPECT_FALSE(EnumeratePaths(&paths));
  EXPECT_EQ(Paths().size(), 4u);
  EXPECT_EQ(backend_->listed, 2);
}

// Presence checks the collection against the interface's collections, as
// the path parser alone cannot.
TEST_F(InterfaceListTest, PresenceNeedsTheCollectionToExist) {
  backend_->present = {Interface("single", 0x0003, d::kBootKeyboard)};
  backend_->notice = true;
  const std::vector<std::wstring> paths = Paths();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_TRUE(IsPresent(paths[0]));
  struct Case {
    int collection;
    bool present;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
    PathParts parts;
    ASSERT_TRUE(ParseDevicePath(paths[0], &parts));
    parts.collection = c.collection;
    EXPECT_EQ(IsPresent(MakeDevicePath(parts)), c.present) << c.collection;
  }
}

}  // namespace

// Where the system's notices never come (a container with a network
// namespace of its own), a plug and an unplug are still seen within a few
// seconds: the list is redone now and then whatever the notices say.
TEST_F(InterfaceListTest, WithoutNoticesAPlugAndAnUnplugAreStillSeen) {
  platform::FakeClock clock;
  platform::SetClock(&clock);
  backend_->present.clear();
  EXPECT_TRUE(Paths().empty());
  const int listed = backend_->listed;

  backend_->present = {Interface("a", 0x0001, d::kComposite)};
  clock.Advance(500);
  EXPECT_TRUE(Paths().empty()) << "listed again at every pass";
  EXPECT_EQ(backend_->listed, listed);
  clock.Advance(5000);
  const std::vector<std::wstring> plugged = Paths();
  ASSERT_EQ(plugged.size(), 4u) << "the plug is never seen";
  EXPECT_TRUE(IsPresent(plugged[0]));

  // The unplug is seen at the next look, with no notice and no time passed.
  backend_->present.clear();
  EXPECT_FALSE(IsPresent(plugged[0])) << "the unplug is never seen";
  EXPECT_FALSE(IsPresent(plugged[1]));
  EXPECT_TRUE(Paths().empty());
  EXPECT_EQ(backend_->listed, listed + 2) << "a node found gone lists the backend again";
  platform::SetClock(nullptr);
}

// A backend that cannot list for a while (a simulator stopped) keeps its
// devices: the last list stands, and only the backend's own look at a node
// says it is gone.
TEST_F(InterfaceListTest, AFailedListingKeepsTheLastListAndTheLookAtTheNodeDecides) {
  const std::vector<std::wstring> first = Paths();
  ASSERT_EQ(first.size(), 4u);
  backend_->fail_next = true;
  backend_->notice = true;
  std::vector<std::wstring> paths;
  EXPECT_FALSE(EnumeratePaths(&paths));
  EXPECT_NE(std::find(paths.begin(), paths.end(), first[0]), paths.end()) << "a failed listing dropped the list";
  backend_->fail_next = true;  // tried again at the next look, and failing still
  EXPECT_TRUE(IsPresent(first[0])) << "a failed listing made the device leave";
  backend_->present.clear();
  backend_->fail_next = true;
  EXPECT_FALSE(IsPresent(first[0]));
}
