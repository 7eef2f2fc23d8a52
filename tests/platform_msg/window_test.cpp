/*
 * Checks window messages, timers, registered message ids and the UI-thread check, with the test's
 * own thread playing the UI thread. Work from other threads is queued and signalled on a wake-up
 * fd, and handlers run when the test dispatches, so a test that never dispatched would leave a
 * sender blocked. Timer tests swap in a fake clock, move it and then dispatch, so no real time has
 * to pass. Queue, clock and check handlers are shared by the whole process, which is why tests
 * destroy their windows and put back what they replaced.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/msg/window.h"
#include "platform/sync/rules.h"
#include "platform/sync/clock.h"

namespace {

// Runs the UI-thread queue until pred holds, waiting on the wake-up fd.
template <class Pred>
void PumpUntil(Pred pred) {
  while (!pred()) {
    pollfd p{platform::msg::WakeFd(), POLLIN, 0};
    // The wait is capped at 50 ms because pred may turn true without a wake-up: a worker sets its
    // flag after its send has returned, and nothing signals the fd for that.
    poll(&p, 1, 50);
    platform::msg::DispatchPending();
  }
}

// The window's handler keeps a pointer to this object, so the recorder must stay in place and
// outlive the window.
struct Recorder {
  std::vector<UINT> messages;
  std::vector<WPARAM> wparams;
  HWND Create() {
    return platform::msg::CreateWindowObject(L"TestWnd", L"test", [this](HWND, UINT m, WPARAM w, LPARAM) {
      messages.push_back(m);
      wparams.push_back(w);
      // Never 0 for a non-zero wparam, so a send that was handled differs from one that was
      // dropped.
      return static_cast<LRESULT>(w * 2);
    });
  }
};

TEST(WindowMessages, SendFromAnotherThreadBlocksUntilTheUiThreadHandledIt) {
  std::thread::id handler_thread;
  HWND hwnd = platform::msg::CreateWindowObject(L"TestWnd", L"", [&](HWND, UINT, WPARAM w, LPARAM l) {
    handler_thread = std::this_thread::get_id();
    return static_cast<LRESULT>(w + l);
  });
  std::atomic<bool> done{false};
  LRESULT result = 0;
  std::thread worker([&] {
    result = SendMessageW(hwnd, WM_USER + 12, 40, 2);
    done = true;
  });
  // Joining the worker without pumping would deadlock, as its send waits for this very thread to
  // run the handler.
  PumpUntil([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(handler_thread, std::this_thread::get_id());
  // From the UI thread itself the handler runs at once.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 1, 1), 2);
  platform::msg::DestroyWindowObject(hwnd);
}

TEST(WindowMessages, DestroyingAWindowReleasesABlockedSenderAndDropsItsQueue) {
  Recorder rec;
  HWND hwnd = rec.Create();
  ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 1, 0));
  std::atomic<bool> done{false};
  // Neither 0, which a released send returns, nor 10, which the handler would return for 5.
  LRESULT result = -1;
  std::thread worker([&] {
    result = SendMessageW(hwnd, WM_USER + 2, 5, 0);
    done = true;
  });
  // Wait until the send is queued (the wake-up fd turns readable).
  pollfd p{platform::msg::WakeFd(), POLLIN, 0};
  while (!done && poll(&p, 1, 10) == 0) {}
  // The send may be waiting when the window goes, or may start after it is gone; both must end
  // with 0. Repeating the destruction covers either order.
  while (!done) {
    platform::msg::DestroyWindowObject(hwnd);
    std::this_thread::yield();
  }
  worker.join();
  // The message posted at the start is still undelivered here; dispatching now shows that it went
  // with its window.
  platform::msg::DispatchPending();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 3, 0), 0);
  EXPECT_TRUE(rec.messages.empty());
}

TEST(WindowMessages, PostedMessagesArriveInOrder) {
  Recorder rec;
  HWND hwnd = rec.Create();
  for (WPARAM i = 0; i < 5; ++i) PostMessageW(hwnd, WM_USER + 3, i, 0);
  platform::msg::DispatchPending();
  EXPECT_EQ(rec.wparams, (std::vector<WPARAM>{0, 1, 2, 3, 4}));
  platform::msg::DestroyWindowObject(hwnd);
}

class TimerTest : public testing::Test {
 protected:
  void SetUp() override { platform::SetClock(&clock_); }
  // Runs before the fixture's members are destroyed, so the clock is unset while the object it
  // points to still exists.
  void TearDown() override { platform::SetClock(nullptr); }
  void Advance(int ms) {
    // Time moves first, so that the dispatch finds the timers that have fallen due.
    clock_.Advance(ms);
    platform::msg::DispatchPending();
  }
  platform::FakeClock clock_;
};

// In clock time: set at 0, set again at 60 and so due at 160. Nothing fires at 60 or 120, the
// first call comes at 180 and the second by 300. After the kill the clock runs on to 800 without
// another call.
TEST_F(TimerTest, TimerRepeatsRestartsWhenSetAgainAndStopsWhenKilled) {
  int fired = 0;
  HWND hwnd = platform::msg::CreateWindowObject(L"TestWnd", L"", [&](HWND h, UINT m, WPARAM id, LPARAM) {
    if (m == WM_TIMER && id == 7) ++fired;
    return LRESULT{0};
  });
  SetTimer(hwnd, 7, 100, nullptr);
  Advance(60);
  EXPECT_EQ(fired, 0);
  SetTimer(hwnd, 7, 100, nullptr);  // restarts: due 100 ms after now
  Advance(60);
  EXPECT_EQ(fired, 0);
  Advance(60);
  EXPECT_EQ(fired, 1);
  Advance(120);
  EXPECT_EQ(fired, 2);
  EXPECT_TRUE(KillTimer(hwnd, 7));
  Advance(500);
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(KillTimer(hwnd, 7));
  // -1 means that no timer is armed.
  EXPECT_EQ(platform::msg::NextTimerDelayMs(), -1);
  platform::msg::DestroyWindowObject(hwnd);
}

TEST_F(TimerTest, KillingInsideTheHandlerMakesAOneShot) {
  int fired = 0;
  HWND hwnd = platform::msg::CreateWindowObject(L"TestWnd", L"", [&](HWND h, UINT m, WPARAM id, LPARAM) {
    if (m == WM_TIMER) {
      ++fired;
      KillTimer(h, id);
    }
    return LRESULT{0};
  });
  SetTimer(hwnd, 1, 50, nullptr);
  // 1000 ms span twenty periods of 50 ms, yet a timer killed in its first call must not fire
  // again, neither in this dispatch nor in the next.
  Advance(1000);
  Advance(1000);
  EXPECT_EQ(fired, 1);
  platform::msg::DestroyWindowObject(hwnd);
}

bool WakeFdReadable() {
  pollfd p{platform::msg::WakeFd(), POLLIN, 0};
  // A zero time-out makes this a mere look: it neither waits nor drains the fd.
  return poll(&p, 1, 0) == 1;
}

// A loop that woke for every re-armed timer would spin once more per timer
// tick; a timer armed by another thread must still wake the sleeping loop.
TEST_F(TimerTest, ArmingOnTheUiThreadLeavesTheLoopAsleepAndFromAnotherThreadWakesIt) {
  HWND hwnd = platform::msg::CreateWindowObject(L"TestWnd", L"", [&](HWND h, UINT m, WPARAM id, LPARAM) {
    if (m == WM_TIMER) SetTimer(h, id, 10, nullptr);
    return LRESULT{0};
  });
  platform::msg::SetUiThread();
  // Drains wake-ups left from before, which would make the first check below fail.
  platform::msg::DispatchPending();
  SetTimer(hwnd, 1, 10, nullptr);
  EXPECT_FALSE(WakeFdReadable());
  Advance(20);  // fires and re-arms itself inside the handler
  EXPECT_FALSE(WakeFdReadable());
  EXPECT_GT(platform::msg::NextTimerDelayMs(), 0);

  // Joined at once, so the timer is surely armed before the fd is looked at.
  std::thread([&] { SetTimer(hwnd, 2, 10, nullptr); }).join();
  EXPECT_TRUE(WakeFdReadable());
  platform::msg::DispatchPending();
  platform::msg::DestroyWindowObject(hwnd);
}

// Timers falling due on the same tick step run in one pass of the loop.
TEST_F(TimerTest, TimersDueOnOneTickRunInOnePass) {
  std::vector<WPARAM> fired;
  HWND hwnd = platform::msg::CreateWindowObject(L"TestWnd", L"", [&](HWND, UINT m, WPARAM id, LPARAM) {
    if (m == WM_TIMER) fired.push_back(id);
    return LRESULT{0};
  });
  // Counted exactly, the timers fall due at 10, 13 and 15 ms. A single advance and one dispatch
  // must still bring all three in that order, so their due times have to be gathered onto a shared
  // step.
  SetTimer(hwnd, 1, 10, nullptr);
  clock_.Advance(3);
  SetTimer(hwnd, 2, 10, nullptr);
  SetTimer(hwnd, 3, 12, nullptr);
  clock_.Advance(platform::msg::NextTimerDelayMs());
  platform::msg::DispatchPending();
  EXPECT_EQ(fired, (std::vector<WPARAM>{1, 2, 3}));
  platform::msg::DestroyWindowObject(hwnd);
}

TEST(RegisteredMessages, SameNameSameIdInAnotherProcess) {
  // The process id keeps the name apart from those of other runs. It is read before the fork, so
  // parent and child use the same name.
  std::wstring name = L"zel test message " + std::to_wstring(getpid());
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child registers first, so the parent must find its id.
    UINT id = RegisterWindowMessageW(name.c_str());
    ssize_t n = write(pipefd[1], &id, sizeof id);
    // _exit skips the exit handlers and stream flushing that the child copied from the test
    // process.
    _exit(n == sizeof id ? 0 : 1);
  }
  UINT from_child = 0;
  ASSERT_EQ(read(pipefd[0], &from_child, sizeof from_child), static_cast<ssize_t>(sizeof from_child));
  int status = 0;
  // The child is gone before the parent registers the name, so the id must outlast the process
  // that first asked for it.
  waitpid(child, &status, 0);
  close(pipefd[0]);
  close(pipefd[1]);
  UINT mine = RegisterWindowMessageW(name.c_str());
  EXPECT_EQ(mine, from_child);
  // Registered messages take their ids from 0xC000 to 0xFFFF, above WM_USER and the application's
  // own range.
  EXPECT_GE(mine, 0xC000u);
  EXPECT_LE(mine, 0xFFFFu);
  std::wstring upper = name;
  // Names are matched without regard to case, so the upper-case form must give the same id.
  for (auto& c : upper) c = static_cast<wchar_t>(towupper(c));
  EXPECT_EQ(RegisterWindowMessageW(upper.c_str()), mine);
  EXPECT_NE(RegisterWindowMessageW((name + L" other").c_str()), mine);
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
}

}  // namespace

// The UI-thread check tells its handler only of another thread; without a
// handler a build that checks the rules ends, any other goes on.
TEST(UiThreadCheck, TellsTheHandlerOfAnotherThreadOnly) {
  platform::msg::SetUiThread();
  std::vector<std::string> told;
  // The handler runs on the thread that made the check, so the lists need a lock.
  std::mutex lock;
  platform::msg::UiThreadCheckHandler before = platform::msg::SetUiThreadCheckHandler([&](const char* what) {
    std::lock_guard<std::mutex> hold(lock);
    told.emplace_back(what);
  });
  platform::msg::CheckUiThread("on the UI thread");
  std::thread([] { platform::msg::CheckUiThread("elsewhere"); }).join();
  EXPECT_EQ(told, (std::vector<std::string>{"elsewhere"}));
  // With the handler removed, the next check from another thread goes to the broken-rule handler
  // instead.
  platform::msg::SetUiThreadCheckHandler({});
  std::vector<std::string> broken;
  platform::rules::BrokenHandler rules = platform::rules::SetBrokenHandler([&](const std::string& what) {
    std::lock_guard<std::mutex> hold(lock);
    broken.push_back(what);
  });
  std::thread([] { platform::msg::CheckUiThread("without a handler"); }).join();
  // Put back before the checks, as the temporary handler refers to locals of this test.
  platform::rules::SetBrokenHandler(std::move(rules));
  EXPECT_EQ(told.size(), 1u);
  if (platform::rules::kRulesChecked)
    EXPECT_EQ(broken, (std::vector<std::string>{"without a handler ran off the UI thread"}));
  else EXPECT_TRUE(broken.empty());
  platform::msg::SetUiThreadCheckHandler(std::move(before));
}
