// One lock and one condition guard every event's state and every clocked wait,
// so a set event or a moved fake clock wakes all waiters to re-check.
#pragma once

#include <condition_variable>
#include <mutex>

namespace platform::detail {
std::mutex& SyncMutex();
std::condition_variable& SyncCondition();
}  // namespace platform::detail
