// The device link against a simulated mouse: a section the device refused
// or the host could not send stays due and goes again at each link check,
// a bounded number of times, until the device takes it; the owner hears
// once that a change was not taken and once that all were; a write cut by
// a detach goes after the next attach's reads; a write of a section the
// attach reads waits for them; and the link's state follows.
#include "core/DeviceLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/clock.h"
#include "platform/sync/rules.h"
#include "sim/SimBus.h"
#include "tests/core_threads/block_write.h"
#include "tests/support/sim_paths.h"

namespace linktest {

using namespace zelproto;
using namespace std::chrono_literals;
using State = CDeviceLink::State;

std::wstring CommandPath(const sim::SimDevice& device) { return simtest::CollectionPath(device, 4); }

class DeviceLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    link.SetListeners({{}, [this](bool taken) { told.push_back(taken); }, [this](DWORD) { ++checksAsked; }});
    device = sim::PlugDevice(sim::Kind::Mouse);
    path = CommandPath(*device);
    ASSERT_FALSE(path.empty());
    link.Channel().SetConnectionType(1);
    ASSERT_TRUE(link.AttachWired(path.c_str()));
    EXPECT_EQ(link.GetState(), State::Greeting);
    Read();
    EXPECT_EQ(link.GetState(), State::Ready);
    device->ClearLog();
  }
  void TearDown() override {
    link.Worker().Stop();
    platform::SetClock(nullptr);
    link.Channel().Detach();
    sim::RemoveAllDevices();
  }

  // The attach's reads, none of them failing.
  void Read() {
    link.BeginAttachReads();
    link.EndAttachReads();
    Settle();
  }
  // Until the worker is idle and what it delivered has run, here (the UI thread).
  void Settle() {
    for (int i = 0; i < 100000; ++i) {
      std::deque<std::function<void()>> work;
      {
        std::lock_guard<std::mutex> hold(lock);
        work.swap(delivered);
      }
      for (auto& w : work) w();
      if (work.empty() && link.Worker().IsIdle()) {
        std::lock_guard<std::mutex> hold(lock);
        if (delivered.empty()) return;
      }
      if (clock) clock->Advance(50);
      std::this_thread::sleep_for(100us);
    }
    FAIL() << "the link never settled";
  }
  // The user sets the block's byte: the change and its section's writer,
  // which writes what is wanted when it runs.
  void Change(std::uint8_t value) {
    wanted = value;
    Write({});
  }
  void Write(CDeviceLink::Done done) {
    const std::uint8_t value = wanted;
    link.Issue(kCommandProfileBlock, true, WriteBlockByte(value), std::move(done),
               [this](CDeviceLink::Done then) { Write(std::move(then)); });
  }
  std::uint8_t BlockByte() {
    auto hold = device->Lock();
    return device->Firmware().ProfileMemory()[1];
  }
  int Writes() const {
    int n = 0;
    for (const sim::LogEntry& e : device->Log())
      if (e.type == sim::LogEntry::kOut && e.bytes.size() == kReportSize && e.bytes[3] == kCmdWriteProfile) ++n;
    return n;
  }
  void ExpectSessionsWhole() {
    EXPECT_FALSE(device->SessionOpen());
    EXPECT_TRUE(device->Problems().empty()) << device->Problems().front();
  }
  static sim::Fault Persistent(sim::Fault::Type type, std::uint8_t status = 0xFF) {
    sim::Fault f;
    f.type = type;
    f.status = status;
    f.command = kCmdWriteProfile;
    f.times = 1000;
    return f;
  }

  std::mutex lock;
  std::deque<std::function<void()>> delivered;
  CDeviceLink link{[this](std::function<void()> w) {
    std::lock_guard<std::mutex> hold(lock);
    delivered.push_back(std::move(w));
  }};
  platform::FakeClock* clock = nullptr;
  std::shared_ptr<sim::SimDevice> device;
  std::wstring path;
  std::vector<bool> told;
  int checksAsked = 0;
  std::uint8_t wanted = 0;
};

TEST_F(DeviceLinkTest, ARefusedOrUnsentWriteStaysDueAndGoesAtTheNextLinkCheckUntilTaken) {
  const struct {
    const char* what;
    sim::Fault fault;
  } cases[] = {
      {"status 0xFF", Persistent(sim::Fault::kStatus, 0xFF)},
      {"status 0xFE", Persistent(sim::Fault::kStatus, 0xFE)},
      {"the host's write fails", Persistent(sim::Fault::kWriteFail)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    told.clear();
    checksAsked = 0;
    device->AddFault(c.fault);
    Change(9);
    Settle();
    EXPECT_TRUE(link.IsDue(kCommandProfileBlock));
    EXPECT_EQ(link.GetState(), State::Refused);
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_GE(checksAsked, 1) << "the link check is never asked to try again";
    // Still refused at the next check: said once only.
    ASSERT_TRUE(link.HasRetry());
    EXPECT_TRUE(link.WriteDue(true));
    Settle();
    EXPECT_EQ(told, std::vector<bool>{false});
    device->ClearFaults();
    EXPECT_TRUE(link.WriteDue(true));
    Settle();
    EXPECT_EQ(BlockByte(), 9);
    EXPECT_FALSE(link.IsDue(kCommandProfileBlock));
    EXPECT_EQ(link.GetState(), State::Ready);
    EXPECT_EQ((told), (std::vector<bool>{false, true}));
    ExpectSessionsWhole();
    Change(0);
    Settle();
  }
}

TEST_F(DeviceLinkTest, ARefusedChangeIsTriedABoundedNumberOfTimesAndAnotherChangeStartsAgain) {
  device->AddFault(Persistent(sim::Fault::kStatus));
  Change(4);
  Settle();
  for (int check = 0; check < CDeviceLink::kMaxTries + 3; ++check) {
    if (!link.HasRetry()) break;
    link.WriteDue(true);
    Settle();
  }
  EXPECT_FALSE(link.HasRetry());
  EXPECT_EQ(Writes(), 1 + CDeviceLink::kMaxTries);
  // Given up at the checks, not forgotten: still due, and the tab still says so.
  EXPECT_TRUE(link.IsDue(kCommandProfileBlock));
  EXPECT_FALSE(link.AllTaken());
  device->ClearFaults();
  Change(5);
  Settle();
  EXPECT_EQ(BlockByte(), 5);
  EXPECT_TRUE(link.AllTaken());
  ExpectSessionsWhole();
}

TEST_F(DeviceLinkTest, AWriteCutByADetachGoesAfterTheNextAttachsReads) {
  platform::FakeClock fake;
  platform::SetClock(&fake);
  clock = &fake;
  const std::uint8_t before = BlockByte();
  device->SetStalled(true);
  Change(0x5D);
  // The write waits out the silence until the device goes.
  ASSERT_TRUE(fake.WaitForDeadlines(2, 10000));
  link.Detach(false);
  Settle();
  EXPECT_EQ(link.GetState(), State::Detached);
  EXPECT_TRUE(link.IsDue(kCommandProfileBlock));
  EXPECT_TRUE(link.WasCut(kCommandProfileBlock));
  device->SetStalled(false);
  ASSERT_TRUE(link.AttachWired(path.c_str()));
  link.BeginAttachReads();
  Settle();
  EXPECT_EQ(BlockByte(), before) << "written before the attach's reads were in";
  link.EndAttachReads();
  Settle();
  EXPECT_EQ(BlockByte(), 0x5D);
  EXPECT_FALSE(link.IsDue(kCommandProfileBlock));
  EXPECT_TRUE(told.empty()) << "a cut write is no refusal";
  ExpectSessionsWhole();
}

TEST_F(DeviceLinkTest, ACutWriteWhoseEndComesAfterTheNextAttachsReadsGoesThen) {
  platform::FakeClock fake;
  platform::SetClock(&fake);
  clock = &fake;
  device->SetStalled(true);
  Change(0x3C);
  ASSERT_TRUE(fake.WaitForDeadlines(2, 10000));
  // The detach ends the waiting write, but its end is not delivered before
  // the device is attached again and read.
  link.Detach(false);
  ASSERT_TRUE(link.Worker().WaitIdle(10000));
  device->SetStalled(false);
  ASSERT_TRUE(link.AttachWired(path.c_str()));
  link.BeginAttachReads();
  link.EndAttachReads();
  Settle();
  EXPECT_EQ(BlockByte(), 0x3C) << "the cut write whose end came late never went";
  EXPECT_FALSE(link.IsDue(kCommandProfileBlock));
  ExpectSessionsWhole();
}

TEST_F(DeviceLinkTest, AChangeMadeWhileTheChannelIsClosedGoesAfterTheNextAttachsReads) {
  const std::uint8_t before = BlockByte();
  const struct {
    const char* what;
    std::function<void()> close, open;
  } cases[] = {
      {"detached", [&] { link.Detach(false); }, [&] { ASSERT_TRUE(link.AttachWired(path.c_str())); }},
      {"cut: a switch whose open failed", [&] { EXPECT_FALSE(link.SwitchTransport(false, L"sim:nowhere", {})); },
       [&] { ASSERT_TRUE(link.SwitchTransport(true, path.c_str(), {})); }},
  };
  std::uint8_t value = 0x40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.close();
    // Nothing runs while a switch's open has failed: no settling here.
    Change(++value);
    EXPECT_TRUE(link.IsDue(kCommandProfileBlock)) << "the change was lost while the channel was closed";
    c.open();
    link.BeginAttachReads();
    Settle();
    EXPECT_EQ(BlockByte(), before) << "written before the attach's reads were in";
    link.EndAttachReads();
    Settle();
    EXPECT_EQ(BlockByte(), value);
    EXPECT_FALSE(link.IsDue(kCommandProfileBlock));
    EXPECT_EQ(link.GetState(), State::Ready);
    ExpectSessionsWhole();
    Change(before);
    Settle();
  }
}

TEST_F(DeviceLinkTest, ARefusedChangePastItsFirstTriesGoesLessOftenAndAtOnceWhenTheDeviceAnswersSomethingElse) {
  platform::FakeClock fake;
  platform::SetClock(&fake);
  clock = &fake;
  device->AddFault(Persistent(sim::Fault::kStatus));
  Change(6);
  Settle();
  for (int check = 0; check < CDeviceLink::kMaxTries; ++check) {
    ASSERT_TRUE(link.HasRetry());
    link.WriteDue(true);
    Settle();
  }
  EXPECT_FALSE(link.HasRetry());
  EXPECT_GT(link.NextRetryMs(), CDeviceLink::kSlowRetryMs - 1000);
  // At the slow pace, while the device still refuses it (the tick count
  // moves in steps: one more makes the whole pause sure).
  fake.Advance(link.NextRetryMs() + 16);
  ASSERT_TRUE(link.HasRetry());
  link.WriteDue(true);
  Settle();
  EXPECT_EQ(Writes(), 2 + CDeviceLink::kMaxTries);
  EXPECT_FALSE(link.AllTaken());
  device->ClearFaults();
  // Another command the device answers, too soon after the last try: nothing.
  auto probe = [&] {
    link.Issue(CCommandWorker::kNoSlot, false, [](CDeviceCommandChannel& ch) { return ch.Probe(); }, {}, {});
    Settle();
  };
  const int before = Writes();
  probe();
  EXPECT_EQ(Writes(), before);
  fake.Advance(CDeviceLink::kAnswerRetryMs + 16);
  probe();
  EXPECT_EQ(Writes(), before + 1);
  EXPECT_EQ(BlockByte(), 6);
  EXPECT_TRUE(link.AllTaken());
  EXPECT_EQ(link.NextRetryMs(), 0U);
  ExpectSessionsWhole();
}

TEST_F(DeviceLinkTest, AnotherProfileDropsWhatTheOneBeforeStillOwed) {
  device->AddFault(Persistent(sim::Fault::kStatus));
  Change(2);
  Settle();
  ASSERT_FALSE(link.AllTaken());
  const int writes = Writes();
  link.DropDue();
  EXPECT_FALSE(link.IsDue(kCommandProfileBlock));
  EXPECT_TRUE(link.AllTaken());
  EXPECT_EQ(link.GetState(), State::Ready);
  EXPECT_FALSE(link.WriteDue(true));
  Settle();
  EXPECT_EQ(Writes(), writes) << "the profile before's block went after the switch";
  // A write of it under way that the device refuses is not tried again either.
  Change(3);
  link.DropDue();
  Settle();
  EXPECT_FALSE(link.IsDue(kCommandProfileBlock));
  EXPECT_FALSE(link.HasRetry());
  EXPECT_TRUE(link.AllTaken());
  ExpectSessionsWhole();
}

// Owed reads hold the write of every section, whatever the reads bring:
// nothing goes to the device before them.
TEST_F(DeviceLinkTest, OwedReadsHoldEverySectionsWriteUntilTheyAreIn) {
  link.OweReads();
  std::function<void(int, CDeviceLink::Done)> write = [&](int slot, CDeviceLink::Done done) {
    link.Issue(slot, true, WriteBlockByte(6), std::move(done),
               [&write, slot](CDeviceLink::Done then) { write(slot, std::move(then)); });
  };
  for (const int slot : {kCommandProfileBlock, kCommandKeyTable, kCommandMacros, kCommandShootData, kCommandKeyColors})
    write(slot, {});
  Settle();
  EXPECT_EQ(Writes(), 0) << "a section went before the reads";
  link.BeginAttachReads();
  link.EndAttachReads();
  Settle();
  EXPECT_EQ(BlockByte(), 6);
  EXPECT_TRUE(link.AllTaken());
  ExpectSessionsWhole();
}

TEST_F(DeviceLinkTest, AWriteOfWhatTheAttachReadsWaitsForTheReadsAndItsDoneRunsOnce) {
  link.OweReads();
  std::vector<int> results;
  wanted = 8;
  Write([&](int r) { results.push_back(r); });
  Settle();
  EXPECT_EQ(Writes(), 0);
  link.BeginAttachReads();
  EXPECT_EQ(link.GetState(), State::AttachReads);
  link.EndAttachReads();
  Settle();
  EXPECT_EQ(BlockByte(), 8);
  EXPECT_EQ(results, std::vector<int>{kResultOk});
  ExpectSessionsWhole();
}

TEST_F(DeviceLinkTest, AMoveTheTableHasNotIsIgnored) {
  link.Detach(false);
  EXPECT_EQ(link.GetState(), State::Detached);
  // No device: neither a link check nor an attach's reads bring it back.
  link.NoteLinkUp(true);
  link.BeginAttachReads();
  EXPECT_EQ(link.GetState(), State::Detached);
  EXPECT_FALSE(CDeviceLink::CanMove(State::Detached, State::Ready));
  EXPECT_FALSE(CDeviceLink::CanMove(State::Cut, State::Ready));
  // Only a switch's failed open ends in Cut.
  for (State from : {State::Greeting, State::AttachReads, State::Ready, State::Silent, State::OutOfReach,
                     State::Refused, State::Detached})
    EXPECT_FALSE(CDeviceLink::CanMove(from, State::Cut)) << CDeviceLink::Name(from);
  for (int s = 0; s < CDeviceLink::kStateCount; ++s)
    EXPECT_TRUE(CDeviceLink::CanMove(static_cast<State>(s), static_cast<State>(s)));
}

// A channel opened behind the link's back, then read: the end of the reads
// asks for detached -> ready, which is a fault of the caller where the
// rules are checked, and the link stays where it was.
TEST_F(DeviceLinkTest, AMoveOutsideTheTableIsReportedWhereTheRulesAreChecked) {
  std::vector<std::string> broken;
  platform::rules::BrokenHandler before =
      platform::rules::SetBrokenHandler([&](const std::string& what) { broken.push_back(what); });
  link.Detach(false);
  ASSERT_TRUE(link.Channel().AttachWired(path.c_str()));
  link.BeginAttachReads();
  link.EndAttachReads();
  Settle();
  platform::rules::SetBrokenHandler(std::move(before));
  EXPECT_EQ(link.GetState(), State::Detached);
  if (platform::rules::kRulesChecked) {
    ASSERT_EQ(broken.size(), 1U);
    EXPECT_NE(broken[0].find("detached to ready"), std::string::npos) << broken[0];
  } else {
    EXPECT_TRUE(broken.empty());
  }
}

}  // namespace linktest
