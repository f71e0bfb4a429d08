#pragma once

#include <chrono>
#include <thread>

namespace qel::test {

// Looks again and again, every step, until predicate holds or timeout has passed; true when
// it held. Only for state that nobody signals: a file the logger's writer thread appends
// to, the entries of a transaction store, a server's counters. Where a test can wait on an
// event or a condition (FakeProcessorHost, FakeModem, TestWaitClock), it waits on that.
// The timeout is generous: it only keeps a broken test from hanging.
template <typename Predicate>
[[nodiscard]] bool PollUntil(Predicate predicate, std::chrono::milliseconds timeout,
                             std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace qel::test
