#include "devices/page/LightOutputWorker.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <system_error>

CLightOutputWorker::~CLightOutputWorker() { Stop(); }

void CLightOutputWorker::Post(Frame frame) {
  if (!frame) return;
  Frame replaced;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (stopped_ || stopping_) return;
    if (pending_) ++counts_.replaced;
    replaced = std::move(pending_);
    pending_ = std::move(frame);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
        pthread_setname_np(thread_.native_handle(), "light-output");
      } catch (const std::system_error&) {
        pending_ = nullptr;
        return;
      }
    }
  }
  // Woken with the lock already free, the thread does not wake only to wait
  // for it again.
  wake_.notify_one();
}

void CLightOutputWorker::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopped_ = true;
    stopping_ = true;
    if (pending_) ++counts_.replaced;
    pending_ = nullptr;
    thread = std::move(thread_);
    wake_.notify_all();
  }
  // The frame in hand is bounded by its reports' waits: joining is safe.
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> hold(mutex_);
  stopping_ = false;
  idle_.notify_all();
}

void CLightOutputWorker::Run() {
  // A frame posted by the UI thread need not take the processor from it:
  // woken as a batch thread, this one runs when the UI thread next waits or
  // on another core, and the UI thread is not switched out once per frame.
  const sched_param batch{};
  (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    wake_.wait(hold, [&] { return stopping_ || pending_; });
    if (stopping_) break;
    Frame frame = std::move(pending_);
    pending_ = nullptr;
    busy_ = true;
    hold.unlock();
    const bool whole = frame();
    frame = nullptr;
    hold.lock();
    busy_ = false;
    if (whole) {
      ++counts_.sent;
    } else {
      ++counts_.failed;
      ++unreported_failures_;
    }
    if (!pending_) idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

CLightOutputWorker::Counts CLightOutputWorker::GetCounts() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return counts_;
}

bool CLightOutputWorker::TakeFailure() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (unreported_failures_ == 0) return false;
  unreported_failures_ = 0;
  return true;
}

bool CLightOutputWorker::WaitIdle(DWORD limit_ms) {
  std::unique_lock<std::mutex> hold(mutex_);
  return idle_.wait_for(hold, std::chrono::milliseconds(limit_ms), [&] { return !busy_ && !pending_; });
}

bool CLightOutputWorker::IsRunning() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return thread_.joinable();
}
