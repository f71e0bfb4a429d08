#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/BoundedThread.h"
#include "platform/Event.h"
#include "platform/Mutex.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

TEST(BoundedThreadTest, JoinsAThreadThatEndsAndLetsGoOfOneThatDoesNot) {
  BoundedThread quick;
  std::atomic<bool> ran{false};
  ASSERT_TRUE(quick.Start([&] { ran = true; }));
  EXPECT_FALSE(quick.Start([] {}));  // one thread at a time
  EXPECT_TRUE(quick.JoinWithin(10s));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(quick.IsAttached());
  EXPECT_TRUE(quick.JoinWithin(0ms));  // nothing attached
  EXPECT_FALSE(ThreadsLeftRunning());

  // The stuck body owns what it uses, so letting it go is safe.
  auto release = std::make_shared<Event>(Event::ResetMode::kManual);
  auto finished = std::make_shared<Event>(Event::ResetMode::kManual);
  BoundedThread stuck;
  ASSERT_TRUE(stuck.Start([release, finished] {
    release->Wait();
    finished->Set();
  }));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(stuck.JoinWithin(50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);
  EXPECT_FALSE(stuck.IsAttached());
  EXPECT_TRUE(ThreadsLeftRunning()) << "the process must not destroy what it may still use";
  ASSERT_TRUE(stuck.Start([] {}));  // a new thread may start while the old one runs on
  EXPECT_TRUE(stuck.JoinWithin(10s));
  release->Set();
  EXPECT_TRUE(finished->Wait(10s));
}

TEST(CondVarTest, WaiterSeesTheChangeMadeUnderTheMutex) {
  Mutex mutex;
  CondVar changed;
  int value = 0;
  BoundedThread setter;
  ASSERT_TRUE(setter.Start([&] {
    MutexLock lock(mutex);
    value = 1;
    changed.SignalAll();
  }));
  {
    MutexLock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (value == 0 && changed.WaitUntil(mutex, deadline)) {
    }
    EXPECT_EQ(value, 1);
  }
  EXPECT_TRUE(setter.JoinWithin(10s));
}

}  // namespace
}  // namespace qel
