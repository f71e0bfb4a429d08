#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "platform/Event.h"
#include "platform/ThreadStart.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

TEST(EventTest, ManualResetStaysSetUntilReset) {
  Event event(Event::ResetMode::kManual);
  EXPECT_FALSE(event.Wait(0ms));
  event.Set();
  EXPECT_TRUE(event.Wait(0ms));
  EXPECT_TRUE(event.Wait(0ms));
  event.Reset();
  EXPECT_FALSE(event.Wait(0ms));
}

TEST(EventTest, AutoResetLetsOneWaitThroughPerSet) {
  Event event(Event::ResetMode::kAuto, /*initially_set=*/true);
  EXPECT_TRUE(event.Wait(0ms));
  EXPECT_FALSE(event.Wait(0ms));
}

TEST(EventTest, WaitAnyPrefersLowestIndexAndConsumesOnlyIt) {
  Event data(Event::ResetMode::kAuto), stop(Event::ResetMode::kManual);
  std::array<Event*, 2> events{&data, &stop};
  data.Set();
  stop.Set();
  EXPECT_EQ(Event::WaitAny(events, 0ms), 0);
  EXPECT_EQ(Event::WaitAny(events, 0ms), 1);
  EXPECT_EQ(Event::WaitAny(events, 0ms), 1);  // manual reset: still set
}

TEST(EventTest, WaitAnyTimesOutWhenNothingIsSet) {
  Event a(Event::ResetMode::kAuto), b(Event::ResetMode::kManual);
  std::array<Event*, 2> events{&a, &b};
  EXPECT_EQ(Event::WaitAny(events, 20ms), Event::kTimeout);
}

TEST(EventTest, SetFromAnotherThreadWakesAnUnboundedWait) {
  Event a(Event::ResetMode::kAuto), b(Event::ResetMode::kAuto);
  std::array<Event*, 2> events{&a, &b};
  std::thread setter([&] {
    std::this_thread::sleep_for(10ms);  // likely inside the wait by then; an earlier set passes too
    b.Set();
  });
  EXPECT_EQ(Event::WaitAny(events), 1);
  setter.join();
}

TEST(EventTest, ManySetsAcrossThreadsAreNeverLost) {
  Event event(Event::ResetMode::kAuto);
  Event done(Event::ResetMode::kManual);
  int received = 0;
  std::thread consumer([&] {
    while (received < 1000) {
      ASSERT_TRUE(event.Wait(5s));
      ++received;
      done.Set();
    }
  });
  for (int i = 0; i < 1000; ++i) {
    done.Reset();
    event.Set();
    ASSERT_TRUE(done.Wait(5s));
  }
  consumer.join();
  EXPECT_EQ(received, 1000);
}

TEST(ThreadStartTest, StarterSeesStartedOrFailed) {
  for (bool fail : {false, true}) {
    ThreadStartHandshake handshake;
    std::thread thread;
    ASSERT_TRUE(StartThread(thread, [&] {
      if (fail)
        handshake.ReportFailed();
      else
        handshake.ReportStarted();
    }));
    EXPECT_EQ(handshake.Wait(5s),
              fail ? ThreadStartHandshake::Outcome::kFailed : ThreadStartHandshake::Outcome::kStarted);
    thread.join();
  }
  ThreadStartHandshake silent;
  EXPECT_EQ(silent.Wait(10ms), ThreadStartHandshake::Outcome::kTimedOut);
}

}  // namespace
}  // namespace qel
