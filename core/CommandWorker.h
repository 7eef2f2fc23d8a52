// The command exchanges of one channel, off the UI thread. The UI thread
// hands a command over and goes on; one thread of the channel's own runs the
// commands one after the other in the order they were handed over, so the
// device sees each command's exchanges whole and in that order, and each
// result goes back to the UI thread through the owner's delivery, where the
// command's follow-up runs.
//
// A silent device costs the window nothing: a command of a slot (a whole
// block or table) replaces one of the same slot still waiting, so the
// latest wins; a command that keeps (a write of what the user set) and
// found the device silent stays first in line and runs again after a
// pause, until the device answers, is gone or the channel closes (a device
// that answers everything but this command gets it a few times only). A
// command the device refused ends with its result. The owner is told, once,
// when the device stops answering and once when it answers again.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/sync/sync.h"
#include "platform/win32.h"

class CDeviceCommandChannel;

// What a page command returns when it was handed to the worker: its result
// comes later, to the caller's done.
constexpr int kCommandHandedOver = -300;

class CCommandWorker {
 public:
  // The exchanges of one command, run on the worker's thread with the
  // channel: they touch nothing but the channel and what they own.
  using Exchanges = std::function<int(CDeviceCommandChannel&)>;
  // The command's follow-up, run where the owner delivers (the UI thread).
  using Done = std::function<void(int result)>;
  // Runs a closure on the owner's thread, later; callable from any thread.
  using Deliver = std::function<void(std::function<void()>)>;
  // Delivered when the device stops answering (false) and answers again (true).
  using AnsweringChanged = std::function<void(bool answering)>;

  // Commands of slot 0 replace nothing.
  static constexpr int kNoSlot = 0;
  // Between two runs of a kept command that found the device silent.
  static constexpr DWORD kRetryPauseMs = 1000;
  // Further runs of a kept command that met silence while the device
  // answered its other exchanges.
  static constexpr int kPartlyAnsweredRuns = 2;

  struct Command {
    int slot = kNoSlot;
    bool keep = false;
    Exchanges run;
    Done done;
    // Runs so far that met silence while the device answered the rest.
    int partlyAnswered = 0;
  };

  CCommandWorker(CDeviceCommandChannel& channel, Deliver deliver, AnsweringChanged answering);
  ~CCommandWorker();
  CCommandWorker(const CCommandWorker&) = delete;
  CCommandWorker& operator=(const CCommandWorker&) = delete;

  // Hands a command over without waiting; the thread starts with the first.
  // A waiting command of the same slot is dropped, and its done runs with
  // the result of the one that replaced it. Ignored once stopped.
  void Post(Command command);
  // Ends the thread for good and waits for it: the command in hand finishes
  // (its exchanges are bounded by the channel's time-outs), the waiting ones
  // are dropped without their done, later posts are ignored.
  void Stop();

  // Until nothing waits and nothing runs, or limit_ms has passed (real
  // time); for tests and for the end of a page.
  bool WaitIdle(DWORD limit_ms);
  bool IsIdle() const;
  // As last told to the owner.
  bool IsAnswering() const;

 private:
  void Run();
  void SetAnswering(bool answering);

  CDeviceCommandChannel& channel_;
  Deliver deliver_;
  AnsweringChanged answeringChanged_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Command> queue_;
  // Set when a command is handed over or the worker stops: it cuts a retry
  // pause short.
  HANDLE retryWake_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool busy_ = false;
  bool stopped_ = false;
  bool answering_ = true;
  std::thread thread_;
};
