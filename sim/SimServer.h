// Serves simulated devices over a Unix socket to the socket HID backend, and
// takes the commands CommandHelp lists. The engine of zelmora-devsim.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/backend.h"
#include "sim/SimDevice.h"

namespace sim {

class SimServer {
 public:
  SimServer();
  ~SimServer();  // Stop()

  // Adds a device before Start (or by the "plug" command); returns its label:
  // the kind name, with "-2", "-3" ... for further devices of one kind.
  std::string AddDevice(Kind kind);
  std::shared_ptr<SimDevice> FindDevice(const std::string& label) const;

  // One line per event to the file: time, device, open/close and path, or
  // the report direction and its bytes in hex. Null: no log.
  void SetLog(std::FILE* file);
  // Interrupt endpoint frame length for every device (0: off).
  void SetFrameMicros(std::int64_t micros);

  // Listens on the path (a stale socket file is replaced). False with a reason.
  bool Start(const std::string& socket_path, std::string* error);
  void Stop();

  // One command line of those CommandHelp lists. DEVICE is a label or a kind
  // name. False with a reason.
  bool Command(const std::string& line, std::string* error);
  // The commands, one a line with what each does: the one list of them,
  // which zelmora-devsim --help prints. A new command gets its line here.
  static const char* CommandHelp();

 private:
  struct Slot {
    std::string label;
    std::shared_ptr<SimDevice> device;
    int generation = 0;
  };
  struct Client {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  static bool FaultCommand(SimDevice& device, const std::vector<std::string>& words, std::string* error);
  void AcceptLoop();
  void Serve(Client* client);
  void ServeOpen(int fd, const std::string& node);
  std::vector<platform::hid::InterfaceInfo> Listing(const std::string& only_node) const;
  bool FindNode(const std::string& node, std::shared_ptr<SimDevice>* device, int* interface, std::string* path) const;
  Slot* FindSlot(const std::string& name);
  void Observe(const SimDevice& device, const std::string& label, const LogEntry& entry);
  void ReapClients(bool all);
  void ServeWatch(int fd);
  // Tells every watching client that devices came or went.
  void NotifyWatchers();

  mutable std::mutex mutex_;
  std::vector<Slot> slots_;
  std::int64_t frame_us_ = 0;
  std::mutex log_mutex_;
  std::FILE* log_ = nullptr;
  // Labels of the devices that took macro data in the session now open.
  std::vector<std::string> macro_sessions_;
  std::string socket_path_;
  int listen_fd_ = -1;
  std::thread accept_thread_;
  std::atomic<bool> stopping_{false};
  std::mutex clients_mutex_;
  std::list<std::unique_ptr<Client>> clients_;
  std::mutex watch_mutex_;
  std::vector<int> watchers_;
};

// $XDG_RUNTIME_DIR/zelmora-devsim.sock, or one in /tmp named for the user.
std::string DefaultSocketPath();

}  // namespace sim
