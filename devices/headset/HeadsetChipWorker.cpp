/*
 * Runs posted calls one at a time on a single thread and hands each result to deliver_. mutex_
 * guards the queue, the flags and the thread handle; wake_ tells Run of work or a stop, idle_
 * tells WaitIdle that nothing is left. Calls and deliver_ run outside the lock, so either may post
 * again.
 */
#include "devices/headset/HeadsetChipWorker.h"

#include <pthread.h>

#include <chrono>
#include <system_error>

void CHeadsetChipWorker::Post(Calls calls, Done done, int slot) {
  Done stranded;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (stopped_) return;
    for (auto it = queue_.begin(); slot != 0 && it != queue_.end(); ++it) {
      if (it->slot != slot) continue;
      // Three waiting posts to one slot end as one command: the last calls, with all three dones
      // run oldest first. A command already running has left the queue and is not replaced.
      done = [earlier = std::move(it->done), later = std::move(done)](int result) {
        if (earlier) earlier(result);
        if (later) later(result);
      };
      queue_.erase(it);
      break;
    }
    queue_.push_back({std::move(calls), std::move(done), slot});
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
        pthread_setname_np(thread_.native_handle(), "headset chip");
      } catch (const std::system_error&) {
        // Nothing will run it: its caller still hears of it.
        stranded = std::move(queue_.back().done);
        queue_.clear();
      }
    }
  }
  if (stranded) {
    deliver_([stranded = std::move(stranded)] { stranded(kNotStarted); });
    return;
  }
  wake_.notify_all();
}

void CHeadsetChipWorker::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopped_ = true;
    queue_.clear();
    thread = std::move(thread_);
  }
  wake_.notify_all();
  // Joined without the lock, which Run needs to finish its command.
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> hold(mutex_);
  busy_ = false;
  idle_.notify_all();
}

void CHeadsetChipWorker::Run() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    wake_.wait(hold, [&] { return stopped_ || !queue_.empty(); });
    if (stopped_) break;
    Command command = std::move(queue_.front());
    queue_.pop_front();
    // Set before the lock is released, so an empty queue does not pass for idle while the calls
    // run.
    busy_ = true;
    hold.unlock();
    const int result = command.calls();
    if (command.done) deliver_([done = std::move(command.done), result] { done(result); });
    hold.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

bool CHeadsetChipWorker::WaitIdle(DWORD limit_ms) {
  std::unique_lock<std::mutex> hold(mutex_);
  return idle_.wait_for(hold, std::chrono::milliseconds(limit_ms), [&] { return !busy_ && queue_.empty(); });
}

bool CHeadsetChipWorker::IsIdle() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return !busy_ && queue_.empty();
}
