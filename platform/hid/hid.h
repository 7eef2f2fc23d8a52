// HID class access: enumerate device paths, open one, read its attributes and
// capabilities, read and write single reports with a time-out and a stop event.
//
// A device path has the Windows form the program parses:
//   \\?\hid#vid_1209&pid_0001&mi_01&col04#<backend>:<node>
// with one path per top-level collection ("&colNN" only when the interface has
// more than one, "&mi_NN" only for an interface of a composite USB device).
// Reports carry their report id in byte 0 (0 when the interface numbers none),
// and a collection's path reads only that collection's reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/caps.h"
#include "platform/win32.h"

namespace platform::hid {

struct Attributes {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint16_t version_number = 0;
};

// One open top-level collection.
class Device;
struct DeviceCloser {
  void operator()(Device* device) const;
};
using DevicePtr = std::unique_ptr<Device, DeviceCloser>;

// Paths of every top-level collection present, backend by backend. False when
// a backend failed to list; the paths found are still returned.
bool EnumeratePaths(std::vector<std::wstring>* paths);

// Opens a path. With exclusive, other opens for writing are refused while this
// one lasts (and it is refused while another holds write access). Neither read
// nor write asks only for presence. Null when the path is gone, names another
// device than it did, or the access is refused; LastOpenError says which.
DevicePtr Open(const std::wstring& path, bool read, bool write, bool exclusive);
// Why the last Open of this thread gave null, on one line: "gone: ...",
// "another device: ...", "refused: ..." (with the system's error text where
// there is one) or "unusable report descriptor: ...". Empty after an Open
// that succeeded.
const std::string& LastOpenError();
// True while the path names a present collection of the same device: in the
// last listing, and still there when its backend is asked (every call).
bool IsPresent(const std::wstring& path);

const Attributes& GetAttributes(const Device& device);
const Preparsed& GetPreparsed(const Device& device);
const Caps& GetCaps(const Device& device);
const std::wstring& GetPath(const Device& device);

// Reads one input report of the collection into buffer, which must hold the
// input report byte length; the rest of the buffer past a shorter report is
// zeroed. timeout_ms -1 waits without limit. Returns false after the time-out,
// at once when stop (an event; may be null) is set, and when the device fails
// or is gone. transferred (may be null) is 0 unless a report was read.
bool Read(Device& device, void* buffer, std::size_t length, std::size_t* transferred, int timeout_ms, HANDLE stop);
// Writes one output report, report id in byte 0; a report shorter than its
// report length is padded with zeros. Same time-out and stop rules as Read.
bool Write(Device& device, const void* buffer, std::size_t length, std::size_t* transferred, int timeout_ms,
           HANDLE stop);
// Sends one output report over the control channel; with timeout_ms (not -1)
// it gives up after that long where the backend can tell (the socket
// backend; hidraw's request is bounded by the kernel's own time-out).
bool SetOutputReport(Device& device, const void* buffer, std::size_t length, int timeout_ms = -1);
// Sends reports over the control channel in order, each as SetOutputReport
// does, and stops at the first that fails or is not an output report of the
// collection. True when every one went out.
bool SetOutputReports(Device& device, const std::vector<std::vector<std::uint8_t>>& reports, int timeout_ms = -1);
// The same for a caller that ignores the outcome (see
// Connection::PostOutputReports): a backend that can sends the run without
// waiting for the device's answer, and drops it while the device has not yet
// taken the one before.
bool PostOutputReports(Device& device, const std::vector<std::vector<std::uint8_t>>& reports, int timeout_ms = -1);

// Path pieces, for backends and tests.
struct PathParts {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  int interface_number = -1;  // -1: no "&mi_"
  int collection = 0;         // 1-based "&colNN"; 0: no "&col"
  std::string backend;
  std::string node;
};
std::wstring MakeDevicePath(const PathParts& parts);
// False when the text is not a path this layer made.
bool ParseDevicePath(const std::wstring& path, PathParts* parts);

}  // namespace platform::hid
