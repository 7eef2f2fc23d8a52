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
// receiver that answers for a device out of reach is silence too. A
// command the device refused ends with its result. The owner is told, once,
// when the device stops answering (as soon as an exchange meets silence)
// and once when it answers again.
//
// The transport changes in step with the commands (ChangeTransport): what
// waited, and a kept command cut by the change, runs on the new transport
// only after the greeting the change posts; what was meant for a device
// that was detached sends nothing to the next one.
#pragma once

#include <condition_variable>
#include <cstdint>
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
  // Starts the worker's thread; throws std::system_error when it cannot.
  using ThreadStart = std::function<std::thread(std::function<void()>)>;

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
    // Posted by a transport change: it runs before what waited.
    bool greeting = false;
    // The channel's attachment when the command was handed over.
    std::uint64_t attachment = 0;
  };

  // The result a done gets for a command that could not be run at all.
  static constexpr int kNotRun = -1;

  CCommandWorker(CDeviceCommandChannel& channel, Deliver deliver, AnsweringChanged answering, ThreadStart start = {});
  ~CCommandWorker();
  CCommandWorker(const CCommandWorker&) = delete;
  CCommandWorker& operator=(const CCommandWorker&) = delete;

  // Hands a command over without waiting; the thread starts with the first.
  // A waiting command of the same slot is dropped, and its done runs with
  // the result of the one that replaced it. Ignored once stopped. When the
  // thread cannot start, every waiting done runs (delivered) with kNotRun.
  void Post(Command command);
  // Replaces the channel's transport (change runs here, on the caller's
  // thread) while no command starts; the command in hand sends nothing on
  // the new transport. What change posts after its open is the greeting:
  // it runs first, then what waited, then what is posted later. change
  // returns false when its open failed: the channel stays closed, what
  // waits keeps waiting, and the owner is told the device does not answer
  // until a later change opens the channel, or NewAttachment ends the wait.
  bool ChangeTransport(const std::function<bool()>& change);
  // The channel was detached or attached anew: what waits runs (its
  // exchanges are refused, so each done gets its result), and the device
  // counts as answering until it is found silent.
  void NewAttachment();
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
  // Where a command goes that is first in line: after the greeting.
  std::deque<Command>::iterator FirstInLine();

  CDeviceCommandChannel& channel_;
  Deliver deliver_;
  AnsweringChanged answeringChanged_;
  ThreadStart start_;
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
  // No command starts while set: a transport change runs, or its open failed.
  bool holding_ = false;
  // Posts are the greeting of a transport change.
  bool greeting_ = false;
  std::thread thread_;
};
