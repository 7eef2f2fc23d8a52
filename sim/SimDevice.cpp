/*
 * Plays a plugged-in HID device in memory: reports written to a handle go through armed faults to
 * the simulated firmware, and the replies come back into the queues of the handles open on the
 * same interface. The device's one mutex also guards the queues and dead flags of its handles, so
 * the private helpers expect the caller to hold it. Reports due later wait in a pending list for a
 * scheduler thread, which starts with the first of them. Unplugging kills the open handles for
 * good; after plugging in again the host has to open new ones.
 */
#include "sim/SimDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/sync/sync.h"

namespace sim {
namespace {

using namespace zelproto;

// Record drops the oldest entry beyond this, so a long run keeps only its latest traffic.
constexpr std::size_t kMaxLog = 20000;
// hidraw keeps this many unread reports per open file; older ones are dropped.
constexpr std::size_t kMaxQueued = 64;

}  // namespace

namespace {

// Counts the request against an armed fault; true when the fault applies to it.
template <typename Armed>
bool Fires(Armed& armed) {
  // A negative occurrence matches every request, otherwise the zero-based count of matching
  // requests has to equal it: with occurrence 2 the third one is hit. The count goes up even when
  // nothing fires. A negative times never runs out, while occurrence -1 with times 2 hits the
  // first two requests and then rests at 0.
  Fault& f = armed.fault;
  const bool hit = f.occurrence < 0 || armed.seen == f.occurrence;
  ++armed.seen;
  if (!hit || f.times == 0) return false;
  if (f.times > 0) --f.times;
  return true;
}

}  // namespace

// Counts from the steady clock's own epoch, so a value can be turned back into a time_point for
// sleep_until and wait_until.
std::int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---- SimHandle ----

SimHandle::SimHandle(std::shared_ptr<SimDevice> device, int interface, std::string path)
    : device_(std::move(device)),
      interface_(interface),
      path_(std::move(path)),
      readable_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// Close has to come first: it takes the raw pointer out of the device's list under the mutex,
// after which no Push can touch the event that is closed next.
SimHandle::~SimHandle() {
  Close();
  CloseHandle(readable_);
}

bool SimHandle::Write(const std::uint8_t* data, std::size_t size) { return device_->HandleWrite(this, data, size); }

// Returns -1 for a dead handle, 0 for an empty queue and otherwise the bytes copied. A report
// longer than the buffer is cut, and its rest is lost with it.
int SimHandle::TryRead(std::uint8_t* buffer, std::size_t size) {
  std::lock_guard<std::mutex> lock(device_->mutex_);
  if (dead_) return -1;
  if (queue_.empty()) return 0;
  std::vector<std::uint8_t> report = std::move(queue_.front());
  queue_.pop_front();
  UpdateEvent();
  const std::size_t n = std::min(size, report.size());
  std::memcpy(buffer, report.data(), n);
  return static_cast<int>(n);
}

// A report already queued is returned before the stop event is looked at. The loop is needed
// because another reader may take the report between the wake-up and TryRead; each new wait then
// starts with the full timeout. The result is 0 on timeout and -1 on stop, wait failure or a dead
// handle.
int SimHandle::Read(std::uint8_t* buffer, std::size_t size, DWORD timeout_ms, HANDLE stop) {
  for (;;) {
    const int n = TryRead(buffer, size);
    if (n != 0) return n;
    HANDLE waits[2];
    DWORD count = 0;
    // Stop goes first because WaitForMultipleObjects reports the lowest signalled index, so it
    // wins when a report arrives at the same moment.
    if (stop) waits[count++] = stop;
    waits[count++] = readable_;
    const DWORD r = WaitForMultipleObjects(count, waits, FALSE, timeout_ms);
    if (r == WAIT_TIMEOUT) return 0;
    if (r == WAIT_FAILED || (stop && r == WAIT_OBJECT_0)) return -1;
  }
}

void SimHandle::Close() {
  std::lock_guard<std::mutex> lock(device_->mutex_);
  auto& list = device_->handles_;
  auto it = std::find(list.begin(), list.end(), this);
  // A second Close, such as the destructor's after an explicit one, ends here and logs nothing. A
  // handle killed by Unplug is still in the list and does get its close entry.
  if (it == list.end()) return;
  // Erased before HandleClosed runs, which looks through the list for other handles on the
  // interface.
  list.erase(it);
  Kill();
  device_->HandleClosed(this);
}

bool SimHandle::IsOpen() const {
  std::lock_guard<std::mutex> lock(device_->mutex_);
  return !dead_;
}

// Called with the device's mutex held. A full queue loses its oldest report, so a slow reader sees
// the latest 64.
void SimHandle::Push(const std::vector<std::uint8_t>& report) {
  if (dead_) return;
  if (queue_.size() >= kMaxQueued) queue_.pop_front();
  queue_.push_back(report);
  UpdateEvent();
}

// Leaves the event signalled, so a Read blocked in another thread wakes and returns -1.
void SimHandle::Kill() {
  dead_ = true;
  queue_.clear();
  UpdateEvent();
}

void SimHandle::UpdateEvent() {
  // The event is manual-reset and mirrors the state: signalled as long as TryRead would return
  // something other than 0.
  if (dead_ || !queue_.empty()) SetEvent(readable_);
  else ResetEvent(readable_);
}

// ---- SimDevice ----

std::shared_ptr<SimDevice> SimDevice::Create(Kind kind) { return std::shared_ptr<SimDevice>(new SimDevice(kind)); }

SimDevice::SimDevice(Kind kind) : kind_(kind), interfaces_(InterfacesOf(kind)), firmware_(kind) {}

SimDevice::~SimDevice() {
  {
    // Set under the mutex so that the scheduler cannot check the flag, miss the notification and
    // then sleep on. The join comes after the lock is released, because the loop needs the mutex
    // to leave its wait.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  scheduler_cv_.notify_all();
  if (scheduler_.joinable()) scheduler_.join();
}

std::shared_ptr<SimHandle> SimDevice::Open(int interface, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!plugged_ || openRefused_) return nullptr;
  bool known = false;
  for (const SimInterface& i : interfaces_) known = known || i.number == interface;
  if (!known) return nullptr;
  // The handle shares ownership of the device, while the device keeps only a raw pointer that
  // Close removes. An interface may be open several times, each handle with its own queue.
  std::shared_ptr<SimHandle> handle(new SimHandle(shared_from_this(), interface, path));
  handles_.push_back(handle.get());
  Record(LogEntry::kOpen, interface, path, nullptr, 0);
  return handle;
}

// Notes a problem when the last handle on the command interface closes while the firmware still
// has a session open. After an unplug nothing is noted.
void SimDevice::HandleClosed(SimHandle* handle) {
  Record(LogEntry::kClose, handle->interface_, handle->path_, nullptr, 0);
  if (!plugged_ || !firmware_.SessionOpen()) return;
  const int command_if = CommandInterface(kind_);
  if (handle->interface_ != command_if) return;
  for (SimHandle* h : handles_)
    if (h->interface_ == command_if) return;
  firmware_.NoteProblem("session left open");
}

void SimDevice::Unplug() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_ = false;
    firmware_.LosePower();
    // The handles stay listed until their owners close them. Replies still pending or held are
    // dropped with the power.
    for (SimHandle* h : handles_) h->Kill();
    pending_.clear();
    held_.clear();
  }
  PlugChanged();
}

void SimDevice::Plug() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_ = true;
  }
  PlugChanged();
}

// The observer is copied under the mutex and called without it, so it may call back into the
// device.
void SimDevice::PlugChanged() {
  std::function<void()> observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    observer = plug_observer_;
  }
  if (observer) observer();
}

void SimDevice::SetPlugObserver(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  plug_observer_ = std::move(observer);
}

bool SimDevice::Plugged() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return plugged_;
}

// Only a receiver looks at this flag: without the link it sends no events and answers commands in
// the device's place.
void SimDevice::SetLinked(bool linked) {
  std::lock_guard<std::mutex> lock(mutex_);
  linked_ = linked;
}

bool SimDevice::Linked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return linked_;
}

void SimDevice::AddFault(const Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back({fault, 0});
}

void SimDevice::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

// Passing false only lets later replies through; those already held wait for ReleaseReplies.
// Events are not held.
void SimDevice::HoldReplies(bool hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_ = hold;
}

void SimDevice::ReleaseReplies() {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_ = false;
  auto held = std::move(held_);
  held_.clear();
  // Held replies go out in the order they were made, each in its own frame if frames are
  // simulated, and without the delay of a kDelay fault.
  for (auto& [interface, report] : held) Deliver(interface, report, NextInFrame());
}

void SimDevice::SetStalled(bool stalled) {
  std::lock_guard<std::mutex> lock(mutex_);
  stalled_ = stalled;
}

void SimDevice::SetOpenRefused(bool refused) {
  std::lock_guard<std::mutex> lock(mutex_);
  openRefused_ = refused;
}

bool SimDevice::Stalled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stalled_;
}

void SimDevice::SetFrameMicros(std::int64_t micros) {
  std::lock_guard<std::mutex> lock(mutex_);
  frame_us_ = micros < 0 ? 0 : micros;
}

// Reserves the next input frame, so each call moves the following report on by at least one frame.
// With 1000 us frames, the last report at 5000 and now 5300, the result is 6000, and a second call
// at once gives 7000. A frame length of 0 means no pacing.
std::int64_t SimDevice::NextInFrame() {
  const std::int64_t now = SteadyMicros();
  if (frame_us_ == 0) return now;
  std::int64_t at = std::max(now, last_in_ + frame_us_);
  at = (at + frame_us_ - 1) / frame_us_ * frame_us_;
  last_in_ = at;
  return at;
}

void SimDevice::SendEvent(std::uint16_t usage) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!plugged_ || stalled_ || (IsReceiver(kind_) && !linked_)) return;
  const int high = usage >> 8, low = usage & 0xFF;
  const Kind behind = DeviceBehind(kind_);
  // These events report a switch made on the device itself, so the memory changes before the
  // report goes out and a host reading back finds the new state. The low four bits of the usage go
  // to byte 0. For the mouse, 0x1132 gives n = 2 and stores 3 at 2 x 128 + 12 = 268.
  if ((high == 0x10 || high == 0x11) && (behind == Kind::Keyboard || behind == Kind::Mouse)) {
    std::vector<std::uint8_t>& mem = firmware_.ProfileMemory();
    const int n = low & 0x0F;
    mem[0] = static_cast<std::uint8_t>(n);
    if (high == 0x11 && behind == Kind::Mouse && n * 128 + 12 < static_cast<int>(mem.size()))
      mem[n * 128 + 12] = static_cast<std::uint8_t>((low >> 4) & 0x0F);
  }
  const std::vector<std::uint8_t> report = {kEventReportId, static_cast<std::uint8_t>(usage & 0xFF),
                                            static_cast<std::uint8_t>(usage >> 8)};
  Deliver(CommandInterface(kind_), report, NextInFrame());
}

bool SimDevice::HandleWrite(SimHandle* from, const std::uint8_t* data, std::size_t size) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!plugged_ || from->dead_ || size == 0) return false;
  if (frame_us_ > 0) {
    // The host controller sends one output report per frame.
    std::int64_t at = std::max(SteadyMicros(), last_out_ + frame_us_);
    at = (at + frame_us_ - 1) / frame_us_ * frame_us_;
    // Reserved before the lock is released, so a second writer arriving during the sleep gets the
    // next frame.
    last_out_ = at;
    lock.unlock();
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(at)));
    lock.lock();
    // The device may have been unplugged or the handle closed during the sleep.
    if (!plugged_ || from->dead_) return false;
  }
  // A stalled device accepts the write but neither logs nor counts it, and no reply follows.
  if (stalled_) return true;
  if (data[0] == kCommandReportId && from->interface_ == CommandInterface(kind_)) {
    const bool taken = HandleCommand(from, data, size);
    // Unplug takes the mutex itself, so HandleCommand only sets the flag and the unplugging
    // happens here, also when the write has failed.
    if (unplug_after_request_) {
      unplug_after_request_ = false;
      lock.unlock();
      Unplug();
    }
    return taken;
  }
  bool fail = false, unplug = false;
  for (ArmedFault& armed : faults_) {
    // The report id is compared first so that Fires counts only reports the fault is meant for.
    if (armed.fault.report_id != data[0] || !Fires(armed)) continue;
    fail = fail || armed.fault.type == Fault::kWriteFail;
    unplug = unplug || armed.fault.type == Fault::kUnplug;
  }
  if (fail) {
    Record(LogEntry::kWriteFailed, from->interface_, from->path_, data, size);
    return false;
  }
  Record(LogEntry::kOut, from->interface_, from->path_, data, size);
  if (unplug) {
    lock.unlock();
    Unplug();
    return true;
  }
  if (data[0] == kLedReportId && kind_ == Kind::Headset) HandleLedReport(data, size);
  return true;
}

// Returns what the write reports to the host; replies travel separately through Deliver. The
// command code is byte 3, behind the report id and the 16-bit checksum, and a shorter report
// counts as command 0.
bool SimDevice::HandleCommand(SimHandle* from, const std::uint8_t* data, std::size_t size) {
  const std::uint8_t cmd = size > 3 ? data[3] : 0;
  // Counted before the faults are applied, so a failed write counts as a request too.
  ++requests_;
  requests_cv_.notify_all();

  const Fault* write_fail = nullptr;
  const Fault* status = nullptr;
  const Fault* no_reply = nullptr;
  const Fault* non_echo = nullptr;
  bool bad_checksum = false;
  DWORD delay = 0;
  // The loop has no early exit, so every fault that matches gets to count the request. Several can
  // fire together: delays add up, and of two with the same type the later one wins. The pointers
  // stay valid because the mutex keeps the list unchanged.
  for (ArmedFault& armed : faults_) {
    Fault& f = armed.fault;
    if (f.report_id >= 0 || (f.command != 0 && f.command != cmd) || !Fires(armed)) continue;
    switch (f.type) {
      case Fault::kWriteFail:
        write_fail = &f;
        break;
      case Fault::kStatus:
        status = &f;
        break;
      case Fault::kNoReply:
        no_reply = &f;
        break;
      case Fault::kNonEcho:
        non_echo = &f;
        break;
      case Fault::kDelay:
        delay += f.delay_ms;
        break;
      case Fault::kUnplug:
        unplug_after_request_ = true;
        break;
      case Fault::kLinkLost:
        // Takes effect on this very request, which is already answered as unlinked below.
        if (IsReceiver(kind_)) linked_ = false;
        break;
      case Fault::kBadChecksum:
        bad_checksum = true;
        break;
    }
  }
  if (write_fail) {
    Record(LogEntry::kWriteFailed, from->interface_, from->path_, data, size);
    return false;
  }
  Record(LogEntry::kOut, from->interface_, from->path_, data, size);
  // The request is logged but never reaches the firmware, and no reply is made.
  if (unplug_after_request_) return true;

  CommandReport reply;
  std::memcpy(reply.bytes, data, std::min(size, kReportSize));
  reply.SetStatus(0);
  if (status) {
    // The firmware does not see the command, so its state stays as it was; the reply is the
    // request itself with the fault's status.
    reply.SetStatus(status->status);
  } else if (IsReceiver(kind_) && cmd == kCmdCheckLink) {
    // The receiver answers the link check itself.
    std::memset(reply.Data(), 0, kMaxData);
    reply.Data()[0] = linked_ ? kLinkedMarker : 0x00;
  } else if (IsReceiver(kind_) && !linked_) {
    // Nobody behind the receiver: it answers in the device's place.
    reply.SetCommand(kCmdCheckLink);
    std::memset(reply.Data(), 0, kMaxData);
  } else {
    reply = firmware_.Handle(data, size);
  }
  reply.UpdateChecksum();
  // XOR with a non-zero constant always changes the value, so this checksum cannot match by
  // chance.
  if (bad_checksum) zelproto::WriteLe16(reply.bytes + 1, static_cast<std::uint16_t>(reply.Checksum() ^ 0xA55A));

  std::vector<std::vector<std::uint8_t>> replies;
  if (non_echo) {
    for (int i = 0; i < non_echo->non_echo; ++i) {
      CommandReport other = reply;
      // Flipping one bit guarantees a command other than the request's: 0x05 becomes 0x45. The
      // checksum is made valid again, so only the command tells the host that this is not its
      // reply.
      other.SetCommand(static_cast<std::uint8_t>(cmd ^ 0x40));
      std::memset(other.Data(), kNonEchoFill, kMaxData);
      other.UpdateChecksum();
      replies.emplace_back(other.bytes, other.bytes + kReportSize);
    }
  }
  // The firmware has carried out the command by now even if its reply is suppressed. Non-echo
  // reports go out despite a kNoReply fault, and the real reply follows them only with echo_after.
  if (!no_reply && (!non_echo || non_echo->echo_after)) replies.emplace_back(reply.bytes, reply.bytes + kReportSize);

  for (auto& r : replies) {
    if (hold_) {
      held_.emplace_back(from->interface_, std::move(r));
      continue;
    }
    Deliver(from->interface_, r, NextInFrame() + static_cast<std::int64_t>(delay) * 1000);
  }
  return true;
}

void SimDevice::HandleLedReport(const std::uint8_t* data, std::size_t size) {
  // The last colour byte read is data[4 + 6], so 11 bytes are the least that both register groups
  // can work with.
  if (size < 11) {
    firmware_.NoteProblem("LED report of " + std::to_string(size) + " bytes");
    return;
  }
  const int target = data[1] == 0x22 ? 0 : data[1] == 0x44 ? 1 : -1;
  const int reg = data[2];
  if (target < 0 || reg < 0xAA || reg > 0xAF) {
    firmware_.NoteProblem("LED report for target " + std::to_string(data[1]) + " register " + std::to_string(reg));
    return;
  }
  // Three registers each carry one colour component for LEDs 0 to 6, the next three for LEDs 7 to
  // 12. Register 0xAE gives (0xAE - 0xAA) % 3 = 1, so bytes 4 to 9 become component 1 of LEDs 7 to
  // 12.
  const int component = (reg - 0xAA) % 3;
  const int first = reg < 0xAD ? 0 : 7;
  const int count = reg < 0xAD ? 7 : 6;
  for (int i = 0; i < count; ++i) leds_[target][first + i][component] = data[4 + i];
  ++led_reports_;
}

void SimDevice::Deliver(int interface, const std::vector<std::uint8_t>& report, std::int64_t at_micros) {
  // Without frames or delay the report is queued in the caller's thread, so a reply is readable
  // before Write returns.
  if (at_micros <= SteadyMicros()) {
    DeliverNow(interface, report);
    return;
  }
  pending_.push_back({at_micros, interface, report});
  if (!scheduler_.joinable()) scheduler_ = std::thread([this] { SchedulerLoop(); });
  // The new report may be due before the one the scheduler is sleeping for.
  scheduler_cv_.notify_all();
}

void SimDevice::DeliverNow(int interface, const std::vector<std::uint8_t>& report) {
  if (!plugged_) return;
  // Logged once, even if no handle is open to receive it; each open handle on the interface gets
  // its own copy.
  Record(LogEntry::kIn, interface, "", report.data(), report.size());
  for (SimHandle* h : handles_)
    if (h->interface_ == interface) h->Push(report);
}

void SimDevice::SchedulerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (pending_.empty()) {
      scheduler_cv_.wait(lock);
      continue;
    }
    // Of reports due at the same time min_element picks the first, which keeps them in the order
    // they were added.
    auto first = std::min_element(pending_.begin(), pending_.end(),
                                  [](const Pending& a, const Pending& b) { return a.at < b.at; });
    // Copied because the list can change during the wait, which would leave the iterator invalid.
    // After each wake-up the loop therefore searches again.
    const std::int64_t at = first->at;
    if (at > SteadyMicros()) {
      scheduler_cv_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::microseconds(at)));
      continue;
    }
    Pending due = std::move(*first);
    pending_.erase(first);
    DeliverNow(due.interface, due.report);
  }
}

void SimDevice::Record(LogEntry::Type type, int interface, const std::string& path, const std::uint8_t* data,
                       std::size_t size) {
  LogEntry e;
  e.micros = SteadyMicros();
  e.type = type;
  e.interface = interface;
  e.path = path;
  if (data) e.bytes.assign(data, data + size);
  // Runs with the mutex held, so the observer must use the entry it is given and not call device
  // methods that lock, or it would deadlock.
  if (observer_) observer_(*this, e);
  log_.push_back(std::move(e));
  if (log_.size() > kMaxLog) log_.pop_front();
}

std::vector<LogEntry> SimDevice::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<LogEntry>(log_.begin(), log_.end());
}

void SimDevice::ClearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

std::size_t SimDevice::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// The count runs from the device's creation and ClearLog does not reset it, so n is a total.
// Returns at once if it has been reached, and false on timeout.
bool SimDevice::WaitForRequests(std::size_t n, DWORD timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return requests_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return requests_ >= n; });
}

void SimDevice::SetObserver(std::function<void(const SimDevice&, const LogEntry&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

std::vector<std::string> SimDevice::Problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return firmware_.Problems();
}

bool SimDevice::SessionOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return firmware_.SessionOpen();
}

// Indexed by target (0 for 0x22, 1 for 0x44), LED and colour component.
std::array<std::array<std::array<std::uint8_t, 3>, 13>, 2> SimDevice::HeadsetLeds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return leds_;
}

int SimDevice::HeadsetLedReports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return led_reports_;
}

}  // namespace sim
