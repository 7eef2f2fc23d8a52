// Every simulator fault at every step of each page's attach and of each
// write it makes, for every device kind, wired and through its receiver.
// Each case: the operation ends within its bounds, every session the device
// took is ended, what the page shows is each part either what the device
// holds or what it showed before, the profile file stays a profile (after an
// attach as it was before or as a clean attach leaves it, after a write as
// the user's change saved it), a write reported as done is on the device, and
// once the fault is gone the page and the device come back together.
#include <gtest/gtest.h>
#include <json/json.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/msg/window.h"
#include "platform/shell/folders.h"
#include "platform/text.h"
#include "tests/faults/FaultRig.h"
#include "tests/faults/PageRows.h"

namespace faults {
namespace {

constexpr std::uint8_t kBegin = 0x01, kEnd = 0x02;

enum class Way { kArmed, kUnplugWhileWaiting };

struct FaultRow {
  const char* name;
  Way way;
  sim::Fault fault;
  bool receivers_only = false;
};

sim::Fault Make(sim::Fault::Type type, std::uint8_t status = 0xFF, int non_echo = 1) {
  sim::Fault f;
  f.type = type;
  f.status = status;
  f.non_echo = non_echo;
  f.echo_after = true;
  f.times = 1;
  return f;
}

const FaultRow kFaults[] = {
    {"no reply", Way::kArmed, Make(sim::Fault::kNoReply)},
    {"a reply of another command before its own", Way::kArmed, Make(sim::Fault::kNonEcho, 0xFF, 1)},
    {"two replies of another command, its own late", Way::kArmed, Make(sim::Fault::kNonEcho, 0xFF, 2)},
    {"status 0xFF", Way::kArmed, Make(sim::Fault::kStatus, 0xFF)},
    {"status 0xFE", Way::kArmed, Make(sim::Fault::kStatus, 0xFE)},
    {"the write fails", Way::kArmed, Make(sim::Fault::kWriteFail)},
    {"unplugged as the request comes", Way::kArmed, Make(sim::Fault::kUnplug)},
    {"unplugged while its reply is awaited", Way::kUnplugWhileWaiting, Make(sim::Fault::kNoReply)},
    {"the receiver loses the device", Way::kArmed, Make(sim::Fault::kLinkLost), true},
};

// One request of an operation: its command and which of that command's
// requests it is.
struct Step {
  std::uint8_t command;
  int occurrence;
};

struct Request {
  std::uint8_t command;
  bool taken;  // false: the write failed
};

std::vector<Request> Requests(sim::SimDevice& device) {
  std::vector<Request> out;
  for (const sim::LogEntry& e : device.Log()) {
    if ((e.type != sim::LogEntry::kOut && e.type != sim::LogEntry::kWriteFailed) || e.bytes.size() != 64 ||
        e.bytes[0] != 0x04)
      continue;
    out.push_back({e.bytes[3], e.type == sim::LogEntry::kOut});
  }
  return out;
}

// The first and the last request of each command: chunks in between behave
// as the first.
std::vector<Step> StepsOf(const std::vector<Request>& requests) {
  std::map<std::uint8_t, int> count;
  for (const Request& r : requests) ++count[r.command];
  std::vector<Step> steps;
  std::map<std::uint8_t, int> seen;
  for (const Request& r : requests) {
    const int n = seen[r.command]++;
    if (n == 0 || n == count[r.command] - 1) steps.push_back({r.command, n});
  }
  return steps;
}

std::string Hex(std::uint8_t b) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%02x", b);
  return s;
}

// Every session the device took is ended (the end sent, answered or not),
// none is begun inside another and nothing is written outside one. A device
// that went away ends its session by losing power.
void ExpectSessionsEnded(sim::SimDevice& device, const Step& step, const FaultRow& fault) {
  // The writes the device takes only in a session (key colours and live
  // frames go without one).
  const std::set<std::uint8_t> writes = {0x06, 0x09, 0x15, 0x17, 0x27};
  bool open = false, unlinked = false;
  std::map<std::uint8_t, int> seen;
  for (const Request& r : Requests(device)) {
    const int n = seen[r.command]++;
    // A refused begin opens nothing; with the link lost the receiver answers
    // and the device behind takes nothing.
    const bool faulted = r.command == step.command && n == step.occurrence;
    if (faulted && fault.fault.type == sim::Fault::kLinkLost) unlinked = true;
    const bool refused = unlinked || (faulted && fault.way == Way::kArmed && fault.fault.type == sim::Fault::kStatus);
    if (r.command == kBegin && r.taken && !refused) {
      EXPECT_FALSE(open) << "a session begun inside another";
      open = true;
    } else if (r.command == kEnd) {
      open = false;
    } else if (writes.count(r.command) && r.taken && !refused) {
      EXPECT_TRUE(open) << "command " << Hex(r.command) << " written outside a session";
    }
  }
  if (device.Plugged()) {
    EXPECT_FALSE(open) << "a session was begun and not ended";
  }
  // The device's own word: no end reached it while it held no session.
  for (const std::string& problem : device.Problems()) {
    EXPECT_NE(problem, "session ended while none is open");
  }
}

// The page's profile file is a profile, or still absent.
void ExpectProfileFile(CMarluneUSBDevice& page) {
  const std::string path = platform::NativePath(page.GetProfilePath().GetData());
  if (!std::filesystem::exists(path)) return;
  std::ifstream in(path);
  Json::Value doc;
  Json::CharReaderBuilder builder;
  std::string errors;
  ASSERT_TRUE(Json::parseFromStream(builder, in, &doc, &errors)) << path << ": " << errors;
  EXPECT_TRUE(doc.isObject() && doc["Device"].isArray() && doc["Device"][0].isObject()) << path;
}

// The page's profile file as it stands ("" while there is none).
std::string ProfileBytes(CMarluneUSBDevice& page) {
  std::ifstream in(platform::NativePath(page.GetProfilePath().GetData()), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Arms the fault on the step; for an unplug while the reply is awaited, the
// request is not answered, fake time stops as it is taken (so the wait
// cannot end by its time-out) and a thread unplugs the device. A device
// that went out of the receiver's reach comes back a few requests later: a
// kept write waits for it.
class Armed {
 public:
  Armed(Rig& rig, const FaultRow& row, const Step& step) : rig_(rig) {
    sim::Fault f = row.fault;
    f.command = step.command;
    f.occurrence = step.occurrence;
    rig.device().AddFault(f);
    if (row.fault.type == sim::Fault::kLinkLost) {
      // Called with the device's lock held: it counts the requests itself.
      rig.device().SetObserver([this, step](const sim::SimDevice&, const sim::LogEntry& e) {
        if (e.type != sim::LogEntry::kOut || e.bytes.size() < 4 || e.bytes[0] != 0x04) return;
        if (seen_ <= step.occurrence) {
          if (e.bytes[3] == step.command) ++seen_;
          return;
        }
        if (++after_lost_ < 3) return;
        std::lock_guard<std::mutex> lock(mutex_);
        taken_ = true;
        cv_.notify_all();
      });
      // The observer runs under the device's lock and then takes ours, so
      // the link is set with ours let go.
      unplugger_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return taken_ || stop_; });
        const bool taken = taken_;
        lock.unlock();
        if (taken) rig_.device().SetLinked(true);
      });
      return;
    }
    if (row.way != Way::kUnplugWhileWaiting) return;
    auto seen = std::make_shared<int>(0);
    rig.device().SetObserver([this, seen, step](const sim::SimDevice&, const sim::LogEntry& e) {
      if (e.type != sim::LogEntry::kOut || e.bytes.size() < 4 || e.bytes[0] != 0x04 || e.bytes[3] != step.command)
        return;
      if ((*seen)++ != step.occurrence) return;
      rig_.HoldTime(true);
      std::lock_guard<std::mutex> lock(mutex_);
      taken_ = true;
      cv_.notify_all();
    });
    unplugger_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [&] { return taken_ || stop_; });
      if (!taken_) return;
      lock.unlock();
      rig_.device().Unplug();
      rig_.HoldTime(false);
    });
  }
  ~Armed() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      cv_.notify_all();
    }
    if (unplugger_.joinable()) unplugger_.join();
    rig_.device().SetObserver(nullptr);
    rig_.device().ClearFaults();
    rig_.HoldTime(false);
  }

 private:
  Rig& rig_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool taken_ = false, stop_ = false;
  int seen_ = 0, after_lost_ = 0;
  std::thread unplugger_;
};

// The device back as it was before the fault, and found again from scratch.
void Recover(Rig& rig) {
  rig.device().Unplug();
  rig.device().SetLinked(true);
  rig.Attach();
}

bool Applies(const FaultRow& row, sim::Kind kind) { return !row.receivers_only || sim::IsReceiver(kind); }

void ExpectEachPart(const Shown& got, const Shown& device, const Shown& before, const char* when) {
  for (const auto& [part, text] : got) {
    const bool is_device = device.count(part) && device.at(part) == text;
    const bool is_before = before.count(part) && before.at(part) == text;
    EXPECT_TRUE(is_device || is_before) << when << ": the page's " << part << " is neither what the device holds "
                                        << "nor what it showed before:\n  shown  " << text << "\n  device "
                                        << device.at(part) << "\n  before " << before.at(part);
  }
}

// Each part the user sets as the page showed it with the change made.
void ExpectShowsTheChange(const PageRows& rows, const Shown& got, const Shown& changed) {
  for (const auto& [part, text] : got) {
    if (rows.readParts.count(part)) continue;
    EXPECT_EQ(text, changed.at(part)) << "the page plugged in again does not show the user's change in its " << part;
  }
}

struct Case {
  const PageRows* page;
  sim::Kind kind;
  const Write* write;  // null: the attach
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << sim::KindName(c.kind) << ", " << (c.write ? c.write->name : "attach");
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name =
      std::string(sim::KindName(info.param.kind)) + "_" + (info.param.write ? info.param.write->name : "attach");
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const PageRows& page : AllPages()) {
    for (sim::Kind kind : page.kinds) {
      if (page.attachExchanges) cases.push_back({&page, kind, nullptr});
      for (const Write& w : page.writes) cases.push_back({&page, kind, &w});
    }
  }
  return cases;
}

std::string UserFolder(CMarluneUSBDevice& page) { return platform::NativePath(page.GetUserDataFolder().GetData()); }

std::vector<std::uint8_t> Memory(Rig& rig, const Write& w) {
  auto hold = rig.device().Lock();
  return (rig.device().Firmware().*w.memory)();
}

// The memory's bytes the page lays: every other one as 0.
std::vector<std::uint8_t> Laid(Rig& rig, const Write& w, std::vector<std::uint8_t> bytes) {
  if (!w.laid) return bytes;
  const std::vector<bool> laid = w.laid(*rig.page(), bytes.size());
  for (std::size_t i = 0; i < bytes.size() && i < laid.size(); ++i)
    if (!laid[i]) bytes[i] = 0;
  return bytes;
}

void SetMemory(Rig& rig, const Write& w, const std::vector<std::uint8_t>& bytes) {
  auto hold = rig.device().Lock();
  (rig.device().Firmware().*w.memory)() = bytes;
}

class FaultMatrix : public testing::TestWithParam<Case> {};

// One window and one device for all cases of a row: after each case the
// device is found again from scratch, and the page must show it as after
// the first, clean attach, so a case that left damage fails there.
TEST_P(FaultMatrix, EveryFaultAtEveryStep) {
  const Case& c = GetParam();
  const PageRows& rows = *c.page;
  Rig rig(c.kind);
  if (c.write && c.write->files) c.write->files(UserFolder(*rig.page()));
  const Shown fresh = rows.shown(*rig.page());
  rig.Attach();
  const Shown attached = rows.shown(*rig.page());
  const std::string attached_file = ProfileBytes(*rig.page());

  if (!c.write) {
    const std::vector<Request> requests = Requests(rig.device());
    ASSERT_FALSE(requests.empty()) << "the attach sends nothing";
    for (const Step& step : StepsOf(requests)) {
      for (const FaultRow& fault : kFaults) {
        if (!Applies(fault, c.kind)) continue;
        SCOPED_TRACE(Hex(step.command) + " #" + std::to_string(step.occurrence) + ": " + fault.name);
        rig.device().Unplug();
        rig.Find();
        const Shown before = rows.shown(*rig.page());
        const std::string before_file = ProfileBytes(*rig.page());
        rig.device().ClearLog();
        {
          Armed armed(rig, fault, step);
          rig.Attach();
        }
        ExpectSessionsEnded(rig.device(), step, fault);
        ExpectEachPart(rows.shown(*rig.page()), attached, before, "after the faulted attach");
        ExpectProfileFile(*rig.page());
        const std::string file = ProfileBytes(*rig.page());
        EXPECT_TRUE(file == before_file || file == attached_file)
            << "the profile file is neither as before the attach nor as a clean attach leaves it";
        Recover(rig);
        EXPECT_EQ(rows.shown(*rig.page()), attached) << "the page does not show the device once it is back";
        if (HasFailure()) return;
      }
    }
    EXPECT_NE(fresh, attached) << "the attach shows nothing of the device";
    return;
  }

  // The write on the cleanly attached device: what it sends and what the
  // device then holds.
  const Write& w = *c.write;
  const std::vector<std::uint8_t> old_memory = Memory(rig, w);
  if (w.change) w.change(*rig.page());
  rig.device().ClearLog();
  int result = 0;
  rig.Bounded([&] { result = rig.Await([&](auto done) { return w.write(*rig.page(), done); }); });
  const std::vector<std::uint8_t> new_memory = Memory(rig, w);
  const std::vector<Request> requests = Requests(rig.device());
  ASSERT_FALSE(requests.empty()) << "the write sends nothing";
  ASSERT_NE(new_memory, old_memory) << "the write changes nothing on the device";
  const Shown changed = rows.shown(*rig.page());

  for (const Step& step : StepsOf(requests)) {
    for (const FaultRow& fault : kFaults) {
      if (!Applies(fault, c.kind)) continue;
      SCOPED_TRACE(Hex(step.command) + " #" + std::to_string(step.occurrence) + ": " + fault.name);
      // The device as before the change; the page with the change made.
      SetMemory(rig, w, old_memory);
      if (w.change) w.change(*rig.page());
      const std::string saved_file = ProfileBytes(*rig.page());
      ASSERT_FALSE(saved_file.empty()) << "the change saved no profile file";
      rig.device().ClearLog();
      {
        Armed armed(rig, fault, step);
        rig.Bounded([&] { result = rig.Await([&](auto done) { return w.write(*rig.page(), done); }); });
      }
      ExpectSessionsEnded(rig.device(), step, fault);
      const std::vector<std::uint8_t> memory = Memory(rig, w);
      if (w.succeeded(result)) {
        EXPECT_EQ(memory, new_memory) << "the write was reported done but is not on the device";
      }
      // The device holds the new memory up to some chunk and the old after
      // it (of the bytes the page lays).
      const std::vector<std::uint8_t> laidNow = Laid(rig, w, memory), laidNew = Laid(rig, w, new_memory),
                                      laidOld = Laid(rig, w, old_memory);
      bool prefix = memory.size() == new_memory.size();
      std::size_t cut = 0;
      while (prefix && cut < memory.size() && laidNow[cut] == laidNew[cut]) ++cut;
      for (std::size_t i = cut; prefix && i < memory.size(); ++i) prefix = laidNow[i] == laidOld[i];
      EXPECT_TRUE(prefix) << "the device holds bytes the page never sent";
      ExpectProfileFile(*rig.page());
      EXPECT_EQ(ProfileBytes(*rig.page()), saved_file) << "the profile file lost the user's change";
      // A device unplugged in the middle of the write gets the change when
      // it is plugged in again, with nothing more done: device, page and
      // file then hold the user's change.
      const bool unplugged = !rig.device().Plugged();
      if (!rig.device().Plugged() || !rig.device().Linked()) Recover(rig);
      if (unplugged) {
        EXPECT_EQ(Laid(rig, w, Memory(rig, w)), Laid(rig, w, new_memory))
            << "the device plugged in again lacks the change the page shows";
        ExpectShowsTheChange(rows, rows.shown(*rig.page()), changed);
        EXPECT_EQ(ProfileBytes(*rig.page()), saved_file) << "the attach lost the user's change from the file";
      }
      // With the fault gone the user's change written again reaches the
      // device.
      if (w.change) w.change(*rig.page());
      rig.Bounded([&] { result = rig.Await([&](auto done) { return w.write(*rig.page(), done); }); });
      EXPECT_EQ(Laid(rig, w, Memory(rig, w)), Laid(rig, w, new_memory))
          << "the write after the fault does not reach the device";
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, FaultMatrix, testing::ValuesIn(AllCases()), CaseName);

std::vector<Case> WriteCases() {
  std::vector<Case> cases = AllCases();
  std::erase_if(cases, [](const Case& c) { return !c.write; });
  return cases;
}

class FaultReplug : public testing::TestWithParam<Case> {};

// A rig whose device took the write once: what the write made of the
// device, the page and the file, and what the device held before it.
struct WrittenOnce {
  std::vector<std::uint8_t> old_memory, new_memory;
  Shown changed;
  std::string saved_file;
};

void WriteOnce(Rig& rig, const PageRows& rows, const Write& w, WrittenOnce* out) {
  if (w.files) w.files(UserFolder(*rig.page()));
  rig.Attach();
  out->old_memory = Memory(rig, w);
  if (w.change) w.change(*rig.page());
  rig.Bounded([&] { rig.Await([&](auto done) { return w.write(*rig.page(), done); }); });
  out->new_memory = Memory(rig, w);
  ASSERT_NE(out->new_memory, out->old_memory) << "the write changes nothing on the device";
  out->changed = rows.shown(*rig.page());
  out->saved_file = ProfileBytes(*rig.page());
}

// A write waiting out a silent device when it is unplugged: once plugged in
// again and answering, the attach brings it the change, and device, page
// and file hold the user's change.
TEST_P(FaultReplug, AWriteWaitingOutASilenceReachesTheDevicePluggedInAgain) {
  const Case& c = GetParam();
  const PageRows& rows = *c.page;
  const Write& w = *c.write;
  Rig rig(c.kind);
  WrittenOnce once;
  ASSERT_NO_FATAL_FAILURE(WriteOnce(rig, rows, w, &once));
  const std::vector<std::uint8_t>& old_memory = once.old_memory;
  const std::vector<std::uint8_t>& new_memory = once.new_memory;
  const Shown& changed = once.changed;
  const std::string& saved_file = once.saved_file;

  SetMemory(rig, w, old_memory);
  rig.device().SetStalled(true);
  std::optional<int> result;
  rig.Bounded([&] {
    w.write(*rig.page(), [&result](int r) { result = r; });
    // The page hears the device is silent: the write waits it out.
    while (rig.page()->IsDeviceAnswering()) platform::msg::DispatchPending();
  });
  rig.device().Unplug();
  rig.Find();
  EXPECT_TRUE(result.has_value()) << "the write the unplug cut never ended";
  rig.device().SetStalled(false);
  rig.Attach();
  EXPECT_EQ(Laid(rig, w, Memory(rig, w)), Laid(rig, w, new_memory))
      << "the device plugged in again lacks the change the page shows";
  ExpectShowsTheChange(rows, rows.shown(*rig.page()), changed);
  EXPECT_EQ(ProfileBytes(*rig.page()), saved_file) << "the attach lost the user's change from the file";
  EXPECT_EQ(rig.device().Problems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Pages, FaultReplug, testing::ValuesIn(WriteCases()), CaseName);

// What keeps a change from the device, each for a while: the device ends
// holding the user's last change, with nothing more done than what the
// program does by itself (its link checks, the attach of a device plugged
// in again, the switch to the transport that is left).
enum class Keeping {
  kRefusedFF,
  kRefusedFE,
  kHostWriteFails,
  kCutByUnplug,
  kOutOfReach,
  kStalled,
  kSwitched,
  kSwitchOpenFailed
};

struct KeepingRow {
  const char* name;
  Keeping keeping;
};

const KeepingRow kKeepings[] = {
    {"refused 0xFF", Keeping::kRefusedFF},
    {"refused 0xFE", Keeping::kRefusedFE},
    {"host write fails", Keeping::kHostWriteFails},
    {"cut by unplug", Keeping::kCutByUnplug},
    {"out of reach", Keeping::kOutOfReach},
    {"stalled", Keeping::kStalled},
    {"switched wired/receiver", Keeping::kSwitched},
    {"made while a switch's open had failed", Keeping::kSwitchOpenFailed},
};

// The other end of a switch: the receiver of a wired kind, the cable of a receiver's.
std::optional<sim::Kind> PartnerOf(sim::Kind kind) {
  switch (kind) {
    case sim::Kind::Keyboard:
      return sim::Kind::KeyboardReceiver;
    case sim::Kind::KeyboardReceiver:
      return sim::Kind::Keyboard;
    case sim::Kind::Mouse:
      return sim::Kind::MouseReceiver;
    case sim::Kind::MouseReceiver:
      return sim::Kind::Mouse;
    default:
      return std::nullopt;
  }
}

sim::Fault Lasting(sim::Fault::Type type, std::uint8_t status = 0xFF) {
  sim::Fault f;
  f.type = type;
  f.status = status;
  f.times = 100000;
  return f;
}

// The command that carries a section, from the log of its write: the
// write's own, not the session's, the probe's, the link check's, nor a power
// poll or a live frame that came meanwhile.
std::uint8_t Carrier(sim::SimDevice& device) {
  const std::set<std::uint8_t> others = {kBegin, kEnd, 0x03, 0x12, 0x1A, 0xAA};
  std::uint8_t carrier = 0;
  for (const Request& r : Requests(device))
    if (!others.count(r.command)) carrier = r.command;
  return carrier;
}

class LinkSections : public testing::TestWithParam<Case> {};

TEST_P(LinkSections, TheDeviceEndsHoldingTheLastChangeAndThePageAndTheFileAgree) {
  const Case& c = GetParam();
  const PageRows& rows = *c.page;
  const Write& w = *c.write;
  for (const KeepingRow& k : kKeepings) {
    const std::optional<sim::Kind> partner = PartnerOf(c.kind);
    if (k.keeping == Keeping::kOutOfReach && !sim::IsReceiver(c.kind)) continue;
    if (k.keeping == Keeping::kSwitched && !partner) continue;
    // The switch that fails is the one to the cable, which then comes.
    if (k.keeping == Keeping::kSwitchOpenFailed && !(partner && sim::IsReceiver(c.kind))) continue;
    SCOPED_TRACE(k.name);
    Rig rig(c.kind);
    WrittenOnce once;
    ASSERT_NO_FATAL_FAILURE(WriteOnce(rig, rows, w, &once));
    const std::vector<std::uint8_t>& old_memory = once.old_memory;
    const std::vector<std::uint8_t>& new_memory = once.new_memory;
    const Shown& changed = once.changed;
    const std::string& saved_file = once.saved_file;
    SetMemory(rig, w, old_memory);
    const std::uint8_t carrier = Carrier(rig.device());
    ASSERT_NE(carrier, 0) << "the write sends nothing of its own";
    auto lasting = [&](sim::Fault::Type type, std::uint8_t status) {
      sim::Fault f = Lasting(type, status);
      f.command = carrier;
      return f;
    };
    // Fake time for the window's timers, while the device may still keep a
    // write waiting (a silent one holds it for good).
    auto wait = [&](int ms) {
      rig.Bounded([&] {
        const std::int64_t until = rig.clock().NowMicros() + static_cast<std::int64_t>(ms) * 1000;
        while (rig.clock().NowMicros() < until) platform::msg::DispatchPending();
      });
    };

    // The device the change must end on.
    std::shared_ptr<sim::SimDevice> holder = rig.device_ptr();
    std::shared_ptr<sim::SimDevice> other;
    auto plugOther = [&] {
      other = sim::PlugDevice(*partner);
      auto hold = other->Lock();
      (other->Firmware().*w.memory)() = old_memory;
    };
    // The cable holds the page: the change goes to the receiver once the
    // cable is pulled. Through the receiver: to the cable once it is plugged.
    if (k.keeping == Keeping::kSwitched && !sim::IsReceiver(c.kind)) {
      plugOther();
      rig.Find();
      holder = other;
    }
    switch (k.keeping) {
      case Keeping::kRefusedFF:
        rig.device().AddFault(lasting(sim::Fault::kStatus, 0xFF));
        break;
      case Keeping::kRefusedFE:
        rig.device().AddFault(lasting(sim::Fault::kStatus, 0xFE));
        break;
      case Keeping::kHostWriteFails:
        rig.device().AddFault(lasting(sim::Fault::kWriteFail, 0xFF));
        break;
      case Keeping::kCutByUnplug: {
        sim::Fault unplug = Lasting(sim::Fault::kUnplug);
        unplug.times = 1;
        rig.device().AddFault(unplug);
        break;
      }
      case Keeping::kOutOfReach:
        rig.device().SetLinked(false);
        break;
      case Keeping::kStalled:
      case Keeping::kSwitched:
        rig.device().SetStalled(true);
        break;
      case Keeping::kSwitchOpenFailed:
        // The cable's interface is gone again as the switch opens it.
        rig.Bounded([&] { EXPECT_FALSE(rig.page()->GetLink().SwitchTransport(true, L"sim:nowhere", {})); });
        EXPECT_EQ(rig.page()->GetLink().GetState(), CDeviceLink::State::Cut);
        break;
    }
    if (w.change) w.change(*rig.page());
    rig.Bounded([&] {
      w.write(*rig.page(), {});
      if (k.keeping == Keeping::kSwitchOpenFailed) {
        // Nothing runs until a switch opens.
      } else if (k.keeping == Keeping::kRefusedFF || k.keeping == Keeping::kRefusedFE ||
                 k.keeping == Keeping::kCutByUnplug) {
        rig.RunCommands();
      } else {
        // A write that meets silence waits it out: the page hears of it.
        while (rig.page()->IsDeviceAnswering()) platform::msg::DispatchPending();
      }
    });
    switch (k.keeping) {
      case Keeping::kRefusedFF:
      case Keeping::kRefusedFE:
      case Keeping::kHostWriteFails:
        // The tab says so, and a link check meets the fault still. A write
        // that fails at its first report (one without a session before it)
        // is a device that does not answer. One that met silence part way
        // runs again before it ends, and the device answers meanwhile: only
        // the write's end says whether the change was taken, however much
        // fake time a loaded machine lets pass before it comes.
        rig.Bounded([&] {
          while (rig.page()->AreChangesTaken() && rig.page()->IsDeviceAnswering()) platform::msg::DispatchPending();
        });
        wait(static_cast<int>(CMarluneUSBDevice::kAttachRetryMs) + 500);
        rig.Bounded([&] {
          while (rig.page()->AreChangesTaken() && rig.page()->IsDeviceAnswering() && !rig.page()->AreCommandsSettled())
            platform::msg::DispatchPending();
        });
        EXPECT_FALSE(rig.page()->AreChangesTaken() && rig.page()->IsDeviceAnswering())
            << "the tab stopped saying the change was not applied";
        rig.device().ClearFaults();
        // The link check after the last refusal takes it, whenever that
        // refusal's end came.
        rig.Bounded([&] {
          while (!rig.page()->AreChangesTaken()) platform::msg::DispatchPending();
        });
        break;
      case Keeping::kCutByUnplug:
        rig.device().ClearFaults();
        rig.Find();
        rig.Attach();
        break;
      case Keeping::kOutOfReach:
        wait(1000);
        rig.device().SetLinked(true);
        break;
      case Keeping::kStalled:
        wait(1000);
        rig.device().SetStalled(false);
        break;
      case Keeping::kSwitched:
        if (sim::IsReceiver(c.kind)) {
          // The cable comes while the write waits out the receiver's silent device.
          plugOther();
          holder = other;
          rig.Find();
        } else {
          rig.device().Unplug();
          rig.Find();
        }
        rig.device().SetStalled(false);
        break;
      case Keeping::kSwitchOpenFailed:
        plugOther();
        holder = other;
        rig.Find();
        break;
    }
    // The link checks and the timers run on their own; no click.
    rig.Settle(2 * static_cast<int>(CMarluneUSBDevice::kAttachRetryMs) + kSettleMs);
    std::vector<std::uint8_t> held;
    {
      auto hold = holder->Lock();
      held = (holder->Firmware().*w.memory)();
    }
    EXPECT_EQ(Laid(rig, w, held), Laid(rig, w, new_memory)) << "the device does not hold the last change";
    EXPECT_FALSE(holder->SessionOpen());
    EXPECT_EQ(holder->Problems(), std::vector<std::string>{});
    ExpectShowsTheChange(rows, rows.shown(*rig.page()), changed);
    EXPECT_EQ(ProfileBytes(*rig.page()), saved_file) << "the file does not hold the last change";
    EXPECT_TRUE(rig.page()->AreChangesTaken()) << "the tab still says a change was not applied";
    if (other) sim::RemoveDevice(other);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, LinkSections, testing::ValuesIn(WriteCases()), CaseName);

// A change the device refuses for longer than its first tries (here 35 s,
// every write of that command refused) is still tried, less often, while the
// device stays attached: once the device takes it again, the change reaches
// it within 35 s, and the tab stops saying it was not applied.
TEST(LinkRetries, ARefusedChangeThatOutlastsItsFirstTriesReachesTheDeviceOnceItRecovers) {
  constexpr int kRefusedMs = 35000, kWithinMs = 35000;
  for (const Case& c : WriteCases()) {
    const Write& w = *c.write;
    if (sim::IsReceiver(c.kind) || !c.page->attachExchanges || w.memory != &sim::SimFirmware::ProfileMemory) continue;
    SCOPED_TRACE(std::string(sim::KindName(c.kind)) + " " + w.name);
    Rig rig(c.kind);
    WrittenOnce once;
    ASSERT_NO_FATAL_FAILURE(WriteOnce(rig, *c.page, w, &once));
    SetMemory(rig, w, once.old_memory);
    const std::uint8_t carrier = Carrier(rig.device());
    ASSERT_NE(carrier, 0);
    sim::Fault refuse = Lasting(sim::Fault::kStatus, 0xFF);
    refuse.command = carrier;
    rig.device().AddFault(refuse);
    rig.device().ClearLog();
    auto writes = [&] {
      int n = 0;
      for (const Request& r : Requests(rig.device())) n += r.command == carrier;
      return n;
    };
    // Fake time for the window's timers until done says so or ms have passed.
    auto waitFor = [&](int ms, const std::function<bool()>& done) {
      rig.Bounded([&] {
        const std::int64_t until = rig.clock().NowMicros() + static_cast<std::int64_t>(ms) * 1000;
        while (rig.clock().NowMicros() < until && !done()) platform::msg::DispatchPending();
      });
    };
    if (w.change) w.change(*rig.page());
    rig.Bounded([&] {
      w.write(*rig.page(), {});
      rig.RunCommands();
    });
    // The first tries, a link check apart; the next is due, less soon.
    // Fake time races on while the worker writes, more so on a loaded
    // machine, so the bound only keeps a lost try from waiting for ever.
    const std::int64_t refused = rig.clock().NowMicros();
    waitFor(static_cast<int>(kFakeLimitMs) - 60000, [&] {
      return writes() >= 1 + CDeviceLink::kMaxTries && rig.page()->GetLink().NextRetryMs() > CDeviceLink::kRetryMs;
    });
    EXPECT_EQ(writes(), 1 + CDeviceLink::kMaxTries);
    EXPECT_NE(rig.page()->GetLink().NextRetryMs(), 0U) << "the change was given up after its first tries";
    // Refused for kRefusedMs in all.
    waitFor(static_cast<int>(kRefusedMs - (rig.clock().NowMicros() - refused) / 1000), [] { return false; });
    EXPECT_FALSE(rig.page()->AreChangesTaken());
    rig.device().ClearFaults();
    // The next try is due within kWithinMs of the recovery, and nothing
    // else is done for it to go. (How long it then takes in fake time says
    // more of the machine's load than of the link.)
    EXPECT_LE(rig.page()->GetLink().NextRetryMs(), static_cast<DWORD>(kWithinMs));
    waitFor(static_cast<int>(kFakeLimitMs) - 60000, [&] { return rig.page()->AreChangesTaken(); });
    rig.Settle(kSettleMs);
    EXPECT_EQ(Laid(rig, w, Memory(rig, w)), Laid(rig, w, once.new_memory)) << "the device does not hold the change";
    EXPECT_TRUE(rig.page()->AreChangesTaken());
    EXPECT_FALSE(rig.device().SessionOpen());
    EXPECT_EQ(rig.device().Problems(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace faults

namespace faults {
namespace {

// The headset takes no commands: its light goes out as LED reports (a
// frame is two reports per target), and a device-event thread reads its
// event interface. Its faults are a failed or cut-off LED report at the
// first frame or a later one, and an unplug while that thread waits.
TEST(FaultMatrixHeadset, LedReportsAndTheWaitingEventRead) {
  struct Row {
    const char* name;
    sim::Fault::Type type;
    int occurrence;  // < 0: unplugged while nothing is sent
  };
  const Row rows[] = {{"the first LED report fails", sim::Fault::kWriteFail, 0},
                      {"a later LED report fails", sim::Fault::kWriteFail, 9},
                      {"unplugged as the first LED report comes", sim::Fault::kUnplug, 0},
                      {"unplugged as a later LED report comes", sim::Fault::kUnplug, 9},
                      {"unplugged while the event read waits", sim::Fault::kUnplug, -1}};
  auto frames = [](Rig& rig) {
    // Each frame is let out by the light-output thread before the next, so
    // every frame's reports reach the headset.
    rig.Bounded([&] {
      for (int i = 0; i < 8; ++i) {
        rig.page()->PaintLightFrame();
        rig.page()->GetLightOutput().WaitIdle(5000);
      }
    });
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig rig(sim::Kind::Headset);
    rig.Attach();
    rig.page()->SetLightOutputEnabled(1);
    if (row.occurrence >= 0) {
      sim::Fault f;
      f.type = row.type;
      f.report_id = 0xFF;
      f.occurrence = row.occurrence;
      f.times = 1;
      rig.device().AddFault(f);
      frames(rig);
    } else {
      rig.device().Unplug();
    }
    rig.Find();
    rig.device().ClearFaults();
    ExpectProfileFile(*rig.page());
    Recover(rig);
    const int reports = rig.device().HeadsetLedReports();
    frames(rig);
    EXPECT_GT(rig.device().HeadsetLedReports(), reports) << "the headset's light does not come back";
  }
}

}  // namespace
}  // namespace faults
