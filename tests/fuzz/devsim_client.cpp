// What the HID layer reads from zelmora-devsim: the input holds the
// simulator's answers to a listing and to an open (split by a separator
// line), served by a stand-in on a socket of this process. Everything listed
// goes through the HID layer as the program's device scan takes it: paths,
// descriptors, opening, reading and writing reports.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/backend.h"
#include "platform/hid/hid.h"
#include "platform/hid/socket_wire.h"
#include "tests/fuzz/fuzz_support.h"

namespace hid = platform::hid;
namespace wire = platform::hid::wire;

namespace {

std::mutex g_mutex;
std::string g_listing, g_open;  // the answers, sent as they are

void Serve(int listen_fd) {
  for (;;) {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;  // interrupted by the fuzzer's alarm, or no room: the client tries again
    std::uint8_t type = 0;
    std::vector<std::uint8_t> request;
    std::string answer;
    if (wire::ReceiveFrame(fd, &type, &request)) {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (type == wire::kList || type == wire::kDescribe) answer = g_listing;
      if (type == wire::kOpen) answer = g_open;
      if (type == wire::kWatch) answer = std::string(1, static_cast<char>(wire::kWatchReply)) + std::string(4, '\0');
    }
    // One connection at a time: a watch that stays open would hold up the next listing.
    const bool watch = type == wire::kWatch;
    for (std::size_t at = 0; at < answer.size();) {
      const ssize_t n = ::send(fd, answer.data() + at, answer.size() - at, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    // Whatever the client still sends (reports) is taken until it closes.
    std::uint8_t sink[512];
    for (ssize_t n = 1; !watch && (n > 0 || (n < 0 && errno == EINTR));) n = ::recv(fd, sink, sizeof sink, 0);
    ::close(fd);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string path = fuzz::ScratchFile("run/devsim.sock");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) std::abort();
  std::thread(Serve, fd).detach();
  hid::UnregisterBackend("hidraw");
  hid::RegisterBackend(hid::CreateSocketBackend(path));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::Split(data, size, 2);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_listing.assign(parts[0]);
    g_open.assign(parts[1]);
  }
  std::vector<std::wstring> paths;
  hid::EnumeratePaths(&paths);
  int opened = 0;
  for (const std::wstring& path : paths) {
    hid::PathParts parts_of;
    FUZZ_CHECK(hid::ParseDevicePath(path, &parts_of));
    FUZZ_CHECK(hid::MakeDevicePath(parts_of) == path);
    if (parts_of.backend != "socket" || ++opened > 4) continue;
    hid::DevicePtr device = hid::Open(path, true, true, false);
    if (!device) continue;
    const hid::Caps& caps = hid::GetCaps(*device);
    std::vector<std::uint8_t> buffer(caps.input_report_byte_length + 1u);
    for (int i = 0; i < 8; ++i) {
      if (!hid::Read(*device, buffer.data(), buffer.size(), nullptr, 0, nullptr)) break;
    }
    std::vector<std::uint8_t> report(caps.output_report_byte_length ? caps.output_report_byte_length : 1u, 0);
    report[0] = 4;
    hid::Write(*device, report.data(), report.size(), nullptr, 100, nullptr);
  }
  return 0;
}
