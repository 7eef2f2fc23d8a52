// The main window without a screen and one simulated device on the
// in-process HID layer, with fake time that races on while the UI thread is
// busy: a device that does not answer costs the channel its whole time-out,
// in milliseconds of real time. Every operation is bounded in real and in
// fake time, so one that would hang fails instead.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "devices/page/MarluneUSBDevice.h"
#include "platform/sync/clock.h"
#include "shell/MainWnd.h"
#include "sim/SimBus.h"
#include "tests/support/FakeAudioFixture.h"
#include "tests/support/temp_dir.h"

namespace faults {

// How long one operation may take before it counts as hung.
constexpr std::chrono::seconds kRealLimit{60};
constexpr std::int64_t kFakeLimitMs = 300000;
// Fake time the window's and the pages' timers get after a scan: a
// receiver's link timer finds the device and the attach reads are done.
constexpr int kSettleMs = 1500;

class Rig {
 public:
  // The main window with the page of the kind, nothing plugged yet.
  explicit Rig(sim::Kind kind);
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // Ends the program (the device stays plugged in) and starts it again on
  // the same data folders; Find then attaches the device afresh.
  void End();
  void Start();
  // Plugs the device (the same one again after an unplug) and lets the main
  // window find it and its timers read it, as after a real plug.
  void Attach();
  void Plug();
  // A scan pass, then the timers for a while: the window takes what came or went.
  void Find();
  // Runs an operation on the UI thread while fake time races on. One that
  // does not end within the bounds ends the test process with a message: a
  // hang is a failure, never a wait without end.
  void Bounded(const std::function<void()>& operation);
  // Timers of the window and the pages run for that much fake time, and
  // the commands the page handed to its worker then run to their end.
  void Settle(int ms);
  // Timers and commands run until the page's attach has read the device and
  // what it wrote after the reads is done, at most that much fake time: a
  // test that looks at an attach waits for it rather than for Find's
  // settling. False when it had not read by then.
  bool AwaitReads(int ms = 30000);
  // Until the page's command worker has nothing left and its follow-ups
  // have run; inside Bounded, where fake time races on.
  void RunCommands();
  // Issues one page command with the done issue gets, runs it and gives its
  // result; inside Bounded.
  int Await(const std::function<int(CMarluneUSBDevice::CommandDone)>& issue);
  // Holds fake time while a test thread waits for the device: a read the UI
  // thread is blocked in then stays blocked until the device acts.
  void HoldTime(bool hold) { hold_.store(hold); }
  // The device makes the event; while the read it brings (its command byte)
  // waits for the reply, with time moving only here, change runs on the UI
  // thread. Then the reply goes and time moves on.
  void DuringHeldRead(int event, std::uint8_t read, const std::function<void()>& change);

  CMainWnd& main() { return *main_; }
  CMarluneUSBDevice* page() const { return page_; }
  sim::SimDevice& device() { return *device_; }
  const std::shared_ptr<sim::SimDevice>& device_ptr() const { return device_; }
  platform::FakeClock& clock() { return clock_; }
  std::string DataFolder() const { return dir_.path(); }
  // Fake time spent by the last bounded operation.
  std::int64_t last_fake_ms() const { return last_fake_ms_; }

 private:
  void Pump();

  sim::Kind kind_;
  TempDir dir_;
  ScopedEnv config_{"XDG_CONFIG_HOME", dir_.file("config")};
  ScopedEnv data_{"XDG_DATA_HOME", dir_.file("data")};
  // The headset's audio chip is the fake configuration library's, whatever
  // library the machine has: the process loads it once, at the first
  // headset page, and it keeps its values through the rig's restarts.
  ScopedEnv audio_{"ZELMORA_AUDIO_LIBRARY", FakeAudioPath()};
  platform::FakeClock clock_;
  std::unique_ptr<CMainWnd> main_;
  std::shared_ptr<sim::SimDevice> device_;
  CMarluneUSBDevice* page_ = nullptr;
  std::atomic<bool> hold_{false};
  std::int64_t last_fake_ms_ = 0;
  int refused_moves_ = CDeviceLink::RefusedMoves();
};

// A light change as the light panel's handlers make it: the page takes it,
// saves it and sends it.
void ChooseLight(CMarluneUSBDevice& page, const LightInfo& light);

// The key the remapped-key tests change, per kind with keys (the simulated
// devices number their hardware keys alike).
struct KeyKind {
  const char* name;
  sim::Kind wired, receiver;
  int key;  // logical key
};
inline constexpr KeyKind kKeyKinds[] = {{"mouse_M8", sim::Kind::Mouse, sim::Kind::MouseReceiver, 9},
                                        {"keyboard_A", sim::Kind::Keyboard, sim::Kind::KeyboardReceiver, 64}};

}  // namespace faults
