// What zelmora-devsim reads from a client of its socket: the input is the
// client's whole byte stream (frames of a type byte, a length and a payload:
// listings, opens, then output reports for the simulated devices). The
// simulator must answer or close, never hang or fail.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "sim/SimServer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

sim::SimServer* g_server = nullptr;
std::string g_socket;

int Connect() {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, g_socket.c_str(), g_socket.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_socket = fuzz::ScratchFile("run/devsim.sock");
  g_server = new sim::SimServer;
  for (sim::Kind kind : {sim::Kind::Keyboard, sim::Kind::KeyboardReceiver, sim::Kind::Mouse, sim::Kind::MouseReceiver,
                         sim::Kind::MousePad, sim::Kind::Headset})
    g_server->AddDevice(kind);
  g_server->SetFrameMicros(0);
  std::string error;
  if (!g_server->Start(g_socket, &error)) {
    std::fprintf(stderr, "devsim: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = Connect();
  FUZZ_CHECK(fd >= 0);
  // The stream goes out while the answers are taken in, so neither side blocks.
  std::thread writer([&] {
    std::size_t at = 0;
    while (at < size) {
      const ssize_t n = ::send(fd, data + at, size - at, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
  });
  std::uint8_t buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The simulator answers at once; a minute without a word is a hang. The
    // fuzzer's own alarm interrupts the wait now and then.
    int ready;
    do {
      ready = ::poll(&p, 1, 60000);
    } while (ready < 0 && errno == EINTR);
    FUZZ_CHECK(ready == 1);
    ssize_t n;
    do {
      n = ::recv(fd, buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) break;
  }
  writer.join();
  ::close(fd);
  return 0;
}
