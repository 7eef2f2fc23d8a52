// The socket backend: HID interfaces served by zelmora-devsim over a Unix
// socket, reached with the same operations as hidraw nodes.
#include <errno.h>
#include <poll.h>
#include <linux/sockios.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/hid/backend.h"
#include "platform/hid/socket_wire.h"

namespace platform::hid {

namespace wire {
namespace {

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutBlob(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
  PutU16(out, static_cast<std::uint16_t>(size));
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& data) : data_(data) {}
  bool U16(std::uint16_t* v) {
    if (pos_ + 2 > data_.size()) return false;
    *v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool Blob(std::vector<std::uint8_t>* out) {
    std::uint16_t n = 0;
    if (!U16(&n) || pos_ + n > data_.size()) return false;
    out->assign(data_.begin() + pos_, data_.begin() + pos_ + n);
    pos_ += n;
    return true;
  }
  bool Text(std::string* out) {
    std::vector<std::uint8_t> b;
    if (!Blob(&b)) return false;
    out->assign(b.begin(), b.end());
    return true;
  }
  bool Done() const { return pos_ == data_.size(); }

 private:
  const std::vector<std::uint8_t>& data_;
  std::size_t pos_ = 0;
};

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool ReadAll(int fd, std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

bool SendFrame(int fd, std::uint8_t type, const void* payload, std::size_t length) {
  if (length > kMaxPayload) return false;
  std::vector<std::uint8_t> frame(5 + length);
  frame[0] = type;
  for (int i = 0; i < 4; ++i) frame[1 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  if (length) std::memcpy(frame.data() + 5, payload, length);
  return WriteAll(fd, frame.data(), frame.size());
}

bool ReceiveFrame(int fd, std::uint8_t* type, std::vector<std::uint8_t>* payload) {
  std::uint8_t head[5];
  if (!ReadAll(fd, head, sizeof head)) return false;
  std::size_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<std::size_t>(head[1 + i]) << (8 * i);
  if (length > kMaxPayload) return false;
  *type = head[0];
  payload->resize(length);
  return length == 0 || ReadAll(fd, payload->data(), length);
}

std::vector<std::uint8_t> EncodeInterfaces(const std::vector<InterfaceInfo>& interfaces) {
  std::vector<std::uint8_t> out;
  PutU16(out, static_cast<std::uint16_t>(interfaces.size()));
  for (const InterfaceInfo& i : interfaces) {
    PutBlob(out, i.node.data(), i.node.size());
    PutU16(out, i.vendor_id);
    PutU16(out, i.product_id);
    PutU16(out, i.version);
    PutU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(i.interface_number)));
    PutBlob(out, i.name.data(), i.name.size());
    PutBlob(out, i.report_descriptor.data(), i.report_descriptor.size());
  }
  return out;
}

bool DecodeInterfaces(const std::vector<std::uint8_t>& payload, std::vector<InterfaceInfo>* out) {
  Reader r(payload);
  std::uint16_t count = 0;
  if (!r.U16(&count)) return false;
  std::vector<InterfaceInfo> found;
  for (std::uint16_t n = 0; n < count; ++n) {
    InterfaceInfo i;
    std::uint16_t number = 0;
    if (!r.Text(&i.node) || !r.U16(&i.vendor_id) || !r.U16(&i.product_id) || !r.U16(&i.version) || !r.U16(&number) ||
        !r.Text(&i.name) || !r.Blob(&i.report_descriptor))
      return false;
    i.interface_number = static_cast<std::int16_t>(number);
    found.push_back(std::move(i));
  }
  if (!r.Done()) return false;
  out->insert(out->end(), found.begin(), found.end());
  return true;
}

std::vector<std::uint8_t> EncodeReports(const std::vector<std::vector<std::uint8_t>>& reports) {
  std::vector<std::uint8_t> out;
  for (const std::vector<std::uint8_t>& r : reports) PutBlob(out, r.data(), r.size());
  return out;
}

bool DecodeReports(const std::vector<std::uint8_t>& payload, std::vector<std::vector<std::uint8_t>>* out) {
  Reader r(payload);
  std::vector<std::vector<std::uint8_t>> found;
  while (!r.Done()) {
    std::vector<std::uint8_t> report;
    if (!r.Blob(&report) || report.empty()) return false;
    found.push_back(std::move(report));
  }
  if (found.empty()) return false;
  *out = std::move(found);
  return true;
}

std::vector<std::uint8_t> EncodeOpen(const std::string& node, bool read, bool write) {
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(read), static_cast<std::uint8_t>(write)};
  PutBlob(out, node.data(), node.size());
  return out;
}

bool DecodeOpen(const std::vector<std::uint8_t>& payload, std::string* node, bool* read, bool* write) {
  if (payload.size() < 2) return false;
  *read = payload[0] != 0;
  *write = payload[1] != 0;
  std::vector<std::uint8_t> rest(payload.begin() + 2, payload.end());
  Reader r(rest);
  return r.Text(node) && r.Done();
}

}  // namespace wire

namespace {

// Listing answers come at once; a simulator that does not answer is not waited for.
constexpr int kListTimeoutMs = 2000;
// The presence check of every scan pass waits less.
constexpr int kExistsTimeoutMs = 250;
// A write is answered after at most a frame or a reply delay of the simulator.
constexpr int kWriteAckTimeoutMs = 10000;

int Connect(const std::string& path, int timeout_ms) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int e = errno;  // for the caller, past the close
    ::close(fd);
    errno = e;
    return -1;
  }
  if (timeout_ms > 0) {
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  return fd;
}

// One open interface. A reader thread takes every frame off the socket:
// input reports go to the queue that PollFd reports, write answers to the
// waiting writer.
class SocketConnection : public Connection {
 public:
  explicit SocketConnection(int fd) : fd_(fd), event_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    reader_ = std::thread([this] { ReadLoop(); });
    pthread_setname_np(reader_.native_handle(), "hid socket");
  }

  ~SocketConnection() override {
    ::shutdown(fd_, SHUT_RDWR);
    reader_.join();
    ::close(fd_);
    ::close(event_fd_);
  }

  int PollFd() const override { return event_fd_; }

  int ReadReport(std::uint8_t* buffer, std::size_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!queue_.empty()) {
      std::vector<std::uint8_t> report = std::move(queue_.front());
      queue_.pop_front();
      UpdateSignal();
      std::size_t n = std::min(length, report.size());
      std::memcpy(buffer, report.data(), n);
      return static_cast<int>(n);
    }
    return dead_ ? -1 : 0;
  }

  int WriteReport(const std::uint8_t* data, std::size_t length) override {
    return Send(wire::kWrite, data, length, 1, -1) ? static_cast<int>(length) : -1;
  }

  bool SetOutputReport(const std::uint8_t* data, std::size_t length) override {
    return Send(wire::kSetOutput, data, length, 1, -1);
  }

  bool SetOutputReportWithin(const std::uint8_t* data, std::size_t length, int timeout_ms) override {
    return Send(wire::kSetOutput, data, length, 1, std::max(timeout_ms, 0));
  }

  // The whole run goes in one frame and comes back in one answer: one wake of
  // each side per run instead of per report. The simulator still hands the
  // device one report after another and stops at the first it refuses.
  bool SetOutputReports(const std::vector<std::vector<std::uint8_t>>& reports, int timeout_ms) override {
    return SendRun(reports, true, timeout_ms);
  }

  // The same run with no answer asked for: nothing on this side wakes for
  // it. At most one such run waits unread in the socket; while the
  // simulator has not taken it, later runs are dropped (the next one is a
  // whole frame again), so a device that falls behind costs frames, never a
  // backlog or the writer's time.
  bool PostOutputReports(const std::vector<std::vector<std::uint8_t>>& reports, int timeout_ms) override {
    return SendRun(reports, false, timeout_ms);
  }

 private:
  static constexpr std::int64_t kNoAnswer = -1;

  // A run the wire cannot carry (an empty or oversized report) goes one
  // report after another instead.
  bool SendRun(const std::vector<std::vector<std::uint8_t>>& reports, bool answered, int timeout_ms) {
    if (reports.empty()) return true;
    for (const std::vector<std::uint8_t>& r : reports)
      if (r.empty() || r.size() > 0xFFFF) return Connection::SetOutputReports(reports, timeout_ms);
    const std::vector<std::uint8_t> run = wire::EncodeReports(reports);
    return Send(answered ? wire::kSetOutputRun : wire::kSetOutputRunUnanswered, run.data(), run.size(),
                answered ? reports.size() : 0, timeout_ms < 0 ? -1 : timeout_ms);
  }

  // Sends one frame carrying `reports` reports; true when the device took
  // them all. bound_ms -1: the simulator's own answer time. With a bound, a
  // frame that cannot be handed on in time is not sent at all, and one not
  // answered within the bound per report counts as failed (its late answer
  // is still taken in order). reports 0: a frame the simulator does not
  // answer; true once it went out whole.
  bool Send(std::uint8_t type, const std::uint8_t* data, std::size_t length, std::size_t reports, int bound_ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point hand_on = start + std::chrono::milliseconds(std::max(bound_ms, 0));
    std::unique_lock<std::mutex> lock(mutex_);
    // Writers of two threads (commands and light output) take turns per frame.
    auto free = [&] { return !sending_; };
    if (bound_ms < 0) {
      turn_.wait(lock, free);
    } else if (!turn_.wait_until(lock, hand_on, free)) {
      return false;
    }
    sending_ = true;
    auto end_turn = [&] {
      sending_ = false;
      turn_.notify_one();
    };
    if (bound_ms >= 0) {
      lock.unlock();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(hand_on - Clock::now()).count();
      pollfd p{fd_, POLLOUT, 0};
      const bool writable =
          ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) > 0 && (p.revents & POLLOUT) != 0;
      lock.lock();
      if (!writable) {
        end_turn();
        return false;
      }
    }
    if (dead_) {
      end_turn();
      return false;
    }
    const bool answered = reports > 0;
    if (!answered && Unread()) {
      end_turn();
      return false;
    }
    // Answers come in the order of the answered frames: the n-th answer is
    // the n-th answered frame's.
    const std::uint64_t want = answered ? ++sent_ : 0;
    if (answered) answers_.emplace(want, kNoAnswer);
    lock.unlock();
    const bool sent = wire::SendFrame(fd_, type, data, length);
    lock.lock();
    end_turn();
    if (!sent) {
      // A half-sent frame leaves the stream unusable.
      answers_.erase(want);
      dead_ = true;
      UpdateSignal();
      ::shutdown(fd_, SHUT_RDWR);
      return false;
    }
    if (!answered) return true;
    const Clock::time_point deadline = bound_ms < 0
                                           ? Clock::now() + std::chrono::milliseconds(kWriteAckTimeoutMs)
                                           : start + std::chrono::milliseconds(static_cast<std::int64_t>(bound_ms) *
                                                                               static_cast<std::int64_t>(reports));
    cv_.wait_until(lock, deadline, [&] { return dead_ || answers_[want] != kNoAnswer; });
    const std::int64_t taken = answers_[want];
    answers_.erase(want);
    return taken == static_cast<std::int64_t>(reports);
  }

  // Waits in poll, not in recv: a blocked recv is also woken each time the
  // simulator takes a frame this side sent (the socket's room to write
  // grows), which for a stream of light frames is a wake per frame for
  // nothing. poll wakes only for something to read or the end.
  bool NextFrame(std::uint8_t* type, std::vector<std::uint8_t>* payload) {
    pollfd p{fd_, POLLIN, 0};
    int n;
    do {
      n = ::poll(&p, 1, -1);
    } while (n < 0 && errno == EINTR);
    return n > 0 && wire::ReceiveFrame(fd_, type, payload);
  }

  void ReadLoop() {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
    while (NextFrame(&type, &payload)) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (type == wire::kInput && !payload.empty()) {
        // hidraw keeps a bounded backlog per reader; so do we.
        if (queue_.size() >= 64) queue_.pop_front();
        queue_.push_back(payload);
        UpdateSignal();
      } else if (type == wire::kWriteReply || type == wire::kRunReply) {
        std::int64_t taken = 0;
        if (type == wire::kWriteReply && payload.size() == 1) taken = payload[0] == 1 ? 1 : 0;
        if (type == wire::kRunReply && payload.size() == 2) taken = payload[0] | (payload[1] << 8);
        // A writer that gave up waiting has left no entry: its answer is dropped.
        auto waiting = answers_.find(++acked_);
        if (waiting != answers_.end()) waiting->second = taken;
        cv_.notify_all();
      } else {
        break;
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    dead_ = true;
    UpdateSignal();
    cv_.notify_all();
  }

  // True while bytes this side sent have not all been read by the simulator.
  bool Unread() const {
    int queued = 0;
    return ::ioctl(fd_, SIOCOUTQ, &queued) == 0 && queued > 0;
  }

  // The eventfd is readable while a report waits or the connection is gone.
  void UpdateSignal() {
    const bool want = dead_ || !queue_.empty();
    if (want == signalled_) return;
    std::uint64_t v = 1;
    if (want) {
      (void)!::write(event_fd_, &v, sizeof v);
    } else {
      (void)!::read(event_fd_, &v, sizeof v);
    }
    signalled_ = want;
  }

  int fd_;
  int event_fd_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable cv_;
  // One writer at a time hands a frame on.
  std::condition_variable turn_;
  bool sending_ = false;
  std::deque<std::vector<std::uint8_t>> queue_;
  bool dead_ = false;
  bool signalled_ = false;
  std::uint64_t sent_ = 0, acked_ = 0;
  // Frames sent and not yet answered, by number: the count of reports the
  // device took, kNoAnswer until the answer comes.
  std::map<std::uint64_t, std::int64_t> answers_;
};

class SocketBackend : public Backend {
 public:
  explicit SocketBackend(std::string path) : path_(std::move(path)) {}
  ~SocketBackend() override {
    if (watch_fd_ >= 0) ::close(watch_fd_);
  }

  std::string Name() const override { return "socket"; }

  bool Enumerate(std::vector<InterfaceInfo>* out) override {
    std::uint64_t notices = 0;
    {
      std::lock_guard<std::mutex> lock(watch_mutex_);
      notices = notices_;
    }
    std::vector<InterfaceInfo> found;
    if (!List(wire::kList, "", &found)) return false;
    {
      // A listing that a change notice may have overtaken vouches for nothing.
      std::lock_guard<std::mutex> lock(watch_mutex_);
      vouched_ = watch_fd_ >= 0 && notices == notices_;
      listed_.clear();
      if (vouched_)
        for (const InterfaceInfo& i : found) listed_.insert(i.node);
    }
    out->insert(out->end(), found.begin(), found.end());
    return true;
  }

  bool Describe(const std::string& node, InterfaceInfo* out) override {
    std::vector<InterfaceInfo> found;
    if (!List(wire::kDescribe, node, &found) || found.size() != 1 || found[0].node != node) return false;
    *out = found[0];
    return true;
  }

  // Gone when the simulator is gone or says so; a simulator that does not
  // answer in time (stopped, busy) leaves its interfaces where they were.
  // While the watch is up and brought no notice since the last listing, that
  // listing answers without a round trip to the simulator.
  bool Exists(const std::string& node) override {
    if (Vouched(node)) return true;
    const int fd = Connect(path_, kExistsTimeoutMs);
    if (fd < 0) return false;
    std::uint8_t type = 0;
    std::vector<std::uint8_t> reply;
    std::vector<InterfaceInfo> found;
    const bool sent = wire::SendFrame(fd, wire::kDescribe, node.data(), node.size());
    const bool answered = sent && wire::ReceiveFrame(fd, &type, &reply);
    ::close(fd);
    if (!answered) return sent;
    if (type != wire::kListReply || !wire::DecodeInterfaces(reply, &found)) return true;
    return found.size() == 1 && found[0].node == node;
  }

  std::unique_ptr<Connection> Open(const std::string& node, bool read, bool write) override {
    int fd = Connect(path_, kListTimeoutMs);
    if (fd < 0) {
      SetOpenError("gone: " + ErrnoText("no simulator at " + path_, errno));
      return nullptr;
    }
    std::vector<std::uint8_t> request = wire::EncodeOpen(node, read, write);
    std::uint8_t type = 0;
    std::vector<std::uint8_t> reply;
    const bool answered =
        wire::SendFrame(fd, wire::kOpen, request.data(), request.size()) && wire::ReceiveFrame(fd, &type, &reply);
    if (!answered || type != wire::kOpenReply || reply.size() != 1 || reply[0] != 1) {
      ::close(fd);
      // The simulator refuses an open only for an interface it no longer has.
      SetOpenError(!answered ? "gone: the simulator at " + path_ + " did not answer the open of " + node
                   : type != wire::kOpenReply || reply.size() != 1
                       ? "refused: the simulator's answer to the open of " + node + " is no open reply"
                       : "gone: the simulator no longer has " + node);
      return nullptr;
    }
    // Reports may take any time to come once the interface is open.
    timeval none{0, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
    return std::make_unique<SocketConnection>(fd);
  }

  // The simulator tells a watching client of every plug and unplug; without
  // a watch (no simulator yet, or it went away) every call counts as a change.
  bool Changed() override {
    std::lock_guard<std::mutex> lock(watch_mutex_);
    if (watch_fd_ < 0) {
      watch_fd_ = Watch();
      Forget();
      return true;
    }
    bool changed = false;
    std::uint8_t notices[256];
    for (;;) {
      const ssize_t n = ::recv(watch_fd_, notices, sizeof notices, MSG_DONTWAIT);
      if (n > 0) {
        changed = true;
        Forget();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return changed;
      ::close(watch_fd_);
      watch_fd_ = -1;
      Forget();
      return true;
    }
  }

 private:
  // Under watch_mutex_: the last listing no longer tells what is there.
  void Forget() {
    ++notices_;
    vouched_ = false;
    listed_.clear();
  }

  // True when the last listing still holds and had the node.
  bool Vouched(const std::string& node) {
    std::lock_guard<std::mutex> lock(watch_mutex_);
    if (!vouched_ || watch_fd_ < 0 || !listed_.count(node)) return false;
    std::uint8_t byte = 0;
    ssize_t n;
    do {
      n = ::recv(watch_fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // A notice waits (the next Changed takes it) or the watch ended: ask.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

  int Watch() {
    int fd = Connect(path_, kListTimeoutMs);
    if (fd < 0) return -1;
    std::uint8_t type = 0;
    std::vector<std::uint8_t> reply;
    if (!wire::SendFrame(fd, wire::kWatch, nullptr, 0) || !wire::ReceiveFrame(fd, &type, &reply) ||
        type != wire::kWatchReply) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  bool List(std::uint8_t request, const std::string& node, std::vector<InterfaceInfo>* out) {
    int fd = Connect(path_, kListTimeoutMs);
    if (fd < 0) return false;
    std::uint8_t type = 0;
    std::vector<std::uint8_t> reply;
    bool ok = wire::SendFrame(fd, request, node.data(), node.size()) && wire::ReceiveFrame(fd, &type, &reply) &&
              type == wire::kListReply && wire::DecodeInterfaces(reply, out);
    ::close(fd);
    return ok;
  }

  std::string path_;
  std::mutex watch_mutex_;
  int watch_fd_ = -1;
  // Notices taken (and watches lost) so far; the nodes of the last listing
  // made with no notice in between.
  std::uint64_t notices_ = 0;
  bool vouched_ = false;
  std::set<std::string> listed_;
};

}  // namespace

std::shared_ptr<Backend> CreateSocketBackend(const std::string& socket_path) {
  if (socket_path.empty()) return nullptr;
  return std::make_shared<SocketBackend>(socket_path);
}

}  // namespace platform::hid
