// The program's rules of locks and threads, checked where they apply in debug
// and sanitizer builds (kRulesChecked): a lock taken out of its written order,
// or UI-thread code reached elsewhere (platform/msg/window.h, CheckUiThread).
// A broken rule is a fault of the code: the report names the rule, then the
// program ends, unless a handler takes the report (the tests' fails them).
#pragma once

#include <functional>
#include <string>

namespace platform::rules {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZEL_RULES_SANITIZED 1
#endif
#endif
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ZEL_RULES_SANITIZED)
inline constexpr bool kRulesChecked = true;
#else
inline constexpr bool kRulesChecked = false;
#endif

// One set of locks and their order: for each lock, its name and the locks of
// the set (bits by index) a thread may hold when it takes it. Taking one
// again that the thread holds is a recursive lock's own business.
struct LockOrder {
  const char* rule;  // the order as written beside the locks
  const char* const* names;
  const unsigned* takenUnder;
};

// Before a thread takes lock (index of order), and after it let it go.
void Taking(const LockOrder& order, int index, const void* lock);
void Released(const void* lock);

// Reports a broken rule: to the handler when there is one, else to the
// standard error, and the program ends.
void Broken(const std::string& what);
using BrokenHandler = std::function<void(const std::string& what)>;
// Returns the handler it replaces.
BrokenHandler SetBrokenHandler(BrokenHandler handler);

}  // namespace platform::rules
