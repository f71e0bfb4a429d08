#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace qel
