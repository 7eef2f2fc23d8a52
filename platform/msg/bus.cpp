/*
 * Lets processes of the same user find each other's windows and exchange messages over Unix
 * sockets, one per process, named after its pid. A listener thread checks each peer's user,
 * answers searches itself and queues posts and sends; an event descriptor then tells the dispatch
 * thread to call DispatchIncoming, which hands them to the deliver function. A post is answered
 * without waiting for delivery, a send after it, over the connection kept in the queue. Windows,
 * queue and settings sit in one State behind a mutex, which is not held while deliver runs.
 */
#include "platform/msg/bus.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/debug.h"
#include "platform/msg/bus_wire.h"
#include "platform/sync/sync.h"
#include "platform/text.h"

namespace platform::bus {
namespace {

// Bounds the short steps: an incoming request, a written answer, a search and a post. Only a send
// waits as long as its caller says.
constexpr DWORD kIoTimeoutMs = 1000;
// Keeps memory bounded when the dispatch thread does not get round to emptying the queue.
constexpr size_t kMaxQueued = 256;
// Marks a handle that names a window of another process; see MakeRemote for the layout. It needs
// 64-bit handles.
constexpr std::uintptr_t kRemoteTag = std::uintptr_t{1} << 62;

using Clock = std::chrono::steady_clock;

void Log(const std::string& text) { OutputDebugStringW(FromUtf8("bus: " + text + "\n").c_str()); }

// --- Socket I/O with deadlines ----------------------------------------------

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  // Moving empties the source, so a descriptor has one owner and is closed once.
  Fd(Fd&& o) noexcept : fd_(o.Release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = o.Release();
    }
    return *this;
  }
  int get() const { return fd_; }
  // Gives up ownership: from here on the caller has to close the descriptor.
  int Release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// In poll's terms: -1 waits for ever, 0 returns at once. A deadline missed by 40 ms gives 0,
// because a negative number would mean no limit; the cap keeps the value inside an int.
int RemainingMs(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

Clock::time_point DeadlineIn(DWORD ms) {
  return ms == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
}

// True also for a hang-up or an error on the socket; the send or recv that follows then reports
// it. After a signal the remaining time is worked out anew, so signals do not stretch the wait.
bool WaitFd(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, RemainingMs(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool WriteAll(int fd, const std::vector<unsigned char>& buf, Clock::time_point deadline) {
  size_t done = 0;
  while (done < buf.size()) {
    // MSG_DONTWAIT keeps a blocking socket to the deadline as well, and MSG_NOSIGNAL turns a
    // closed peer into an error where SIGPIPE would end the process.
    ssize_t n = ::send(fd, buf.data() + done, buf.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFd(fd, POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool ReadAll(int fd, unsigned char* buf, size_t len, Clock::time_point deadline) {
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::recv(fd, buf + done, len - done, MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    // The peer closed before all bytes came; a partial read counts as a failure.
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFd(fd, POLLIN, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool ReadFrame(int fd, std::vector<unsigned char>* body, Clock::time_point deadline) {
  unsigned char head[wire::kHeaderSize];
  std::uint32_t length = 0;
  // The length is checked before the body is allocated, so a header that BodyLength refuses costs
  // no memory.
  if (!ReadAll(fd, head, sizeof head, deadline) || !wire::BodyLength(head, &length)) return false;
  body->resize(length);
  return ReadAll(fd, body->data(), body->size(), deadline);
}

// --- Credentials -------------------------------------------------------------

std::mutex g_cred_mutex;
// When set, replaces the kernel's answer about a peer; empty means SO_PEERCRED is asked.
std::function<bool(int, PeerCredentials*)> g_cred_source;

bool ReadPeerCredentials(int fd, PeerCredentials* out) {
  ucred c{};
  socklen_t len = sizeof c;
  // The kernel supplies these values for a Unix socket; they are not something the peer writes
  // into the stream.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &len) != 0) return false;
  out->pid = c.pid;
  out->uid = c.uid;
  out->gid = c.gid;
  return true;
}

// The peer on fd runs as this user; its credentials in *out.
bool PeerIsSameUser(int fd, PeerCredentials* out) {
  std::function<bool(int, PeerCredentials*)> source;
  {
    std::lock_guard<std::mutex> lock(g_cred_mutex);
    // Copied so that the call below runs without the lock and the function may itself change the
    // source.
    source = g_cred_source;
  }
  bool got = source ? source(fd, out) : ReadPeerCredentials(fd, out);
  if (!got) return false;
  if (out->uid != ::geteuid()) {
    Log("refused a peer of user " + std::to_string(out->uid) + " (pid " + std::to_string(out->pid) + ")");
    return false;
  }
  return true;
}

// --- Directory and sockets ---------------------------------------------------

// The folder exists, is ours, is no symlink and is closed to others.
bool MakeSafeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat does not follow a symlink, so a link to a folder fails the directory test below.
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  // Mode 0755 leaves 0055 under the mask and is narrowed to 0700; an existing 0700 folder is left
  // as it is.
  if ((st.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::string SocketPath(const std::string& dir, pid_t pid) { return dir + "/" + std::to_string(pid) + ".sock"; }

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The terminator needs a place too: with Linux's 108-byte sun_path the longest path has 107
  // characters.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Other processes with a socket in the bus directory, lowest pid first.
std::vector<pid_t> PeerPids(const std::string& dir) {
  std::vector<pid_t> pids;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return pids;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    // The shortest name that fits is one digit and the ending, as in "7.sock", which is six
    // characters.
    if (name.size() < 6 || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
    std::string digits = name.substr(0, name.size() - 5);
    // Nine digits at most, so the number fits a 32-bit pid_t without overflow.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit) || digits.size() > 9) continue;
    pid_t pid = static_cast<pid_t>(std::atol(digits.c_str()));
    // Our own socket is left out, so a search or a broadcast does not come back to this process.
    if (pid > 0 && pid != ::getpid()) pids.push_back(pid);
  }
  ::closedir(d);
  // readdir gives no fixed order; sorting makes FindRemote pick the same process each time when
  // several match.
  std::sort(pids.begin(), pids.end());
  return pids;
}

// A connection to the bus socket of pid that passed the credential check.
Fd Connect(const std::string& dir, pid_t pid) {
  std::string path = SocketPath(dir, pid);
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return Fd();
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Fd();
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // Nobody listens: the socket of a process that ended without cleaning up.
    if (errno == ECONNREFUSED) ::unlink(path.c_str());
    return Fd();
  }
  PeerCredentials cred;
  // The calling side checks as well as the listening side, since a file name with a pid does not
  // show who is listening behind it.
  if (!PeerIsSameUser(fd.get(), &cred)) return Fd();
  return fd;
}

// One request to pid and its answer.
bool Exchange(pid_t pid, const std::vector<unsigned char>& request, std::vector<unsigned char>* answer,
              DWORD timeout_ms, bool serve_while_waiting);

// --- Process state -------------------------------------------------------------

struct Window {
  // Travels between processes in place of the HWND, which means something only in the process that
  // owns it.
  DWORD id;
  HWND hwnd;
  std::wstring class_name;
  std::wstring caption;
};

struct Incoming {
  DWORD target;  // 0 = every announced window
  Envelope message;
  pid_t pid;
  int reply_fd;  // an open connection for a send, -1 for a post
};

// The mutex guards the fields below it, except event_fd, which is set once in S() and then read
// without the lock.
struct State {
  std::mutex mutex;
  std::vector<Window> windows;
  // Starts at 1 because 0 is taken: it means "no window" in a search answer and "every window" as
  // a target.
  DWORD next_id = 1;
  std::deque<Incoming> queue;
  DeliverFn deliver;
  int event_fd = -1;
  int listen_fd = -1;
  std::string socket_path;
  std::unique_ptr<WorkerThread> listener;
  // The default value matches no running thread, so no thread counts as the dispatch thread before
  // SetDispatchThread.
  std::thread::id dispatch_thread;
  bool started = false;
};

State& S() {
  static State* s = [] {
    auto* st = new State;  // lives for the whole process; threads may still use it at exit
    // Non-blocking, so the read in DispatchIncoming returns at once when it is called with nothing
    // signalled.
    st->event_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return st;
  }();
  return *s;
}

// Set around each delivery and read by CurrentSource, so a handler can learn where its message
// comes from.
thread_local MessageSource t_source;

void Reply(int fd, const std::vector<unsigned char>& body) {
  // The result is not used: a peer that has gone away loses only its answer.
  WriteAll(fd, wire::Frame(body), DeadlineIn(kIoTimeoutMs));
}

void Enqueue(Incoming in) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.queue.size() >= kMaxQueued) {
      Log("incoming queue full, message dropped");
      // The queue owns reply_fd from the call on, so a dropped send has to be closed here; the
      // sender then sees the end of the connection and need not wait out its time.
      if (in.reply_fd >= 0) ::close(in.reply_fd);
      return;
    }
    s.queue.push_back(std::move(in));
  }
  // Signalled after the push, so a woken thread finds the message. Several writes add up in the
  // counter, and one read clears them all.
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(s.event_fd, &one, sizeof one);
}

bool KnownTarget(DWORD id) {
  // A broadcast is accepted even when no window is announced.
  if (id == 0) return true;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return std::any_of(s.windows.begin(), s.windows.end(), [&](const Window& w) { return w.id == id; });
}

// Answers one whole request read from a connection of a checked peer.
void Serve(Fd fd, const PeerCredentials& cred, const std::vector<unsigned char>& body) {
  wire::Request q;
  // Returning closes the connection through Fd, so the sender of an undecodable request gets an
  // end of stream and no answer.
  if (!wire::DecodeRequest(body, &q)) return;
  if (q.kind == wire::kFind) {
    HWND found = FindLocal(q.has_class ? q.class_name.c_str() : nullptr, q.has_caption ? q.caption.c_str() : nullptr);
    // A null handle gives id 0, which FindRemote takes as "not here". The same comes out when the
    // window is withdrawn between the two look-ups.
    Reply(fd.get(), wire::EncodeFindAnswer(WindowId(found)));
    return;
  }
  // Checked here although Post and Send check too, because the bytes come from another process.
  // The refusal has the form that the sender's decoder expects for its kind.
  if (!IsTransportable(q.envelope) || !KnownTarget(q.target)) {
    Reply(fd.get(), q.kind == wire::kSend ? wire::EncodeSendAnswer(false, 0) : wire::EncodePostAnswer(false));
    return;
  }
  if (q.kind == wire::kPost) {
    // Queued before the answer, so a sender that goes on knows it is there.
    Enqueue(Incoming{q.target, std::move(q.envelope), cred.pid, -1});
    Reply(fd.get(), wire::EncodePostAnswer(true));
  } else {
    // Release keeps the connection open past this function; DispatchIncoming answers on it and
    // closes it.
    Enqueue(Incoming{q.target, std::move(q.envelope), cred.pid, fd.Release()});
  }
}

// A connection whose request is still arriving. Each has its own deadline,
// so a peer that connects and says nothing holds up no one else.
struct Pending {
  Fd fd;
  PeerCredentials cred;
  Clock::time_point deadline;
  std::vector<unsigned char> bytes;  // the frame read so far, header first
};
constexpr size_t kMaxPending = 128;

enum class ReadState { kMore, kWhole, kBad };

// Reads what has arrived; a whole frame leaves its body in *body.
ReadState ReadSome(Pending& p, std::vector<unsigned char>* body) {
  for (;;) {
    // Works in two steps: first only the header is asked for, then the header's length raises
    // need. A 20-byte body makes it kHeaderSize + 20, so no byte beyond the frame is read.
    size_t need = wire::kHeaderSize;
    if (p.bytes.size() >= wire::kHeaderSize) {
      std::uint32_t length = 0;
      if (!wire::BodyLength(p.bytes.data(), &length)) return ReadState::kBad;
      need += length;
      // Tested before the next recv, so a frame with an empty body is whole at once; a recv of
      // zero bytes would return 0 and look like a closed connection.
      if (p.bytes.size() == need) {
        body->assign(p.bytes.begin() + wire::kHeaderSize, p.bytes.end());
        return ReadState::kWhole;
      }
    }
    size_t have = p.bytes.size();
    p.bytes.resize(need);
    ssize_t n = ::recv(p.fd.get(), p.bytes.data() + have, need - have, MSG_DONTWAIT);
    // Shrinks the buffer back to what really arrived, since its size is the record of progress for
    // the next call.
    p.bytes.resize(have + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadState::kMore;
    return ReadState::kBad;  // closed before the frame was whole, or failed
  }
}

void AcceptWaiting(int listen_fd, std::vector<Pending>& pending) {
  for (;;) {
    Fd conn(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (conn.get() < 0) return;  // none left (or a transient failure; poll tells again)
    PeerCredentials cred;
    // Leaving the loop body closes conn, so a refused peer is simply disconnected.
    if (!PeerIsSameUser(conn.get(), &cred)) continue;
    if (pending.size() >= kMaxPending) {
      Log("too many connections waiting; the oldest is dropped");
      // New connections go to the back and the loop keeps their order, so the front one has waited
      // longest.
      pending.erase(pending.begin());
    }
    pending.push_back(Pending{std::move(conn), cred, DeadlineIn(kIoTimeoutMs), {}});
  }
}

// One poll loop over the listening socket and every connection still
// arriving: requests are served in the order they become whole.
void ListenLoop(HANDLE stop) {
  int listen_fd;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    listen_fd = S().listen_fd;
  }
  std::vector<Pending> pending;
  std::vector<pollfd> fds;
  for (;;) {
    // Slot 0 is the listening socket and slot 1 the stop event, so pending[i] belongs to fds[i +
    // 2]. The set is rebuilt each round because pending changes.
    fds.assign({{listen_fd, POLLIN, 0}, {EventPollFd(stop), POLLIN, 0}});
    auto next = Clock::time_point::max();
    for (const Pending& p : pending) {
      fds.push_back({p.fd.get(), POLLIN, 0});
      // poll sleeps no longer than the nearest deadline, so a silent connection is closed on time
      // even if nothing else happens.
      next = std::min(next, p.deadline);
    }
    int r = ::poll(fds.data(), fds.size(), RemainingMs(next));
    // After a signal r is negative: no revents are looked at in this round, but the deadlines
    // still are.
    if (r < 0 && errno != EINTR) return;
    if (fds[1].revents) return;
    // Connections first, in the order of the poll set; new ones join after.
    std::vector<Pending> still;
    for (size_t i = 0; i < pending.size(); ++i) {
      Pending& p = pending[i];
      if (r > 0 && fds[i + 2].revents) {
        std::vector<unsigned char> body;
        ReadState state = ReadSome(p, &body);
        if (state == ReadState::kWhole) Serve(std::move(p.fd), p.cred, body);
        // A served or broken connection is not carried over to still; whatever descriptor it still
        // owns is closed when pending is replaced.
        if (state != ReadState::kMore) continue;
      }
      // The deadline was fixed when the connection was accepted, so bytes that trickle in do not
      // extend it.
      if (Clock::now() >= p.deadline) continue;  // silent too long: closed
      still.push_back(std::move(p));
    }
    pending = std::move(still);
    if (r > 0 && (fds[0].revents & POLLIN)) AcceptWaiting(listen_fd, pending);
  }
}

bool IsDispatchThread() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.dispatch_thread == std::this_thread::get_id();
}

bool Exchange(pid_t pid, const std::vector<unsigned char>& request, std::vector<unsigned char>* answer,
              DWORD timeout_ms, bool serve_while_waiting) {
  std::string dir = Directory();
  if (dir.empty()) return false;
  Fd fd = Connect(dir, pid);
  if (fd.get() < 0) return false;
  auto deadline = DeadlineIn(timeout_ms);
  // Writing gets a second at most, even for an unlimited send: a timeout of 5000 allows 1000 here,
  // one of 200 allows 200. The answer is measured against the whole timeout.
  if (!WriteAll(fd.get(), wire::Frame(request), DeadlineIn(std::min<DWORD>(timeout_ms, kIoTimeoutMs)))) return false;
  // Two processes that send to each other at the same moment would otherwise both block, each
  // waiting for the other's dispatch thread. Other threads just wait, as messages are delivered on
  // the dispatch thread.
  if (serve_while_waiting && IsDispatchThread()) {
    // Keep serving messages from outside while the peer works on ours.
    for (;;) {
      pollfd fds[2] = {{fd.get(), POLLIN, 0}, {S().event_fd, POLLIN, 0}};
      int r = ::poll(fds, 2, RemainingMs(deadline));
      if (r == 0) return false;
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Our own answer goes first; further incoming messages stay queued and signalled for later.
      if (fds[0].revents) break;
      // Runs deliver inside a Send that has not returned, so handlers have to cope with being
      // entered again.
      if (fds[1].revents) DispatchIncoming();
    }
  }
  return ReadFrame(fd.get(), answer, deadline);
}

bool Deliverable(HWND remote, pid_t* pid, DWORD* id) {
  if (!IsRemote(remote)) return false;
  auto v = reinterpret_cast<std::uintptr_t>(remote);
  *pid = static_cast<pid_t>((v >> 32) & 0x3FFFFFFF);
  *id = static_cast<DWORD>(v & 0xFFFFFFFF);
  // Id 0 is refused, so a single handle cannot turn into the target that means every window.
  return *pid > 0 && *id != 0;
}

}  // namespace

MessageSource CurrentSource() { return t_source; }

bool IsTransportable(const Envelope& e) {
  if (e.message == kCopyDataMessage) return e.data.size() <= kMaxCopyData;
  // Besides copy-data, only numbers from 0xC000 to 0xFFFF pass, the range Windows uses for
  // registered messages, and they may carry no data block.
  return e.message >= 0xC000 && e.message <= 0xFFFF && e.data.empty() && e.data_kind == 0;
}

void SetPeerCredentialsSource(std::function<bool(int, PeerCredentials*)> source) {
  std::lock_guard<std::mutex> lock(g_cred_mutex);
  g_cred_source = std::move(source);
}

std::string Directory() {
  std::string dir;
  // A relative value is ignored, since the path would then depend on the current folder of each
  // process.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/') {
    dir = std::string(run) + "/zelmora";
  } else {
    dir = "/tmp/zelmora-" + std::to_string(::geteuid());
  }
  // Room for "/<pid>.sock" in a socket address.
  if (dir.size() + 20 >= sizeof(sockaddr_un::sun_path)) {
    // With a 108-byte sun_path the folder may have 87 characters: 87 + 20 is 107, while 88 + 20
    // reaches 108 and is refused.
    Log("directory path too long: " + dir);
    return {};
  }
  // Runs on each call, so every exchange checks the folder's owner and mode again.
  if (!MakeSafeDirectory(dir)) {
    Log("directory unusable: " + dir);
    return {};
  }
  return dir;
}

bool Start() {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.started) return true;
  }
  std::string dir = Directory();
  if (dir.empty()) return false;
  std::string path = SocketPath(dir, ::getpid());
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return false;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  ::unlink(path.c_str());  // left by an earlier process with our pid
  // bind creates the socket file with the process's mask, so the file is closed to other users
  // from its first moment. The mask is shared by all threads and is put back right after.
  mode_t old_mask = ::umask(0077);
  int bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old_mask);
  // Non-blocking, because AcceptWaiting accepts until nothing is left and would otherwise hang on
  // the last round.
  if (bound != 0 || ::listen(fd.get(), SOMAXCONN) != 0 || ::fcntl(fd.get(), F_SETFL, O_NONBLOCK) != 0) {
    Log("cannot listen on " + path + ": " + std::strerror(errno));
    return false;
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  // Stored before the thread starts: ListenLoop reads it first thing, and waits for this lock if
  // it gets there sooner.
  s.listen_fd = fd.Release();
  s.socket_path = path;
  s.listener = std::make_unique<WorkerThread>();
  s.started = true;
  s.listener->Start(ListenLoop, L"bus listener");
  return true;
}

void Stop() {
  State& s = S();
  std::unique_ptr<WorkerThread> listener;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.started) return;
    // Taken out so the thread is stopped without the lock; ListenLoop and Serve take the same
    // mutex and could not finish while it is held.
    listener = std::move(s.listener);
  }
  listener->Stop(kIoTimeoutMs * 2);
  std::lock_guard<std::mutex> lock(s.mutex);
  ::close(s.listen_fd);
  s.listen_fd = -1;
  ::unlink(s.socket_path.c_str());
  s.started = false;
  for (Incoming& in : s.queue) {
    // A sender still waiting sees its connection end, so its Send returns false early.
    if (in.reply_fd >= 0) ::close(in.reply_fd);
  }
  s.queue.clear();
}

void Announce(HWND hwnd, const std::wstring& class_name, const std::wstring& caption) {
  if (!hwnd) return;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (Window& w : s.windows) {
    // A window announced again keeps its id, so handles that other processes already hold stay
    // good.
    if (w.hwnd == hwnd) {
      w.class_name = class_name;
      w.caption = caption;
      return;
    }
  }
  s.windows.push_back(Window{s.next_id++, hwnd, class_name, caption});
}

void SetCaption(HWND hwnd, const std::wstring& caption) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (Window& w : s.windows) {
    if (w.hwnd == hwnd) w.caption = caption;
  }
}

void Withdraw(HWND hwnd) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The id is not given to the next window, so a message sent to an old handle is refused and does
  // not reach a stranger.
  s.windows.erase(std::remove_if(s.windows.begin(), s.windows.end(), [&](const Window& w) { return w.hwnd == hwnd; }),
                  s.windows.end());
}

DWORD WindowId(HWND hwnd) {
  if (!hwnd) return 0;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const Window& w : s.windows) {
    if (w.hwnd == hwnd) return w.id;
  }
  return 0;
}

HWND FindLocal(const wchar_t* class_name, const wchar_t* caption) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const Window& w : s.windows) {
    // A null argument matches everything; a given one has to be equal, case included. The window
    // announced first wins.
    if (class_name && w.class_name != class_name) continue;
    if (caption && w.caption != caption) continue;
    return w.hwnd;
  }
  return nullptr;
}

bool IsRemote(HWND hwnd) { return (reinterpret_cast<std::uintptr_t>(hwnd) & kRemoteTag) != 0; }

HWND MakeRemote(pid_t pid, DWORD window_id) {
  // Bit 62 is the tag, bits 32 to 61 hold the pid and the low 32 bits the window id. Process 1234
  // and window 5 give 0x400004D200000005.
  auto v = kRemoteTag | (static_cast<std::uintptr_t>(pid & 0x3FFFFFFF) << 32) | window_id;
  return reinterpret_cast<HWND>(v);
}

pid_t ProcessOf(HWND remote) {
  pid_t pid;
  DWORD id;
  // Gives 0 for a local handle and for one whose pid or id is 0.
  return Deliverable(remote, &pid, &id) ? pid : 0;
}

HWND FindRemote(const wchar_t* class_name, const wchar_t* caption) {
  std::string dir = Directory();
  if (dir.empty()) return nullptr;
  const std::vector<unsigned char> request = wire::EncodeFind(class_name, caption);
  for (pid_t pid : PeerPids(dir)) {
    std::vector<unsigned char> answer;
    DWORD id = 0;
    // No serving while waiting: the peer's listener thread answers searches itself, so its
    // dispatch thread may be busy. A peer that fails is skipped.
    if (!Exchange(pid, request, &answer, kIoTimeoutMs, false)) continue;
    if (wire::DecodeFindAnswer(answer, &id) && id != 0) return MakeRemote(pid, id);
  }
  return nullptr;
}

namespace {
bool PostTo(pid_t pid, DWORD id, const Envelope& message) {
  std::vector<unsigned char> answer;
  bool accepted = false;
  if (!Exchange(pid, wire::EncodeMessage(wire::kPost, id, message), &answer, kIoTimeoutMs, false)) return false;
  return wire::DecodePostAnswer(answer, &accepted) && accepted;
}
}  // namespace

bool Post(HWND remote, const Envelope& message) {
  pid_t pid;
  DWORD id;
  // Id 0 does not pass Deliverable, so reaching every window goes only through PostToAllOthers.
  if (!Deliverable(remote, &pid, &id) || !IsTransportable(message)) return false;
  return PostTo(pid, id, message);
}

int PostToAllOthers(const Envelope& message) {
  if (!IsTransportable(message)) return 0;
  std::string dir = Directory();
  if (dir.empty()) return 0;
  int reached = 0;
  // Counts processes that accepted the message, not windows that handled it.
  for (pid_t pid : PeerPids(dir)) reached += PostTo(pid, 0, message) ? 1 : 0;
  return reached;
}

bool Send(HWND remote, const Envelope& message, DWORD timeout_ms, LRESULT* result) {
  pid_t pid;
  DWORD id;
  if (!Deliverable(remote, &pid, &id) || !IsTransportable(message)) return false;
  std::vector<unsigned char> answer;
  bool delivered = false;
  LRESULT value = 0;
  // False does not prove that nothing happened: after a time-out the message can still be in the
  // peer's queue and be delivered later.
  if (!Exchange(pid, wire::EncodeMessage(wire::kSend, id, message), &answer, timeout_ms, true)) return false;
  if (!wire::DecodeSendAnswer(answer, &delivered, &value) || !delivered) return false;
  if (result) *result = value;
  return true;
}

void SetDeliver(DeliverFn deliver) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Without a deliver function messages are still taken from the queue, and sends are answered as
  // not delivered.
  s.deliver = std::move(deliver);
}

// For the dispatch thread's own poll: when it becomes readable, call DispatchIncoming, which
// clears it.
int IncomingFd() { return S().event_fd; }

void SetDispatchThread() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.dispatch_thread = std::this_thread::get_id();
}

void DispatchIncoming() {
  State& s = S();
  std::uint64_t count;
  // Cleared before the queue is emptied. A message that arrives later signals again; clearing
  // afterwards could swallow that signal and leave the message lying.
  [[maybe_unused]] ssize_t n = ::read(s.event_fd, &count, sizeof count);
  for (;;) {
    Incoming in;
    DeliverFn deliver;
    std::vector<HWND> targets;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.queue.empty()) return;
      in = std::move(s.queue.front());
      s.queue.pop_front();
      // The function and the window list are copied under the lock and used without it, so a
      // handler may announce or withdraw windows or send messages itself.
      deliver = s.deliver;
      for (const Window& w : s.windows) {
        if (in.target == 0 || w.id == in.target) targets.push_back(w.hwnd);
      }
    }
    LRESULT result = 0;
    bool delivered = false;
    if (deliver && !targets.empty()) {
      // Saved because deliveries nest: a handler that calls Send can end up in here again, and its
      // own source must be back afterwards.
      MessageSource saved = t_source;
      t_source = MessageSource{Origin::kOtherProcess, in.pid};
      // With several windows, the result of the last one remains.
      for (HWND h : targets) result = deliver(h, in.message);
      t_source = saved;
      delivered = true;
    }
    // A send is answered even when its window was withdrawn while it was queued; delivered is then
    // false.
    if (in.reply_fd >= 0) {
      Reply(in.reply_fd, wire::EncodeSendAnswer(delivered, result));
      ::close(in.reply_fd);
    }
  }
}

}  // namespace platform::bus
