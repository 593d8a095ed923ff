/*
 * Checks the queue that carries numbered messages from any thread to a handler on the GUI thread.
 * Posting, either on the target or through its handle, only queues; the handler runs when the test
 * lets the event loop turn, with qWaitFor or processEvents. Perform is the direct way and returns
 * the handler's result at once. Closing or destroying a target makes later posts fail and drops
 * what is still queued.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include "QtMessageTarget.h"

using namespace corvanta;

namespace {

// The message fields are copied out because the handler only gets a reference; OnGuiThread is
// worked out during delivery, not when the message is posted.
struct Received {
  uint32_t Msg;
  uintptr_t WParam, LParam;
  bool OnGuiThread;
};

// A window stand-in that records what its handler sees.
struct Recorder {
  std::vector<Received> Got;
  // The handler captures this, so a Recorder must stay at its address. Got is declared before
  // Target so that it is destroyed after it and outlives the handler that fills it.
  TQtMessageTarget Target{[this](TGuiMessage& m) {
    Got.push_back({m.Msg, m.WParam, m.LParam, QThread::currentThread() == qApp->thread()});
  }};
};

}  // namespace

// Each message says where it came from: the number is 1324 plus the thread, WParam is the count
// within the thread and LParam the thread. Message 7 of thread 2 is thus 1326, 7, 2.
TEST(QtMessageTarget, WorkerPostsArriveOnTheGuiThreadInOrderWithTheirNumbers) {
  Recorder r;
  constexpr int threads = 3, perThread = 500;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i)
        // Half through the handle, as device threads reply, half directly.
        ASSERT_TRUE(i % 2 ? PostMessageTo(r.Target.Handle(), 1324 + t, i, t) : r.Target.PostMessage(1324 + t, i, t));
    });
  // Joining first is fine, since a post does not wait for its delivery.
  for (auto& w : workers) w.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return r.Got.size() == threads * perThread; }));
  // Holds the WParam expected next from each thread. Threads may interleave freely, but within one
  // thread a gap, a repeat or a swap fails.
  std::vector<uintptr_t> next(threads, 0);
  for (const Received& m : r.Got) {
    EXPECT_TRUE(m.OnGuiThread);
    // Must stop the test on failure, as LParam is used as an index below.
    ASSERT_LT(m.LParam, uintptr_t(threads));
    EXPECT_EQ(m.Msg, 1324 + m.LParam);
    EXPECT_EQ(m.WParam, next[m.LParam]++) << "thread " << m.LParam << " out of order";
  }
}

TEST(QtMessageTarget, OneThreadsMessagesKeepTheirOrderAcrossNumbers) {
  Recorder r;
  std::thread([&] {
    // The numbers are deliberately not ascending, so delivery sorted by number would be noticed.
    for (uint32_t msg : {2025u, 1225u, 1226u, 2031u}) r.Target.PostMessage(msg, msg + 1, msg + 2);
  }).join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return r.Got.size() == 4; }));
  std::vector<uint32_t> order;
  for (const Received& m : r.Got) {
    order.push_back(m.Msg);
    EXPECT_EQ(m.WParam, m.Msg + 1);
    EXPECT_EQ(m.LParam, m.Msg + 2);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{2025, 1225, 1226, 2031}));
}

TEST(QtMessageTarget, AClosedWindowRefusesPostsAndDropsWhatWasQueued) {
  auto r = std::make_unique<Recorder>();
  // Taken before closing, because Handle() answers 0 afterwards.
  uintptr_t handle = r->Target.Handle();
  ASSERT_NE(handle, 0u);
  EXPECT_TRUE(r->Target.PostMessage(1324, 1, 2));
  r->Target.Close();
  EXPECT_EQ(r->Target.Handle(), 0u);
  EXPECT_FALSE(r->Target.PostMessage(1324, 3, 4));
  EXPECT_FALSE(PostMessageTo(handle, 1324, 5, 6));
  // Gives the message posted before Close its chance to arrive; it must not.
  QCoreApplication::processEvents();
  EXPECT_TRUE(r->Got.empty());
  r.reset();  // the window goes; the number stays refused
  EXPECT_FALSE(PostMessageTo(handle, 1324, 7, 8));
}

TEST(QtMessageTarget, ADestroyedWindowRefusesAThreadThatKeepsPosting) {
  auto r = std::make_unique<Recorder>();
  uintptr_t handle = r->Target.Handle();
  std::atomic<bool> refused{false};
  std::thread worker([&] {
    // The loop ends only at the first refusal, so the join below also proves that destroying the
    // target brings one.
    for (uintptr_t i = 0; !refused; ++i) refused = !PostMessageTo(handle, 1400, i, 0);
  });
  // Waits until messages are flowing, so that the target is destroyed while the worker is in the
  // middle of posting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return r->Got.size() > 50; }));
  r.reset();
  worker.join();
  EXPECT_TRUE(refused);
  QCoreApplication::processEvents();  // nothing queued reaches the freed recorder
}

// Both messages are queued before the loop runs. The first call closes the target from inside its
// own handler, so the second is dropped and the count stays at 1.
TEST(QtMessageTarget, AHandlerMayCloseItsOwnTarget) {
  int calls = 0;
  std::unique_ptr<TQtMessageTarget> target;
  target = std::make_unique<TQtMessageTarget>([&](TGuiMessage&) {
    ++calls;
    target->Close();
  });
  target->PostMessage(1, 0, 0);
  target->PostMessage(2, 0, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  target.reset();
  QCoreApplication::processEvents();  // the receiver deleted itself later
  EXPECT_EQ(calls, 1);
}

// ObjectAs answers null both for an object of another type and for no object at all, so the three
// posts record 42, -1 and -1.
TEST(QtMessageTarget, ObjectsTravelTypedNeverAsNumbers) {
  std::vector<int> seen;
  TQtMessageTarget target([&](TGuiMessage& m) {
    if (const auto* p = m.ObjectAs<std::shared_ptr<const int>>()) seen.push_back(**p);
    else seen.push_back(-1);
  });
  TGuiMessage with;
  with.Msg = 9;
  with.Object = std::make_shared<const int>(42);
  target.Post(with);
  TGuiMessage other;
  other.Msg = 9;
  other.LParam = reinterpret_cast<uintptr_t>(&seen);  // an address in a number is not an object
  other.Object = std::string("not an int");
  target.Post(other);
  target.PostMessage(9, 0, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<int>{42, -1, -1}));
}

// The handler doubles WParam, so 21 gives 42 without any event loop. After Close the handler is
// not run and the result is 0, not 10.
TEST(QtMessageTarget, PerformDeliversAtOnceWithTheResult) {
  TQtMessageTarget target([](TGuiMessage& m) { m.Result = static_cast<intptr_t>(m.WParam * 2); });
  TGuiMessage m;
  m.WParam = 21;
  EXPECT_EQ(target.Perform(m), 42);
  target.Close();
  TGuiMessage late;
  late.WParam = 5;
  EXPECT_EQ(target.Perform(late), 0);
}
