#pragma once

#include <cstdint>

namespace qel {

// The Winsock number of an errno value from a socket call; values without a Winsock
// counterpart pass through unchanged (SystemErrorText then describes them). Pure.
std::uint32_t SocketErrorFromErrno(int error);

// True for the errors of a peek that mean the connection is gone (the original
// platform's list: interrupted, fault, invalid argument, not a socket, message size,
// not supported, network down or reset, aborted, reset, is connected, shut down, timed
// out). Pure.
bool IsLostConnectionError(std::uint32_t error);

// What a failed accept means for an accept loop: the listener is gone or broken
// (kStop), the failure concerned one connection or an interrupted call (kRetryNow),
// or the process is out of descriptors or memory for now (kRetryAfterPause). Pure.
enum class AcceptRetry { kStop, kRetryNow, kRetryAfterPause };
AcceptRetry AcceptRetryFor(std::uint32_t error);

}  // namespace qel
