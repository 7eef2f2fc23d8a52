// The socket backend against the simulator's server in this process: runs of
// output reports, answered or not, must reach the device exactly as the same
// reports sent one by one, a device that falls behind must cost runs rather
// than a backlog or the writer's time, and presence answered from the watch
// must see every unplug.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "platform/hid/backend.h"
#include "platform/hid/hid.h"
#include "sim/SimServer.h"

namespace sim {
namespace {

using Report = std::vector<std::uint8_t>;

// Twelve LED reports of one frame, each told apart by its bytes.
std::vector<Report> Frame(std::uint8_t seed) {
  std::vector<Report> run;
  for (int i = 0; i < 12; ++i) {
    Report r(17, 0);
    r[0] = kLedReportId;
    r[1] = i < 6 ? 0x22 : 0x44;
    r[2] = static_cast<std::uint8_t>(0xAA + i % 6);
    for (int b = 4; b < 11; ++b) r[b] = static_cast<std::uint8_t>(seed + i * 7 + b);
    run.push_back(std::move(r));
  }
  return run;
}

// The LED reports the device took or refused, in order.
std::vector<std::pair<LogEntry::Type, Report>> Sent(const SimDevice& device) {
  std::vector<std::pair<LogEntry::Type, Report>> out;
  for (const LogEntry& e : device.Log())
    if ((e.type == LogEntry::kOut || e.type == LogEntry::kWriteFailed) && !e.bytes.empty() &&
        e.bytes[0] == kLedReportId)
      out.emplace_back(e.type, e.bytes);
  return out;
}

// An answered command on the same connection: the simulator handles frames
// in order, so once it is answered every frame before it has been handled.
bool Command(platform::hid::Device& hid) {
  Report command(64, 0);
  command[0] = kCommandReportId;
  command[3] = 0x03;
  return platform::hid::Write(hid, command.data(), command.size(), nullptr, 10000, nullptr);
}

class SocketBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zelmora-socketbackend-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir_ = pattern;
    server_.SetFrameMicros(0);
    server_.AddDevice(Kind::Headset);
    std::string error;
    ASSERT_TRUE(server_.Start(dir_ + "/devsim.sock", &error)) << error;
    setenv("ZELMORA_HID_SOCKET", (dir_ + "/devsim.sock").c_str(), 1);
    platform::hid::RestoreDefaultBackends();
    std::vector<std::wstring> paths;
    platform::hid::EnumeratePaths(&paths);
    for (const std::wstring& p : paths)
      if (p.find(L"#socket:") != std::wstring::npos) path_ = p;
    ASSERT_FALSE(path_.empty());
    device_ = server_.FindDevice("headset");
    ASSERT_TRUE(device_);
  }
  void TearDown() override {
    unsetenv("ZELMORA_HID_SOCKET");
    platform::hid::RestoreDefaultBackends();
    server_.Stop();
    rmdir(dir_.c_str());
  }
  platform::hid::DevicePtr Open() { return platform::hid::Open(path_, true, true, false); }

  SimServer server_;
  std::string dir_;
  std::wstring path_;
  std::shared_ptr<SimDevice> device_;
};

// A run, answered or not, and the same reports one by one leave the same
// log: every report, in order, and a refused one ends what is sent. A run
// nobody waits on gets no answer: the command after it gets its own.
TEST_F(SocketBackendTest, TheDeviceTakesARunAsTheReportsOneByOne) {
  struct Case {
    const char* name;
    int fail_at;  // the LED report a write fault refuses; -1 none
  };
  for (const Case& c : {Case{"all taken", -1}, Case{"the first refused", 0}, Case{"the fifth refused", 4},
                        Case{"the last refused", 11}}) {
    SCOPED_TRACE(c.name);
    enum { kOneByOne, kRun, kUnanswered, kWays };
    std::vector<std::pair<LogEntry::Type, Report>> logs[kWays];
    for (int way = 0; way < kWays; ++way) {
      SCOPED_TRACE(way);
      platform::hid::DevicePtr hid = Open();
      ASSERT_TRUE(hid);
      device_->ClearFaults();
      if (c.fail_at >= 0) {
        Fault f;
        f.type = Fault::kWriteFail;
        f.report_id = kLedReportId;
        f.occurrence = c.fail_at;
        f.times = 1;
        device_->AddFault(f);
      }
      device_->ClearLog();
      const std::vector<Report> frame = Frame(static_cast<std::uint8_t>(c.fail_at + 2));
      bool whole = true;
      if (way == kRun) {
        whole = platform::hid::SetOutputReports(*hid, frame, 100);
      } else if (way == kUnanswered) {
        // Handed on is all it can tell.
        EXPECT_TRUE(platform::hid::PostOutputReports(*hid, frame, 100));
        whole = c.fail_at < 0;
      } else {
        for (const Report& r : frame)
          if (!(whole = platform::hid::SetOutputReport(*hid, r.data(), r.size(), 100))) break;
      }
      EXPECT_EQ(whole, c.fail_at < 0);
      EXPECT_TRUE(Command(*hid));
      logs[way] = Sent(*device_);
    }
    EXPECT_EQ(logs[kRun], logs[kOneByOne]);
    EXPECT_EQ(logs[kUnanswered], logs[kOneByOne]);
    const std::size_t want = c.fail_at < 0 ? 12 : static_cast<std::size_t>(c.fail_at) + 1;
    ASSERT_EQ(logs[kOneByOne].size(), want);
    EXPECT_EQ(logs[kOneByOne].back().first, c.fail_at < 0 ? LogEntry::kOut : LogEntry::kWriteFailed);
    const std::vector<Report> frame = Frame(static_cast<std::uint8_t>(c.fail_at + 2));
    for (std::size_t i = 0; i < want; ++i) EXPECT_EQ(logs[kOneByOne][i].second, frame[i]) << i;
  }
  device_->ClearFaults();
}

// Commands and LED runs from two threads share one connection: each writer
// gets its own frame's answer.
TEST_F(SocketBackendTest, TwoWritersEachGetTheirOwnAnswer) {
  platform::hid::DevicePtr hid = Open();
  ASSERT_TRUE(hid);
  Fault f;
  f.type = Fault::kWriteFail;
  f.report_id = kLedReportId;
  device_->AddFault(f);
  int runs_taken = 0, commands_refused = 0;
  std::thread lights([&] {
    for (int i = 0; i < 100; ++i) runs_taken += platform::hid::SetOutputReports(*hid, Frame(1), 1000);
  });
  Report command(64, 0);
  command[0] = kCommandReportId;
  command[3] = 0x03;
  for (int i = 0; i < 100; ++i)
    commands_refused += !platform::hid::Write(*hid, command.data(), command.size(), nullptr, 1000, nullptr);
  lights.join();
  EXPECT_EQ(runs_taken, 0);
  EXPECT_EQ(commands_refused, 0);
  EXPECT_EQ(device_->HeadsetLedReports(), 0);
  EXPECT_EQ(device_->RequestCount(), 100u);
}

// Unanswered runs to a device that takes a report every 50 ms (600 ms a
// run): each post returns at once, at most one run waits behind the one the
// device works on and the others are dropped, and what went out arrives
// whole and in order. Runs posted once it has caught up go out again.
TEST_F(SocketBackendTest, ADeviceThatFallsBehindCostsRunsNotABacklog) {
  platform::hid::DevicePtr hid = Open();
  ASSERT_TRUE(hid);
  device_->SetFrameMicros(50000);
  std::vector<std::uint8_t> handed_on;
  for (std::uint8_t seed = 0; seed < 40; ++seed)
    if (platform::hid::PostOutputReports(*hid, Frame(seed), 100)) handed_on.push_back(seed);
  // All posted while the device still works on the first run: none waited on it.
  EXPECT_LT(Sent(*device_).size(), 12u);
  ASSERT_GE(handed_on.size(), 1u);
  EXPECT_LE(handed_on.size(), 2u);
  EXPECT_EQ(handed_on.front(), 0);
  ASSERT_TRUE(Command(*hid));
  std::vector<Report> want;
  for (std::uint8_t seed : handed_on)
    for (Report& r : Frame(seed)) want.push_back(std::move(r));
  std::vector<Report> got;
  for (auto& [type, bytes] : Sent(*device_)) {
    EXPECT_EQ(type, LogEntry::kOut);
    got.push_back(bytes);
  }
  EXPECT_EQ(got, want);

  // Caught up (the command's answer came after the runs): the next goes out.
  device_->SetFrameMicros(0);
  device_->ClearLog();
  EXPECT_TRUE(platform::hid::PostOutputReports(*hid, Frame(77), 100));
  ASSERT_TRUE(Command(*hid));
  EXPECT_EQ(Sent(*device_).size(), 12u);
}

// Presence between listings: an unplug is seen at the next look, a plug
// shows the device under a new path, a simulator gone takes everything.
TEST_F(SocketBackendTest, PresenceFollowsEveryPlugAndUnplug) {
  for (int look = 0; look < 3; ++look) EXPECT_TRUE(platform::hid::IsPresent(path_)) << look;
  std::string error;
  ASSERT_TRUE(server_.Command("unplug headset", &error)) << error;
  EXPECT_FALSE(platform::hid::IsPresent(path_));
  ASSERT_TRUE(server_.Command("plug headset", &error)) << error;
  std::wstring again;
  std::vector<std::wstring> paths;
  platform::hid::EnumeratePaths(&paths);
  for (const std::wstring& p : paths)
    if (p.find(L"#socket:") != std::wstring::npos) again = p;
  ASSERT_FALSE(again.empty());
  EXPECT_NE(again, path_);
  EXPECT_FALSE(platform::hid::IsPresent(path_));
  EXPECT_TRUE(platform::hid::IsPresent(again));
  server_.Stop();
  EXPECT_FALSE(platform::hid::IsPresent(again));
}

}  // namespace
}  // namespace sim
