/*
 * Serves HID devices from the Linux hidraw driver: names, ids and report descriptors come from
 * sysfs, while reports go through the matching device node. The backend lists nodes and describes
 * each from its sysfs entry, then opens one by name and hands back a connection that owns the
 * descriptor. Reads and writes on that connection do not block, so a caller waits on its poll
 * descriptor and tries again. A udev monitor tells whether a new listing is needed; where there is
 * none, every query answers that something may have changed.
 */
#include "platform/hid/hidraw_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>

namespace platform::hid {
namespace {

// Nodes are "hidraw" and a number; nothing else may reach a file name.
bool IsHidrawNode(const std::string& node, int* number = nullptr) {
  // Seven to twelve characters leave one to six digits, so the atoi below cannot overflow:
  // "hidraw12" gives 12, while "hidraw" and "hidraw1/x" are refused.
  if (node.size() <= 6 || node.compare(0, 6, "hidraw") != 0 || node.size() > 12) return false;
  for (std::size_t i = 6; i < node.size(); ++i)
    if (node[i] < '0' || node[i] > '9') return false;
  if (number) *number = std::atoi(node.c_str() + 6);
  return true;
}

// Reads until the end rather than trusting a file size, which sysfs does not report truthfully.
// Whole chunks are taken and the excess is cut afterwards, so out never exceeds limit. An empty
// file succeeds with empty text; out is untouched when the file cannot be opened.
bool ReadFile(const std::string& path, std::string* out, std::size_t limit = 1 << 16) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string data;
  char chunk[4096];
  while (in && data.size() < limit) {
    in.read(chunk, sizeof chunk);
    data.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (data.size() > limit) data.resize(limit);
  *out = std::move(data);
  return true;
}

bool ReadHexFile(const std::string& path, unsigned long* value) {
  std::string text;
  if (!ReadFile(path, &text, 64)) return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtoul(text.c_str(), &end, 16);
  // The newline that ends a sysfs value stops the parse and is accepted; text without a leading
  // number leaves end at the start and fails. "0210" gives 0x210.
  return errno == 0 && end != text.c_str();
}

bool ReadDecimalFile(const std::string& path, unsigned long* value) {
  std::string text;
  if (!ReadFile(path, &text, 64)) return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtoul(text.c_str(), &end, 10);
  return errno == 0 && end != text.c_str();
}

// Works on the text alone, so symbolic links must be resolved first. "/a/b" gives "/a"; "/a" and a
// name without a slash both give "/".
std::string Parent(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// Owns the descriptor it is given and closes it on destruction. For reads and writes, a positive
// result is the byte count, 0 means try again later and -1 means the connection has failed.
class HidrawConnection : public Connection {
 public:
  explicit HidrawConnection(int fd) : fd_(fd) {}
  ~HidrawConnection() override { ::close(fd_); }

  int PollFd() const override { return fd_; }

  int ReadReport(std::uint8_t* buffer, std::size_t length) override {
    ssize_t n = ::read(fd_, buffer, length);
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    return -1;  // an error, or the end of the node: the device went away
  }

  int WriteReport(const std::uint8_t* data, std::size_t length) override {
    ssize_t n = ::write(fd_, data, length);
    if (n > 0) return static_cast<int>(n);
    // The n == 0 test comes first because errno is only meaningful after a negative result.
    if (n == 0 || errno == EAGAIN || errno == EINTR) return 0;
    return -1;
  }

  bool SetOutputReport(const std::uint8_t* data, std::size_t length) override {
    // The request takes a writable buffer, so the caller's const data is copied.
    std::vector<std::uint8_t> report(data, data + length);
    if (::ioctl(fd_, HIDIOCSOUTPUT(length), report.data()) >= 0) return true;
    if (errno != ENOTTY && errno != EINVAL) return false;
    // Kernels without the control-channel request take the report as a write.
    for (int tries = 0; tries < 100; ++tries) {
      int n = WriteReport(data, length);
      if (n != 0) return n > 0;
      // A result of 0 means the node could not take the report yet. Up to 100 waits of 10 ms bound
      // the retries to about one second.
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, 10) < 0 && errno != EINTR) return false;
    }
    return false;
  }

 private:
  int fd_;
};

// The system's notices of hidraw nodes coming and going. Without udev
// running (a container, say) the kernel's own notices serve: the node exists
// by the time they come, only its access rights may lag.
class UeventWatch {
 public:
  UeventWatch() {
    udev_ = udev_new();
    if (!udev_) return;
    const char* source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
    monitor_ = udev_monitor_new_from_netlink(udev_, source);
    // The filter is set before receiving starts, so notices of other subsystems are not queued. On
    // failure Release leaves monitor_ null, which ok() reports.
    if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
      DebugOnce("hidraw-watch", "hid: no device notices from the system; listing hidraw on every scan\n");
      Release();
    }
  }
  ~UeventWatch() { Release(); }
  bool ok() const { return monitor_ != nullptr; }
  // True when a notice came since the last call (the monitor never blocks).
  bool Drain() {
    bool any = false;
    // Empties the whole queue, so a burst of notices leads to one new listing instead of one per
    // notice.
    while (udev_device* d = udev_monitor_receive_device(monitor_)) {
      udev_device_unref(d);
      any = true;
    }
    return any;
  }

 private:
  void Release() {
    // The monitor was made from the udev context and goes first. Clearing both pointers lets the
    // destructor run harmlessly after a failed constructor.
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
    monitor_ = nullptr;
    udev_ = nullptr;
  }
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
};

class HidrawBackend : public Backend {
 public:
  HidrawBackend(std::string sys_root, std::string dev_root)
      : sys_root_(std::move(sys_root)), dev_root_(std::move(dev_root)) {
    // Only the system's own tree has notices; a test tree is listed each time.
    if (sys_root_ == kHidrawSysRoot) watch_ = std::make_unique<UeventWatch>();
  }

  bool Changed() override {
    // Drain consumes the notices, so the lock keeps concurrent callers off the one monitor; a
    // notice is reported to just one of them. Devices attached before the watch began give no
    // notice.
    std::lock_guard<std::mutex> lock(watch_mutex_);
    if (!watch_ || !watch_->ok()) return true;
    return watch_->Drain();
  }

  std::string Name() const override { return "hidraw"; }

  bool Enumerate(std::vector<InterfaceInfo>* out) override {
    DIR* dir = ::opendir(sys_root_.c_str());
    if (!dir) return errno == ENOENT;  // no hidraw driver loaded: nothing attached
    std::vector<std::pair<int, std::string>> nodes;
    while (dirent* entry = ::readdir(dir)) {
      int number = 0;
      if (IsHidrawNode(entry->d_name, &number)) nodes.emplace_back(number, entry->d_name);
    }
    ::closedir(dir);
    // Sorting by number puts hidraw2 before hidraw10, which sorting by name would not.
    std::sort(nodes.begin(), nodes.end());
    for (const auto& node : nodes) {
      InterfaceInfo info;
      // A node that vanishes or cannot be described is left out without failing the listing.
      if (Describe(node.second, &info)) out->push_back(std::move(info));
    }
    return true;
  }

  bool Describe(const std::string& node, InterfaceInfo* out) override {
    if (!IsHidrawNode(node)) return false;
    if (::access((dev_root_ + "/" + node).c_str(), F_OK) != 0) return false;
    std::string device = sys_root_ + "/" + node + "/device";
    std::string uevent;
    if (!ReadFile(device + "/uevent", &uevent)) return false;
    InterfaceInfo info;
    info.node = node;
    unsigned bus = 0;
    bool have_id = false;
    std::istringstream lines(uevent);
    for (std::string line; std::getline(lines, line);) {
      unsigned vendor = 0, product = 0;
      // The three fields are hexadecimal: "HID_ID=0003:00001209:00000001" gives bus 3, vendor
      // 0x1209 and product 1.
      if (line.rfind("HID_ID=", 0) == 0 && std::sscanf(line.c_str() + 7, "%x:%x:%x", &bus, &vendor, &product) == 3) {
        info.vendor_id = static_cast<std::uint16_t>(vendor);
        info.product_id = static_cast<std::uint16_t>(product);
        have_id = true;
      } else if (line.rfind("HID_NAME=", 0) == 0) {
        info.name = line.substr(9);
      }
    }
    if (!have_id) return false;
    std::string descriptor;
    if (!ReadFile(device + "/report_descriptor", &descriptor)) return false;
    info.report_descriptor.assign(descriptor.begin(), descriptor.end());

    // A USB HID device sits below its USB interface, which sits below the USB
    // device; only interfaces of composite devices are numbered in paths.
    constexpr unsigned kBusUsb = 0x03;
    char resolved[PATH_MAX];
    // The "device" entry is a link, so its parents are found only on the resolved path: from
    // ".../1-2/1-2:1.1/0003:1209:0001.0005", one step up is the interface and two the USB device.
    if (bus == kBusUsb && ::realpath(device.c_str(), resolved)) {
      std::string usb_interface = Parent(resolved);
      std::string usb_device = Parent(usb_interface);
      unsigned long number = 0, interfaces = 0, bcd = 0;
      if (ReadHexFile(usb_interface + "/bInterfaceNumber", &number)) {
        // An unreadable interface count is treated as composite, so the interface number is kept.
        bool composite = !ReadDecimalFile(usb_device + "/bNumInterfaces", &interfaces) || interfaces > 1;
        if (composite) info.interface_number = static_cast<int>(number & 0xFF);
      }
      if (ReadHexFile(usb_device + "/bcdDevice", &bcd)) info.version = static_cast<std::uint16_t>(bcd);
    }
    *out = std::move(info);
    return true;
  }

  // The node with no access asked, and the kernel's own entry for it: a
  // device node left behind where no one removes it does not count.
  bool Exists(const std::string& node) override {
    if (!IsHidrawNode(node) || ::access((sys_root_ + "/" + node).c_str(), F_OK) != 0) return false;
    // O_PATH does not open the device itself, so no read or write permission on the node is
    // needed.
    const int fd = ::open((dev_root_ + "/" + node).c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }

  std::unique_ptr<Connection> Open(const std::string& node, bool read, bool write) override {
    if (!IsHidrawNode(node)) {
      SetOpenError("gone: " + node + " is no hidraw node");
      return nullptr;
    }
    int mode = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    std::string path = dev_root_ + "/" + node;
    // O_NONBLOCK is what lets ReadReport return 0 instead of hanging when no report is waiting.
    int fd = ::open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      // Saved at once, since building the messages may change errno.
      const int e = errno;
      if (e == ENOENT || e == ENODEV || e == ENXIO) {
        SetOpenError("gone: " + ErrnoText(path, e));
      } else if (e == EACCES || e == EPERM) {
        SetOpenError("refused: " + ErrnoText(path, e) + "; a udev rule must grant access (platform/hid/README.md)");
        DebugOnce(path, "hid: no access to " + path + "; a udev rule must grant it (platform/hid/README.md)\n");
      } else {
        SetOpenError("refused: " + ErrnoText(path, e));
      }
      return nullptr;
    }
    return std::make_unique<HidrawConnection>(fd);
  }

 private:
  std::string sys_root_;
  std::string dev_root_;
  std::mutex watch_mutex_;
  std::unique_ptr<UeventWatch> watch_;
};

}  // namespace

// The watch is used only when sys_root equals kHidrawSysRoot exactly; any other spelling is listed
// on every scan.
std::shared_ptr<Backend> CreateHidrawBackend(const std::string& sys_root, const std::string& dev_root) {
  return std::make_shared<HidrawBackend>(sys_root, dev_root);
}

}  // namespace platform::hid
