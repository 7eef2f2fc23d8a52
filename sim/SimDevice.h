// One simulated USB device: its HID interfaces, its firmware (or, for a
// receiver, the device it reaches over the air), open handles that behave
// like hidraw nodes, fault injection and an exchange log.
//
// Every open handle of an interface receives a copy of every input report of
// that interface, as hidraw does; readers pick the report ids they want.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "sim/SimDescriptors.h"
#include "sim/SimFirmware.h"
#include "sim/SimKind.h"

namespace sim {

// A fault armed on a device. It applies to requests with the given command
// (0: every command); with occurrence >= 0 only to that request (0 = the
// first one with that command after arming), else to each; times limits how
// often it applies (-1: until cleared).
struct Fault {
  enum Type {
    kNoReply,      // the request is taken but never answered
    kNonEcho,      // non_echo reports with another command byte come first
    kWriteFail,    // the host's write fails; the request is not taken
    kStatus,       // the reply carries status (0xFF or 0xFE); nothing is applied
    kDelay,        // the reply arrives delay_ms later
    kUnplug,       // the request is taken, then the device is unplugged before it answers
    kLinkLost,     // receivers: the device behind goes out of reach as this request comes
    kBadChecksum,  // the request is applied; its reply carries a wrong checksum
  };
  Type type = kNoReply;
  std::uint8_t command = 0;
  int occurrence = -1;
  int times = -1;
  std::uint8_t status = 0xFF;
  int non_echo = 1;
  bool echo_after = true;  // kNonEcho: the true reply follows the non-echo ones
  DWORD delay_ms = 0;
  // >= 0: a write failure or an unplug at the output reports of this id
  // (the headset's LED reports) instead of at command requests.
  int report_id = -1;
};

// Byte pattern in the data area of a non-echo report.
constexpr std::uint8_t kNonEchoFill = 0x5A;

struct LogEntry {
  enum Type { kOpen, kClose, kOut, kIn, kWriteFailed };
  std::int64_t micros = 0;  // steady time
  Type type = kOut;
  int interface = 0;
  std::string path;  // the label the opener gave
  std::vector<std::uint8_t> bytes;
};

class SimDevice;

// An open interface, as a file descriptor of a hidraw node is.
class SimHandle {
 public:
  ~SimHandle();
  // One output report, report id first. False when the handle is closed, the
  // device is gone or a write fault fires.
  bool Write(const std::uint8_t* data, std::size_t size);
  // Waits for one input report: its size, 0 after timeout_ms (INFINITE: no
  // limit), -1 when the handle is closed, the device is unplugged or stop is
  // signalled. stop may be null.
  int Read(std::uint8_t* buffer, std::size_t size, DWORD timeout_ms, HANDLE stop);
  // Takes a waiting report without blocking: its size, 0 when none waits, -1
  // when the handle is dead.
  int TryRead(std::uint8_t* buffer, std::size_t size);
  void Close();
  bool IsOpen() const;
  int Interface() const { return interface_; }
  const std::string& Path() const { return path_; }
  // Manual-reset event set while a report waits or the handle is dead.
  HANDLE ReadableEvent() const { return readable_; }
  SimDevice* Device() const { return device_.get(); }

 private:
  friend class SimDevice;
  SimHandle(std::shared_ptr<SimDevice> device, int interface, std::string path);
  void Push(const std::vector<std::uint8_t>& report);  // under the device lock
  void Kill();                                         // under the device lock
  void UpdateEvent();                                  // under the device lock

  std::shared_ptr<SimDevice> device_;
  int interface_;
  std::string path_;
  std::deque<std::vector<std::uint8_t>> queue_;
  bool dead_ = false;
  HANDLE readable_;
};

class SimDevice : public std::enable_shared_from_this<SimDevice> {
 public:
  static std::shared_ptr<SimDevice> Create(Kind kind);
  ~SimDevice();

  Kind kind() const { return kind_; }
  const char* Name() const { return KindName(kind_); }
  std::uint16_t VendorId() const { return sim::VendorId(kind_); }
  std::uint16_t ProductId() const { return sim::ProductId(kind_); }
  std::uint16_t Version() const { return 0x0100; }
  const std::vector<SimInterface>& Interfaces() const { return interfaces_; }

  // Host side. Null when the device is unplugged or has no such interface.
  std::shared_ptr<SimHandle> Open(int interface, const std::string& path = "");

  // The firmware answering commands: the device itself, or for a receiver the
  // device behind it. Lock() while touching it from another thread.
  SimFirmware& Firmware() { return firmware_; }
  const SimFirmware& Firmware() const { return firmware_; }
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

  // Bus and link.
  // Pending and later I/O fails, blocked reads return; the device loses
  // power, so a begun session is forgotten.
  void Unplug();
  void Plug();
  bool Plugged() const;
  void SetLinked(bool linked);  // receivers: the device behind is in reach
  bool Linked() const;

  // Device-made events on the notification collection (one 16-bit usage).
  // A switch made on the device (0x10nn, 0x11nn) first changes what the host
  // reads back: the keyboard's active light slot or the mouse's active
  // profile (nn & 0x0F) at address 0, and with 0x11nn the mouse's active DPI
  // stage ((nn >> 4) & 0x0F) in that profile's block.
  void SendEvent(std::uint16_t usage);

  // Faults.
  void AddFault(const Fault& fault);
  void ClearFaults();
  // While held, replies are kept back until ReleaseReplies.
  void HoldReplies(bool hold);
  void ReleaseReplies();
  // While stalled the device takes no report the host writes (the write
  // itself succeeds, as it does into a full endpoint queue), answers nothing
  // and makes no events; requests sent meanwhile are lost.
  void SetStalled(bool stalled);
  bool Stalled() const;
  // While refused, opening any of its interfaces fails, as a node the user
  // may not open does; it stays listed.
  void SetOpenRefused(bool refused);

  // Interrupt endpoint timing: one report per direction per frame. 0 = off.
  void SetFrameMicros(std::int64_t micros);

  // Observation.
  std::vector<LogEntry> Log() const;
  void ClearLog();
  // Command requests (report id 4) the device has taken, fault or not.
  std::size_t RequestCount() const;
  // Waits until RequestCount() reaches n; false after timeout_ms.
  bool WaitForRequests(std::size_t n, DWORD timeout_ms) const;
  // Every report and open or close, as it happens (from the I/O thread).
  void SetObserver(std::function<void(const SimDevice&, const LogEntry&)> observer);
  // Called after every Plug and Unplug (from the caller's thread).
  void SetPlugObserver(std::function<void()> observer);
  std::vector<std::string> Problems() const;
  bool SessionOpen() const;
  // Headset LED registers as last written: [target 0x22 / 0x44][LED][r, g, b].
  std::array<std::array<std::array<std::uint8_t, 3>, 13>, 2> HeadsetLeds() const;
  int HeadsetLedReports() const;

 private:
  friend class SimHandle;
  explicit SimDevice(Kind kind);
  bool HandleWrite(SimHandle* from, const std::uint8_t* data, std::size_t size);
  bool HandleCommand(SimHandle* from, const std::uint8_t* data, std::size_t size);

  void HandleLedReport(const std::uint8_t* data, std::size_t size);
  void Deliver(int interface, const std::vector<std::uint8_t>& report, std::int64_t at_micros);
  void DeliverNow(int interface, const std::vector<std::uint8_t>& report);
  void Record(LogEntry::Type type, int interface, const std::string& path, const std::uint8_t* data, std::size_t size);
  void HandleClosed(SimHandle* handle);
  void SchedulerLoop();
  std::int64_t NextInFrame();

  const Kind kind_;
  const std::vector<SimInterface> interfaces_;
  mutable std::mutex mutex_;
  mutable std::condition_variable requests_cv_;
  SimFirmware firmware_;
  bool plugged_ = true;
  bool linked_ = true;
  std::vector<SimHandle*> handles_;
  struct ArmedFault {
    Fault fault;
    int seen = 0;
  };
  std::vector<ArmedFault> faults_;
  bool hold_ = false;
  bool stalled_ = false;
  bool openRefused_ = false;
  bool unplug_after_request_ = false;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> held_;
  std::int64_t frame_us_ = 0;
  std::int64_t last_out_ = 0, last_in_ = 0;
  std::deque<LogEntry> log_;
  std::size_t requests_ = 0;
  std::function<void(const SimDevice&, const LogEntry&)> observer_;
  std::function<void()> plug_observer_;
  void PlugChanged();
  std::array<std::array<std::array<std::uint8_t, 3>, 13>, 2> leds_{};
  int led_reports_ = 0;

  // Deliveries due later (reply delay, frame timing).
  struct Pending {
    std::int64_t at;
    int interface;
    std::vector<std::uint8_t> report;
  };
  std::vector<Pending> pending_;
  std::condition_variable scheduler_cv_;
  std::thread scheduler_;
  bool stopping_ = false;
};

// Steady time in microseconds, the time base of logs and the timing model.
std::int64_t SteadyMicros();

}  // namespace sim
