// The light-output thread: the latest frame wins, frames go out whole and in
// order, a failure is reported once, and the end drops what waits.
#include "devices/page/LightOutputWorker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// A frame the test lets go of by hand, to hold the thread inside a send.
class Gate {
 public:
  void Enter() {
    std::unique_lock<std::mutex> hold(m_);
    entered_ = true;
    cv_.notify_all();
    cv_.wait(hold, [&] { return open_; });
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> hold(m_);
    cv_.wait(hold, [&] { return entered_; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool open_ = false;
};

TEST(LightOutputWorker, AFrameNotYetSentIsReplacedByTheLatest) {
  CLightOutputWorker worker;
  Gate gate;
  std::mutex m;
  std::vector<int> sent;
  auto frame = [&](int n) {
    return [&, n] {
      if (n == 0) gate.Enter();
      std::lock_guard<std::mutex> hold(m);
      sent.push_back(n);
      return true;
    };
  };
  worker.Post(frame(0));
  gate.WaitEntered();
  // The device is busy with frame 0: 1, 2 and 3 come meanwhile; only 3 goes.
  for (int n = 1; n <= 3; ++n) worker.Post(frame(n));
  gate.Open();
  ASSERT_TRUE(worker.WaitIdle(5000));
  EXPECT_EQ(sent, (std::vector<int>{0, 3}));
  const CLightOutputWorker::Counts counts = worker.GetCounts();
  EXPECT_EQ(counts.sent, 2u);
  EXPECT_EQ(counts.replaced, 2u);
  EXPECT_EQ(counts.failed, 0u);
}

TEST(LightOutputWorker, FramesPostedOneAfterTheOtherAllGoInOrder) {
  CLightOutputWorker worker;
  std::vector<int> sent;
  for (int n = 0; n < 50; ++n) {
    worker.Post([&sent, n] {
      sent.push_back(n);
      return true;
    });
    ASSERT_TRUE(worker.WaitIdle(5000));
  }
  std::vector<int> want(50);
  for (int n = 0; n < 50; ++n) want[n] = n;
  EXPECT_EQ(sent, want);
}

TEST(LightOutputWorker, AFailedFrameIsCountedAndTakenOnce) {
  CLightOutputWorker worker;
  EXPECT_FALSE(worker.TakeFailure());
  worker.Post([] { return false; });
  ASSERT_TRUE(worker.WaitIdle(5000));
  EXPECT_EQ(worker.GetCounts().failed, 1u);
  EXPECT_TRUE(worker.TakeFailure());
  EXPECT_FALSE(worker.TakeFailure());
  worker.Post([] { return true; });
  ASSERT_TRUE(worker.WaitIdle(5000));
  EXPECT_FALSE(worker.TakeFailure());
}

TEST(LightOutputWorker, StopLetsTheFrameInHandFinishAndDropsTheRest) {
  CLightOutputWorker worker;
  EXPECT_FALSE(worker.IsRunning()) << "the thread starts with the first frame";
  Gate gate;
  int done = 0;
  bool waitingRan = false;
  worker.Post([&] {
    gate.Enter();
    ++done;
    return true;
  });
  gate.WaitEntered();
  worker.Post([&] {
    waitingRan = true;
    return true;
  });
  // The frame in hand finishes only once Stop has let go of the thread (and
  // dropped what waits), whatever the threads' timing.
  std::thread opener([&] {
    while (worker.IsRunning()) std::this_thread::yield();
    gate.Open();
  });
  worker.Stop();
  opener.join();
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(waitingRan);
  EXPECT_FALSE(worker.IsRunning());
  worker.Post([&] {
    waitingRan = true;
    return true;
  });
  EXPECT_TRUE(worker.WaitIdle(1000));
  EXPECT_FALSE(waitingRan) << "a frame after the end was sent";
}

}  // namespace
