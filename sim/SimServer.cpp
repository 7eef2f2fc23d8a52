/*
 * Serves simulated USB devices to other processes of the same user over a Unix stream socket, and
 * changes them through text commands. An accept thread gives each connection its own thread, whose
 * first frame decides whether it lists interfaces, opens one or watches for changes. Device
 * callbacks write the traffic log and tell watchers when a device comes or goes. Separate mutexes
 * guard the device slots, the client list, the watcher list and the log. Stop ends the accept
 * thread first, then the clients, so no connection is added while they are being joined.
 */
#include "sim/SimServer.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/hid/hid.h"
#include "platform/hid/socket_wire.h"
#include "platform/sync/sync.h"

namespace sim {
namespace {

namespace wire = platform::hid::wire;

// Label "mouse", generation 2 and interface 1 give "mouse.g2.i1". The generation makes a
// re-attached device's nodes differ from its old ones.
std::string NodeOf(const std::string& label, int generation, int interface) {
  std::string node = label;
  node += ".g";
  node += std::to_string(generation);
  node += ".i";
  node += std::to_string(interface);
  return node;
}

// Each character outside ASCII becomes one '?'.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Local time with milliseconds. Both parts come from the same clock reading, so they cannot
// disagree when a second rolls over.
std::string TimeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const int millis =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03d", buf, millis);
  return out;
}

// Asks the kernel for the peer's user id instead of trusting anything the peer sends. A failed
// query counts as a stranger.
bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// Splits at runs of whitespace, so no word is empty and a blank line gives none.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

}  // namespace

// An unset or empty XDG_RUNTIME_DIR leads to /tmp, where the user id in the name keeps the sockets
// of different users apart.
std::string DefaultSocketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/zelmora-devsim.sock";
  return "/tmp/zelmora-devsim-" + std::to_string(::getuid()) + ".sock";
}

SimServer::SimServer() = default;

SimServer::~SimServer() { Stop(); }

// The first device of a kind is labelled with the kind's name and later ones are numbered from 2:
// "mouse", "mouse-2", "mouse-3". The number is the count of present slots of that kind plus one,
// which stays unique as long as slots are not removed.
std::string SimServer::AddDevice(Kind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  int same = 0;
  for (const Slot& s : slots_) same += s.device->kind() == kind;
  Slot slot;
  slot.label = KindName(kind);
  if (same > 0) {
    slot.label += '-';
    slot.label += std::to_string(same + 1);
  }
  slot.device = SimDevice::Create(kind);
  slot.device->SetFrameMicros(frame_us_);
  // Copied out because the callback needs it after slot has been moved into the list.
  const std::string label = slot.label;
  // The label is fixed, so the observer needs no lock of ours.
  slot.device->SetObserver(
      [this, label](const SimDevice& device, const LogEntry& entry) { Observe(device, label, entry); });
  slot.device->SetPlugObserver([this] { NotifyWatchers(); });
  slots_.push_back(std::move(slot));
  NotifyWatchers();
  return label;
}

// Takes the exact label only. The shared pointer keeps the device alive after the lock is
// released.
std::shared_ptr<SimDevice> SimServer::FindDevice(const std::string& label) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Slot& s : slots_)
    if (s.label == label) return s.device;
  return nullptr;
}

// A null file turns logging off. Since Observe writes under the same lock, the previous file is no
// longer in use once this returns, and the caller may close it.
void SimServer::SetLog(std::FILE* file) {
  std::lock_guard<std::mutex> lock(log_mutex_);
  log_ = file;
}

// The value is also stored, so devices added later start with the same timing.
void SimServer::SetFrameMicros(std::int64_t micros) {
  std::lock_guard<std::mutex> lock(mutex_);
  frame_us_ = micros;
  for (Slot& s : slots_) s.device->SetFrameMicros(micros);
}

// Writes one line per event: time, label, what happened, then the bytes in hex. When a session
// that carried macro data ends, a second line gives the verdict on the image. log_mutex_ guards
// both the file and the list of labels with such a session, as several devices may report at once.
void SimServer::Observe(const SimDevice& device, const std::string& label, const LogEntry& entry) {
  std::lock_guard<std::mutex> lock(log_mutex_);
  if (!log_) return;
  std::string line = TimeStamp() + " " + label + " ";
  // A macro image is checked when its session ends: the end's reply is
  // followed by what the device made of the image.
  const bool command = entry.bytes.size() == zelproto::kReportSize && entry.bytes[0] == zelproto::kReportId;
  // Zero for opens, closes and other reports, so the comparisons below match command reports only.
  const std::uint8_t cmd = command ? entry.bytes[3] : 0;
  // Looked up before the list changes. The push below happens for kOut and the erase for kIn, so
  // one call never uses the iterator after a push.
  auto open = std::find(macro_sessions_.begin(), macro_sessions_.end(), label);
  // The label is added once however many macro writes the session holds; the end reply removes it.
  if (entry.type == LogEntry::kOut && cmd == zelproto::kCmdMacroData && open == macro_sessions_.end())
    macro_sessions_.push_back(label);
  std::string image;
  if (entry.type == LogEntry::kIn && cmd == zelproto::kCmdEndSession && open != macro_sessions_.end()) {
    macro_sessions_.erase(open);
    const ImageCheck& check = device.Firmware().MacroImage();
    image = TimeStamp() + " " + label + " macro-image ";
    if (check.valid) {
      // Appended piece by piece: "text" + a temporary trips a false -Wrestrict in GCC 12.
      image += "valid, ";
      image += std::to_string(check.event_counts.size());
      image += " records, events";
      for (int n : check.event_counts) {
        image += ' ';
        image += std::to_string(n);
      }
    } else {
      image += "invalid: " + check.error;
    }
    image += "\n";
  }
  switch (entry.type) {
    case LogEntry::kOpen:
      line += "open " + entry.path;
      break;
    case LogEntry::kClose:
      line += "close " + entry.path;
      break;
    case LogEntry::kOut:
      line += "out";
      break;
    case LogEntry::kIn:
      line += "in";
      break;
    case LogEntry::kWriteFailed:
      line += "out-failed";
      break;
  }
  for (std::uint8_t b : entry.bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02x", b);
    line += hex;
  }
  line += "\n";
  // Both lines go out in one call under the lock, so no other device's line falls between them.
  // The flush lets a reader follow the log live.
  std::fputs((line + image).c_str(), log_);
  std::fflush(log_);
}

// Claims the socket path, starts listening and launches the accept thread. False means nothing was
// started, and *error says why, so error must not be null. A socket file left by a server that no
// longer runs is replaced, but a live server or another type of file is left alone.
bool SimServer::Start(const std::string& socket_path, std::string* error) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path needs room for the terminating zero, so a path as long as the array is already too
  // long.
  if (socket_path.empty() || socket_path.size() >= sizeof addr.sun_path) {
    *error = "socket path is empty or too long: " + socket_path;
    return false;
  }
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);

  struct stat st {};
  // lstat looks at the path itself, so a symbolic link is refused as not a socket even if it
  // points to one.
  if (::lstat(socket_path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *error = socket_path + " exists and is not a socket";
      return false;
    }
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Only a listening server accepts a connection; a leftover socket file refuses it and can be
    // unlinked.
    const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) ::close(probe);
    if (live) {
      *error = "another simulator serves " + socket_path;
      return false;
    }
    ::unlink(socket_path.c_str());
  }

  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // The mask must be set before bind, which creates the socket file with these permissions. It
  // applies to the whole process, so it is put back right after.
  const mode_t old_mask = ::umask(0077);  // only this user may connect
  const int bound = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old_mask);
  if (bound != 0 || ::listen(listen_fd_, 16) != 0) {
    *error = "cannot listen on " + socket_path + ": " + std::strerror(errno);
    ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  socket_path_ = socket_path;
  // Cleared before the thread starts, so a server that was stopped can be started again.
  stopping_ = false;
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

// Returns at once when not running, so the destructor may follow an explicit call. Otherwise the
// order matters: stop accepting, wake every client, join them, then remove the socket file.
void SimServer::Stop() {
  if (listen_fd_ < 0) return;
  // Set before the shutdown that wakes accept4, so the accept loop takes the failure as its signal
  // to leave.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The thread is joined before the descriptor is closed, so it cannot call accept4 on a number
  // already reused for something else.
  if (accept_thread_.joinable()) accept_thread_.join();
  ::close(listen_fd_);
  listen_fd_ = -1;
  {
    std::lock_guard<std::mutex> lock(clients_mutex_);
    // Ends blocking reads in the client threads. The descriptors stay open until ReapClients has
    // joined those threads.
    for (auto& c : clients_) ::shutdown(c->fd, SHUT_RDWR);
  }
  ReapClients(true);
  ::unlink(socket_path_.c_str());
}

// Runs on the accept thread until Stop or a lasting accept error.
void SimServer::AcceptLoop() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      // A signal or a peer that gave up before being accepted says nothing about the listening
      // socket, so the loop goes on.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (stopping_) {
      ::close(fd);
      return;
    }
    if (!PeerIsUs(fd)) {
      ::close(fd);
      continue;
    }
    // Finished clients are cleaned up when the next one arrives, so their threads and descriptors
    // wait until then or until Stop.
    ReapClients(false);
    auto client = std::make_unique<Client>();
    client->fd = fd;
    Client* raw = client.get();
    // Held until the thread is stored, so whoever walks the list finds no client without its
    // thread. raw stays valid because moving the unique_ptr does not move the Client.
    std::lock_guard<std::mutex> lock(clients_mutex_);
    clients_.push_back(std::move(client));
    raw->thread = std::thread([this, raw] { Serve(raw); });
  }
}

// Takes clients off the list under the lock but joins them after releasing it, so a slow thread
// does not block others that need the list. With all set it waits for running clients too, which
// must have been shut down first or the join may not return.
void SimServer::ReapClients(bool all) {
  std::list<std::unique_ptr<Client>> finished;
  {
    std::lock_guard<std::mutex> lock(clients_mutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if (all || (*it)->done) {
        finished.push_back(std::move(*it));
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : finished) {
    // Join first, then close: the thread uses the descriptor to its end, and a closed number could
    // be handed to a new connection.
    if (c->thread.joinable()) c->thread.join();
    ::close(c->fd);
  }
}

// Runs on the client's own thread. One connection serves one purpose, chosen by its first frame;
// an unknown type or an undecodable open just ends it.
void SimServer::Serve(Client* client) {
  const int fd = client->fd;
  std::uint8_t type = 0;
  std::vector<std::uint8_t> payload;
  if (wire::ReceiveFrame(fd, &type, &payload)) {
    if (type == wire::kList || type == wire::kDescribe) {
      const std::string node = type == wire::kDescribe ? std::string(payload.begin(), payload.end()) : "";
      std::vector<platform::hid::InterfaceInfo> list = Listing(type == wire::kDescribe ? node : "");
      // Listing takes an empty node as "all", so a describe request without a node must be emptied
      // here.
      if (type == wire::kDescribe && node.empty()) list.clear();
      const std::vector<std::uint8_t> reply = wire::EncodeInterfaces(list);
      wire::SendFrame(fd, wire::kListReply, reply.data(), reply.size());
    } else if (type == wire::kOpen) {
      std::string node;
      bool read = false, write = false;
      if (wire::DecodeOpen(payload, &node, &read, &write)) ServeOpen(fd, node);
    } else if (type == wire::kWatch) {
      ServeWatch(fd);
    }
  }
  ::shutdown(fd, SHUT_RDWR);
  // Set last, because ReapClients may then join this thread and destroy the client.
  client->done = true;
}

// Joins one open handle to one connection for as long as both last. A pump thread sends input
// reports to the client while this thread takes the client's writes. Either side can end the
// other: the pump shuts the socket down when the handle dies, and this thread closes the handle
// when the socket ends.
void SimServer::ServeOpen(int fd, const std::string& node) {
  std::shared_ptr<SimDevice> device;
  int interface = 0;
  std::string path;
  std::shared_ptr<SimHandle> handle;
  if (FindNode(node, &device, &interface, &path)) handle = device->Open(interface, path);
  // The client gets an answer either way; 0 covers an unknown node as well as a device that
  // refused the open.
  const std::uint8_t ok = handle ? 1 : 0;
  if (!wire::SendFrame(fd, wire::kOpenReply, &ok, 1) || !handle) return;

  // Input frames and write answers leave from two threads on one socket; the lock keeps each frame
  // whole.
  std::mutex send_mutex;
  // Input reports flow to the client until the handle dies.
  std::thread pump([&] {
    std::vector<std::uint8_t> buffer(16384);
    for (;;) {
      // Blocks without a time limit and holds no lock meanwhile, so writes are answered while no
      // input arrives. Closing the handle or unplugging the device ends the wait with -1.
      const int n = handle->Read(buffer.data(), buffer.size(), INFINITE, nullptr);
      if (n < 0) break;
      std::lock_guard<std::mutex> lock(send_mutex);
      if (n > 0 && !wire::SendFrame(fd, wire::kInput, buffer.data(), static_cast<std::size_t>(n))) break;
    }
    ::shutdown(fd, SHUT_RDWR);
  });
  std::uint8_t type = 0;
  std::vector<std::uint8_t> payload;
  std::vector<std::vector<std::uint8_t>> run;
  while (wire::ReceiveFrame(fd, &type, &payload)) {
    if (type == wire::kSetOutputRun || type == wire::kSetOutputRunUnanswered) {
      // One report after another, as if each came alone; the first refused ends the run.
      if (!wire::DecodeReports(payload, &run) || run.size() > 0xFFFF) break;
      // Counts the accepted reports. The check above caps a run at 0xFFFF so that the count fits
      // the two-byte answer.
      std::uint16_t taken = 0;
      for (const std::vector<std::uint8_t>& report : run) {
        if (!handle->Write(report.data(), report.size())) break;
        ++taken;
      }
      // The client asked for no answer, so it does not learn here that a run was cut short.
      if (type == wire::kSetOutputRunUnanswered) continue;
      // Low byte first: 300 reports taken is 0x012C and goes out as 2C 01.
      const std::uint8_t answer[2] = {static_cast<std::uint8_t>(taken & 0xFF), static_cast<std::uint8_t>(taken >> 8)};
      std::lock_guard<std::mutex> lock(send_mutex);
      if (!wire::SendFrame(fd, wire::kRunReply, answer, sizeof answer)) break;
      continue;
    }
    // Any other frame type breaks the protocol and ends the connection.
    if (type != wire::kWrite && type != wire::kSetOutput) break;
    // A refused write is answered with 0 and the connection goes on. If the device is gone, the
    // pump is what ends it.
    const std::uint8_t written = handle->Write(payload.data(), payload.size()) ? 1 : 0;
    std::lock_guard<std::mutex> lock(send_mutex);
    if (!wire::SendFrame(fd, wire::kWriteReply, &written, 1)) break;
  }
  // Closing wakes the pump from its endless read. The join must come before the return, since the
  // pump uses this function's locals by reference.
  handle->Close();
  pump.join();
}

// Keeps the connection's thread parked while NotifyWatchers sends change notices on its
// descriptor.
void SimServer::ServeWatch(int fd) {
  {
    // The answer goes first, so a change notice never comes before it.
    std::lock_guard<std::mutex> lock(watch_mutex_);
    if (!wire::SendFrame(fd, wire::kWatchReply, nullptr, 0)) return;
    watchers_.push_back(fd);
  }
  // The client sends nothing more; its end of the stream ends the watch.
  std::uint8_t byte;
  // Anything received is dropped. The loop ends when the client closes or when Stop shuts the
  // socket down.
  while (::recv(fd, &byte, 1, 0) > 0) {}
  std::lock_guard<std::mutex> lock(watch_mutex_);
  // Removed before the thread ends, and so before ReapClients closes the descriptor.
  // NotifyWatchers therefore never writes to a number that has been reused.
  std::erase(watchers_, fd);
}

// Runs with mutex_ held when a device is added or plugged in again, so it must not take mutex_
// itself. Send results are ignored, as a watcher that has gone is removed by its own ServeWatch.
void SimServer::NotifyWatchers() {
  std::lock_guard<std::mutex> lock(watch_mutex_);
  for (int fd : watchers_) wire::SendFrame(fd, wire::kChanged, nullptr, 0);
}

// Describes each interface of every plugged device, or just the one whose node matches when
// only_node is not empty. An unknown node gives an empty list.
std::vector<platform::hid::InterfaceInfo> SimServer::Listing(const std::string& only_node) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<platform::hid::InterfaceInfo> list;
  for (const Slot& s : slots_) {
    if (!s.device->Plugged()) continue;
    for (const SimInterface& i : s.device->Interfaces()) {
      platform::hid::InterfaceInfo info;
      // Built from the current generation, so a node remembered from before a replug matches
      // nothing.
      info.node = NodeOf(s.label, s.generation, i.number);
      if (!only_node.empty() && info.node != only_node) continue;
      info.vendor_id = s.device->VendorId();
      info.product_id = s.device->ProductId();
      info.version = s.device->Version();
      info.interface_number = i.number;
      info.name = std::string("ZELMORA simulated ") + s.device->Name();
      info.report_descriptor = i.descriptor;
      list.push_back(std::move(info));
    }
  }
  return list;
}

// Resolves a node name to its device and interface. The outputs are written on a match only. The
// lock is released before ServeOpen opens the interface, so the device may be unplugged in between
// and Open then returns null.
bool SimServer::FindNode(const std::string& node, std::shared_ptr<SimDevice>* device, int* interface,
                         std::string* path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Slot& s : slots_) {
    if (!s.device->Plugged()) continue;
    for (const SimInterface& i : s.device->Interfaces()) {
      if (NodeOf(s.label, s.generation, i.number) != node) continue;
      *device = s.device;
      *interface = i.number;
      // The path becomes the handle's label, which the log shows on its open and close lines.
      platform::hid::PathParts parts;
      parts.vendor_id = s.device->VendorId();
      parts.product_id = s.device->ProductId();
      parts.interface_number = i.number;
      parts.backend = "socket";
      parts.node = node;
      *path = Narrow(platform::hid::MakeDevicePath(parts));
      return true;
    }
  }
  return false;
}

// The caller must hold mutex_ for the call and for as long as it uses the pointer, which points
// into slots_.
SimServer::Slot* SimServer::FindSlot(const std::string& name) {
  for (Slot& s : slots_)
    if (s.label == name) return &s;
  for (Slot& s : slots_)
    if (name == KindName(s.device->kind())) return &s;
  return nullptr;
}

// Runs one line of the form "verb DEVICE arguments". A blank line succeeds and does nothing; on
// failure *error holds a usage text or the reason. Only the slot lookup and a replug run under
// mutex_, and the other verbs act on a shared pointer after it is released.
bool SimServer::Command(const std::string& line, std::string* error) {
  const std::vector<std::string> w = Words(line);
  if (w.empty()) return true;
  const std::string& verb = w[0];
  if (w.size() < 2) {
    *error = "usage: plug|unplug|link|event|fault|stall|refuse DEVICE ...";
    return false;
  }
  std::shared_ptr<SimDevice> device;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = FindSlot(w[1]);
    // The generation is raised before Plug and under the same lock, so no listing shows the device
    // attached under its old nodes.
    if (slot && verb == "plug" && !slot->device->Plugged()) {
      // A re-attached device shows up under new nodes.
      ++slot->generation;
      slot->device->Plug();
      return true;
    }
    if (slot) device = slot->device;
  }
  if (!device) {
    Kind kind;
    // Reached when no slot matches, so "plug mouse" adds a mouse the first time. "plug mouse-2"
    // fails without such a device, because it is a label and not a kind name.
    if (verb == "plug" && ParseKind(w[1], &kind)) {
      AddDevice(kind);
      return true;
    }
    *error = "no device " + w[1];
    return false;
  }
  // The device is already attached, so there is nothing to do and the command succeeds.
  if (verb == "plug") return true;
  if (verb == "unplug") {
    device->Unplug();
    return true;
  }
  if (verb == "link") {
    if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) {
      *error = "usage: link DEVICE on|off";
      return false;
    }
    // The check uses the simulated device's own kind, so a cabled keyboard is refused although a
    // keyboard receiver is not.
    if (!IsReceiver(device->kind())) {
      *error = w[1] + " is not a receiver";
      return false;
    }
    device->SetLinked(w[2] == "on");
    return true;
  }
  if (verb == "event") {
    char* end = nullptr;
    // Base 0 takes hex, octal and decimal, so "0x401" and "1025" mean the same event. end stays
    // null when the argument count is wrong, and *end must be the terminator, which rejects
    // trailing text such as "12x".
    const unsigned long usage = w.size() == 3 ? std::strtoul(w[2].c_str(), &end, 0) : 0;
    if (w.size() != 3 || !end || *end != '\0' || usage > 0xFFFF) {
      *error = "usage: event DEVICE USAGE (0 to 0xFFFF)";
      return false;
    }
    device->SendEvent(static_cast<std::uint16_t>(usage));
    return true;
  }
  if (verb == "fault") return FaultCommand(*device, w, error);
  if (verb == "stall") {
    if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) {
      *error = "usage: stall DEVICE on|off";
      return false;
    }
    device->SetStalled(w[2] == "on");
    return true;
  }
  if (verb == "refuse") {
    if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) {
      *error = "usage: refuse DEVICE on|off";
      return false;
    }
    device->SetOpenRefused(w[2] == "on");
    return true;
  }
  *error = "unknown command " + verb;
  return false;
}

const char* SimServer::CommandHelp() {
  // In the last event example, 0x1132, the low byte is 0x32: the upper digit selects DPI stage 3
  // and the lower one profile 2.
  return "  plug DEVICE            attach (again); a kind not yet present is added\n"
         "  unplug DEVICE          detach: open handles fail, blocked reads return\n"
         "  link DEVICE on|off     receivers: the device behind comes into or out of reach\n"
         "  event DEVICE USAGE     a device-made event, e.g. 0x401 (reload), 0x403, 0x505\n"
         "                         (key 5 pressed), 0x605, 0x1002 (profile/slot 2), 0x1132\n"
         "  fault DEVICE MODE [COMMAND]\n"
         "                         from now on every request with that command byte (e.g.\n"
         "                         0x07; none given: every request) meets the fault MODE:\n"
         "                         no-reply      taken, never answered\n"
         "                         status-ff     answered with status 0xFF, nothing applied\n"
         "                         status-fe     answered with status 0xFE, nothing applied\n"
         "                         bad-checksum  applied, the reply's checksum is wrong\n"
         "                         non-echo      a report of another command comes first\n"
         "                         write-fail    the host's write fails, nothing is taken\n"
         "                         unplug        taken, then the device is unplugged\n"
         "  fault DEVICE none      clears the device's faults\n"
         "  stall DEVICE on|off    the device stops taking and answering reports (the\n"
         "                         host's writes still succeed; what it sends is lost)\n"
         "                         and makes no events; off: it resumes\n"
         "  refuse DEVICE on|off   opening the device fails, as a node without access\n"
         "                         does; it stays listed\n";
}

// Turns the words of a fault command into one Fault and arms it only after every word has been
// checked, so a mistyped line changes nothing.
bool SimServer::FaultCommand(SimDevice& device, const std::vector<std::string>& w, std::string* error) {
  static const char* const kUsage =
      "usage: fault DEVICE MODE [COMMAND]; MODE none, no-reply, status-ff, status-fe, bad-checksum, non-echo, "
      "write-fail or unplug; COMMAND a command byte such as 0x07";
  if (w.size() < 3 || w.size() > 4) {
    *error = kUsage;
    return false;
  }
  if (w[2] == "none") {
    if (w.size() != 3) {
      *error = "usage: fault DEVICE none";
      return false;
    }
    // Clears every fault of the device; a single one cannot be taken back by itself.
    device.ClearFaults();
    return true;
  }
  // The defaults carry the command's meaning: occurrence and times of -1 apply it to each matching
  // request until cleared, and command 0 matches all of them.
  Fault fault;
  if (w[2] == "no-reply") {
    fault.type = Fault::kNoReply;
  } else if (w[2] == "status-ff" || w[2] == "status-fe") {
    fault.type = Fault::kStatus;
    fault.status = w[2] == "status-ff" ? 0xFF : 0xFE;
  } else if (w[2] == "bad-checksum") {
    fault.type = Fault::kBadChecksum;
  } else if (w[2] == "non-echo") {
    // Keeps the default of one foreign report, followed by the true reply.
    fault.type = Fault::kNonEcho;
  } else if (w[2] == "write-fail") {
    fault.type = Fault::kWriteFail;
  } else if (w[2] == "unplug") {
    fault.type = Fault::kUnplug;
  } else {
    *error = kUsage;
    return false;
  }
  if (w.size() == 4) {
    char* end = nullptr;
    const unsigned long command = std::strtoul(w[3].c_str(), &end, 0);
    // strtoul accepts a minus sign and wraps the value, so with a 64-bit long
    // "-18446744073709551615" would come out as 1 and pass the range check. The sign is therefore
    // refused on its own.
    if (w[3].empty() || !end || *end != '\0' || command > 0xFF || w[3][0] == '-') {
      *error = "fault: COMMAND is a byte, 0x00 to 0xFF (0: every command)";
      return false;
    }
    fault.command = static_cast<std::uint8_t>(command);
  }
  device.AddFault(fault);
  return true;
}

}  // namespace sim
