// The desktop bus between two real processes: this test binary starts a copy
// of itself as the peer (the BusPeer.Serve test, which runs only when
// ZEL_BUS_ROLE is set) and talks to it through the bus directory.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>

#include "platform/msg/bus.h"
#include "platform/sync/sync.h"

namespace bus = platform::bus;

namespace {

HWND FakeWindow(std::uintptr_t n) { return reinterpret_cast<HWND>(n * 16); }

// Registered message numbers the two sides agree on.
constexpr UINT kPing = 0xC101, kPong = 0xC102, kNote = 0xC103, kUnknown = 0xC1FF;

bus::Envelope Registered(UINT message, WPARAM wp = 0, LPARAM lp = 0) {
  bus::Envelope e;
  e.message = message;
  e.wparam = wp;
  e.lparam = lp;
  return e;
}

bus::Envelope CopyData(ULONG_PTR kind, std::vector<unsigned char> bytes) {
  bus::Envelope e;
  e.message = bus::kCopyDataMessage;
  e.data_kind = kind;
  e.data = std::move(bytes);
  return e;
}

// A peer process: the control pipe ends it; its exit status is the number of
// messages its window received.
class Peer {
 public:
  explicit Peer(const std::string& role) {
    int control[2], ready[2];
    EXPECT_EQ(::pipe2(control, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(control[0], 0);
      ::dup2(ready[1], 3);
      ::setenv("ZEL_BUS_ROLE", role.c_str(), 1);
      const char* argv[] = {"peer", "--gtest_filter=BusPeer.Serve", nullptr};
      ::execv("/proc/self/exe", const_cast<char**>(argv));
      ::_exit(127);
    }
    ::close(control[0]);
    ::close(ready[1]);
    control_ = control[1];
    char c = 0;
    pollfd p{ready[0], POLLIN, 0};
    ready_ = ::poll(&p, 1, 10000) > 0 && ::read(ready[0], &c, 1) == 1 && c == 'R';
    ::close(ready[0]);
  }
  ~Peer() {
    if (pid_ > 0) Finish();
  }
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }
  // Ends the peer; its exit status.
  int Finish() {
    ::close(control_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int control_ = -1;
  bool ready_ = false;
};

class BusTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    saved_ = base ? base : "";
    std::string templ = std::string(base && *base ? base : "/tmp") + "/bus.XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root_ = templ;
    ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    bus::SetDispatchThread();
    ASSERT_TRUE(bus::Start());
    bus::Announce(FakeWindow(1), L"ParentClass", L"Parent");
    bus::SetDeliver([this](HWND target, const bus::Envelope& e) -> LRESULT {
      received_.push_back(e);
      sources_.push_back(bus::CurrentSource());
      return e.message == kPong ? 7 : 0;
    });
  }
  void TearDown() override {
    bus::Stop();
    bus::Withdraw(FakeWindow(1));
    bus::SetPeerCredentialsSource(nullptr);
    bus::SetDeliver(nullptr);
    ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
  }
  std::string saved_;
  std::string root_;
  std::vector<bus::Envelope> received_;
  std::vector<bus::MessageSource> sources_;
};

TEST_F(BusTest, DirectoryIsPrivateToTheUser) {
  std::string dir = bus::Directory();
  ASSERT_FALSE(dir.empty());
  struct stat st {};
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());

  // A directory that others could enter is closed again; a symlink is refused.
  ::chmod(dir.c_str(), 0755);
  ASSERT_FALSE(bus::Directory().empty());
  ::lstat(dir.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string other = root_ + "/elsewhere";
  ::mkdir(other.c_str(), 0700);
  std::string link_root = root_ + "/linked";
  ::mkdir(link_root.c_str(), 0700);
  ASSERT_EQ(::symlink(other.c_str(), (link_root + "/zelmora").c_str()), 0);
  ::setenv("XDG_RUNTIME_DIR", link_root.c_str(), 1);
  EXPECT_TRUE(bus::Directory().empty());
  ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
}

TEST_F(BusTest, RemoteHandlesAreTaggedAndNeverLocal) {
  HWND h = bus::MakeRemote(4321, 9);
  EXPECT_TRUE(bus::IsRemote(h));
  EXPECT_FALSE(bus::IsRemote(FakeWindow(1)));
  EXPECT_FALSE(bus::IsRemote(nullptr));
  // A local window is found locally by class, caption or both.
  EXPECT_EQ(bus::FindLocal(L"ParentClass", nullptr), FakeWindow(1));
  EXPECT_EQ(bus::FindLocal(nullptr, L"Parent"), FakeWindow(1));
  EXPECT_EQ(bus::FindLocal(L"ParentClass", L"Other"), nullptr);
}

TEST_F(BusTest, TwoProcessesExchangeRegisteredMessagesAndCopyData) {
  Peer peer("echo");
  ASSERT_TRUE(peer.ready());

  HWND remote = bus::FindRemote(L"PeerClass", L"Peer");
  ASSERT_NE(remote, nullptr);
  EXPECT_TRUE(bus::IsRemote(remote));
  EXPECT_EQ(bus::FindRemote(L"PeerClass", L"Nobody"), nullptr);
  EXPECT_EQ(bus::FindRemote(L"NoSuchClass", nullptr), nullptr);

  // The peer's handler sends "Pong" back to us while we wait for its answer.
  LRESULT result = 0;
  ASSERT_TRUE(bus::Send(remote, Registered(kPing, 4, 5), 5000, &result));
  EXPECT_EQ(result, 4 * 100 + 5 * 10 + 7);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].message, kPong);
  EXPECT_EQ(sources_[0].origin, bus::Origin::kOtherProcess);
  EXPECT_EQ(sources_[0].pid, peer.pid());
  EXPECT_EQ(bus::CurrentSource().origin, bus::Origin::kThisProcess);

  std::vector<unsigned char> block(2000);
  std::iota(block.begin(), block.end(), 0);
  ASSERT_TRUE(bus::Send(remote, CopyData(2, block), 5000, &result));
  EXPECT_EQ(result, 2 * 1000000 + std::accumulate(block.begin(), block.end(), 0));

  // Posts are queued in the peer; one it has no use for is ignored there.
  EXPECT_TRUE(bus::Post(remote, Registered(kNote, 1, 1)));
  EXPECT_TRUE(bus::Post(remote, Registered(kUnknown, 1, 1)));
  EXPECT_EQ(bus::PostToAllOthers(Registered(kNote, 0, 1)), 1);
  EXPECT_EQ(peer.Finish(), 4);  // two sends, two notes
}

TEST_F(BusTest, MalformedOrOversizedMessagesAreNotSent) {
  Peer peer("echo");
  ASSERT_TRUE(peer.ready());
  HWND remote = bus::FindRemote(L"PeerClass", nullptr);
  ASSERT_NE(remote, nullptr);
  struct Case {
    const char* what;
    bus::Envelope e;
  } cases[] = {
      {"not a registered message", Registered(0x0111)},
      {"zero", Registered(0)},
      {"block too large", CopyData(1, std::vector<unsigned char>(bus::kMaxCopyData + 1))},
      {"bytes on a registered message",
       [] {
         auto e = CopyData(1, {1});
         e.message = kPing;
         return e;
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(bus::Post(remote, c.e)) << c.what;
  }
  // A window id the peer does not have is refused by the peer.
  EXPECT_FALSE(bus::Post(bus::MakeRemote(peer.pid(), 999), Registered(kPing)));
  // Handles that are not remote never reach the bus.
  EXPECT_FALSE(bus::Post(FakeWindow(1), Registered(kPing)));
  EXPECT_EQ(peer.Finish(), 0);
}

TEST_F(BusTest, PeersOfAnotherUserAreRefused) {
  // The peer sees every caller as another user: it answers nothing.
  {
    Peer peer("foreign");
    ASSERT_TRUE(peer.ready());
    HWND remote = bus::MakeRemote(peer.pid(), 1);
    EXPECT_FALSE(bus::Post(remote, Registered(kPing)));
    EXPECT_EQ(bus::FindRemote(L"PeerClass", nullptr), nullptr);
    EXPECT_EQ(peer.Finish(), 0);
  }
  // We see the peer as another user: we do not talk to it.
  {
    Peer peer("echo");
    ASSERT_TRUE(peer.ready());
    bus::SetPeerCredentialsSource([](int, bus::PeerCredentials* c) {
      c->pid = 1;
      c->uid = ::geteuid() + 1;
      return true;
    });
    EXPECT_EQ(bus::FindRemote(L"PeerClass", nullptr), nullptr);
    EXPECT_FALSE(bus::Post(bus::MakeRemote(peer.pid(), 1), Registered(kPing)));
    bus::SetPeerCredentialsSource(nullptr);
    EXPECT_EQ(peer.Finish(), 0);
  }
}

TEST_F(BusTest, StaleSocketsOfEndedProcessesAreSkippedAndRemoved) {
  Peer peer("echo");
  ASSERT_TRUE(peer.ready());
  pid_t pid = peer.pid();
  // A peer killed without cleaning up leaves its socket behind.
  ::kill(pid, SIGKILL);
  peer.Finish();
  std::string sock = bus::Directory() + "/" + std::to_string(pid) + ".sock";
  ASSERT_EQ(::access(sock.c_str(), F_OK), 0);
  EXPECT_EQ(bus::FindRemote(L"PeerClass", nullptr), nullptr);
  EXPECT_NE(::access(sock.c_str(), F_OK), 0);
}

// --- The peer side ------------------------------------------------------------

TEST(BusPeer, Serve) {
  const char* role = std::getenv("ZEL_BUS_ROLE");
  if (!role) GTEST_SKIP() << "runs only as the peer of a bus test";
  std::string r = role;
  if (r == "foreign") {
    bus::SetPeerCredentialsSource([](int, bus::PeerCredentials* c) {
      c->pid = 1;
      c->uid = ::geteuid() + 1;
      return true;
    });
  }
  int received = 0;
  bus::SetDispatchThread();
  bus::SetDeliver([&](HWND, const bus::Envelope& e) -> LRESULT {
    if (e.message == bus::kCopyDataMessage) {
      ++received;
      return static_cast<LRESULT>(e.data_kind * 1000000 + std::accumulate(e.data.begin(), e.data.end(), 0));
    }
    if (e.message == kNote) ++received;
    if (e.message != kPing) return 0;  // what this peer has no use for
    ++received;
    LRESULT pong = 0;
    if (HWND parent = bus::FindRemote(L"ParentClass", nullptr)) {
      bus::Send(parent, Registered(kPong), 5000, &pong);
    }
    return static_cast<LRESULT>(e.wparam * 100 + e.lparam * 10) + pong;
  });
  if (!bus::Start()) ::_exit(100);
  bus::Announce(FakeWindow(2), L"PeerClass", L"Peer");
  if (::write(3, "R", 1) != 1) ::_exit(101);
  for (;;) {
    pollfd p[2] = {{bus::IncomingFd(), POLLIN, 0}, {0, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[0].revents) bus::DispatchIncoming();
    if (p[1].revents) {
      char c;
      if (::read(0, &c, 1) <= 0) break;
    }
  }
  // Let posts already accepted reach the window before reporting.
  bus::DispatchIncoming();
  bus::Stop();
  ::_exit(received);
}

}  // namespace

namespace {

TEST_F(BusTest, NamedMutexIsALockFileHeldWhileOpen) {
  SetLastError(0);
  HANDLE first = CreateMutexW(nullptr, TRUE, L"Gaming device");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  struct stat st {};
  ASSERT_EQ(::stat((bus::Directory() + "/Gaming device.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  HANDLE second = CreateMutexW(nullptr, TRUE, L"Gaming device");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(second);
  CloseHandle(first);

  HANDLE again = CreateMutexW(nullptr, TRUE, L"Gaming device");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(again);

  // A name cannot reach outside the bus directory.
  HANDLE odd = CreateMutexW(nullptr, TRUE, L"../escape");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(::access((bus::Directory() + "/___escape.lock").c_str(), F_OK), 0);
  CloseHandle(odd);
}

// Whatever stands in the lock's place, every copy still meets one lock: the
// first takes it, the next sees it held, and it is free again once released.
TEST_F(BusTest, TheInstanceLockHoldsWhenItsPlaceIsBroken) {
  struct Case {
    const char* what;
    std::function<void(const std::string& run, const std::string& config)> breakage;
    bool locked;  // a lock could be made somewhere
  } cases[] = {
      {"the lock path is a folder",
       [](const std::string& run, const std::string&) {
         ::mkdir((run + "/zelmora").c_str(), 0700);
         ::mkdir((run + "/zelmora/Gaming device.lock").c_str(), 0700);
       },
       true},
      {"the lock path is a dangling link",
       [](const std::string& run, const std::string&) {
         ::mkdir((run + "/zelmora").c_str(), 0700);
         ASSERT_EQ(::symlink((run + "/nowhere").c_str(), (run + "/zelmora/Gaming device.lock").c_str()), 0);
       },
       true},
      {"the bus folder path is a file",
       [](const std::string& run, const std::string&) {
         ::close(::open((run + "/zelmora").c_str(), O_CREAT | O_WRONLY, 0600));
       },
       true},
      {"neither place can hold a lock",
       [](const std::string& run, const std::string& config) {
         ::close(::open((run + "/zelmora").c_str(), O_CREAT | O_WRONLY, 0600));
         ::mkdir((config + "/ZELMORA").c_str(), 0700);
         ::mkdir((config + "/ZELMORA/Gaming device.lock").c_str(), 0700);
       },
       false},
  };
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_config = old_config ? old_config : "";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string run = root_ + "/case" + std::to_string(n), config = root_ + "/config" + std::to_string(n);
    ++n;
    ::mkdir(run.c_str(), 0700);
    ::mkdir(config.c_str(), 0700);
    c.breakage(run, config);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    SetLastError(0);
    HANDLE first = CreateMutexW(nullptr, TRUE, L"Gaming device");
    if (!c.locked) {
      EXPECT_EQ(first, nullptr);
      continue;
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = CreateMutexW(nullptr, TRUE, L"Gaming device");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(second);
    CloseHandle(first);
    HANDLE again = CreateMutexW(nullptr, TRUE, L"Gaming device");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(again);
  }
  ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  if (old_config) ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}
}  // namespace

namespace {

// Sends raw bytes to a bus socket and reads whatever comes back.
std::string RawExchange(const std::string& path, const std::vector<unsigned char>& bytes) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "no connection";
  }
  if (!bytes.empty() && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
    ::close(fd);
    return "not sent";
  }
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buf[256];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 3000) > 0) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

std::vector<unsigned char> Frame(std::uint32_t magic, std::uint32_t length, std::vector<unsigned char> body) {
  std::vector<unsigned char> out(8 + body.size());
  std::memcpy(out.data(), &magic, 4);
  std::memcpy(out.data() + 4, &length, 4);
  std::copy(body.begin(), body.end(), out.begin() + 8);
  return out;
}

TEST_F(BusTest, GarbageFromAPeerIsDroppedAndTheListenerGoesOn) {
  Peer peer("echo");
  ASSERT_TRUE(peer.ready());
  std::string path = bus::Directory() + "/" + std::to_string(peer.pid()) + ".sock";
  constexpr std::uint32_t kMagic = 0x5355425A;
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"nothing", {}},
      {"wrong magic", Frame(0x12345678, 4, {1, 0, 0, 0})},
      {"huge length", Frame(kMagic, 0x7FFFFFFF, {1, 0, 0, 0})},
      {"truncated body", Frame(kMagic, 64, {2, 0, 0, 0, 1})},
      {"unknown kind", Frame(kMagic, 4, {9, 0, 0, 0})},
      // A find whose class text claims more bytes than the frame holds.
      {"text past the end", Frame(kMagic, 9, {1, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0x7F})},
      // A post whose block claims 1 GiB.
      {"block past the end", Frame(kMagic, 40, {2, 0, 0, 0, 1, 0, 0, 0, 0x4A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40})},
  };
  for (const Case& c : cases) {
    std::string answer = RawExchange(path, c.bytes);
    EXPECT_NE(answer, "no connection") << c.what;
    EXPECT_NE(answer, "not sent") << c.what;
  }
  // Still serving, and none of it reached the window.
  HWND remote = bus::FindRemote(L"PeerClass", nullptr);
  ASSERT_NE(remote, nullptr);
  EXPECT_TRUE(bus::Post(remote, Registered(kNote)));
  EXPECT_EQ(peer.Finish(), 1);
}

// Peers that connect and then say nothing, or only part of a request, are
// served beside the others: they cost nobody a wait, however many there are.
TEST_F(BusTest, SilentConnectionsHoldUpNoOneElse) {
  Peer peer("echo");
  ASSERT_TRUE(peer.ready());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s",
                (bus::Directory() + "/" + std::to_string(peer.pid()) + ".sock").c_str());
  std::vector<int> silent;
  for (int i = 0; i < 40; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << "connection " << i;
    // Every other one sends half a frame header and stops there.
    if (i % 2) {
      EXPECT_EQ(::send(fd, "ZBU", 3, MSG_NOSIGNAL), 3);
    }
    silent.push_back(fd);
  }
  // Each of these waits at most a second for its answer.
  HWND remote = bus::FindRemote(L"PeerClass", nullptr);
  ASSERT_NE(remote, nullptr);
  EXPECT_TRUE(bus::Post(remote, Registered(kNote)));
  LRESULT result = 0;
  EXPECT_TRUE(bus::Send(remote, CopyData(1, {3, 4}), 1000, &result));
  EXPECT_EQ(result, 1000000 + 7);
  for (int fd : silent) ::close(fd);
  EXPECT_EQ(peer.Finish(), 2);
}

}  // namespace
