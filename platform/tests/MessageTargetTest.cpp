/*
 * Checks the message queue and the handles that name targets. One test posts from a second thread
 * and reads in this one; the other posts through registered handles and sees that only the named
 * target receives the message.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "MessageTarget.h"

using namespace corvanta;
using namespace std::chrono_literals;

TEST(MessageTarget, QueueKeepsOrderAcrossThreads) {
  TQueueMessageTarget target;
  // All bits set, so an LParam cut to fewer bits than a pointer has would not compare equal.
  const uintptr_t wide = ~uintptr_t(0);
  std::thread poster([&] {
    for (uint32_t i = 0; i < 1000; ++i) target.PostMessage(2027, i, wide - i);
  });
  for (uint32_t i = 0; i < 1000; ++i) {
    auto m = target.WaitMessage(10s);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->Msg, 2027u);
    EXPECT_EQ(m->WParam, i);
    EXPECT_EQ(m->LParam, wide - i);
  }
  // Once the poster has ended nothing more can arrive, so the checks for an empty queue cannot
  // race with it.
  poster.join();
  EXPECT_FALSE(target.TryGetMessage().has_value());
  EXPECT_FALSE(target.WaitMessage(1ms).has_value());
  EXPECT_EQ(target.Count(), 0u);
  target.Close();
  EXPECT_FALSE(target.PostMessage(1, 2, 3));
}

TEST(MessageTarget, HandlesNameTargets) {
  TQueueMessageTarget a, b;
  uintptr_t ha = RegisterMessageTarget(&a);
  uintptr_t hb = RegisterMessageTarget(&b);
  EXPECT_NE(ha, 0u);
  EXPECT_NE(ha, hb);
  EXPECT_TRUE(PostMessageTo(hb, 5, 6, 7));
  EXPECT_EQ(a.Count(), 0u);
  auto m = b.TryGetMessage();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->Msg, 5u);
  UnregisterMessageTarget(hb);
  EXPECT_FALSE(PostMessageTo(hb, 5, 6, 7));
  EXPECT_FALSE(PostMessageTo(0, 5, 6, 7));
  UnregisterMessageTarget(ha);
}
