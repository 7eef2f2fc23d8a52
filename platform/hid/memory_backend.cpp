/*
 * Keeps simulated HID devices in process memory and serves them through the Backend and Connection
 * interfaces. Device, registry and open connections meet in a shared MemoryDeviceState, whose lock
 * guards the plug state, the ports and the reader queues. Injected input moves from the device
 * into reader queues and out through ReadReport; output runs the other way, as a direct call of
 * the interface's callback. The registry has a lock of its own, and no path holds it together with
 * a state lock, so the two cannot deadlock. Plug must come before anything can be listed or
 * opened.
 */
#include "platform/hid/memory_backend.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform::hid {
namespace {

// Reports a reader keeps before the oldest is dropped, like a HID input ring.
constexpr std::size_t kQueueDepth = 256;

// The input queue of one open connection. Its eventfd is readable exactly
// while a report waits or the device is gone.
struct Reader {
  std::deque<std::vector<std::uint8_t>> queue;
  bool gone = false;
  int fd = -1;
  int error = 0;  // why there is no fd

  // fd is declared before error, so it is initialized first and errno still belongs to the eventfd
  // call. Open reads error later, when errno may have been overwritten.
  Reader() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), error(fd < 0 ? errno : 0) {}
  ~Reader() {
    if (fd >= 0) ::close(fd);
  }
  void Raise() {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
  }
  // One read resets the eventfd counter to zero however often it was raised. The descriptor is
  // non-blocking, so lowering one that is not raised returns at once.
  void Lower() {
    std::uint64_t value;
    [[maybe_unused]] ssize_t n = ::read(fd, &value, sizeof value);
  }
};

// One interface and its use in the current plug session. readers holds connections opened with
// read access, while open_count also covers those without it, so the two can differ.
struct Port {
  MemoryInterface config;
  std::vector<std::shared_ptr<Reader>> readers;
  int open_count = 0;
};

}  // namespace

// Connections hold this by shared_ptr, so it stays valid for them after the MemoryDevice is
// destroyed. The registry holds weak_ptrs and keeps no device alive. id is set once in the
// MemoryDevice constructor, which is why Find may compare it without the lock.
struct MemoryDeviceState {
  std::uint16_t vendor_id;
  std::uint16_t product_id;
  std::uint16_t version;
  std::string name;
  int id = 0;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Port> ports;
  bool plugged = false;
  // Counts plugs, so the first session is 1. It is part of each node name, which makes names from
  // an earlier session stop matching.
  int serial = 0;

  std::string Node(std::size_t index) const {
    return std::to_string(id) + "-" + std::to_string(serial) + "-" + std::to_string(index);
  }
  // Marks every reader gone so blocked reads return; called with the lock held.
  void DropReaders() {
    for (Port& port : ports) {
      for (auto& reader : port.readers) {
        // A reader with reports waiting is already raised. Nothing lowers the descriptor
        // afterwards, since ReadReport returns -1 for a gone reader before it reaches Lower, so
        // pollers keep waking.
        if (!reader->gone && reader->queue.empty()) reader->Raise();
        reader->gone = true;
        reader->queue.clear();
      }
      port.readers.clear();
    }
  }
};

namespace {

using State = MemoryDeviceState;

class MemoryConnection : public Connection {
 public:
  MemoryConnection(std::shared_ptr<State> state, std::size_t port, int serial, std::shared_ptr<Reader> reader,
                   bool write)
      : state_(std::move(state)), port_(port), serial_(serial), reader_(std::move(reader)), write_(write) {}

  // Unplug has already zeroed open_count and emptied readers, so a connection from an ended
  // session must leave the port alone. Without the Live check, closing it after a replug would
  // take the new session's count from 0 to -1.
  ~MemoryConnection() override {
    std::lock_guard<std::mutex> hold(state_->lock);
    Port& port = state_->ports[port_];
    if (Live()) {
      --port.open_count;
      std::erase(port.readers, reader_);
    }
    state_->changed.notify_all();
  }

  // Needs no lock, as reader_ and its fd do not change after construction. The idle descriptor is
  // never written, so it never polls readable.
  int PollFd() const override { return reader_ ? reader_->fd : idle_fd_.fd; }

  // Returns -1 when the connection has no read access or the device is gone, 0 when nothing waits,
  // else the bytes copied. A report longer than the buffer is cut: 64 bytes read into a buffer of
  // 8 return 8, and the rest is lost.
  int ReadReport(std::uint8_t* buffer, std::size_t length) override {
    if (!reader_) return -1;
    std::lock_guard<std::mutex> hold(state_->lock);
    if (reader_->gone || !Live()) return -1;
    if (reader_->queue.empty()) return 0;
    std::vector<std::uint8_t> report = std::move(reader_->queue.front());
    reader_->queue.pop_front();
    // Done under the same lock as the Raise in InjectInput, so the descriptor and the queue cannot
    // get out of step.
    if (reader_->queue.empty()) reader_->Lower();
    std::size_t n = std::min(length, report.size());
    std::memcpy(buffer, report.data(), n);
    return static_cast<int>(n);
  }

  int WriteReport(const std::uint8_t* data, std::size_t length) override {
    ReportCallback callback;
    if (!Callback(false, &callback)) return -1;
    if (callback) callback(std::vector<std::uint8_t>(data, data + length));
    return static_cast<int>(length);
  }

  bool SetOutputReport(const std::uint8_t* data, std::size_t length) override {
    ReportCallback callback;
    if (!Callback(true, &callback)) return false;
    if (callback) callback(std::vector<std::uint8_t>(data, data + length));
    return true;
  }

 private:
  // True while the device is plugged in the session this connection opened.
  bool Live() const { return state_->plugged && state_->serial == serial_; }

  // Copies the callback out under the lock so the caller can run it after release. The mutex is
  // not recursive, and a callback that calls InjectInput takes it again. Returning true with an
  // empty callback is valid: the report then counts as sent and goes nowhere.
  bool Callback(bool control, ReportCallback* out) {
    if (!write_) return false;
    std::lock_guard<std::mutex> hold(state_->lock);
    if (!Live()) return false;
    const MemoryInterface& config = state_->ports[port_].config;
    *out = control && config.on_set_output ? config.on_set_output : config.on_output;
    return true;
  }

  // A connection without read access still needs a descriptor to poll for writing.
  struct IdleFd {
    int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ~IdleFd() {
      if (fd >= 0) ::close(fd);
    }
  };

  std::shared_ptr<State> state_;
  std::size_t port_;
  int serial_;
  std::shared_ptr<Reader> reader_;
  bool write_;
  IdleFd idle_fd_;
};

class MemoryBackend : public Backend {
 public:
  std::string Name() const override { return "mem"; }

  // Every plug and unplug happens in this process, so none goes unheard.
  bool Changed() override { return changed_.exchange(false); }
  void NoteChange() { changed_.store(true); }

  bool Enumerate(std::vector<InterfaceInfo>* out) override {
    for (const std::shared_ptr<State>& state : Plugged()) {
      std::lock_guard<std::mutex> hold(state->lock);
      // Unplug leaves the device registered until its destructor runs, so the list can hold
      // unplugged ones.
      if (!state->plugged) continue;
      for (std::size_t i = 0; i < state->ports.size(); ++i) out->push_back(Info(*state, i));
    }
    return true;
  }

  bool Describe(const std::string& node, InterfaceInfo* out) override {
    std::size_t port = 0;
    std::shared_ptr<State> state = Find(node, &port);
    if (!state) return false;
    std::lock_guard<std::mutex> hold(state->lock);
    // Find has released the lock by now and does not compare the serial, so the full name is
    // checked again. For example, "2-1-0" still finds device 2 after a replug, but Node now gives
    // "2-2-0" and the call fails.
    if (!state->plugged || state->Node(port) != node) return false;
    *out = Info(*state, port);
    return true;
  }

  std::unique_ptr<Connection> Open(const std::string& node, bool read, bool write) override {
    std::size_t port = 0;
    std::shared_ptr<State> state = Find(node, &port);
    if (!state) {
      SetOpenError("gone: no in-process device " + node);
      return nullptr;
    }
    std::lock_guard<std::mutex> hold(state->lock);
    if (!state->plugged || state->Node(port) != node) {
      SetOpenError("gone: in-process device " + node + " is unplugged");
      return nullptr;
    }
    std::shared_ptr<Reader> reader;
    if (read) {
      reader = std::make_shared<Reader>();
      if (reader->fd < 0) {
        SetOpenError("refused: " + ErrnoText("no event descriptor for " + node, reader->error));
        return nullptr;
      }
      // Reached after the descriptor check, so a failed open leaves neither a reader nor a count
      // behind. The new queue starts empty: reports injected earlier are not delivered.
      state->ports[port].readers.push_back(reader);
    }
    ++state->ports[port].open_count;
    state->changed.notify_all();
    return std::make_unique<MemoryConnection>(state, port, state->serial, std::move(reader), write);
  }

  void Add(std::shared_ptr<State> state) {
    std::lock_guard<std::mutex> hold(lock_);
    // Drops the device's own entry too, so plugging it again does not list it twice.
    std::erase_if(devices_, [&](const std::weak_ptr<State>& w) { return w.expired() || w.lock() == state; });
    devices_.push_back(state);
    NoteChange();
  }

  void Remove(const State* state) {
    std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(devices_, [&](const std::weak_ptr<State>& w) {
      auto s = w.lock();
      return !s || s.get() == state;
    });
    NoteChange();
  }

  int NextId() {
    std::lock_guard<std::mutex> hold(lock_);
    return ++last_id_;
  }

 private:
  static InterfaceInfo Info(const State& state, std::size_t port) {
    InterfaceInfo info;
    info.node = state.Node(port);
    info.vendor_id = state.vendor_id;
    info.product_id = state.product_id;
    info.version = state.version;
    info.interface_number = state.ports[port].config.interface_number;
    info.report_descriptor = state.ports[port].config.report_descriptor;
    info.name = state.name;
    return info;
  }

  std::vector<std::shared_ptr<State>> Plugged() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::shared_ptr<State>> list;
    for (auto& w : devices_)
      if (auto s = w.lock()) list.push_back(s);
    return list;
  }

  // Nodes read "<device id>-<plug serial>-<interface index>".
  std::shared_ptr<State> Find(const std::string& node, std::size_t* port) {
    int id = 0, serial = 0;
    unsigned index = 0;
    char tail = 0;
    // The trailing %c catches extra text: "3-1-0" converts 3 fields and passes, "3-1-0x" converts
    // 4 and is turned down.
    if (std::sscanf(node.c_str(), "%d-%d-%u%c", &id, &serial, &index, &tail) != 3) return nullptr;
    for (const std::shared_ptr<State>& state : Plugged()) {
      if (state->id != id) continue;
      std::lock_guard<std::mutex> hold(state->lock);
      if (index >= state->ports.size()) return nullptr;
      *port = index;
      return state;
    }
    return nullptr;
  }

  std::mutex lock_;
  std::vector<std::weak_ptr<State>> devices_;
  int last_id_ = 0;
  // Starts true so the first Changed call reports a change. Several changes between two calls
  // collapse into one.
  std::atomic<bool> changed_{true};
};

// The heap object is never deleted, so a MemoryDevice destroyed during static destruction can
// still reach the registry.
MemoryBackend& TheBackend() {
  static auto* backend = new std::shared_ptr<MemoryBackend>(std::make_shared<MemoryBackend>());
  return **backend;
}

}  // namespace

std::shared_ptr<Backend> MemoryBackendInstance() {
  static auto* backend = new std::shared_ptr<Backend>(std::shared_ptr<Backend>(&TheBackend(), [](Backend*) {}));
  return *backend;
}

MemoryDevice::MemoryDevice(std::uint16_t vendor_id, std::uint16_t product_id, std::uint16_t version, std::string name)
    : state_(std::make_shared<MemoryDeviceState>()) {
  state_->vendor_id = vendor_id;
  state_->product_id = product_id;
  state_->version = version;
  state_->name = std::move(name);
  state_->id = TheBackend().NextId();
}

// Unplug comes first so that open connections fail and blocked readers wake before the device
// leaves the registry.
MemoryDevice::~MemoryDevice() {
  Unplug();
  TheBackend().Remove(state_.get());
}

int MemoryDevice::AddInterface(MemoryInterface interface) {
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->ports.push_back(Port{std::move(interface), {}, 0});
  return static_cast<int>(state_->ports.size()) - 1;
}

void MemoryDevice::Plug() {
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->plugged) return;
    ++state_->serial;
    state_->plugged = true;
    for (Port& port : state_->ports) port.open_count = 0;
  }
  // Called after the state lock is released, because Add takes the registry lock. The change flag
  // is set once the device is registered, so a scan it prompts finds the device.
  TheBackend().Add(state_);
}

void MemoryDevice::Unplug() {
  std::lock_guard<std::mutex> hold(state_->lock);
  if (!state_->plugged) return;
  state_->plugged = false;
  state_->DropReaders();
  for (Port& port : state_->ports) port.open_count = 0;
  state_->changed.notify_all();
  TheBackend().NoteChange();
}

bool MemoryDevice::IsPlugged() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->plugged;
}

int MemoryDevice::InjectInput(int interface_index, const void* report, std::size_t length) {
  std::lock_guard<std::mutex> hold(state_->lock);
  if (!state_->plugged || interface_index < 0 || interface_index >= static_cast<int>(state_->ports.size())) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(report);
  Port& port = state_->ports[interface_index];
  for (auto& reader : port.readers) {
    // With 256 reports waiting, the next one pushes out the oldest. That leaves 255, so the
    // descriptor stays raised and the check below does not raise it again.
    if (reader->queue.size() >= kQueueDepth) reader->queue.pop_front();
    if (reader->queue.empty()) reader->Raise();
    reader->queue.emplace_back(bytes, bytes + length);
  }
  return static_cast<int>(port.readers.size());
}

int MemoryDevice::OpenCount(int interface_index) const {
  std::lock_guard<std::mutex> hold(state_->lock);
  if (interface_index < 0 || interface_index >= static_cast<int>(state_->ports.size())) return 0;
  return state_->ports[interface_index].open_count;
}

bool MemoryDevice::WaitForReaders(int interface_index, int count, int timeout_ms) const {
  std::unique_lock<std::mutex> hold(state_->lock);
  if (interface_index < 0 || interface_index >= static_cast<int>(state_->ports.size())) return false;
  // Open and the closing of a connection signal changed, and the count is checked again each time.
  // An unplugged device has no readers, so a positive count waits for a replug or the timeout,
  // while a count of 0 returns at once.
  return state_->changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] {
    return static_cast<int>(state_->ports[interface_index].readers.size()) >= count;
  });
}

}  // namespace platform::hid
