#include "core/CommandWorker.h"

#include <pthread.h>

#include <chrono>
#include <system_error>

#include "core/DeviceCommandChannel.h"
#include "platform/sync/sync.h"

namespace {

// One follow-up for two callers whose blocks went out as one: the earlier first.
CCommandWorker::Done Chain(CCommandWorker::Done earlier, CCommandWorker::Done later) {
  return [earlier = std::move(earlier), later = std::move(later)](int result) {
    if (earlier) earlier(result);
    if (later) later(result);
  };
}

}  // namespace

CCommandWorker::CCommandWorker(CDeviceCommandChannel& channel, Deliver deliver, AnsweringChanged answering)
    : channel_(channel), deliver_(std::move(deliver)), answeringChanged_(std::move(answering)) {}

CCommandWorker::~CCommandWorker() {
  Stop();
  CloseHandle(retryWake_);
}

void CCommandWorker::Post(Command command) {
  if (!command.run) return;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (stopped_) return;
    if (command.slot != kNoSlot) {
      for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->slot != command.slot) continue;
        // The earlier caller's follow-up learns what became of the block
        // that carried its change on.
        command.done = Chain(std::move(it->done), std::move(command.done));
        queue_.erase(it);
        break;
      }
    }
    queue_.push_back(std::move(command));
    SetEvent(retryWake_);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
        pthread_setname_np(thread_.native_handle(), "commands");
      } catch (const std::system_error&) {
        queue_.clear();
        return;
      }
    }
  }
  wake_.notify_all();
}

void CCommandWorker::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopped_ = true;
    queue_.clear();
    thread = std::move(thread_);
    SetEvent(retryWake_);
  }
  wake_.notify_all();
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> hold(mutex_);
  busy_ = false;
  idle_.notify_all();
}

void CCommandWorker::Run() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    wake_.wait(hold, [&] { return stopped_ || !queue_.empty(); });
    if (stopped_) break;
    Command command = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    hold.unlock();

    const CDeviceCommandChannel::Answers before = channel_.GetAnswers();
    const int result = command.run(channel_);
    const CDeviceCommandChannel::Answers after = channel_.GetAnswers();
    const bool open = channel_.IsOpen();
    const std::uint64_t exchanges = after.exchanges - before.exchanges;
    const std::uint64_t unanswered = after.unanswered - before.unanswered;
    // The device's last word says whether it answers; a closed channel
    // says nothing of the device (the next attach will).
    if (!open) SetAnswering(true);
    else if (exchanges > 0) SetAnswering(after.lastAnswered);
    // A kept command that met silence runs again: always while the device
    // answered none of it (a device fallen silent, or one whose silence
    // ended part way), a few times when it answered the rest (a device that
    // does not take this one command must not hold every later one back).
    // A device that is gone is not silent: the owner detaches it.
    bool retry = open && command.keep && unanswered > 0 && channel_.IsDevicePresent();
    if (retry && unanswered < exchanges) retry = ++command.partlyAnswered <= kPartlyAnsweredRuns;
    hold.lock();
    if (retry && !stopped_) {
      // Back first in line, unless a later block of its slot came meanwhile.
      bool replaced = false;
      for (Command& waiting : queue_) {
        if (command.slot == kNoSlot || waiting.slot != command.slot) continue;
        waiting.done = Chain(std::move(command.done), std::move(waiting.done));
        replaced = true;
        break;
      }
      if (!replaced) queue_.push_front(std::move(command));
      busy_ = false;
      // On the program's clock, which tests drive; a command handed over
      // meanwhile ends the pause.
      ResetEvent(retryWake_);
      hold.unlock();
      WaitForSingleObject(retryWake_, kRetryPauseMs);
      hold.lock();
      continue;
    }
    const bool deliver = command.done && !stopped_;
    hold.unlock();
    if (deliver) deliver_([done = std::move(command.done), result] { done(result); });
    hold.lock();
    // Idle only once the follow-up is on its way: a test that waits for
    // idle then finds it queued.
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

void CCommandWorker::SetAnswering(bool answering) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (answering_ == answering) return;
    answering_ = answering;
  }
  if (answeringChanged_) deliver_([changed = answeringChanged_, answering] { changed(answering); });
}

bool CCommandWorker::WaitIdle(DWORD limit_ms) {
  std::unique_lock<std::mutex> hold(mutex_);
  return idle_.wait_for(hold, std::chrono::milliseconds(limit_ms), [&] { return !busy_ && queue_.empty(); });
}

bool CCommandWorker::IsIdle() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return !busy_ && queue_.empty();
}

bool CCommandWorker::IsAnswering() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return answering_;
}
