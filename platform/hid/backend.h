// The seam under platform/hid: a backend finds HID interfaces (one hidraw
// node, one simulated interface ...) and opens connections to them. Device
// paths, collections, report filtering, time-outs and stop events are handled
// above it (hid.h), the same way for every backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::hid {

// One HID interface as a backend sees it.
struct InterfaceInfo {
  // The backend's own name of the interface, unique while it is present. It
  // ends the device path, so it must not contain '#' nor the path markers
  // ("vid_", "pid_", "&mi_", "&col").
  std::string node;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint16_t version = 0;
  // USB interface number of a composite device; -1 for none (no "&mi_" in the path).
  int interface_number = -1;
  std::vector<std::uint8_t> report_descriptor;
  std::string name;
};

// An open interface. Reads and writes may run at once from two threads;
// each direction is used by one thread at a time.
class Connection {
 public:
  virtual ~Connection() = default;
  // A descriptor that poll() reports readable (POLLIN) while an input report
  // waits or the interface is gone, and writable (POLLOUT) when a write
  // would not block.
  virtual int PollFd() const = 0;
  // Takes one waiting input report without blocking, as the interface sends
  // it (report id byte first only when its reports are numbered). Returns the
  // byte count, 0 when nothing waits, -1 when the interface is gone or failed.
  virtual int ReadReport(std::uint8_t* buffer, std::size_t length) = 0;
  // Sends one output report over the interrupt channel, report id byte first
  // (0 for unnumbered reports). Returns the byte count, 0 when it would block,
  // -1 on failure.
  virtual int WriteReport(const std::uint8_t* data, std::size_t length) = 0;
  // Sends one output report over the control channel (a SET_REPORT request).
  virtual bool SetOutputReport(const std::uint8_t* data, std::size_t length) = 0;
  // The same, given up after timeout_ms where the backend can tell (a report
  // not yet handed on is then not sent); others wait as SetOutputReport does.
  virtual bool SetOutputReportWithin(const std::uint8_t* data, std::size_t length, int timeout_ms) {
    (void)timeout_ms;
    return SetOutputReport(data, length);
  }
  // Sends reports over the control channel in order, each as
  // SetOutputReportWithin does (timeout_ms -1: as SetOutputReport), and
  // stops at the first that fails. True when every one went out. A backend
  // may hand the whole run on at once where the device still gets the same
  // reports one by one.
  virtual bool SetOutputReports(const std::vector<std::vector<std::uint8_t>>& reports, int timeout_ms) {
    for (const std::vector<std::uint8_t>& r : reports) {
      const bool sent =
          timeout_ms < 0 ? SetOutputReport(r.data(), r.size()) : SetOutputReportWithin(r.data(), r.size(), timeout_ms);
      if (!sent) return false;
    }
    return true;
  }
  // The same for a caller that ignores what the device made of the run. A
  // backend that can hands it on without waiting for an answer and may drop
  // it while the device has not yet taken the one before; true then means
  // only that the run went out. Others send it as SetOutputReports does.
  virtual bool PostOutputReports(const std::vector<std::vector<std::uint8_t>>& reports, int timeout_ms) {
    return SetOutputReports(reports, timeout_ms);
  }
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Short lower-case name; it appears in device paths ("#<name>:<node>").
  virtual std::string Name() const = 0;
  // Appends every interface present now. False when the backend cannot list at all.
  virtual bool Enumerate(std::vector<InterfaceInfo>* out) = 0;
  // Fills the interface's current description; false when the node is gone.
  virtual bool Describe(const std::string& node, InterfaceInfo* out) = 0;
  // Opens the node for the access asked. Null when it is gone or refused,
  // after telling SetOpenError why.
  virtual std::unique_ptr<Connection> Open(const std::string& node, bool read, bool write) = 0;
  // Whether the node is still there, asked of every claimed interface on
  // every scan pass, so it must cost little (an open and close with no
  // access, no descriptor read). False only when it is known gone: a
  // backend that cannot tell just now answers true.
  virtual bool Exists(const std::string& node) {
    InterfaceInfo info;
    return Describe(node, &info);
  }
  // Whether interfaces may have come or gone since the last call. A backend
  // that hears of every change from the system answers false until one
  // comes; one that cannot tell answers true, and is listed again each time.
  virtual bool Changed() { return true; }
};

// Backends in use, in enumeration order. The defaults are the in-process
// backend ("mem", empty until a test or simulator plugs a device) and, when
// ZELMORA_HID_SOCKET names a socket, the socket backend, else hidraw.
void RegisterBackend(std::shared_ptr<Backend> backend);  // replaces one of the same name
void UnregisterBackend(const std::string& name);
std::shared_ptr<Backend> FindBackend(const std::string& name);
std::vector<std::shared_ptr<Backend>> Backends();
void RestoreDefaultBackends();

// For a backend's Open that gives null: why, for LastOpenError. The text
// starts "gone: " or "refused: ".
void SetOpenError(std::string text);
// "what: " followed by the system's text of the error number.
std::string ErrnoText(const std::string& what, int error);

// Writes text to the debug output the first time key is seen; for faults
// that every scan pass would repeat.
void DebugOnce(const std::string& key, const std::string& text);

// Made by socket_backend.cpp; null when the socket backend cannot start.
std::shared_ptr<Backend> CreateSocketBackend(const std::string& socket_path);

}  // namespace platform::hid
