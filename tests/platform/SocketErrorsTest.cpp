/*
 * Checks, table by table, how errno values become Winsock-style numbers, and how those numbers
 * then decide the accept loop's retry choice and the lost-connection test after a peek. The later
 * tests always pass errno through SocketErrorFromErrno first, so AcceptRetryFor and
 * IsLostConnectionError are only exercised on converted numbers.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/PlatformErrors.h"
#include "platform/SocketErrors.h"

namespace qel {
namespace {

TEST(SocketErrorsTest, ErrnoBecomesTheWinsockNumber) {
  const struct {
    int error;
    std::uint32_t code;
  } cases[] = {
      {ECONNRESET, wsa::kConnectionReset},
      {EPIPE, wsa::kConnectionReset},
      {ETIMEDOUT, wsa::kTimedOut},
      {ECONNREFUSED, wsa::kConnectionRefused},
      {EADDRINUSE, wsa::kAddressInUse},
      {EMFILE, wsa::kTooManySockets},
      {EBADF, wsa::kNotSocket},
      {EINTR, wsa::kInterrupted},
      {ENOTCONN, wsa::kNotConnected},
      {ELOOP, static_cast<std::uint32_t>(ELOOP)},
  };
  // The streamed errno names the failing row. ELOOP has no mapping in the table, so its expected
  // code is the errno value itself: unmapped values pass through unchanged.
  for (const auto& c : cases) EXPECT_EQ(SocketErrorFromErrno(c.error), c.code) << c.error;
}

TEST(SocketErrorsTest, OnlyABrokenListenerStopsTheAcceptLoop) {
  const struct {
    int error;
    AcceptRetry retry;
  } cases[] = {
      {EINTR, AcceptRetry::kRetryNow},
      {ECONNABORTED, AcceptRetry::kRetryNow},
      {EPROTO, AcceptRetry::kRetryNow},
      {ENETUNREACH, AcceptRetry::kRetryNow},
      {EMFILE, AcceptRetry::kRetryAfterPause},
      {ENFILE, AcceptRetry::kRetryAfterPause},
      {ENOBUFS, AcceptRetry::kRetryAfterPause},
      {ENOMEM, AcceptRetry::kRetryAfterPause},
      {EBADF, AcceptRetry::kStop},
      {EINVAL, AcceptRetry::kStop},
  };
  // In this table, per-connection hiccups retry at once, resource exhaustion retries after a
  // pause, and only EBADF and EINVAL stop the loop.
  for (const auto& c : cases) EXPECT_EQ(AcceptRetryFor(SocketErrorFromErrno(c.error)), c.retry) << c.error;
}

TEST(SocketErrorsTest, PeekErrorsThatMeanTheConnectionIsGone) {
  for (int error : {ECONNRESET, EPIPE, ECONNABORTED, ENETRESET, ETIMEDOUT, EBADF, EINTR}) {
    EXPECT_TRUE(IsLostConnectionError(SocketErrorFromErrno(error))) << error;
  }
  // Would-block, in-progress and out-of-memory results leave the connection standing.
  for (int error : {EAGAIN, EINPROGRESS, ENOMEM})
    EXPECT_FALSE(IsLostConnectionError(SocketErrorFromErrno(error))) << error;
}

}  // namespace
}  // namespace qel
