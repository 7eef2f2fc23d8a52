/*
 * Keeps this process's windows, message queues and timers in one mutex-guarded State and delivers
 * to handlers on one UI thread. Posting queues a message and returns; a send calls the handler
 * directly on the UI thread, while another thread queues an entry and waits until
 * ServeSentMessages marks it done. An eventfd wakes the loop. DispatchPending is one pass: sent
 * messages, posted ones, then due timers. Handlers are copied out and called with the lock
 * released, so that they may call back into these functions. PostMessageW and the SendMessage
 * functions first ask the bus whether it takes the message.
 */
#include "platform/msg/window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/debug.h"
#include "platform/msg/bus.h"
#include "platform/sync/clock.h"
#include "platform/sync/rules.h"
#include "platform/sync/sync.h"

namespace platform::msg {
namespace {

struct Window {
  std::wstring class_name;
  std::wstring title;
  Handler handler;
  void* user = nullptr;
  HWND parent = nullptr;
};

struct Posted {
  HWND hwnd;
  UINT msg;
  WPARAM wparam;
  LPARAM lparam;
  bool external;
};

// Held through a shared_ptr by the waiting sender and the queue, so the entry outlives a sender
// that timed out. result and done are written and read under the State mutex.
struct Sent {
  HWND hwnd;
  UINT msg;
  WPARAM wparam;
  LPARAM lparam;
  bool external;
  LRESULT result = 0;
  bool done = false;
};

// A timer is identified by its window and id together; arming the same pair again replaces it.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period_ms;
  std::int64_t due_us;
  TIMERPROC proc;
};

struct State {
  std::mutex mutex;
  std::condition_variable sent_done;
  std::map<std::uintptr_t, Window> windows;  // ordered by handle = creation order
  // Rises by 4 for each window and is not stepped back, so handles run 0x10000, 0x10004 and so on,
  // and a stale handle does not come to mean a newer window.
  std::uintptr_t next_handle = 0x10000;
  std::deque<Posted> posted;
  std::deque<std::shared_ptr<Sent>> sent;
  std::vector<Timer> timers;
  UINT_PTR next_free_timer_id = 0x7F00;
  std::thread::id ui_thread;
  bool ui_thread_set = false;
  bool quit = false;
  int quit_code = 0;
  int wake_fd = -1;
  std::function<int()> runner;
};

State& S() {
  // Allocated once and not deleted, so threads still running at process exit find a live mutex and
  // queues.
  static State* state = [] {
    auto* s = new State;
    s->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return s;
  }();
  return *state;
}

thread_local bool t_external = false;

std::uintptr_t Key(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

void Wake(State& s) {
  // The eventfd adds up the ones, and a single read in DrainWake takes the whole count, so several
  // wake-ups can share one pass. A read at zero fails at once instead of blocking.
  std::uint64_t one = 1;
  ssize_t n = write(s.wake_fd, &one, sizeof one);
  (void)n;
}

void DrainWake(State& s) {
  std::uint64_t value;
  ssize_t n = read(s.wake_fd, &value, sizeof value);
  (void)n;
}

std::int64_t NowUs() { return CurrentClock().NowMicros(); }

// Calls a window's handler; the lock must not be held.
LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool external) {
  Handler handler;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.windows.find(Key(hwnd));
    if (it == s.windows.end()) return 0;
    handler = it->second.handler;
  }
  if (!handler) return 0;
  // Deliveries nest when a handler sends; restoring the old value lets the outer handler see its
  // own message's origin again.
  bool saved = t_external;
  t_external = external;
  LRESULT r = handler(hwnd, msg, wparam, lparam);
  t_external = saved;
  return r;
}

bool PostEntry(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool external) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The check and the push share one lock, so a window destroyed in between cannot leave a
    // message behind. A null handle has no entry and is refused.
    if (!s.windows.count(Key(hwnd))) return false;
    s.posted.push_back(Posted{hwnd, msg, wparam, lparam, external});
  }
  Wake(s);
  return true;
}

// Blocks until the UI thread handled the message, the window went away or the
// time-out passed (timeout_ms < 0: no time-out). False on a time-out.
bool SendFromOtherThread(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool external, int timeout_ms,
                         LRESULT* result) {
  State& s = S();
  auto entry = std::make_shared<Sent>(Sent{hwnd, msg, wparam, lparam, external});
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.windows.count(Key(hwnd))) {
    *result = 0;
    return true;
  }
  // Queued under the lock that saw the window, so DestroyWindowObject finds the entry and releases
  // the waiter. After a time-out the entry stays queued and may still be delivered later.
  s.sent.push_back(entry);
  Wake(s);
  if (timeout_ms < 0) {
    s.sent_done.wait(lock, [&] { return entry->done; });
  } else if (!s.sent_done.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return entry->done; })) {
    *result = 0;
    return false;
  }
  *result = entry->result;
  return true;
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool external) {
  if (IsUiThread()) return Deliver(hwnd, msg, wparam, lparam, external);
  LRESULT r = 0;
  SendFromOtherThread(hwnd, msg, wparam, lparam, external, -1, &r);
  return r;
}

}  // namespace

void SetUiThread() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.ui_thread = std::this_thread::get_id();
  s.ui_thread_set = true;
}

bool IsUiThread() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.ui_thread_set && s.ui_thread == std::this_thread::get_id();
}

namespace {

std::mutex g_check_mutex;
UiThreadCheckHandler g_check_handler;

}  // namespace

// Lets a call pass while no UI thread is set. Both locks are released before the report, so the
// handler may itself call IsUiThread or SetUiThreadCheckHandler.
void CheckUiThread(const char* what) {
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.ui_thread_set || s.ui_thread == std::this_thread::get_id()) return;
  }
  UiThreadCheckHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_check_mutex);
    handler = g_check_handler;
  }
  if (handler) {
    handler(what);
    return;
  }
  if constexpr (platform::rules::kRulesChecked) platform::rules::Broken(std::string(what) + " ran off the UI thread");
  else OutputDebugStringA((std::string(what) + " ran off the UI thread\n").c_str());
}

UiThreadCheckHandler SetUiThreadCheckHandler(UiThreadCheckHandler handler) {
  std::lock_guard<std::mutex> lock(g_check_mutex);
  std::swap(g_check_handler, handler);
  return handler;
}

HWND CreateWindowObject(const std::wstring& class_name, const std::wstring& title, Handler handler) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Without an earlier SetUiThread, the thread that makes the first window becomes the UI thread,
  // so a window never exists without one.
  if (!s.ui_thread_set) {
    s.ui_thread = std::this_thread::get_id();
    s.ui_thread_set = true;
  }
  std::uintptr_t key = s.next_handle;
  s.next_handle += 4;
  s.windows[key] = Window{class_name, title, std::move(handler)};
  return reinterpret_cast<HWND>(key);
}

// Drops the window with its posted messages and timers, without calling its handler. Senders still
// queued get result 0, and child windows stay with a null parent. An entry that ServeSentMessages
// has already taken is no longer in the list and is finished there.
void DestroyWindowObject(HWND hwnd) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.windows.erase(Key(hwnd))) return;
  std::erase_if(s.posted, [&](const Posted& p) { return p.hwnd == hwnd; });
  std::erase_if(s.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
  bool released = false;
  for (auto& e : s.sent) {
    if (e->hwnd == hwnd) {
      e->done = true;
      released = true;
    }
  }
  std::erase_if(s.sent, [&](const std::shared_ptr<Sent>& e) { return e->hwnd == hwnd; });
  for (auto& [key, w] : s.windows) {
    if (w.parent == hwnd) w.parent = nullptr;
  }
  if (released) s.sent_done.notify_all();
}

// The guard lives to the end of the enclosing function, so a return in body copies its value under
// the lock. The body must hold no comma outside parentheses, and the macro fits once per scope
// because it declares names.
#define WITH_WINDOW(hwnd, body)              \
  State& s = S();                            \
  std::lock_guard<std::mutex> lock(s.mutex); \
  auto it = s.windows.find(Key(hwnd));       \
  if (it != s.windows.end()) {               \
    body;                                    \
  }

void SetHandler(HWND hwnd, Handler handler) { WITH_WINDOW(hwnd, it->second.handler = std::move(handler)) }
void SetUserData(HWND hwnd, void* data) { WITH_WINDOW(hwnd, it->second.user = data) }
void* GetUserData(HWND hwnd) {
  WITH_WINDOW(hwnd, return it->second.user)
  return nullptr;
}
void SetTitle(HWND hwnd, const std::wstring& title){WITH_WINDOW(hwnd, it->second.title = title)} std::wstring
    GetTitle(HWND hwnd) {
  WITH_WINDOW(hwnd, return it->second.title)
  return {};
}
std::wstring GetClassName(HWND hwnd) {
  WITH_WINDOW(hwnd, return it->second.class_name)
  return {};
}
void SetParent(HWND hwnd, HWND parent){WITH_WINDOW(hwnd, it->second.parent = parent)} HWND GetParent(HWND hwnd) {
  WITH_WINDOW(hwnd, return it->second.parent)
  return nullptr;
}
#undef WITH_WINDOW

std::vector<HWND> EnumWindows() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<HWND> out;
  for (auto& [key, w] : s.windows) out.push_back(reinterpret_cast<HWND>(key));
  return out;
}

// An empty text matches any window, the comparison is exact, and the oldest match wins.
HWND FindLocalWindow(const std::wstring& class_name, const std::wstring& title) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto& [key, w] : s.windows) {
    if ((class_name.empty() || w.class_name == class_name) && (title.empty() || w.title == title))
      return reinterpret_cast<HWND>(key);
  }
  return nullptr;
}

BOOL PostExternal(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return PostEntry(hwnd, msg, wparam, lparam, true) ? TRUE : FALSE;
}

LRESULT SendExternal(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  return Send(hwnd, msg, wparam, lparam, true);
}

bool IsExternalMessage() { return t_external; }

int WakeFd() { return S().wake_fd; }

void ServeSentMessages() {
  State& s = S();
  for (;;) {
    std::shared_ptr<Sent> entry;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.sent.empty()) return;
      entry = s.sent.front();
      // Taken off before the handler runs, so a nested call from within it goes on with the next
      // entry instead of this one.
      s.sent.pop_front();
    }
    LRESULT r = Deliver(entry->hwnd, entry->msg, entry->wparam, entry->lparam, entry->external);
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      entry->result = r;
      entry->done = true;
    }
    s.sent_done.notify_all();
  }
}

bool DispatchPending() {
  State& s = S();
  // Drained before the queues are read: a message arriving later raises the count again and the
  // next poll returns at once. Drained afterwards, its wake-up could be lost.
  DrainWake(s);
  ServeSentMessages();
  size_t count;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    count = s.posted.size();
  }
  // Only what was queued at the start, so a handler that re-posts cannot spin here.
  for (size_t i = 0; i < count; ++i) {
    Posted p;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      // A nested pass inside a handler may have taken some of the counted messages already.
      if (s.posted.empty()) break;
      p = s.posted.front();
      s.posted.pop_front();
    }
    Deliver(p.hwnd, p.msg, p.wparam, p.lparam, p.external);
    ServeSentMessages();
  }
  // Holds window and id pairs, not pointers, since handlers run between the entries and may add or
  // remove timers.
  std::vector<std::pair<HWND, UINT_PTR>> due;
  std::int64_t now = NowUs();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& t : s.timers) {
      if (t.due_us <= now) due.emplace_back(t.hwnd, t.id);
    }
  }
  for (auto& [hwnd, id] : due) {
    TIMERPROC proc = nullptr;
    bool found = false;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      for (auto& t : s.timers) {
        // Killed or re-armed by an earlier handler: skip or wait for the new deadline.
        if (t.hwnd == hwnd && t.id == id && t.due_us <= now) {
          // The next period counts from when this one fell due, on the timer's
          // tick steps; a timer served late fires once and goes on from now.
          std::int64_t next = t.due_us + std::int64_t(t.period_ms) * 1000;
          // Rounds up to a whole tick. Were kTickMicros 10, a next of 23 would give (23 + 9) / 10
          // * 10 = 30, and 30 would stay 30.
          next = (next + kTickMicros - 1) / kTickMicros * kTickMicros;
          t.due_us = next > now ? next : DeadlineAfter(t.period_ms);
          proc = t.proc;
          found = true;
          break;
        }
      }
    }
    if (!found) continue;
    DWORD tick = GetTickCount();
    if (proc) {
      proc(hwnd, WM_TIMER, id, tick);
    } else {
      Deliver(hwnd, WM_TIMER, id, 0, false);
    }
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  // Quit is tested after the whole pass, so a handler that posts it does not cut off the messages
  // counted above.
  return !s.quit;
}

int NextTimerDelayMs() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.timers.empty()) return -1;
  std::int64_t first = s.timers.front().due_us;
  for (auto& t : s.timers) first = std::min(first, t.due_us);
  std::int64_t delta = first - NowUs();
  if (delta <= 0) return 0;
  // Rounded up, so 1 microsecond gives 1 ms and 1001 give 2. Rounding down would return 0 and keep
  // the loop turning until the timer is due.
  return static_cast<int>((delta + 999) / 1000);
}

bool QuitPosted() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.quit;
}

int QuitCode() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.quit_code;
}

void ResetQuit() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.quit = false;
  s.quit_code = 0;
}

void SetLoopRunner(std::function<int()> runner) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.runner = std::move(runner);
}

int RunOwnLoop() {
  State& s = S();
  while (DispatchPending()) {
    pollfd p{s.wake_fd, POLLIN, 0};
    poll(&p, 1, NextTimerDelayMs());
  }
  return QuitCode();
}

int RunMessageLoop() {
  std::function<int()> runner;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Copied out, since a runner called under the lock would block posts and deliveries for the
    // whole life of the loop.
    runner = s.runner;
  }
  return runner ? runner() : RunOwnLoop();
}

// Waits on a handle while sends from other threads are still answered, so a thread that needs a
// reply before it signals the handle does not deadlock with this one. Posted messages and timers
// are left for the loop.
DWORD WaitServingSentMessages(HANDLE handle, DWORD timeout_ms) {
  std::int64_t deadline = timeout_ms == INFINITE ? INT64_MAX : NowUs() + std::int64_t(timeout_ms) * 1000;
  for (;;) {
    DWORD r = WaitForSingleObject(handle, 0);
    if (r != WAIT_TIMEOUT) return r;
    ServeSentMessages();
    if (NowUs() >= deadline) return WAIT_TIMEOUT;
    pollfd p{S().wake_fd, POLLIN, 0};
    // The handle does not signal the eventfd, so poll sleeps 5 ms at most before the handle is
    // looked at again.
    poll(&p, 1, 5);
  }
}

}  // namespace platform::msg

using namespace platform::msg;

BOOL IsWindow(HWND hwnd) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return hwnd && s.windows.count(Key(hwnd)) ? TRUE : FALSE;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  LRESULT r;
  bool ok;
  if (platform::bus::RouteOutgoing(hwnd, msg, wparam, lparam, false, 0, &r, &ok)) return ok ? TRUE : FALSE;
  return PostEntry(hwnd, msg, wparam, lparam, false) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  LRESULT r;
  bool ok;
  if (platform::bus::RouteOutgoing(hwnd, msg, wparam, lparam, true, INFINITE, &r, &ok)) return r;
  return Send(hwnd, msg, wparam, lparam, false);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT flags, UINT timeout_ms,
                            DWORD_PTR* result) {
  LRESULT r = 0;
  bool ok = true;
  if (platform::bus::RouteOutgoing(hwnd, msg, wparam, lparam, true, timeout_ms, &r, &ok)) {
    // Other windows and processes.
  } else if (!IsWindow(hwnd)) {
    ok = false;
  } else if (IsUiThread()) {
    r = Deliver(hwnd, msg, wparam, lparam, false);
  } else {
    // INFINITE becomes -1 in the cast, which SendFromOtherThread takes as no time-out.
    ok = SendFromOtherThread(hwnd, msg, wparam, lparam, false, static_cast<int>(timeout_ms), &r);
  }
  if (result) *result = static_cast<DWORD_PTR>(r);
  return ok ? TRUE : FALSE;
}

void PostQuitMessage(int exit_code) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.quit = true;
    s.quit_code = exit_code;
  }
  // A loop asleep in poll would otherwise not see the flag.
  Wake(s);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  State& s = S();
  bool from_ui = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    from_ui = s.ui_thread_set && s.ui_thread == std::this_thread::get_id();
    if (hwnd) {
      if (!s.windows.count(Key(hwnd))) return 0;
    } else {
      id = s.next_free_timer_id++;
    }
    std::int64_t due = platform::DeadlineAfter(elapse_ms);
    bool replaced = false;
    for (auto& t : s.timers) {
      if (t.hwnd == hwnd && t.id == id) {
        t.period_ms = elapse_ms;
        t.due_us = due;
        t.proc = proc;
        replaced = true;
      }
    }
    if (!replaced) s.timers.push_back(Timer{hwnd, id, elapse_ms, due, proc});
  }
  // The UI thread's loop reads the next deadline before it sleeps again, so
  // a timer armed there (a handler re-arming itself, say) needs no wake-up.
  if (!from_ui) Wake(s);
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  size_t before = s.timers.size();
  std::erase_if(s.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  return s.timers.size() != before ? TRUE : FALSE;
}

namespace {
std::atomic<bool> g_key_down[256];
}  // namespace

short GetKeyState(int virtual_key) {
  if (virtual_key < 0 || virtual_key > 255) return 0;
  // 0x8000 as a short is -32768, so both a test for a negative value and one for the top bit find
  // a pressed key. The toggle state that Windows keeps in bit 0 is not reported here.
  return g_key_down[virtual_key].load() ? static_cast<short>(0x8000) : 0;
}

void platform::msg::SetKeyState(int virtual_key, bool down) {
  if (virtual_key < 0 || virtual_key > 255) return;
  g_key_down[virtual_key].store(down);
  // Left and right keys also set the key they are a side of.
  if (virtual_key == VK_LSHIFT || virtual_key == VK_RSHIFT) g_key_down[VK_SHIFT].store(down);
  if (virtual_key == VK_LCONTROL || virtual_key == VK_RCONTROL) g_key_down[VK_CONTROL].store(down);
  if (virtual_key == VK_LMENU || virtual_key == VK_RMENU) g_key_down[VK_MENU].store(down);
}
