/*
 * Tests the sequence number list. Allocate hands out numbers from 1 up to kMaxNumber, then starts
 * again at 1. Release frees a number that is in use, and Count tracks how many are held. While
 * g_hostShutdownEvent is set, Allocate returns 0. The fixture resets that global event on both
 * ends so no test leaks it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hostlink/HostEvents.h"
#include "hostlink/SequenceList.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

class SequenceListTest : public ::testing::Test {
 protected:
  void SetUp() override { g_hostShutdownEvent.Reset(); }
  void TearDown() override { g_hostShutdownEvent.Reset(); }
  CSequenceList list_;
};

TEST_F(SequenceListTest, NumbersRunToTheLimitThenStartAgainAtOne) {
  // Each number is released before the next is taken, so only one is in use at any time.
  for (int expected = 1; expected <= CSequenceList::kMaxNumber; ++expected) {
    const int number = list_.Allocate();
    if (number != expected) FAIL() << "got " << number << " for " << expected;
    ASSERT_TRUE(list_.Release(number));
  }
  EXPECT_EQ(list_.Allocate(), 1);
  EXPECT_EQ(list_.Allocate(), 2);
  EXPECT_EQ(list_.Count(), 2);
}

TEST_F(SequenceListTest, InUseBookkeepingAndNoNumberWhileStopping) {
  const int first = list_.Allocate();
  const int second = list_.Allocate();
  EXPECT_EQ(list_.Count(), 2);
  // 99 was never allocated, and a number already released cannot be released again; both give
  // false.
  EXPECT_FALSE(list_.Release(99));
  EXPECT_TRUE(list_.Release(first));
  EXPECT_FALSE(list_.Release(first));
  EXPECT_EQ(list_.Count(), 1);

  g_hostShutdownEvent.Set();
  EXPECT_EQ(list_.Allocate(), 0);
  EXPECT_EQ(list_.Count(), 1);
  list_.Clear();
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_FALSE(list_.Release(second));

  g_hostShutdownEvent.Reset();
  // Clear empties the list but not the counter: with second == 2, the next number is 3.
  EXPECT_EQ(list_.Allocate(), second + 1);  // Clear keeps the counter
}

TEST_F(SequenceListTest, WaitUntilEmptyEndsWhenTheLastNumberIsReleased) {
  // An empty list reports true even with a zero wait.
  EXPECT_TRUE(list_.WaitUntilEmpty(0ms));
  const int number = list_.Allocate();
  EXPECT_FALSE(list_.WaitUntilEmpty(20ms));
  std::thread worker([&] {
    // Likely to release while the wait is blocked; a release before it passes too.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(list_.Release(number));
  });
  EXPECT_TRUE(list_.WaitUntilEmpty(60s));
  worker.join();
}

}  // namespace
}  // namespace qel
