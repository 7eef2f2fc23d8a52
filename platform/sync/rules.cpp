/*
 * Checks lock order by keeping, for each thread, a list of the ordered locks it holds. Taking
 * compares a new lock with that list before adding it, and Released takes it off again. A breach
 * goes to Broken, which calls the installed handler or ends the program.
 */
#include "platform/sync/rules.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform::rules {

namespace {

struct Held {
  const LockOrder* order;
  int index;
  const void* lock;
  int depth;
};

// The locks of ordered sets this thread holds, in the order taken.
thread_local std::vector<Held> t_held;

std::mutex g_handler_lock;
BrokenHandler g_handler;

}  // namespace

void Taking(const LockOrder& order, int index, const void* lock) {
  for (Held& h : t_held) {
    if (h.lock == lock) {
      ++h.depth;
      return;
    }
  }
  // Bit h.index of the new lock's mask must be set: with mask 3, holding locks 0 and 1 passes,
  // holding lock 2 is reported. Locks of another set are not compared.
  for (const Held& h : t_held) {
    if (h.order != &order || (order.takenUnder[index] & (1U << h.index)) != 0) continue;
    Broken(std::string("lock order: ") + order.names[index] + " taken holding " + order.names[h.index] + " (" +
           order.rule + ")");
    break;
  }
  // Recorded even after a report, so that the matching Released finds it if the handler returns.
  t_held.push_back({&order, index, lock, 1});
}

void Released(const void* lock) {
  // Searches from the newest entry; locks may be released in another order than they were taken,
  // and an unknown one is ignored.
  for (auto it = t_held.end(); it != t_held.begin();) {
    --it;
    if (it->lock != lock) continue;
    if (--it->depth == 0) t_held.erase(it);
    return;
  }
}

void Broken(const std::string& what) {
  // Called on a copy outside the lock, so a handler may itself call SetBrokenHandler without
  // deadlock.
  BrokenHandler handler;
  {
    std::lock_guard<std::mutex> hold(g_handler_lock);
    handler = g_handler;
  }
  if (handler) {
    handler(what);
    return;
  }
  std::fprintf(stderr, "broken rule: %s\n", what.c_str());
  std::abort();
}

BrokenHandler SetBrokenHandler(BrokenHandler handler) {
  std::lock_guard<std::mutex> hold(g_handler_lock);
  std::swap(handler, g_handler);
  return handler;
}

}  // namespace platform::rules
