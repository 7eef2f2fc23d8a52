/*
 * Checks the platform layer's timing, events, critical section and worker threads. The
 * FakeClockTest cases install a clock that moves only when told, so tick counts, deadlines and
 * sleeps can be compared to the microsecond; time there goes in steps of 15625 us. Where another
 * thread waits on that clock, AdvanceUntil moves it until the thread reports back through an
 * atomic. The event and worker tests run without the fake clock and fix the order of their threads
 * with events used as gates.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>

#include "platform/debug.h"
#include "platform/sync/clock.h"
#include "platform/sync/sync.h"

namespace {

// SetClock is given the address of a member, so TearDown must take it out again before the fixture
// and its clock are destroyed.
class FakeClockTest : public testing::Test {
 protected:
  void SetUp() override { platform::SetClock(&clock_); }
  void TearDown() override { platform::SetClock(nullptr); }
  platform::FakeClock clock_{0};
};

TEST_F(FakeClockTest, TickCountMovesInWholeTimerSteps) {
  struct Case {
    std::int64_t advance_us;
    DWORD ticks;
  };
  // The advances add up: 15624 us is still tick 0, one more completes a step and reads 15, two
  // steps (31250 us) read 31, and 64 steps are exactly 1000 ms.
  const Case cases[] = {{0, 0}, {15624, 0}, {1, 15}, {15625, 31}, {15625 * 62, 1000}};
  for (const auto& c : cases) {
    clock_.AdvanceMicros(c.advance_us);
    EXPECT_EQ(GetTickCount(), c.ticks) << "after +" << c.advance_us << " us";
  }
}

TEST_F(FakeClockTest, ShortWaitsAndSleepsLastUntilTheNextStep) {
  struct Case {
    std::int64_t now_us;
    DWORD ms;
    std::int64_t deadline_us;
  };
  // The deadline is now plus the wait, rounded up to a whole step: 15624 + 1000 = 16624 gives
  // 31250. A sum already on a step stays there, as 15625 + 1000000 = 1015625 does, and a wait of 0
  // ends at once.
  const Case cases[] = {
      {0, 0, 0}, {0, 1, 15625}, {15624, 1, 31250}, {0, 15, 15625}, {0, 16, 31250}, {15625, 1000, 1015625},
  };
  for (const auto& c : cases) {
    // Each row names an absolute time, so the difference can be negative and move the clock back.
    clock_.AdvanceMicros(c.now_us - clock_.NowMicros());
    EXPECT_EQ(platform::DeadlineAfter(c.ms), c.deadline_us) << c.now_us << " + " << c.ms;
  }
}

// Moves fake time in small steps until done() holds; bounded so a fault fails instead of hanging.
template <typename Done>
bool AdvanceUntil(platform::FakeClock& clock, Done done) {
  for (int i = 0; i < 100000 && !done(); ++i) {
    clock.Advance(1);
    std::this_thread::yield();
  }
  // Asked once more, since done() may have come true just as the rounds ran out.
  return done();
}

TEST_F(FakeClockTest, TimedWaitsAndSleepsEndByFakeTime) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A marker that differs from WAIT_TIMEOUT, so the poll below can tell that the wait has not
  // returned yet.
  std::atomic<DWORD> result{0xDEAD};
  std::atomic<bool> slept{false};
  const std::int64_t start = clock_.NowMicros();
  std::thread waiter([&] { result = WaitForSingleObject(e, 100); });
  std::thread sleeper([&] {
    Sleep(100);
    slept = true;
  });
  ASSERT_TRUE(AdvanceUntil(clock_, [&] { return result.load() != 0xDEAD && slept.load(); }));
  waiter.join();
  sleeper.join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
  // Only a lower bound: the threads may start late, and the clock runs on while they do.
  EXPECT_GE(clock_.NowMicros() - start, 100000);
  CloseHandle(e);
}

// A device's pause lasts its time, where a sleep of the same length lasts
// to the tick after it.
TEST_F(FakeClockTest, ExactSleepsEndAtTheirTimeNotAtTheNextTick) {
  // Lets this thread's sleeps move the clock themselves; otherwise they would wait for an advance
  // that no one makes.
  clock_.SetSleeperThread(std::this_thread::get_id());
  // From 6000 us, 10 ms end exactly at 16000, but a sleep runs on to the step after that, 31250.
  const struct {
    std::int64_t now_us;
    DWORD ms;
    std::int64_t sleep_ends_us, exact_ends_us;
  } cases[] = {{0, 10, 15625, 10000}, {6000, 10, 31250, 16000}, {15624, 1, 31250, 16624}, {31250, 16, 62500, 47250}};
  for (const auto& c : cases) {
    clock_.AdvanceMicros(c.now_us - clock_.NowMicros());
    Sleep(c.ms);
    EXPECT_EQ(clock_.NowMicros(), c.sleep_ends_us) << c.now_us << " + " << c.ms;
    // Back to the same start, so both kinds of sleep are measured from one moment.
    clock_.AdvanceMicros(c.now_us - clock_.NowMicros());
    platform::SleepExactly(c.ms);
    EXPECT_EQ(clock_.NowMicros(), c.exact_ends_us) << c.now_us << " + " << c.ms;
  }
  clock_.SetSleeperThread({});
}

// The thread that runs a window's timers may sleep inside a handler: its
// sleep moves the fake time itself, while another thread's sleep still waits.
TEST_F(FakeClockTest, TheSleeperThreadsSleepMovesTimeOthersWait) {
  clock_.SetSleeperThread(std::this_thread::get_id());
  Sleep(10);
  EXPECT_EQ(clock_.NowMicros(), 15625);
  Sleep(50);
  // 15625 + 50000 = 65625, rounded up to the fifth step, 78125.
  EXPECT_EQ(clock_.NowMicros(), 78125);

  // Another thread's sleep ends only when the time is moved for it.
  std::atomic<bool> slept{false};
  std::thread other([&] {
    Sleep(10);
    slept = true;
  });
  ASSERT_TRUE(AdvanceUntil(clock_, [&] { return slept.load(); }));
  other.join();
  clock_.SetSleeperThread({});
}

TEST_F(FakeClockTest, LocalTimeFollowsTheClock) {
  // The third field is the day of the week, so this is 5 March, 14:07:09.042.
  clock_.SetLocalTime(SYSTEMTIME{2021, 3, 0, 5, 14, 7, 9, 42});
  clock_.Advance(1000);
  SYSTEMTIME t{};
  GetLocalTime(&t);
  EXPECT_EQ(t.wYear, 2021);
  EXPECT_EQ(t.wSecond, 10);
  EXPECT_EQ(t.wMilliseconds, 42);
}

TEST(Events, ManualAndAutoReset) {
  // The second argument asks for manual reset, the third gives the initial state.
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoev = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoev, 0), WAIT_OBJECT_0);
  // The wait before this one used up the auto-reset event's signal; the manual one above stayed
  // set through two waits.
  EXPECT_EQ(WaitForSingleObject(autoev, 0), WAIT_TIMEOUT);
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  CloseHandle(manual);
  CloseHandle(autoev);
}

TEST(Events, WaitForAnyReportsTheFirstSignalledIndex) {
  HANDLE e[3] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr),
                 CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::thread t([&] { SetEvent(e[2]); });
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, INFINITE), WAIT_OBJECT_0 + 2);
  t.join();
  // e[2] is still set, but waiting for all needs the other two as well.
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(e[0]);
  SetEvent(e[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_OBJECT_0);
  for (HANDLE h : e) CloseHandle(h);
}

TEST(Events, PollFdFollowsTheEventState) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  int fd = platform::EventPollFd(e);
  ASSERT_GE(fd, 0);
  std::uint64_t v;
  EXPECT_LT(read(fd, &v, sizeof v), 0);  // nothing to read while reset
  SetEvent(e);
  SetEvent(e);
  // One reset must clear both sets: signals may not pile up in the descriptor.
  ResetEvent(e);
  EXPECT_LT(read(fd, &v, sizeof v), 0);
  SetEvent(e);
  EXPECT_EQ(read(fd, &v, sizeof v), static_cast<ssize_t>(sizeof v));
  CloseHandle(e);
}

TEST(CriticalSection, IsRecursive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // The same thread gets in a second time, and then has to leave twice.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

TEST(WorkerThread, StopSetBeforeTheBodyRunsStillStopsIt) {
  platform::WorkerThread worker;
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> loops{0};
  ASSERT_TRUE(worker.Start([&](HANDLE stop) {
    // Holds the body until the stop has been requested, so its first check must already see it and
    // loops stays 0.
    WaitForSingleObject(gate, INFINITE);
    while (!platform::StopRequested(stop, 1)) ++loops;
  }));
  worker.RequestStop();
  SetEvent(gate);
  EXPECT_TRUE(worker.Join(5000));
  EXPECT_EQ(loops.load(), 0);
  EXPECT_FALSE(worker.IsRunning());
  CloseHandle(gate);
}

TEST(WorkerThread, JoinThatTimesOutIsReportedAndTheThreadLeftAlone) {
  std::wstring log;
  platform::SetDebugSink([&](const std::wstring& t) { log += t; });
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    platform::WorkerThread worker;
    release->AddRef();  // the body's own reference, as a detached body needs
    ASSERT_TRUE(worker.Start(
        [release](HANDLE) {
          // The handle is captured by value, because this body may outlive the worker and the
          // test's own frame.
          WaitForSingleObject(release, INFINITE);
          release->Release();
        },
        L"stubborn"));
    // The body cannot end before release is set, so the 20 ms are sure to run out.
    EXPECT_FALSE(worker.Stop(20));
  }
  platform::SetDebugSink(nullptr);
  EXPECT_NE(log.find(L"stubborn"), std::wstring::npos);
  SetEvent(release);
  CloseHandle(release);
}

// Its owner frees what the body uses next: past the report the stop still
// waits, and returns only once the body has.
TEST(WorkerThread, StopAndWaitReportsAnOverrunAndStillWaits) {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> finished{false};
  std::wstring log;
  platform::SetDebugSink([&](const std::wstring& t) {
    log += t;
    // Only the report lets the body go on, so the stop must first overrun and then keep waiting
    // for the end.
    SetEvent(release);
  });
  platform::WorkerThread worker;
  ASSERT_TRUE(worker.Start(
      [&](HANDLE) {
        WaitForSingleObject(release, INFINITE);
        finished = true;
      },
      L"slow"));
  // False tells of the overrun, though the thread has ended by the time this returns.
  EXPECT_FALSE(worker.StopAndWait(20));
  platform::SetDebugSink(nullptr);
  EXPECT_TRUE(finished.load());
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_NE(log.find(L"slow"), std::wstring::npos);
  EXPECT_TRUE(worker.StopAndWait(20)) << "nothing left to wait for";
  CloseHandle(release);
}

TEST(WorkerThread, RestartsAfterItEnded) {
  platform::WorkerThread worker;
  std::atomic<int> runs{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(worker.Start([&](HANDLE) { ++runs; }));
    // Each run is joined before the next Start on the same object.
    ASSERT_TRUE(worker.Join(5000));
  }
  EXPECT_EQ(runs.load(), 3);
}

}  // namespace
