#include "core/CommandWorker.h"

#include <pthread.h>

#include <chrono>
#include <system_error>
#include <vector>

#include "core/DeviceCommandChannel.h"
#include "platform/msg/window.h"
#include "platform/sync/sync.h"

namespace {

// One follow-up for two callers whose blocks went out as one: the earlier first.
CCommandWorker::Done Chain(CCommandWorker::Done earlier, CCommandWorker::Done later) {
  return [earlier = std::move(earlier), later = std::move(later)](int result) {
    if (earlier) earlier(result);
    if (later) later(result);
  };
}

std::thread StartStdThread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace

CCommandWorker::CCommandWorker(CDeviceCommandChannel& channel, Deliver deliver, AnsweringChanged answering,
                               ThreadStart start)
    : channel_(channel),
      deliver_(std::move(deliver)),
      answeringChanged_(std::move(answering)),
      start_(start ? std::move(start) : ThreadStart(StartStdThread)) {
  // An exchange that meets silence says so at once, not when its command ends.
  channel_.SetSilenceListener([this] { SetAnswering(false); });
}

CCommandWorker::~CCommandWorker() {
  Stop();
  channel_.SetSilenceListener({});
  CloseHandle(retryWake_);
}

std::deque<CCommandWorker::Command>::iterator CCommandWorker::FirstInLine() {
  auto it = queue_.begin();
  while (it != queue_.end() && it->greeting) ++it;
  return it;
}

void CCommandWorker::Post(Command command) {
  platform::msg::CheckUiThread("a command handed to the worker");
  if (!command.run) return;
  std::vector<Done> stranded;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (stopped_) return;
    command.attachment = channel_.Attachment();
    command.greeting = greeting_;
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
    if (command.greeting) queue_.insert(FirstInLine(), std::move(command));
    else queue_.push_back(std::move(command));
    SetEvent(retryWake_);
    if (!thread_.joinable()) {
      try {
        thread_ = start_([this] { Run(); });
        pthread_setname_np(thread_.native_handle(), "commands");
      } catch (const std::system_error&) {
        // Nothing will run them: their callers still hear of each.
        for (Command& c : queue_)
          if (c.done) stranded.push_back(std::move(c.done));
        queue_.clear();
      }
    }
  }
  for (Done& done : stranded) deliver_([done = std::move(done)] { done(kNotRun); });
  if (stranded.empty()) wake_.notify_all();
}

bool CCommandWorker::ChangeTransport(const std::function<bool()>& change) {
  platform::msg::CheckUiThread("a change of the worker's transport");
  {
    std::lock_guard<std::mutex> hold(mutex_);
    holding_ = true;
  }
  // Posts made by change itself (after its open) are its greeting.
  bool opened = false;
  {
    std::unique_lock<std::mutex> hold(mutex_);
    greeting_ = true;
    hold.unlock();
    opened = change();
    hold.lock();
    greeting_ = false;
    if (opened) holding_ = false;
  }
  if (opened) {
    wake_.notify_all();
  } else {
    // Not reached until an open succeeds.
    SetAnswering(false);
  }
  return opened;
}

void CCommandWorker::NewAttachment() {
  platform::msg::CheckUiThread("a new attachment of the worker");
  {
    std::lock_guard<std::mutex> hold(mutex_);
    holding_ = false;
  }
  wake_.notify_all();
  SetAnswering(true);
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
    wake_.wait(hold, [&] { return stopped_ || (!queue_.empty() && !holding_); });
    if (stopped_) break;
    Command command = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    hold.unlock();

    const std::uint64_t transport = channel_.TransportNumber();
    const CDeviceCommandChannel::Answers before = channel_.GetAnswers();
    int result;
    {
      CDeviceCommandChannel::CommandBinding binding(channel_, command.attachment, transport);
      result = command.run(channel_);
    }
    const CDeviceCommandChannel::Answers after = channel_.GetAnswers();
    const bool open = channel_.IsOpen();
    const std::uint64_t exchanges = after.exchanges - before.exchanges;
    const std::uint64_t unanswered = after.unanswered - before.unanswered;
    // The device's last word says whether it answers; a closed channel
    // says nothing of the device (the next attach will).
    if (open && exchanges > 0) SetAnswering(after.lastAnswered);
    // Cut by a switch of the same device's transport: a kept command is
    // issued again, on the new transport after its greeting.
    const bool moved = channel_.TransportNumber() != transport && channel_.Attachment() == command.attachment;
    // A kept command that met silence runs again: always while the device
    // answered none of it (a device fallen silent, or one whose silence
    // ended part way), a few times when it answered the rest (a device that
    // does not take this one command must not hold every later one back).
    // A device that is gone is not silent: the owner detaches it.
    bool retry = open && command.keep && unanswered > 0 && channel_.IsDevicePresent();
    if (retry && unanswered < exchanges) retry = ++command.partlyAnswered <= kPartlyAnsweredRuns;
    retry = retry || (command.keep && moved);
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
      command.greeting = false;
      if (!replaced) queue_.insert(FirstInLine(), std::move(command));
      busy_ = false;
      if (moved) continue;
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
