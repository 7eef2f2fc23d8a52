#include "platform/hid/hid.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <set>

#include "platform/debug.h"
#include "platform/hid/backend.h"
#include "platform/hid/hidraw_backend.h"
#include "platform/hid/memory_backend.h"
#include "platform/sync/clock.h"
#include "platform/sync/sync.h"
#include "platform/text.h"

namespace platform::hid {

// ---- backends -------------------------------------------------------------

namespace {

struct Registry {
  std::mutex lock;
  std::vector<std::shared_ptr<Backend>> backends;
  bool initialised = false;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives every static user
  return *registry;
}

std::vector<std::shared_ptr<Backend>> DefaultBackends() {
  std::vector<std::shared_ptr<Backend>> list;
  list.push_back(MemoryBackendInstance());
  const char* socket_path = std::getenv("ZELMORA_HID_SOCKET");
  if (socket_path && *socket_path) {
    // The simulator stands in for every real device while it is named.
    if (auto socket = CreateSocketBackend(socket_path)) list.push_back(socket);
  } else {
    list.push_back(CreateHidrawBackend(kHidrawSysRoot, kHidrawDevRoot));
  }
  return list;
}

void EnsureInitialised(Registry& r) {
  if (!r.initialised) {
    r.backends = DefaultBackends();
    r.initialised = true;
  }
}

}  // namespace

void RegisterBackend(std::shared_ptr<Backend> backend) {
  if (!backend) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  EnsureInitialised(r);
  for (auto& b : r.backends) {
    if (b->Name() == backend->Name()) {
      b = std::move(backend);
      return;
    }
  }
  r.backends.push_back(std::move(backend));
}

void UnregisterBackend(const std::string& name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  EnsureInitialised(r);
  std::erase_if(r.backends, [&](const std::shared_ptr<Backend>& b) { return b->Name() == name; });
}

std::shared_ptr<Backend> FindBackend(const std::string& name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  EnsureInitialised(r);
  for (auto& b : r.backends)
    if (b->Name() == name) return b;
  return nullptr;
}

std::vector<std::shared_ptr<Backend>> Backends() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  EnsureInitialised(r);
  return r.backends;
}

void RestoreDefaultBackends() {
  auto defaults = DefaultBackends();
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.backends = std::move(defaults);
  r.initialised = true;
}

namespace {
thread_local std::string t_open_error;
}  // namespace

void SetOpenError(std::string text) { t_open_error = std::move(text); }

const std::string& LastOpenError() { return t_open_error; }

std::string ErrnoText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

void DebugOnce(const std::string& key, const std::string& text) {
  static auto* lock = new std::mutex;  // outlive threads still scanning at exit
  static auto* said = new std::set<std::string>;
  std::lock_guard<std::mutex> hold(*lock);
  if (said->insert(key).second) OutputDebugStringA(text.c_str());
}

// ---- paths ----------------------------------------------------------------

namespace {

const wchar_t kPathPrefix[] = L"\\\\?\\hid#";

bool StartsWithNoCase(const std::wstring& text, std::size_t at, const wchar_t* word) {
  std::size_t n = std::wcslen(word);
  if (at + n > text.size()) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::towlower(text[at + i]) != std::towlower(word[i])) return false;
  return true;
}

// Reads exactly `digits` hex digits at `at`.
bool HexAt(const std::wstring& text, std::size_t at, int digits, unsigned* value) {
  if (at + digits > text.size()) return false;
  unsigned v = 0;
  for (int i = 0; i < digits; ++i) {
    wchar_t c = text[at + i];
    int d = (c >= L'0' && c <= L'9')   ? c - L'0'
            : (c >= L'a' && c <= L'f') ? c - L'a' + 10
            : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                       : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  *value = v;
  return true;
}

bool NodeIsClean(const std::string& node) {
  if (node.empty()) return false;
  std::string lower;
  for (char c : node) {
    if (c == '#' || static_cast<unsigned char>(c) < 0x20) return false;
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const char* marker : {"vid_", "pid_", "&mi_", "&col"})
    if (lower.find(marker) != std::string::npos) return false;
  return true;
}

}  // namespace

std::wstring MakeDevicePath(const PathParts& parts) {
  char ids[64];
  std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", parts.vendor_id, parts.product_id);
  std::string middle = ids;
  if (parts.interface_number >= 0) {
    std::snprintf(ids, sizeof ids, "&mi_%02x", parts.interface_number & 0xFF);
    middle += ids;
  }
  if (parts.collection > 0) {
    std::snprintf(ids, sizeof ids, "&col%02x", parts.collection & 0xFF);
    middle += ids;
  }
  return kPathPrefix + platform::FromUtf8(middle + "#" + parts.backend + ":" + parts.node);
}

bool ParseDevicePath(const std::wstring& path, PathParts* parts) {
  PathParts p;
  if (!StartsWithNoCase(path, 0, kPathPrefix)) return false;
  std::size_t at = std::wcslen(kPathPrefix);
  unsigned v = 0;
  if (!StartsWithNoCase(path, at, L"vid_") || !HexAt(path, at + 4, 4, &v)) return false;
  p.vendor_id = static_cast<std::uint16_t>(v);
  at += 8;
  if (!StartsWithNoCase(path, at, L"&pid_") || !HexAt(path, at + 5, 4, &v)) return false;
  p.product_id = static_cast<std::uint16_t>(v);
  at += 9;
  if (StartsWithNoCase(path, at, L"&mi_")) {
    if (!HexAt(path, at + 4, 2, &v)) return false;
    p.interface_number = static_cast<int>(v);
    at += 6;
  }
  if (StartsWithNoCase(path, at, L"&col")) {
    if (!HexAt(path, at + 4, 2, &v) || v == 0) return false;
    p.collection = static_cast<int>(v);
    at += 6;
  }
  if (at >= path.size() || path[at] != L'#') return false;
  std::string rest = platform::ToUtf8(path.substr(at + 1));
  std::size_t colon = rest.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  p.backend = rest.substr(0, colon);
  p.node = rest.substr(colon + 1);
  if (!NodeIsClean(p.node)) return false;
  *parts = p;
  return true;
}

// ---- devices --------------------------------------------------------------

class Device {
 public:
  std::wstring path;
  bool read = false;
  bool write = false;
  bool exclusive = false;
  std::shared_ptr<Backend> backend;
  std::unique_ptr<Connection> connection;
  Attributes attributes;
  Preparsed preparsed;
  // Longest input report of the whole interface, id byte included.
  std::size_t interface_input_length = 0;
};

namespace {

// Sharing of open paths within the process, as Windows share modes decide it:
// read is always shared, write only when no opener is exclusive.
struct OpenEntry {
  const Device* device;
  bool write;
  bool exclusive;
};
std::mutex& OpenLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<std::wstring, std::vector<OpenEntry>>& OpenTable() {
  static auto* table = new std::map<std::wstring, std::vector<OpenEntry>>;
  return *table;
}

bool ClaimShare(const Device* device) {
  std::lock_guard<std::mutex> hold(OpenLock());
  std::vector<OpenEntry>& list = OpenTable()[device->path];
  for (const OpenEntry& e : list)
    if ((device->write && e.exclusive) || (device->exclusive && e.write)) return false;
  list.push_back(OpenEntry{device, device->write, device->exclusive});
  return true;
}

void ReleaseShare(const Device* device) {
  std::lock_guard<std::mutex> hold(OpenLock());
  auto it = OpenTable().find(device->path);
  if (it == OpenTable().end()) return;
  std::erase_if(it->second, [&](const OpenEntry& e) { return e.device == device; });
  if (it->second.empty()) OpenTable().erase(it);
}

// The path of the whole interface a listing found: no collection named.
std::wstring InterfacePath(const std::string& backend, const InterfaceInfo& info) {
  PathParts parts;
  parts.vendor_id = info.vendor_id;
  parts.product_id = info.product_id;
  parts.interface_number = info.interface_number;
  parts.backend = backend;
  parts.node = info.node;
  return MakeDevicePath(parts);
}

// The interface behind a path, checked to be the same device the path names;
// else false with the reason in the open error.
bool Resolve(const std::wstring& path, std::shared_ptr<Backend>* backend, InterfaceInfo* info,
             ReportDescriptor* descriptor, int* top_level) {
  PathParts parts;
  if (!ParseDevicePath(path, &parts)) {
    SetOpenError("gone: not a device path");
    return false;
  }
  const std::string where = parts.backend + ":" + parts.node;
  std::shared_ptr<Backend> b = FindBackend(parts.backend);
  if (!b) {
    SetOpenError("gone: no backend \"" + parts.backend + "\" is in use");
    return false;
  }
  if (!b->Describe(parts.node, info)) {
    SetOpenError("gone: " + where + " is no longer there");
    return false;
  }
  if (info->vendor_id != parts.vendor_id || info->product_id != parts.product_id ||
      info->interface_number != parts.interface_number) {
    SetOpenError("another device: " + where + " is now " + ToUtf8(InterfacePath(parts.backend, *info)));
    return false;
  }
  std::string why;
  if (!ParseReportDescriptor(info->report_descriptor.data(), info->report_descriptor.size(), descriptor, &why)) {
    SetOpenError("unusable report descriptor of " + ToUtf8(InterfacePath(parts.backend, *info)) + ": " + why);
    return false;
  }
  int tops = static_cast<int>(descriptor->TopLevelCollections().size());
  if (tops == 0 || parts.collection > tops || (parts.collection == 0) != (tops == 1)) {
    SetOpenError("another device: " + where + " now has " + std::to_string(tops) + " top-level collections");
    return false;
  }
  *backend = std::move(b);
  *top_level = parts.collection == 0 ? 0 : parts.collection - 1;
  return true;
}

enum class WaitResult { Ready, Stopped, TimedOut, Failed };

bool StopIsSet(HANDLE stop) { return stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; }

class Deadline {
 public:
  // Rounded up to the timer step, as every other wait of the program is.
  explicit Deadline(int timeout_ms)
      : endless_(timeout_ms < 0), end_(endless_ ? 0 : DeadlineAfter(static_cast<DWORD>(timeout_ms))) {}
  bool Passed() const { return !endless_ && CurrentClock().NowMicros() >= end_; }
  // Milliseconds for one poll(); -1 for none.
  int PollSlice(bool must_slice) const {
    // A manual clock or a stop event poll() cannot watch is checked in slices.
    constexpr int kSliceMs = 5;
    bool manual = CurrentClock().IsManual();
    if (endless_) return (manual || must_slice) ? kSliceMs : -1;
    std::int64_t left_us = end_ - CurrentClock().NowMicros();
    if (left_us <= 0) return 0;
    int left = static_cast<int>(std::min<std::int64_t>((left_us + 999) / 1000, 1 << 30));
    return (manual || must_slice) ? std::min(left, kSliceMs) : left;
  }

 private:
  bool endless_;
  std::int64_t end_;
};

WaitResult WaitFor(int fd, short events, HANDLE stop, const Deadline& deadline) {
  for (;;) {
    if (StopIsSet(stop)) return WaitResult::Stopped;
    if (deadline.Passed()) return WaitResult::TimedOut;
    int stop_fd = stop ? EventPollFd(stop) : -1;
    pollfd fds[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
    int n = ::poll(fds, stop_fd >= 0 ? 2 : 1, deadline.PollSlice(stop && stop_fd < 0));
    if (n < 0) {
      if (errno == EINTR) continue;
      return WaitResult::Failed;
    }
    if (stop_fd >= 0 && (fds[1].revents & POLLIN) && StopIsSet(stop)) return WaitResult::Stopped;
    if (fds[0].revents & POLLNVAL) return WaitResult::Failed;
    if (fds[0].revents) return WaitResult::Ready;
  }
}

}  // namespace

void DeviceCloser::operator()(Device* device) const {
  if (!device) return;
  if (device->read || device->write) ReleaseShare(device);
  delete device;
}

namespace {

// The interfaces present, as last listed: the scan asks for them every pass,
// and a backend is listed again (descriptors read and parsed) when it says
// something came or went, when its last listing failed, when a claimed
// interface was found gone, and at least every kRelistMicros whatever it
// says: where the system's notices never come (a container with a network
// namespace of its own) devices still come and go. A listing that fails
// keeps what the last one found, so a backend that cannot answer for a
// while (a stopped simulator) does not make its devices leave; presence is
// also asked of the backend itself on every look (Exists), which sees an
// unplug on the next pass.
constexpr std::int64_t kRelistMicros = 3'000'000;
struct Listed {
  InterfaceInfo info;
  std::size_t tops = 0;  // top-level collections
};
struct BackendList {
  std::shared_ptr<Backend> backend;
  std::vector<Listed> interfaces;
  bool complete = false;
  bool stale = false;          // a listed interface was found gone
  std::int64_t listed_at = 0;  // clock microseconds
};
struct InterfaceCache {
  std::mutex lock;
  std::vector<BackendList> lists;
  // Moves on whenever a list is redone; what was worked out from the lists
  // before stays good while it stands.
  std::uint64_t generation = 1;
  std::vector<std::wstring> paths;
  std::uint64_t paths_generation = 0;
  std::map<std::wstring, bool> presence;
  std::uint64_t presence_generation = 0;
};

InterfaceCache& Cache() {
  static auto* cache = new InterfaceCache;  // outlives threads still scanning at exit
  return *cache;
}

// Brings the lists up to date; false when a backend failed to list. The
// cache lock must be held.
bool Refresh(InterfaceCache& cache) {
  bool ok = true;
  std::vector<BackendList> lists;
  for (const std::shared_ptr<Backend>& backend : Backends()) {
    auto old = std::find_if(cache.lists.begin(), cache.lists.end(),
                            [&](const BackendList& l) { return l.backend == backend; });
    // Asked every time, so a notice is used up even when the list is redone anyway.
    const bool changed = backend->Changed();
    const std::int64_t now = CurrentClock().NowMicros();
    if (old != cache.lists.end() && old->complete && !old->stale && !changed && now - old->listed_at < kRelistMicros) {
      lists.push_back(std::move(*old));
      continue;
    }
    ++cache.generation;
    BackendList list;
    list.backend = backend;
    list.listed_at = now;
    std::vector<InterfaceInfo> found;
    list.complete = backend->Enumerate(&found);
    if (!list.complete) {
      ok = false;
      if (old != cache.lists.end()) {
        // Tried again on the next look; until then the last list stands.
        list.interfaces = std::move(old->interfaces);
        lists.push_back(std::move(list));
        continue;
      }
    }
    for (InterfaceInfo& info : found) {
      if (!NodeIsClean(info.node)) continue;
      ReportDescriptor descriptor;
      std::string why;
      if (!ParseReportDescriptor(info.report_descriptor.data(), info.report_descriptor.size(), &descriptor, &why)) {
        const std::string where = ToUtf8(InterfacePath(backend->Name(), info));
        std::string text = "hid: unusable report descriptor of ";
        text.append(where).append(": ").append(why).append("\n");
        DebugOnce(where, text);
        continue;
      }
      Listed listed;
      listed.tops = descriptor.TopLevelCollections().size();
      listed.info = std::move(info);
      list.interfaces.push_back(std::move(listed));
    }
    lists.push_back(std::move(list));
  }
  if (lists.size() != cache.lists.size()) ++cache.generation;  // a backend left
  cache.lists = std::move(lists);
  return ok;
}

}  // namespace

bool EnumeratePaths(std::vector<std::wstring>* paths) {
  InterfaceCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  const bool ok = Refresh(cache);
  if (cache.paths_generation != cache.generation) {
    cache.paths.clear();
    for (const BackendList& list : cache.lists) {
      for (const Listed& l : list.interfaces) {
        // "&colNN" holds two hex digits.
        for (std::size_t i = 0; i < std::min<std::size_t>(l.tops, 0xFF); ++i) {
          PathParts parts;
          parts.vendor_id = l.info.vendor_id;
          parts.product_id = l.info.product_id;
          parts.interface_number = l.info.interface_number;
          parts.collection = l.tops > 1 ? static_cast<int>(i) + 1 : 0;
          parts.backend = list.backend->Name();
          parts.node = l.info.node;
          cache.paths.push_back(MakeDevicePath(parts));
        }
      }
    }
    cache.paths_generation = cache.generation;
  }
  paths->insert(paths->end(), cache.paths.begin(), cache.paths.end());
  return ok;
}

DevicePtr Open(const std::wstring& path, bool read, bool write, bool exclusive) {
  t_open_error.clear();
  std::shared_ptr<Backend> backend;
  InterfaceInfo info;
  ReportDescriptor descriptor;
  int top_level = 0;
  if (!Resolve(path, &backend, &info, &descriptor, &top_level)) return nullptr;
  auto device = std::make_unique<Device>();
  device->path = path;
  device->read = read;
  device->write = write;
  device->exclusive = exclusive;
  device->attributes = Attributes{info.vendor_id, info.product_id, info.version};
  if (!Preparsed::Build(descriptor, top_level, &device->preparsed)) {
    SetOpenError("unusable report descriptor of " + ToUtf8(InterfacePath(backend->Name(), info)) +
                 ": it has no collection " + std::to_string(top_level + 1));
    return nullptr;
  }
  if (read || write) {
    if (!ClaimShare(device.get())) {
      SetOpenError(exclusive ? "refused: it is open for writing in this program"
                             : "refused: it is open exclusively in this program");
      return nullptr;
    }
    DevicePtr guarded(device.release());
    guarded->connection = backend->Open(info.node, read, write);
    if (!guarded->connection) {
      if (t_open_error.empty()) SetOpenError("refused: the " + backend->Name() + " backend did not open it");
      return nullptr;
    }
    guarded->backend = std::move(backend);
    for (int id = 0; id < 256; ++id) {
      if (descriptor.report_bits[static_cast<int>(ReportType::Input)][id] == 0) continue;
      guarded->interface_input_length =
          std::max(guarded->interface_input_length, descriptor.ReportByteLength(ReportType::Input, id));
    }
    return guarded;
  }
  device->backend = std::move(backend);
  return DevicePtr(device.release());
}

namespace {

bool PresentIn(const InterfaceCache& cache, const std::wstring& path) {
  PathParts parts;
  if (!ParseDevicePath(path, &parts)) return false;
  for (const BackendList& list : cache.lists) {
    if (list.backend->Name() != parts.backend) continue;
    for (const Listed& l : list.interfaces) {
      // The same node must still be the same device with the same collections.
      if (l.info.node != parts.node) continue;
      const std::size_t tops = l.tops;
      return l.info.vendor_id == parts.vendor_id && l.info.product_id == parts.product_id &&
             l.info.interface_number == parts.interface_number && tops > 0 &&
             static_cast<std::size_t>(parts.collection) <= tops && (parts.collection == 0) == (tops == 1);
    }
  }
  return false;
}

}  // namespace

bool IsPresent(const std::wstring& path) {
  InterfaceCache& cache = Cache();
  std::shared_ptr<Backend> backend;
  PathParts parts;
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    Refresh(cache);
    if (cache.presence_generation != cache.generation) {
      cache.presence.clear();
      cache.presence_generation = cache.generation;
    }
    auto known = cache.presence.find(path);
    bool listed;
    if (known != cache.presence.end()) {
      listed = known->second;
    } else {
      listed = PresentIn(cache, path);
      // Only the paths the program holds are asked for; a bound keeps odd callers from growing it.
      if (cache.presence.size() < 1024) cache.presence.emplace(path, listed);
    }
    if (!listed || !ParseDevicePath(path, &parts)) return false;
    for (const BackendList& list : cache.lists)
      if (list.backend->Name() == parts.backend) backend = list.backend;
  }
  // The cheap look at the node itself, outside the lock: a backend slow to
  // answer holds up no one else's listing or open.
  if (!backend || backend->Exists(parts.node)) return backend != nullptr;
  std::lock_guard<std::mutex> hold(cache.lock);
  for (BackendList& list : cache.lists)
    if (list.backend == backend) list.stale = true;
  return false;
}

const Attributes& GetAttributes(const Device& device) { return device.attributes; }
const Preparsed& GetPreparsed(const Device& device) { return device.preparsed; }
const Caps& GetCaps(const Device& device) { return device.preparsed.GetCaps(); }
const std::wstring& GetPath(const Device& device) { return device.path; }

bool Read(Device& device, void* buffer, std::size_t length, std::size_t* transferred, int timeout_ms, HANDLE stop) {
  if (transferred) *transferred = 0;
  std::size_t need = device.preparsed.GetCaps().input_report_byte_length;
  if (!device.read || !device.connection || !buffer || need == 0 || length < need) return false;
  bool numbered = device.preparsed.UsesReportIds();
  // Room for the interface's longest report; longer ones are cut, as hidraw cuts them.
  std::vector<std::uint8_t> raw(device.interface_input_length + 1);
  Deadline deadline(timeout_ms);
  for (;;) {
    if (StopIsSet(stop)) return false;
    // Unnumbered reports get a 0 report id in front, as Windows delivers them.
    std::uint8_t* into = numbered ? raw.data() : raw.data() + 1;
    int n = device.connection->ReadReport(into, raw.size() - 1);
    if (n < 0) return false;
    if (n > 0) {
      std::size_t got = static_cast<std::size_t>(n) + (numbered ? 0 : 1);
      raw[0] = numbered ? raw[0] : 0;
      std::size_t report_length = device.preparsed.ReportLength(ReportType::Input, raw[0]);
      if (report_length == 0) continue;  // a report of another collection
      auto* out = static_cast<std::uint8_t*>(buffer);
      std::size_t copy = std::min(got, report_length);
      std::memcpy(out, raw.data(), copy);
      std::memset(out + copy, 0, need - copy);
      if (transferred) *transferred = need;
      return true;
    }
    if (WaitFor(device.connection->PollFd(), POLLIN, stop, deadline) != WaitResult::Ready) return false;
  }
}

namespace {

// The full-length report for a write, or empty when the caller's report is
// not one of this collection's output reports.
std::vector<std::uint8_t> OutputReport(const Device& device, const void* buffer, std::size_t length) {
  if (!buffer || length == 0) return {};
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t report_length = device.preparsed.ReportLength(ReportType::Output, in[0]);
  if (report_length == 0 || length > report_length) return {};
  std::vector<std::uint8_t> report(report_length, 0);
  std::memcpy(report.data(), in, length);
  return report;
}

}  // namespace

bool Write(Device& device, const void* buffer, std::size_t length, std::size_t* transferred, int timeout_ms,
           HANDLE stop) {
  if (transferred) *transferred = 0;
  if (!device.write || !device.connection) return false;
  std::vector<std::uint8_t> report = OutputReport(device, buffer, length);
  if (report.empty()) return false;
  Deadline deadline(timeout_ms);
  for (;;) {
    if (StopIsSet(stop)) return false;
    int n = device.connection->WriteReport(report.data(), report.size());
    if (n < 0) return false;
    if (n > 0) {
      if (transferred) *transferred = length;
      return true;
    }
    if (WaitFor(device.connection->PollFd(), POLLOUT, stop, deadline) != WaitResult::Ready) return false;
  }
}

bool SetOutputReport(Device& device, const void* buffer, std::size_t length, int timeout_ms) {
  if (!device.write || !device.connection) return false;
  std::vector<std::uint8_t> report = OutputReport(device, buffer, length);
  if (report.empty()) return false;
  if (timeout_ms < 0) return device.connection->SetOutputReport(report.data(), report.size());
  return device.connection->SetOutputReportWithin(report.data(), report.size(), timeout_ms);
}

namespace {

bool SendOutputReports(Device& device, const std::vector<std::vector<std::uint8_t>>& reports, int timeout_ms,
                       bool answered) {
  if (!device.write || !device.connection) return false;
  auto send = [&](const std::vector<std::vector<std::uint8_t>>& run) {
    return answered ? device.connection->SetOutputReports(run, timeout_ms)
                    : device.connection->PostOutputReports(run, timeout_ms);
  };
  std::vector<std::vector<std::uint8_t>> full;
  full.reserve(reports.size());
  for (const std::vector<std::uint8_t>& r : reports) {
    full.push_back(OutputReport(device, r.data(), r.size()));
    if (full.back().empty()) {
      // Those before it go out, as they would one by one.
      full.pop_back();
      if (!full.empty()) send(full);
      return false;
    }
  }
  return send(full);
}

}  // namespace

bool SetOutputReports(Device& device, const std::vector<std::vector<std::uint8_t>>& reports, int timeout_ms) {
  return SendOutputReports(device, reports, timeout_ms, true);
}

bool PostOutputReports(Device& device, const std::vector<std::vector<std::uint8_t>>& reports, int timeout_ms) {
  return SendOutputReports(device, reports, timeout_ms, false);
}

}  // namespace platform::hid
