// What the mouse page writes to the simulated mouse: the profile block, the
// key table, the macro image and the recoil image, and how failures end them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "MousePage.h"
#include "devices/page/MacroImage.h"
#include "tests/core/ProfileTestFiles.h"

namespace {

using namespace mousetest;
using sim::Kind;

constexpr std::uint8_t kBegin = 0x01, kEnd = 0x02, kInfo = 0x03, kWriteBlock = 0x06, kReadKeys = 0x07,
                       kWriteKeys = 0x09, kMacro = 0x15, kShoot = 0x17, kLink = 0xAA;

std::vector<std::uint8_t> Commands(const std::vector<Sent>& sent) {
  std::vector<std::uint8_t> out;
  for (const Sent& s : sent) out.push_back(s.command);
  return out;
}

std::string Events(int n) {
  std::string s = R"({"Events": [)";
  for (int i = 0; i < n; ++i)
    s += std::string(i ? "," : "") + R"({"Action": "down", "Button": )" + std::to_string(i % 200) +
         R"(, "Delay": 30, "Type": 5})";
  return s + "]}";
}

class MouseWrites : public ::testing::Test {
 protected:
  // Attached and read as the link timer does it.
  void Attach(Kind kind) {
    mouse = m.Plug(kind);
    m.page().OnDeviceAttached();
    pagetest::Settle(m.page());
    m.page().StopLightThread();
    mouse->ClearLog();
  }
  std::vector<std::uint8_t> Memory(std::vector<std::uint8_t>& (sim::SimFirmware::*region)(), std::size_t n) {
    auto lock = mouse->Lock();
    auto& r = (mouse->Firmware().*region)();
    return std::vector<std::uint8_t>(r.begin(), r.begin() + static_cast<long>(n));
  }
  MousePage m;
  std::shared_ptr<sim::SimDevice> mouse;
};

TEST_F(MouseWrites, AFreshProfileWritesWhatTheMouseHolds) {
  for (Kind kind : {Kind::Mouse, Kind::MouseReceiver}) {
    MousePage page;
    auto dev = page.Plug(kind);
    page.page().OnDeviceAttached();
    pagetest::Settle(page.page());
    page.page().StopLightThread();
    std::vector<std::uint8_t> before;
    {
      auto lock = dev->Lock();
      before.assign(dev->Firmware().ProfileMemory().begin(), dev->Firmware().ProfileMemory().begin() + 71);
    }
    dev->ClearLog();
    EXPECT_EQ(pagetest::Await(page.page(),
                              [&](auto done) { return page.page().SendProfileSettings(0, 0, 1, 1920, 1080, done); }),
              1);
    std::vector<std::uint8_t> after;
    {
      auto lock = dev->Lock();
      after.assign(dev->Firmware().ProfileMemory().begin(), dev->Firmware().ProfileMemory().begin() + 71);
    }
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin(), after.begin() + 60),
              std::vector<std::uint8_t>(before.begin(), before.begin() + 60))
        << sim::KindName(kind);
    EXPECT_EQ(after[60], 0x80);
    EXPECT_EQ(after[61], 0x07);
    EXPECT_EQ(after[62], 0x38);
    EXPECT_EQ(after[63], 0x04);
    // On the cable the begin is the write's first exchange: a probe goes first.
    const std::vector<std::uint8_t> wired = {kInfo, kBegin, kWriteBlock, kWriteBlock, kEnd};
    const std::vector<std::uint8_t> receiver = {kLink,       kBegin,      kLink, kWriteBlock,
                                                kWriteBlock, kWriteBlock, kLink, kEnd};
    EXPECT_EQ(Commands(page.Requests()), kind == Kind::Mouse ? wired : receiver);
    page.ExpectSessionsEnded();
  }
}

TEST_F(MouseWrites, KeysOnOneMacroShareItsPosition) {
  Attach(Kind::Mouse);
  proftest::WriteText(m.UserFile("macro.config"),
                      R"({"MacroInfo": [{"Guid": "a", "MacroName": "A"}, {"Guid": "b", "MacroName": "B"},
                                        {"Guid": "c", "MacroName": "C"}]})");
  std::vector<KeyAssignPair> keys = m.page().GetKeyAssignments();
  keys[3].assignment = {0, kKeyTypeMacro, 2, 1, 0};
  keys[4].assignment = {0, kKeyTypeMacro, 0, 1, 0};
  keys[6].assignment = {0, kKeyTypeMacroRepeat, 2, 5, 0};
  keys[7].assignment = {0, kKeyTypeMacro, 3, 1, 0};  // three macros: back to its default
  m.page().SetKeyAssignments(keys);
  EXPECT_EQ(m.page().GetMacroList(), (std::vector<int>{2, 0}));
  EXPECT_EQ(pagetest::Await(m.page(), [&](auto done) { return m.page().SendCurrentKeyTable(0, done); }), 1);
  const auto table = Memory(&sim::SimFirmware::KeyTable, 33);
  auto key = [&](int h) { return std::vector<int>{table[3 * h], table[3 * h + 1], table[3 * h + 2]}; };
  EXPECT_EQ(key(3), (std::vector<int>{0x70, 0, 1}));
  EXPECT_EQ(key(4), (std::vector<int>{0x70, 1, 1}));
  EXPECT_EQ(key(6), (std::vector<int>{0x71, 0, 5}));
  EXPECT_EQ(key(7), (std::vector<int>{0x13, 3, 0}));
  EXPECT_EQ(Commands(m.Requests()), (std::vector<std::uint8_t>{kInfo, kBegin, kWriteKeys, kEnd}));
  m.ExpectSessionsEnded();
}

TEST_F(MouseWrites, AKeyTableOfAnotherSizeIsNotWritten) {
  Attach(Kind::Mouse);
  {
    auto lock = mouse->Lock();
    mouse->Firmware().InfoBlock()[5] = 12;
  }
  EXPECT_EQ(pagetest::Await(m.page(), [&](auto done) { return m.page().SendCurrentKeyTable(0, done); }), 0);
  EXPECT_EQ(Commands(m.Requests()), (std::vector<std::uint8_t>{kInfo}));
}

// One refused key-table read at attach left an empty image behind that the
// next profile switch, key edit or restore wrote over every button.
TEST_F(MouseWrites, NoKeyTableIsWrittenUntilOneWasReadOnThisAttach) {
  for (auto [kind, status] : {std::pair{Kind::Mouse, std::uint8_t{0xFF}}, {Kind::MouseReceiver, std::uint8_t{0xFE}}}) {
    SCOPED_TRACE(sim::KindName(kind));
    MousePage page;
    auto dev = page.Plug(kind);
    auto table = [&] {
      auto lock = dev->Lock();
      return std::vector<std::uint8_t>(dev->Firmware().KeyTable().begin(), dev->Firmware().KeyTable().begin() + 33);
    };
    const std::vector<std::uint8_t> factory = table();
    ASSERT_NE(factory, std::vector<std::uint8_t>(33, 0));
    sim::Fault refused;
    refused.type = sim::Fault::kStatus;
    refused.command = kReadKeys;
    refused.status = status;
    dev->AddFault(refused);
    page.page().OnDeviceAttached();
    pagetest::Settle(page.page());
    page.page().StopLightThread();
    dev->ClearFaults();
    dev->ClearLog();

    EXPECT_NE(pagetest::Await(page.page(), [&](auto done) { return page.page().SendCurrentKeyTable(0, done); }), 1);
    std::vector<KeyAssignPair> keys = page.page().GetKeyAssignments();
    keys[2].assignment = {0, kKeyTypeMouseButton, 1, 0, 0};
    page.page().SetKeyAssignments(keys);
    EXPECT_NE(pagetest::Await(page.page(), [&](auto done) { return page.page().SendCurrentKeyTable(0, done); }), 1);
    page.page().RestoreDefaultProfile();
    EXPECT_NE(pagetest::Await(page.page(), [&](auto done) { return page.page().SendCurrentKeyTable(0, done); }), 1);
    page.page().LoadProfileData();
    EXPECT_NE(pagetest::Await(page.page(), [&](auto done) { return page.page().SendCurrentKeyTable(1, done); }), 1);
    const std::vector<std::uint8_t> sent = Commands(page.Requests());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kWriteKeys), 0);
    EXPECT_EQ(table(), factory);

    // The next attach reads the table, and writes lay the keys over it again.
    page.page().OnDeviceAttached();
    pagetest::Settle(page.page());
    page.page().StopLightThread();
    EXPECT_EQ(pagetest::Await(page.page(), [&](auto done) { return page.page().SendCurrentKeyTable(0, done); }), 1);
    EXPECT_EQ(table(), factory);
    page.ExpectSessionsEnded();
  }
}

TEST_F(MouseWrites, FailuresAreReportedAndTheSessionEnded) {
  struct Case {
    const char* name;
    std::uint8_t command;
    std::uint8_t status;
    int want;
  };
  for (const Case& c : {Case{"key table FF", kWriteKeys, 0xFF, -102}, Case{"key table FE", kWriteKeys, 0xFE, -103},
                        Case{"end refused", kEnd, 0xFF, -102}}) {
    MousePage page;
    auto dev = page.Plug(Kind::Mouse);
    page.page().ReadDeviceConfig(0);
    pagetest::Settle(page.page());
    sim::Fault f;
    f.type = sim::Fault::kStatus;
    f.command = c.command;
    f.status = c.status;
    dev->AddFault(f);
    dev->ClearLog();
    EXPECT_EQ(pagetest::Await(page.page(), [&](auto done) { return page.page().SendCurrentKeyTable(0, done); }), c.want)
        << c.name;
    EXPECT_EQ(page.Requests().back().command, kEnd) << c.name;
  }
  // A closed channel is not success.
  MousePage closed;
  EXPECT_EQ(pagetest::Await(closed.page(), [&](auto done) { return closed.page().SendCurrentKeyTable(0, done); }), 0);
  EXPECT_EQ(pagetest::Await(closed.page(),
                            [&](auto done) { return closed.page().SendProfileSettings(0, 0, 1, 1920, 1080, done); }),
            0);
}

// Found by the fault matrix: the profile block, the macro image and the
// recoil image were written although the mouse had refused the session, and
// a mouse out of the receiver's reach was told its macros were written.
TEST_F(MouseWrites, NothingIsWrittenInASessionTheMouseRefused) {
  proftest::WriteText(m.UserFile("macro.config"), R"({"MacroInfo": [{"Guid": "one", "MacroName": "One"}]})");
  proftest::WriteText(m.UserFile("one.mac"), Events(3));
  Attach(Kind::Mouse);
  std::vector<KeyAssignPair> keys = m.page().GetKeyAssignments();
  keys[2].assignment.type = kKeyTypeMacro;
  keys[2].assignment.code1 = 0;
  m.page().SetKeyAssignments(keys);
  struct Case {
    const char* name;
    std::function<bool()> reported_done;  // the write, and whether its result says it was done
  };
  const Case cases[] = {
      {"profile block",
       [&] {
         return pagetest::Await(
                    m.page(), [&](auto done) { return m.page().SendProfileSettings(0, 0, 1, 1920, 1080, done); }) == 1;
       }},
      {"macros",
       [&] {
         return pagetest::Await(m.page(),
                                [&](auto done) { return m.page().SendMacros(m.page().GetMacroList(), done); }) == 0;
       }},
      {"recoil",
       [&] {
         m.page().SendShootData();
         pagetest::Settle(m.page());
         return false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Fault refused;
    refused.type = sim::Fault::kStatus;
    refused.command = kBegin;
    refused.times = 1;
    mouse->AddFault(refused);
    mouse->ClearLog();
    EXPECT_FALSE(c.reported_done());
    EXPECT_EQ(Commands(m.Requests()).back(), kBegin) << "written after a refused begin";
    mouse->ClearFaults();
  }
  m.page().GetLink().Detach(false);
  Attach(Kind::MouseReceiver);
  // Out of reach the macros are not reported written: they wait for the mouse.
  mouse->SetLinked(false);
  mouse->ClearLog();
  std::optional<int> result;
  m.page().SendMacros(m.page().GetMacroList(), [&result](int r) { result = r; });
  ASSERT_TRUE(mouse->WaitForRequests(2, 10000));
  platform::msg::DispatchPending();
  EXPECT_FALSE(result) << "reported before the mouse was reached";
  mouse->SetLinked(true);
  pagetest::Settle(m.page());
  EXPECT_EQ(result, std::optional<int>(0));
}

TEST_F(MouseWrites, AFailedLinkCheckStopsAtOnce) {
  // Through the receiver a link check comes before every step; the third one
  // (after the session began) fails: nothing more is written, the session ends.
  Attach(Kind::MouseReceiver);
  sim::Fault f;
  f.type = sim::Fault::kStatus;
  f.command = kLink;
  f.occurrence = 2;
  mouse->AddFault(f);
  EXPECT_EQ(pagetest::Await(m.page(), [&](auto done) { return m.page().SendCurrentKeyTable(0, done); }), 0);
  const std::vector<std::uint8_t> sent = Commands(m.Requests());
  EXPECT_EQ(sent, (std::vector<std::uint8_t>{kLink, kInfo, kInfo, kLink, kBegin, kLink, kEnd}));
  m.ExpectSessionsEnded();
}

// The mouse goes out of the receiver's reach in the middle of a write: no
// chunk follows the one that met the lost link, and the write waits for the
// mouse (the receiver answering in its place is no answer): once the link
// is back it goes whole, in a session of its own.
TEST_F(MouseWrites, ALinkLostInTheMiddleOfAWriteWaitsForTheMouse) {
  struct Case {
    const char* name;
    std::uint8_t command;
    int occurrence;
    // Issues the write; the done, where the write has one, gets its result.
    std::function<void(CMarluneMouseDevice&, const CCommandWorker::Done&)> issue;
  };
  const Case cases[] = {
      {"profile block", kWriteBlock, 0,
       [](CMarluneMouseDevice& p, const CCommandWorker::Done& done) {
         p.SendProfileSettings(0, 0, 1, 1920, 1080, done);
       }},
      {"recoil image", kShoot, 3, [](CMarluneMouseDevice& p, const CCommandWorker::Done&) { p.SendShootData(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MousePage page;
    auto dev = page.Plug(Kind::MouseReceiver);
    for (int k = 0; k < 4; ++k)
      proftest::WriteText(page.UserFile("ShootData_" + std::to_string(k) + ".Shoot"), Events(180));
    page.page().OnDeviceAttached();
    pagetest::Settle(page.page());
    page.page().StopLightThread();
    dev->ClearLog();
    sim::Fault lost;
    lost.type = sim::Fault::kLinkLost;
    lost.command = c.command;
    lost.occurrence = c.occurrence;
    dev->AddFault(lost);
    std::optional<int> result;
    c.issue(page.page(), [&result](int r) { result = r; });
    std::size_t n = 1;
    while (dev->Linked() && dev->WaitForRequests(n, 10000)) ++n;
    ASSERT_FALSE(dev->Linked());
    // The end of the cut run and the next run's link check.
    ASSERT_TRUE(dev->WaitForRequests(n + 2, 10000));
    std::vector<std::uint8_t> sent = Commands(page.Requests());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), c.command), c.occurrence + 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kBegin), 1);
    EXPECT_FALSE(page.page().GetCommands().IsIdle()) << "the write was given up";

    dev->SetLinked(true);
    pagetest::Settle(page.page());
    sent = Commands(page.Requests());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kBegin), 2);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), kEnd);
    if (c.command == kWriteBlock) {
      EXPECT_EQ(result, std::optional<int>(1));
    }
    page.ExpectSessionsEnded();
  }
}

TEST_F(MouseWrites, MacrosPastTheMemoryAreNotSent) {
  Attach(Kind::Mouse);
  proftest::WriteText(m.UserFile("macro.config"), R"({"MacroInfo": [{"Guid": "big", "MacroName": "Big"}]})");
  proftest::WriteText(m.UserFile("big.mac"), Events(600));
  // 16 + 2 + 4 + 2400 bytes for 2048 of memory.
  const int over = pagetest::Await(m.page(), [&](auto done) { return m.page().SendMacros({0}, done); });
  EXPECT_EQ(over, macro::OverCapacity(16 + 2 + 4 + 2400, 2048));
  EXPECT_GT(over, 0);
  EXPECT_EQ(Commands(m.Requests()), (std::vector<std::uint8_t>{kInfo}));

  proftest::WriteText(m.UserFile("big.mac"), Events(5));
  mouse->ClearLog();
  EXPECT_EQ(pagetest::Await(m.page(), [&](auto done) { return m.page().SendMacros({0}, done); }), 0);
  EXPECT_EQ(Commands(m.Requests()), (std::vector<std::uint8_t>{kInfo, kBegin, kMacro, kEnd}));
  auto lock = mouse->Lock();
  EXPECT_TRUE(mouse->Firmware().MacroImage().valid);
  EXPECT_EQ(mouse->Firmware().MacroImage().event_counts, (std::vector<int>{5}));
}

TEST_F(MouseWrites, TheRecoilImageGoesInChunksOf56) {
  for (Kind kind : {Kind::Mouse, Kind::MouseReceiver}) {
    MousePage page;
    auto dev = page.Plug(kind);
    const int counts[4] = {180, 0, 6, 12};
    for (int k = 0; k < 4; ++k)
      proftest::WriteText(page.UserFile("ShootData_" + std::to_string(k) + ".Shoot"), Events(counts[k]));
    page.page().SendShootData();
    pagetest::Settle(page.page());
    std::vector<int> lengths;
    for (const Sent& s : page.Requests())
      if (s.command == kShoot) lengths.push_back(s.length);
    ASSERT_EQ(lengths.size(), 15u) << sim::KindName(kind);  // 832 bytes
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 56);
    EXPECT_EQ(lengths.back(), 832 - 14 * 56);
    page.ExpectSessionsEnded();
    auto lock = dev->Lock();
    EXPECT_TRUE(dev->Firmware().ShootImage().valid);
    EXPECT_EQ(dev->Firmware().ShootImage().event_counts, (std::vector<int>{180, 0, 6, 12}));
  }
}

// Found in use: patterns were cut to 180 events and the editor's null steps
// dropped, so the mouse got another pattern than the file held.
TEST_F(MouseWrites, RecoilPatternsGoWholeOrNotAtAll) {
  Attach(Kind::Mouse);
  std::string withNulls = Events(181);
  withNulls.insert(withNulls.size() - 2, ", null, null");
  proftest::WriteText(m.UserFile("ShootData_0.Shoot"), withNulls);
  for (int k = 1; k < 4; ++k) proftest::WriteText(m.UserFile("ShootData_" + std::to_string(k) + ".Shoot"), Events(k));
  m.page().SendShootData();
  pagetest::Settle(m.page());
  {
    auto lock = mouse->Lock();
    EXPECT_TRUE(mouse->Firmware().ShootImage().valid);
    EXPECT_EQ(mouse->Firmware().ShootImage().event_counts, (std::vector<int>{183, 1, 2, 3}));
  }
  const std::vector<std::uint8_t> image = Memory(&sim::SimFirmware::ShootMemory, 40 + 4 * 189);
  EXPECT_EQ(image[2] | image[3] << 8, 40 + 4 * 189);
  // The last two events of pattern 0 are the zero steps the nulls stand for.
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 28 + 4 * 181, image.begin() + 28 + 4 * 183),
            std::vector<std::uint8_t>(8, 0));
  m.ExpectSessionsEnded();

  // Past the image's size field: nothing is sent and the mouse keeps its patterns.
  proftest::WriteText(m.UserFile("ShootData_1.Shoot"), Events(16400));
  mouse->ClearLog();
  m.page().SendShootData();
  pagetest::Settle(m.page());
  const std::vector<std::uint8_t> sent = Commands(m.Requests());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kShoot), 0);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), kBegin), 0);
  EXPECT_EQ(Memory(&sim::SimFirmware::ShootMemory, image.size()), image);
}

TEST_F(MouseWrites, TheMouseShipsWithTheDefaultRecoilPatterns) {
  mouse::ShootPatterns patterns;
  CJsonFileHelper json;
  for (int k = 0; k < 4; ++k)
    patterns[k] =
        mouse::ReadShootPattern(json.LoadJsonFile(DuiLib::CPaintManagerUI::GetInstancePath().str() +
                                                  L"DefaultData\\ShootData_" + std::to_wstring(k) + L".Shoot"));
  const std::vector<std::uint8_t> image = mouse::BuildShootImage(patterns);
  ASSERT_EQ(image.size(), 40u + 4 * 720);
  Attach(Kind::Mouse);
  EXPECT_EQ(Memory(&sim::SimFirmware::ShootMemory, image.size()), image);
}

}  // namespace
