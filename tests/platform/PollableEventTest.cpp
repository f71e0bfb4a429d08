#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <thread>

#include "platform/PollableEvent.h"

namespace qel {
namespace {

bool DescriptorReadable(const PollableEvent& event) {
  pollfd entry{event.Descriptor(), POLLIN, 0};
  return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

TEST(PollableEventTest, DescriptorFollowsTheState) {
  PollableEvent event;
  ASSERT_GE(event.Descriptor(), 0);
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(DescriptorReadable(event));
  event.Set();
  event.Set();  // a second Set changes nothing
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(DescriptorReadable(event));
  event.Reset();
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(DescriptorReadable(event));
  EXPECT_TRUE(PollableEvent(true).IsSet());
}

TEST(PollableEventTest, SetWakesAPollAndAWaitOnAnotherThread) {
  PollableEvent event;
  std::thread setter([&] {
    // Real time so that the poll and the wait are likely blocked already; a set before
    // them would pass too, so nothing here waits for the other thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.Set();
  });
  pollfd entry{event.Descriptor(), POLLIN, 0};
  EXPECT_EQ(poll(&entry, 1, 10000), 1);
  EXPECT_TRUE(event.Wait(std::chrono::milliseconds(10000)));
  setter.join();
  event.Reset();
  EXPECT_FALSE(event.Wait(std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace qel
