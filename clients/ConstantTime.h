#pragma once

#include <cstddef>

namespace qel {

// True when the two byte ranges of equal size are equal. Takes the same time wherever
// they differ, so a secret compared with a guess leaks nothing through timing. Pure.
[[nodiscard]] bool ConstantTimeEquals(const void* first, const void* second, std::size_t size);

}  // namespace qel
