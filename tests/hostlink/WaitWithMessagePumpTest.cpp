#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "hostlink/WaitWithMessagePump.h"

namespace qel {
namespace {

TEST(WaitWithMessagePumpTest, ReturnsTheLowestSetEventWithoutAPump) {
  SetMessagePump(nullptr);
  Event failed(Event::ResetMode::kAuto), started(Event::ResetMode::kManual), stop(Event::ResetMode::kAuto);
  Event* events[] = {&failed, &started, &stop};
  stop.Set();
  started.Set();
  EXPECT_EQ(WaitWithMessagePump(events), 1);
}

TEST(WaitWithMessagePumpTest, PumpsWhileWaitingAndStopsOnQuit) {
  Event started(Event::ResetMode::kManual);
  Event* events[] = {&started};
  std::atomic<int> pumped{0};
  SetMessagePump([&] {
    if (++pumped == 3) started.Set();
    return true;
  });
  EXPECT_EQ(WaitWithMessagePump(events), 0);
  EXPECT_GE(pumped.load(), 3);
  started.Reset();
  SetMessagePump([] { return false; });
  EXPECT_EQ(WaitWithMessagePump(events), -1);
  SetMessagePump(nullptr);
}

TEST(WaitWithMessagePumpTest, BoundedWaitEndsAtItsLimit) {
  using namespace std::chrono_literals;
  Event started(Event::ResetMode::kManual);
  Event* events[] = {&started};
  std::atomic<int> pumped{0};
  for (const bool with_pump : {false, true}) {
    SCOPED_TRACE(with_pump);
    SetMessagePump(with_pump ? MessagePump([&] {
      ++pumped;
      return true;
    })
                             : MessagePump());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitWithMessagePump(events, 30ms), kWaitTimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);
    started.Set();
    EXPECT_EQ(WaitWithMessagePump(events, 30s), 0);
    started.Reset();
  }
  EXPECT_GE(pumped.load(), 1);
  SetMessagePump(nullptr);
}

}  // namespace
}  // namespace qel
