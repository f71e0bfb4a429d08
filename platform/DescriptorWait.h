#pragma once

#include <span>

namespace qel {

// One descriptor to watch and, after the wait, whether it became ready: readable, closed
// by its peer, or in error (a read then tells which).
struct DescriptorWatch {
  int descriptor = -1;  // -1: not watched
  bool ready = false;
};

// Waits up to timeout_ms (-1: no limit) for any of the descriptors to become ready, in one
// poll call: the number of ready ones, 0 on time-out, -1 when the wait failed (errno kept).
// An interrupted wait is resumed. Stateless and thread-safe.
int WaitForReady(std::span<DescriptorWatch> watches, int timeout_ms);

}  // namespace qel
